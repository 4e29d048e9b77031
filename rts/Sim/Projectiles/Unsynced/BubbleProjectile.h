// A bubble rising through water. This form rises at its speed and is gone when
// its time is up; the effects subsystem adds its look. Unsynced; owned by the
// projectile handler.
#pragma once

#include "Sim/Projectiles/Projectile.h"

class CBubbleProjectile : public CProjectile {
	CR_DECLARE_DERIVED(CBubbleProjectile)

public:
	CBubbleProjectile() = default;
	CBubbleProjectile(const CUnit* owner, const float3& pos, const float3& speed, int ttl, float startSize,
	                  float sizeExpansion, float alpha);

	void Update() override;
	int GetProjectilesCount() const override { return 1; }

	int ttl = 0;
	float startSize = 0.0f, sizeExpansion = 0.0f, alpha = 0.0f;
};
