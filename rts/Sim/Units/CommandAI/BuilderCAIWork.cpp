// The builder command AI's work orders: repair, capture, reclaim and resurrect
// of one target, of an area and of a target found in an area; walking to the
// work and starting it, whether a moving unit can be caught, and the reclaim
// of a feature that blocks a build site. The builder unit does the work itself.
#include "Sim/Units/CommandAI/BuilderCAI.h"

#include "Sim/Features/Feature.h"
#include "Sim/Features/FeatureDef.h"
#include "Sim/Features/FeatureHandler.h"
#include "Sim/MoveTypes/MoveType.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/CommandAI/BuilderCaches.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/Units/UnitTypes/Builder.h"
#include "System/Log/ILog.h"
#include "System/TarnelMath.h"
#include "streflop/streflop_math.h"

#include <algorithm>

namespace {
bool IsMoving(const CUnit* u)
{
	return (u->physicalState & CSolidObject::PHYS_MOVING) != 0;
}

bool HasOpt(const Command& c, uint8_t bit)
{
	return (c.GetOpts() & bit) != 0;
}

/// The centre and radius of an area order, its parameters from `first` on; false when
/// either is no place or no distance (orders come from other players, Lua and AIs).
bool ReadArea(const Command& c, unsigned first, float3& outCentre, float& outRadius)
{
	// The position takes three parameters from `first` and the radius is the fourth, so `first` is
	// 0 for an area order and 1 where a target id comes before. Callers check the parameter count
	// beforehand. The outputs are written even when the result is false.
	outCentre = c.GetPos(first);
	outRadius = c.GetParam(first + 3);
	return math::isfinite(outCentre.x) && math::isfinite(outCentre.y) && math::isfinite(outCentre.z) &&
	       math::isfinite(outRadius);
}

/// Whether the unit lies more than the area's radius plus 100 from its centre, on the ground plane.
bool OutsideArea(const Command& c, const CWorldObject* obj)
{
	const float3 d = c.GetPos(1) - obj->pos;
	// The slack lets a target drift a little past the edge before it is dropped: radius 200 gives
	// a reach of 300, compared as 90000 squared. Parameters 1 to 4 are read, so the order must
	// have the five-parameter form.
	const float reach = c.GetParam(4) + 100.0f;
	return d.SqLength2D() > reach * reach;
}

CBuilderCAI::ReclaimOptions ReclaimOrderOptions(const Command& c)
{
	// An ordered reclaim goes on with full storage. The flag also tells
	// `FindReclaimTargetAndReclaim` that this is no fight, so no return to a fight line is queued.
	CBuilderCAI::ReclaimOptions o = CBuilderCAI::RECLAIM_NO_STORAGE_CHECK;
	const bool meta = HasOpt(c, META_KEY);
	const bool ctrl = HasOpt(c, CONTROL_KEY);
	if (meta)
		o |= CBuilderCAI::RECLAIM_UNITS;
	// Meta alone adds units to the search, ctrl alone puts metal first, and both together search
	// enemy units and no features.
	if (meta && ctrl)
		o |= CBuilderCAI::RECLAIM_ENEMY_UNITS_ONLY;
	if (ctrl)
		o |= CBuilderCAI::RECLAIM_PREFER_METAL;
	return o;
}

// The owner may stand on either list, depending on whether it last reclaimed a unit or a feature,
// so both are cleared.
void LeaveReclaimLists(const CUnit* owner)
{
	CBuilderCaches::RemoveUnitFromReclaimers(owner);
	CBuilderCaches::RemoveUnitFromFeatureReclaimers(owner);
}
} // namespace

template <typename Search> void CBuilderCAI::ExecuteAreaOrder(const Command& c, Search&& search)
{
	float3 centre;
	float radius = 0.0f;
	if (!ReadArea(c, 0, centre, radius)) {
		GiveUp();
		return;
	}
	// The find is now in front of the area order, which stays in the queue behind it. Resetting
	// `inCommand` lets the new front order begin afresh, and `c` is not read after a successful
	// search.
	if (search(centre, radius)) {
		inCommand = 0;
		SlowUpdate();
		return;
	}
	// with alt the area order stays and searches again on every update
	if (!HasOpt(c, ALT_KEY))
		GiveUp();
}

CSolidObject* CBuilderCAI::ObjectFromParam(float param)
{
	const int32_t id = CommandParam::ToInt(param);
	if (id < 0)
		return nullptr;
	// Ids below `MaxUnits()` are units and the rest features; a negative id gives null.
	if (id < unitHandler->MaxUnits())
		return unitHandler->GetUnit(id);
	return FeatureFromParam(param);
}

// True means that the work has started or the owner is still on its way; false means that the path
// failed. Callers give up on false alone, so this is called again on later updates until the
// target is in range.
bool CBuilderCAI::ReclaimObject(CSolidObject* object)
{
	if (MoveInBuildRange(object, false)) {
		ownerBuilder->SetReclaimTarget(object);
		return true;
	}
	return owner->moveType->GetProgressState() != AMoveType::Failed;
}

bool CBuilderCAI::ResurrectObject(CFeature* feature)
{
	if (MoveInBuildRange(feature, true)) {
		ownerBuilder->SetResurrectTarget(feature);
		return true;
	}
	return owner->moveType->GetProgressState() != AMoveType::Failed;
}

bool CBuilderCAI::TargetInterceptable(const CUnit* unit, float targetSpeed) const
{
	const float ownerSpeed = owner->moveType->GetMaxSpeed();
	// A target no faster than the owner can be caught whichever way it runs.
	if (targetSpeed <= ownerSpeed)
		return true;
	const float3 v(unit->pos.x - owner->pos.x, 0.0f, unit->pos.z - owner->pos.z);
	// The product is positive when the target moves away, and the test asks whether that part of
	// its speed exceeds the owner's. With the target 100 away along x and an owner speed of 2, a
	// target fleeing at (3, 0) gives 300 against 200 and escapes; one crossing at (0, 3) gives 0
	// and can be met.
	const float closing = v.x * unit->speed.x + v.z * unit->speed.z;
	return closing <= v.Length2D() * ownerSpeed;
}

void CBuilderCAI::ReclaimFeature(CFeature* feature)
{
	if (!owner->unitDef->canReclaim || !feature->def->reclaimable) {
		GiveUp();
		return;
	}
	// With no option bits and a single parameter the order counts as neither automatic nor area
	// work, so `ExecuteReclaimFeature` carries it out even when the wreck is being resurrected.
	commandQue.push_front(Command(CMD_RECLAIM, 0, static_cast<float>(feature->id + unitHandler->MaxUnits())));
	SlowUpdate();
}

void CBuilderCAI::ExecuteRepair(Command& c)
{
	if (!owner->unitDef->canRepair)
		return;
	const unsigned n = c.GetNumParams();
	// Four parameters are an area, one is a target, and five are a target with the area it was
	// found in. Any other count is dropped below.
	if (n == 4) {
		ownerBuilder->StopBuild(true);
		ExecuteAreaOrder(c, [this, &c](const float3& centre, float radius) {
			return FindRepairTargetAndRepair(centre, radius, c.GetOpts(), false, HasOpt(c, META_KEY));
		});
		return;
	}
	if (n != 1 && n != 5) {
		GiveUp();
		return;
	}
	CUnit* unit = UnitFromParam(c.GetParam(0));
	if (unit == nullptr || !RepairTargetInReach(c, unit)) {
		GiveUp();
		return;
	}
	const bool acceptable = IsRepairAcceptable(c, unit);
	// The lost timer is updated before the result of the acceptance test is looked at, so it runs
	// for an unacceptable target too.
	if (UpdateTargetLostTimer(static_cast<unsigned>(unit->id)) == 0 || !acceptable) {
		GiveUp();
		return;
	}
	// Until the target is in range, an update just moves the owner closer; the builder gets its
	// target on arrival.
	if (MoveInBuildRange(unit, false))
		ownerBuilder->SetRepairTarget(unit);
}

bool CBuilderCAI::RepairTargetInReach(const Command& c, const CUnit* unit) const
{
	// a fight's repair stays near the fight line on hold position and manoeuvre
	if (tempOrder && owner->moveState <= CUnit::MOVESTATE_MANEUVER) {
		// The allowed distance from the line is at least 500. Build distance 200 plus radius 40
		// gives 240 and is raised to 500, while 600 plus 40 stays 640.
		const float reach = std::max(ownerBuilder->buildDistance + unit->buildeeRadius, 500.0f);
		if (LinePointDist(commandPos1, commandPos2, unit->pos) > reach)
			return false;
	}
	if (c.GetNumParams() == 5) {
		float3 centre;
		float radius = 0.0f;
		if (!ReadArea(c, 1, centre, radius) || OutsideArea(c, unit))
			return false;
		// A moving target out of range is let go in two cases: the order is automatic and the
		// target cannot be caught, or it is the one already being worked on and has walked off.
		// Otherwise the owner may still follow it.
		const bool chased = (HasOpt(c, INTERNAL_ORDER) && !TargetInterceptable(unit, unit->speed.Length2D())) ||
		                    unit == ownerBuilder->curBuild;
		if (IsMoving(unit) && chased && !IsInBuildRange(unit))
			return false;
	}
	return true;
}

bool CBuilderCAI::IsRepairAcceptable(const Command& c, const CUnit* unit) const
{
	// A unit under construction needs work whatever its health and `repairable` say; a finished
	// one must be both repairable and damaged.
	const bool needsWork = unit->beingBuilt || (unit->unitDef->repairable && unit->health < unit->maxHealth);
	if (!needsWork || (unit == owner && !owner->unitDef->canSelfRepair))
		return false;
	// A unit reserved for a single builder accepts no other helper.
	if (unit->soloBuilder != nullptr && unit->soloBuilder != owner)
		return false;
	// automatic work leaves a unit an ally reclaims alone, unless ctrl says otherwise
	return !(HasOpt(c, INTERNAL_ORDER) && !HasOpt(c, CONTROL_KEY) && CBuilderCaches::IsUnitBeingReclaimed(unit, owner));
}

void CBuilderCAI::ExecuteCapture(Command& c)
{
	if (!owner->unitDef->canCapture)
		return;
	const unsigned n = c.GetNumParams();
	if (n == 4) {
		ownerBuilder->StopBuild(true);
		ExecuteAreaOrder(c, [this, &c](const float3& centre, float radius) {
			return FindCaptureTargetAndCapture(centre, radius, c.GetOpts(), HasOpt(c, META_KEY));
		});
		return;
	}
	if (n != 1 && n != 5) {
		GiveUp();
		return;
	}
	CUnit* unit = UnitFromParam(c.GetParam(0));
	if (unit == nullptr) {
		GiveUp();
		return;
	}
	if (n == 5) {
		float3 centre;
		float radius = 0.0f;
		// This applies to the unit already being captured. A moving target whose capture has not
		// begun may still be walked up to.
		const bool escaping = unit == ownerBuilder->curCapture && IsMoving(unit) && !IsInBuildRange(unit);
		if (!ReadArea(c, 1, centre, radius) || OutsideArea(c, unit) || escaping) {
			GiveUp();
			return;
		}
	}
	if (!unit->unitDef->capturable || unit->team == owner->team ||
	    UpdateTargetLostTimer(static_cast<unsigned>(unit->id)) == 0) {
		GiveUp();
		return;
	}
	if (MoveInBuildRange(unit, false))
		ownerBuilder->SetCaptureTarget(unit);
}

void CBuilderCAI::ExecuteReclaim(Command& c)
{
	if (!owner->unitDef->canReclaim)
		return;
	const unsigned n = c.GetNumParams();
	if (n == 1 || n == 5) {
		ExecuteReclaimTarget(c);
		return;
	}
	// An area order has no target of its own yet, so the owner must not go on being listed as the
	// reclaimer of an earlier one.
	LeaveReclaimLists(owner);
	if (n != 4) {
		GiveUp();
		return;
	}
	ownerBuilder->StopBuild(true);
	ExecuteAreaOrder(c, [this, &c](const float3& centre, float radius) {
		return FindReclaimTargetAndReclaim(centre, radius, c.GetOpts(), ReclaimOrderOptions(c));
	});
}

void CBuilderCAI::ExecuteReclaimTarget(Command& c)
{
	const int32_t id = CommandParam::ToInt(c.GetParam(0));
	if (id < 0) {
		// the order stays; a bad order of a remote player must not flood every log
		if (WarnOnce(c))
			LOG_L(L_WARNING, "Trying to reclaim unit or feature with id < 0 (%i), aborting.", id);
		return;
	}
	++randomCounter;
	// The search is costly, so it is repeated on one call in five, and just for automatic orders
	// that carry their area. A target the player picked directly is not exchanged.
	if (randomCounter % 5 == 0 && HasOpt(c, INTERNAL_ORDER) && c.GetNumParams() >= 5 && !StillBestReclaim(c, id)) {
		LeaveReclaimLists(owner);
		GiveUp();
		return;
	}
	if (id < unitHandler->MaxUnits())
		ExecuteReclaimUnit(c, unitHandler->GetUnit(id));
	else
		ExecuteReclaimFeature(c, FeatureFromParam(c.GetParam(0)));
}

bool CBuilderCAI::StillBestReclaim(const Command& c, int32_t id) const
{
	// A vanished target counts as still best, so that the unit or feature path that follows deals
	// with the loss and clears the lists.
	const CSolidObject* current = ObjectFromParam(c.GetParam(0));
	if (current == nullptr)
		return true;
	float3 centre;
	float radius = 0.0f;
	if (!ReadArea(c, 1, centre, radius))
		return false;
	const float bestStart = (centre - current->pos).SqLength2D();
	const int found = FindReclaimTarget(centre, radius, c.GetOpts(), ReclaimOrderOptions(c), bestStart);
	// nothing better (0 included) keeps the current target
	return found <= 0 || found == id;
}

void CBuilderCAI::ExecuteReclaimUnit(Command& c, CUnit* unit)
{
	// The later tests run while `giveUp` is false, which keeps a null unit from being
	// dereferenced.
	bool giveUp = unit == nullptr;
	if (!giveUp && c.GetNumParams() == 5) {
		float3 centre;
		float radius = 0.0f;
		const bool escaping = unit == ownerBuilder->curReclaim && IsMoving(unit) && !IsInBuildRange(unit);
		// The same rule as in `FindReclaimTarget`: an allied builder that received orders after
		// being picked is released. It holds for targets found in an area; a direct order with one
		// parameter still reclaims it.
		const bool busyAlly = unit->unitDef->builder && !unit->commandAI->commandQue.empty() &&
		                      teamHandler.IsAlly(owner->allyteam, unit->allyteam);
		giveUp = !ReadArea(c, 1, centre, radius) || OutsideArea(c, unit) || escaping || busyAlly;
	}
	if (!giveUp)
		giveUp = unit == owner || !unit->unitDef->reclaimable ||
		         UpdateTargetLostTimer(static_cast<unsigned>(unit->id)) == 0 || !unit->AllowedReclaim(owner);
	if (!ApproachReclaimTarget(unit, giveUp))
		return;
	// Reached while walking as well as while working, so the owner is listed from the approach on.
	// It stands on one of the two lists at a time, hence the removal from the other.
	CBuilderCaches::AddUnitToReclaimers(owner);
	CBuilderCaches::RemoveUnitFromFeatureReclaimers(owner);
}

// Returns whether the order lives on. `target` may be null provided `giveUp` is true, since it is
// then not touched. On giving up, the lists are cleared here, so callers just return.
bool CBuilderCAI::ApproachReclaimTarget(CSolidObject* target, bool giveUp)
{
	if (!giveUp && MoveInBuildRange(target, false))
		ownerBuilder->SetReclaimTarget(target);
	else if (!giveUp)
		giveUp = owner->moveType->GetProgressState() == AMoveType::Failed;
	if (giveUp) {
		LeaveReclaimLists(owner);
		GiveUp();
	}
	return !giveUp;
}

void CBuilderCAI::ExecuteReclaimFeature(Command& c, CFeature* feature)
{
	bool giveUp = feature == nullptr ||
	              (HasOpt(c, INTERNAL_ORDER) && CBuilderCaches::IsFeatureBeingResurrected(feature->id, owner));
	if (!ApproachReclaimTarget(feature, giveUp))
		return;
	CBuilderCaches::AddUnitToFeatureReclaimers(owner);
	CBuilderCaches::RemoveUnitFromReclaimers(owner);
}

void CBuilderCAI::ExecuteResurrect(Command& c)
{
	if (!owner->unitDef->canResurrect)
		return;
	const unsigned n = c.GetNumParams();
	if (n == 4) {
		ExecuteAreaOrder(c, [this, &c](const float3& centre, float radius) {
			return FindResurrectableFeatureAndResurrect(centre, radius, c.GetOpts(), HasOpt(c, META_KEY));
		});
		return;
	}
	if ((n != 1 && n != 5) || CommandParam::ToUInt(c.GetParam(0)) < uint32_t(unitHandler->MaxUnits())) {
		CBuilderCaches::RemoveUnitFromResurrecters(owner);
		GiveUp();
		return;
	}
	CFeature* feature = FeatureFromParam(c.GetParam(0));
	// The wreck may be gone because this builder has raised it, so the order is not dropped at
	// once but may turn into a repair.
	if (feature == nullptr || feature->udef == nullptr) {
		CBuilderCaches::RemoveUnitFromResurrecters(owner);
		ContinueWithResurrected(c);
		return;
	}
	// Automatic work yields to a reclaimer of the same wreck; a direct order or ctrl does not.
	const bool leftToReclaimer = HasOpt(c, INTERNAL_ORDER) && !HasOpt(c, CONTROL_KEY) &&
	                             CBuilderCaches::IsFeatureBeingReclaimed(feature->id, owner);
	bool giveUp = leftToReclaimer;
	if (!giveUp && MoveInBuildRange(feature, true))
		ownerBuilder->SetResurrectTarget(feature);
	else if (!giveUp)
		giveUp = owner->moveType->GetProgressState() == AMoveType::Failed;
	if (giveUp) {
		CBuilderCaches::RemoveUnitFromResurrecters(owner);
		GiveUp();
		return;
	}
	// Listed already on the way there, so that automatic reclaims see the wreck as taken and leave
	// it.
	CBuilderCaches::AddUnitToResurrecters(owner);
}

void CBuilderCAI::ContinueWithResurrected(Command& c)
{
	// 0 stands for no raised unit. The id may also belong to a unit that has died since, so the
	// lookup is checked for null.
	const CUnit* raised = (ownerBuilder->lastResurrected != 0) ? unitHandler->GetUnit(ownerBuilder->lastResurrected)
	                                                           : nullptr;
	if (raised == nullptr || !owner->unitDef->canRepair) {
		GiveUp();
		return;
	}
	// the same order, now a repair of what came out of the wreck
	Command repair(CMD_REPAIR, static_cast<uint8_t>(c.GetOpts() | INTERNAL_ORDER), static_cast<float>(raised->id));
	// Copying the position and radius keeps the five-parameter form, so the repair is bound to the
	// same area as the resurrect order was.
	if (c.GetNumParams() == 5) {
		for (unsigned i = 1; i < 5; ++i)
			repair.PushParam(c.GetParam(i));
	}
	// Overwriting the order in place keeps its position in the queue, ahead of an area order that
	// waits behind it.
	c = repair;
	// Cleared so that the next wreck to vanish is not taken for this unit again.
	ownerBuilder->lastResurrected = 0;
	inCommand = 0;
	SlowUpdate();
}
