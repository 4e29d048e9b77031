// The visible bolt of a lightning cannon's shot: two jagged lines from the
// muzzle to where the bolt ended that flicker by a random walk for a few frames
// while the weapon's trail effect runs. It deals no damage and never moves; its
// flicker draws from the synced generator, 18 numbers a frame. Synced (drawing
// unsynced); owned by the projectile handler.
#pragma once

#include "Sim/Projectiles/WeaponProjectiles/WeaponProjectile.h"

#include <array>

class CLightningProjectile : public CWeaponProjectile {
	CR_DECLARE_DERIVED(CLightningProjectile)
public:
	static constexpr int NumPoints = 10;

	CLightningProjectile() = default;
	explicit CLightningProjectile(const ProjectileParams& params);
	static CWeaponProjectile* Make(const ProjectileParams& params);

	void Update() override;
	/// The drawing emits 16; the budget counts 20.
	int GetProjectilesCount() const override { return validTextures[0] ? 20 : 0; }

	float3 color;
	/// Sideways offsets of each line's points; the first stays 0.
	std::array<float, NumPoints> displacements1 = {};
	std::array<float, NumPoints> displacements2 = {};

private:
};
