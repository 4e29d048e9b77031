// A guided missile: accelerates to its top speed, homes on its target with a
// turn rate and a lead on the target's motion, may fly an arc above the line,
// wobble and dance, leaves a smoke trail of segments, loses its drive when its
// time runs out and then falls; repelling shields turn it away. A unit it homes
// on lists it among its incoming missiles until either dies. Synced (drawing
// unsynced); main thread; owned by the projectile handler.
#pragma once

#include "Sim/Projectiles/WeaponProjectiles/WeaponProjectile.h"

class CSmokeTrailProjectile;

class CMissileProjectile : public CWeaponProjectile {
	CR_DECLARE_DERIVED(CMissileProjectile)
public:
	CMissileProjectile() = default;
	explicit CMissileProjectile(const ProjectileParams& params);
	static CWeaponProjectile* Make(const ProjectileParams& params);

	void Collision() override;
	void Collision(CUnit* unit) override;
	void Collision(CFeature* feature) override;
	void PreUpdate() override;
	void Update() override;
	int GetProjectilesCount() const override { return static_cast<int>(validTextures[0]); }
	int ShieldRepulse(const float3& shieldPos, float shieldForce, float shieldMaxSpeed) override;
	void UpdateGroundBounce() override;

	/// Moves the aim point onto a tracked target; the target's velocity (zero when not homing).
	float3 UpdateTargeting();
	void UpdateWobble();
	void UpdateDance();

	bool ignoreError = false;
	float maxSpeed = 0.0f;
	float extraHeight = 0.0f;
	float extraHeightDecay = 0.0f;
	int age = 0;
	int numParts = 0;
	int extraHeightTime = 0;
	bool isDancing = false;
	bool isWobbling = false;
	int danceTime = 1;
	int wobbleTime = 1;
	float3 danceMove;
	float3 danceCenter;
	float3 wobbleDir;
	float3 wobbleDif;
	float3 oldSmoke;
	float3 oldDir;
	CSmokeTrailProjectile* smokeTrail = nullptr;

private:
	void Steer();
	void UpdateSmokeTrail();
	/// A segment from the last smoke point to here; the closing one at an impact.
	void AddSmokeSegment(bool last);
	void SmokeCollision();
};
