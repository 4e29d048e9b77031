// Simulation helper records shared by several subsystems. This form holds only
// the explosion record that event clients receive; the simulation world adds
// its helper queries here. Synced; main thread only.
#pragma once

#include "System/float3.h"

class CUnit;

/// One explosion as handed to event clients.
struct CExplosionParams {
	float3 pos;
	/// Null when the explosion has no owner unit.
	const CUnit* owner = nullptr;
	unsigned int projectileID = 0;
};
