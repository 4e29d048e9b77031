// A vertically launched missile: climbs along its launch direction for a set
// time, turns over towards its aim point, homes on it, and falls when its fuel
// or its allowed horizontal distance is used up; it never bounces. Leaves a
// trail effect and an optional smoke trail, and draws a flare and a flickering
// tracer of its last three positions. Synced (tracer sizes from the unsynced
// generator only change drawing); main thread; owned by the projectile handler.
#pragma once

#include "Sim/Projectiles/WeaponProjectiles/WeaponProjectile.h"

#include <array>
#include <vector>

class CSmokeTrailProjectile;

class CStarburstProjectile : public CWeaponProjectile {
	CR_DECLARE_DERIVED(CStarburstProjectile)
public:
	struct TracerPart {
		CR_DECLARE_STRUCT(TracerPart)
		float3 pos;
		float3 dir;
		float speedf = 0.0f;
		std::array<float, 20> ageMods = {};
		int numAgeMods = 0;
	};
	/// A distance to travel that never runs out.
	static constexpr float Unlimited = 1000000.0f;

	CStarburstProjectile() = default;
	explicit CStarburstProjectile(const ProjectileParams& params);
	static CWeaponProjectile* Make(const ProjectileParams& params);

	void Collision() override;
	void Collision(CUnit* unit) override;
	void Collision(CFeature* feature) override;
	void Update() override;
	int GetProjectilesCount() const override;
	int ShieldRepulse(const float3& shieldPos, float shieldForce, float shieldMaxSpeed) override;

	void UpdateTargeting();
	void UpdateTrajectory();
	void UpdateTracerPart();
	void UpdateSmokeTrail();
	void InitTracerParts();

	float3 aimError;
	float3 oldSmoke;
	float3 oldSmokeDir;
	float tracking = 0.0f;
	float maxGoodDif = 0.0f;
	float maxSpeed = 0.0f;
	float acceleration = 0.0f;
	float distanceToTravel = 0.0f;
	int uptime = 0;
	int trailAge = 0;
	int numParts = 0;
	int missileAge = 0;
	int curTracerPart = 0;
	bool ignoreError = false;
	bool turnToTarget = true;
	/// Always three; kept out of the object, which must fit a slot of the projectile pool.
	std::vector<TracerPart> tracerParts = std::vector<TracerPart>(3);
	CSmokeTrailProjectile* smokeTrail = nullptr;

private:
	void AddSmokeSegment(bool last);
	void SmokeCollision();
};
