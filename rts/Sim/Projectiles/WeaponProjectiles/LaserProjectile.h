// A laser bolt: flies straight at constant speed, grows to its full length,
// runs its trail effect while it lives, then stops and shrinks (hard stop) or
// fades. A hit explodes it and leaves it standing at the head, keeping its
// length for a while before it shrinks. Shields reflect it like a mirror. Drawn
// as a camera-facing ribbon with end caps, the body only beyond the weapon's
// level-of-detail distance. Synced (drawing unsynced); main thread; owned by
// the projectile handler.
#pragma once

#include "Sim/Projectiles/WeaponProjectiles/WeaponProjectile.h"
#include "System/float4.h"

class CLaserProjectile : public CWeaponProjectile {
	CR_DECLARE_DERIVED(CLaserProjectile)
public:
	CLaserProjectile() = default;
	explicit CLaserProjectile(const ProjectileParams& params);
	static CWeaponProjectile* Make(const ProjectileParams& params);

	void Update() override;
	int GetProjectilesCount() const override;
	void Collision() override;
	void Collision(CUnit* unit) override;
	void Collision(CFeature* feature) override;
	int ShieldRepulse(const float3& shieldPos, float shieldForce, float shieldMaxSpeed) override;

	float speedf = 0.0f;
	float maxLength = 0.0f;
	float curLength = 0.0f;
	float intensity = 0.0f;
	float intensityFalloff = 0.0f;
	float midtexx = 0.0f;
	int stayTime = 0;
	float3 color;
	float3 color2;

private:
	void UpdateIntensity();
	void UpdateLength();
	void UpdatePos(const float4& oldSpeed);
	/// After the base collision: stays at oldPos unless the weapon passes through.
	void CollisionCommon(const float3& oldPos);
	/// Frames a stopped laser keeps its length.
	int StayFrames() const;
};
