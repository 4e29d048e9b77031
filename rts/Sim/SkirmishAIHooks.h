// What the simulation asks of, and tells, the skirmish AIs: whether an AI plays a
// team, the names that join a team's controller name, stopping this client's AIs
// of a dead team, and the events of a unit's orders, weapons and moves. The AI records
// and the AI event handler belong to the AI interface, above the simulation; the
// world's composition root, which builds the event handler, installs these while
// the program starts (SimWorld.cpp). Until then no AI plays, and nothing is told.
// Main thread only.
#pragma once

#include "System/InstalledHooks.h"

#include <string>

class CUnit;
class Command;
struct WeaponDef;

struct SSkirmishAIHooks {
	bool (*teamHasAI)(int teamNum) = [](int) { return false; };
	/// ", AI: <short name> <version> ('<name>')" for each AI of the team, in id order.
	std::string (*controllerNames)(int teamNum) = [](int) { return std::string(); };
	/// The AIs of the team that this client's player hosts are asked to stop for the reason.
	void (*stopLocalAIs)(int teamNum, int reason) = [](int, int) {};

	void (*commandFinished)(const CUnit& unit, const Command& command) = [](const CUnit&, const Command&) {};
	void (*unitIdle)(const CUnit* unit) = [](const CUnit*) {};
	void (*weaponFired)(const CUnit* unit, const WeaponDef* def) = [](const CUnit*, const WeaponDef*) {};
	/// The unit's move failed: it found no path, or got stuck.
	void (*unitMoveFailed)(const CUnit* unit) = [](const CUnit*) {};
};
