// The base of every weapon a unit carries: reload, salvo and stockpile state,
// the aim and muzzle vectors, the error vectors and the current target, and the
// fixed per-frame fire cycle (keep the target position current, aim through the
// unit script, check, pay, start a salvo, emit its shots). Weapon types supply
// the shot (FireImpl) and may override tests and ranges. Created and freed by
// the weapon loader in its pool, owned by the unit. Synced; main thread only,
// except the vector pass's calls (UpdateWeaponVectorsUnchanged, UpdateWeaponVectorsUntold,
// CheckKeptWeaponVectors and UpdateWeaponErrorVector), which pool threads run for distinct
// units (they write only this weapon's vectors and its kept ground).
#pragma once

#include "Sim/Weapons/WeaponTarget.h"
#include "System/Object.h"
#include "System/float3.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class CUnit;
class DynDamageArray;
struct ProjectileParams;
struct WeaponDef;

/// The five vectors a rotation test changes and puts back.
struct WeaponVectorsState {
	float3 relAimFromPos;
	float3 relWeaponMuzzlePos;
	float3 aimFromPos;
	float3 weaponMuzzlePos;
	float3 weaponDir;
};

/// The synced ground height at one point as last looked up, keyed on the bits of x and z
/// and on the synced terrain revision, which grows with every change of the synced terrain:
/// a kept height is the one the lookup would give now. The weapon pool's slots leave room
/// for the height alone. Not saved: an empty memo looks up once more.
struct SGroundHeightMemo {
	float HeightReal(float x, float z);

	uint64_t revision = 0;
	uint32_t xBits = 0;
	uint32_t zBits = 0;
	float height = 0.0f;
	bool valid = false;
};

class CWeapon : public CObject {
	CR_DECLARE_DERIVED(CWeapon)
public:
	CWeapon(CUnit* owner = nullptr, const WeaponDef* def = nullptr);
	/// Gives up the damage table and the interceptor registration.
	~CWeapon() override;
	CWeapon(const CWeapon&) = delete;
	CWeapon& operator=(const CWeapon&) = delete;

	/// Saved games allocate weapons in the weapon pool too.
	static void* _Alloc(std::size_t size);
	static void _Free(void* mem);

	void DependentDied(CObject* o) override;
	/// Counts this weapon among the holders of its damage array.
	void CountLoadedDamages() const;
	/// A projectile listed as coming at this interceptor or shield is gone.
	void ForgetIncoming(int projectileID);
	virtual void Init();
	virtual void SlowUpdate();
	virtual void Update();
	/// Whether Update would change nothing now: no target of its own or of its owner, no
	/// salvo under way, no stockpile. A class whose Update does more says so here too: the
	/// unit handler's weapon pass leaves a unit whose weapons all answer true until a target
	/// or a salvo wakes it.
	virtual bool UpdateChangesNothing() const;
	virtual const float3& GetAimFromPos(bool preFire) const { return preFire ? weaponMuzzlePos : aimFromPos; }
	virtual bool TestTarget(const float3& pos, const SWeaponTarget& target) const;
	virtual bool TestRange(const float3& pos, const SWeaponTarget& target) const;
	virtual bool HaveFreeLineOfFire(const float3& srcPos, const float3& tgtPos, const SWeaponTarget& target) const;
	virtual bool CanFire(bool ignoreAngleGood, bool ignoreTargetType, bool ignoreRequestedDir) const;
	virtual float GetRange2D(float boost, float heightDiff) const;
	virtual void UpdateProjectileSpeed(float val) { projectileSpeed = val; }
	virtual void UpdateRange(float val) { range = val; }
	virtual void FireImpl(bool scriptCall) { (void)scriptCall; }
	virtual void UpdateWantedDir();
	/// Frames a shot needs to reach pos (Part of the aim point).
	virtual float GetPredictedImpactTime(const float3& pos) const;

	// Fire cycle (Weapon.cpp).
	/// Emits one shot now; the flag goes on to FireImpl.
	void Fire(bool scriptCall);
	bool UpdateStockpile();
	void UpdateAim();
	void UpdateFire();
	void UpdateSalvo();
	void UpdateWeaponPieces(bool updateAimFrom = true);
	/// The aim-from and muzzle positions and the weapon direction, from the weapon's pieces
	/// and its owner's place; a change drops the owner's kept vectors (WeaponVectorsKept).
	void UpdateWeaponVectors();
	/// The same without telling the owner (the owner's own vector pass); whether every vector
	/// came out with the bits it had.
	bool UpdateWeaponVectorsUnchanged();
	/// The same for an owner awake, which keeps no vectors: nothing compared, nothing told.
	void UpdateWeaponVectorsUntold();
	/// Stops the program when UpdateWeaponVectors changes a vector now (test and debug builds'
	/// check of a unit whose vectors the pass keeps).
	void CheckKeptWeaponVectors();
	/// Inline: the vector pass calls it for every weapon of every unit each frame.
	void UpdateWeaponErrorVector()
	{
		const float3 next = errorVector + errorVectorAdd;
		if (next.SqLength() <= 1.0f)
			errorVector = next;
	}
	WeaponVectorsState SaveWeaponVectors() const;
	void LoadWeaponVectors(const WeaponVectorsState& state);
	ProjectileParams GetProjectileParams();
	/// The horizontal range of a definition without a weapon (w may be null).
	static float GetStaticRange2D(const CWeapon* w, const WeaponDef* wd, float heightDiff, float gravity);

	// Target bookkeeping (Weapon.cpp).
	void SetAttackTarget(const SWeaponTarget& target);
	void DropCurrentTarget();
	bool HaveTarget() const { return currentTarget.type != NoTarget; }
	bool StopAttackingAllyTeam(int allyTeam);
	bool StopAttackingTargetIf(const std::function<bool(const SWeaponTarget&)>& pred);

	// Targeting and aiming (WeaponTargeting.cpp).
	bool TryTarget(const float3& pos, const SWeaponTarget& target, bool preFire = false) const;
	bool TryTarget(const SWeaponTarget& target) const;
	float GetShapedWeaponRange(const float3& dir, float r) const;
	bool CheckTargetAngleConstraint(const float3& targetVec, const float3& aimDir) const;
	/// The slot's main direction turned into the owner's frame.
	float3 WorldMainDir() const;
	bool CheckAimingAngle() const;
	bool CanCallAimingScript(bool validAngle) const;
	bool CallAimingScript(bool waitForAim);
	bool AllowWeaponAutoTarget() const;
	bool AutoTarget();
	bool Attack(const SWeaponTarget& target);
	void UpdateInterceptTarget();
	bool TryTargetRotate(const CUnit* unit, bool userTarget, bool manualFire);
	bool TryTargetRotate(float3 pos, bool userTarget, bool manualFire);
	bool TryTargetHeading(short heading, const SWeaponTarget& target);
	float TargetWeight(const CUnit* unit) const;
	static bool TargetUnderWater(const float3& pos, const SWeaponTarget& target);
	static bool TargetInWater(const float3& pos, const SWeaponTarget& target);

	// Aim point (WeaponAimPoint.cpp).
	float3 GetLeadTargetPos(const SWeaponTarget& target) const;
	float3 GetUnitLeadTargetPos(const CUnit* unit) const;
	float3 GetUnitPositionWithError(const CUnit* unit) const;
	float3 GetLeadVec(const CUnit* unit) const;
	float GetAccuratePredictedImpactTime(const CUnit* unit) const;
	float GetSafeInterceptTime(const CUnit* unit, float predictMult) const;
	float3 GetTargetBorderPos(const CUnit* unit, const float3& rawPos, const float3& rawDir) const;
	void AdjustTargetPosToWater(float3& pos, bool adjust) const;
	float ExperienceErrorScale() const;
	float MoveErrorExperience() const;

	// What every weapon reads or writes each frame, idle or not, kept together at the
	// front: the vector pass and the fire cycle walk every weapon of every unit, and
	// each further cache line they touch per weapon is a miss per weapon per frame.
	// The vector pass reads from aimGround to owner, the fire cycle of a weapon without a
	// target from salvoLeft to currentTarget.
	/// The ground under the aim point as the vector pass last looked it up: a weapon at rest
	/// asks about the same point every frame, and the height map is a miss per weapon.
	SGroundHeightMemo aimGround;
	int aimFromPiece = -1;
	int muzzlePiece = -1;
	float3 relAimFromPos = {0.0f, 1.0f, 0.0f};
	float3 aimFromPos;
	float3 relWeaponMuzzlePos = {0.0f, 1.0f, 0.0f};
	float3 weaponMuzzlePos;
	float3 weaponDir;
	float3 errorVector;
	float3 errorVectorAdd;
	int salvoLeft = 0;
	int nextSalvo = 0;
	bool angleGood = false;
	bool fastAutoRetargeting = false;
	CUnit* owner = nullptr;
	const WeaponDef* weaponDef = nullptr;
	SWeaponTarget currentTarget;
	float3 currentTargetPos;

	CWeapon* slavedTo = nullptr;
	/// The definition's damages, held through their reference count.
	const DynDamageArray* damages = nullptr;

	int weaponNum = -1;
	int reaimTime = 15;
	int reloadTime = 1;
	int reloadStatus = 0;
	int salvoDelay = 0;
	int salvoSize = 1;
	int projectilesPerShot = 1;
	int salvoWindup = 0;
	int ttl = 1;

	float range = 1.0f;
	float projectileSpeed = 1.0f;
	float accuracyError = 0.0f;
	float sprayAngle = 0.0f;
	float predictSpeedMod = 1.0f;

	bool hasBlockShot = false;
	bool hasTargetWeight = false;
	bool avoidTarget = false;
	bool onlyForward = false;
	bool doTargetGroundPos = false;
	bool noAutoTarget = false;
	bool alreadyWarnedAboutMissingPieces = false;

	unsigned int badTargetCategory = 0;
	unsigned int onlyTargetCategory = 0xFFFFFFFFu;

	float buildPercent = 0.0f;
	int numStockpiled = 0;
	int numStockpileQued = 0;
	int lastAimedFrame = 0;
	int lastTargetRetry = -100;

	float maxForwardAngleDif = 0.0f;
	float maxMainDirAngleDif = 0.0f;
	float heightBoostFactor = -1.0f;
	float autoTargetRangeBoost = 0.0f;

	unsigned int avoidFlags = 0;
	unsigned int collisionFlags = 0;

	float3 mainDir = {0.0f, 0.0f, 1.0f};
	float3 wantedDir = {0.0f, 1.0f, 0.0f};
	float3 lastRequestedDir = {0.0f, -1.0f, 0.0f};
	float3 salvoError;

	float muzzleFlareSize = 1.0f;
	float weaponAimAdjustPriority = 1.0f;
	bool fastQueryPointUpdate = false;
	int accurateLeading = 0;
	int burstControlWhenOutOfArc = 0;

	std::vector<int> incomingProjectileIDs;

protected:
	/// The unit direction from the muzzle to the target (exact normalisation, unchanged when
	/// shorter than 1e-12); dist gets the distance.
	float3 AimVector(float& dist) const;
	/// The salvo error and one spray draw from the synced generator, each scaled by the
	/// experience error scale: what direct shots add to their aim.
	float3 ShotError() const;
	/// Forward-only weapons of a strafing aircraft fire along its nose.
	bool OwnerStrafes() const;
	/// Warns once about a weapon whose script names no aim-from or muzzle piece.
	void WarnMissingPieces();
	/// Whether the shot of a salvo is inside the firing arc (burst control).
	bool SalvoShotInArc() const;
	/// Takes one stockpiled round and tells the command AI and the event clients.
	void ChangeStockpile(int delta);
	/// The shot's cost is paid (or the stockpile round taken); false cancels this frame's attempt.
	bool PayForShot();
	/// The vectors from the weapon's pieces, its owner's place and directions and the ground
	/// under the aim point; without a muzzle piece from the last muzzle offset and direction.
	void MakeWeaponVectors();
};
