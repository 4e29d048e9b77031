// A plasma bolt of an emg cannon: flies straight without gravity, runs its
// trail effect while it lives, then fades by a tenth of its intensity per frame
// and is gone at none; repelling shields push it. Drawn as one sprite. Synced
// (drawing unsynced); main thread; owned by the projectile handler.
#pragma once

#include "Sim/Projectiles/WeaponProjectiles/WeaponProjectile.h"

class CEmgProjectile : public CWeaponProjectile {
	CR_DECLARE_DERIVED(CEmgProjectile)
public:
	CEmgProjectile() = default;
	explicit CEmgProjectile(const ProjectileParams& params);
	static CWeaponProjectile* Make(const ProjectileParams& params);

	void Update() override;
	int GetProjectilesCount() const override { return static_cast<int>(validTextures[0]); }
	int ShieldRepulse(const float3& shieldPos, float shieldForce, float shieldMaxSpeed) override
	{
		return PushRepulse(shieldPos, shieldForce, shieldMaxSpeed);
	}

	float intensity = 0.0f;
	float3 color;
};
