// One skirmish AI as the start script describes it: the team it plays, the
// player whose process runs it, its names, library version and options, and
// its state. Built by the start-script reader, held by the skirmish AI handler.
// Main thread only.
#pragma once

#include "Records/Setup/TeamController.h"
#include "System/HashMap.h"
#include "System/SyncedHash.h"

#include <string>
#include <vector>

/// The states an AI passes through, carried by the AI state message.
enum ESkirmishAIStatus {
	SKIRMAISTATE_CONSTRUCTED = 10,
	SKIRMAISTATE_INITIALIZING = 20,
	SKIRMAISTATE_RELOADING = 30,
	SKIRMAISTATE_ALIVE = 40,
	SKIRMAISTATE_DYING = 50,
	SKIRMAISTATE_DEAD = 60,
};

class SkirmishAIBase : public TeamController {
	CR_DECLARE_DERIVED(SkirmishAIBase)

	~SkirmishAIBase() override = default;

	/// The player whose process runs the AI; -1 for none.
	int hostPlayer = -1;
	int status = SKIRMAISTATE_CONSTRUCTED;
};

class SkirmishAIData : public SkirmishAIBase {
	CR_DECLARE_DERIVED(SkirmishAIData)

	using OptionMap = emilib::HashMap<std::string, std::string, tarnel::synced_hash<std::string>>;

	std::string shortName;
	std::string version;
	/// The option keys in the order the start script's section yields them.
	std::vector<std::string> optionKeys;
	OptionMap options;
	bool isLuaAI = false;
};
