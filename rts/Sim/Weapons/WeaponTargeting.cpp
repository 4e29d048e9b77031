// CWeapon's decisions about targets: whether a target is acceptable, in range
// and in a free line of fire, the aiming handshake with the unit script, the
// automatic target search, explicit attacks, interceptor targets and the
// rotation tests of the command AI.
#include "LuaHosting/EventHandler.h"
#include "Map/Ground.h"
#include "Sim/MoveTypes/GroundMoveType.h"
#include "Sim/Projectiles/ProjectileHandler.h"
#include "Sim/Projectiles/WeaponProjectiles/WeaponProjectile.h"
#include "Sim/Rules/ModInfo.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/CommandAI/CommandAI.h"
#include "Sim/Units/Scripts/UnitScript.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Weapons/Weapon.h"
#include "Sim/Weapons/WeaponDef.h"
#include "Sim/World/GameHelper.h"
#include "Sim/World/GlobalSynced.h"
#include "Sim/World/TraceRay.h"
#include "System/TarnelMath.h"
#include "streflop/streflop_math.h"

#include <algorithm>
#include <limits>

namespace {
// Reads rel in the unit's own frame: z along its front, x to its right, y up. So (0, 0, 1) gives
// the front direction itself.
float3 ToWorldDir(const CUnit* u, const float3& rel)
{
	return u->frontdir * rel.z + u->rightdir * rel.x + u->updir * rel.y;
}

/// A unit the test treats by its ally team and visibility; the order of the checks is the
/// order of the rules.
bool TestUnitTarget(const CWeapon& w, const SWeaponTarget& target)
{
	const CUnit* owner = w.owner;
	const CUnit* u = target.unit;
	if (u == nullptr || u == owner)
		return false;
	// One shared category bit is enough; a mask of 0 refuses every unit.
	if ((static_cast<unsigned>(u->category) & w.onlyTargetCategory) == 0)
		return false;
	if (u->isDead && !modInfo.fireAtKilled)
		return false;
	if ((u->physicalState & CSolidObject::PHYS_CRASHING) != 0 && !modInfo.fireAtCrashing)
		return false;
	// Judged by what the owner's ally team perceives; either sight or radar contact will do.
	if ((u->losStatus[owner->allyteam] & (CUnit::LOS_INLOS | CUnit::LOS_INRADAR)) == 0)
		return false;
	// An ordered target skips both checks, so a player can have allies and neutrals attacked.
	// Automatic fire at neutrals needs a fire state above fire at will.
	if (!target.isUserTarget) {
		if (u->neutral && owner->fireState <= CUnit::FIRESTATE_FIREATWILL)
			return false;
		if (teamHandler.IsAlly(owner->allyteam, u->allyteam))
			return false;
	}
	if (u->transporter != nullptr) {
		if (!modInfo.targetableTransportedUnits)
			return false;
		// Even where carried units may be targeted, one whose position lies below the ground is
		// refused.
		if (u->pos.y < CGround::GetHeightReal(u->pos.x, u->pos.z))
			return false;
	}
	// Interceptor weapons accept no unit at all, only projectiles.
	return w.weaponDef->interceptor == 0;
}
} // namespace

// For a unit its physical state decides and pos is ignored; otherwise the height of pos does. A
// height of exactly 0 is not under water here, but is in water for TargetInWater.
bool CWeapon::TargetUnderWater(const float3& pos, const SWeaponTarget& target)
{
	switch (target.type) {
	case UnitTarget:
		return target.unit != nullptr && (target.unit->physicalState & CSolidObject::PHYS_UNDER_WATER) != 0;
	case GroundTarget:
	case InterceptTarget:
		return pos.y < 0.0f;
	default:
		return false;
	}
}

bool CWeapon::TargetInWater(const float3& pos, const SWeaponTarget& target)
{
	switch (target.type) {
	case UnitTarget:
		return target.unit != nullptr && (target.unit->physicalState & CSolidObject::PHYS_IN_WATER) != 0;
	case GroundTarget:
	case InterceptTarget:
		return pos.y <= 0.0f;
	default:
		return false;
	}
}

bool CWeapon::TestTarget(const float3& pos, const SWeaponTarget& target) const
{
	// A mismatch of the manual-fire mark matters only on units that can fire manually; on others
	// the mark is ignored.
	if (target.isManualFire != weaponDef->manualfire && owner->unitDef->canManualFire)
		return false;

	switch (target.type) {
	case NoTarget:
		// Having no target is acceptable to every weapon that passes the manual-fire check, and
		// skips the water rules.
		return true;
	case GroundTarget:
		if (!weaponDef->canAttackGround || weaponDef->interceptor != 0)
			return false;
		break;
	case InterceptTarget:
		if (target.intercept == nullptr || weaponDef->interceptor == 0)
			return false;
		if (weaponDef->interceptSolo && target.intercept->targeted)
			return false;
		if (!target.intercept->CanBeInterceptedBy(*weaponDef))
			return false;
		break;
	case UnitTarget:
		if (!TestUnitTarget(*this, target))
			return false;
		break;
	default:
		if (weaponDef->interceptor != 0)
			return false;
		break;
	}

	// Water weapons have no depth limit. For others a submerged owner can only hit what is clear
	// of the water, while an owner above can hit anything not fully submerged. A ground target at
	// height 0 is thus refused by the first and accepted by the second.
	if (weaponDef->waterweapon)
		return true;
	if ((owner->physicalState & CSolidObject::PHYS_UNDER_WATER) != 0)
		return !TargetInWater(pos, target);
	return !TargetUnderWater(pos, target);
}

// Checks the horizontal distance against a radius that depends on the height difference, then the
// firing angle, so a target within reach can still fail.
bool CWeapon::TestRange(const float3& pos, const SWeaponTarget& target) const
{
	const float heightDiff = pos.y - aimFromPos.y;
	float weaponRange = 0.0f;
	if (target.type == GroundTarget || weaponDef->cylinderTargeting < 0.01f) {
		// Spherical reach: with range 500, a height modifier of 1 and a height difference of 300,
		// the radius left is 400.
		weaponRange = GetRange2D(0.0f, heightDiff * weaponDef->heightmod);
	} else if (weaponDef->cylinderTargeting * range > math::fabs(heightDiff) * weaponDef->heightmod) {
		// Cylindrical reach: the full range holds at each height inside the cylinder. Outside it
		// the radius stays 0, so only a target exactly above or below gets past the distance
		// check.
		weaponRange = GetRange2D(0.0f, 0.0f);
	}
	const float dx = pos.x - aimFromPos.x;
	const float dz = pos.z - aimFromPos.z;
	if (dx * dx + dz * dz > weaponRange * weaponRange)
		return false;

	const float3 targetVec = (pos - aimFromPos).SafeNormalize();
	return CheckTargetAngleConstraint(targetVec, WorldMainDir());
}

float3 CWeapon::WorldMainDir() const
{
	return ToWorldDir(owner, mainDir);
}

float CWeapon::GetRange2D(float boost, float heightDiff) const
{
	const float r = range + boost;
	// A height difference beyond the range would put a negative number under the root; the clamp
	// makes the radius 0 instead.
	return math::sqrt(std::max(0.0f, r * r - heightDiff * heightDiff));
}

// Gives the distance from the weapon to the edge of its range shape along dir: a cylinder, a
// sphere or an ellipsoid.
float CWeapon::GetShapedWeaponRange(const float3& dir, float r) const
{
	// Keeps the divisions by r further down finite when the range is 0.
	r = std::max(r, 1e-6f);
	const float cyl = weaponDef->cylinderTargeting;
	if (cyl > 0.01f) {
		// A fast-normalised direction may have |y| a hair above 1: never a NaN range.
		const float flat = math::sqrt(std::max(0.0f, 1.0f - dir.y * dir.y));
		// Along a slope the ray leaves through the wall or the cap, whichever is nearer. With r
		// 500, cylinder factor 1 and dir.y 0.8, the wall is about 833 away and the cap 625, so 625
		// is the answer. Infinity stands for a surface the ray runs parallel to.
		const float byFlat = (flat > 0.0f) ? math::fabs(r / flat) : std::numeric_limits<float>::infinity();
		const float byHeight = (dir.y != 0.0f) ? math::fabs(r * cyl / dir.y) : std::numeric_limits<float>::infinity();
		return std::min(byFlat, byHeight);
	}
	if (weaponDef->heightmod == 1.0f)
		return r;
	// The vertical half-axis shrinks as the height modifier grows: with r 100 and a modifier of 2,
	// a shot straight up reaches 50 and a level one 100.
	const float ry = r / std::max(weaponDef->heightmod, 1e-6f);
	const float ex = dir.x / r;
	const float ez = dir.z / r;
	const float ey = dir.y / ry;
	return 1.0f / math::sqrt(ex * ex + ez * ez + ey * ey);
}

// The limits are cosines, so a larger dot product means a smaller angle; 0.5 allows 60 degrees to
// each side. A limit of -1 or less lifts the test. Forward-only weapons use the unit's front and
// ignore aimDir.
bool CWeapon::CheckTargetAngleConstraint(const float3& targetVec, const float3& aimDir) const
{
	// A target at the weapon's own position has no direction to judge, so it passes.
	if (targetVec.binarySame(ZeroVector))
		return true;
	if (onlyForward)
		return maxForwardAngleDif <= -1.0f || static_cast<float3>(owner->frontdir).dot(targetVec) >= maxForwardAngleDif;
	return maxMainDirAngleDif <= -1.0f || aimDir.dot(targetVec) >= maxMainDirAngleDif;
}

bool CWeapon::CheckAimingAngle() const
{
	// Measured from the unit's position, whereas TestRange measures from the point the weapon aims
	// from.
	const float3 targetVec = (currentTargetPos - owner->pos).SafeNormalize();
	return CheckTargetAngleConstraint(targetVec, WorldMainDir());
}

// True means the shot is clear. Ground is traced by itself first, then the other obstacles with a
// ray or a cone.
bool CWeapon::HaveFreeLineOfFire(const float3& srcPos, const float3& tgtPos, const SWeaponTarget& target) const
{
	(void)target;
	float3 dir = tgtPos - srcPos;
	const float length = dir.Length();
	if (length == 0.0f)
		return true;
	dir.SafeNormalize();

	// Aiming error and spray widen the path to keep clear, so an inaccurate weapon needs more room
	// around its line.
	const float spread = ExperienceErrorScale() * (accuracyError + sprayAngle);
	const int flags = static_cast<int>(avoidFlags);

	if ((avoidFlags & TraceRay::noGround) == 0) {
		CUnit* hitUnit = nullptr;
		CFeature* hitFeature = nullptr;
		// Adds every other ignore flag, so that only terrain can stop this trace.
		const int groundOnly = flags | TraceRay::noEnemies | TraceRay::noFriendlies | TraceRay::noFeatures |
		                       TraceRay::noNeutrals | TraceRay::noFireBases | TraceRay::noNonTargets |
		                       TraceRay::noCloaked;
		const float groundDist = TraceRay::TraceRay(srcPos, dir, length, groundOnly, owner, hitUnit, hitFeature);
		const float aoe = (damages != nullptr) ? damages->damageAreaOfEffect : 0.0f;
		// Ground close enough to the target for the blast to reach it does not block: with an area
		// of effect of 50, a hit 40 short passes and one 60 short fails.
		if (groundDist > 0.0f && tgtPos.SqDistance(srcPos + dir * groundDist) > aoe * aoe)
			return false;
	}

	if (spread < 0.001f) {
		CUnit* hitUnit = nullptr;
		CFeature* hitFeature = nullptr;
		// Enemies in the way do not block the shot, and the ground has been dealt with above. A
		// result shorter than the full length means something else was hit.
		const int rayFlags = flags | TraceRay::noEnemies | TraceRay::noGround;
		return TraceRay::TraceRay(srcPos, dir, length, rayFlags, owner, hitUnit, hitFeature) >= length;
	}
	return !TraceRay::TestCone(srcPos, dir, length, spread, owner->allyteam, flags, owner);
}

// Rules and range come first, so the line trace runs only for targets that have passed all the
// rest.
bool CWeapon::TryTarget(const float3& pos, const SWeaponTarget& target, bool preFire) const
{
	if (weaponDef->isNulled)
		return false;
	if (!TestTarget(pos, target))
		return false;
	// Skipping the range test skips the angle test too, since TestRange does both.
	if (!target.skipRangeTest && !TestRange(pos, target))
		return false;
	if (preFire && weaponMuzzlePos.y < CGround::GetHeightReal(weaponMuzzlePos.x, weaponMuzzlePos.z))
		return false;
	return HaveFreeLineOfFire(GetAimFromPos(preFire), pos, target);
}

bool CWeapon::TryTarget(const SWeaponTarget& target) const
{
	return TryTarget(GetLeadTargetPos(target), target, false);
}

// Any one of three reasons will do: the direction has moved past the weapon's own limit, past a
// fixed one, or the last request is old. The first two are dot products, which fall as directions
// part; 0.94 is about 20 degrees. A request at frame 100 with a reaim time of 15 may be repeated
// from frame 115.
bool CWeapon::CanCallAimingScript(bool validAngle) const
{
	(void)validAngle;
	const float d = wantedDir.dot(lastRequestedDir);
	return d <= weaponDef->maxFireAngle || d <= 0.9396926f || gs->frameNum >= lastAimedFrame + reaimTime;
}

bool CWeapon::CallAimingScript(bool waitForAim)
{
	// This can only withdraw a good angle, never grant one.
	angleGood = angleGood && CheckAimingAngle();
	if (!CanCallAimingScript(angleGood))
		return false;
	if (waitForAim)
		angleGood = false;
	// Remembered even if the script does nothing with the call, as CanCallAimingScript measures
	// the next request against it.
	lastRequestedDir = wantedDir;
	lastAimedFrame = gs->frameNum;

	// Projects the world direction onto the unit's axes, the reverse of ToWorldDir, as the script
	// gets its angles relative to the unit.
	const float z = wantedDir.dot(owner->frontdir);
	const float x = wantedDir.dot(owner->rightdir);
	const float y = wantedDir.dot(owner->updir);
	float heading = -GetHeadingRadFromVector(x, z);
	// Brings the heading into the range from -pi up to, but not including, pi: 4.0 becomes about
	// -2.28.
	heading -= math::TWOPI * math::floor(heading / math::TWOPI);
	if (heading >= math::PI)
		heading -= math::TWOPI;
	// Rounding can push y slightly past 1, for which asin would give NaN.
	const float pitch = math::asin(std::clamp(y, -1.0f, 1.0f));
	owner->script->AimWeapon(weaponNum, heading, pitch);
	return true;
}

bool CWeapon::AllowWeaponAutoTarget() const
{
	// An answer of 0 or more is final and overrides all the rules below; a negative one leaves the
	// decision to them.
	const int luaAnswer = eventHandler.AllowWeaponTargetCheck(owner->id, weaponNum, weaponDef->id);
	if (luaAnswer >= 0)
		return luaAnswer != 0;

	if (weaponDef->noAutoTarget || noAutoTarget)
		return false;
	if (owner->fireState < CUnit::FIRESTATE_FIREATWILL)
		return false;
	if (slavedTo != nullptr || weaponDef->interceptor != 0)
		return false;
	if (!owner->commandAI->CanWeaponAutoTarget(this))
		return false;
	if (!HaveTarget() || avoidTarget)
		return true;

	if (currentTarget.type == UnitTarget) {
		// Tested before the user mark: even an ordered unit target no longer keeps the weapon from
		// searching once it cannot be hit.
		if (!TryTarget(SWeaponTarget(currentTarget.unit, currentTarget.isUserTarget)))
			return true;
		if (currentTarget.isUserTarget)
			return false;
		if ((static_cast<unsigned>(currentTarget.unit->category) & badTargetCategory) != 0)
			return true;
	} else if (currentTarget.isUserTarget) {
		return false;
	}
	// A usable target is reconsidered only now and then: after a search at frame 100, the next is
	// allowed from frame 166.
	return gs->frameNum > lastTargetRetry + 65;
}

bool CWeapon::AutoTarget()
{
	lastTargetRetry = gs->frameNum;

	const CUnit* avoidUnit = (avoidTarget && currentTarget.type == UnitTarget) ? currentTarget.unit : nullptr;
	// The list belongs to the helper and is reused by every search, so it must be emptied first
	// and not kept afterwards.
	auto& candidates = helper->weaponTargets;
	candidates.clear();
	CGameHelper::GenerateWeaponTargets(this, avoidUnit, candidates);

	CUnit* goodTarget = nullptr;
	CUnit* badTarget = nullptr;
	// The first good unit that can be hit wins; the first bad one is only a fallback. For bad A,
	// bad B, good C, all within reach, A is kept, B is skipped untested and C is chosen.
	for (const auto& [weight, unit] : candidates) {
		(void)weight;
		const bool bad = (static_cast<unsigned>(unit->category) & badTargetCategory) != 0;
		if (bad && badTarget != nullptr)
			continue;
		if (unit->neutral && owner->fireState <= CUnit::FIRESTATE_FIREATWILL)
			continue;
		const SWeaponTarget candidate(unit, false, autoTargetRangeBoost > 0.0f);
		if (!TryTarget(GetLeadTargetPos(candidate), candidate, false))
			continue;
		if (!bad) {
			goodTarget = unit;
			break;
		}
		badTarget = unit;
	}

	CUnit* chosen = (goodTarget != nullptr) ? goodTarget : badTarget;
	if (chosen == nullptr)
		return false;
	// Built anew without the range mark. The comparison includes that mark, so keeping it would
	// make an unchanged unit look like a new target.
	const SWeaponTarget target(chosen, false, false);
	if (target != currentTarget)
		SetAttackTarget(target);
	return true;
}

bool CWeapon::Attack(const SWeaponTarget& target)
{
	// The same target is accepted without being tested again.
	if (target == currentTarget)
		return true;
	// The tests below read the aim and muzzle positions, so these must match the unit's present
	// pose.
	UpdateWeaponVectors();

	switch (target.type) {
	case NoTarget:
		DropCurrentTarget();
		return true;
	case UnitTarget:
	case GroundTarget:
	case InterceptTarget:
		// A refused target leaves the current one in place.
		if (!TryTarget(GetLeadTargetPos(target), target, false))
			return false;
		if (target != currentTarget)
			SetAttackTarget(target);
		avoidTarget = false;
		return true;
	default:
		return false;
	}
}

void CWeapon::UpdateInterceptTarget()
{
	float bestDistSq = std::numeric_limits<float>::max();
	// The present target sets the distance to beat, so the weapon switches only to a strictly
	// nearer projectile.
	if (currentTarget.type == InterceptTarget && currentTarget.intercept != nullptr)
		bestDistSq = aimFromPos.SqDistance(currentTarget.intercept->pos);

	CWeaponProjectile* best = nullptr;
	for (const int id : incomingProjectileIDs) {
		// Ids that do not lead to a weapon projectile give null and are passed over.
		auto* p = dynamic_cast<CWeaponProjectile*>(projectileHandler.GetProjectile(id, true));
		if (p == nullptr)
			continue;
		if (weaponDef->interceptSolo && p->targeted)
			continue;
		const float distSq = aimFromPos.SqDistance(p->pos);
		if (distSq < bestDistSq) {
			bestDistSq = distSq;
			best = p;
		}
	}
	if (best == nullptr)
		return;
	// The old target is let go before the new one overwrites it, and the unit is then woken so
	// that its weapon update takes notice.
	DropCurrentTarget();
	currentTarget = SWeaponTarget(best, false, false);
	owner->WakeWeaponUpdate();
}

bool CWeapon::TryTargetRotate(const CUnit* unit, bool userTarget, bool manualFire)
{
	const float3 p = GetUnitLeadTargetPos(unit);
	SWeaponTarget target(const_cast<CUnit*>(unit), userTarget, false);
	target.isManualFire = manualFire;
	// Subtracting the mount's heading gives the unit heading at which the weapon's main direction
	// faces the target. The cast wraps the difference round the circle: 40000 becomes -25536.
	const short heading = static_cast<short>(GetHeadingFromVector(p.x - aimFromPos.x, p.z - aimFromPos.z) -
	                                         GetHeadingFromVector(mainDir.x, mainDir.z));
	return TryTargetHeading(heading, target);
}

bool CWeapon::TryTargetRotate(float3 pos, bool userTarget, bool manualFire)
{
	// pos is this method's own copy, so the caller's position does not change.
	AdjustTargetPosToWater(pos, true);
	SWeaponTarget target(pos, userTarget, false);
	target.isManualFire = manualFire;
	const short heading = static_cast<short>(GetHeadingFromVector(pos.x - aimFromPos.x, pos.z - aimFromPos.z) -
	                                         GetHeadingFromVector(mainDir.x, mainDir.z));
	return TryTargetHeading(heading, target);
}

bool CWeapon::TryTargetHeading(short heading, const SWeaponTarget& target)
{
	// The pose is borrowed for one test: written directly, so that no event fires and the
	// quad field does not move the unit.
	const short savedHeading = owner->heading;
	const float3 savedFront = owner->frontdir;
	const float3 savedRight = owner->rightdir;
	// The vectors are saved as well because they are recomputed for the trial heading. The up
	// direction is not touched and needs no saving.
	const WeaponVectorsState savedVectors = SaveWeaponVectors();

	owner->SetHeadingUntraced(heading);
	owner->SetFrontDir(GetVectorFromHeading(heading));
	owner->SetRightDir(static_cast<float3>(owner->frontdir).cross(owner->updir));
	// Has to come after the new pose and before the test, which would otherwise judge the old aim
	// position.
	UpdateWeaponVectors();
	const bool result = TryTarget(GetLeadTargetPos(target), target, false);

	// Runs whether or not the target passed; a return added before this point would leave the unit
	// turned.
	owner->SetHeadingUntraced(savedHeading);
	owner->SetFrontDir(savedFront);
	owner->SetRightDir(savedRight);
	LoadWeaponVectors(savedVectors);
	return result;
}

float CWeapon::TargetWeight(const CUnit* unit) const
{
	return owner->script->TargetWeight(weaponNum, unit);
}
