// One weapon of a unit as the units see it until the weapons subsystem
// arrives: its definition and slot, and the aim and muzzle positions and
// direction that follow the unit every frame. Created, initialised and freed
// by the weapon loader for its owner. Synced; main thread only, except that
// UpdateWeaponVectors runs on pool threads (it writes only this weapon).
#pragma once

#include "System/Object.h"
#include "System/float3.h"

class CUnit;
struct WeaponDef;

class CWeapon : public CObject {
	CR_DECLARE_DERIVED(CWeapon)
public:
	CWeapon(CUnit* owner = nullptr, const WeaponDef* def = nullptr, int weaponNum = 0);
	~CWeapon() override = default;

	virtual void Update() { ++updates; }
	virtual void SlowUpdate() { ++slowUpdates; }
	/// Places the aim and muzzle positions and the direction from the owner's pose.
	void UpdateWeaponVectors();
	/// The weapon forgets its target; until weapons aim, only counted.
	void DropCurrentTarget() { ++targetDrops; }

	CUnit* owner = nullptr;
	const WeaponDef* weaponDef = nullptr;
	int weaponNum = 0;
	/// Offsets in the owner's object space (x along rightdir, y along updir, z along frontdir).
	float3 relAimFromPos;
	float3 relWeaponMuzzlePos;
	float3 aimFromPos;
	float3 weaponMuzzlePos;
	float3 weaponDir;
	float range = 0.0f;
	int updates = 0;
	int slowUpdates = 0;
	/// Stocked and queued stockpile shots, as the command AI's stockpile orders change them.
	int numStockpiled = 0;
	int numStockpileQued = 0;
	bool noAutoTarget = false;
	int targetDrops = 0;
};
