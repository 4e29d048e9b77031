// The game's rules: which path finder runs, how units collide, guard, build,
// reclaim, repair, resurrect, capture and gain experience, what transports
// carry, how sensors and feature visibility work, and how much memory Lua may
// use. One instance, `modInfo`, reset to the engine defaults at start-up and
// before a reload, filled from "gamedata/modrules.lua" when a game is built
// (the loading thread) and read-only, without locks, afterwards. Synced.
#pragma once

#include "Sim/Teams/Resource.h"

#include <limits>
#include <string>

class LuaTable;

class CModInfo {
public:
	/// The engine defaults for every rule (the initialisers below), empty archive texts, and
	/// the default Lua allocation limit.
	void ResetState();
	/// Reads the archive's texts and its rules file. Throws content_error when the file
	/// fails to run or a rule is out of bounds.
	void Init(const std::string& modFileName);

	// the game archive
	std::string filename;
	std::string humanName;
	std::string humanNameVersioned;
	std::string shortName;
	std::string version;
	std::string mutator;
	std::string description;

	// movement
	bool allowAirPlanesToLeaveMap = true;
	bool allowAircraftToHitGround = true;
	bool allowPushingEnemyUnits = false;
	bool allowCrushingAlliedUnits = false;
	bool allowUnitCollisionDamage = false;
	bool allowUnitCollisionOverlap = true;
	bool allowSepAxisCollisionTest = false;
	bool allowGroundUnitGravity = false;
	bool allowHoverUnitStrafing = false;
	float maxCollisionPushMultiplier = std::numeric_limits<float>::infinity();
	/// Frames between collision-map updates, 1..15.
	int unitQuadPositionUpdateRate = 3;
	/// Frames between obstacle-avoidance updates, 1..15.
	int groundUnitCollisionAvoidanceUpdateRate = 3;

	// guard; the three proximity values are squared distances
	float guardRecalculateThreshold = 100.0f * 100.0f;
	float guardStoppedProximityGoal = 50.0f * 50.0f;
	float guardStoppedExtraDistance = 100.0f;
	float guardMovingProximityGoal = 150.0f * 150.0f;
	float guardMovingIntervalMultiplier = 0.0f;
	float guardInterceptionLimit = 0.0f;

	// construction
	bool constructionDecay = true;
	int constructionDecayTime = 199; ///< frames
	float constructionDecaySpeed = 0.03f;
	bool insertBuiltUnitMoveCommand = true;

	float debris = 50.0f;

	// reclaim
	int multiReclaim = 0;
	int reclaimMethod = 1;
	int reclaimUnitMethod = 1;
	SResourcePack reclaimUnitEnergyCostFactor{0.0f, 0.0f};
	SResourcePack reclaimUnitEfficiency{1.0f, 0.0f};
	SResourcePack reclaimFeatureEnergyCostFactor{0.0f, 0.0f};
	bool reclaimUnitDrainHealth = true;
	bool reclaimAllowEnemies = true;
	bool reclaimAllowAllies = true;

	SResourcePack repairEnergyCostFactor{0.0f, 0.0f};
	SResourcePack resurrectEnergyCostFactor{0.0f, 0.5f};
	SResourcePack captureEnergyCostFactor{0.0f, 0.0f};

	// experience
	float experienceMult = 1.0f;
	float powerScale = 1.0f;
	float healthScale = 0.7f;
	float reloadScale = 0.4f;
	float experienceGrade = 0.0f;

	// paralyze
	float paralyzeDeclineRate = 40.0f;
	bool paralyzeOnMaxHealth = true;

	// transportability
	bool transportGround = true;
	bool transportHover = false;
	bool transportShip = false;
	bool transportAir = false;
	bool targetableTransportedUnits = false;

	// fireAtDead
	bool fireAtKilled = false;
	bool fireAtCrashing = false;

	// flankingBonus
	int flankingBonusDefaultMode = 1;
	float flankingBonusDefaultMax = 1.9f;
	float flankingBonusDefaultMin = 0.9f;

	// sensors
	int losMipLevel = 1;   ///< 0..6
	int airMipLevel = 1;   ///< 0..30
	int radarMipLevel = 2; ///< 0..6
	bool requireSonarUnderWater = true;
	bool alwaysVisibleOverridesCloaked = false;
	bool decloakRequiresLineOfSight = false;
	bool separateJammers = true;

	/// 0..3; 3: features always visible.
	int featureVisibility = 3;

	// path finding
	/// 0 hierarchical, 1 quad-tree, -1 none.
	int pathFinderSystem = 0;
	int pfRepathDelayInFrames = 60;
	int pfRepathMaxRateInFrames = 150;
	float pfRawMoveSpeedThreshold = 0.0f;
	int qtMaxNodesSearched = 8192;
	float qtMaxNodesSearchedRelativeToMapOpenNodes = 0.25f;
	float qtRefreshPathMinDist = 512.0f;
	float pathFinderRawDistMult = 1.25f;
	float pathFinderUpdateRateScale = 1.0f;

	bool enableSmoothMesh = true;
	int smoothMeshResDivider = 2;
	int smoothMeshSmoothRadius = 40;
	/// A power of two, 8..1024 world units.
	int quadFieldQuadSizeInElmos = 128;

	bool nativeExcessSharing = true;
	bool allowTake = true;
	bool allowEnginePlayerlist = true;

	int windChangeReportPeriod = 450; ///< frames
	bool useStartPositionSelecter = true;

private:
	void ReadArchiveInfo(const std::string& modFileName);
	void ReadRules(const LuaTable& root);
	void ReadLuaAllocLimit(const LuaTable& system);
	void ReadGuardAndConstruction(const LuaTable& root);
	void ReadResourceRules(const LuaTable& root);
	void ReadUnitRules(const LuaTable& root);
	void ReadSensors(const LuaTable& root);
	void Validate() const;
	void Clamp();
};

extern CModInfo modInfo;
