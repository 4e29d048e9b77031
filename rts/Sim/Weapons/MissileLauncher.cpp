/*
 * Aims and launches missiles and decides whether the way to the target is free. Without a
 * trajectory height, or when an eighth of the flight is shorter than a frame, the base class's
 * test decides. Otherwise HaveFreeLineOfFire lets SimulateArc compute points in the vertical plane
 * of the shot and passes them to the terrain test and then to the object test. Both interpolate
 * linearly between the points, so what they check is a chain of straight pieces.
 */
#include "Sim/Weapons/MissileLauncher.h"

#include "Map/Ground.h"
#include "Sim/Features/Feature.h"
#include "Sim/Projectiles/GeometricObjects.h"
#include "Sim/Projectiles/WeaponProjectiles/ProjectileParams.h"
#include "Sim/Projectiles/WeaponProjectiles/WeaponProjectileFactory.h"
#include "Sim/Units/Unit.h"
#include "Sim/Weapons/WeaponDef.h"
#include "Sim/Weapons/WeaponFrames.h"
#include "Sim/World/CollisionHandler.h"
#include "Sim/World/QuadField.h"
#include "Sim/World/TraceRay.h"
#include "streflop/streflop_math.h"

#include <algorithm>

CR_BIND_DERIVED(CMissileLauncher, CWeapon)
CR_REG_METADATA(CMissileLauncher, )

namespace {
/// The simulated arc's height at horizontal distance a (between the enclosing points).
float ArcHeightAt(const CMissileLauncher::ArcPoints& arc, float a)
{
	// Uses the first piece that ends beyond a, or the last piece if none does. Between (10, 4) and
	// (20, 8), a = 15 gives 4 + 5 / 10 * 4 = 6. A piece without horizontal length would divide by
	// zero, so its end height is returned.
	for (std::size_t k = 1; k < arc.size(); ++k) {
		if (arc[k].x > a || k + 1 == arc.size()) {
			const float2& p = arc[k - 1];
			const float2& q = arc[k];
			const float span = q.x - p.x;
			return (span != 0.0f) ? p.y + (a - p.x) / span * (q.y - p.y) : q.y;
		}
	}
	return arc.back().y;
}
} // namespace

void CMissileLauncher::UpdateWantedDir()
{
	CWeapon::UpdateWantedDir();
	if (weaponDef->trajectoryHeight > 0.0f) {
		// The height is added to the direction itself, so it acts as a slope: a level unit aim
		// with height 1 points up at 45 degrees.
		wantedDir.y += weaponDef->trajectoryHeight;
		wantedDir.SafeNormalize();
	}
}

void CMissileLauncher::FireImpl(bool scriptCall)
{
	(void)scriptCall;
	float dist = 0.0f;
	float3 dir = AimVector(dist);
	const float h = weaponDef->trajectoryHeight;
	// The order matters: forward-only wins over a fixed launcher, and the trajectory height lifts
	// neither of them.
	if (onlyForward) {
		dir = owner->frontdir;
	} else if (weaponDef->fixedLauncher) {
		dir = weaponDir;
	} else if (h > 0.0f) {
		dir = float3(dir.x + h * 0.0f, dir.y + h, dir.z + h * 0.0f).SafeNormalize();
	}
	const float3 errDir = (ShotError() + dir).SafeNormalize();
	float3 speed = errDir * weaponDef->startvelocity;
	if (onlyForward && OwnerStrafes())
		speed += float3(owner->speed.x, owner->speed.y, owner->speed.z);

	ProjectileParams params = GetProjectileParams();
	params.pos = weaponMuzzlePos;
	params.end = currentTargetPos;
	params.speed = speed;
	const float extra = weaponDef->selfExplode ? 25.0f : 0.0f;
	// Only a ttl of 0 is derived: 600 units at speed 20 give 30 frames, or 55 with the extra for
	// self-exploding missiles.
	params.ttl = (ttl != 0) ? ttl
	                        : WeaponFrames::Saturate(math::ceil(std::max(range, dist) / std::max(projectileSpeed, 0.001f) + extra));
	params.gravity = -weaponDef->myGravity;
	WeaponProjectileFactory::LoadProjectile(params);
}

CMissileLauncher::ArcPoints CMissileLauncher::SimulateArc(float dist, float frames, float flatDist, float dy) const
{
	const float H = weaponDef->trajectoryHeight * dist;
	const float step = frames * 0.125f;
	const auto speedAt = [&](float t) {
		return std::min(weaponDef->projectilespeed, weaponDef->startvelocity + weaponDef->weaponacceleration * t);
	};
	// The missile steers at a point above the target that sinks with time: with H = 40 and 80
	// frames it is 40 above at the start, 20 at frame 40 and level at frame 80.
	const auto aimAt = [&](float t) { return float2(flatDist, (1.0f - t / frames) * H + dy); };
	const auto velocity = [&](const float2& from, float t) {
		const float2 aim = aimAt(t);
		const float rx = aim.x - from.x;
		const float ry = aim.y - from.y;
		const float l = math::sqrt(math::pow(rx, 2.0f) + math::pow(ry, 2.0f));
		const float s = speedAt(t);
		// At the aim point itself there is no direction, and dividing by l would give NaN.
		return (l > 0.0f) ? float2(rx * s / l, ry * s / l) : float2(0.0f, 0.0f);
	};

	ArcPoints arc;
	arc[0] = float2(0.0f, 0.0f);
	// The end is pinned to the target; the loop fills only points 1 to 7.
	arc[8] = float2(flatDist, dy);
	float t = 0.0f;
	for (int k = 0; k < 7; ++k) {
		// The velocity at the start of the step and the one at its predicted end are averaged,
		// which follows the bend better than the first alone.
		const float2 va = velocity(arc[k], t);
		t += step;
		const float2 q(arc[k].x + va.x * step, arc[k].y + va.y * step);
		const float2 vb = velocity(q, t);
		const float half = step * 0.5f;
		arc[k + 1] = float2(arc[k].x + (va.x + vb.x) * half, arc[k].y + (va.y + vb.y) * half);
	}
	return arc;
}

bool CMissileLauncher::HaveFreeLineOfFire(const float3& srcPos, const float3& tgtPos, const SWeaponTarget& target) const
{
	if (weaponDef->trajectoryHeight <= 0.0f)
		return CWeapon::HaveFreeLineOfFire(srcPos, tgtPos, target);

	const float3 flatVec(tgtPos.x - srcPos.x, (tgtPos.y - srcPos.y) * 0.0f, tgtPos.z - srcPos.z);
	const float flatLen = flatVec.Length();
	// A target straight above or below gives no flat direction to walk along, so the shot counts
	// as free untested.
	if (flatLen == 0.0f)
		return true;
	const float3 flatDir = (flatLen > 1e-12f) ? flatVec * (1.0f / flatLen) : flatVec;

	const float dist = srcPos.distance(tgtPos);
	const float frames = static_cast<float>(WeaponFrames::Saturate(dist / std::max(weaponDef->projectilespeed, 0.001f)));
	if (frames * 0.125f < 1.0f)
		return CWeapon::HaveFreeLineOfFire(srcPos, tgtPos, target);

	const float dx = tgtPos.x - srcPos.x;
	const float dz = tgtPos.z - srcPos.z;
	const ArcPoints arc = SimulateArc(dist, frames, math::sqrt(dx * dx + dz * dz), tgtPos.y - srcPos.y);
	// The same switch as the cone tests' debug lines.
	if (TraceRay::debugDrawFlag != nullptr && *TraceRay::debugDrawFlag)
		AddArcDebugLines(srcPos, flatDir, arc);

	if ((avoidFlags & TraceRay::noGround) == 0 && !ArcClearOfTerrain(srcPos, flatDir, flatLen, arc))
		return false;
	return ArcClearOfObjects(srcPos, tgtPos, flatDir, flatLen, arc);
}

bool CMissileLauncher::ArcClearOfTerrain(const float3& srcPos, const float3& flatDir, float flatLen,
                                         const ArcPoints& arc) const
{
	// The last stretch, within the area of effect of the target, may dip into a valley wall.
	// Counted in whole steps: a float distance stops growing by 8 far out, and no map is
	// wider than the step limit.
	const float end = flatLen - damages->damageAreaOfEffect;
	constexpr int MaxSteps = 1 << 16;
	// With flatLen 100 and an area of effect of 30, the samples lie at 0, 8 and so on up to 64. If
	// the area covers the whole distance, nothing is sampled.
	for (int i = 0; i < MaxSteps && static_cast<float>(i) * 8.0f < end; ++i) {
		const float d = static_cast<float>(i) * 8.0f;
		const float ground = CGround::GetApproximateHeight(srcPos.x + flatDir.x * d, srcPos.z + flatDir.z * d, true);
		if (ArcHeightAt(arc, d) + srcPos.y < ground)
			return false;
	}
	return true;
}

bool CMissileLauncher::ArcClearOfObjects(const float3& srcPos, const float3& tgtPos, const float3& flatDir,
                                         float flatLen, const ArcPoints& arc) const
{
	const auto hits = [&](const CSolidObject* o) {
		if (o == owner || (o->collidableState & CSolidObject::COLL_RAY_TRACES) == 0)
			return false;
		const float3 c = o->collisionVolume.GetWorldSpacePos(o);
		// The object's centre is projected onto the flat line of the shot, and the arc is tested
		// at that distance only.
		const float p = std::clamp((c - srcPos).dot(flatDir), 0.0f, flatLen);
		std::size_t k = 1;
		// The search stops at the first point strictly beyond p, so b.x - a.x below is positive.
		// If no point lies beyond p, as can happen for an object level with the target or behind
		// it, the object does not block.
		while (k < arc.size() && !(arc[k].x > p))
			++k;
		if (k == arc.size())
			return false;
		const float2& a = arc[k - 1];
		const float2& b = arc[k];
		const float h = a.y + (p - a.x) / (b.x - a.x) * (b.y - a.y);
		const float3 x = srcPos + flatDir * p + float3(0.0f, h, 0.0f);
		const CMatrix44f m = o->GetTransformMatrix();
		CollisionQuery q;
		// On a rising piece both ends of the query are the arc point; on a level or falling piece
		// it runs from there to the target.
		const float3 to = (a.y < b.y) ? x : tgtPos;
		return CCollisionHandler::DetectHit(o, &o->collisionVolume, m, x, to, &q, true);
	};

	QuadFieldQuery qfq;
	quadField.GetQuadsOnRay(qfq, srcPos, flatDir, flatLen);
	const int allyTeam = owner->allyteam;
	for (const int qi : *qfq.quads) {
		const CQuadField::Quad& quad = quadField.GetQuad(qi);
		// The ally team indexes the quad's lists, so it is checked at both ends first.
		if ((avoidFlags & TraceRay::noFriendlies) == 0 && allyTeam >= 0 &&
		    static_cast<std::size_t>(allyTeam) < quad.teamUnits.size()) {
			for (const CUnit* u : quad.teamUnits[allyTeam]) {
				if (hits(u))
					return false;
			}
		}
		if ((avoidFlags & TraceRay::noNeutrals) == 0) {
			for (const CUnit* u : quad.units) {
				if (u->neutral && hits(u))
					return false;
			}
		}
		if ((avoidFlags & TraceRay::noFeatures) == 0) {
			for (const CFeature* f : quad.features) {
				if (hits(f))
					return false;
			}
		}
	}
	return true;
}

void CMissileLauncher::AddArcDebugLines(const float3& srcPos, const float3& flatDir, const ArcPoints& arc) const
{
	if (geometricObjects == nullptr)
		return;
	// Turns a (distance, height) point of the arc back into world coordinates.
	const auto at = [&](const float2& p) { return srcPos + flatDir * p.x + float3(0.0f, p.y, 0.0f); };
	for (std::size_t k = 0; k + 1 < arc.size(); ++k) {
		const int group = geometricObjects->AddLine(at(arc[k]), at(arc[k + 1]), 3.0f, 0, 30, 0);
		geometricObjects->SetColor(group, 1.0f, 0.0f, 0.0f, 1.0f);
	}
}
