// What the simulation asks of the skirmish AI records: whether an AI plays a team,
// the names that join a team's controller name, and stopping this client's AIs of a
// dead team. The AI records belong to the AI interface, above the simulation; the
// world's composition root installs these while the program starts (SimWorld.cpp).
// Until then no AI plays. (What the AIs hear of a unit's orders, weapons and moves
// goes as engine-only events on the bus.) Main thread only.
#pragma once

#include "System/InstalledHooks.h"

#include <string>

struct SSkirmishAIHooks {
	bool (*teamHasAI)(int teamNum) = [](int) { return false; };
	/// ", AI: <short name> <version> ('<name>')" for each AI of the team, in id order.
	std::string (*controllerNames)(int teamNum) = [](int) { return std::string(); };
	/// The AIs of the team that this client's player hosts are asked to stop for the reason.
	void (*stopLocalAIs)(int teamNum, int reason) = [](int, int) {};
};
