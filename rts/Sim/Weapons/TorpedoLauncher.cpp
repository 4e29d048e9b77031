/*
 * Adds a water condition to the base target test and launches along the straight aim, optionally
 * lifted, with no call for a shot error.
 */
#include "Sim/Weapons/TorpedoLauncher.h"

#include "Sim/Projectiles/WeaponProjectiles/ProjectileParams.h"
#include "Sim/Projectiles/WeaponProjectiles/WeaponProjectileFactory.h"
#include "Sim/Weapons/WeaponDef.h"
#include "Sim/Weapons/WeaponFrames.h"
#include "streflop/streflop_math.h"

#include <algorithm>

CR_BIND_DERIVED(CTorpedoLauncher, CWeapon)
CR_REG_METADATA(CTorpedoLauncher, (CR_MEMBER(tracking)))

CTorpedoLauncher::CTorpedoLauncher(CUnit* owner, const WeaponDef* def) : CWeapon(owner, def)
{
	if (def != nullptr && def->tracks)
		tracking = def->turnrate;
}

bool CTorpedoLauncher::TestTarget(const float3& pos, const SWeaponTarget& target) const
{
	// Both halves are needed; failing either, a target out of the water is refused before the base
	// test runs.
	const bool landAllowed = weaponMuzzlePos.y <= 0.0f && weaponDef->submissile;
	if (!landAllowed && !TargetInWater(pos, target))
		return false;
	return CWeapon::TestTarget(pos, target);
}

void CTorpedoLauncher::FireImpl(bool scriptCall)
{
	(void)scriptCall;
	const float v = weaponDef->startvelocity;
	float dist = 0.0f;
	const float3 dir = AimVector(dist);

	ProjectileParams params = GetProjectileParams();
	params.pos = weaponMuzzlePos;
	if (weaponDef->fixedLauncher) {
		params.speed = weaponDir * v;
	} else {
		// The lift joins a unit vector: 1 on a level aim launches at 45 degrees, and negative
		// values count as 0.
		const float h = std::max(weaponDef->trajectoryHeight, 0.0f);
		params.speed = (dir + float3(0.0f, h, 0.0f)).SafeNormalize() * v;
	}
	params.end = currentTargetPos;
	params.tracking = tracking;
	const float speed = std::max(projectileSpeed, 0.001f);
	// Range 500, distance 300 and speed 5 give 500 / 5 + 25 = 125 frames.
	params.ttl = (ttl != 0) ? ttl : WeaponFrames::Saturate(math::ceil(std::max(range, dist) / speed + 25.0f));
	WeaponProjectileFactory::LoadProjectile(params);
}
