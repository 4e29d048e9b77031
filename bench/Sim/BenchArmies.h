// What the weapon benchmarks share about their units: a unit script that aims
// at once, units made from a definition name, and armies set against each
// other pair by pair (everyone sees everyone, no automatic target search).
// Main thread; not synced beyond what the units themselves do.
#pragma once

#include "Sim/Units/Scripts/UnitScript.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDefHandler.h"
#include "Sim/Units/UnitLoader.h"
#include "Sim/Weapons/Weapon.h"

#include <cstddef>
#include <new>
#include <vector>

/// Every aim is done as soon as it is asked for.
class CAimAtOnceScript : public CNullUnitScript {
public:
	explicit CAimAtOnceScript(CUnit* u) : CNullUnitScript(u) {}
	static CUnitScript* Make(CUnit* u) { return new (u->usMemBuffer.data()) CAimAtOnceScript(u); }
	void AimWeapon(int weaponNum, float, float) override { unit->weapons[static_cast<size_t>(weaponNum)]->angleGood = true; }
};

/// A finished unit of the named definition.
inline CUnit* SpawnBenchUnit(const char* def, const float3& pos, int team)
{
	UnitLoadParams p;
	p.unitDef = unitDefHandler->GetUnitDefByName(def);
	p.pos = pos;
	p.teamID = team;
	return CUnitLoader::GetInstance()->LoadUnit(p);
}

/// Units 2k and 2k + 1 attack each other; everyone sees everyone, and the weapons search no
/// targets of their own (the definition key is derived, so the weapons are told directly).
inline void FaceOff(const std::vector<CUnit*>& units)
{
	for (CUnit* u : units) {
		for (int a = 0; a < 2; ++a)
			u->StoreLosStatus(a, CUnit::LOS_INLOS | CUnit::LOS_INRADAR);
		for (CWeapon* w : u->weapons)
			w->noAutoTarget = true;
	}
	for (std::size_t i = 0; i + 1 < units.size(); i += 2) {
		units[i]->AttackUnit(units[i + 1], false, false, false);
		units[i + 1]->AttackUnit(units[i], false, false, false);
	}
}
