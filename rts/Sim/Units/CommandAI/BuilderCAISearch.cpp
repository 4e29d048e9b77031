// The builder command AI's searches of a circle for work: something to
// reclaim, a wreck to resurrect, a unit to capture and a unit to repair (in a
// fight, an enemy to attack). Candidates come in the quad field's order; of
// equally distant ones the first stays.
#include "Sim/Units/CommandAI/BuilderCAI.h"

#include "Sim/Features/Feature.h"
#include "Sim/Features/FeatureDef.h"
#include "Sim/MoveTypes/MoveType.h"
#include "Sim/Teams/Team.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/CommandAI/BuilderCaches.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/Units/UnitTypes/Builder.h"
#include "Sim/World/QuadField.h"
#include "streflop/streflop_math.h"

#include <algorithm>

namespace {
bool IsUnitMoving(const CUnit* u)
{
	return (u->physicalState & CSolidObject::PHYS_MOVING) != 0;
}

bool Has(CBuilderCAI::ReclaimOptions options, CBuilderCAI::ReclaimOptions bit)
{
	return (options & bit) != 0;
}

/// In sight or on the ally team's radar.
bool Seen(const CUnit* u, int allyTeam)
{
	return (u->losStatus[allyTeam] & (CUnit::LOS_INLOS | CUnit::LOS_INRADAR)) != 0;
}

bool HasMetal(const CFeature* f)
{
	return f->defResources.metal > 0.0f;
}

/// The candidate picking shared by the unit searches: a nearer unit wins, and a standing
/// one replaces a moving choice whatever its distance; once a standing unit is chosen no
/// moving one is taken.
struct SPick {
	// Squared distance from the owner to the current choice. The value set at the start is a limit
	// for moving candidates, since a standing one is taken past it while nothing standing is
	// chosen.
	float bestDist;
	bool stationary = false;

	/// Whether a unit at `dist` would be chosen (`inReach` decides for static builders).
	bool Takes(float dist, bool moving) const
	{
		// Example: a moving unit is chosen at 100. A standing one at 400 still wins, because
		// neither `stationary` nor `moving` holds, and `bestDist` becomes 400. After that a moving
		// unit at 50 is refused here, while a standing one at 300 wins by distance.
		if (moving && stationary)
			return false;
		return dist < bestDist || !(stationary || moving);
	}
	void Take(float dist, bool moving)
	{
		bestDist = dist;
		stationary = stationary || !moving;
	}
};
} // namespace

// Returns a unit id, a feature id raised by `MaxUnits()`, or -1 when nothing fits. The circle
// around `pos` limits which candidates are seen, but they are ranked by their distance to the
// owner, not to `pos`.
int CBuilderCAI::FindReclaimTarget(const float3& pos, float radius, uint8_t cmdOpts, ReclaimOptions recOptions,
                                   float bestStartDist) const
{
	(void)cmdOpts;
	const bool enemiesOnly = Has(recOptions, RECLAIM_ENEMY_UNITS) || Has(recOptions, RECLAIM_ENEMY_UNITS_ONLY);
	SPick pick{bestStartDist};
	const CUnit* chosenUnit = nullptr;

	if (Has(recOptions, RECLAIM_UNITS) || enemiesOnly) {
		QuadFieldQuery qfq;
		quadField.GetUnitsExact(qfq, pos, radius, false);
		for (const CUnit* u : *qfq.units) {
			if (u == owner || !u->unitDef->reclaimable)
				continue;
			const bool allied = teamHandler.IsAlly(owner->allyteam, u->allyteam);
			if ((enemiesOnly && allied) || !Seen(u, owner->allyteam))
				continue;
			const bool moving = IsUnitMoving(u);
			// An allied builder that has orders is left to its work; an idle one may be reclaimed.
			if (allied && u->unitDef->builder && !u->commandAI->commandQue.empty())
				continue;
			const float d = OwnerSqDist(u->pos);
			// Both tests must pass before `Take`. An immobile owner would otherwise raise the bar
			// with a unit it cannot reach, and lose a reachable one behind it.
			if (!pick.Takes(d, moving) || (owner->immobile && !IsInBuildRange(u)))
				continue;
			chosenUnit = u;
			pick.Take(d, moving);
		}
		if (Has(recOptions, RECLAIM_ENEMY_UNITS_ONLY))
			return (chosenUnit != nullptr) ? chosenUnit->id : -1;
		// A standing unit settles the search before features are looked at. A moving one is kept
		// as a fallback, and its distance becomes the bar for the features below.
		if (chosenUnit != nullptr && pick.stationary)
			return chosenUnit->id;
	}

	const CFeature* chosenFeature = nullptr;
	bool metalChosen = false;
	float bestDist = pick.bestDist;
	const bool preferMetal = Has(recOptions, RECLAIM_PREFER_METAL);
	const bool skipResurrectable = Has(recOptions, RECLAIM_SKIP_RESURRECTABLE);
	const CTeam* team = teamHandler.Team(owner->team);
	QuadFieldQuery qfq;
	quadField.GetFeaturesExact(qfq, pos, radius, false);
	for (const CFeature* f : *qfq.features) {
		if (!f->def->reclaimable || (skipResurrectable && f->udef != nullptr))
			continue;
		// Preferring metal drops the `autoreclaim` condition, but once a feature with metal is
		// chosen, those without are out. Without the preference, features not marked for automatic
		// reclaim are skipped.
		if (preferMetal ? (metalChosen && !HasMetal(f)) : !f->def->autoreclaim)
			continue;
		// Example with metal preferred: a choice without metal at 100 is replaced by a feature
		// with metal at 900. The bar is then 900 and `metalChosen` is set, so from there on
		// distance decides among those with metal.
		const float d = OwnerSqDist(f->pos);
		// a farther feature with metal still replaces a choice without
		if (d >= bestDist && !(preferMetal && !metalChosen && HasMetal(f)))
			continue;
		if (!Has(recOptions, RECLAIM_NO_STORAGE_CHECK)) {
			// At least one resource that the feature really holds must have room in storage. A
			// feature with metal and no energy is skipped when metal is full, however empty the
			// energy storage is.
			const bool metalRoom = HasMetal(f) && team->res.metal < team->resStorage.metal;
			const bool energyRoom = f->defResources.energy > 0.0f && team->res.energy < team->resStorage.energy;
			if (!metalRoom && !energyRoom)
				continue;
		}
		if (!f->IsInLosForAllyTeam(owner->allyteam) || (!owner->unitDef->canMove && !IsInBuildRange(f)))
			continue;
		if (CBuilderCaches::IsFeatureBeingResurrected(f->id, owner))
			continue;
		chosenFeature = f;
		bestDist = d;
		if (preferMetal && !metalChosen)
			metalChosen = HasMetal(f);
	}
	// Units and features share one number range in orders: with `MaxUnits()` at 1000, feature 7 is
	// returned as 1007. `ObjectFromParam` splits the range at the same limit.
	if (chosenFeature != nullptr)
		return chosenFeature->id + unitHandler->MaxUnits();
	return (chosenUnit != nullptr) ? chosenUnit->id : -1;
}

bool CBuilderCAI::FindReclaimTargetAndReclaim(const float3& pos, float radius, uint8_t cmdOpts,
                                              ReclaimOptions recOptions)
{
	const int id = FindReclaimTarget(pos, radius, cmdOpts, recOptions);
	if (id < 0)
		return false;
	// a fight's find: back to the fight line afterwards
	if (!Has(recOptions, RECLAIM_NO_STORAGE_CHECK))
		PushOrUpdateReturnFight(commandPos1, commandPos2);
	// The return fight has to be pushed before this order, so that the reclaim ends up in front of
	// it. Target, position and radius make five parameters, the form whose handling checks that
	// the target stays near the circle.
	Command reclaim(CMD_RECLAIM, static_cast<uint8_t>(cmdOpts | INTERNAL_ORDER), static_cast<float>(id));
	reclaim.PushPos(pos);
	reclaim.PushParam(radius);
	commandQue.push_front(reclaim);
	return true;
}

// Queues a resurrect order for the nearest fitting wreck and returns true, or leaves the queue
// alone and returns false.
bool CBuilderCAI::FindResurrectableFeatureAndResurrect(const float3& pos, float radius, uint8_t cmdOpts,
                                                       bool freshOnly)
{
	const CFeature* chosen = nullptr;
	float bestDist = 1.0e30f;
	QuadFieldQuery qfq;
	quadField.GetFeaturesExact(qfq, pos, radius, false);
	for (const CFeature* f : *qfq.features) {
		// A feature without `udef` has no unit to be raised from it. `freshOnly` also passes over
		// wrecks that are already partly reclaimed, those with `reclaimLeft` below 1.
		if (f->udef == nullptr || !f->IsInLosForAllyTeam(owner->allyteam) || (freshOnly && f->reclaimLeft < 1.0f))
			continue;
		const float d = OwnerSqDist(f->pos);
		if (d >= bestDist || (owner->immobile && !IsInBuildRange(f)))
			continue;
		// Ctrl takes the wreck even while it is being reclaimed.
		if ((cmdOpts & CONTROL_KEY) == 0 && CBuilderCaches::IsFeatureBeingReclaimed(f->id, owner))
			continue;
		chosen = f;
		bestDist = d;
	}
	if (chosen == nullptr)
		return false;
	Command resurrect(CMD_RESURRECT, static_cast<uint8_t>(cmdOpts | INTERNAL_ORDER),
	                  static_cast<float>(chosen->id + unitHandler->MaxUnits()));
	resurrect.PushPos(pos);
	resurrect.PushParam(radius);
	commandQue.push_front(resurrect);
	return true;
}

bool CBuilderCAI::FindCaptureTargetAndCapture(const float3& pos, float radius, uint8_t cmdOpts, bool healthyOnly)
{
	const bool ctrl = (cmdOpts & CONTROL_KEY) != 0;
	SPick pick{1.0e30f};
	const CUnit* chosen = nullptr;
	QuadFieldQuery qfq;
	quadField.GetUnitsExact(qfq, pos, radius, false);
	for (const CUnit* u : *qfq.units) {
		if (u->beingBuilt)
			continue;
		// with ctrl, allied teams' units too, never the owner's own team's
		if (ctrl ? (u->team == owner->team) : teamHandler.IsAlly(owner->allyteam, u->allyteam))
			continue;
		if (u == owner || !Seen(u, owner->allyteam) || !u->unitDef->capturable)
			continue;
		const bool moving = IsUnitMoving(u);
		// With `healthyOnly` a damaged unit is skipped unless its capture has begun: 60 of 100
		// health with no progress is out, but with progress 0.2 it stays a candidate.
		if (healthyOnly && u->health < u->maxHealth && u->captureProgress <= 0.0f)
			continue;
		const float d = OwnerSqDist(u->pos);
		if (!pick.Takes(d, moving) || (!owner->unitDef->canMove && !IsInBuildRange(u)))
			continue;
		chosen = u;
		pick.Take(d, moving);
	}
	if (chosen == nullptr)
		return false;
	// The order carries the target alone, without position and radius, so `ExecuteCapture` applies
	// none of its area checks to it.
	commandQue.push_front(
	    Command(CMD_CAPTURE, static_cast<uint8_t>(cmdOpts | INTERNAL_ORDER), static_cast<float>(chosen->id)));
	return true;
}

// Ends in one of four ways: an attack order on an enemy, a repair order for an allied unit, a
// repair of the owner itself, or false with the queue unchanged.
bool CBuilderCAI::FindRepairTargetAndRepair(const float3& pos, float radius, uint8_t cmdOpts, bool attackEnemy,
                                            bool builtOnly)
{
	const UnitDef* ud = owner->unitDef;
	const bool ctrl = (cmdOpts & CONTROL_KEY) != 0;
	const bool armed = ud->canAttack && owner->maxRange > 0.0f;
	const float ownerSpeed = owner->moveType->GetMaxSpeed();
	SPick pick{1.0e30f};
	const CUnit* chosen = nullptr;
	bool enemyChosen = false;
	bool selfDamaged = false;

	QuadFieldQuery qfq;
	quadField.GetUnitsExact(qfq, pos, radius, false);
	for (const CUnit* u : *qfq.units) {
		if (!teamHandler.IsAlly(owner->allyteam, u->allyteam)) {
			if (!attackEnemy || u->neutral || !armed || !Seen(u, owner->allyteam))
				continue;
			const float d = OwnerSqDist(u->pos);
			// an enemy always displaces an allied choice
			if (!(d < pick.bestDist) && enemyChosen)
				continue;
			// The distance is squared, so the root is needed before the target's radius comes off.
			// At 250000 the centre is 500 away; with radius 30 the edge is at 470, within a range
			// of 480.
			if (owner->immobile && math::sqrt(d) - u->buildeeRadius > owner->maxRange)
				continue;
			chosen = u;
			pick.bestDist = d;
			enemyChosen = true;
			continue;
		}
		// Once an enemy is chosen, allied units no longer matter. Units at full health have
		// nothing to repair.
		if (enemyChosen || !(u->health < u->maxHealth))
			continue;
		if (u->beingBuilt) {
			// someone else's nanoframe only when roaming; an own mobile one not when holding
			const bool own = u->team == owner->team;
			if (own ? (u->moveDef != nullptr && owner->moveState == CUnit::MOVESTATE_HOLDPOS)
			        : (owner->moveState != CUnit::MOVESTATE_ROAM))
				continue;
		}
		if (!ownerBuilder->CanAssistUnit(u, nullptr) && !ownerBuilder->CanRepairUnit(u))
			continue;
		// The owner does not compete with the others; its own damage is remembered and used when
		// the loop finds nobody else.
		if (u == owner) {
			selfDamaged = true;
			continue;
		}
		const bool moving = IsUnitMoving(u);
		if ((moving && pick.stationary) || (builtOnly && u->beingBuilt))
			continue;
		const float speed = u->speed.Length2D();
		float d = OwnerSqDist(u->pos);
		// Units faster than the owner count as farther away. At speed 3 against the owner's 2 the
		// squared distance doubles; at equal or lower speed the factor is 1.
		if (moving)
			d *= 1.0f + std::max(0.0f, speed - ownerSpeed);
		if (!pick.Takes(d, moving))
			continue;
		if (owner->immobile) {
			if (!IsInBuildRange(u))
				continue;
		} else if (d < pick.bestDist && moving && !TargetInterceptable(u, speed) && !IsInBuildRange(u)) {
			// A moving unit that can neither be caught nor reached from here would lead the owner
			// on a useless chase.
			continue;
		}
		if (!ctrl && CBuilderCaches::IsUnitBeingReclaimed(u, owner))
			continue;
		chosen = u;
		pick.Take(d, moving);
	}

	if (chosen == nullptr) {
		if (!selfDamaged || !ud->canSelfRepair || !(owner->health < owner->maxHealth))
			return false;
		chosen = owner;
	}
	// `INTERNAL_ORDER` marks the find as automatic, which makes `IsRepairAcceptable` and
	// `RepairTargetInReach` stricter than for a player's order.
	const uint8_t opts = static_cast<uint8_t>(cmdOpts | INTERNAL_ORDER);
	if (enemyChosen) {
		PushOrUpdateReturnFight(commandPos1, commandPos2);
		commandQue.push_front(Command(CMD_ATTACK, opts, static_cast<float>(chosen->id)));
		return true;
	}
	// a fight's find: back to the fight line afterwards
	if (attackEnemy)
		PushOrUpdateReturnFight(commandPos1, commandPos2);
	Command repair(CMD_REPAIR, opts, static_cast<float>(chosen->id));
	repair.PushPos(pos);
	repair.PushParam(radius);
	commandQue.push_front(repair);
	return true;
}
