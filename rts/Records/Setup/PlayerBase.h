// One player as the start script describes it: name, team, rank, country code,
// spectator and replay flags, and every other key of its section as a custom
// value (the slot password among them). Built by the start-script reader and
// by the game server for late joiners; the run-time player derives from it.
// Main thread only; synced once the player table holds it.
#pragma once

#include "Records/Setup/TeamController.h"
#include "System/HashMap.h"
#include "System/SyncedHash.h"

#include <string>

class PlayerBase : public TeamController {
	CR_DECLARE_DERIVED(PlayerBase)

	using CustomValueMap = emilib::HashMap<std::string, std::string, tarnel::synced_hash<std::string>>;

	PlayerBase();
	~PlayerBase() override = default;
	PlayerBase(const PlayerBase&) = default;
	PlayerBase& operator=(const PlayerBase&) = default;

	/// Applies one key of the player's section (keys arrive lower case). The key is
	/// recognised by its hash alone; never fails: unreadable numbers are 0 and unknown
	/// keys become custom values. Custom values may hold secrets: never log them.
	void SetValue(const std::string& key, const std::string& value);

	int rank = -1;
	/// The last CPU load the player's machine reported.
	float cpuUsage = 0.0f;
	bool spectator = false;
	/// The player exists only inside the replay being played back.
	bool isFromDemo = false;
	bool readyToStart = false;
	bool desynced = false;
	std::string countryCode;
	CustomValueMap customValues;
};
