// Which building the local player is placing, as the path overlay reads it: the
// command menu sits above drawing, so whoever updates the overlay each frame
// hands it over; until then nothing is armed. Main thread only. Unsynced.
#pragma once

struct SArmedBuild {
	bool armed = false;
	/// Minus the definition id of the building.
	int commandId = 0;
	/// The menu's current build facing.
	int facing = 0;
};
