/*
 * Launches missiles along a direction that ignores where the target lies, leaving the turn to the
 * projectile; the free-line test and the launch must therefore choose that direction by the same
 * rule.
 */
#include "Sim/Weapons/StarburstLauncher.h"

#include "Sim/Projectiles/WeaponProjectiles/ProjectileParams.h"
#include "Sim/Projectiles/WeaponProjectiles/WeaponProjectileFactory.h"
#include "Sim/Units/Unit.h"
#include "Sim/Weapons/WeaponDef.h"
#include "Sim/World/TraceRay.h"

CR_BIND_DERIVED(CStarburstLauncher, CWeapon)
CR_REG_METADATA(CStarburstLauncher, (CR_MEMBER(tracking), CR_MEMBER(uptime)))

CStarburstLauncher::CStarburstLauncher(CUnit* owner, const WeaponDef* def) : CWeapon(owner, def)
{
	if (def == nullptr)
		return;
	if (def->tracks)
		tracking = def->turnrate;
	// The factor 30 turns the definition's value into frames: 1.5 becomes 45.
	uptime = def->uptime * 30.0f;
}

bool CStarburstLauncher::HaveFreeLineOfFire(const float3& srcPos, const float3& tgtPos,
                                            const SWeaponTarget& target) const
{
	(void)tgtPos, (void)target;
	const float3 dir = weaponDef->fixedLauncher ? weaponDir : float3(0.0f, 1.0f, 0.0f);
	return !TraceRay::TestCone(srcPos, dir, 100.0f, 0.0f, owner->allyteam, static_cast<int>(avoidFlags), owner);
}

float CStarburstLauncher::GetRange2D(float boost, float heightDiff) const
{
	// Linear in height: with heightmod 0.5, range 1000, no boost and a difference of 200, the
	// result is 1100.
	return heightDiff * weaponDef->heightmod + (boost + range);
}

void CStarburstLauncher::FireImpl(bool scriptCall)
{
	(void)scriptCall;
	const float3 dir = weaponDef->fixedLauncher ? weaponDir : float3(0.0f, 1.0f, 0.0f);
	const float3 err = ShotError();

	ProjectileParams params = GetProjectileParams();
	params.pos = weaponMuzzlePos + float3(0.0f, 2.0f, 0.0f);
	params.end = currentTargetPos;
	params.speed = dir * weaponDef->startvelocity;
	params.error = err;
	params.tracking = tracking;
	params.ttl = (ttl > 0) ? ttl : weaponDef->flighttime;
	// A lifetime set on the weapon, or a fixed launcher, replaces the range limit with one too
	// large to matter.
	params.maxRange = (ttl > 0 || weaponDef->fixedLauncher) ? 1000000.0f : range;
	WeaponProjectileFactory::LoadProjectile(params);
}
