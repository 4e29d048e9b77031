// What a unit spends and makes for its team, the storage it adds, its harvest
// store, and the build power that builds, repairs and reclaims it; the step from
// nanoframe to finished unit and back, and switching it on and off.
#include "LuaHosting/EventHandler.h"
#include "Sim/Features/Feature.h"
#include "Sim/Features/FeatureDefHandler.h"
#include "Sim/Features/FeatureHandler.h"
#include "Sim/Rules/ModInfo.h"
#include "Sim/Sight/LosHandler.h"
#include "Sim/Teams/EnvResourceHandler.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/DamageCause.h"
#include "Sim/Units/Scripts/UnitScript.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitSounds.h"
#include "Sim/Units/UnitTypes/ExtractorBuilding.h"
#include "Sim/World/GlobalSynced.h"
#include "streflop/streflop_math.h"

#include <algorithm>

namespace {
// A NaN or infinity in either resource rejects the whole pack. One such value added to a team's
// store would spread through every later sum.
bool IsFinite(const SResourcePack& p)
{
	return math::isfinite(p.metal) && math::isfinite(p.energy);
}

/// Whether carrying out an order in full leaves the team's store, its counters and the
/// unit's income finite: amounts that pass the entry check may still add up past the
/// largest float.
bool StaysFinite(const CTeam& team, const SResourcePack& unitIncome, const SResourceOrder& order)
{
	// The multiplier changes what reaches the team, so the sums for the team use the multiplied
	// amount.
	const SResourcePack add = order.useIncomeMultiplier ? order.add * team.incomeMultiplier : order.add;
	// The unit's own income counter takes the raw order.add, because IssueResourceOrder records it
	// without the multiplier.
	return IsFinite(add) && IsFinite(team.resPull + order.use) && IsFinite(team.res + add) &&
	       IsFinite(team.res - order.use + add) && IsFinite(team.resIncome + add) && IsFinite(unitIncome + order.add);
}

/// The share of `amount` over `total`; nothing when either is 0 (a unit of build time 0
/// built with power 0 would otherwise get NaN).
float Share(float amount, float total)
{
	if (amount == 0.0f || total == 0.0f)
		return 0.0f;
	// The sign of the amount is kept: ReclaimStep passes negative power and relies on getting a
	// negative share.
	return amount / total;
}
} // namespace

// Returns whether the team paid. A negative use is an income and goes through AddMetal, which
// sends negative amounts back here. The sign flips on the way, so the two hand over at most once.
bool CUnit::UseMetal(float amount)
{
	if (!math::isfinite(amount))
		return false;
	if (amount < 0.0f) {
		AddMetal(-amount);
		return true;
	}
	CTeam* t = teamHandler.Team(team);
	// Demand is counted before payment is tried, so the team's pull also shows what it could not
	// afford; resourcesUseI grows only once the team has paid.
	t->resPull.metal += amount;
	if (!t->UseMetal(amount))
		return false;
	resourcesUseI.metal += amount;
	return true;
}

// Works as UseMetal does, with AddEnergy as its counterpart.
bool CUnit::UseEnergy(float amount)
{
	if (!math::isfinite(amount))
		return false;
	if (amount < 0.0f) {
		AddEnergy(-amount);
		return true;
	}
	CTeam* t = teamHandler.Team(team);
	t->resPull.energy += amount;
	if (!t->UseEnergy(amount))
		return false;
	resourcesUseI.energy += amount;
	return true;
}

void CUnit::AddMetal(float amount, bool useIncomeMultiplier)
{
	if (!math::isfinite(amount))
		return;
	if (amount < 0.0f) {
		// The result is dropped: a caller that must know whether the team could pay has to call
		// UseMetal itself.
		UseMetal(-amount);
		return;
	}
	// The unit's income is recorded before any multiplier, so it can differ from what the team
	// receives.
	resourcesMakeI.metal += amount;
	teamHandler.Team(team)->AddMetal(amount, useIncomeMultiplier);
}

void CUnit::AddEnergy(float amount, bool useIncomeMultiplier)
{
	if (!math::isfinite(amount))
		return;
	if (amount < 0.0f) {
		UseEnergy(-amount);
		return;
	}
	resourcesMakeI.energy += amount;
	teamHandler.Team(team)->AddEnergy(amount, useIncomeMultiplier);
}

bool CUnit::AddHarvestedMetal(float amount)
{
	if (!math::isfinite(amount))
		return false;
	// Without a harvest store of its own, the unit delivers straight to the team and no income
	// multiplier applies.
	if (!HasHarvestStorage()) {
		if (amount < 0.0f)
			return UseMetal(-amount);
		resourcesMakeI.metal += amount;
		teamHandler.Team(team)->AddMetal(amount, false);
		return true;
	}
	// A store already full takes nothing and reports so on every further attempt.
	if (harvested.metal >= harvestStorage.metal) {
		eventHandler.UnitHarvestStorageFull(this);
		return false;
	}
	// What does not fit is lost, yet the call succeeds: with 90 of 100 held, adding 25 leaves 100,
	// raises the full event and returns true.
	harvested.metal = std::min(harvested.metal + amount, harvestStorage.metal);
	if (harvested.metal >= harvestStorage.metal)
		eventHandler.UnitHarvestStorageFull(this);
	return true;
}

bool CUnit::HaveResources(const SResourcePack& res) const
{
	return teamHandler.Team(team)->HaveResources(res);
}

bool CUnit::UseResources(const SResourcePack& res)
{
	if (!IsFinite(res))
		return false;
	CTeam* t = teamHandler.Team(team);
	// A negative use gives to the team: one that would carry its store or the counters
	// past the largest float is refused before anything is counted.
	if (!IsFinite(t->res - res) || !IsFinite(t->resPull + res) || !IsFinite(t->resExpense + res) ||
	    !IsFinite(resourcesUseI + res))
		return false;
	t->resPull += res;
	if (!t->UseResources(res))
		return false;
	resourcesUseI += res;
	return true;
}

void CUnit::AddResources(const SResourcePack& res, bool useIncomeMultiplier)
{
	if (!IsFinite(res))
		return;
	resourcesMakeI += res;
	teamHandler.Team(team)->AddResources(res, useIncomeMultiplier);
}

// The free space an order's income is measured against: the unit's harvest store if it has one,
// else the team's storage. It is negative when the team holds more than its storage.
SResourcePack CUnit::ResourceRoom() const
{
	if (HasHarvestStorage())
		return harvestStorage - harvested;
	const CTeam* t = teamHandler.Team(team);
	return t->resStorage - t->res;
}

// Carries out a combined use and income, in full or scaled down. The order is changed in place, so
// after a true result the caller can read the scaled amounts from it.
bool CUnit::IssueResourceOrder(SResourceOrder* order)
{
	if (!IsFinite(order->use) || !IsFinite(order->add))
		return false;
	CTeam* t = teamHandler.Team(team);
	if (!StaysFinite(*t, resourcesMakeI, *order))
		return false;
	// The whole request counts as demand, even if the order is then cut down or refused as a
	// quantum.
	t->resPull += order->use;

	const SResourcePack room = ResourceRoom();
	bool full = t->res.metal >= order->use.metal && t->res.energy >= order->use.energy;
	if (full && !order->overflow)
		full = order->add.metal <= room.metal && order->add.energy <= room.energy;

	if (!full) {
		if (order->quantum)
			return false;
		// Each resource starts at 1 and shrinks to the share that the store and the room allow.
		// Using 10 metal with 4 in store gives 0.4.
		SResourcePack scale(1.0f, 1.0f);
		for (std::size_t r = 0; r < SResourcePack::MaxResources; ++r) {
			const float use = order->use[r];
			const float add = order->add[r];
			if (use != 0.0f)
				scale[r] = std::min(scale[r], std::min(use, t->res[r]) / use);
			if (add != 0.0f)
				scale[r] = std::min(scale[r], std::min(room[r], add) / add);
			// A negative store or room would give a negative scale and turn the order around, so
			// it counts as 0.
			scale[r] = std::max(scale[r], 0.0f);
		}
		// Resources that are not separate share the smaller scale. If metal allows 0.4 and energy
		// 1, an order of 10 metal for 20 energy becomes 4 for 8.
		if (!order->separate)
			scale.metal = scale.energy = std::min(scale.metal, scale.energy);
		order->use = order->use * scale;
		order->add = order->add * scale;

		// A resource the order does not name keeps scale 1, so the scale alone cannot tell whether
		// anything moves; the amounts are tested too.
		bool any = false;
		for (std::size_t r = 0; r < SResourcePack::MaxResources; ++r)
			any |= (order->use[r] != 0.0f || order->add[r] != 0.0f) && scale[r] > 0.0f;
		if (!any)
			return false;
	}

	if (order->use.metal != 0.0f || order->use.energy != 0.0f)
		UseResources(order->use);

	if (!HasHarvestStorage()) {
		resourcesMakeI += order->add;
		t->AddResources(order->add, order->useIncomeMultiplier);
		return true;
	}
	// Collected over the loop so that the event is raised once, even when both resources fill up
	// together.
	bool nowFull = false;
	for (std::size_t r = 0; r < SResourcePack::MaxResources; ++r) {
		if (!(order->add[r] > 0.0f))
			continue;
		harvested[r] = std::min(harvested[r] + order->add[r], harvestStorage[r]);
		nowFull |= harvested[r] >= harvestStorage[r];
	}
	if (nowFull)
		eventHandler.UnitHarvestStorageFull(this);
	return true;
}

// The team's total contains this unit's share, so the old share is taken out before the new one
// goes in. Writing the storage field directly would break that sum.
void CUnit::SetStorage(const SResourcePack& newStorage)
{
	if (!IsFinite(newStorage))
		return;
	if (teamHandler.ValidTeam(team))
		teamHandler.Team(team)->resStorage -= storage;
	storage = newStorage;
	if (teamHandler.ValidTeam(team))
		teamHandler.Team(team)->resStorage += storage;
}

// The sign of the amount picks the work: zero or more builds a nanoframe or repairs a finished
// unit, less than zero reclaims.
bool CUnit::AddUnitBuildPower(CUnit* builder, float amount)
{
	if (isDead || (physicalState & PHYS_CRASHING) != 0 || !math::isfinite(amount))
		return false;
	lastNanoAdd = gs->frameNum;
	if (amount >= 0.0f)
		return beingBuilt ? BuildStep(builder, amount) : RepairStep(builder, amount);
	return ReclaimStep(builder, amount);
}

bool CUnit::BuildStep(CUnit* builder, float amount)
{
	// The last step is cut to what is missing, and so is its price. With build time 200, power 10
	// is a share of 0.05, but at progress 0.98 only 0.02 is built and paid.
	const float share = std::min(Share(amount, buildTime), 1.0f - buildProgress);
	const SResourcePack price = cost * share;
	if (!builder->HaveResources(price)) {
		// UseResources is not reached on this path, so the unmet demand is recorded here, on the
		// team of the builder, who pays.
		teamHandler.Team(builder->team)->resPull += price;
		return false;
	}
	// The call-in is asked before the payment, so a veto costs nothing.
	if (!eventHandler.AllowUnitBuildStep(builder, this, share) || !builder->UseResources(price))
		return false;

	buildProgress += share;
	health = std::min(maxHealth, health + share * maxHealth);
	if (buildProgress >= 1.0f)
		FinishedBuilding(false);
	return true;
}

bool CUnit::RepairStep(CUnit* builder, float amount)
{
	// Written as a negation so that a NaN health is refused as well.
	if (!(health < maxHealth))
		return false;
	// Capped at the missing health: at 450 of 500, a share of 0.15 becomes 0.1 and restores 50.
	// Repair costs energy only.
	const float share = std::min(Share(amount, buildTime), 1.0f - health / maxHealth);
	const SResourcePack price(0.0f, cost.energy * share * modInfo.repairEnergyCostFactor.energy);
	if (!builder->HaveResources(price)) {
		teamHandler.Team(builder->team)->resPull += price;
		return false;
	}
	if (!eventHandler.AllowUnitBuildStep(builder, this, share) || !builder->UseResources(price))
		return false;

	repairAmount += amount;
	health = std::min(maxHealth, health + share * maxHealth);
	return true;
}

bool CUnit::ReclaimStep(CUnit* builder, float amount)
{
	if (!beingBuilt && !AllowedReclaim(builder)) {
		// The refused builder gets the notice for a dependence that died, although this unit lives
		// on.
		builder->DependentDied(this);
		return false;
	}

	// Negative from here on, and never below what has been built: power -20 at build time 200
	// gives -0.1. The prices below negate it to become positive.
	const float share = std::max(Share(amount, buildTime), -buildProgress);
	const bool stepwise = modInfo.reclaimUnitMethod == 0;
	const float energyPrice = cost.energy * (-share) * modInfo.reclaimUnitEnergyCostFactor.energy;
	const float stepRefund = cost.metal * (-share) * modInfo.reclaimUnitEfficiency.metal;
	// The new health and progress are only worked out here; they are stored once the call-in and
	// the resource order have both agreed.
	const float newHealth = health + (modInfo.reclaimUnitDrainHealth ? share * maxHealth : 0.0f);
	const float newProgress = stepwise ? buildProgress + share : buildProgress;

	if (!eventHandler.AllowUnitBuildStep(builder, this, share))
		return false;
	ApplySkippedUpdates();
	restTime = 0;

	SResourceOrder order;
	order.use = SResourcePack(0.0f, energyPrice);
	// Stepwise reclaim refunds metal with each step. Otherwise the whole refund, scaled by the
	// progress, comes with the step that ends the unit.
	if (stepwise)
		order.add = SResourcePack(stepRefund, 0.0f);
	else if (newHealth <= 0.0f || newProgress <= 0.0f)
		order.add = SResourcePack(cost.metal * buildProgress * modInfo.reclaimUnitEfficiency.metal, 0.0f);
	order.quantum = false;
	order.overflow = true;
	// Ties the refund to the energy: if the team can pay only half of the energy, it gets at most
	// half of the metal.
	order.separate = false;
	order.useIncomeMultiplier = false;
	if (!builder->IssueResourceOrder(&order))
		return false;

	// A finished unit gives up its storage and finished state before its progress drops below 1.
	if (stepwise && !beingBuilt)
		TurnIntoNanoframe();
	health = newHealth;
	buildProgress = newProgress;
	if (newProgress <= 0.0f || newHealth <= 0.0f) {
		health = 0.0f;
		buildProgress = 0.0f;
		KillUnit(builder, false, true, DamageCause::Reclaimed);
		// False here means there is nothing left to reclaim, so callers cannot read it as a plain
		// failure.
		return false;
	}
	return true;
}

// Nanoframes and units of the builder's own team are open to reclaim; enemies and allies each
// depend on their own game rule.
bool CUnit::AllowedReclaim(const CUnit* builder) const
{
	if (beingBuilt)
		return true;
	if (builder->allyteam != allyteam)
		return modInfo.reclaimAllowEnemies;
	if (builder->team == team)
		return true;
	return modInfo.reclaimAllowAllies;
}

void CUnit::FinishBuilding(bool postInit)
{
	// With postInit the steps also run for a unit that is not under construction.
	if (!beingBuilt && !postInit)
		return;
	SetBeingBuilt(false);
	buildProgress = 1.0f;
	StoreMass(unitDef->mass);
	if (soloBuilder != nullptr) {
		DeleteDeathDependence(soloBuilder, DependenceType::Builder);
		soloBuilder = nullptr;
	}
	if (isDead)
		return;

	losRadius = realLosRadius;
	airLosRadius = realAirLosRadius;
	if (unitDef->activateWhenBuilt)
		Activate();
	// Storage counts for the team only from now on, which matches ChangeUnitTeam leaving a
	// nanoframe's storage out of the transfer.
	SetStorage(unitDef->storage);
	UpdateDirVectors(!upright && (physicalState & PHYS_ON_GROUND) != 0, false, 0.0f);
	if (unitDef->IsWindGeneratorUnit()) {
		// Removed first because a unit can finish a second time after TurnIntoNanoframe, which
		// does not take it off the generators.
		envResHandler.DelGenerator(this);
		envResHandler.AddGenerator(this);
	}
	eventHandler.UnitFinished(this);

	if (!unitDef->isFeature)
		return;
	FeatureLoadParams params;
	params.sourceObject = this;
	const int numDefs = static_cast<int>(featureDefHandler->GetFeatureDefsVec().size());
	// Ids of 0 or less, or past the last definition, count as no feature.
	params.featureDef = (featureDefID > 0 && featureDefID < numDefs) ? featureDefHandler->GetFeatureDefByID(featureDefID)
	                                                                  : nullptr;
	params.teamID = team;
	params.allyTeamID = allyteam;
	params.heading = heading;
	params.facing = buildFacing;
	// The unit frees its ground and dies only if the feature was really created; otherwise it
	// stays.
	if (CFeature* f = featureHandler->CreateWreckage(params); f != nullptr) {
		f->blockHeightChanges = true;
		UnBlock();
		KillUnit(nullptr, false, true, DamageCause::TurnedIntoFeature);
	}
}

void CUnit::TurnIntoNanoframe()
{
	if (beingBuilt)
		return;
	SetBeingBuilt(true);
	// An empty pack takes the unit's share back out of the team's storage.
	SetStorage(SResourcePack());
	// A nanoframe extracts nothing: its squares go to the neighbours.
	if (CExtractorBuilding* extractor = dynamic_cast<CExtractorBuilding*>(this); extractor != nullptr)
		extractor->ResetExtraction();
	eventHandler.UnitReverseBuilt(this);
}

bool CUnit::SetSoloBuilder(CUnit* builder, const UnitDef* def)
{
	if (builder == nullptr || def->canBeAssisted)
		return false;
	soloBuilder = builder;
	// Lets UnitDependentDied clear the pointer if the builder dies first; FinishBuilding removes
	// both together.
	AddDeathDependence(builder, DependenceType::Builder);
	return true;
}

void CUnit::ActivateUnit()
{
	// Calls that change nothing must stop here, since each division of the radar error needs
	// exactly one multiplication in DeactivateUnit. With a factor of 2, two facilities take 80 to
	// 20, and switching one off gives 40.
	if (activated)
		return;
	activated = true;
	script->Activate();
	// A targeting facility sharpens its whole ally team's radar while it runs.
	if (unitDef->isTargetingUpgrade && losHandler != nullptr && losHandler->IsValidAllyTeam(allyteam))
		losHandler->radarErrorSizes[static_cast<std::size_t>(allyteam)] /= losHandler->baseRadarErrorMult;
	UnitSounds::Raise(EUnitSound::Activate, this, pos, float3(speed.x, speed.y, speed.z));
}

void CUnit::DeactivateUnit()
{
	if (!activated)
		return;
	activated = false;
	script->Deactivate();
	if (unitDef->isTargetingUpgrade && losHandler != nullptr && losHandler->IsValidAllyTeam(allyteam))
		losHandler->radarErrorSizes[static_cast<std::size_t>(allyteam)] *= losHandler->baseRadarErrorMult;
	UnitSounds::Raise(EUnitSound::Deactivate, this, pos, float3(speed.x, speed.y, speed.z));
}
