// A guided missile. This form holds only what units track of it: a missile that
// homes on a unit is listed among that unit's incoming missiles until either dies;
// the weapons subsystem adds the flight. Main thread only; owned by the projectile
// handler.
#pragma once

#include "Sim/Projectiles/WeaponProjectiles/WeaponProjectile.h"

class CMissileProjectile : public CWeaponProjectile {};
