// The visible part of a beam laser's shot: a straight beam from the muzzle to
// where it ended, for a few frames, its colours fading channel by channel while
// the weapon's trail effect runs along it. It deals no damage (the weapon did)
// and never moves. Drawn as a camera-facing ribbon whose colour runs from the
// start colour to the end colour, with end caps near the player's camera and a
// muzzle flare. Synced (drawing unsynced); owned by the projectile handler.
#pragma once

#include "Sim/Projectiles/WeaponProjectiles/WeaponProjectile.h"
#include "System/Color.h"

#include <initializer_list>

class CBeamLaserProjectile : public CWeaponProjectile {
	CR_DECLARE_DERIVED(CBeamLaserProjectile)
public:
	CBeamLaserProjectile() = default;
	explicit CBeamLaserProjectile(const ProjectileParams& params);
	static CWeaponProjectile* Make(const ProjectileParams& params);

	void Update() override;
	int GetProjectilesCount() const override;

	SColor coreColStart;
	SColor coreColEnd;
	SColor edgeColStart;
	SColor edgeColEnd;
	float thickness = 0.0f;
	float corethickness = 0.0f;
	float flaresize = 0.0f;
	float decay = 0.0f;
	float midtexx = 0.0f;

private:
};

/// The update the beam classes share: the lifetime, the decay of the listed colours, the
/// trail effect moving towards the target as the beam ages, the interceptor's test.
void UpdateBeam(CWeaponProjectile& beam, std::initializer_list<SColor*> colors, float decay, float trailRadius);
