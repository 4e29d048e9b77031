// How the path overlay learns which building the local player is placing: the
// command menu's armed build command sits above drawing, so the interface
// installs this while it runs; without it nothing is armed. Main thread only.
// Unsynced.
#pragma once

#include "System/InstalledHooks.h"

struct SArmedBuild {
	bool armed = false;
	/// Minus the definition id of the building.
	int commandId = 0;
	/// The menu's current build facing.
	int facing = 0;
};

struct SArmedBuildHooks {
	SArmedBuild (*armedBuild)() = [] { return SArmedBuild{}; };
};

inline const SArmedBuildHooks& ArmedBuildHooks()
{
	return InstalledHooks<SArmedBuildHooks>();
}
