// The visual a repulsing shield shows while it pushes a projectile away: it
// rides with the projectile, tinted by the shield's power, brightens with its
// age and ends when the projectile dies or moves too far from the shield's
// unit: a curved patch in front of the projectile facing the unit, joined to the
// unit by a faint funnel. Unsynced; owned by the projectile handler; drawn on the
// main thread.
#pragma once

#include "Sim/Projectiles/Projectile.h"
#include "System/float4.h"

#include <array>

class CRepulseGfx : public CProjectile {
	CR_DECLARE_DERIVED(CRepulseGfx)

public:
	CRepulseGfx() = default;
	/// Rides on repulsed (may be null) and ends beyond maxDist (plus 10) from the owner.
	CRepulseGfx(CUnit* owner, CProjectile* repulsed, float maxDist, const float4& color);

	void DependentDied(CObject* o) override;
	void Update() override;
	/// Nothing once the owner or the projectile is gone; moves the visual's own pos.
	void Draw(const float3& drawPos) const;
	int GetProjectilesCount() const override { return 20; }

	CProjectile* repulsed = nullptr;
	float sqMaxOwnerDist = 0.0f;
	int age = 0;
	float4 color;
	/// How far each vertex of the 5 x 5 patch (row-major) bulges along its normal.
	std::array<float, 25> vertexDists = {};
};
