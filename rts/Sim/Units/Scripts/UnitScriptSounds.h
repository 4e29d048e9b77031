// How unit scripts reach the sound system and the local player, both of which
// lie above the simulation: the program installs the hooks, and without them
// scripts load their sounds as id 0 and play nothing. What is heard never
// changes a script's result. Main thread only.
#pragma once

#include "System/float3.h"

#include <string>

struct SUnitScriptSounds {
	bool (*hasSoundItem)(const std::string& name) = nullptr;
	int (*getSoundId)(const std::string& name) = nullptr;
	/// On the general channel, not positional.
	void (*playSample)(int soundId, float volume) = nullptr;
	/// On the general channel at a position with a velocity.
	void (*playSampleAt)(int soundId, const float3& pos, const float3& vel, float volume) = nullptr;
	/// On the unit-reply channel at a position with a velocity.
	void (*playUnitReply)(int soundId, const float3& pos, const float3& vel, float volume) = nullptr;
	/// The local player's team and ally team; -1 when there is none.
	int (*localTeam)() = nullptr;
	int (*localAllyTeam)() = nullptr;

	/// The installed hooks; each may be null.
	static SUnitScriptSounds hooks;
};
