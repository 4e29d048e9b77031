// The mobile command AI's attacks: setting up an attack on a unit or the
// ground, chasing, following a fleeing target, circling, the leash of attacks
// the AI generated itself, and which units it accepts as targets.
#include "Sim/MoveTypes/GroundMoveType.h"
#include "Sim/MoveTypes/MoveType.h"
#include "Sim/Rules/ModInfo.h"
#include "Sim/Units/CommandAI/MobileCAI.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/Weapons/Weapon.h"
#include "Sim/Weapons/WeaponDef.h"
#include "Sim/World/GlobalSynced.h"
#include "System/TarnelMath.h"

#include <algorithm>
#include <cmath>

namespace {
/// How far from a target's centre an attacker aims its approach: the radius scaled, but
/// never inside the footprint of an immobile unit.
float CalcTargetRadius(const CUnit* target, float radius, float scale)
{
	// The scale shrinks or widens the target's own radius. Callers subtract the result from the
	// target's centre, so 0 would aim at the centre itself.
	const float scaled = radius * scale;
	if (!target->unitDef->IsImmobileUnit())
		return scaled;
	const float xs = float(target->xsize);
	const float zs = float(target->zsize);
	// Half the footprint's diagonal plus a margin of 16. A 4 by 3 footprint with SQUARE_SIZE 8
	// gives 0.5 * 5 * 8 + 16 = 36, so a scaled radius of 20 is raised to 36 while one of 50 stays.
	const float footprint = 0.5f * math::sqrt(xs * xs + zs * zs) * float(SQUARE_SIZE) + 16.0f;
	return std::max(scaled, footprint);
}

bool IsFiniteTargetPos(const float3& p)
{
	// NaN and both infinities fail on any axis, which keeps such positions from reaching SetGoal.
	return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

/// Where the attacker believes the target to be.
float3 BelievedPos(const CUnit* attacker, const CUnit* target)
{
	// The error depends on the attacker's ally team, so two teams may chase the same unit towards
	// different points.
	return float3(target->midPos) + target->GetErrorVector(attacker->allyteam);
}

/// The goal short of the target by its radius (scaled) on the line from the attacker.
float3 ApproachGoal(const CUnit* attacker, const CUnit* target, float scale)
{
	const float3 believed = BelievedPos(attacker, target);
	const float3 dir = (believed - attacker->pos).SafeNormalize();
	return believed - dir * CalcTargetRadius(target, target->radius, scale);
}
} // namespace

// Can run many times for one order. The leash test comes first, inCommand == 0 marks the pass that
// sets the first goal, and later passes go on to the lost-target tests and then the unit or ground
// branch.
void CMobileCAI::ExecuteAttack(Command& c)
{
	const unsigned numParams = c.GetNumParams();
	// Orders the unit gave itself, such as those from GenerateAttackCmd, carry INTERNAL_ORDER and
	// so do not count as the user's targets.
	const bool userTarget = (c.GetOpts() & INTERNAL_ORDER) == 0;
	const bool manualFire = (c.GetID() == CMD_MANUALFIRE);

	if (tempOrder && orderTarget != nullptr && owner->moveState < CUnit::MOVESTATE_ROAM) {
		const float3 closest = ClosestPointOnLine(commandPos1, commandPos2, owner->pos);
		const float leash = (owner->moveType != nullptr) ? owner->moveType->GetManeuverLeash() : 0.0f;
		// GenerateAttackCmd sets both command positions to the same point, so for its orders the
		// line shrinks to that point. With moveState 1, a leash of 500 and maxRange 300, a target
		// more than 800 away from it ends the order; moveState 0 leaves just the weapon range.
		const float reach = float(owner->moveState) * leash + owner->maxRange;
		if (LinePointDist(closest, commandPos2, orderTarget->pos) > reach) {
			StopMoveAndFinishCommand();
			return;
		}
	}

	if (inCommand == 0) {
		if (numParams == 1) {
			if (!SetUpUnitAttack(c, userTarget, manualFire))
				return;
		} else if (numParams >= 3) {
			// an area attack skips the map test: a position that is no place ends the order
			if (!IsFiniteTargetPos(c.GetPos(0))) {
				StopMoveAndFinishCommand();
				return;
			}
			SetGoal(c.GetPos(0), owner->pos, 8.0f);
			inCommand = CMD_ATTACK;
		}
	}

	if (targetDied) {
		StopMoveAndFinishCommand();
		return;
	}
	// One parameter is a unit id, three or more begin with a position; the lost timer applies to
	// units alone.
	if (numParams == 1 && UpdateTargetLostTimer(CommandParam::ToUInt(c.GetParam(0))) == 0) {
		StopMoveAndFinishCommand();
		return;
	}
	if (orderTarget != nullptr)
		ExecuteObjectAttack(c);
	else if (numParams > 2)
		ExecuteGroundAttack(c);
}

// On false the order has already been finished, so the caller must return at once instead of
// carrying on with it.
bool CMobileCAI::SetUpUnitAttack(const Command& c, bool userTarget, bool manualFire)
{
	CUnit* target = UnitFromParam(c.GetParam(0));
	if (target == nullptr || target == owner ||
	    (target->transporter != nullptr && !modInfo.targetableTransportedUnits)) {
		StopMoveAndFinishCommand();
		return false;
	}
	SetGoal(ApproachGoal(owner, target, 1.0f), owner->pos, 8.0f);
	SetOrderTarget(target);
	owner->AttackUnit(target, userTarget, manualFire, false);
	inCommand = CMD_ATTACK;
	return true;
}

// Works through three cases: a weapon can hit now, so hold or follow; the target is in range but
// no weapon can hit, so turn or circle; otherwise close in.
void CMobileCAI::ExecuteObjectAttack(Command& c)
{
	CUnit* target = orderTarget;
	AMoveType* mt = owner->moveType;
	const UnitDef* ud = owner->unitDef;
	const bool userTarget = (c.GetOpts() & INTERNAL_ORDER) == 0;
	const bool manualFire = (c.GetID() == CMD_MANUALFIRE);
	const float3 diff = float3(owner->midPos) - float3(target->midPos);
	const short heading = GetHeadingFromVector(-diff.x, -diff.z);
	const float pointDist = std::min(float(owner->losRadius), 0.9f * owner->maxRange);
	const float3 moveGoal = (mt != nullptr) ? mt->GetGoalPos() : float3(owner->pos);

	// Holding ALT in the order overrides this test and keeps the attack going.
	if (!owner->weapons.empty() && (c.GetOpts() & ALT_KEY) == 0 && SkipParalyzeTarget(target)) {
		StopMoveAndFinishCommand();
		return;
	}

	bool canRotate = false;
	bool canHead = false;
	bool anyOnlyForward = false;
	float targetBorder = 0.0f;
	// Stops at the first weapon that can take the target, so canHead and targetBorder describe
	// that weapon, or the last one tested if none can.
	for (CWeapon* w : owner->weapons) {
		if (manualFire && !w->weaponDef->manualfire)
			continue;
		SWeaponTarget wt(target, userTarget);
		wt.isManualFire = manualFire;
		canRotate = w->TryTargetRotate(target, userTarget, manualFire);
		canHead = w->TryTargetHeading(heading, wt);
		targetBorder = std::abs(w->weaponDef->targetBorder);
		if (canRotate)
			break;
		anyOnlyForward = anyOnlyForward || w->onlyForward;
	}

	if (canRotate) {
		// diff points from the target to the owner, so a negative dot product means the target is
		// moving away: diff (100, 0, 0) with speed (-2, 0, 0) gives -200.
		const bool follow = !ud->stopToAttack && owner->moveState != CUnit::MOVESTATE_HOLDPOS && canHead &&
		                    diff.dot(float3(target->speed)) < 0.0f && !ud->IsHoveringAirUnit();
		if (follow) {
			// The goal lies 80 frames of the target's travel ahead of the owner, not of the
			// target. A target moving at 2 per frame gives a goal 160 away and a speed of 2.2, a
			// little faster than the target.
			SetGoal(owner->pos + float3(target->speed) * 80.0f, owner->pos, 8.0f, target->speed.w * 1.1f);
		} else {
			StopMove();
			// Turning waits until 30 frames after the last approach goal was set below.
			if (mt != nullptr && gs->frameNum > lastCloseInTry + 30)
				mt->KeepPointingTo(target->midPos, pointDist, true);
		}
		owner->AttackUnit(target, userTarget, manualFire, false);
		return;
	}

	// A holding unit drops an attack it generated itself rather than walk after the target; a
	// user's order goes on to the approach.
	if (tempOrder && owner->moveState == CUnit::MOVESTATE_HOLDPOS) {
		StopMoveAndFinishCommand();
		return;
	}
	const float dist2D = math::sqrt(diff.SqLength2D());
	if (dist2D < 0.9f * owner->maxRange) {
		if (ud->IsHoveringAirUnit() || dist2D < 32.0f || anyOnlyForward) {
			StopMove();
			if (mt != nullptr)
				mt->KeepPointingTo(target->midPos, pointDist, true);
			return;
		}
		if (!ud->strafeToAttack)
			return;
		// A failed path flips the side, so the next circling goal is tried the other way round.
		if (mt != nullptr && mt->GetProgressState() == AMoveType::Failed)
			moveDir = !moveDir;
		// Turns diff by about 37 degrees to one side. Its length is kept, since 0.8 * 0.8 + 0.6 *
		// 0.6 = 1.
		const float3 turned = moveDir ? float3(0.8f * diff.x - 0.6f * diff.z, 0.0f, 0.6f * diff.x + 0.8f * diff.z)
		                              : float3(0.8f * diff.x + 0.6f * diff.z, 0.0f, -0.6f * diff.x + 0.8f * diff.z);
		// Widens the circle when close and narrows it when far. With maxRange 300, a unit 80 away
		// gets a goal 100 from the target, one 200 away a goal at 160.
		float3 goal = target->pos + turned * ((dist2D < 0.3f * owner->maxRange) ? 1.25f : 0.8f);
		goal.y = target->pos.y;
		SetGoal(goal, owner->pos, 8.0f);
		return;
	}

	// The tolerated drift grows with distance, so a far target does not cause a new path at each
	// small move: 110 at a distance of 500, 30 at 100.
	const float drift = 0.2f * dist2D + 10.0f;
	if ((BelievedPos(owner, target) - moveGoal).SqLength2D() > drift * drift) {
		SetGoal(ApproachGoal(owner, target, 0.8f * targetBorder), owner->pos, 8.0f);
		if (anyOnlyForward && mt != nullptr)
			mt->KeepPointingTo(target->midPos, pointDist, true);
		lastCloseInTry = gs->frameNum;
	}
}

void CMobileCAI::ExecuteGroundAttack(Command& c)
{
	const float3 pos = c.GetPos(0);
	const bool userTarget = (c.GetOpts() & INTERNAL_ORDER) == 0;
	const short heading = GetHeadingFromVector(pos.x - owner->pos.x, pos.z - owner->pos.z);
	const float reach = 0.9f * owner->maxRange;
	AMoveType* mt = owner->moveType;

	if (c.GetID() == CMD_MANUALFIRE) {
		if (owner->AttackGround(pos, userTarget, true, false)) {
			if (mt != nullptr)
				mt->KeepPointingTo(pos, reach, true);
			StopMove();
		}
		return;
	}
	const SWeaponTarget target(pos, userTarget);
	// A weapon may have the right heading while AttackGround still refuses; the unit then keeps
	// turning to the spot and the next weapon is tried.
	for (CWeapon* w : owner->weapons) {
		if (!w->TryTargetHeading(heading, target))
			continue;
		if (owner->AttackGround(pos, userTarget, false, false)) {
			StopMoveAndKeepPointing(pos, reach, true);
			return;
		}
		if (mt != nullptr)
			mt->KeepPointingTo(pos, reach, true);
	}
	if (SqDistance2D(pos) < reach * reach) {
		owner->AttackGround(pos, userTarget, false, false);
		StopMoveAndKeepPointing(pos, reach, true);
	}
}

// The order matters to callers that want the unit to halt yet go on facing pos; the radius passed
// on is at least 10.
void CMobileCAI::StopMoveAndKeepPointing(const float3& pos, float radius, bool aggressive)
{
	StopMove();
	if (owner->moveType != nullptr)
		owner->moveType->KeepPointingTo(pos, std::max(radius, 10.0f), aggressive);
}

bool CMobileCAI::IsValidTarget(const CUnit* enemy, const CWeapon* weapon) const
{
	if (enemy == nullptr || enemy == owner || enemy->neutral)
		return false;
	if ((static_cast<uint32_t>(enemy->category) & owner->unitDef->noChaseCategory) != 0)
		return false;
	const bool holdPos = (owner->moveState == CUnit::MOVESTATE_HOLDPOS);
	const SWeaponTarget target(const_cast<CUnit*>(enemy), false);
	// a holding unit takes only what it can hit from where it stands; the rotation test
	// turns the weapon for a moment and puts it back
	const auto passes = [&](const CWeapon* w) {
		return w->TestTarget(enemy->pos, target) &&
		       (!holdPos || const_cast<CWeapon*>(w)->TryTargetRotate(enemy, false, false));
	};
	if (weapon != nullptr)
		return passes(weapon);
	return std::any_of(owner->weapons.begin(), owner->weapons.end(), passes);
}

// Protects the target of a self-generated attack: a weapon already on the unit's current target
// keeps it unless it retargets fast, while a weapon aiming elsewhere may choose freely.
bool CMobileCAI::CanWeaponAutoTarget(const CWeapon* weapon) const
{
	if (!tempOrder)
		return true;
	if (weapon->currentTarget != owner->curTarget)
		return true;
	return weapon->fastAutoRetargeting;
}
