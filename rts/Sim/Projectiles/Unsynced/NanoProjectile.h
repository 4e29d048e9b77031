// A build particle flying from a builder towards what it builds. This form
// drifts at its speed until its time is up and keeps the handler's count of
// live build particles; the effects subsystem adds its look. Unsynced; owned by
// the projectile handler.
#pragma once

#include "Sim/Projectiles/Projectile.h"
#include "System/Color.h"

class CNanoProjectile : public CProjectile {
	CR_DECLARE(CNanoProjectile)

public:
	CNanoProjectile();
	CNanoProjectile(const float3& pos, const float3& speed, int lifeTime, const SColor& color);
	~CNanoProjectile() override;

	void Update() override;
	int GetProjectilesCount() const override { return 1; }

	int deathFrame = 0;
	SColor color;
};
