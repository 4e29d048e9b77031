// What a weapon or a unit aims at: nothing, a unit or a ground position, with
// the user and manual-fire marks. A value type. Synced.
#pragma once

#include "System/creg/Creg.h"
#include "System/float3.h"

class CUnit;

struct SWeaponTarget {
	CR_DECLARE_STRUCT(SWeaponTarget)

	enum Type : int { None = 0, Unit = 1, Ground = 2 };

	SWeaponTarget() = default;
	SWeaponTarget(CUnit* target, bool manualFire = false, bool userTarget = false)
	    : type(Unit), isUserTarget(userTarget), isManualFire(manualFire), unit(target)
	{
	}
	SWeaponTarget(const float3& pos, bool userTarget = false) : type(Ground), isUserTarget(userTarget), groundPos(pos)
	{
	}

	bool operator==(const SWeaponTarget& o) const
	{
		return type == o.type && isUserTarget == o.isUserTarget && isManualFire == o.isManualFire && unit == o.unit &&
		       groundPos == o.groundPos;
	}

	int type = None;
	bool isUserTarget = false;
	bool isManualFire = false;
	CUnit* unit = nullptr;
	float3 groundPos;
};
