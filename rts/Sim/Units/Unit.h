// One unit of the simulation: a solid object with a definition, a team, and
// the components it owns inside its own storage (move type, script move type,
// command AI, script) besides its weapons. Units are allocated in the unit
// handler's pool and created in two phases (PreInit, PostInit) by the unit
// loader; the unit handler updates and deletes them. Synced; main thread only,
// except UpdateWeaponVectors, which pool threads run for distinct units.
#pragma once

#include "Sim/GlobalConstants.h"
#include "Sim/Objects/SolidObject.h"
#include "Sim/Teams/Resource.h"
#include "Sim/Weapons/WeaponTarget.h"
#include "System/Matrix44f.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class AMoveType;
class CCommandAI;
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

class CUnit : public CSolidObject {
	CR_DECLARE(CUnit)
public:
	/// Byte sizes of the inline component storages; each kind's placement checks its class fits.
	static constexpr std::size_t UnitScriptBytes = 256;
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
	int GetBlockingMapID() const override { return id; }
	/// Also corrects a carrying transport's mass by the difference.
	void SetMass(float newMass) override { SetUnitMass(newMass); }
	void UpdatePhysicalState(float eps) override { UpdatePhysicalStateBase(eps); }
	/// The unit's world matrix: axes -rightdir, updir, frontdir and the position.
	CMatrix44f GetTransformMatrix(bool synced, bool fullRead) const override
	{
		(void)synced;
		(void)fullRead;
		return CMatrix44f(pos, -static_cast<float3>(rightdir), updir, frontdir);
	}
	/// Moves the unit; its blocking follows.
	void ForcedMove(const float3& newPos) override { ForcedMoveUnit(newPos); }
	/// A unit that the unit attacks dies: the attack target goes.
	void DependentDied(CObject* obj) override
	{
		if (curTarget.type == SWeaponTarget::Unit && curTarget.unit == obj)
			curTarget = SWeaponTarget();
	}

	virtual void Update() { ++restTime; }
	virtual void SlowUpdate() { SlowUpdateUnit(); }
	virtual void FinishedBuilding(bool postInit) { FinishBuilding(postInit); }
	virtual void Activate() { ActivateUnit(); }
	virtual void Deactivate() { DeactivateUnit(); }
	/// Moves the unit to another team: false for a dead unit; otherwise the old team
	/// loses it and the new team gains it (given or captured), the unit takes the new
	/// team's ally team and the unit handler's team lists follow.
	virtual bool ChangeTeam(int newTeam, ChangeType type) { return ChangeUnitTeam(newTeam, type); }

	/// Destroys the script (unless shared) and leaves the null script in its place.
	void DeleteScript();
	void EnableScriptMoveType();
	void DisableScriptMoveType();
	void ChangeLos(int losRad, int airRad)
	{
		losRadius = losRad;
		airLosRadius = airRad;
	}
	/// Kills the unit at once: nothing when it is already dead. The unit-destroyed
	/// event names the attacker and the weapon definition id (negative for a cause).
	/// Until death scripts and explosions exist, every death finishes at once.
	void ForcedKillUnit(CUnit* attacker, bool selfDestruct, bool reclaimed, int weaponDefID);
	bool IsIdle() const;
	bool FloatOnWater() const;
	bool UsingScriptMoveType() const { return prevMoveType != nullptr; }

	/// Refreshes what ally team `allyTeam` knows of the unit.
	void UpdateLosStatus(int allyTeam)
	{
		// What other ally teams see arrives with line of sight; one's own sees everything.
		if (allyTeam == allyteam)
			losStatus[allyTeam] = 0xFF;
	}
	void UpdateWeapons();
	void SlowUpdateWeapons();
	/// Touches only this unit's weapons: safe on pool threads for distinct units.
	void UpdateWeaponVectors();
	/// Places carried units on their transport after the scripts' tick.
	void UpdateTransportees()
	{
		for (const TransportedUnit& tu : transportedUnits)
			tu.unit->PlaceOnTransport(pos);
	}
	/// Reports a changed terrain type to the script.
	void UpdateTerrainType();

	// The attack orders of the command AI. Until weapons take targets, the unit keeps the
	// target itself and every weapon counts as accepting it.
	/// Ignored for the unit itself; a null target drops the current one. True when a weapon accepted it.
	bool AttackUnit(CUnit* target, bool isUserTarget, bool wantManualFire, bool fpsMode = false);
	bool AttackGround(const float3& pos, bool isUserTarget, bool wantManualFire, bool fpsMode = false);
	/// Drops the attack target and its death dependence.
	void DropCurrentAttackTarget();
	/// The unit's control group; none until groups exist.
	const void* GetGroup() const { return nullptr; }
	/// Being built: always; finished: by a builder of the unit's own team (other teams by the mod rules).
	bool AllowedReclaim(const CUnit* builder) const;
	/// Turns the wind (x, z, strength) into the heading angle relative to the unit,
	/// in [-pi, pi), and passes it with the strength to the script's wind-changed call-in.
	void UpdateWind(float x, float z, float strength);

protected:
	void PlaceOnTransport(const float3& transportPos);
	/// The implementations behind the virtual operations.
	void Destroy();
	void PreInitUnit(const UnitLoadParams& params);
	void PostInitUnit(const CUnit* builder);
	const SolidObjectDef* GetUnitDefAsSolid() const;
	void SetUnitMass(float newMass);
	void ForcedMoveUnit(const float3& newPos);
	void SlowUpdateUnit();
	void FinishBuilding(bool postInit);
	void ActivateUnit();
	void DeactivateUnit();
	bool ChangeUnitTeam(int newTeam, ChangeType type);

public:
	const UnitDef* unitDef = nullptr;
	CWeapon* shieldWeapon = nullptr;
	CWeapon* stockpileWeapon = nullptr;
	const DynDamageArray* selfdExpDamages = nullptr;
	const DynDamageArray* deathExpDamages = nullptr;
	CUnit* soloBuilder = nullptr;
	CUnit* lastAttacker = nullptr;
	CUnit* transporter = nullptr;
	CPlayer* fpsControlPlayer = nullptr;
	AMoveType* moveType = nullptr;
	AMoveType* prevMoveType = nullptr;
	CCommandAI* commandAI = nullptr;
	CUnitScript* script = nullptr;
	SWeaponTarget curTarget;

	alignas(16) std::array<std::byte, UnitScriptBytes> usMemBuffer = {};
	alignas(16) std::array<std::byte, MoveTypeBytes> amtMemBuffer = {};
	alignas(16) std::array<std::byte, ScriptMoveTypeBytes> smtMemBuffer = {};
	alignas(16) std::array<std::byte, CommandAIBytes> caiMemBuffer = {};

	std::vector<CWeapon*> weapons;
	/// The unit's sensor instance of each line-of-sight type; written only by the LOS handler.
	std::array<SLosInstance*, NumLosTypes> los = {};
	std::array<uint8_t, MAX_TEAMS> losStatus = {};
	std::array<uint32_t, 8> posErrorMask;
	/// Indices of the quads whose unit lists hold this unit (kept by the quad field).
	std::vector<int> quads;
	std::vector<TransportedUnit> transportedUnits;
	std::array<CMissileProjectile*, MaxIncomingMissiles> incomingMissiles = {};

	float3 lastMuzzleFlameDir = {0.0f, 1.0f, 0.0f};
	float3 flankingBonusDir = {1.0f, 0.0f, 0.0f};
	float3 posErrorVector;
	float3 posErrorDelta;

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
	int loadingTransportId = -1;
	int unloadingTransportId = -1;
	bool requestRemoveUnloadTransportId = false;
	int transportCapacityUsed = 0;
	float transportMassUsed = 0.0f;
	int delayedWreckLevel = -1;
	uint32_t restTime = 0;
	float reloadSpeed = 1.0f;
	float maxRange = 0.0f;
	float lastMuzzleFlameSize = 0.0f;
	int armorType = 0;
	int category = 0;
	int mapSquare = -1;
	int realLosRadius = 0;
	int realAirLosRadius = 0;
	int losRadius = 0;
	int airLosRadius = 0;
	int radarRadius = 0;
	int sonarRadius = 0;
	int jammerRadius = 0;
	int sonarJamRadius = 0;
	int seismicRadius = 0;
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
	float recentDamage = 0.0f;

	int fireState = FIRESTATE_FIREATWILL;
	int moveState = MOVESTATE_MANEUVER;
	float fallSpeed = 0.2f;
	int flankingBonusMode = 0;
	float flankingBonusMobility = 10.0f;
	float flankingBonusMobilityAdd = 0.01f;
	float flankingBonusAvgDamage = 1.4f;
	float flankingBonusDifDamage = 0.5f;
	float armoredMultiple = 1.0f;
	float curArmorMultiple = 1.0f;
	int nextPosErrorUpdate = 1;
	int lastTerrainType = -1;
	int curTerrainType = 0;
	int selfDCountdown = 0;
	int cegDamage = 0;

	bool activated = false;
	bool isDead = false;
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
	bool beingBuilt = true;
	bool upright = true;
	bool groundLevelled = true;
	bool isCloaked = false;
	bool wantCloak = false;
	bool leavesGhost = false;
	bool noMinimap = false;
	bool leaveTracks = false;
	bool isSelected = false;
	bool noGroup = false;

	float iconRadius = 0.0f;
	std::string definedIconName;
	uint64_t currentIconIndex = ~uint64_t(0);
	int64_t customIconIndex = -1;
	bool drawIcon = true;
	bool stunned = false;
};
