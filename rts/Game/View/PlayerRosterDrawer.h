// Prints the player roster's table in the screen's bottom right corner, over
// the small font. Main thread, inside the screen pass. Unsynced.
#pragma once

#include <string>

class CPlayerRosterDrawer {
public:
	/// Nothing while the roster is disabled or the game's rules forbid it.
	void Draw();

private:
	/// Kept between frames, rebuilt every frame.
	std::string text;
};
