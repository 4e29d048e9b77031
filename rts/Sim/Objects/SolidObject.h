// A world object that blocks, collides and takes damage; the base of units and
// features. This form holds the ally team that the event bus filters
// per-object events by and the footprint that terrain damage moves. Synced;
// main thread only.
#pragma once

#include "Sim/Objects/WorldObject.h"
#include "System/type2.h"

class CSolidObject : public CWorldObject {
public:
	/// The ally team the object belongs to; for a feature below 0 when it
	/// belongs to nobody. Changes when a unit changes team.
	int allyteam = 0;

	/// Physical-state bit: the object is entered in the ground-blocking map.
	static constexpr unsigned PSTATE_BIT_BLOCKING = 0x800;

	/// Terrain damage must not change the ground under the object.
	bool blockHeightChanges = false;
	unsigned physicalState = 0;
	/// Footprint in squares and its first column (x) and row (y).
	int xsize = 1;
	int zsize = 1;
	int2 mapPos;

	/// Moves the object by v (relative) or to v.
	void Move(const float3& v, bool relative) { pos = relative ? pos + v : v; }
};
