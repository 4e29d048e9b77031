// One puff of a flame thrower's stream: a growing sprite coloured by the
// weapon's colour map over its life, drifting with a constant acceleration (its
// spread), sliding along the ground instead of dying on it, colliding only for
// the first part of its life. Synced (drawing unsynced); owned by the
// projectile handler.
#pragma once

#include "Sim/Projectiles/WeaponProjectiles/WeaponProjectile.h"

class CFlameProjectile : public CWeaponProjectile {
	CR_DECLARE_DERIVED(CFlameProjectile)
public:
	CFlameProjectile() = default;
	explicit CFlameProjectile(const ProjectileParams& params);
	static CWeaponProjectile* Make(const ProjectileParams& params);

	/// The ground or the water: the puff slides on, a little higher and a little older.
	void Collision() override;
	void Update() override;
	int GetProjectilesCount() const override { return static_cast<int>(validTextures[0]); }
	int ShieldRepulse(const float3& shieldPos, float shieldForce, float shieldMaxSpeed) override
	{
		return PushRepulse(shieldPos, shieldForce, shieldMaxSpeed);
	}

	/// Fraction of the life spent, 0 to 1.
	float curTime = 0.0f;
	/// Fraction of the life after which the puff stops colliding.
	float physLife = 0.0f;
	float invttl = 0.0f;
	/// Added to the velocity every frame.
	float3 spread;
};
