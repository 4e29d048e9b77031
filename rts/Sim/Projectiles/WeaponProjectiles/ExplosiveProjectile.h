// A shell: flies ballistically under the gravity it was given, explodes in the
// air when its time runs out (a time of 0 or less never runs out), and is drawn
// as a row of shrinking, fading sprites; repelling shields push it. Synced
// (drawing unsynced); main thread; owned by the projectile handler.
#pragma once

#include "Sim/Projectiles/WeaponProjectiles/WeaponProjectile.h"

class CExplosiveProjectile : public CWeaponProjectile {
	CR_DECLARE_DERIVED(CExplosiveProjectile)
public:
	CExplosiveProjectile() = default;
	explicit CExplosiveProjectile(const ProjectileParams& params);
	static CWeaponProjectile* Make(const ProjectileParams& params);

	void Update() override;
	int GetProjectilesCount() const override;
	int ShieldRepulse(const float3& shieldPos, float shieldForce, float shieldMaxSpeed) override
	{
		return PushRepulse(shieldPos, shieldForce, shieldMaxSpeed);
	}

	float invttl = 1.0f;
	/// The share of the life spent, 0 to 1.
	float curTime = 0.0f;
};
