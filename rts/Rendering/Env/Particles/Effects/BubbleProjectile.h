// An air bubble under water: it rises with its speed, grows towards its start
// size and, at the water surface or after its lifetime, fades out. Unsynced;
// owned by the projectile handler; updated on pool workers.
#pragma once

#include "Sim/Projectiles/Projectile.h"

class CBubbleProjectile : public CProjectile {
	CR_DECLARE_DERIVED(CBubbleProjectile)

public:
	CBubbleProjectile() = default;
	CBubbleProjectile(const CUnit* owner, const float3& pos, const float3& speed, int ttl, float startSize,
	                  float sizeExpansion, float alpha);

	void Update() override;
	void Draw(const float3& drawPos) const;
	int GetProjectilesCount() const override { return 1; }

	int ttl = 0;
	float alpha = 0.0f;
	float size = 0.0f;
	float startSize = 0.0f;
	float sizeExpansion = 0.0f;
};
