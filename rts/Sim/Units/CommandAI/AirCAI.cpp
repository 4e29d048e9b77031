/*
 * Drives an aircraft from its command queue: incoming orders are filtered, and each slow update
 * runs the front command or, with an empty queue, looks for a target. Fight, guard and automatic
 * targeting do not attack by themselves; they push an attack in front of the queue, above the
 * command that caused it. The shared inCommand tells whether the front command has been set up, so
 * fight and automatic targeting reset it to 0 when they push. tempOrder marks an attack that
 * interrupts a fight.
 */
#include "Sim/Units/CommandAI/AirCAI.h"

#include "LuaHosting/EventHandler.h"
#include "Map/Ground.h"
#include "Map/ReadMap.h"
#include "Sim/MoveTypes/StrafeAirMoveType.h"
#include "Sim/Rules/ModInfo.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/CommandAI/CommandDescription.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/Weapons/Weapon.h"
#include "Sim/Weapons/WeaponDef.h"
#include "Sim/World/GameHelper.h"
#include "Sim/World/GlobalSynced.h"
#include "System/GlobalRNG.h"
#include "System/Log/ILog.h"
#include "System/TarnelMath.h"

#include <algorithm>

CR_BIND_DERIVED(CAirCAI, CMobileCAI)
CR_REG_METADATA(CAirCAI, (CR_MEMBER(basePos), CR_MEMBER(baseDir), CR_MEMBER(activeCommand), CR_MEMBER(targetAge),
                          CR_MEMBER(lastPC1), CR_MEMBER(lastPC2)))

namespace {
/// Squared horizontal distance from the fight line within which a fight resumes from it.
constexpr float FightLineToleranceSq = 150.0f * 150.0f;
// More than this many frames must have passed since the guarded unit's lastAttackFrame: with 100
// there, the guard engages its attacker from frame 141 on.
constexpr int GuardAttackDelayFrames = 40;
// Lifetime of a guard's follow move; SlowUpdate drops it afterwards, which bounds how long the
// guard flies to an outdated position.
constexpr int GuardFollowTimeoutFrames = 60;

float3 AirCommandPos(const Command& c)
{
	return {c.GetParam(0), c.GetParam(1), c.GetParam(2)};
}

/// A unit id of a command parameter; -1 (no unit) for anything out of range.
int AirUnitIdParam(const Command& c)
{
	return TarnelMath::SaturatingInt(c.GetParam(0));
}

bool IsCrashingUnit(const CUnit* u)
{
	return (u->physicalState & CSolidObject::PHYS_CRASHING) != 0;
}
} // namespace

CAirCAI::CAirCAI()
{
	// Lies before frame 0, so the once-a-frame checks in ExecuteFight start open.
	lastPC1 = -1;
	lastPC2 = -1;
}

CAirCAI::CAirCAI(CUnit* owner) : CMobileCAI(owner)
{
	// ExecuteAttack passes this as the goal radius of its attacks.
	cancelDistance = 16000;
	if (owner == nullptr)
		return;
	if (owner->unitDef->canAttack) {
		SCommandDescription area =
		    SCommandDescription::MenuEntry(CMD_AREA_ATTACK, SCommandDescription::ICON_AREA, "areaattack", "Area attack",
		                                   ": Sets the aircraft to attack enemy units within a circle");
		possibleCommands.push_back(commandDescriptionCache.GetPtr(std::move(area)));
	}
	basePos = owner->pos;
}

// While prevMoveType is set, moveType holds a substitute that need not be an air move type. The
// cast is unchecked, so the unit's own move type must derive from AAirMoveType.
AAirMoveType* CAirCAI::AirMoveType() const
{
	AMoveType* mt = (owner->prevMoveType != nullptr) ? owner->prevMoveType : owner->moveType;
	return static_cast<AAirMoveType*>(mt);
}

bool CAirCAI::AcceptCommand(const Command& c)
{
	const int id = c.GetID();
	if (id != CMD_MOVE && id != CMD_FIGHT && id != CMD_PATROL && id != CMD_ATTACK && id != CMD_AREA_ATTACK)
		return true;
	// A coordinate that is no number must reach neither the move type nor the quad field
	// (moves skip AllowedCommand altogether).
	for (unsigned i = 0; i < c.GetNumParams(); ++i) {
		if (!math::isfinite(c.GetParam(i)))
			return false;
	}
	// Only moves are held to the map here, and its edges count as inside.
	if (id != CMD_MOVE || c.GetNumParams() < 3)
		return true;
	const float x = c.GetParam(0);
	const float z = c.GetParam(2);
	return !(x < 0.0f || z < 0.0f || x > float(mapDims.mapx * SQUARE_SIZE) || z > float(mapDims.mapy * SQUARE_SIZE));
}

// Autorepair level and idle mode are settings: they take effect at once and never enter the queue.
// Other accepted orders go on to GiveAllowedCommand.
void CAirCAI::GiveCommandReal(const Command& c, bool fromSynced)
{
	(void)fromSynced;
	Command cmd(c);
	if (cmd.GetID() != CMD_MOVE && !AllowedCommand(cmd, true))
		return;
	if (!AcceptCommand(cmd))
		return;

	const int id = cmd.GetID();
	if (id == CMD_AUTOREPAIRLEVEL || id == CMD_IDLEMODE) {
		if (cmd.GetNumParams() == 0)
			return;
		const int mode = TarnelMath::SaturatingInt(cmd.GetParam(0));
		if (id == CMD_AUTOREPAIRLEVEL) {
			constexpr float Levels[] = {0.0f, 0.3f, 0.5f, 0.8f};
			// Mode 2 sets 0.5; a mode outside 0 to 3 keeps the present level.
			if (mode >= 0 && mode < 4)
				repairBelowHealth = Levels[mode];
		} else if (mode == 0 || mode == 1) {
			AirMoveType()->autoLand = (mode == 1);
		}
		for (unsigned i = 0; i < possibleCommands.size(); ++i) {
			if (possibleCommands[i]->id == id) {
				UpdateCommandDescription(i, cmd);
				break;
			}
		}
		NotifyPossibleCommandChange();
		return;
	}
	// An order without shift starts afresh. A tempOrder left over from an earlier fight would make
	// the next fight believe it is resuming and skip setting up its line.
	if ((cmd.GetOpts() & SHIFT_KEY) == 0 && nonQueingCommands.count(id) == 0) {
		tempOrder = false;
		activeCommand = 0;
	}
	// Without a fourth parameter there is no radius, so the order becomes a plain attack, on a
	// unit when it has one parameter and on a point when it has three.
	if (id == CMD_AREA_ATTACK && cmd.GetNumParams() <= 3) {
		Command attack(CMD_ATTACK, cmd.GetOpts());
		for (unsigned i = 0; i < cmd.GetNumParams(); ++i)
			attack.PushParam(cmd.GetParam(i));
		GiveAllowedCommand(attack, true);
		return;
	}
	GiveAllowedCommand(cmd, true);
}

// Runs one step of the front command. Fight and guard also call it to start an attack they have
// just pushed within the same frame.
void CAirCAI::SlowUpdate()
{
	if (gs->paused)
		return;
	if (commandQue.empty()) {
		// A true result means an attack now stands in the queue, so front() below has an element.
		if (owner->UsingScriptMoveType() || !AirAutoGenerateTarget(AirMoveType()))
			return;
	} else {
		// Checked before the script test, so commands expire even while a script moves the unit. A
		// timeout of 160 still runs in frame 160 and ends in 161.
		if (commandQue.front().GetTimeOut() < gs->frameNum) {
			StopMove();
			FinishCommand();
			return;
		}
		if (owner->UsingScriptMoveType())
			return;
	}
	Command& c = commandQue.front();
	if (c.GetID() == CMD_WAIT) {
		const AAirMoveType* air = AirMoveType();
		if (air->aircraftState == AAirMoveType::AircraftState::Flying && air->autoLand &&
		    owner->unitDef->dlHoverFactor < 0.0f)
			StopMove();
		return;
	}
	if (c.GetID() == CMD_AREA_ATTACK) {
		ExecuteAreaAttack(c);
		return;
	}
	Execute();
}

// Finds an enemy for an idle aircraft and pushes an internal attack on it. Each false return
// leaves the queue untouched, which SlowUpdate relies on.
bool CAirCAI::AirAutoGenerateTarget(AAirMoveType* airMT)
{
	if (owner->weapons.empty())
		return false;
	const UnitDef* ud = owner->unitDef;
	const bool mayLand = ud->dlHoverFactor < 0.0f && airMT->autoLand;
	if (owner->fireState <= CUnit::FIRESTATE_RETURNFIRE)
		return false;
	// Grows with the move state: state 2 searches 2000 around. The event handler gets a pointer to
	// it and may change it.
	float radius = 1000.0f * float(owner->moveState);
	if (!ud->canAttack || owner->moveState == CUnit::MOVESTATE_HOLDPOS || owner->maxRange <= 0.0f)
		return false;
	if (!eventHandler.AllowWeaponTarget(owner->id, -1u, -1u, 0, &radius))
		return false;
	// Lua may hand back anything: a radius that is no number searches nothing.
	if (!math::isfinite(radius))
		return false;
	// Comes before the search, so an aircraft that may land is stopped even when no target turns
	// up.
	if (mayLand && airMT->aircraftState == AAirMoveType::AircraftState::Flying)
		StopMove();

	const CWeapon* weapon = owner->weapons[0];
	CUnit* target = nullptr;
	// The search is centred ahead of the aircraft: at 6 per frame, 60 ahead for fighters, which
	// look for aircraft, and 120 for others.
	if (ud->IsFighterAirUnit())
		target = CGameHelper::GetClosestEnemyAircraft(nullptr, owner->pos + float3(owner->speed) * 10.0f, radius,
		                                              owner->allyteam);
	else
		target = CGameHelper::GetClosestValidTarget(owner->pos + float3(owner->speed) * 20.0f, radius, owner->allyteam,
		                                            this);
	if (!IsValidTarget(target, weapon))
		return false;
	if (!eventHandler.AllowWeaponTarget(owner->id, target->id, weapon->weaponNum, weapon->weaponDef->id, nullptr))
		return false;
	// INTERNAL_ORDER makes ExecuteAttack treat the target as not chosen by the user.
	Command attack(CMD_ATTACK, INTERNAL_ORDER, float(target->id));
	commandQue.push_front(attack);
	inCommand = 0;
	return true;
}

void CAirCAI::ExecuteMove(Command& c)
{
	const float3 goal = AirCommandPos(c);
	SetGoal(goal, owner->pos, 8.0f);
	// This is 127 squared. A strafing aircraft cannot turn onto a point inside its turning circle,
	// so its limit grows with turnRadius: 200 gives 216, squared 46656.
	float rSq = 16129.0f;
	if (!owner->UsingScriptMoveType()) {
		const auto* strafe = static_cast<const CStrafeAirMoveType*>(owner->moveType);
		const float r = std::max(strafe->turnRadius + 16.0f, 128.0f);
		rSq = r * r;
	}
	// Also done when the position 8 frames ahead is close: at 10 per frame with the goal 200
	// ahead, 120 remain, and 14400 is below 16129.
	const float3 ahead = owner->pos + float3(owner->speed) * 8.0f;
	if (SqDistance2D(goal) < rSq || (ahead - goal).SqLength2D() < 16129.0f) {
		StopMove();
		FinishCommand();
	}
}

// tempOrder lets ExecuteAttack limit the chase to the fight line and tells ExecuteFight, when it
// runs again, that it resumes instead of starting.
void CAirCAI::PushAttack(const CUnit* target, uint8_t opts)
{
	commandQue.push_front(Command(CMD_ATTACK, opts, float(target->id)));
	inCommand = 0;
	tempOrder = true;
}

// Flies the line from commandPos1 to commandPos2 and breaks off for enemies near it. Fighters look
// for aircraft first; if that yields nothing, the general target search follows.
void CAirCAI::ExecuteFight(Command& c)
{
	// Restoring inCommand skips the setup below, so the end of the line survives the interruption.
	if (tempOrder) {
		inCommand = CMD_FIGHT;
		tempOrder = false;
	}
	if (c.GetNumParams() < 3) {
		LOG_L(L_ERROR, "[AirCAI::%s][f=%d][id=%d][#c.params=%d min=3]", "ExecuteFight", gs->frameNum, owner->id,
		      static_cast<int>(c.GetNumParams()));
		return;
	}
	// Without a given start, the line resumes at its point nearest to the aircraft, or at the
	// aircraft itself when that is over 150 away. A given start is read only once.
	if (c.GetNumParams() < 6) {
		commandPos1 = ClosestPointOnLine(commandPos1, commandPos2, owner->pos);
		if (SqDistance2D(commandPos1) > FightLineToleranceSq)
			commandPos1 = owner->pos;
	} else if (inCommand == 0) {
		commandPos1 = float3(c.GetParam(3), c.GetParam(4), c.GetParam(5));
	}
	const float3 goal = AirCommandPos(c);
	if (inCommand == 0) {
		inCommand = CMD_FIGHT;
		commandPos2 = goal;
	}

	const UnitDef* ud = owner->unitDef;
	if (owner->fireState >= CUnit::FIRESTATE_FIREATWILL && owner->moveState != CUnit::MOVESTATE_HOLDPOS &&
	    owner->maxRange > 0.0f && ud->canAttack) {
		const float moveState = float(owner->moveState);
		CUnit* enemy = nullptr;
		if (ud->IsFighterAirUnit()) {
			const float3 p = ClosestPointOnLine(commandPos1, commandPos2,
			                                                owner->pos + float3(owner->speed) * 10.0f);
			enemy = CGameHelper::GetClosestEnemyAircraft(nullptr, p, 1000.0f * moveState, owner->allyteam);
		}
		if (IsValidTarget(enemy, nullptr) &&
		    (owner->moveState != CUnit::MOVESTATE_MANEUVER ||
		     LinePointDist(commandPos1, commandPos2, enemy->pos) < 1000.0f)) {
			PushAttack(enemy, c.GetOpts());
			// The nested update may lead back here within the same frame; remembering the frame
			// allows one such call and so bounds the recursion.
			if (lastPC1 != gs->frameNum) {
				lastPC1 = gs->frameNum;
				SlowUpdate();
			}
			return;
		}
		const float3 p =
		    ClosestPointOnLine(commandPos1, commandPos2, owner->pos + float3(owner->speed) * 20.0f);
		if (CUnit* target = CGameHelper::GetClosestValidTarget(p, 500.0f * moveState, owner->allyteam, this)) {
			// Must precede the attack, which has to end up at the front of the queue.
			PushOrUpdateReturnFight(commandPos1, commandPos2);
			PushAttack(target, c.GetOpts());
			if (lastPC2 != gs->frameNum) {
				lastPC2 = gs->frameNum;
				SlowUpdate();
			}
			return;
		}
	}
	// Nothing to attack: fly on as a move, which also finishes the fight at its goal.
	ExecuteMove(c);
}

// The first call sets up the target and returns; later calls only decide whether the attack ends.
void CAirCAI::ExecuteAttack(Command& c)
{
	++targetAge;
	// Aircraft are picked up within 1000 of the line but dropped beyond 1500, so one near the
	// limit is not taken and dropped in turns.
	if (tempOrder && owner->moveState == CUnit::MOVESTATE_MANEUVER && orderTarget != nullptr &&
	    LinePointDist(commandPos1, commandPos2, orderTarget->pos) > 1500.0f) {
		owner->DropCurrentAttackTarget();
		StopMove();
		FinishCommand();
		return;
	}
	const bool userTarget = (c.GetOpts() & INTERNAL_ORDER) == 0;
	if (inCommand != CMD_ATTACK) {
		targetAge = 0;
		if (c.GetNumParams() == 1) {
			CUnit* target = unitHandler->GetUnit(AirUnitIdParam(c));
			if (target != nullptr && target != owner &&
			    (target->transporter == nullptr || modInfo.targetableTransportedUnits)) {
				SetGoal(target->pos, owner->pos, float(cancelDistance));
				SetOrderTarget(target);
				owner->AttackUnit(target, userTarget, false, false);
				inCommand = CMD_ATTACK;
				return;
			}
			StopMove();
			FinishCommand();
			return;
		}
		const float3 pos = AirCommandPos(c);
		SetGoal(pos, owner->pos, float(cancelDistance));
		owner->AttackGround(pos, userTarget, false, false);
		inCommand = CMD_ATTACK;
		return;
	}

	// The lost-target timer applies only to unit targets, whose single parameter is an id; a point
	// cannot be lost.
	if (targetDied || (c.GetNumParams() == 1 && UpdateTargetLostTimer(static_cast<unsigned>(AirUnitIdParam(c))) == 0)) {
		StopMove();
		FinishCommand();
		return;
	}
	if (orderTarget == nullptr)
		return;
	if (orderTarget->unitDef->canFly && IsCrashingUnit(orderTarget)) {
		owner->DropCurrentAttackTarget();
		StopMove();
		FinishCommand();
		return;
	}
	// With ALT the attack continues even on a target that SkipParalyzeTarget would give up.
	if ((c.GetOpts() & ALT_KEY) != 0 || !SkipParalyzeTarget(orderTarget))
		return;
	owner->DropCurrentAttackTarget();
	StopMove();
	FinishCommand();
}

// Keeps one target or ground point until the target dies or leaves the circle, or the aircraft has
// landed and flies again; then it chooses anew.
void CAirCAI::ExecuteAreaAttack(Command& c)
{
	// Clearing inCommand leads to the lower branch, which picks a replacement in this same call
	// unless the aircraft is landed.
	if (targetDied) {
		targetDied = false;
		inCommand = 0;
	}
	const AAirMoveType* air = AirMoveType();
	const bool landed = air->aircraftState == AAirMoveType::AircraftState::Landed;
	if (inCommand == CMD_ATTACK) {
		if (landed)
			inCommand = 0;
		if (orderTarget == nullptr)
			return;
		const float radius = c.GetParam(3);
		if ((float3(orderTarget->pos) - AirCommandPos(c)).SqLength2D() <= radius * radius)
			return;
		// Needs the old pointer, so it comes before the reset.
		DeleteDeathDependence(orderTarget, DependenceType::OrderTarget);
		orderTarget = nullptr;
	} else {
		if (landed)
			return;
		inCommand = CMD_ATTACK;
	}
	SelectNewAreaAttackTargetOrPos(c);
}

bool CAirCAI::SelectNewAreaAttackTargetOrPos(const Command& c)
{
	if (c.GetID() != CMD_AREA_ATTACK)
		return false;
	const float3 centre = AirCommandPos(c);
	const float radius = c.GetParam(3);
	const bool userTarget = (c.GetOpts() & INTERNAL_ORDER) == 0;
	std::vector<int>& found = helper->targetUnitIDs;
	const std::size_t n = CGameHelper::GetEnemyUnits(centre, radius, owner->allyteam, found);
	if (n > 0) {
		// Drawn from the synced generator: an additional or missing draw on one client would shift
		// all its later numbers.
		const uint32_t i = gsRNG.NextInt(static_cast<uint32_t>(n));
		CUnit* target = unitHandler->GetUnit(found[i]);
		SetOrderTarget(target);
		owner->AttackUnit(target, userTarget, false, false);
		SetGoal(target->pos, owner->pos, 8.0f);
		return true;
	}
	// A random point of the sphere, drawn in this order on every client.
	float3 p;
	// Points of the cube outside the unit sphere are drawn again as a whole: (0.9, 0.9, 0) has
	// squared length 1.62 and is rejected.
	do {
		p.x = 2.0f * gsRNG.NextFloat() - 1.0f;
		p.y = 2.0f * gsRNG.NextFloat() - 1.0f;
		p.z = 2.0f * gsRNG.NextFloat() - 1.0f;
	} while (p.SqLength() > 1.0f);
	float3 point = centre + p * radius;
	// Replaces the random height; p.y thus affects only which points are accepted, making those
	// near the centre likelier.
	point.y = CGround::GetHeightAboveWater(point.x, point.z, true);
	owner->AttackGround(point, userTarget, false, false);
	SetGoal(point, owner->pos, 8.0f);
	return true;
}

// Stays in the queue while the guarded unit can be followed, and pushes either an attack on its
// attacker or a short move on top of itself.
void CAirCAI::ExecuteGuard(Command& c)
{
	const int id = AirUnitIdParam(c);
	CUnit* guardee = unitHandler->GetUnit(id);
	if (guardee == nullptr || UpdateTargetLostTimer(static_cast<unsigned>(id)) == 0) {
		StopMove();
		FinishCommand();
		return;
	}
	const uint8_t opts = c.GetOpts() | INTERNAL_ORDER;
	if (owner->maxRange > 0.0f && owner->unitDef->canAttack &&
	    guardee->lastAttackFrame + GuardAttackDelayFrames < gs->frameNum && IsValidTarget(guardee->lastAttacker, nullptr)) {
		commandQue.push_front(Command(CMD_ATTACK, opts, float(guardee->lastAttacker->id)));
		SlowUpdate();
		return;
	}
	float3 pos = guardee->pos;
	// The move below goes straight into the queue without passing AcceptCommand, so it is kept on
	// the map here.
	if (!pos.IsInBounds())
		pos.ClampInBounds();
	Command move(CMD_MOVE, opts, pos);
	move.SetTimeOut(gs->frameNum + GuardFollowTimeoutFrames);
	commandQue.push_front(move);
}

bool CAirCAI::IsValidTarget(const CUnit* enemy, const CWeapon* weapon) const
{
	// Callers may pass null, so the base check has to precede the lines that dereference enemy.
	if (!CMobileCAI::IsValidTarget(enemy, weapon))
		return false;
	if (IsCrashingUnit(enemy))
		return false;
	const auto* strafe = dynamic_cast<const CStrafeAirMoveType*>(AirMoveType());
	if (strafe != nullptr && strafe->isFighter)
		return true;
	// Goes by the definition, so aircraft standing on the ground are refused to non-fighters as
	// well.
	return !enemy->unitDef->canFly;
}

void CAirCAI::FinishCommand()
{
	targetAge = 0;
	CMobileCAI::FinishCommand();
}

// An aircraft clears the spot by taking off, whatever the position and radius; under a script move
// type the base class handles it.
void CAirCAI::BuggerOff(const float3& pos, float radius)
{
	if (owner->UsingScriptMoveType()) {
		CMobileCAI::BuggerOff(pos, radius);
		return;
	}
	AirMoveType()->Takeoff();
}

int CAirCAI::GetDefaultCmd(const CUnit* pointed, const CFeature* feature, int viewerAllyTeam)
{
	(void)feature;
	if (pointed == nullptr)
		return CMD_MOVE;
	const UnitDef* ud = owner->unitDef;
	// IsAlly indexes without a range check, so both numbers are validated first. An invalid one
	// counts as not allied, and the view is the viewer's, since alliances are one-way.
	const bool allied = teamHandler.ValidAllyTeam(viewerAllyTeam) && teamHandler.ValidAllyTeam(pointed->allyteam) &&
	                    teamHandler.IsAlly(viewerAllyTeam, pointed->allyteam);
	if (allied)
		return ud->canGuard ? CMD_GUARD : CMD_MOVE;
	return ud->canAttack ? CMD_ATTACK : CMD_MOVE;
}
