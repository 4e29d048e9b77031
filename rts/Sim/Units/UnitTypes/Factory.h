// A building that builds units in its yard. This form holds what the synced
// Lua API tunes and reads: its build speed, nano pieces and the settings for
// clearing its yard; the building itself arrives with the factories. Synced;
// main thread only.
#pragma once

#include "Sim/Units/CommandAI/Command.h"
#include "Sim/Units/NanoPieceCache.h"
#include "Sim/Units/UnitTypes/Building.h"

class CCommandQueue;

class CFactory : public CBuilding {
	CR_DECLARE_DERIVED(CFactory)
public:
	/// Amount per frame.
	float buildSpeed = 0.0f;
	NanoPieceCache nanoPieceCache;

	/// Moving units out of the yard: whether, how far ahead, how wide, turned by how much,
	/// as a sphere or a cylinder, and whether push-resistant units are told too.
	bool boPerform = true;
	float boOffset = 0.0f;
	float boRadius = 0.0f;
	int boRelHeading = 0;
	bool boSherical = true;
	bool boForced = true;

	/// The command AI offers its front build order: 1 keep it and try later (building, or the
	/// team at its unit limit), 0 drop it (the definition's limit reached, or Lua refuses and
	/// asks to drop it), 2 accepted: the order is kept to report the finished unit with.
	int QueueBuild(const UnitDef* buildeeDef, const Command& buildCmd);
	/// Ends the current build; a unit still under construction is killed, its metal spent
	/// so far given back.
	void StopBuild();
	/// A unit is being built, and it is the one the queue's front order asks for.
	bool IsCurrentBuildeeMatchingBuildQueueFront(const CCommandQueue& queue) const;

	/// The accepted order not started yet, the unit under construction, and the accepted
	/// order as the command AI gave it.
	const UnitDef* curBuildDef = nullptr;
	CUnit* curBuild = nullptr;
	Command finishedBuildCommand;
};
