// What a unit does on its own as frames pass: the per-frame update, the slow
// update every 15 frames, the physical-state events, radar error drift, terrain
// type, cloaking, kamikaze triggering, wind reports and the weapon gate.
#include "LuaHosting/EventHandler.h"
#include "Map/Ground.h"
#include "Sim/MoveTypes/MoveType.h"
#include "Sim/Rules/ModInfo.h"
#include "Sim/Teams/EnvResourceHandler.h"
#include "Sim/Teams/Team.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/CommandAI/CommandAI.h"
#include "Sim/Units/DamageCause.h"
#include "Sim/Units/Scripts/UnitScript.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/Weapons/Weapon.h"
#include "Sim/World/GameHelper.h"
#include "Sim/World/GlobalSynced.h"
#include "System/GlobalRNG.h"
#include "System/Log/ILog.h"

#include <algorithm>
#include <fmt/format.h>
#include <string>

void CUnit::UpdateUnit()
{
	// At its turn of the handler's walk, the bits the pool found before it while they hold.
	if (uint32_t bits = 0; unitHandler->ReadPhysicalStateBits(this, bits))
		UpdatePhysicalStateTo(bits);
	else
		UpdatePhysicalState(0.1f);
	// UpdatePosErrorParams(true, false), without the call: the drift only, every frame.
	posErrorVector += posErrorDelta;
	if (beingBuilt || isDead)
		return;

	recentDamage *= 0.9f;
	flankingBonusMobility += flankingBonusMobilityAdd;
	if (stunned) {
		// A stunned weapon does not reload: its reload completes as many frames later.
		for (CWeapon* w : weapons)
			++w->reloadStatus;
		return;
	}
	++restTime;
}

namespace {
// The update's steps for the turns a resting unit skipped, one at a time as the update makes
// them: a closed form would round differently. A resting unit was not being built, dead or
// stunned at any of those turns (the handler's rest proof), so every step ran at each.
float3 ReplayedPosError(float3 v, const float3& delta, uint32_t turns)
{
	for (uint32_t i = 0; i < turns; ++i)
		v += delta;
	return v;
}

float ReplayedRecentDamage(float d, uint32_t turns)
{
	for (uint32_t i = 0; i < turns; ++i)
		d *= 0.9f;
	return d;
}

float ReplayedFlankingMobility(float m, float add, uint32_t turns)
{
	for (uint32_t i = 0; i < turns; ++i)
		m += add;
	return m;
}
} // namespace

float3 CUnit::GetPosErrorVector() const
{
	return ReplayedPosError(posErrorVector, posErrorDelta, unitHandler->SkippedUnitUpdates(this));
}

uint32_t CUnit::GetRestTime() const
{
	return restTime + unitHandler->SkippedUnitUpdates(this);
}

float CUnit::GetRecentDamage() const
{
	return ReplayedRecentDamage(recentDamage, unitHandler->SkippedUnitUpdates(this));
}

float CUnit::GetFlankingBonusMobility() const
{
	return ReplayedFlankingMobility(flankingBonusMobility, flankingBonusMobilityAdd,
	                                unitHandler->SkippedUnitUpdates(this));
}

void CUnit::ApplySkippedUpdates()
{
	const uint32_t turns = unitHandler->TakeSkippedUnitUpdates(this);
	if (turns == 0)
		return;
	posErrorVector = ReplayedPosError(posErrorVector, posErrorDelta, turns);
	recentDamage = ReplayedRecentDamage(recentDamage, turns);
	flankingBonusMobility = ReplayedFlankingMobility(flankingBonusMobility, flankingBonusMobilityAdd, turns);
	restTime += turns;
}

void CUnit::SetPosErrorParams(const float3& vector, const float3& delta)
{
	ApplySkippedUpdates();
	posErrorVector = vector;
	posErrorDelta = delta;
}

void CUnit::SetRecentDamage(float damage)
{
	ApplySkippedUpdates();
	recentDamage = damage;
}

void CUnit::SetFlankingBonusMobilityAdd(float add)
{
	ApplySkippedUpdates();
	flankingBonusMobilityAdd = add;
}

void CUnit::UpdatePhysicalStateEvents(uint32_t oldState)
{
	if (((oldState ^ physicalState) & PHYS_IN_AIR) != 0) {
		if ((physicalState & PHYS_IN_AIR) != 0)
			eventHandler.UnitEnteredAir(this);
		else
			eventHandler.UnitLeftAir(this);
	}
	// Each test reads the bits again: a call-in may have moved the unit.
	if (((oldState ^ physicalState) & PHYS_IN_WATER) != 0) {
		if ((physicalState & PHYS_IN_WATER) != 0)
			eventHandler.UnitEnteredWater(this);
		else
			eventHandler.UnitLeftWater(this);
	}
	if (((oldState ^ physicalState) & PHYS_UNDER_WATER) != 0) {
		if ((oldState & PHYS_UNDER_WATER) != 0)
			eventHandler.UnitLeftUnderwater(this);
		else
			eventHandler.UnitEnteredUnderwater(this);
	}
}

void CUnit::SlowUpdateUnit()
{
	UpdatePosErrorParams(false, true);
	DoWaterDamage();
	if (health < 0.0f) {
		KillUnit(nullptr, false, true, DamageCause::SetNegativeHealth);
		return;
	}
	repairAmount = 0.0f;

	const float paralyzeHealth = modInfo.paralyzeOnMaxHealth ? maxHealth : health;
	if (paralyzeDamage > 0.0f)
		paralyzeDamage = std::max(0.0f, paralyzeDamage - 0.5f * paralyzeHealth * globalUnitParams.empDeclineRate);
	UpdateResources();

	if (stunned) {
		moveType->SlowUpdate();
		// Inside a transport that is not a fire platform the unit stays stunned.
		const UnitDef* carrier = (transporter != nullptr) ? transporter->unitDef : nullptr;
		const bool heldStunned = carrier != nullptr && carrier->IsTransportUnit() && !carrier->isFirePlatform;
		if (paralyzeDamage <= paralyzeHealth && !heldStunned)
			SetStunned(false);
		SlowUpdateCloak(true);
		return;
	}

	if (selfDCountdown > 0) {
		if (--selfDCountdown == 0) {
			KillUnit(nullptr, !beingBuilt, beingBuilt, DamageCause::SelfD);
			return;
		}
		if ((selfDCountdown & 1) != 0) {
			const std::string text =
			    fmt::format("{}: self-destruct in {}s", unitDef->humanName, selfDCountdown / 2 + 1);
			TellTeamPlayers(team, L_INFO, text.c_str());
		}
	}

	if (beingBuilt) {
		SlowUpdateConstructionDecay();
		if (isDead)
			return;
		moveType->SlowUpdate();
		ScriptDecloak(nullptr, nullptr);
		return;
	}

	commandAI->SlowUpdate();
	moveType->SlowUpdate();
	SlowUpdateResourceProduction();

	if (health < maxHealth) {
		if (GetRestTime() > static_cast<uint32_t>(unitDef->idleTime))
			health += unitDef->idleAutoHeal;
		health += unitDef->autoHeal;
		health = std::min(health, maxHealth);
	}

	SlowUpdateCloak(false);
	SlowUpdateKamikaze(fireState > FIRESTATE_RETURNFIRE);
	if (moveType->GetProgressState() == AMoveType::Active)
		DoSeismicPing(seismicSignature);
	CalculateTerrainType();
	UpdateTerrainType();
}

void CUnit::SlowUpdateConstructionDecay()
{
	if (!modInfo.constructionDecay || gs->frameNum - lastNanoAdd <= modInfo.constructionDecayTime)
		return;

	const float decay = std::min(1.0f / std::max(buildTime * modInfo.constructionDecaySpeed, 0.001f), buildProgress);
	buildProgress -= decay;
	health = std::max(0.0f, health - decay * maxHealth);
	const float refund = decay * cost.metal;
	resourcesMakeI.metal += refund;
	teamHandler.Team(team)->AddMetal(refund, false);

	const float idleSeconds = static_cast<float>(gs->frameNum - lastNanoAdd) * (1.0f / 30.0f);
	eventHandler.UnitConstructionDecayed(this, idleSeconds, 0.5f, decay);
	if (health <= 0.0f || buildProgress <= 0.0f)
		KillUnit(nullptr, false, true, DamageCause::ConstructionDecay);
}

void CUnit::SlowUpdateResourceProduction()
{
	AddResources(resourcesUncondMake);
	UseResources(resourcesUncondUse);
	if (activated && UseResources(resourcesCondUse))
		AddResources(resourcesCondMake);
	AddResources(unitDef->resourceMake * 0.5f);

	if (activated) {
		SResourcePack upkeepMake;
		SResourcePack upkeepUse;
		for (int r = 0; r < static_cast<int>(SResourcePack::MaxResources); ++r) {
			const float u = unitDef->upkeep[r];
			if (u < 0.0f)
				upkeepMake[r] = -0.5f * u;
			else
				upkeepUse[r] = u;
		}
		AddResources(upkeepMake);
		if (UseResources(upkeepUse * 0.5f)) {
			AddResources(SResourcePack(0.5f * unitDef->makesResource.metal, 0.0f));
			if (unitDef->extractsMetal > 0.0f)
				AddResources(SResourcePack(0.5f * metalExtract, 0.0f));
		}
		const float wind = std::min(unitDef->windGenerator.energy, envResHandler.GetCurrentWindStrength());
		AddResources(SResourcePack(0.0f, 0.5f * wind));
	}
	AddResources(SResourcePack(0.0f, 0.5f * envResHandler.GetCurrentTidalStrength() * unitDef->tidalGenerator.energy));
}

void CUnit::UpdatePosErrorParams(bool updateError, bool updateDelta)
{
	if (updateError) {
		ApplySkippedUpdates();
		posErrorVector += posErrorDelta;
	}
	if (!updateDelta || --nextPosErrorUpdate > 0)
		return;

	ApplySkippedUpdates();
	float3 drift = gsRNG.NextVector();
	drift.y *= 0.2f;
	if (drift.dot(posErrorVector) < 0.0f)
		drift = -drift;
	posErrorDelta = (drift - posErrorVector) * (1.0f / 256.0f);
	nextPosErrorUpdate = 15;
}

void CUnit::CalculateTerrainType()
{
	if (!script->hasSetSFXOccupy)
		return;
	if (transporter != nullptr) {
		curTerrainType = 0;
		return;
	}
	const float h = CGround::GetApproximateHeight(pos.x, pos.z, true);
	if (h < -5.0f)
		curTerrainType = upright ? 2 : 1;
	else if (h < 0.0f)
		curTerrainType = upright ? 1 : curTerrainType;
	else
		curTerrainType = 4;
}

void CUnit::UpdateTerrainType()
{
	if (curTerrainType == lastTerrainType)
		return;
	script->SetSFXOccupy(curTerrainType);
	lastTerrainType = curTerrainType;
}

bool CUnit::GetNewCloakState(bool checkStun)
{
	if (checkStun)
		return eventHandler.AllowUnitCloak(this, this);
	const CUnit* enemy = CGameHelper::GetClosestEnemyUnitNoLosTest(
	    this, midPos, decloakDistance, allyteam, unitDef->decloakSpherical, modInfo.decloakRequiresLineOfSight);
	return eventHandler.AllowUnitCloak(this, enemy);
}

void CUnit::SlowUpdateCloak(bool checkStun)
{
	const bool wasCloaked = isCloaked;
	if (wantCloak && GetNewCloakState(checkStun)) {
		isCloaked = true;
		if (!wasCloaked)
			eventHandler.UnitCloaked(this);
		return;
	}
	if (wasCloaked)
		eventHandler.UnitDecloaked(this);
	isCloaked = false;
}

bool CUnit::ScriptDecloak(const CSolidObject* object, const CWeapon* weapon)
{
	if (isCloaked) {
		if (!eventHandler.AllowUnitDecloak(this, object, weapon))
			return false;
		isCloaked = false;
		eventHandler.UnitDecloaked(this);
		return true;
	}
	if (wantCloak)
		return eventHandler.AllowUnitDecloak(this, object, weapon);
	return true;
}

void CUnit::SlowUpdateKamikaze(bool scanForTargets)
{
	if (!unitDef->canKamikaze)
		return;
	const float dist = unitDef->kamikazeDist;

	if (scanForTargets) {
		// A copy: the call-in may run queries that reuse the helper's list.
		std::vector<int> victims;
		if (unitDef->kamikazeUseLOS)
			CGameHelper::GetEnemyUnits(pos, dist, allyteam, victims);
		else
			CGameHelper::GetEnemyUnitsNoLosTest(pos, dist, allyteam, victims);
		for (const int id : victims) {
			const CUnit* victim = unitHandler->GetUnit(id);
			if (victim == nullptr || !(pos.SqDistance(victim->pos) < dist * dist))
				continue;
			const bool approaching = (pos - victim->pos).dot(victim->speed) > 0.0f;
			if (eventHandler.AllowUnitKamikaze(this, victim, approaching)) {
				KillUnit(nullptr, true, false, DamageCause::Kamikaze);
				return;
			}
		}
	}

	const CUnit* targetUnit = nullptr;
	if (curTarget.type == UnitTarget && curTarget.unit != nullptr &&
	    pos.SqDistance(curTarget.unit->pos) < dist * dist)
		targetUnit = curTarget.unit;
	else if (curTarget.type == GroundTarget && pos.SqDistance(curTarget.groundPos) < dist * dist)
		targetUnit = this;
	if (targetUnit != nullptr && eventHandler.AllowUnitKamikaze(this, targetUnit, true))
		KillUnit(nullptr, true, false, DamageCause::Kamikaze);
}

void CUnit::UpdateWeapons()
{
	if (!CanUpdateWeapons())
		return;
	for (CWeapon* w : weapons)
		w->Update();
}

bool CUnit::WeaponsRest() const
{
	for (const CWeapon* w : weapons) {
		if (!w->UpdateChangesNothing())
			return false;
	}
	return true;
}

void CUnit::WakeWeaponUpdate() const
{
	unitHandler->WakeUnit(this, CUnitHandler::WeaponUpdatePass);
}

void CUnit::SlowUpdateWeapons()
{
	if (!CanUpdateWeapons())
		return;
	for (CWeapon* w : weapons)
		w->SlowUpdate();
}

void CUnit::UpdateWeaponVectors(bool terrainSame)
{
	if (!CanUpdateWeapons()) {
		// A turn that reads nothing: the terrain may change before the next.
		DropKeptWeaponVectors();
		return;
	}
	// Place and directions through the rest flag (every setter wakes it), the pieces through
	// the model's kept flag: a piece marked or recomposed drops it, and only the previous-frame
	// store, which drops the kept vectors when it stores anew, sets it again.
	if (terrainSame && WeaponVectorsKept() && localModel.piecesKept) {
		for (CWeapon* w : weapons) {
			w->UpdateWeaponErrorVector();
#if defined(TARNEL_SANITIZE) || !defined(NDEBUG)
			w->CheckKeptWeaponVectors();
#endif
		}
		return;
	}
	// Awake, the unit keeps nothing: its vectors are made without a comparison.
	if (RestAwake()) {
		DropKeptWeaponVectors();
		for (CWeapon* w : weapons) {
			w->UpdateWeaponErrorVector();
			w->UpdateWeaponVectorsUntold();
		}
		return;
	}
	// What the turn reads besides is the weapons' vectors and pieces: a turn that changes no
	// vector leaves them as they were, so that the next would change none either.
	bool unchanged = true;
	for (CWeapon* w : weapons) {
		w->UpdateWeaponErrorVector();
		unchanged = w->UpdateWeaponVectorsUnchanged() && unchanged;
	}
	if (unchanged)
		KeepWeaponVectors();
	else
		DropKeptWeaponVectors();
}

void CUnit::TempHoldFire(int cmdID)
{
	if (weapons.empty() || !eventHandler.AllowBuilderHoldFire(this, cmdID))
		return;
	onTempHoldFire = true;
	DropCurrentAttackTarget();
}

void CUnit::UpdateResources()
{
	resourcesMake = resourcesMakeOld + resourcesMakeI;
	resourcesUse = resourcesUseOld + resourcesUseI;
	resourcesMakeOld = resourcesMakeI;
	resourcesUseOld = resourcesUseI;
	resourcesMakeI = SResourcePack();
	resourcesUseI = SResourcePack();
}
