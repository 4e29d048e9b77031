/*
 * Aims and fires shells that fly in an arc under gravity, and works out how far they reach at a
 * given height difference. Init fixes the gravity, and CalcWantedDir solves the launch direction
 * from it and the projectile speed. Aiming and firing go through a cached copy of that result in
 * GetWantedDir, while the line of fire test solves afresh from the points it is given. The range
 * methods share two factors that scale the ideal 45 degree range to the weapon's own; UpdateRange
 * sets them again when the range changes.
 */
#include "Sim/Weapons/Cannon.h"

#include "Map/Ground.h"
#include "Map/MapInfo.h"
#include "Sim/Projectiles/WeaponProjectiles/ProjectileParams.h"
#include "Sim/Projectiles/WeaponProjectiles/WeaponProjectileFactory.h"
#include "Sim/Units/Unit.h"
#include "Sim/Weapons/WeaponDef.h"
#include "Sim/Weapons/WeaponFrames.h"
#include "Sim/World/TraceRay.h"
#include "System/GlobalRNG.h"
#include "streflop/streflop_math.h"

#include <algorithm>

CR_BIND_DERIVED(CCannon, CWeapon)
CR_REG_METADATA(CCannon, (CR_MEMBER(lastTargetVec), CR_MEMBER(lastLaunchDir), CR_MEMBER(rangeBoostFactor),
                          CR_MEMBER(gravity), CR_MEMBER(highTrajectory)))

void CCannon::Init()
{
	const float mapGravity = (mapInfo != nullptr) ? mapInfo->map.gravity : 0.0f;
	const float t = (weaponDef->myGravity != 0.0f) ? 1.0f : 0.0f;
	// t is 0 or 1 and so picks one of two values: the map's gravity, or the definition's own with
	// its sign turned to point down.
	gravity = mapGravity + (-weaponDef->myGravity - mapGravity) * t;
	highTrajectory = (weaponDef->highTrajectory == 1);
	CWeapon::Init();
}

void CCannon::SlowUpdate()
{
	// A setting of 2 follows the owner's choice, read only here, so the arc is low until the first
	// slow update.
	if (weaponDef->highTrajectory == 2)
		highTrajectory = owner->useHighTrajectory;
	CWeapon::SlowUpdate();
}

void CCannon::UpdateWantedDir()
{
	wantedDir = GetWantedDir(currentTargetPos - aimFromPos);
}

float3 CCannon::GetWantedDir(const float3& targetVec)
{
	const float3 d = targetVec - lastTargetVec;
	// Small target movements reuse the last solution. The difference is taken from the vector last
	// solved, not the one last asked for, so slow drift still adds up to a new solution.
	if (math::fabs(d.x) < 2.0f && math::fabs(d.y) < 2.0f && math::fabs(d.z) < 2.0f)
		return lastLaunchDir;
	lastLaunchDir = CalcWantedDir(targetVec);
	lastTargetVec = targetVec;
	return lastLaunchDir;
}

float3 CCannon::CalcWantedDir(const float3& targetVec) const
{
	const float dx = targetVec.x;
	const float dy = targetVec.y;
	const float dz = targetVec.z;
	const float v = projectileSpeed;
	const float g = gravity;

	const float dsq = (dy * dy + dx * dx) + dz * dz;
	const float dfsq = dx * dx + dz * dz;
	const float dxz = math::sqrt(dfsq);
	float vxz = 0.0f;
	float vy = 0.0f;

	if (dsq == 0.0f) {
		// A target at the source itself has no direction: a high arc fires straight up, a low one
		// straight down.
		vy = highTrajectory ? v : -v;
	} else if (dsq < 1e12f && math::fabs(dy) < 1e6f) {
		const float vsq = v * v;
		// Negative when the target is out of reach. For speed 10, gravity -0.1 and level ground it
		// is 10000 - 0.01 * distance squared, which reaches zero at 1000.
		const float root1 = (((vsq + vsq) * g) * dy + vsq * vsq) - (g * g) * dfsq;
		if (root1 >= 0.0f) {
			// The sign picks the arc. For the same shell and a target 600 away, the low arc flies
			// at 9.49 across and 3.16 up, and the high arc swaps the two.
			const float s = highTrajectory ? -1.0f : 1.0f;
			const float root2 = (s * math::sqrt(root1) + (g * dy + vsq)) * (2.0f * dfsq * dsq);
			if (root2 >= 0.0f) {
				vxz = math::sqrt(root2) / (2.0f * dsq);
				// A target straight above or below has no flat distance to divide by.
				if (dxz == 0.0f || vxz == 0.0f)
					vy = v;
				else
					vy = vxz * dy / dxz - g * dxz / (2.0f * vxz);
			}
		}
	}

	const float3 flat = float3(dx, 0.0f, dz).SafeNormalize();
	// Without a solution the flat direction to the target is returned; it is zero when the target
	// lies straight above or below.
	if (vxz != 0.0f || vy != 0.0f)
		return float3(flat.x * vxz, vy, flat.z * vxz).SafeNormalize();
	return flat;
}

bool CCannon::HaveFreeLineOfFire(const float3& srcPos, const float3& tgtPos, const SWeaponTarget& target) const
{
	if (!weaponDef->waterweapon && TargetUnderWater(tgtPos, target))
		return false;
	if (projectileSpeed == 0.0f)
		return true;

	const float3 launchDir = CalcWantedDir(tgtPos - srcPos);
	// A zero direction means a target straight overhead and too high to reach.
	if (launchDir.x == 0.0f && launchDir.y == 0.0f && launchDir.z == 0.0f)
		return false;

	float3 flatVec(tgtPos.x - srcPos.x, (tgtPos.y - srcPos.y) * 0.0f, tgtPos.z - srcPos.z);
	// A vertical shot has no flat path to trace, so it passes without the ground and cone tests.
	if (flatVec.x * flatVec.x + flatVec.z * flatVec.z == 0.0f)
		return true;
	const float flatLength = flatVec.Length();
	const float3 flatDir = (flatLength > 1e-12f) ? flatVec * (1.0f / flatLength) : flatVec;

	const float xzSpeed =
	    std::max(projectileSpeed * math::sqrt(launchDir.x * launchDir.x + launchDir.z * launchDir.z), 0.001f);
	// Height along the path is linear * d + quadratic * d * d for flat distance d. The half
	// gravity in the linear term fits motion in whole frames with gravity added before each move:
	// after n frames the height is vy * n + g * n * (n + 1) / 2.
	const float linear = (launchDir.y * projectileSpeed + gravity * 0.5f) / xzSpeed;
	const float quadratic = (gravity * 0.5f) / (xzSpeed * xzSpeed);

	if ((avoidFlags & TraceRay::noGround) == 0) {
		// Only the first 15/16 of the way is tested, but at least 10, so ground close to the
		// target does not block the shot.
		const float groundDist =
		    CGround::TrajectoryGroundCol(srcPos, flatDir, std::max(flatLength * 0.9375f, 10.0f), linear, quadratic);
		if (groundDist > 0.0f)
			return false;
	}

	const float e1 = ExperienceErrorScale();
	const float e2 = ExperienceErrorScale();
	const float spread = ((accuracyError * e1 + sprayAngle * e2) * 0.6f) * 0.9f;
	return !TraceRay::TestTrajectoryCone(srcPos, flatDir, flatLength, linear, quadratic, spread, owner->allyteam,
	                                     static_cast<int>(avoidFlags), owner);
}

void CCannon::FireImpl(bool scriptCall)
{
	(void)scriptCall;
	const float3 diff = currentTargetPos - weaponMuzzlePos;
	// Within a distance of 2 from the muzzle the raw offset serves as the direction, with no arc
	// solved.
	float3 dir = (diff.SqLength() > 4.0f) ? GetWantedDir(diff) : diff;

	float3 r;
	// Points outside the unit sphere are drawn again, which keeps the spray even in all
	// directions. The number of synced draws therefore varies from shot to shot.
	do {
		r.x = gsRNG.NextFloat() * 2.0f - 1.0f;
		r.y = gsRNG.NextFloat() * 2.0f - 1.0f;
		r.z = gsRNG.NextFloat() * 2.0f - 1.0f;
	} while (r.SqLength() > 1.0f);

	const float e1 = ExperienceErrorScale();
	const float3 spray = r * (sprayAngle * e1);
	const float e2 = ExperienceErrorScale();
	dir = (salvoError * e2 + spray) + dir;
	dir.SafeNormalize();

	const float v = projectileSpeed;
	const float hs = (dir.x * dir.x + dir.z * dir.z) * v * v;
	float frames = 0.0f;
	// With no flat speed, the time is that of going up and falling back: speed 10 under gravity
	// -0.1 gives 200 frames.
	if (hs == 0.0f)
		frames = math::ceil((v * -2.0f * dir.y) / gravity);
	else
		frames = math::ceil(math::sqrt((diff.x * diff.x + diff.z * diff.z) / hs));

	int lifetime = ttl;
	if (lifetime <= 0) {
		const int f = WeaponFrames::Saturate(frames);
		if (weaponDef->selfExplode) {
			const float u = gsRNG.NextFloat();
			// The shell bursts at a random moment, from half a frame before to about two frames
			// after its expected arrival.
			lifetime = WeaponFrames::Saturate(u * 2.5f + static_cast<float>(f) - 0.5f);
		} else if ((weaponDef->groundBounce || weaponDef->waterBounce) && weaponDef->numBounce > 0) {
			// Leaves time for the bounces: 2 bounces with a rebound of 0.5 and a flight of 60
			// frames give 120.
			lifetime = WeaponFrames::Saturate((weaponDef->numBounce * weaponDef->bounceRebound + 1.0f) * f);
		} else {
			lifetime = WeaponFrames::Saturate(2.0f * f);
		}
	}

	ProjectileParams params = GetProjectileParams();
	params.ttl = lifetime;
	params.pos = weaponMuzzlePos;
	params.end = currentTargetPos;
	params.speed = dir * projectileSpeed;
	params.gravity = gravity;
	WeaponProjectileFactory::LoadProjectile(params);
}

float CCannon::GetStaticRange2D(const float2& baseConsts, const float2& projConsts, const float2& rangeConsts)
{
	const float range = baseConsts.x;
	const float yDiff = baseConsts.y;
	const float speed = projConsts.x;
	const float g = projConsts.y;
	float k = rangeConsts.x;
	float hbf = rangeConsts.y;

	// The flat and upward parts of the speed are equal in a 45 degree shot, so one value serves
	// for both.
	const float w = speed * 0.7071067f;
	const float wsq = w * w;
	const float twoG = 2.0f * g;
	if (k <= 0.0f) {
		// The ideal range on level ground, speed squared over gravity: 1000 for speed 10 and
		// gravity -0.1. A range of 600 then gives k = 0.6 and a height factor of about 1.81.
		const float flatMax = -(w * math::sqrt(twoG * 0.0f + wsq) + wsq) / g;
		k = std::clamp(range / flatMax, 0.0f, 1.0f);
		if (hbf < 0.0f && k > 0.0f)
			hbf = (2.0f - k) / math::sqrt(k);
	}

	float h = yDiff;
	// A lower target gains range, scaled by the height factor. The factor blends in from 1 at
	// level to its full value at -100, so the range does not jump: with 1.8, a drop of 50 counts
	// as 70.
	if (yDiff < -100.0f)
		h = yDiff * hbf;
	else if (yDiff < 0.0f)
		h = yDiff * ((hbf - 1.0f) * (-yDiff) / 100.0f + 1.0f);

	const float root = h * twoG + wsq;
	// The target is higher than a 45 degree shot can climb, so nothing is in range.
	if (root < 0.0f)
		return 0.0f;
	return -((w * math::sqrt(root) + wsq) * k) / g;
}

float CCannon::GetRange2D(float boost, float heightDiff) const
{
	return boost + GetStaticRange2D({range, heightDiff}, {projectileSpeed, gravity},
	                                {rangeBoostFactor, heightBoostFactor});
}

void CCannon::UpdateRange(float val)
{
	range = val;
	// A range factor of 1 asks for the ideal level range, against which the new range is measured.
	const float flat = GetStaticRange2D({val, 0.0f}, {projectileSpeed, gravity}, {1.0f, heightBoostFactor});
	rangeBoostFactor = std::clamp(val / flat, 0.0f, 1.0f);
	// Only a negative factor is derived. The result is at least 1, so later range changes keep it.
	if (heightBoostFactor < 0.0f && rangeBoostFactor > 0.0f)
		heightBoostFactor = (2.0f - rangeBoostFactor) / math::sqrt(rangeBoostFactor);
}
