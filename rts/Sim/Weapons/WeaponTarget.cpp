/*
 * Compares two targets by what their kind uses, and checks a loaded target so that kind and
 * pointers agree before it is used.
 */
#include "Sim/Weapons/WeaponTarget.h"

#include "Sim/Projectiles/WeaponProjectiles/WeaponProjectile.h"
#include "Sim/Units/Unit.h"

CR_BIND(SWeaponTarget)
CR_REG_METADATA(SWeaponTarget, (CR_MEMBER(isUserTarget), CR_MEMBER(isManualFire), CR_MEMBER(type), CR_MEMBER(unit),
                                CR_MEMBER(intercept), CR_MEMBER(groundPos), CR_IGNORED(skipRangeTest),
                                CR_POSTLOAD(Sanitize)))

bool SWeaponTarget::operator!=(const SWeaponTarget& o) const
{
	if (type != o.type || isUserTarget != o.isUserTarget || skipRangeTest != o.skipRangeTest ||
	    isManualFire != o.isManualFire)
		return true;
	// Only the field that belongs to the kind counts: two targets on the same unit are equal even
	// if their stored positions differ.
	switch (type) {
	case UnitTarget:
		return unit != o.unit;
	case GroundTarget:
		return !groundPos.equals(o.groundPos, float3(0.0001f, 0.0001f, 0.0001f));
	case InterceptTarget:
		return intercept != o.intercept;
	default:
		return false;
	}
}

bool SWeaponTarget::Sanitize()
{
	bool sound = false;
	switch (type) {
	case NoTarget:
		sound = (unit == nullptr && intercept == nullptr);
		break;
	case UnitTarget:
		sound = (unit != nullptr && intercept == nullptr);
		break;
	case GroundTarget:
		sound = (unit == nullptr && intercept == nullptr);
		break;
	case InterceptTarget:
		sound = (intercept != nullptr && unit == nullptr);
		break;
	default:
		break;
	}
	// The default value also clears the marks and the position, not just the offending pointer.
	if (!sound)
		*this = SWeaponTarget();
	return sound;
}
