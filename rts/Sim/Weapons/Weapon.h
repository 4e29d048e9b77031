// One weapon of a unit as the units see it until the weapons subsystem
// arrives: its definition and slot, the aim and muzzle positions and direction
// that follow the unit every frame, its reload frame and target, and the target
// and range tests the target search asks. Created, initialised and freed by the
// weapon loader for its owner. Synced; main thread only, except that
// UpdateWeaponVectors runs on pool threads (it writes only this weapon).
#pragma once

#include "Sim/Weapons/WeaponTarget.h"
#include "System/Object.h"
#include "System/float3.h"

class CUnit;
class DynDamageArray;
struct WeaponDef;

class CWeapon : public CObject {
	CR_DECLARE(CWeapon)
public:
	CWeapon(CUnit* owner = nullptr, const WeaponDef* def = nullptr, int weaponNum = 0);
	~CWeapon() override = default;

	virtual void Update() { ++updates; }
	virtual void SlowUpdate() { ++slowUpdates; }
	/// Places the aim and muzzle positions and the direction from the owner's pose.
	void UpdateWeaponVectors();
	/// Takes the target when the target test allows it; true when taken.
	bool Attack(const SWeaponTarget& target);
	/// The weapon forgets its target.
	void DropCurrentTarget()
	{
		currentTarget = SWeaponTarget();
		++targetDrops;
	}
	/// Drops a unit target of that ally team.
	void StopAttackingAllyTeam(int allyTeam);
	/// Whether the weapon may aim at the target at all: a unit must be another, living unit
	/// its owner's ally team sees or has on radar; a neutral or allied one only when the user
	/// asks (a neutral one also at fire state above fire at will).
	bool TestTarget(const float3& pos, const SWeaponTarget& target) const;
	/// The horizontal reach for a height difference: a sphere of the boosted range.
	float GetRange2D(float boost, float heightDiff) const;
	/// Where the owner's ally team sees the unit: its aim point plus the radar error.
	float3 GetUnitPositionWithError(const CUnit* unit) const;
	/// The script's factor of a target's priority; 1 until scripts weigh targets.
	float TargetWeight(const CUnit* unit) const
	{
		(void)unit;
		return 1.0f;
	}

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
	float autoTargetRangeBoost = 0.0f;
	/// The definition's damages; null without a definition.
	const DynDamageArray* damages = nullptr;
	/// The frame at which the weapon is reloaded; frames between shots.
	int reloadStatus = 0;
	int reloadTime = 1;
	int salvoSize = 1;
	float weaponAimAdjustPriority = 1.0f;
	unsigned badTargetCategory = 0;
	bool hasTargetWeight = false;
	SWeaponTarget currentTarget;
	int updates = 0;
	int slowUpdates = 0;
	/// Stocked and queued stockpile shots, as the command AI's stockpile orders change them.
	int numStockpiled = 0;
	/// Progress of the stockpile shot being built, 0 to 1.
	float buildPercent = 0.0f;
	int numStockpileQued = 0;
	bool noAutoTarget = false;
	int targetDrops = 0;
};
