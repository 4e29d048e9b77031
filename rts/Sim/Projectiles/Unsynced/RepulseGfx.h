// The visual a repulsing shield shows while it pushes a projectile away: it
// rides with the projectile, tinted by the shield's power, brightens with its
// age and ends when the projectile dies or moves too far from the shield's
// unit. This form keeps the ride and the end; its patch is drawn by the shield
// visuals. Unsynced; owned by the projectile handler.
#pragma once

#include "Sim/Projectiles/Projectile.h"
#include "System/float4.h"

class CRepulseGfx : public CProjectile {
	CR_DECLARE_DERIVED(CRepulseGfx)

public:
	CRepulseGfx() = default;
	/// Rides on repulsed (may be null) and ends beyond maxDist (plus 10) from the owner.
	CRepulseGfx(CUnit* owner, CProjectile* repulsed, float maxDist, const float4& color);

	void DependentDied(CObject* o) override;
	void Update() override;
	int GetProjectilesCount() const override { return 20; }

	CProjectile* repulsed = nullptr;
	float sqMaxOwnerDist = 0.0f;
	int age = 0;
	float4 color;
};
