// The record every unit is created from: the unit loader reads it, and the
// unit's first creation phase reads all of it but the builder and the
// levelling flag. A value type. Synced.
#pragma once

#include "System/float3.h"

class CUnit;
struct UnitDef;

struct UnitLoadParams {
	/// Null makes the loader fail.
	const UnitDef* unitDef = nullptr;
	/// The creating unit, or null.
	const CUnit* builder = nullptr;
	float3 pos;
	float3 speed;
	/// The requested id, or -1 for the next free one.
	int unitID = -1;
	/// Negative means the Gaia team.
	int teamID = -1;
	/// Build facing 0 to 3; other values are folded into that range.
	int facing = 0;
	bool beingBuilt = false;
	bool flattenGround = false;
};
