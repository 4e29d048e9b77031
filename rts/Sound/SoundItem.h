// One playable sound: a buffer plus how it plays (gain, pitch and their random
// variation, priority, distance, looping, how many plays at once). Made from a
// definition of "gamedata/sounds.lua" or from a file's name; owned by the
// sound system's item table. Used under soundMutex only. Unsynced.
#pragma once

#include "System/HashMap.h"
#include "System/SyncedHash.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

class SoundItem {
public:
	/// Item key to its text, as the definitions parser gives it.
	using DefinitionMap = emilib::HashMap<std::string, std::string, tarnel::synced_hash<std::string>>;

	/// The placeholder at id 0.
	SoundItem() = default;
	/// Reads the definition's keys; absent ones keep their defaults.
	SoundItem(size_t id, size_t bufferID, const DefinitionMap& itemDef);

	/// Gain with its random variation; every call draws anew.
	float GetGain();
	/// Pitch with its random variation; every call draws anew.
	float GetPitch();
	/// Counts a new play when the item allows one more.
	bool PlayNow();
	void StopPlay();

	size_t GetSoundBufferID() const { return soundBufferID; }
	const std::string& Name() const { return name; }
	size_t Id() const { return id; }

	size_t id = 0;
	size_t soundBufferID = 0;
	std::string name;
	float gain = 1.0f;
	float gainMod = 0.0f;
	float pitch = 1.0f;
	float pitchMod = 0.0f;
	float dopplerScale = 1.0f;
	float maxDist = std::numeric_limits<float>::max();
	float rolloff = 1.0f;
	int32_t priority = 0;
	uint32_t maxConcurrent = 16;
	uint32_t currentlyPlaying = 0;
	/// Plays begun since the item was made: the summary at shutdown tells what a match sounded.
	uint32_t timesPlayed = 0;
	uint32_t loopTime = 0;
	bool in3D = true;
};
