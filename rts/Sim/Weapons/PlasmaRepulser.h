// A plasma shield weapon. This form holds what the quad field reads and keeps:
// the shield's centre, radius, hit shape and quad membership; the weapons subsystem fills
// in the rest. Synced; main thread only; owned by its unit.
#pragma once

#include "Sim/World/CollisionVolume.h"
#include "System/float3.h"

#include <vector>

class CPlasmaRepulser {
public:
	/// Centre of the shield sphere.
	float3 weaponMuzzlePos;
	float radius = 0.0f;
	/// The shield's own hit shape.
	CollisionVolume collisionVolume;
	/// Visit tag of main-thread queries.
	unsigned tempNum = 0;
	/// Indices of the quads whose shield lists hold it (kept by the quad field).
	std::vector<int> quads;
};
