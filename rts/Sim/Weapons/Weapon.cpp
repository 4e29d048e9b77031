#include "Sim/Weapons/Weapon.h"

#include "Sim/Rules/ModInfo.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Weapons/PlasmaRepulser.h"
#include "Sim/Weapons/WeaponDef.h"
#include "Sim/Weapons/WeaponLoader.h"
#include "Sim/World/GlobalSynced.h"
#include "lib/streflop/streflop_math.h"

#include <algorithm>

CR_BIND_DERIVED(CWeapon, CObject)
CR_REG_METADATA(CWeapon,
                (CR_MEMBER(owner), CR_IGNORED(weaponDef), CR_IGNORED(shield), CR_MEMBER(weaponNum), CR_MEMBER(relAimFromPos),
                 CR_MEMBER(relWeaponMuzzlePos), CR_MEMBER(aimFromPos), CR_MEMBER(weaponMuzzlePos), CR_MEMBER(weaponDir),
                 CR_MEMBER(range), CR_MEMBER(updates), CR_MEMBER(slowUpdates), CR_MEMBER(numStockpiled), CR_MEMBER(buildPercent),
                 CR_MEMBER(numStockpileQued), CR_MEMBER(noAutoTarget), CR_MEMBER(targetDrops), CR_MEMBER(avoidTarget), CR_MEMBER(hasBlockShot),
                 CR_MEMBER(autoTargetRangeBoost), CR_IGNORED(damages), CR_MEMBER(reloadStatus), CR_MEMBER(reloadTime),
                 CR_MEMBER(salvoSize), CR_MEMBER(weaponAimAdjustPriority), CR_MEMBER(badTargetCategory),
                 CR_MEMBER(hasTargetWeight), CR_MEMBER(currentTarget), CR_MEMBER(wantedDir), CR_MEMBER(salvoError),
                 CR_MEMBER(projectileSpeed), CR_MEMBER(accuracyError), CR_MEMBER(sprayAngle), CR_MEMBER(reaimTime),
                 CR_MEMBER(salvoDelay), CR_MEMBER(projectilesPerShot), CR_MEMBER(salvoLeft), CR_MEMBER(nextSalvo),
                 CR_MEMBER(salvoWindup), CR_MEMBER(lastAimedFrame), CR_MEMBER(ttl), CR_MEMBER(avoidFlags),
                 CR_MEMBER(collisionFlags), CR_MEMBER(shotsFired), CR_MEMBER(angleGood)))

namespace {
float3 ToWorld(const CUnit* u, const float3& rel)
{
	return u->pos + u->frontdir * rel.z + u->rightdir * rel.x + u->updir * rel.y;
}
} // namespace

CWeapon::CWeapon(CUnit* owner, const WeaponDef* def, int weaponNum) : owner(owner), weaponDef(def), weaponNum(weaponNum)
{
	if (def != nullptr) {
		range = def->range;
		noAutoTarget = def->noAutoTarget;
		damages = &def->damages;
		// Reload and salvo as whole frames and shots, never zero: target weights divide by them.
		reloadTime = std::max(1, static_cast<int>(std::min(def->reload, 1e6f) * 30.0f));
		salvoSize = std::max(1, def->salvosize);
		salvoDelay = static_cast<int>(std::clamp(def->salvodelay, 0.0f, 1e6f) * 30.0f);
		salvoWindup = def->salvoWindup;
		projectileSpeed = def->projectilespeed;
		accuracyError = def->accuracy;
		sprayAngle = def->sprayAngle;
		ttl = def->flighttime;
		collisionFlags = static_cast<int>(def->collisionFlags);
		DynDamageArray::IncRef(damages);
	}
	// Until pieces say where weapons sit: at the mid height, muzzles staggered along the front.
	if (owner != nullptr) {
		relAimFromPos = owner->relMidPos;
		relWeaponMuzzlePos = owner->relMidPos + float3(0.0f, 0.0f, owner->radius * 0.5f + weaponNum);
	}
}

CWeapon::~CWeapon()
{
	if (damages != nullptr)
		DynDamageArray::DecRef(damages);
	delete shield;
}

void CWeapon::Fire(bool scriptCall)
{
	(void)scriptCall;
	++shotsFired;
	if (owner != nullptr)
		reloadStatus = gs->frameNum + reloadTime;
}

float CWeapon::ExperienceErrorScale() const
{
	if (weaponDef == nullptr || owner == nullptr)
		return 1.0f;
	return 1.0f - owner->limExperience * weaponDef->ownerExpAccWeight;
}

float CWeapon::MoveErrorExperience() const
{
	return (weaponDef != nullptr) ? ExperienceErrorScale() * weaponDef->targetMoveError : 0.0f;
}

void CWeapon::UpdateWeaponVectors()
{
	aimFromPos = ToWorld(owner, relAimFromPos);
	weaponMuzzlePos = ToWorld(owner, relWeaponMuzzlePos);
	weaponDir = weaponMuzzlePos - aimFromPos;
	weaponDir.SafeNormalize();
}

bool CWeapon::Attack(const SWeaponTarget& target)
{
	if (!TestTarget(float3(), target))
		return false;
	currentTarget = target;
	return true;
}

void CWeapon::StopAttackingAllyTeam(int allyTeam)
{
	if (currentTarget.type == SWeaponTarget::Unit && currentTarget.unit != nullptr &&
	    currentTarget.unit->allyteam == allyTeam)
		DropCurrentTarget();
}

bool CWeapon::TestTarget(const float3& pos, const SWeaponTarget& target) const
{
	(void)pos;
	if (target.type != SWeaponTarget::Unit)
		return target.type != SWeaponTarget::Ground || weaponDef == nullptr || weaponDef->canAttackGround;

	const CUnit* u = target.unit;
	if (u == nullptr || u == owner)
		return false;
	if (u->isDead && !modInfo.fireAtKilled)
		return false;
	if ((u->physicalState & CSolidObject::PHYS_CRASHING) != 0 && !modInfo.fireAtCrashing)
		return false;
	if ((u->losStatus[owner->allyteam] & (CUnit::LOS_INLOS | CUnit::LOS_INRADAR)) == 0)
		return false;
	if (target.isUserTarget)
		return true;
	if (u->neutral && owner->fireState <= CUnit::FIRESTATE_FIREATWILL)
		return false;
	return !teamHandler.IsAlly(owner->allyteam, u->allyteam);
}

float CWeapon::GetRange2D(float boost, float heightDiff) const
{
	const float r = range + boost;
	return math::sqrt(std::max(0.0f, r * r - heightDiff * heightDiff));
}

float3 CWeapon::GetUnitPositionWithError(const CUnit* unit) const
{
	return unit->aimPos + unit->GetErrorVector(owner->allyteam);
}

bool CPlasmaRepulser::CanIntercept(unsigned interceptedByShieldType, int allyTeam) const
{
	if (weaponDef == nullptr || (weaponDef->shieldInterceptType & interceptedByShieldType) == 0)
		return false;
	if (weaponDef->smartShield && owner != nullptr && teamHandler.ValidAllyTeam(allyTeam) &&
	    teamHandler.IsAlly(owner->allyteam, allyTeam))
		return false;
	return isEnabled;
}

CWeaponLoader* CWeaponLoader::GetInstance()
{
	static CWeaponLoader instance;
	return &instance;
}

void CWeaponLoader::LoadWeapons(CUnit* unit)
{
	const UnitDef* ud = unit->unitDef;
	for (int slot = 0; slot < UnitDef::MaxWeapons; ++slot) {
		const WeaponDef* wd = ud->weapons[slot].def;
		if (wd == nullptr)
			continue;
		CWeapon* w = new CWeapon(unit, wd, static_cast<int>(unit->weapons.size()));
		if (wd->isShield) {
			w->shield = new CPlasmaRepulser();
			w->shield->owner = unit;
			w->shield->weaponDef = wd;
			w->shield->radius = wd->shieldRadius;
			w->shield->curPower = wd->shieldStartingPower;
			w->shield->rechargeDelay = wd->shieldRechargeDelay;
		}
		w->weaponAimAdjustPriority = ud->weapons[slot].weaponAimAdjustPriority;
		w->badTargetCategory = ud->weapons[slot].badTargetCat;
		unit->weapons.push_back(w);
		if (wd == ud->shieldWeaponDef)
			unit->shieldWeapon = w;
		if (wd == ud->stockpileWeaponDef)
			unit->stockpileWeapon = w;
	}
}

void CWeaponLoader::InitWeapons(CUnit* unit)
{
	for (CWeapon* w : unit->weapons) {
		unit->maxRange = std::max(unit->maxRange, w->range);
		w->UpdateWeaponVectors();
	}
}

void CWeaponLoader::FreeWeapons(CUnit* unit)
{
	for (CWeapon* w : unit->weapons)
		delete w;
	unit->weapons.clear();
	unit->shieldWeapon = nullptr;
	unit->stockpileWeapon = nullptr;
}

CR_BIND(SWeaponTarget)
CR_REG_METADATA(SWeaponTarget, (CR_MEMBER(type), CR_MEMBER(isUserTarget), CR_MEMBER(isManualFire), CR_MEMBER(unit),
                                CR_MEMBER(groundPos)))
