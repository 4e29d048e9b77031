// A small piece of debris thrown out of an explosion: it flies under gravity
// with air drag, leaves grey smoke puffs and ends below the ground. Unsynced;
// owned by the projectile handler; updated on pool workers, creating its smoke
// under `CProjectile::mut`.
#pragma once

#include "Sim/Projectiles/Projectile.h"

class CWreckProjectile : public CProjectile {
	CR_DECLARE_DERIVED(CWreckProjectile)

public:
	CWreckProjectile() = default;
	CWreckProjectile(const CUnit* owner, const float3& pos, const float3& speed, float temperature);

	void Update() override;
	void Draw(const float3& drawPos) const;
	/// Half-opaque red.
	std::optional<SColor> MinimapColor() const override;
	int GetProjectilesCount() const override { return 1; }
};
