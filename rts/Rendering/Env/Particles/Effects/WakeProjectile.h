// A wake on the water: a flat, slowly turning square at height 0 that grows,
// fades in over a given time and then fades out. Unsynced (random values from
// guRNG); owned by the projectile handler; updated on pool workers.
#pragma once

#include "Sim/Projectiles/Projectile.h"

class CWakeProjectile : public CProjectile {
	CR_DECLARE_DERIVED(CWakeProjectile)

public:
	CWakeProjectile() = default;
	CWakeProjectile(const CUnit* owner, const float3& pos, const float3& speed, float startSize, float sizeExpansion,
	                float alpha, float alphaFalloff, float fadeupTime);

	void Update() override;
	void Draw(const float3& drawPos) const;
	int GetProjectilesCount() const override { return 1; }

	float alpha = 0.0f;
	float alphaFalloff = 0.0f;
	float alphaAdd = 0.0f;
	int alphaAddTime = 0;
	float size = 0.0f;
	float sizeExpansion = 0.0f;
	float rotation = 0.0f;
	float rotSpeed = 0.0f;
};
