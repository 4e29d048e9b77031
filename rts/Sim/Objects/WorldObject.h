// An object placed in the simulation world. This form holds only what the
// event bus, the Lua layer and terrain damage read so far (id, position,
// height); radius and movement arrive with the simulation world. Synced; main
// thread only.
#pragma once

#include "System/float3.h"

class CWorldObject {
public:
	/// Unique among live objects of the same kind (units, features, projectiles).
	int id = 0;
	/// World position of the object's base.
	float3 pos;
	float height = 0.0f;
};
