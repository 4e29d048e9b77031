// Read-only definition of one unit type, built from its entry of the game's
// "UnitDefs" table while the game loads and owned by the unit definition
// handler, which keeps them all in one array indexed by id. Read by every
// simulation subsystem afterwards; only the no-cost switch, the decoy and
// sanitising passes and the explosion-generator ids change it later. Synced.
#pragma once

#include "Sim/Objects/SolidObjectDef.h"
#include "Sim/Rules/GuiSoundSet.h"
#include "Sim/Teams/Resource.h"
#include "Sim/Units/UnitDefWeapon.h"
#include "Sim/Units/YardmapStates.h"
#include "System/HashMap.h"
#include "System/SyncedHash.h"
#include "System/float3.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class LuaTable;
struct WeaponDef;

struct UnitDef : public SolidObjectDef {
public:
	static constexpr int MaxWeapons = 32;
	static constexpr int MaxCEGTags = 32;
	static constexpr int CEGTagLength = 64;

	/// The sounds of the unit's events, each a range of the global sound list.
	struct UnitDefSounds {
		GuiSoundSet select;
		GuiSoundSet ok;
		GuiSoundSet arrived;
		GuiSoundSet build;
		GuiSoundSet repair;
		GuiSoundSet working;
		GuiSoundSet underattack;
		GuiSoundSet cant;
		GuiSoundSet activate;
		GuiSoundSet deactivate;
	};

	/// A set of explosion-generator ids, filled in slot order without gaps.
	struct ExpGenIDs {
		int32_t count = 0;
		std::array<int32_t, MaxCEGTags> ids;
		ExpGenIDs() { ids.fill(-1); }
	};
	/// NUL-terminated tag names of at most CEGTagLength - 1 characters.
	using CEGTags = std::array<std::array<char, CEGTagLength>, MaxCEGTags>;

	UnitDef() = default;
	/// Builds the definition of one "UnitDefs" entry; `name` is the lower-cased key, `id`
	/// its unit-def id. Throws content_error for invalid basic numbers, an unknown movement
	/// class or a footprint wider than any map.
	UnitDef(const LuaTable& udTable, const std::string& unitName, int id);
	UnitDef(const UnitDef&) = default;
	UnitDef(UnitDef&&) = default;
	UnitDef& operator=(const UnitDef&) = default;
	UnitDef& operator=(UnitDef&&) = default;
	~UnitDef() override = default;

	/// With true, saves the real costs and replaces them (costs 1, upkeep 0, build time 10);
	/// with false, restores the saved ones. Callers alternate the two.
	void SetNoCost(bool noCost);

	void AddModelExpGenID(unsigned int genID) { AddExpGenID(modelExpGenIDs, genID); }
	void AddPieceExpGenID(unsigned int genID) { AddExpGenID(pieceExpGenIDs, genID); }
	void AddCrashExpGenID(unsigned int genID) { AddExpGenID(crashExpGenIDs, genID); }

	/// Fills the weapon slots and the weapon summaries from a "weapons" table.
	void ParseWeaponsTable(const LuaTable& weaponsTable);
	/// Builds `yardmap` (xsize * zsize squares) from a yard-map text; sets needGeo.
	void CreateYardMap(std::string yardMapStr);
	/// Whether the weapon in `slot` drops bombs; the slot must hold a weapon.
	bool HasBomberWeapon(unsigned int slot) const;

	bool IsTransportUnit() const { return (transportCapacity > 0 && transportMass > 0.0f); }
	bool IsImmobileUnit() const { return (pathType == -1 && !canFly && speed <= 0.0f); }
	bool IsBuilderUnit() const { return (builder && buildSpeed > 0.0f && buildDistance > 0.0f); }
	bool IsStaticBuilderUnit() const { return (IsBuilderUnit() && IsImmobileUnit()); }
	bool IsMobileBuilderUnit() const { return (IsBuilderUnit() && !IsImmobileUnit()); }
	bool IsExtractorUnit() const { return (extractsMetal > 0.0f && extractRange > 0.0f); }
	bool IsGroundUnit() const { return (pathType != -1 && !canFly); }
	bool IsAirUnit() const { return (pathType == -1 && canFly); }
	bool IsBuildingUnit() const { return (IsImmobileUnit() && !yardmap.empty()); }
	bool IsFactoryUnit() const { return (IsBuilderUnit() && IsBuildingUnit()); }
	bool IsHoveringAirUnit() const { return (IsAirUnit() && (IsBuilderUnit() || IsTransportUnit() || hoverAttack)); }
	bool IsStrafingAirUnit() const { return (IsAirUnit() && !(IsBuilderUnit() || IsTransportUnit() || hoverAttack)); }
	bool IsFighterAirUnit() const { return (IsStrafingAirUnit() && weapons[0].def != nullptr && !HasBomberWeapon(0)); }
	bool IsBomberAirUnit() const { return (IsStrafingAirUnit() && weapons[0].def != nullptr && HasBomberWeapon(0)); }
	/// Either half of the wind pair counts.
	bool IsWindGeneratorUnit() const { return (windGenerator.metal != 0.0f || windGenerator.energy != 0.0f); }

	int32_t cobID = -1;
	/// The definition this one imitates; owned by the handler.
	const UnitDef* decoyDef = nullptr;

	SResourcePack upkeep;
	SResourcePack resourceMake;
	/// Metal half only: metal made from energy.
	SResourcePack makesResource;

	float buildTime = 0.0f;
	float buildeeBuildRadius = -1.0f;
	float extractsMetal = 0.0f;
	float extractRange = 0.0f;

	/// Energy halves only.
	SResourcePack windGenerator;
	SResourcePack tidalGenerator;
	SResourcePack storage;

	float harvestMetalStorage = 0.0f;
	float harvestEnergyStorage = 0.0f;

	/// Health per 15-frame slow update.
	float autoHeal = 0.0f;
	float idleAutoHeal = 0.0f;
	/// Frames.
	int32_t idleTime = 0;

	float power = 0.0f;
	uint32_t category = 0xFFFFFFFFu;

	/// World units per second.
	float speed = 0.0f;
	float rSpeed = 0.0f;
	float turnRate = 0.0f;
	bool turnInPlace = false;
	float turnInPlaceSpeedLimit = 0.0f;
	float turnInPlaceAngleLimit = 0.0f;

	bool collide = false;

	float sightEmitHeight = 0.0f;
	float radarEmitHeight = 0.0f;
	float sightDistance = 0.0f;
	float airSightDistance = 0.0f;
	int32_t radarDistance = 0;
	int32_t sonarDistance = 0;
	int32_t radarDistanceJam = 0;
	int32_t sonarDistanceJam = 0;
	int32_t seismicDistance = 0;
	float seismicSignature = 0.0f;
	bool stealth = false;
	bool sonarStealth = false;
	bool leavesGhost = false;
	bool buildRange3D = false;

	float buildDistance = 16.0f;
	float buildSpeed = 0.0f;
	float reclaimSpeed = 0.0f;
	float repairSpeed = 0.0f;
	float maxRepairSpeed = 0.0f;
	float resurrectSpeed = 0.0f;
	float captureSpeed = 0.0f;
	float terraformSpeed = 0.0f;

	bool canSubmerge = false;
	bool canFly = false;
	bool floatOnWater = false;
	bool pushResistant = false;
	bool strafeToAttack = false;
	bool stopToAttack = false;

	float minCollisionSpeed = 0.0f;
	float slideTolerance = 0.0f;
	float rollingResistanceCoefficient = 0.0f;
	float groundFrictionCoefficient = 0.0f;
	float atmosphericDragCoefficient = 0.0f;
	float maxHeightDif = 0.0f;
	float waterline = 0.0f;
	float minWaterDepth = 0.0f;
	float maxWaterDepth = 0.0f;
	float upDirSmoothing = 0.0f;
	float separationDistance = 0.0f;

	/// The move definition's path type; -1 without one.
	int32_t pathType = -1;

	float armoredMultiple = 0.0f;
	int32_t armorType = 0;

	int32_t flankingBonusMode = 0;
	float3 flankingBonusDir;
	float flankingBonusMax = 0.0f;
	float flankingBonusMin = 0.0f;
	float flankingBonusMobilityAdd = 0.0f;

	std::string humanName;
	std::string decoyName;
	std::string scriptName;
	std::string description;
	std::string wreckName;
	std::string categoryString;
	std::string buildPic;

	std::array<UnitDefWeapon, MaxWeapons> weapons;
	/// One state per footprint square, row by row along x; empty for non-buildings.
	std::vector<YardmapStates> yardmap;
	uint16_t buildingMask = 1;

	CEGTags modelCEGTags = {};
	CEGTags pieceCEGTags = {};
	CEGTags crashCEGTags = {};
	ExpGenIDs modelExpGenIDs;
	ExpGenIDs pieceExpGenIDs;
	ExpGenIDs crashExpGenIDs;

	/// Build-menu position to unit name as written.
	emilib::HashMap<int, std::string, tarnel::synced_hash<int>> buildOptions;

	/// Owned by the weapon definition handler.
	const WeaponDef* shieldWeaponDef = nullptr;
	const WeaponDef* stockpileWeaponDef = nullptr;
	float maxWeaponRange = 0.0f;
	float maxCoverage = 0.0f;

	const WeaponDef* deathExplosion = nullptr;
	const WeaponDef* selfDExplosion = nullptr;

	std::string iconType;
	int32_t selfDestructCountdown = 0;

	bool builder = false;
	bool activateWhenBuilt = false;
	bool onOffable = false;
	bool fullHealthFactory = false;
	bool factoryHeadingTakeoff = false;
	bool capturable = false;
	bool repairable = false;
	bool canMove = false;
	bool canAttack = false;
	bool canFight = false;
	bool canPatrol = false;
	bool canGuard = false;
	bool canRepeat = false;
	bool canResurrect = false;
	bool canCapture = false;
	bool canCloak = false;
	bool canSelfDestruct = true;
	bool canKamikaze = false;
	bool canRestore = false;
	bool canRepair = false;
	bool canReclaim = false;
	bool canAssist = false;
	bool canBeAssisted = false;
	bool canSelfRepair = false;
	bool canFireControl = false;
	bool canManualFire = false;

	int32_t fireState = 0;
	int32_t moveState = 0;

	float wingDrag = 0.0f;
	float wingAngle = 0.0f;
	float frontToSpeed = 0.0f;
	float speedToFront = 0.0f;
	float myGravity = 0.0f;
	float maxBank = 0.0f;
	float maxPitch = 0.0f;
	float turnRadius = 0.0f;
	float wantedHeight = 0.0f;
	float verticalSpeed = 0.0f;

	bool useSmoothMesh = false;
	bool hoverAttack = false;
	bool airStrafe = false;
	float dlHoverFactor = 0.0f;
	bool bankingAllowed = false;

	float maxAcc = 0.0f;
	float maxDec = 0.0f;
	float maxAileron = 0.0f;
	float maxElevator = 0.0f;
	float maxRudder = 0.0f;
	float crashDrag = 0.0f;
	float loadingRadius = 0.0f;
	float unloadSpread = 0.0f;

	int32_t transportCapacity = 0;
	int32_t transportSize = 0;
	int32_t minTransportSize = 0;
	bool isFirePlatform = false;
	float transportMass = 0.0f;
	float minTransportMass = 0.0f;
	bool holdSteady = false;
	bool releaseHeld = false;
	bool cantBeTransported = false;
	bool transportByEnemy = false;
	int32_t transportUnloadMethod = 0;
	float fallSpeed = 0.0f;
	float unitFallSpeed = 0.0f;

	bool startCloaked = false;
	float cloakCost = 0.0f;
	float cloakCostMoving = 0.0f;
	float decloakDistance = 0.0f;
	bool decloakSpherical = false;
	bool decloakOnFire = false;

	float kamikazeDist = 0.0f;
	bool kamikazeUseLOS = false;
	bool isTargetingUpgrade = false;
	bool needGeo = false;
	bool isFeature = false;
	bool hideDamage = false;
	bool showPlayerName = false;

	int32_t highTrajectoryType = 0;
	uint32_t noChaseCategory = 0;

	UnitDefSounds sounds;

	bool canDropFlare = false;
	float flareReloadTime = 0.0f;
	float flareEfficiency = 0.0f;
	float flareDelay = 0.0f;
	float3 flareDropVector;
	/// Frames.
	int32_t flareTime = 0;
	int32_t flareSalvoSize = 0;
	int32_t flareSalvoDelay = 0;

	bool canLoopbackAttack = false;
	bool levelGround = false;
	bool showNanoFrame = false;
	bool showNanoSpray = false;
	/// Red, green, blue.
	float3 nanoColor;

	int32_t maxThisUnit = 0;

	/// The costs read from the definition, kept for the no-cost switch.
	float realMetalCost = 0.0f;
	float realEnergyCost = 0.0f;
	float realMetalUpkeep = 0.0f;
	float realEnergyUpkeep = 0.0f;
	float realBuildTime = 0.0f;

private:
	static void AddExpGenID(ExpGenIDs& set, unsigned int genID);

	void ParseEconomy(const LuaTable& udTable);
	void ParseHealthAndCosts(const LuaTable& udTable);
	void ParseBuildAbilities(const LuaTable& udTable);
	void ParseAbilities(const LuaTable& udTable);
	void ParseTerrainAndPhysics(const LuaTable& udTable);
	void ParseSpeedsAndOrders(const LuaTable& udTable);
	void ParseFlankingAndArmor(const LuaTable& udTable);
	void ParseSensors(const LuaTable& udTable);
	void ParseCloakAndKamikaze(const LuaTable& udTable);
	void ParseFlightAndTransport(const LuaTable& udTable);
	void ParseAircraftHandling(const LuaTable& udTable);
	void ParseLimitsAndCategories(const LuaTable& udTable);
	void ParseMovementClass(const LuaTable& udTable);
	void ParseExplosions(const LuaTable& udTable);
	void ParsePower(const LuaTable& udTable);
	void ParseFootprintAndYardMap(const LuaTable& udTable);
	void ParseFlares(const LuaTable& udTable);
	void ParseBuildOptionsAndEffects(const LuaTable& udTable);
};
