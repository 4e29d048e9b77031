// A world object that blocks, collides and takes damage; the base of units and
// features. This form holds the ally team that the event bus filters
// per-object events by, the footprint that terrain damage moves, and the
// orientation and hit shape that collision volumes read. Synced; main thread
// only.
#pragma once

#include "Sim/Misc/CollisionVolume.h"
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

	/// Orientation: the object's x axis (frontdir x updir, world -x when facing +z),
	/// its up and its forward direction.
	float3 frontdir = {0.0f, 0.0f, 1.0f};
	float3 rightdir = {-1.0f, 0.0f, 0.0f};
	float3 updir = {0.0f, 1.0f, 0.0f};
	/// The centre relative to `pos` in object space, and in world space.
	float3 relMidPos;
	float3 midPos;

	/// The shape used for hit tests.
	CollisionVolume collisionVolume;

	/// Moves the object by v (relative) or to v.
	void Move(const float3& v, bool relative) { pos = relative ? pos + v : v; }
};
