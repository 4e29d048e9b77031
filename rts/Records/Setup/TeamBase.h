// The start-script description of one team: leader, ally team, colours, side,
// income multiplier, start position, controller name and the extra keys of its
// section. Built by the start-script reader (one per team section, kept in the
// game setup), copied into the run-time team. Main thread (or the game-load
// thread while a game loads); synced once the simulation holds it.
#pragma once

#include "Records/Setup/StartScriptNumbers.h"
#include "System/HashMap.h"
#include "System/SyncedHash.h"
#include "System/creg/Creg.h"
#include "System/float3.h"

#include <cstdint>
#include <string>
#include <string_view>

class TeamBase {
	CR_DECLARE(TeamBase)

	using CustomValueMap = emilib::HashMap<std::string, std::string, tarnel::synced_hash<std::string>>;

	static constexpr int NumTeamColors = 10;
	/// The colour a team of section j starts with: entry j mod 10.
	static const uint8_t teamDefaultColor[NumTeamColors][4];

	TeamBase();
	virtual ~TeamBase() = default;
	TeamBase(const TeamBase&) = default;
	TeamBase& operator=(const TeamBase&) = default;

	/// The run-time team fills in its controllers' names; nothing here.
	virtual void UpdateControllerName() {}

	/// Applies one key of the team's start-script section (keys arrive lower case); never
	/// fails: malformed numbers read as their readable prefix or 0, unknown keys become
	/// custom values.
	void SetValue(const std::string& key, const std::string& value);

	/// The djb2 hash of a key (bytes as signed chars), as the key table compares it.
	static constexpr int32_t HashKey(std::string_view key) { return StartScriptNumbers::HashKey(key); }

	/// Player number of the leader; -1 for none.
	int leader = -1;
	/// Which of the map's start positions the team uses.
	int teamStartNum = -1;
	int teamAllyteam = -1;
	/// Red, green, blue, alpha.
	uint8_t color[4] = {255, 255, 255, 255};
	/// The start script's colour; `color` may change during the game.
	uint8_t origColor[4] = {255, 255, 255, 255};
	/// Applied to income that asks for it; never negative.
	float incomeMultiplier = 1.0f;
	/// Lower case, at most 31 characters and a terminating zero.
	char sideName[32] = {};
	/// Built by the run-time team; always zero-terminated.
	char controllerName[256] = {};
	/// World units; y is never set from the start script.
	float3 startPos;
	CustomValueMap customValues;

private:
	void SetColor(const std::string& value);
};
