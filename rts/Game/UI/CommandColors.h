// The colours of command lines by name (RGBA, 0 to 1), as the command-colour
// file may set them; until that file is read, the built-in ones. One instance,
// `cmdColors`. Unsynced; main thread only.
#pragma once

#include <array>

class CCommandColors {
public:
	using Color = std::array<float, 4>;

	/// The colour a command line begins with.
	Color start = {1.0f, 1.0f, 1.0f, 0.7f};
	/// The lines of a death wait.
	Color deathWait = {0.5f, 0.5f, 0.5f, 0.7f};
};

inline CCommandColors cmdColors;
