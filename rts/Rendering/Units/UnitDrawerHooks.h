// How the game's AI host reaches the unit drawer, which only a program that
// draws has: the temporary unit models its skirmish AIs ask for. Installed by
// the unit drawer family while it exists; without it the request is dropped.
// Main thread. Unsynced.
#pragma once

#include "System/float3.h"

struct SAIDrawUnitHooks {
	/// `timeoutFrame` is the simulation frame at which the model goes.
	void (*addTempDrawUnit)(int unitDefId, int team, int facing, int timeoutFrame, const float3& pos, float rotation,
	                        bool transparent, bool drawBorder) = nullptr;
};
