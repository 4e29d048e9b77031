// Smoke puffs: camera-facing quads of smoke that drift with their speed and the
// wind, grow towards a start size and fade out over their lifetime.
// `CSmokeProjectile` is the plain grey puff (features, scripts, wreck fragments,
// generators by class name); `CSmokeProjectile2` slides towards a drifting
// wanted position and starts with a glow that cools to grey. Unsynced: random
// values from guRNG; owned by the projectile handler; updated on pool workers.
#pragma once

#include "Sim/Projectiles/Projectile.h"

class CSmokeProjectile : public CProjectile {
	CR_DECLARE_DERIVED(CSmokeProjectile)

public:
	CSmokeProjectile();
	CSmokeProjectile(const CUnit* owner, const float3& pos, const float3& speed, float ttl, float startSize,
	                 float sizeExpansion, float color);

	void Init(const CUnit* owner, const float3& offset) override;
	void Update() override;
	void Draw(const float3& drawPos) const;
	int GetProjectilesCount() const override { return 1; }

	static bool GetMemberInfo(SExpGenSpawnableMemberInfo& info);

	float color = 0.5f;
	float age = 0.0f;
	float ageSpeed = 1.0f;
	float size = 0.0f;
	float startSize = 0.0f;
	float sizeExpansion = 0.0f;
	int textureNum = 0;
};

class CSmokeProjectile2 : public CProjectile {
	CR_DECLARE_DERIVED(CSmokeProjectile2)

public:
	CSmokeProjectile2();
	CSmokeProjectile2(const CUnit* owner, const float3& pos, const float3& wantedPos, const float3& speed, float ttl,
	                  float startSize, float sizeExpansion, float color);

	void Init(const CUnit* owner, const float3& offset) override;
	void Update() override;
	void Draw(const float3& drawPos) const;
	int GetProjectilesCount() const override { return 1; }

	static bool GetMemberInfo(SExpGenSpawnableMemberInfo& info);

	float color = 0.5f;
	float age = 0.0f;
	float ageSpeed = 1.0f;
	float size = 0.0f;
	float startSize = 0.0f;
	float sizeExpansion = 0.0f;
	int textureNum = 0;
	float3 wantedPos;
	float glowFalloff = 0.0f;
};
