// One skirmish AI as the start script describes it: which team it plays, who
// hosts it, its names and its local kill request. Built by the game setup,
// held by the skirmish AI handler. A plain record; main thread only.
#pragma once

#include <string>

struct SkirmishAIData {
	std::string name;
	std::string shortName;
	std::string version;
	int team = -1;
	int hostPlayer = -1;
	/// The reason the local host was asked to stop it; -1 while it runs.
	int localKillReason = -1;
};
