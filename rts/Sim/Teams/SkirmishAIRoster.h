// What the simulation asks of the skirmish AI roster, which belongs to the AI
// interface above it: whether an AI plays a team, the names that join a team's
// controller name, and stopping this client's AIs of a dead team. The world's
// root hands the team handler its roster when it loads the teams; a team handler
// without one answers: no AI plays, no names, nothing to stop. Main thread only.
#pragma once

#include <string>

class ISkirmishAIRoster {
public:
	virtual ~ISkirmishAIRoster() = default;

	virtual bool TeamHasAI(int teamNum) const = 0;
	/// ", AI: <short name> <version> ('<name>')" for each AI of the team, in id order.
	virtual std::string ControllerNames(int teamNum) const = 0;
	/// The AIs of the team that this client's player hosts are asked to stop for the reason.
	virtual void StopLocalAIs(int teamNum, int reason) = 0;
};
