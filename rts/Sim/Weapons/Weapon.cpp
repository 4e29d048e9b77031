#include "Sim/Weapons/Weapon.h"

#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Weapons/WeaponDef.h"
#include "Sim/Weapons/WeaponLoader.h"

#include <algorithm>

CR_BIND_DERIVED(CWeapon, CObject)
CR_REG_METADATA(CWeapon,
                (CR_MEMBER(owner), CR_IGNORED(weaponDef), CR_MEMBER(weaponNum), CR_MEMBER(relAimFromPos),
                 CR_MEMBER(relWeaponMuzzlePos), CR_MEMBER(aimFromPos), CR_MEMBER(weaponMuzzlePos), CR_MEMBER(weaponDir),
                 CR_MEMBER(range), CR_MEMBER(updates), CR_MEMBER(slowUpdates), CR_MEMBER(numStockpiled),
                 CR_MEMBER(numStockpileQued), CR_MEMBER(noAutoTarget), CR_MEMBER(targetDrops)))

namespace {
float3 ToWorld(const CUnit* u, const float3& rel)
{
	return u->pos + u->frontdir * rel.z + u->rightdir * rel.x + u->updir * rel.y;
}
} // namespace

CWeapon::CWeapon(CUnit* owner, const WeaponDef* def, int weaponNum) : owner(owner), weaponDef(def), weaponNum(weaponNum)
{
	if (def != nullptr)
		range = def->range;
	if (def != nullptr)
		noAutoTarget = def->noAutoTarget;
	// Until pieces say where weapons sit: at the mid height, muzzles staggered along the front.
	if (owner != nullptr) {
		relAimFromPos = owner->relMidPos;
		relWeaponMuzzlePos = owner->relMidPos + float3(0.0f, 0.0f, owner->radius * 0.5f + weaponNum);
	}
}

void CWeapon::UpdateWeaponVectors()
{
	aimFromPos = ToWorld(owner, relAimFromPos);
	weaponMuzzlePos = ToWorld(owner, relWeaponMuzzlePos);
	weaponDir = weaponMuzzlePos - aimFromPos;
	weaponDir.SafeNormalize();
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
