// Base of everything a weapon fires: a projectile that carries its weapon
// definition. This form holds only the definition, which the Lua projectile
// call-ins read; the weapons subsystem adds the flight, collision and explosion
// behaviour. Main thread only; owned by the projectile handler.
#pragma once

#include "Sim/Projectiles/Projectile.h"

struct WeaponDef;

class CWeaponProjectile : public CProjectile {
public:
	CWeaponProjectile() { weapon = true; }

	const WeaponDef* GetWeaponDef() const { return weaponDef; }

	const WeaponDef* weaponDef = nullptr;
};
