// What a weapon or a unit attacks: nothing, a unit, a ground position or a
// projectile to shoot down, with the user-target, range-test and manual-fire
// marks. A plain value; the pointers are not owned (holders keep death
// dependences on them). Synced.
#pragma once

#include "System/creg/Creg.h"
#include "System/float3.h"

class CUnit;
class CWeaponProjectile;

enum WeaponTargetKind : int { NoTarget = 0, UnitTarget = 1, GroundTarget = 2, InterceptTarget = 3 };

struct SWeaponTarget {
	CR_DECLARE_STRUCT(SWeaponTarget)

	SWeaponTarget() = default;
	SWeaponTarget(CUnit* target, bool isUserTarget, bool skipRangeTest = false)
	    : type(UnitTarget), isUserTarget(isUserTarget), skipRangeTest(skipRangeTest), unit(target)
	{
	}
	SWeaponTarget(const float3& pos, bool isUserTarget, bool skipRangeTest = false)
	    : type(GroundTarget), isUserTarget(isUserTarget), skipRangeTest(skipRangeTest), groundPos(pos)
	{
	}
	SWeaponTarget(CWeaponProjectile* projectile, bool isUserTarget, bool skipRangeTest = false)
	    : type(InterceptTarget), isUserTarget(isUserTarget), skipRangeTest(skipRangeTest), intercept(projectile)
	{
	}
	/// A unit target when `target` is set (the position kept beside it), else a ground target.
	SWeaponTarget(CUnit* target, const float3& pos, bool isUserTarget, bool skipRangeTest = false)
	    : type((target != nullptr) ? UnitTarget : GroundTarget), isUserTarget(isUserTarget),
	      skipRangeTest(skipRangeTest), unit(target), groundPos(pos)
	{
	}

	bool operator!=(const SWeaponTarget& o) const;
	bool operator==(const SWeaponTarget& o) const { return !(*this != o); }

	/// Mends what a saved game gave: a kind outside the four, or a pointer that does not
	/// match the kind, leaves no target. True when the value was sound.
	bool Sanitize();

	int type = NoTarget;
	bool isUserTarget = false;
	/// Not saved: only automatic candidates carry it, for the one test that tries them.
	bool skipRangeTest = false;
	bool isManualFire = false;
	CUnit* unit = nullptr;
	CWeaponProjectile* intercept = nullptr;
	float3 groundPos;
};
