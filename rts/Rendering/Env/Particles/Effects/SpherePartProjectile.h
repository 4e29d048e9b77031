// An expanding, fading shell around an explosion, drawn as 32 patches of a
// latitude-longitude grid (`CSpherePartProjectile`, 4 by 4 quads each), brightest
// at the equator; `CSpherePartSpawner` carries a generator's parameters and
// builds the patches from its `Init`. Unsynced; owned by the projectile handler;
// patches update on pool workers.
#pragma once

#include "Sim/Projectiles/Projectile.h"

#include <array>

class CSpherePartProjectile : public CProjectile {
	CR_DECLARE_DERIVED(CSpherePartProjectile)

public:
	CSpherePartProjectile() = default;
	CSpherePartProjectile(const CUnit* owner, const float3& centerPos, int xbase, int ybase, float expansionSpeed,
	                      float alpha, int ttl, const float3& color);

	/// The 32 patches of a whole sphere; a patch the full pool has no room for is left out.
	static void CreateSphere(const CUnit* owner, int ttl, float alpha, float expansionSpeed, float3 pos, float3 color);

	void Update() override;
	void Draw(const float3& drawPos) const;
	int GetProjectilesCount() const override { return 16; }

	float3 centerPos;
	std::array<float3, 25> vectors = {};
	float3 color;
	float sphereSize = 0.0f;
	float expansionSpeed = 0.0f;
	int xbase = 0;
	int ybase = 0;
	float baseAlpha = 0.0f;
	int age = 0;
	int ttl = 0;
	float texx = 0.0f;
	float texy = 0.0f;
};

class CSpherePartSpawner : public CProjectile {
	CR_DECLARE_DERIVED(CSpherePartSpawner)

public:
	CSpherePartSpawner() = default;

	void Init(const CUnit* owner, const float3& offset) override;
	int GetProjectilesCount() const override { return 0; }

	static bool GetMemberInfo(SExpGenSpawnableMemberInfo& info);

	float alpha = 0.0f;
	int ttl = 0;
	float expansionSpeed = 0.0f;
	float3 color;
};
