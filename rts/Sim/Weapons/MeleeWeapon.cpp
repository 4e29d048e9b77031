/*
 * Strikes without a projectile: FireImpl damages the targeted unit in the same call, scaling the
 * push by the weapon's impulse factor.
 */
#include "Sim/Weapons/MeleeWeapon.h"

#include "Sim/Units/Unit.h"
#include "Sim/Weapons/WeaponDef.h"

CR_BIND_DERIVED(CMeleeWeapon, CWeapon)
CR_REG_METADATA(CMeleeWeapon, )

void CMeleeWeapon::FireImpl(bool scriptCall)
{
	(void)scriptCall;
	if (currentTarget.type != UnitTarget || currentTarget.unit == nullptr)
		return;
	const float3 impulse = wantedDir * owner->mass * damages->impulseFactor;
	currentTarget.unit->DoDamage(*damages, impulse, owner, weaponDef->id, -1);
}
