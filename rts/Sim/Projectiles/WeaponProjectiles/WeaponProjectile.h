// Base of everything a weapon fires: a synced projectile that carries its
// weapon definition and target and registers itself once constructed. This
// form holds what the Lua call-ins and the collision checks read; the weapons
// subsystem adds the flight, bounce and explosion behaviour. Main thread only;
// owned by the projectile handler.
#pragma once

#include "Sim/Projectiles/Projectile.h"

struct WeaponDef;

class CWeaponProjectile : public CProjectile {
public:
	CWeaponProjectile() { weapon = true; }

	const WeaponDef* GetWeaponDef() const { return weaponDef; }

	const WeaponDef* weaponDef = nullptr;
	/// What the weapon aimed at (unit, feature or projectile), if anything; not owned.
	CWorldObject* target = nullptr;
	/// Between a bounce and the next update: ground collisions are not tested.
	bool bounced = false;

protected:
	/// A synced weapon projectile, registered with the handler and the quad field.
	CWeaponProjectile(const float3& pos, const float3& speed, const CUnit* owner);
};
