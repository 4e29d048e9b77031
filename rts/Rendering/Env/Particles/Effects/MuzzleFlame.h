// The fire and smoke at a weapon's muzzle when a unit script shows a flare: a
// row of puffs pushed out along the direction, each a smoke quad and, while the
// smoke is thin, a flame quad. Unsynced (random values from guRNG); owned by the
// projectile handler; updated on pool workers.
#pragma once

#include "Sim/Projectiles/Projectile.h"

#include <vector>

class CMuzzleFlame : public CProjectile {
	CR_DECLARE_DERIVED(CMuzzleFlame)

public:
	/// The most puffs one flame gets, whatever its size.
	static constexpr int MaxSmoke = 10000;

	CMuzzleFlame() = default;
	CMuzzleFlame(const float3& pos, const float3& speed, const float3& dir, float size);

	void Update() override;
	void Draw(const float3& drawPos) const;
	int GetProjectilesCount() const override { return 2 * numSmoke; }

	float size = 0.0f;
	int age = 0;
	int numFlame = 0;
	int numSmoke = 0;
	std::vector<float3> randSmokeDir;
};
