// How unit scripts name their sounds to the sound system, which lies above the
// simulation: the program installs the hooks, and without them scripts load their
// sounds as id 0. Scripts play their sounds as UnitSoundRaised events
// (Sim/Units/UnitSounds.h); what is heard never changes a script's result. Main
// thread only.
#pragma once

#include <string>

struct SUnitScriptSounds {
	bool (*hasSoundItem)(const std::string& name) = nullptr;
	int (*getSoundId)(const std::string& name) = nullptr;

	/// The installed hooks; each may be null.
	static SUnitScriptSounds hooks;
};
