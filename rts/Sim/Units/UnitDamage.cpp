// How a unit is hurt, healed, stunned and killed: the damage pipeline with its
// flanking bonus and experience, water damage, seismic pings, incoming missiles,
// the kill sequence with its death explosion, and the wreck a dead unit leaves.
#include "LuaHosting/EventHandler.h"
#include "Map/MapInfo.h"
#include "Sim/Features/Feature.h"
#include "Sim/Features/FeatureDefHandler.h"
#include "Sim/Features/FeatureHandler.h"
#include "Sim/MoveTypes/MoveType.h"
#include "Sim/Projectiles/FlareProjectile.h"
#include "Sim/Projectiles/ProjectileHandler.h"
#include "Sim/Projectiles/WeaponProjectiles/MissileProjectile.h"
#include "Sim/Rules/ModInfo.h"
#include "Sim/Sight/LosHandler.h"
#include "Sim/Teams/EnvResourceHandler.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/DamageCause.h"
#include "Sim/Units/Scripts/UnitScript.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Weapons/WeaponDef.h"
#include "Sim/Weapons/WeaponFrames.h"
#include "Sim/World/ApproxInvSqrt.h"
#include "Sim/World/GameHelper.h"
#include "Sim/World/GlobalSynced.h"
#include "System/GlobalRNG.h"
#include "System/TarnelMath.h"
#include "streflop/streflop_math.h"

#include <algorithm>
#include <limits>

namespace {
bool IsFinite(const float3& v)
{
	return math::isfinite(v.x) && math::isfinite(v.y) && math::isfinite(v.z);
}

bool IsFinite(const DamageArray& d)
{
	return std::all_of(d.damages.begin(), d.damages.end(), [](float v) { return math::isfinite(v); });
}

float DamageFor(const DamageArray& d, int armorType)
{
	if (armorType >= 0 && static_cast<std::size_t>(armorType) < d.damages.size())
		return d.damages[armorType];
	return d.damages.empty() ? 0.0f : d.damages[0];
}

/// The default damage (its first entry) of a damage array made of the map's water damage.
DamageArray WaterDamage()
{
	DamageArray d;
	d.SetDefaultDamage(mapInfo->water.damage);
	return d;
}
} // namespace

void CUnit::DoUnitDamage(const DamageArray& damages, const float3& impulse, CUnit* attacker, int weaponDefID,
                         int projectileID)
{
	if (isDead || (physicalState & (PHYS_IN_VOID | PHYS_CRASHING)) != 0)
		return;
	// A value that is not a number would spread into health, position and the statistics.
	if (!IsFinite(damages) || !IsFinite(impulse))
		return;

	float damage = DamageFor(damages, armorType);
	float expFactor = globalUnitParams.expMultiplier;
	float impulseMult = 1.0f;
	const bool paralyzer = damages.paralyzeDamageTime != 0;
	const bool collision = DamageCause::IsCollision(weaponDefID);

	if (!collision && damage > 0.0f) {
		if (attacker != nullptr) {
			SetLastAttacker(attacker);
			damage *= GetFlankingDamageBonus(ApproxNormalized(attacker->pos - pos));
		}
		damage *= curArmorMultiple;
		ApplySkippedUpdates();
		restTime = 0;
	}
	// The largest finite hit times a bonus or an armour multiple stays the largest hit:
	// an infinite one would leave health and the statistics infinite.
	damage = std::min(damage, std::numeric_limits<float>::max());

	float newDamage = damage;
	if (eventHandler.UnitPreDamaged(this, attacker, damage, weaponDefID, projectileID, paralyzer, &newDamage,
	                                &impulseMult))
		return;
	// A call-in's answer is outside input: a value that is not finite changes nothing.
	if (math::isfinite(newDamage))
		damage = newDamage;
	if (!math::isfinite(impulseMult))
		impulseMult = 1.0f;

	if (!script->IsNullScript()) {
		const float3 hitDir = -ApproxNormalized(float3(impulseMult * impulse.x, 0.0f, impulseMult * impulse.z));
		script->WorldHitByWeapon(hitDir, weaponDefID, damage);
		if (!math::isfinite(damage))
			damage = 0.0f;
	}

	ApplyImpulse((impulse * impulseMult) / mass);
	ApplyDamage(attacker, damages, damage, expFactor);

	eventHandler.UnitDamaged(this, attacker, damage, weaponDefID, projectileID, paralyzer);
	// A call-in may have killed the unit: the experience and the kill are then its death's.
	if (isDead)
		return;

	if (!collision && damage > 0.0f && attacker != nullptr && !teamHandler.IsAlly(allyteam, attacker->allyteam)) {
		const float hit = std::max(0.0f, damage + std::min(health, 0.0f)) / maxHealth;
		const float gain = (power / attacker->power) * (expFactor * 0.1f) * hit;
		if (gain != 0.0f)
			attacker->AddExperience(gain);
	}

	if (health > 0.0f)
		return;
	const bool wasBeingBuilt = beingBuilt;
	KillUnit(attacker, false, false, weaponDefID);
	if (isDead && !wasBeingBuilt && attacker != nullptr && !collision &&
	    !teamHandler.IsAlly(allyteam, attacker->allyteam) && teamHandler.ValidTeam(attacker->team))
		++teamHandler.Team(attacker->team)->GetCurrentStats().unitsKilled;
}

void CUnit::ApplyDamage(CUnit* attacker, const DamageArray& damages, float& damage, float& expFactor)
{
	const float h = modInfo.paralyzeOnMaxHealth ? maxHealth : health;
	if (damages.paralyzeDamageTime != 0) {
		expFactor *= 0.1f;
		if (damage > 0.0f) {
			const float t = static_cast<float>(damages.paralyzeDamageTime);
			damage = std::min(damage, std::max(0.0f, h + t * h * globalUnitParams.empDeclineRate - paralyzeDamage));
			if (stunned)
				expFactor = 0.0f;
			paralyzeDamage += damage;
			if (paralyzeDamage >= h)
				SetStunned(true);
		} else {
			if (!(paralyzeDamage > 0.0f))
				expFactor = 0.0f;
			paralyzeDamage = std::max(0.0f, paralyzeDamage + damage);
			if (paralyzeDamage <= h)
				SetStunned(false);
		}
	} else if (damage > 0.0f) {
		// What the hit really took: never more than the damage, nothing once health is gone.
		const float counted = std::min(damage, std::max(0.0f, health));
		if (attacker != nullptr && teamHandler.ValidTeam(attacker->team))
			teamHandler.Team(attacker->team)->GetCurrentStats().damageDealt += counted;
		if (teamHandler.ValidTeam(team))
			teamHandler.Team(team)->GetCurrentStats().damageReceived += counted;
		health = std::max(health - damage, -std::numeric_limits<float>::max());
	} else {
		health = std::min(health - damage, maxHealth);
		if (paralyzeDamage < health && !modInfo.paralyzeOnMaxHealth)
			SetStunned(false);
	}
	ApplySkippedUpdates();
	recentDamage = std::min(recentDamage + damage, std::numeric_limits<float>::max());
}

float CUnit::GetFlankingDamageBonus(const float3& dir)
{
	if (flankingBonusMode <= 0)
		return 1.0f;
	ApplySkippedUpdates();
	if (flankingBonusMode == 1) {
		flankingBonusDir = ApproxNormalized(flankingBonusDir + dir * flankingBonusMobility);
		flankingBonusMobility = 0.0f;
		return flankingBonusAvgDamage - dir.dot(flankingBonusDir) * flankingBonusDifDamage;
	}
	const float3 d(dir.dot(rightdir), dir.dot(updir), dir.dot(frontdir));
	if (flankingBonusMode == 2) {
		flankingBonusDir = ApproxNormalized(flankingBonusDir + d * flankingBonusMobility);
		flankingBonusMobility = 0.0f;
	}
	return flankingBonusAvgDamage - d.dot(flankingBonusDir) * flankingBonusDifDamage;
}

namespace {
/// Whole grades in `experience`, held at the int range: game code sets the grade, and a tiny,
/// huge or NaN one must not make the conversion undefined.
int GradesPassed(float experience, float grade)
{
	return TarnelMath::SaturatingInt(experience / grade);
}
} // namespace

void CUnit::AddExperience(float gain)
{
	if (gain == 0.0f || !math::isfinite(gain))
		return;
	const float oldMaxHealth = maxHealth;
	const float oldExperience = experience;
	// Lua may take experience away, never below none (limExperience would leave [0, 1)), and
	// two huge gains must not make it infinite.
	experience = std::min(std::max(0.0f, experience + gain), std::numeric_limits<float>::max());
	limExperience = experience / (experience + 1.0f);

	const float grade = globalUnitParams.expGrade;
	if (grade != 0.0f && GradesPassed(oldExperience, grade) != GradesPassed(experience, grade))
		eventHandler.UnitExperience(this, oldExperience);
	if (globalUnitParams.expPowerScale > 0.0f)
		power = (globalUnitParams.expPowerScale * limExperience + 1.0f) * unitDef->power;
	if (globalUnitParams.expReloadScale > 0.0f)
		reloadSpeed = globalUnitParams.expReloadScale * limExperience + 1.0f;
	if (globalUnitParams.expHealthScale > 0.0f) {
		maxHealth = std::max(0.1f, (globalUnitParams.expHealthScale * limExperience + 1.0f) * unitDef->health);
		// an overkilled unit's health may be the lowest float already
		health = std::max(health * (maxHealth / oldMaxHealth), -std::numeric_limits<float>::max());
	}
}

void CUnit::SetLastAttacker(CUnit* attacker)
{
	if (attacker == nullptr || teamHandler.TeamsAllied(team, attacker->team))
		return;
	if (lastAttacker != nullptr)
		DeleteDeathDependence(lastAttacker, DependenceType::Attacker);
	lastAttackFrame = gs->frameNum;
	lastAttacker = attacker;
	AddDeathDependence(attacker, DependenceType::Attacker);
}

void CUnit::SetStunned(bool value)
{
	SetStunnedState(value);
	if (moveType != nullptr && moveType->GetProgressState() == AMoveType::Active && !script->IsNullScript()) {
		if (value)
			script->StopMoving();
		else
			script->StartMoving(moveType->IsReversing());
	}
	eventHandler.UnitStunned(this, value);
}

void CUnit::DoUnitWaterDamage()
{
	if (mapInfo == nullptr || !(mapInfo->water.damage > 0.0f) || !pos.IsInBounds())
		return;
	if ((physicalState & PHYS_IN_WATER) == 0)
		return;
	DoDamage(WaterDamage(), float3(), nullptr, DamageCause::Water, -1);
}

void CUnit::DoSeismicPing(float pingSize)
{
	if (transporter != nullptr || !(pingSize > 0.0f) || losHandler == nullptr)
		return;
	// Two statements: the draws must happen in this order on every compiler.
	const float ox = 0.5f - gsRNG.NextFloat();
	const float oz = 0.5f - gsRNG.NextFloat();

	// The local viewer's ground flash is drawn by the effects subsystem once it exists.
	const int numAllyTeams = teamHandler.AllyTeamCount();
	for (int a = 0; a < numAllyTeams; ++a) {
		if (!losHandler->seismic.IsSeen(pos, a))
			continue;
		const float e = losHandler->IsValidAllyTeam(a) ? losHandler->radarErrorSizes[a] : 0.0f;
		eventHandler.UnitSeismicPing(this, a, float3(pos.x + ox * e, pos.y, pos.z + oz * e), pingSize);
	}
}

void CUnit::UnitIncomingMissile(CMissileProjectile* missile)
{
	if (missile == nullptr || !unitDef->canDropFlare)
		return;
	// compared in floating point: a huge reload time must not overflow a frame number
	const float frame = static_cast<float>(gs->frameNum);
	if (static_cast<float>(lastFlareDrop) < frame - unitDef->flareReloadTime * 30.0f) {
		lastFlareDrop = gs->frameNum;
		const float u = gsRNG.NextFloat();
		const float delay = (1.0f + u) * unitDef->flareDelay * 15.0f;
		const int activate = WeaponFrames::After(gs->frameNum, WeaponFrames::Saturate(delay));
		NewProjectile<CFlareProjectile>(float3(pos), float3(speed.x, speed.y, speed.z), this, activate);
	}

	const auto slot = std::find(incomingMissiles.begin(), incomingMissiles.end(), nullptr);
	if (slot == incomingMissiles.end())
		return;
	*slot = missile;
	AddDeathDependence(missile, DependenceType::IncomingMissile);
}

void CUnit::KillUnitChecked(CUnit* attacker, bool selfDestruct, bool reclaimed, int weaponDefID)
{
	if (isDead || ((physicalState & PHYS_CRASHING) != 0 && !beingBuilt))
		return;
	ForcedKillUnit(attacker, selfDestruct, reclaimed, weaponDefID);
}

void CUnit::ForcedKillUnit(CUnit* attacker, bool selfDestruct, bool reclaimed, int weaponDefID)
{
	if (isDead)
		return;
	SetDead();
	ReleaseTransportees(attacker, selfDestruct, reclaimed);
	eventHandler.UnitDestroyed(this, attacker, weaponDefID);
	if (unitDef->IsWindGeneratorUnit())
		envResHandler.DelGenerator(this);
	blockHeightChanges = false;

	if (reclaimed) {
		deathScriptFinished = true;
		return;
	}
	deathScriptFinished = beingBuilt;
	if (beingBuilt)
		return;

	DeathExplosion(selfDestruct);
	if (selfDestruct) {
		ApplySkippedUpdates();
		recentDamage += 2.0f * maxHealth;
	}
	script->Killed();
	// Without a script nothing would ever report the end of the death sequence.
	if (script->IsNullScript())
		DeathScriptFinished(-1);
}

void CUnit::DeathExplosion(bool selfDestruct)
{
	const WeaponDef* wd = selfDestruct ? unitDef->selfDExplosion : unitDef->deathExplosion;
	const DynDamageArray* damages = selfDestruct ? selfdExpDamages : deathExpDamages;
	if (wd == nullptr || damages == nullptr)
		return;
	const float effectScale = (!damages->damages.empty() && damages->damages[0] > 500.0f) ? 1.0f : 2.0f;
	const CExplosionParams params{pos,
	                              float3(),
	                              *damages,
	                              wd,
	                              this,
	                              ExplosionHitObject(),
	                              damages->craterAreaOfEffect,
	                              damages->damageAreaOfEffect,
	                              damages->edgeEffectiveness,
	                              damages->explosionSpeed,
	                              effectScale,
	                              0.0f,
	                              false,
	                              false,
	                              true,
	                              -1};
	helper->Explosion(params);
}

CFeature* CUnit::CreateWreck(int level, int smokeTime)
{
	const int numDefs = static_cast<int>(featureDefHandler->GetFeatureDefsVec().size());
	FeatureLoadParams params;
	params.sourceObject = this;
	params.unitDef = unitDef;
	params.featureDef = (featureDefID > 0 && featureDefID < numDefs) ? featureDefHandler->GetFeatureDefByID(featureDefID)
	                                                                  : nullptr;
	params.teamID = team;
	params.allyTeamID = -1;
	params.heading = heading;
	params.facing = buildFacing;
	params.wreckLevels = level;
	params.smokeTime = smokeTime;
	return featureHandler->CreateWreckage(params);
}
