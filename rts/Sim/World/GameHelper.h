// Simulation helper records and queries shared by several subsystems. This
// form holds the explosion record that event clients receive and the snapping
// of build positions to the build grid; the simulation world adds its other
// helper queries here. Synced; main thread only.
#pragma once

#include "System/float3.h"

class CUnit;
struct BuildInfo;

/// One explosion as handed to event clients.
struct CExplosionParams {
	float3 pos;
	/// Null when the explosion has no owner unit.
	const CUnit* owner = nullptr;
	unsigned int projectileID = 0;
};

class CGameHelper {
public:
	/// The build order's position snapped to the build grid (footprint centres on even
	/// squares for even sizes, odd for odd), at the ground height there (never below
	/// the water surface for definitions that float).
	static float3 Pos2BuildPos(const BuildInfo& buildInfo, bool synced);
};
