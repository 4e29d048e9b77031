/*
 * Releases bombs or torpedoes from a moving aircraft, with the predicted fall time at the centre
 * of the work. GetPredictedImpactTime solves the fall under Gravity; TestRange uses it to place
 * the landing point, and both drop methods use it to set up the projectile. The flag
 * dropTorpedoes, set at construction, picks the targets allowed and the way of release.
 */
#include "Sim/Weapons/BombDropper.h"

#include "Map/MapInfo.h"
#include "Sim/Projectiles/WeaponProjectiles/ProjectileParams.h"
#include "Sim/Projectiles/WeaponProjectiles/WeaponProjectileFactory.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Weapons/WeaponDef.h"
#include "Sim/Weapons/WeaponFrames.h"
#include "streflop/streflop_math.h"

#include <algorithm>
#include <cstdint>

CR_BIND_DERIVED(CBombDropper, CWeapon)
CR_REG_METADATA(CBombDropper, (CR_MEMBER(dropTorpedoes), CR_MEMBER(torpMoveRange), CR_MEMBER(tracking)))

CBombDropper::CBombDropper(CUnit* owner, const WeaponDef* def, bool useTorps)
    : CWeapon(owner, def), dropTorpedoes(useTorps)
{
	onlyForward = true;
	doTargetGroundPos = true;
	noAutoTarget = true;
	maxForwardAngleDif = -1.0f;
	// The default arguments allow a missing definition; the reach and tracking then stay at zero.
	if (def == nullptr)
		return;
	torpMoveRange = useTorps ? def->range : 0.0f;
	tracking = def->tracks ? def->turnrate : 0.0f;
}

float CBombDropper::Gravity() const
{
	// The definition gives gravity as a positive pull, so 0.1 becomes -0.1; zero means it sets
	// none and the map's applies.
	if (weaponDef->myGravity != 0.0f)
		return -weaponDef->myGravity;
	return (mapInfo != nullptr) ? mapInfo->map.gravity : 0.0f;
}

float CBombDropper::GetPredictedImpactTime(const float3& pos) const
{
	if (pos.y >= weaponMuzzlePos.y)
		return 0.0f;
	const float g = Gravity();
	// without a downward pull nothing falls (and the time would divide by zero)
	if (!(g < 0.0f))
		return 0.0f;
	const float vy = owner->speed.y;
	const float q = 2.0f * (pos.y - weaponMuzzlePos.y) * g + vy * vy;
	if (q < 0.0f)
		return 0.0f;
	// Solves vy * t + g * t * t / 2 = height difference for the later root, positive because g is
	// negative. From 100 above with vy 0 and g -0.5, q is 100 and t is -10 / -0.5 = 20 frames.
	return (-vy - math::sqrt(q)) / g;
}

bool CBombDropper::TestTarget(const float3& pos, const SWeaponTarget& target) const
{
	// Torpedoes need a target in water, while bombs refuse one under water.
	if (dropTorpedoes) {
		if (!TargetInWater(pos, target))
			return false;
	} else if (TargetUnderWater(pos, target)) {
		return false;
	}
	return CWeapon::TestTarget(pos, target);
}

bool CBombDropper::TestRange(const float3& pos, const SWeaponTarget& target) const
{
	(void)target;
	if (pos.y > aimFromPos.y)
		return false;
	const float t = GetPredictedImpactTime(pos);
	const float3 v(owner->speed.x, owner->speed.y, owner->speed.z);
	const float lx = aimFromPos.x + t * v.x;
	const float lz = aimFromPos.z + t * v.z;

	// the salvo's frames as one product, which two large settings must not overflow
	const std::int64_t frames = static_cast<std::int64_t>(std::max(salvoSize - 1, 1)) * salvoDelay;
	// Half the ground covered during the salvo: 5 bombs 10 frames apart at speed 4 give 40 * 4 *
	// 0.5 = 80. A single bomb counts as one delay.
	float radius = static_cast<float>(frames) * math::sqrt(v.x * v.x + v.z * v.z) * 0.5f;
	// The extra reach applies only to targets in front of the aircraft.
	if ((pos - aimFromPos).dot(owner->frontdir) > 0.0f)
		radius += torpMoveRange;
	const float dx = pos.x - lx;
	const float dz = pos.z - lz;
	return radius * radius > dx * dx + dz * dz;
}

bool CBombDropper::CanFire(bool ignoreAngleGood, bool ignoreTargetType, bool ignoreRequestedDir) const
{
	(void)ignoreAngleGood, (void)ignoreRequestedDir;
	// The angle and requested direction checks are always waived, whatever the caller passes,
	// since the weapon does not turn to aim.
	return CWeapon::CanFire(true, ignoreTargetType, true);
}

void CBombDropper::FireImpl(bool scriptCall)
{
	(void)scriptCall;
	if (dropTorpedoes)
		DropTorpedo();
	else
		DropBomb();
}

void CBombDropper::DropTorpedo()
{
	const float t = GetPredictedImpactTime(currentTargetPos);
	float3 speed(owner->speed.x, owner->speed.y, owner->speed.z);
	// A hovering aircraft may have little speed to pass on, so the torpedo gets 5 a frame along
	// the wanted direction.
	if (owner->unitDef->IsHoveringAirUnit())
		speed = wantedDir * 5.0f;

	ProjectileParams params = GetProjectileParams();
	params.pos = weaponMuzzlePos;
	params.end = currentTargetPos;
	params.speed = speed;
	const float v = std::max(projectileSpeed, 0.001f);
	// Without a set lifetime, it covers the run, the fall and 15 spare frames: range 500 at speed
	// 5 with a fall of 20 gives 135.
	params.ttl = (ttl != 0) ? ttl : WeaponFrames::Saturate(range / v + 15.0f + t);
	params.tracking = tracking;
	WeaponProjectileFactory::LoadProjectile(params);
}

void CBombDropper::DropBomb()
{
	const float t = GetPredictedImpactTime(currentTargetPos);
	float3 diff = currentTargetPos - weaponMuzzlePos;
	diff.y *= 0.0f;

	const float3 velocity(owner->speed.x, owner->speed.y, owner->speed.z);
	float3 dir = velocity;
	dir.SafeNormalize();
	// The error only turns the axis the steering is measured against; the bomb still leaves with
	// the aircraft's own velocity.
	float3 dirE = ShotError() + dir;
	// the error never throws a bomb upwards
	dirE.y = std::min(dirE.y, 0.0f);
	dirE.SafeNormalize();

	// remove over the fall the part of the offset not along the flight, at most 1 a frame
	const float k = dirE.dot(diff);
	// An offset of 30 to the side over a fall of 20 frames asks for 1.5 a frame, which is cut to
	// 1. The minimum time guards against a fall time of zero.
	float3 c = (diff - dirE * k) * (1.0f / std::max(t, 0.01f));
	if (c.SqLength() > 1.0f)
		c = c / c.Length();

	ProjectileParams params = GetProjectileParams();
	params.pos = weaponMuzzlePos;
	params.end = currentTargetPos;
	params.speed = velocity + c;
	params.ttl = 1000;
	params.gravity = Gravity();
	WeaponProjectileFactory::LoadProjectile(params);
}
