// A puff of smoke. This form drifts at its speed and is gone when its time is
// up; the effects subsystem adds its look. Unsynced; owned by the projectile
// handler.
#pragma once

#include "Sim/Projectiles/Projectile.h"

class CSmokeProjectile : public CProjectile {
	CR_DECLARE_DERIVED(CSmokeProjectile)

public:
	CSmokeProjectile() = default;
	CSmokeProjectile(const CUnit* owner, const float3& pos, const float3& speed, float ttl, float startSize,
	                 float sizeExpansion, float color);

	void Update() override;
	int GetProjectilesCount() const override { return 1; }

	float ttl = 0.0f, startSize = 0.0f, sizeExpansion = 0.0f, color = 0.0f;
};
