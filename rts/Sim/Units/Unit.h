// One unit of the simulation: a solid object with a definition, a team, and
// the components it owns inside its own storage (move type, script move type,
// command AI, script) besides its weapons. Units are allocated in the unit
// handler's pool and created in two phases (PreInit, PostInit) by the unit
// loader; the unit handler updates and deletes them. Synced; main thread only,
// except UpdateWeaponVectors, CalcLosStatus and LosStatusesChange, which pool
// threads run for distinct units.
#pragma once

#include "Records/GlobalConstants.h"
#include "Sim/Objects/SolidObject.h"
#include "Sim/Teams/Resource.h"
#include "Sim/Weapons/WeaponTarget.h"
#include "Sim/World/Viewer.h"
#include "System/Matrix44f.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

class AMoveType;
class CCommandAI;
class CFeature;
class CGroup;
class CMissileProjectile;
class CPlayer;
class CUnitScript;
class CWeapon;
class DynDamageArray;
struct SLosInstance;
struct UnitDef;
struct UnitLoadParams;

/// Game-rule values every unit reads; filled by CUnit::InitStatic.
struct GlobalUnitParams {
	CR_DECLARE_STRUCT(GlobalUnitParams)

	float empDeclineRate = 0.0f;
	float expMultiplier = 0.0f;
	float expPowerScale = 0.0f;
	float expHealthScale = 0.0f;
	float expReloadScale = 0.0f;
	float expGrade = 0.0f;
};

extern GlobalUnitParams globalUnitParams;

/// A unit's visibility entries, one per ally team. Everyone reads them; only
/// CUnit::StoreLosStatus writes them, so that the counts of units each ally team
/// sees (by the seen units' ally team) stay true for the enemy searches.
class CUnitLosEntries {
public:
	uint8_t operator[](std::size_t allyTeam) const { return entries[allyTeam]; }
	static constexpr std::size_t size() { return MAX_TEAMS; }
	const uint8_t* data() const { return entries.data(); }
	const uint8_t* begin() const { return entries.data(); }
	const uint8_t* end() const { return entries.data() + MAX_TEAMS; }

private:
	friend class CUnit;
	std::array<uint8_t, MAX_TEAMS> entries = {};
};
// Saved as the plain array it wraps.
static_assert(std::is_standard_layout_v<CUnitLosEntries> &&
              sizeof(CUnitLosEntries) == sizeof(std::array<uint8_t, MAX_TEAMS>));
namespace creg {
template <> struct DeduceType<CUnitLosEntries, void> {
	static std::unique_ptr<IType> Get()
	{
		return std::make_unique<stlStaticArrayType<std::array<uint8_t, MAX_TEAMS>>>();
	}
};
} // namespace creg

class CUnit : public CSolidObject {
	CR_DECLARE_DERIVED(CUnit)
public:
	/// Byte sizes of the inline component storages; each kind's placement checks its class fits.
	static constexpr std::size_t UnitScriptBytes = 512;
	static constexpr std::size_t MoveTypeBytes = 1024;
	static constexpr std::size_t ScriptMoveTypeBytes = 512;
	static constexpr std::size_t CommandAIBytes = 768;

	static constexpr int FIRESTATE_HOLDFIRE = 0;
	static constexpr int FIRESTATE_RETURNFIRE = 1;
	static constexpr int FIRESTATE_FIREATWILL = 2;
	static constexpr int FIRESTATE_FIREATNEUTRAL = 3;
	static constexpr int MOVESTATE_HOLDPOS = 0;
	static constexpr int MOVESTATE_MANEUVER = 1;
	static constexpr int MOVESTATE_ROAM = 2;
	/// Command ids the unit gives itself at creation.
	static constexpr int CMD_FIRE_STATE = 45;
	static constexpr int CMD_MOVE_STATE = 50;

	/// Bits of a `losStatus` entry; bit n + 4 fixes bit n against recomputation.
	static constexpr uint8_t LOS_INLOS = 1;
	static constexpr uint8_t LOS_INRADAR = 2;
	static constexpr uint8_t LOS_PREVLOS = 4;
	static constexpr uint8_t LOS_CONTRADAR = 8;
	static constexpr uint8_t LOS_INLOS_MASK = 16;
	static constexpr uint8_t LOS_INRADAR_MASK = 32;
	static constexpr uint8_t LOS_PREVLOS_MASK = 64;
	static constexpr uint8_t LOS_CONTRADAR_MASK = 128;
	static constexpr uint8_t LOS_ALL_MASK_BITS = 240;
	/// `losCountedAllyTeam` of a unit in no ally team's count (no ally team has this index).
	static constexpr uint8_t NotCounted = 0xFF;

	/// Command ids and the option bit the unit gives its own command AI.
	static constexpr int CMD_STOP = 0;
	static constexpr int CMD_ONOFF = 85;
	static constexpr int CMD_CLOAK = 95;
	static constexpr int CMD_REPEAT = 115;
	static constexpr int CMD_TRAJECTORY = 120;
	static constexpr int OPT_RIGHT = 16;

	static constexpr int NumLosTypes = 7;
	static constexpr int MaxIncomingMissiles = 8;
	/// Sensor radii are clamped to this many world units.
	static constexpr int MaxSensorRadius = 32768;

	struct TransportedUnit {
		CR_DECLARE_STRUCT(TransportedUnit)
		CUnit* unit;
		int piece;
	};

	enum ChangeType { ChangeGiven = 0, ChangeCaptured = 1 };

	// Every virtual member is defined here in the class, forwarding to the unit's own
	// implementation: the type information of units is then emitted wherever it is
	// needed (the sanitizers' type checks in the event bus and collision volumes)
	// without linking the units library there.

	CUnit();
	~CUnit() override { Destroy(); }

	/// The class registry's pool hooks: a raw slot of the unit pool, nothing constructed or destroyed.
	static void* _Alloc(std::size_t size);
	static void _Free(void* memory);

	/// Resets the game-rule values, the builder caches and the tooltips for a new game.
	static void InitStatic();

	/// First creation phase: definition, team, shape, position, components; registers the unit.
	virtual void PreInit(const UnitLoadParams& params) { PreInitUnit(params); }
	/// Second creation phase: weapons, script creation, blocking, states and creation events.
	virtual void PostInit(const CUnit* builder) { PostInitUnit(builder); }
	/// After a saved game has been read: icon name and render announcements.
	/// Counts this unit among the holders of its explosions' damage arrays.
	void CountLoadedDamages() const;
	void PostLoad();

	// Resource exchange with the unit's team (rts/Sim/Units/UnitResources.cpp).
	/// Takes the resources from the team; false, taking nothing, when the team lacks them.
	bool UseResources(const SResourcePack& res);
	/// Carries out a resource order: `use` is taken from the team, `add` given to it (or to the
	/// unit's harvest storage); false, changing nothing, when refused.
	bool IssueResourceOrder(SResourceOrder* order);
	/// Fails an assertion when the previous-frame transform holds a NaN.
	void SanityCheck() const;

	const SolidObjectDef* GetDef() const override { return GetUnitDefAsSolid(); }
	const CUnit* AsUnit() const final { return this; }
	int GetBlockingMapID() const override { return id; }
	/// Also corrects a carrying transport's mass by the difference.
	void SetMass(float newMass) override { SetUnitMass(newMass); }
	/// Recomputes the physical-state bits and sends the air, water and underwater events.
	/// Final, so that the per-frame update calls it directly.
	void UpdatePhysicalState(float eps) final
	{
		const uint32_t old = physicalState;
		UpdatePhysicalStateBase(eps);
		// Most frames change none of the bits that have events: no call then.
		if (((old ^ physicalState) & (PHYS_IN_AIR | PHYS_IN_WATER | PHYS_UNDER_WATER)) != 0)
			UpdatePhysicalStateEvents(old);
	}
	/// The same with the recomputed bits given (as PhysicalStateUpdateBitsNow finds them).
	void UpdatePhysicalStateTo(uint32_t bits)
	{
		const uint32_t old = physicalState;
		SetPhysicalState((old & ~PhysicalStateUpdateBits) | bits);
		if (((old ^ physicalState) & (PHYS_IN_AIR | PHYS_IN_WATER | PHYS_UNDER_WATER)) != 0)
			UpdatePhysicalStateEvents(old);
	}
	/// The unit's world matrix: axes -rightdir, updir, frontdir, at `pos`.
	CMatrix44f GetTransformMatrix() const override
	{
		return CMatrix44f(pos, -static_cast<float3>(rightdir), updir, frontdir);
	}
	/// The world matrix where the viewer sees the unit: shifted by the radar error its ally
	/// team sees (none with a full view). Unsynced.
	CMatrix44f GetViewedTransformMatrix(const SViewer& viewer) const
	{
		const float3 error = viewer.fullView ? float3() : GetErrorVector(viewer.allyTeam);
		return CMatrix44f(float3(pos) + error, -static_cast<float3>(rightdir), updir, frontdir);
	}
	/// Most units keep their directions from frame to frame: the rotation is made again
	/// only when one of them changed a bit.
	CQuaternion PrevFrameRotation() override
	{
		const SRotationMemo::Key k = {rightdir, updir, frontdir};
		if (!rotationMemo.Holds(k)) {
			rotationMemo.rotation = CQuaternion::MakeFrom(GetTransformMatrix());
			rotationMemo.key = k;
			rotationMemo.valid = true;
		}
		return rotationMemo.rotation;
	}
	/// Moves the unit; its blocking follows.
	void ForcedMove(const float3& newPos) override { ForcedMoveUnit(newPos); }
	void StoreRayPlace() override { StoreUnitRayPlace(); }
	/// A carried unit's impulse goes to its transport; otherwise the move type may refuse it,
	/// and on the ground the part into the ground is dropped. Non-finite impulses are refused.
	void ApplyImpulse(const float3& impulse) override { ApplyUnitImpulse(impulse); }
	/// An object the unit depends on is deleted: targets, builder, transporter, last
	/// attacker and incoming missiles that are that object are forgotten.
	void DependentDied(CObject* obj) override { UnitDependentDied(obj); }
	/// The damage pipeline: armour, flanking, Lua and script answers, impulse, health or
	/// paralysis, events, experience and the kill. Refused for non-finite damage or impulse.
	void DoDamage(const DamageArray& damages, const float3& impulse, CUnit* attacker, int weaponDefID,
	              int projectileID) override
	{
		DoUnitDamage(damages, impulse, attacker, weaponDefID, projectileID);
	}
	/// Builds (positive) or repairs, or reclaims (negative); false when nothing happened.
	bool AddBuildPower(CUnit* builder, float amount) override { return AddUnitBuildPower(builder, amount); }

	virtual void Update() { UpdateUnit(); }
	virtual void SlowUpdate() { SlowUpdateUnit(); }
	virtual void FinishedBuilding(bool postInit) { FinishBuilding(postInit); }
	virtual void Activate() { ActivateUnit(); }
	virtual void Deactivate() { DeactivateUnit(); }
	/// Moves the unit to another team of the game; false, changing nothing, for a dead unit,
	/// a team outside the game, a team at the definition's limit or a Lua refusal.
	virtual bool ChangeTeam(int newTeam, ChangeType type) { return ChangeUnitTeam(newTeam, type); }
	virtual void StopAttackingAllyTeam(int allyTeam) { StopUnitAttackingAllyTeam(allyTeam); }
	/// Nothing for a crashing unit (unless being built) or a dead one; else ForcedKillUnit.
	virtual void KillUnit(CUnit* attacker, bool selfDestruct, bool reclaimed, int weaponDefID)
	{
		KillUnitChecked(attacker, selfDestruct, reclaimed, weaponDefID);
	}
	virtual void DoWaterDamage() { DoUnitWaterDamage(); }
	virtual void IncomingMissile(CMissileProjectile* missile) { UnitIncomingMissile(missile); }

	/// Destroys the script (unless shared) and leaves the null script in its place.
	void DeleteScript();
	void EnableScriptMoveType();
	void DisableScriptMoveType();
	void ChangeLos(int losRad, int airRad)
	{
		losRadius = losRad;
		airLosRadius = airRad;
	}
	/// Kills the unit at once: nothing when it is already dead. The unit-destroyed event
	/// names the attacker and the weapon definition id (negative for a cause); a unit that
	/// is not reclaimed and not a nanoframe explodes and runs its death script.
	void ForcedKillUnit(CUnit* attacker, bool selfDestruct, bool reclaimed, int weaponDefID);
	/// The death script's end: the unit may be deleted and leaves a wreck of `wreckLevel` - 1
	/// (none below 0).
	void DeathScriptFinished(int wreckLevel)
	{
		deathScriptFinished = true;
		delayedWreckLevel = wreckLevel;
	}
	/// Asks the feature handler for the unit's wreck, `level` steps down its chain.
	CFeature* CreateWreck(int level, int smokeTime);
	bool IsIdle() const;
	bool FloatOnWater() const;
	bool UsingScriptMoveType() const { return prevMoveType != nullptr; }

	// The writers of the fields a resting ground unit's move passes read besides its place
	// (CSolidObject's setters): each wakes the rest flag (RestAwake). The layer check refuses
	// direct writes of these fields elsewhere.
	void SetUnitDef(const UnitDef* ud)
	{
		WakeRest();
		gs->NoteSearchedWrite();
		unitDef = ud;
	}
	void SetTransporter(CUnit* t)
	{
		WakeRest();
		gs->NoteSearchedWrite();
		transporter = t;
	}
	void SetFpsControlPlayer(CPlayer* p)
	{
		WakeRest();
		fpsControlPlayer = p;
	}
	void SetMoveType(AMoveType* mt)
	{
		WakeRest();
		moveType = mt;
	}
	void SetPrevMoveType(AMoveType* mt)
	{
		WakeRest();
		prevMoveType = mt;
	}
	void SetDead()
	{
		WakeRest();
		gs->NoteSearchedWrite();
		isDead = true;
	}
	void SetBeingBuilt(bool b)
	{
		WakeRest();
		beingBuilt = b;
	}
	void SetUpright(bool b)
	{
		WakeRest();
		upright = b;
	}
	void SetStunnedState(bool b)
	{
		WakeRest();
		stunned = b;
	}
	void SetRequestRemoveUnloadTransportId(bool b)
	{
		WakeRest();
		requestRemoveUnloadTransportId = b;
	}
	void SetUnloadingTransportId(int id)
	{
		WakeRest();
		unloadingTransportId = id;
	}
	void SetLoadingTransportId(int id)
	{
		WakeRest();
		loadingTransportId = id;
	}

	// Visibility per ally team (rts/Sim/Units/UnitLos.cpp).
	/// Merges the bits into the ally team's entry, sending the sight and radar events of
	/// the bits that changed; then keeps only `newStatus`'s bits (unless a call-in changed them).
	void SetLosStatus(int allyTeam, unsigned short newStatus);
	/// The entry the line-of-sight handler's coverage gives, masked bits kept. Reads only.
	unsigned short CalcLosStatus(int allyTeam) const;
	/// Writes the ally team's entry as it stands, without events: the one writer of
	/// `losStatus`, which keeps the counts of seen units.
	void StoreLosStatus(int allyTeam, uint8_t bits)
	{
		uint8_t& entry = losStatus.entries[static_cast<std::size_t>(allyTeam)];
		if (CountedAllyTeam() != NotCounted && SeenIn(entry) != SeenIn(bits))
			seenCounts[static_cast<std::size_t>(allyTeam)][losCountedAllyTeam] += SeenIn(bits) ? 1 : -1;
		if (entry != bits)
			gs->NoteSearchedWrite();
		entry = bits;
	}
	/// Counts the unit's entries under the ally team whose quad lists hold it (the quad
	/// field calls it where it lists the unit, NotCounted where it drops it); nothing when
	/// that is already so. Inline: the quad field links no unit code.
	void CountSeenUnder(int allyTeam)
	{
		static_assert(MAX_TEAMS <= NotCounted);
		const uint8_t key = (allyTeam >= 0 && allyTeam < MAX_TEAMS) ? static_cast<uint8_t>(allyTeam) : NotCounted;
		const uint8_t counted = CountedAllyTeam();
		if (key == counted)
			return;
		if (counted != NotCounted)
			ChangeSeenCounts(counted, -1);
		losCountedAllyTeam = key;
		losCountedEpoch = seenCountsEpoch;
		if (key != NotCounted)
			ChangeSeenCounts(key, 1);
	}
	/// Forgets every count. The world calls it where it builds and tears down its units:
	/// counts a world left behind (a unit whose memory went without its teardown) would
	/// otherwise stay in the next world of the process.
	static void ResetSeenCounts()
	{
		seenCounts = {};
		// A unit still counted from before takes nothing back from the new counts.
		++seenCountsEpoch;
	}
	/// Whether any unit that `allyTeamOf` lists in the quad field is in sight or on radar
	/// of `seer`. False only when none is.
	static bool AnySeenBy(int seer, int allyTeamOf)
	{
		return seenCounts[static_cast<std::size_t>(seer)][static_cast<std::size_t>(allyTeamOf)] != 0;
	}
	/// Recomputes the entries of ally teams 0 .. numAllyTeams - 1 whose mask bits are not all set.
	void UpdateLosStatuses(int numAllyTeams);
	/// Whether UpdateLosStatuses would change an entry now (so store and send anything).
	bool LosStatusesChange(int numAllyTeams) const;
	/// The radar position error the ally team sees on the unit.
	float3 GetErrorVector(int allyTeam) const;
	/// Forgets what ties the unit to its old allies: their attacks on it, its attacks on its
	/// new allies and its orders.
	void ChangeTeamReset();
	/// A neutral unit stops being the unit target of every unit depending on it.
	void SetNeutral(bool value);
	void SetLeavesGhost(bool value, bool leaveDeadGhost);

	// The per-frame and slow updates (rts/Sim/Units/UnitUpdate.cpp).
	/// Advances the radar position error (first argument) and counts down to a new drift
	/// direction drawn from the synced generator (second argument).
	void UpdatePosErrorParams(bool updateError, bool updateDelta);
	void CalculateTerrainType();
	/// With the stun check, Lua alone decides; otherwise the closest enemy within the
	/// decloak distance is offered to it.
	bool GetNewCloakState(bool checkStun);
	void SlowUpdateCloak(bool checkStun);
	/// Decloaks for the object or weapon when Lua allows; false when it does not.
	bool ScriptDecloak(const CSolidObject* object, const CWeapon* weapon);
	void SlowUpdateKamikaze(bool scanForTargets);
	/// Whether weapons may be updated: forced, or allowed and not held, dead, built or stunned.
	/// Inline: the weapon passes ask for every unit each frame.
	bool CanUpdateWeapons() const
	{
		return forceUseWeapons || (allowUseWeapons && !onTempHoldFire && !isDead && !beingBuilt && !stunned);
	}
	/// A builder holds its fire while it works, when Lua agrees; drops the attack target.
	void TempHoldFire(int cmdID);
	/// Rolls the resource statistics: shown = the last two slow-update intervals.
	void UpdateResources();

	// Damage, death and experience (rts/Sim/Units/UnitDamage.cpp).
	/// Applies the final damage to health or paralysis; `damage` and `expFactor` are updated.
	void ApplyDamage(CUnit* attacker, const DamageArray& damages, float& damage, float& expFactor);
	/// The damage factor of a hit from the unit direction `dir` (towards the attacker).
	float GetFlankingDamageBonus(const float3& dir);
	/// Adds experience (never below 0; non-finite gains are ignored) and its effects.
	void AddExperience(float gain);
	void SetLastAttacker(CUnit* attacker);
	/// Sends the stunned event on every call, also when the value does not change.
	void SetStunned(bool value);
	void DoSeismicPing(float pingSize);

	// Resources and build progress (rts/Sim/Units/UnitResources.cpp).
	bool UseMetal(float amount);
	bool UseEnergy(float amount);
	void AddMetal(float amount, bool useIncomeMultiplier = true);
	void AddEnergy(float amount, bool useIncomeMultiplier = true);
	/// False when the harvest storage was already full.
	bool AddHarvestedMetal(float amount);
	bool HaveResources(const SResourcePack& res) const;
	void AddResources(const SResourcePack& res, bool useIncomeMultiplier = true);
	/// Replaces the storage the unit adds to its team's.
	void SetStorage(const SResourcePack& newStorage);
	/// A finished unit turns back into a nanoframe; nothing when it is one already.
	void TurnIntoNanoframe();
	/// Records the only builder of a unit whose definition cannot be assisted.
	bool SetSoloBuilder(CUnit* builder, const UnitDef* def);

	void UpdateWeapons();
	/// Whether UpdateWeapons would change nothing now (every weapon says so; the unit's
	/// own target counts in each).
	bool WeaponsRest() const;
	/// The unit handler's weapon pass visits the unit again: a target or a salvo begins.
	void WakeWeaponUpdate() const;
	void SlowUpdateWeapons();
	/// Touches only this unit's weapons: safe on pool threads for distinct units. A sleeping
	/// unit whose last full turn changed no vector, and whose pieces no one recomposed since,
	/// steps its weapons' error vectors only (WeaponVectorsKept) when terrainSame says that the
	/// synced terrain is the one of the pass before; test and debug builds check the vectors.
	void UpdateWeaponVectors(bool terrainSame = false);
	/// Places carried units on their transport's pieces after the scripts' tick.
	void UpdateTransportees();
	/// Reports a changed terrain type to the script.
	void UpdateTerrainType();

	// Transport attachment (rts/Sim/Units/UnitTransport.cpp).
	/// Whether this transport may load the unit now: room, size, mass, alliance, the ground
	/// at the unit and Lua agreeing; never itself or a carrier of itself.
	bool CanTransport(const CUnit* unit) const;
	/// Takes the passenger on at the script piece (none: negative, and the passenger enters
	/// the void), leaving any other transporter first; without force only when CanTransport.
	/// Refused, even forced, for the unit itself and for a unit that carries this one. A
	/// passenger of this transport only changes its piece (false).
	bool AttachUnit(CUnit* passenger, int piece, bool force);
	/// The bookkeeping of an unload; false, changing nothing, for a unit this transport does
	/// not carry or one being deleted.
	bool DetachUnitCore(CUnit* passenger);
	/// Sets the passenger down where it is; it stops unless it waits.
	bool DetachUnit(CUnit* passenger);
	/// Lets the passenger fall from the transport; it then heads for dropPos.
	bool DetachUnitFromAir(CUnit* passenger, const float3& dropPos);
	/// Starts a fall from the parent's height, facing the parent's direction.
	void Drop(const float3& parentPos, const float3& parentDir, CUnit* parent);
	/// A carried unit died: its room and mass are given back.
	void TransporteeKilled(const CObject* object);
	/// Whether the unit rides, directly or through other transporters, in `unit`.
	bool CarriedBy(const CUnit* unit) const;
	/// Whether this transport may load or set down `unit` at pos; the wanted height of the
	/// transport's attachment point goes to outWantedHeight when given.
	bool CanLoadUnloadAtPos(const float3& pos, const CUnit* unit, float* outWantedHeight = nullptr) const;
	/// The height of the attachment point at which `unit` would stand at pos; whether the
	/// position is allowed goes to outAllowed when given.
	float GetTransporteeWantedHeight(const float3& pos, const CUnit* unit, bool* outAllowed = nullptr) const;
	/// The heading `unit` is set down with.
	short GetTransporteeWantedHeading(const CUnit* unit) const;

	/// Ignored for the unit itself; a null target drops the current one. True when a weapon accepted it.
	bool AttackUnit(CUnit* target, bool isUserTarget, bool wantManualFire, bool fpsMode = false);
	bool AttackGround(const float3& pos, bool isUserTarget, bool wantManualFire, bool fpsMode = false);
	/// Drops the attack target and its death dependence.
	void DropCurrentAttackTarget();
	/// The unit's control group in its team's group handler, or none.
	CGroup* GetGroup() const;
	/// Leaves the current group and, for a group, joins it unless it refuses; with
	/// fromFactory nothing happens unless built units join their factory's group, and with
	/// autoSelect a unit joining the selected group is selected. True when it ends there.
	bool SetGroup(CGroup* group, bool fromFactory = false, bool autoSelect = true);
	/// Being built: always; finished: by a builder of the unit's own team, another team of its
	/// ally team by the rule "allowAllies", another ally team by "allowEnemies".
	bool AllowedReclaim(const CUnit* builder) const;
	/// Turns the wind (x, z, strength) into the heading angle relative to the unit,
	/// in [-pi, pi), and passes it with the strength to the script's wind-changed call-in.
	void UpdateWind(float x, float z, float strength);

protected:
	/// The implementations behind the virtual operations.
	void Destroy();
	void PreInitUnit(const UnitLoadParams& params);
	void PostInitUnit(const CUnit* builder);
	const SolidObjectDef* GetUnitDefAsSolid() const;
	void SetUnitMass(float newMass);
	void ForcedMoveUnit(const float3& newPos);
	void StoreUnitRayPlace() const;
	void ApplyUnitImpulse(const float3& impulse);
	void UpdateUnit();
	void SlowUpdateUnit();
	void FinishBuilding(bool postInit);
	void ActivateUnit();
	void DeactivateUnit();
	bool ChangeUnitTeam(int newTeam, ChangeType type);
	void StopUnitAttackingAllyTeam(int allyTeam);
	void UnitDependentDied(CObject* obj);
	void DoUnitDamage(const DamageArray& damages, const float3& impulse, CUnit* attacker, int weaponDefID,
	                  int projectileID);
	bool AddUnitBuildPower(CUnit* builder, float amount);
	void KillUnitChecked(CUnit* attacker, bool selfDestruct, bool reclaimed, int weaponDefID);
	void DoUnitWaterDamage();
	void UnitIncomingMissile(CMissileProjectile* missile);

private:
	// Pieces of the operations above, in their own source files.
	void UpdatePhysicalStateEvents(uint32_t oldState);
	void SlowUpdateConstructionDecay();
	void SlowUpdateResourceProduction();
	bool BuildStep(CUnit* builder, float amount);
	bool RepairStep(CUnit* builder, float amount);
	bool ReclaimStep(CUnit* builder, float amount);
	void ReleaseTransportees(CUnit* attacker, bool selfDestruct, bool reclaimed);
	/// A passenger of a transport that lets its passengers go when it dies.
	void ReleaseHeld(CUnit* passenger);
	void DeathExplosion(bool selfDestruct);
	/// The room an order's added resources fit into: the harvest storage or the team's.
	SResourcePack ResourceRoom() const;
	bool HasHarvestStorage() const { return harvestStorage.metal != 0.0f || harvestStorage.energy != 0.0f; }
	std::vector<int> DependentUnitIDs() const;

public:
	// The unit lies kilobytes long and every per-frame pass visits all units, so what the
	// passes read of every unit each frame is kept on three cache lines (the component
	// storages make the unit line-aligned): the component pointers and the state flags; the
	// weapons and the target they fall back on; the values the unit update steps, and the
	// last of the rest proof's, the transport ids included (a neighbour's digest reads them).
	const UnitDef* unitDef = nullptr;
	CUnit* transporter = nullptr;
	CPlayer* fpsControlPlayer = nullptr;
	AMoveType* moveType = nullptr;
	CUnitScript* script = nullptr;
	/// The move type that a script move type stands in for; null while none does.
	AMoveType* prevMoveType = nullptr;
	bool activated = false;
	// The unit update's rest proof reads these three with the move type pointer.
	bool isDead = false;
	bool beingBuilt = true;
	bool stunned = false;
	bool armoredState = false;
	bool stealth = false;
	bool sonarStealth = false;
	bool inBuildStance = false;
	bool useHighTrajectory = false;
	bool onTempHoldFire = false;
	bool forceUseWeapons = false;
	bool allowUseWeapons = true;
	bool deathScriptFinished = false;
	bool neutral = false;
	bool upright = true;
	bool groundLevelled = true;
	bool isCloaked = false;
	bool wantCloak = false;
	bool leavesGhost = false;
	bool noMinimap = false;
	bool leaveTracks = false;
	bool isSelected = false;
	bool noGroup = false;
	bool requestRemoveUnloadTransportId = false;

	std::vector<CWeapon*> weapons;
	SWeaponTarget curTarget;

private:
	// What the per-frame update adds up every frame. A unit that the update leaves alone
	// (see CUnitHandler::UnitUpdatePass) keeps the values of its last update here and the
	// handler counts the turns it skipped: the accessors replay them, step by step as the
	// update would have made them, so every read gets the same bits; ApplySkippedUpdates
	// stores them, and must come before any write of these or of the steps' addends.
	float3 posErrorVector;
	float3 posErrorDelta;
	uint32_t restTime = 0;
	float recentDamage = 0.0f;
	float flankingBonusMobility = 10.0f;
	float flankingBonusMobilityAdd = 0.01f;

public:
	float3 GetPosErrorVector() const;
	const float3& GetPosErrorDelta() const { return posErrorDelta; }
	uint32_t GetRestTime() const;
	float GetRecentDamage() const;
	float GetFlankingBonusMobility() const;
	float GetFlankingBonusMobilityAdd() const { return flankingBonusMobilityAdd; }
	/// Each setter first stores the skipped updates' values.
	void SetPosErrorParams(const float3& vector, const float3& delta);
	void SetFlankingBonusMobilityAdd(float add);
	void SetRecentDamage(float damage);
	/// Stores the values of the update turns the unit skipped (main thread).
	void ApplySkippedUpdates();
	/// The unit's slot of the unit handler's packed places.
	std::size_t PlaceSlot() const { return Slot(); }
	/// Asks for the line of the values the update steps, for writing (a hint).
	void PrefetchUpdateValues() const { __builtin_prefetch(&posErrorVector, 1); }

	int unloadingTransportId = -1;
	int loadingTransportId = -1;
	CWeapon* shieldWeapon = nullptr;
	CWeapon* stockpileWeapon = nullptr;

	/// The previous-frame rotation as last made, a line of its own: the pre-frame pass
	/// fetches it ahead by its address.
	SRotationMemo rotationMemo;

	// The sight pass reads the instance slots and the sensor radii of every unit each frame,
	// besides the flags, `allyteam` and `midPos`: they sit on the two lines after the memo,
	// near the others, rather than two pages further on.
	/// The unit's sensor instance of each line-of-sight type; written only by the LOS handler.
	std::array<SLosInstance*, NumLosTypes> los = {};
	const DynDamageArray* selfdExpDamages = nullptr;
	int realLosRadius = 0;
	int realAirLosRadius = 0;
	int losRadius = 0;
	int airLosRadius = 0;
	int radarRadius = 0;
	int sonarRadius = 0;
	int jammerRadius = 0;
	int sonarJamRadius = 0;
	int seismicRadius = 0;
	std::vector<TransportedUnit> transportedUnits;
	const DynDamageArray* deathExpDamages = nullptr;
	CUnit* soloBuilder = nullptr;
	CUnit* lastAttacker = nullptr;
	CCommandAI* commandAI = nullptr;

	/// The alignment belongs to the type, so that the class registry's self-test counts the
	/// padding before a buffer as nobody's member. Line-aligned: the components, and the
	/// sight entries after them, then start on a line whatever the fields before them.
	template <std::size_t Bytes> struct alignas(64) SComponentStorage : std::array<std::byte, Bytes> {};
	SComponentStorage<UnitScriptBytes> usMemBuffer = {};
	SComponentStorage<MoveTypeBytes> amtMemBuffer = {};
	SComponentStorage<ScriptMoveTypeBytes> smtMemBuffer = {};
	SComponentStorage<CommandAIBytes> caiMemBuffer = {};

	// Right after the line-sized storages, so on a line start: the sight pass reads the
	// entries of every unit each frame, and up to 64 ally teams then take one line.
	CUnitLosEntries losStatus;
	/// The ally team the entries are counted under; NotCounted before the quad field lists it.
	uint8_t losCountedAllyTeam = NotCounted;
	/// The reset of the counts that `losCountedAllyTeam` was counted after.
	uint32_t losCountedEpoch = 0;
	std::array<uint32_t, 8> posErrorMask;
	/// Indices of the quads whose unit lists hold this unit (kept by the quad field).
	std::vector<int> quads;
	std::array<CMissileProjectile*, MaxIncomingMissiles> incomingMissiles = {};

	float3 lastMuzzleFlameDir = {0.0f, 1.0f, 0.0f};
	float3 flankingBonusDir = {1.0f, 0.0f, 0.0f};

	int featureDefID = -1;
	float power = 100.0f;
	float buildProgress = 0.0f;
	float paralyzeDamage = 0.0f;
	float captureProgress = 0.0f;
	float experience = 0.0f;
	float limExperience = 0.0f;
	float terraformLeft = 0.0f;
	float repairAmount = 0.0f;
	int lastAttackFrame = -200;
	int lastFireWeapon = 0;
	int lastNanoAdd;
	int lastFlareDrop = 0;
	int transportCapacityUsed = 0;
	float transportMassUsed = 0.0f;
	int delayedWreckLevel = -1;
	float reloadSpeed = 1.0f;
	float maxRange = 0.0f;
	float lastMuzzleFlameSize = 0.0f;
	int armorType = 0;
	int category = 0;
	int mapSquare = -1;
	float seismicSignature = 0.0f;
	float decloakDistance = 0.0f;

	SResourcePack resourcesCondUse;
	SResourcePack resourcesCondMake;
	SResourcePack resourcesUncondUse;
	SResourcePack resourcesUncondMake;
	SResourcePack resourcesUse;
	SResourcePack resourcesMake;
	SResourcePack resourcesUseI;
	SResourcePack resourcesMakeI;
	SResourcePack resourcesUseOld;
	SResourcePack resourcesMakeOld;
	SResourcePack storage;
	SResourcePack harvestStorage;
	SResourcePack harvested;
	SResourcePack cost = {100.0f, 0.0f};
	float metalExtract = 0.0f;
	float buildTime = 100.0f;

	int fireState = FIRESTATE_FIREATWILL;
	int moveState = MOVESTATE_MANEUVER;
	float fallSpeed = 0.2f;
	int flankingBonusMode = 0;
	float flankingBonusAvgDamage = 1.4f;
	float flankingBonusDifDamage = 0.5f;
	float armoredMultiple = 1.0f;
	float curArmorMultiple = 1.0f;
	int nextPosErrorUpdate = 1;
	int lastTerrainType = -1;
	int curTerrainType = 0;
	int selfDCountdown = 0;
	int cegDamage = 0;

	float iconRadius = 0.0f;
	std::string definedIconName;
	uint64_t currentIconIndex = ~uint64_t(0);
	int64_t customIconIndex = -1;
	bool drawIcon = true;

private:
	static bool SeenIn(uint8_t entry) { return (entry & (LOS_INLOS | LOS_INRADAR)) != 0; }
	/// The ally team the entries count under; NotCounted too for a unit counted before the
	/// last reset of the counts.
	uint8_t CountedAllyTeam() const
	{
		return (losCountedEpoch == seenCountsEpoch) ? losCountedAllyTeam : NotCounted;
	}
	/// Adds (or takes back) the unit's entries to the counts of ally team `allyTeamOf`.
	void ChangeSeenCounts(int allyTeamOf, int delta) const
	{
		for (std::size_t a = 0; a < losStatus.size(); ++a) {
			if (SeenIn(losStatus[a]))
				seenCounts[a][static_cast<std::size_t>(allyTeamOf)] += delta;
		}
	}

	/// Per seeing ally team, per ally team of the seen units: how many units the quad
	/// field lists are in sight or on radar. Main thread only, as the entries' writes.
	inline static std::array<std::array<int32_t, MAX_TEAMS>, MAX_TEAMS> seenCounts = {};
	/// Bumped by every reset of the counts.
	inline static uint32_t seenCountsEpoch = 0;
};
