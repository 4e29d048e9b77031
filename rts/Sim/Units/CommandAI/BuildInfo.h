// One build order: what to build, where and facing which way. A value type.
// Synced.
#pragma once

#include "Sim/Units/UnitDef.h"
#include "System/float3.h"

struct BuildInfo {
	BuildInfo() = default;
	BuildInfo(const UnitDef* def, const float3& p, int facing) : def(def), pos(p), buildFacing(facing) {}

	/// Footprint in height-map squares for the facing (swapped for odd facings).
	int GetXSize() const { return ((buildFacing & 1) == 0) ? def->xsize : def->zsize; }
	int GetZSize() const { return ((buildFacing & 1) == 0) ? def->zsize : def->xsize; }

	const UnitDef* def = nullptr;
	float3 pos;
	int buildFacing = 0;
};
