// The visible part of a large beam laser's shot: like the plain beam it stays
// for a few frames, fades and runs the trail effect, but it is drawn as a
// ribbon of texture tiles that scroll with game time, an end cap, a pulsing
// muzzle flash and a flare. Synced (drawing unsynced); owned by the projectile
// handler.
#pragma once

#include "Sim/Projectiles/WeaponProjectiles/WeaponProjectile.h"
#include "System/Color.h"

class CLargeBeamLaserProjectile : public CWeaponProjectile {
	CR_DECLARE_DERIVED(CLargeBeamLaserProjectile)
public:
	CLargeBeamLaserProjectile() = default;
	explicit CLargeBeamLaserProjectile(const ProjectileParams& params);
	static CWeaponProjectile* Make(const ProjectileParams& params);

	void Update() override;
	/// A fixed estimate, whatever the number of tiles drawn.
	int GetProjectilesCount() const override { return 32; }

	SColor coreColStart;
	SColor edgeColStart;
	float thickness = 0.0f;
	float corethickness = 0.0f;
	float flaresize = 0.0f;
	float tilelength = 0.0f;
	float scrollspeed = 0.0f;
	float pulseSpeed = 0.0f;
	float decay = 1.0f;

private:
};
