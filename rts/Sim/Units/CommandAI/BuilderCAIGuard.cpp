// The builder command AI's guard, fight and patrol: guarding helps the guarded
// builder's or factory's work and keeps the guarded unit repaired; fighting and
// patrolling look along the line for units to repair, enemies to shoot, wrecks
// to resurrect and things to reclaim.
#include "Sim/Units/CommandAI/BuilderCAI.h"

#include "Sim/Features/Feature.h"
#include "Sim/MoveTypes/MoveType.h"
#include "Sim/Units/CommandAI/BuilderCaches.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitTypes/Builder.h"
#include "Sim/Units/UnitTypes/Factory.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Log/ILog.h"
#include "System/TarnelMath.h"

namespace {
/// A fight whose target is nearer than this, with nothing left to do, has arrived.
constexpr float FightArrivalSqDist = 64.0f * 64.0f;
/// Returning to a fight, the line starts at the unit when its nearest point is farther.
constexpr float FightLineSqReach = 96.0f * 96.0f;
/// Search radius added per move state step (hold position 0, manoeuvre 1, roam 2).
constexpr float FightSearchPerMoveState = 300.0f;

bool HasOption(const Command& c, uint8_t bit)
{
	return (c.GetOpts() & bit) != 0;
}
} // namespace

bool CBuilderCAI::MayHelpBuild(const CUnit* unit) const
{
	if (unit->soloBuilder != nullptr && unit->soloBuilder != owner)
		return false;
	return unit->beingBuilt ? owner->unitDef->canAssist : owner->unitDef->canRepair;
}

void CBuilderCAI::PushGuardRepair(const Command& c, const CUnit* unit)
{
	StopSlowGuard();
	commandQue.push_front(Command(CMD_REPAIR, c.GetOpts(), static_cast<float>(unit->id)));
	inCommand = 0;
}

void CBuilderCAI::ExecuteGuard(Command& c)
{
	if (!owner->unitDef->canGuard)
		return;
	CUnit* guarded = UnitFromParam(c.GetParam(0));
	if (guarded == nullptr || guarded == owner || UpdateTargetLostTimer(static_cast<unsigned>(guarded->id)) == 0) {
		GiveUp();
		return;
	}
	if (CBuilder* b = dynamic_cast<CBuilder*>(guarded); b != nullptr && HelpGuardedBuilder(c, b))
		return;
	if (HelpGuardedFactory(c, guarded))
		return;
	if (!HasOption(c, CONTROL_KEY) && CBuilderCaches::IsUnitBeingReclaimed(guarded, owner))
		return;

	const float radius = guarded->buildeeRadius * (guarded->immobile ? 1.0f : 0.8f);
	if (!MoveInBuildRange(guarded->pos, radius, false)) {
		StopSlowGuard();
		return;
	}
	StartSlowGuard(guarded->moveType->GetMaxSpeed());
	if (guarded->health < guarded->maxHealth && MayHelpBuild(guarded)) {
		PushGuardRepair(c, guarded);
		return;
	}
	NonMoving();
}

bool CBuilderCAI::HelpGuardedBuilder(const Command& c, CBuilder* guarded)
{
	const UnitDef* ud = owner->unitDef;
	if (guarded->terraforming) {
		if (MoveInBuildRange(guarded->terraformCenter, guarded->terraformRadius * 0.7f, false))
			ownerBuilder->HelpTerraform(guarded);
		else
			StopSlowGuard();
		return true;
	}
	if (CSolidObject* target = guarded->curReclaim; target != nullptr && !target->IsDetached() && ud->canReclaim) {
		StopSlowGuard();
		if (!ReclaimObject(target))
			GiveUp();
		return true;
	}
	if (CFeature* wreck = guarded->curResurrect; wreck != nullptr && !wreck->IsDetached() && ud->canResurrect) {
		StopSlowGuard();
		if (!ResurrectObject(wreck))
			GiveUp();
		return true;
	}
	ownerBuilder->StopBuild(true);
	const CUnit* buildee = guarded->curBuild;
	if (buildee == nullptr || !MayHelpBuild(buildee))
		return false;
	PushGuardRepair(c, buildee);
	SlowUpdate();
	return true;
}

bool CBuilderCAI::HelpGuardedFactory(const Command& c, const CUnit* guarded)
{
	const CFactory* factory = dynamic_cast<const CFactory*>(guarded);
	if (factory == nullptr || factory->curBuild == nullptr || !MayHelpBuild(factory->curBuild))
		return false;
	PushGuardRepair(c, factory->curBuild);
	return true;
}

void CBuilderCAI::ExecuteFight(Command& c)
{
	if (tempOrder) {
		tempOrder = false;
		inCommand = CMD_FIGHT;
	}
	const unsigned n = c.GetNumParams();
	if (n < 3) {
		// the order stays; a bad order of a remote player must not flood every log
		if (WarnOnce(c))
			LOG_L(L_ERROR, "[BuilderCAI::%s][f=%d][id=%d][#c.params=%d min=3]", "ExecuteFight", gs->frameNum,
			      owner->id, static_cast<int>(n));
		return;
	}
	if (n >= 6) {
		if (inCommand == 0)
			commandPos1 = c.GetPos(3);
	} else {
		// back to the fight: the line is only shortened, never turned
		commandPos1 = ClosestPointOnLine(commandPos1, commandPos2, owner->pos);
		if (OwnerSqDist(commandPos1) > FightLineSqReach)
			commandPos1 = owner->pos;
	}
	const float3 target = c.GetPos(0);
	if (inCommand == 0) {
		inCommand = CMD_FIGHT;
		commandPos2 = target;
	}
	const float3 centre = (n >= 6) ? target : ClosestPointOnLine(commandPos1, commandPos2, owner->pos);

	AMoveType* mt = owner->moveType;
	if (!(target == mt->GetGoalPos()))
		SetGoal(target, owner->pos, 8.0f);

	float radius = ownerBuilder->buildDistance;
	if (!owner->immobile)
		radius += FightSearchPerMoveState * static_cast<float>(owner->moveState);
	if (FightSearches(c, centre, radius))
		return;

	if (OwnerSqDist(target) < FightArrivalSqDist) {
		GiveUp();
		return;
	}
	// stand and shoot, or keep going
	if (owner->curTarget.type != NoTarget && mt->GetProgressState() != AMoveType::Done)
		StopMove();
	else
		SetGoal(mt->GetGoalPos(), owner->pos, 8.0f);
}

bool CBuilderCAI::FightSearches(const Command& c, const float3& centre, float radius)
{
	const UnitDef* ud = owner->unitDef;
	const uint8_t opts = c.GetOpts();
	const bool alt = HasOption(c, ALT_KEY);
	const bool enemiesOnly = HasOption(c, CONTROL_KEY) && HasOption(c, META_KEY);
	// each find puts its order in front; the fight waits behind it
	const auto found = [this](int32_t& lastPC) {
		tempOrder = true;
		inCommand = 0;
		if (lastPC != gs->frameNum) {
			lastPC = gs->frameNum;
			SlowUpdate();
		}
		return true;
	};
	if (!enemiesOnly && (ud->canRepair || ud->canAssist) &&
	    FindRepairTargetAndRepair(centre, radius, opts, true, alt))
		return found(lastPC1);
	if (!enemiesOnly && alt && ud->canResurrect && FindResurrectableFeatureAndResurrect(centre, radius, opts, false))
		return found(lastPC2);
	if (!ud->canReclaim)
		return false;
	ReclaimOptions recOptions = RECLAIM_NONE;
	if (alt)
		recOptions |= RECLAIM_SKIP_RESURRECTABLE;
	if (enemiesOnly)
		recOptions |= RECLAIM_ENEMY_UNITS | RECLAIM_ENEMY_UNITS_ONLY;
	else if (HasOption(c, META_KEY))
		recOptions |= RECLAIM_ENEMY_UNITS;
	if (FindReclaimTargetAndReclaim(centre, radius, opts, recOptions))
		return found(lastPC3);
	return false;
}

void CBuilderCAI::ExecutePatrol(Command& c)
{
	if (!owner->unitDef->canPatrol || c.GetNumParams() < 3)
		return;
	const Command patrol(c);
	const Command fight(CMD_FIGHT, static_cast<uint8_t>(patrol.GetOpts() | INTERNAL_ORDER), patrol.GetPos(0));
	// the patrol cycles: back of the queue, and a fight to its point in front
	commandQue.push_back(patrol);
	commandQue.pop_front();
	commandQue.push_front(fight);
	NotifyCommandFinished(Command(CMD_PATROL));
	SlowUpdate();
}
