// Concrete projectiles for tests that need an object of the kind and nothing
// else: no position, no registration, counted as one particle. Test threads only.
#pragma once

#include "Sim/Projectiles/Projectile.h"
#include "Sim/Projectiles/WeaponProjectiles/WeaponProjectile.h"

class CPlainProjectile : public CProjectile {
public:
	/// Synced unless told otherwise, as most callers of the event and Lua tests expect.
	explicit CPlainProjectile(bool isSynced = true) { synced = isSynced; }
	int GetProjectilesCount() const override { return 1; }
};

class CPlainWeaponProjectile : public CWeaponProjectile {
public:
	CPlainWeaponProjectile() { synced = true; }
	int GetProjectilesCount() const override { return 1; }
};
