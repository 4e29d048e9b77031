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

class CPlasmaRepulser;
class CUnit;
class DynDamageArray;
struct WeaponDef;

class CWeapon : public CObject {
	CR_DECLARE(CWeapon)
public:
	CWeapon(CUnit* owner = nullptr, const WeaponDef* def = nullptr, int weaponNum = 0);
	/// Gives up the weapon's hold on its damage table and frees its shield part.
	~CWeapon() override;
	CWeapon(const CWeapon&) = delete;
	CWeapon& operator=(const CWeapon&) = delete;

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

	/// Stores the range; weapon types that derive values from it recompute them.
	virtual void UpdateRange(float value) { range = value; }
	virtual void UpdateProjectileSpeed(float value) { projectileSpeed = value; }
	/// Fires one shot at once, without aim, range or reload tests; until projectiles are
	/// spawned by weapons this counts the shot and starts the reload.
	void Fire(bool scriptCall);
	/// The factor experience applies to the aim errors: 1 at no experience, falling to
	/// 1 - ownerExpAccWeight at the limit.
	float ExperienceErrorScale() const;
	/// The aim error a moving target adds, lessened by experience.
	float MoveErrorExperience() const;

	CUnit* owner = nullptr;
	const WeaponDef* weaponDef = nullptr;
	/// The shield of a shield weapon, owned by the weapon; null for other weapons.
	CPlasmaRepulser* shield = nullptr;
	int weaponNum = 0;
	/// Offsets in the owner's object space (x along rightdir, y along updir, z along frontdir).
	float3 relAimFromPos;
	float3 relWeaponMuzzlePos;
	float3 aimFromPos;
	float3 weaponMuzzlePos;
	float3 weaponDir;
	float range = 0.0f;
	float autoTargetRangeBoost = 0.0f;
	/// The definition's damages, held through their reference count (a private copy once
	/// game code changes them); null without a definition.
	const DynDamageArray* damages = nullptr;
	/// Where the weapon wants to aim (the aim direction follows it).
	float3 wantedDir = {0.0f, 0.0f, 1.0f};
	float3 salvoError;
	float projectileSpeed = 0.0f;
	float accuracyError = 0.0f;
	float sprayAngle = 0.0f;
	/// Frames between aim script calls; frames between shots of a salvo.
	int reaimTime = 15;
	int salvoDelay = 0;
	int projectilesPerShot = 1;
	int salvoLeft = 0;
	/// The frame of the next shot of a salvo; frames before a salvo starts.
	int nextSalvo = 0;
	int salvoWindup = 0;
	/// The frame of the last aim request; frames projectiles live.
	int lastAimedFrame = 0;
	int ttl = 0;
	/// What the weapon's shots avoid and what they collide with (bit sets).
	int avoidFlags = 0;
	int collisionFlags = 0;
	/// Shots fired through Fire.
	int shotsFired = 0;
	bool angleGood = false;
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
	/// Set by unit scripts: look for another target than the current one.
	bool avoidTarget = false;
	/// Whether the unit's script has BlockShot for this weapon; BlockShot is called only then.
	bool hasBlockShot = false;
};
