// The mobile command AI when it has no movement order of its own to follow:
// guarding another unit, attacking on its own while idle, and stepping aside
// when another unit needs the ground it stands on.
#include "LuaHosting/EventHandler.h"
#include "Map/ReadMap.h"
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/MoveTypes/MoveMath/MoveMath.h"
#include "Sim/MoveTypes/MoveType.h"
#include "Sim/Rules/ModInfo.h"
#include "Sim/Units/CommandAI/MobileCAI.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/Weapons/Weapon.h"
#include "Sim/Weapons/WeaponDef.h"
#include "Sim/World/GameHelper.h"
#include "Sim/World/GlobalSynced.h"
#include "System/GlobalRNG.h"

#include <cmath>

namespace {
/// Speed below which a guarded unit counts as standing still, world units per frame.
constexpr float StoppedSpeed = 1.0f / 30.0f;

// Asks the event handler about one concrete weapon and target; the null last argument means no
// radius is offered for change, unlike the call in GenerateAttackCmd.
bool AllowTarget(const CUnit* owner, const CUnit* target, const CWeapon* weapon)
{
	return eventHandler.AllowWeaponTarget(owner->id, target->id, weapon->weaponNum, weapon->weaponDef->id, nullptr);
}

bool DiffersOnAnyAxis(const float3& a, const float3& b, float eps)
{
	return std::abs(a.x - b.x) > eps || std::abs(a.y - b.y) > eps || std::abs(a.z - b.z) > eps;
}

float3 Turned45(const float3& v)
{
	// Cosine and sine of 45 degrees are equal, so one constant serves both; the height is dropped.
	constexpr float c = 0.70710677f;
	return {v.x * c - v.z * c, 0.0f, v.x * c + v.z * c};
}
} // namespace

// On success an attack order is at the front of the queue and the leash anchor is set; on false
// the queue is unchanged. The caller sets tempOrder.
bool CMobileCAI::GenerateAttackCmd()
{
	const UnitDef* ud = owner->unitDef;
	if (!ud->canAttack || owner->weapons.empty() || owner->fireState == CUnit::FIRESTATE_HOLDFIRE)
		return false;

	const float moveState = float(owner->moveState);
	// Grows with the square of the move state: maxRange 300 gives 300, 500 and 1100 for states 0,
	// 1 and 2.
	const float defaultRadius = owner->maxRange + 200.0f * moveState * moveState;
	float radius = defaultRadius;
	if (!eventHandler.AllowWeaponTarget(owner->id, -1u, -1u, 0, &radius))
		return false;
	// Lua may hand back anything; a radius that is no distance keeps the default
	if (!std::isfinite(radius) || radius < 0.0f)
		radius = defaultRadius;

	CWeapon* first = owner->weapons[0];
	CUnit* target = nullptr;
	// A current unit target is either taken over or ends the search; no other target is looked for
	// while it stands.
	if (owner->curTarget.type == UnitTarget) {
		CUnit* current = owner->curTarget.unit;
		if (current == nullptr || current->id < 0 || SqDistance2D(current->pos) > radius * radius ||
		    !AllowTarget(owner, current, first))
			return false;
		target = current;
	} else {
		// After an idle check at frame 100 the search is blocked through frame 109 and runs again
		// from 110, which limits its cost.
		if (owner->fireState < CUnit::FIRESTATE_FIREATWILL || lastIdleCheck + 9 >= gs->frameNum)
			return false;
		for (CWeapon* w : owner->weapons) {
			if (!w->HaveTarget())
				w->AutoTarget();
			if (w->currentTarget.type != UnitTarget)
				continue;
			CUnit* candidate = w->currentTarget.unit;
			if (!IsValidTarget(candidate, w))
				continue;
			if (candidate->id < 0)
				break;
			if (AllowTarget(owner, candidate, w)) {
				target = candidate;
				break;
			}
		}
		if (target == nullptr) {
			// Reached when no weapon supplied an allowed target; the search uses the radius the
			// event handler may have altered.
			CUnit* closest = CGameHelper::GetClosestValidTarget(owner->pos, radius, owner->allyteam, this);
			if (closest == nullptr || closest->id < 0 || !AllowTarget(owner, closest, first))
				return false;
			target = closest;
		}
	}

	Command attack(CMD_ATTACK, INTERNAL_ORDER, static_cast<float>(target->id));
	// The order expires after 150 frames, so the unit does not pursue one self-chosen target
	// without end.
	attack.SetTimeOut(gs->frameNum + 150);
	commandQue.push_front(attack);
	// Both ends at the present position make this the centre of the leash that ExecuteAttack
	// checks.
	commandPos1 = owner->pos;
	commandPos2 = owner->pos;
	return true;
}

void CMobileCAI::MobileAutoGenerateTarget()
{
	if (GenerateAttackCmd()) {
		tempOrder = true;
		return;
	}
	if (owner->UsingScriptMoveType())
		return;
	// Recorded after a search without result, which starts the waiting time tested in
	// GenerateAttackCmd.
	lastIdleCheck = gs->frameNum;
	// 10000 is 100 squared: a unit without a target steps aside only while within 100 of its last
	// user goal.
	if (owner->curTarget.type != NoTarget || SqDistance2D(lastUserGoal) <= 10000.0f)
		NonMoving();
}

void CMobileCAI::ExecuteGuard(Command& c)
{
	const uint32_t guardedID = CommandParam::ToUInt(c.GetParam(0));
	const CUnit* guarded = UnitFromParam(c.GetParam(0));
	if (guarded == nullptr || UpdateTargetLostTimer(guardedID) == 0) {
		StopMoveAndFinishCommand();
		return;
	}
	const UnitDef* ud = owner->unitDef;
	// An attack recorded at frame 1000 still counts through frame 1039. IsValidTarget also rejects
	// a null attacker, so the id is read below only when there is one.
	if (ud->canAttack && guarded->lastAttackFrame + 39 >= gs->frameNum &&
	    IsValidTarget(guarded->lastAttacker, nullptr)) {
		// The guard order stays behind the attack and resumes after it. The speed limit is lifted
		// first, so the unit fights at full speed.
		commandQue.push_front(Command(CMD_ATTACK, c.GetOpts(), static_cast<float>(guarded->lastAttacker->id)));
		StopSlowGuard();
		SlowUpdate();
		return;
	}

	AMoveType* mt = owner->moveType;
	const float3 guardedVel = guarded->speed;
	float3 goal;
	if (guarded->speed.w < StoppedSpeed) {
		float3 dir = guarded->pos - owner->pos;
		dir.y = 0.0f;
		dir.SafeNormalize();
		// Stops short by both radii and the extra distance: radii 20 and 30 with 10 extra place
		// the goal 60 from the guarded unit.
		goal = guarded->pos - dir * (owner->radius + guarded->radius + modInfo.guardStoppedExtraDistance);
		if (SqDistance2D(goal) < modInfo.guardStoppedProximityGoal) {
			StopMove();
			NonMoving();
			return;
		}
	} else if (SqDistance2D(guarded->pos) < modInfo.guardMovingProximityGoal) {
		StartSlowGuard(guarded->speed.w);
		// Close to a moving unit, the goal is projected from the owner's own position, so it
		// travels in parallel instead of steering into the guarded unit.
		goal = owner->pos + guardedVel * (modInfo.guardMovingIntervalMultiplier * 30.0f);
	} else {
		const float dist = math::sqrt(SqDistance2D(guarded->pos));
		// Estimated time to reach the unit, capped to limit the lead: 300 away at speed 3 gives
		// 100 frames. A nearly still owner uses 0 and heads for the present position.
		float t = (owner->speed.w > StoppedSpeed) ? dist / owner->speed.w : 0.0f;
		t = std::min(modInfo.guardInterceptionLimit, t);
		goal = guarded->pos + guardedVel * t;
		StopSlowGuard();
	}
	if (mt == nullptr)
		return;
	const float3 current = mt->GetGoalPos();
	// A new goal is set when it has shifted enough or when the old one is within about 30 frames
	// of travel, so the unit does not stop between updates.
	const float reached = mt->GetMaxSpeed() * 30.0f + 17.0f;
	if ((current - goal).SqLength2D() > modInfo.guardRecalculateThreshold ||
	    (current - owner->pos).SqLength2D() < reached * reached)
		SetGoal(goal, owner->pos, 8.0f);
}

void CMobileCAI::StartSlowGuard(float speed)
{
	if (slowGuard)
		return;
	// Set even when the speed below is not applied, so the wanted speed is tried once until
	// StopSlowGuard clears the flag.
	slowGuard = true;
	AMoveType* mt = owner->moveType;
	if (mt != nullptr && speed > 0.0f && !commandQue.empty() && speed <= mt->GetMaxSpeed())
		mt->SetWantedMaxSpeed(speed);
}

void CMobileCAI::StopSlowGuard()
{
	if (!slowGuard)
		return;
	slowGuard = false;
	if (AMoveType* mt = owner->moveType; mt != nullptr)
		mt->SetWantedMaxSpeed(mt->GetMaxSpeed());
}

void CMobileCAI::BuggerOff(const float3& pos, float radius)
{
	// a radius that is no distance withdraws too: the step-aside spot would be no place
	if (!(radius >= 0.0f) || !std::isfinite(radius)) {
		// Puts the request just outside the window NonMoving accepts: at frame 1000 it stores 800,
		// which is below 801.
		lastBuggerOffTime = gs->frameNum - 200;
		return;
	}
	// Repeated requests for the same place keep the count, so NonMoving tries wider spots; a new
	// place starts over.
	if (DiffersOnAnyAxis(pos, buggerOffPos, 0.0001f))
		buggerOffAttempts = 0;
	lastBuggerOffTime = gs->frameNum;
	buggerOffPos = pos;
	buggerOffRadius = radius;
}

void CMobileCAI::NonMoving()
{
	const MoveDef* md = owner->moveDef;
	if (md == nullptr || owner->UsingScriptMoveType() || lastBuggerOffTime < gs->frameNum - 199)
		return;
	// With radius 20 and buggerOffRadius 50 the unit reacts inside 78 of the requested place.
	const float reach = 1.4f * owner->radius + buggerOffRadius;
	if (SqDistance2D(buggerOffPos) >= reach * reach)
		return;

	MoveTypes::CheckCollisionQuery query(owner);
	// For these units the query's elevation is refreshed at each candidate spot; the others keep
	// the infinite height set once.
	const bool followsSquareHeight = md->isSubmarine || (md->followGround && md->depth > md->height);
	if (!followsSquareHeight)
		query.pos.y = std::numeric_limits<float>::infinity();
	const auto passes = [&](const float3& spot) {
		if (!spot.IsInMap())
			return false;
		if (followsSquareHeight)
			query.UpdateElevationForPos(int2(int(spot.x) / SQUARE_SIZE, int(spot.z) / SQUARE_SIZE));
		return md->TestMoveSquareRange(query, spot, spot, float3(), true, true, true);
	};

	float3 spot;
	if (buggerOffAttempts <= 3) {
		// Each attempt moves farther out: with radius 20 and buggerOffRadius 50 the distances are
		// 70, 78, 86 and 94.
		const float dist = (float(buggerOffAttempts) * 0.4f + 1.0f) * owner->radius + buggerOffRadius;
		float3 dir = owner->pos - buggerOffPos;
		dir.y = 0.0f;
		// Standing exactly on the requested place gives no direction to leave in, so the x axis is
		// used.
		if (std::abs(dir.x) <= 0.0001f && std::abs(dir.z) <= 0.0001f)
			dir = float3(1.0f, 0.0f, 0.0f);
		else
			dir.SafeNormalize();
		// Tries the direct way out, then its nearest axis, then turns by 45 degrees. The tenth try
		// is back at the axis; if none passes, that last spot is still used.
		for (int i = 0; i < 10; ++i) {
			if (i == 1)
				dir = dir.snapToAxis();
			else if (i > 1)
				dir = Turned45(dir);
			spot = buggerOffPos + dir * dist;
			if (passes(spot))
				break;
		}
	} else {
		const float dist = 2.0f * owner->radius + buggerOffRadius;
		for (int i = 0; i < 16; ++i) {
			// From the fifth attempt on, directions are random and just the map bounds are tested.
			// The synced generator gives the same numbers on all clients.
			const float3 dir = gsRNG.NextVector(0.0f).SafeNormalize();
			spot = buggerOffPos + dir * dist;
			if (spot.IsInMap())
				break;
		}
	}
	Command move(CMD_MOVE, INTERNAL_ORDER, spot);
	move.SetTimeOut(gs->frameNum + 200);
	commandQue.push_front(move);
	++buggerOffAttempts;
}
