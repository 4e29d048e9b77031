/*
 * Loads a game's rules into the global modInfo and keeps them within the limits set here. Init
 * drives it: it takes the archive's names, runs gamedata/modrules.lua, copies the resulting tables
 * into members section by section, then rejects or adjusts what is out of range. Each step works
 * on the members the step before it left behind, so the order in Init matters. One rule, the Lua
 * allocation limit, is written to SLuaAllocLimit instead of the object, and both ResetState and
 * the reader treat it separately. Bad content leaves Init as a content_error.
 */
#include "Sim/Rules/ModInfo.h"

#include "LuaHosting/LuaParser.h"
#include "LuaHosting/LuaSetupOptions.h"
#include "LuaHosting/LuaTable.h"
#include "Records/GlobalConstants.h"
#include "System/Exceptions.h"
#include "System/FileSystem/ArchiveScanner.h"
#include "System/Log/ILog.h"
#include "System/TarnelMath.h"
#include "lib/lua/include/LuaUser.h"

#include <fmt/format.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

CModInfo modInfo;

namespace {
constexpr int64_t BytesPerMiB = 1024 * 1024;
// Shared by the LOS and radar levels; the air level has its own, higher bound below.
constexpr int MaxLosMipLevel = 6;
constexpr int MaxAirMipLevel = 30;

/// True for 1, 2, 4, ...; false for 0 and negative values.
bool IsPowerOfTwo(int value)
{
	return value > 0 && (value & (value - 1)) == 0;
}

// The sign is lost: -50 and 50 both give 2500.
float Squared(float value)
{
	return value * value;
}
} // namespace

// Puts every member back to its initial value. The assignment is made in place, so pointers and
// references to the object stay valid.
void CModInfo::ResetState()
{
	*this = CModInfo();
	// The limit is not a member, so the assignment above does not reach it. Without this line an
	// earlier game's limit would stay in force and also serve as the fallback in
	// ReadLuaAllocLimit.
	SLuaAllocLimit::MAX_ALLOC_BYTES = SLuaAllocLimit::DEFAULT_MAX_ALLOC_BYTES;
}

// Does not reset first: a key missing from the rules keeps whatever the member holds, so after an
// earlier Init a call to ResetState is needed to start from the defaults. When this throws, the
// values stored up to that point remain, including the archive names and possibly the Lua
// allocation limit.
void CModInfo::Init(const std::string& modFileName)
{
	ReadArchiveInfo(modFileName);

	LuaParser parser("gamedata/modrules.lua", "Mb", "Mmeb", false, true);
	// the rules may depend on the game's options
	parser.GetTable("Tarnel");
	// Goes into the Tarnel table opened above and must be registered before Execute, because the
	// script runs there and can only call what already exists.
	parser.AddFunc("GetModOptions", LuaSetupOptions::GetModOptions);
	parser.EndTable();
	if (!parser.Execute())
		throw content_error(fmt::format("Failed to load gamedata/modrules.lua: {}", parser.GetErrorLog()));

	ReadRules(parser.GetRoot());
	// Must run before Clamp. Clamping first would turn a quad size of 0 or 3 into 8 and one of
	// 1500 into 1024, and the power-of-two check would then accept them.
	Validate();
	Clamp();
}

// Without an archive scanner only the file name is stored, and the other names keep their current
// values.
void CModInfo::ReadArchiveInfo(const std::string& modFileName)
{
	filename = modFileName;
	if (archiveScanner == nullptr)
		return;

	humanNameVersioned = archiveScanner->GameHumanNameFromArchive(modFileName);
	// The archive data is looked up by the versioned name found just above, not by the file name,
	// so these two calls cannot be swapped.
	const CArchiveScanner::ArchiveData data = archiveScanner->GetArchiveData(humanNameVersioned);
	humanName = data.GetInfoValueString("name_pure");
	shortName = data.GetInfoValueString("shortName");
	version = data.GetInfoValueString("version");
	mutator = data.GetInfoValueString("mutator");
	description = data.GetInfoValueString("description");
}

// Stores the numbers as the script gives them; ranges are dealt with afterwards by Validate and
// Clamp. A new rule with a limited range therefore needs an entry in one of those two as well as a
// read here.
void CModInfo::ReadRules(const LuaTable& root)
{
	// Every read falls back on the current value, so a missing section or key keeps the
	// default; keys are read in a fixed order per section.
	const LuaTable system = root.SubTable("system");
	pathFinderSystem = system.GetInt("pathFinderSystem", pathFinderSystem);
	pathFinderRawDistMult = system.GetFloat("pathFinderRawDistMult", pathFinderRawDistMult);
	pathFinderUpdateRateScale = system.GetFloat("pathFinderUpdateRateScale", pathFinderUpdateRateScale);
	pfRepathDelayInFrames = system.GetInt("pfRepathDelayInFrames", pfRepathDelayInFrames);
	pfRepathMaxRateInFrames = system.GetInt("pfRepathMaxRateInFrames", pfRepathMaxRateInFrames);
	pfRawMoveSpeedThreshold = system.GetFloat("pfRawMoveSpeedThreshold", pfRawMoveSpeedThreshold);
	qtMaxNodesSearched = system.GetInt("qtMaxNodesSearched", qtMaxNodesSearched);
	qtRefreshPathMinDist = system.GetFloat("qtRefreshPathMinDist", qtRefreshPathMinDist);
	qtMaxNodesSearchedRelativeToMapOpenNodes =
	    system.GetFloat("qtMaxNodesSearchedRelativeToMapOpenNodes", qtMaxNodesSearchedRelativeToMapOpenNodes);
	enableSmoothMesh = system.GetBool("enableSmoothMesh", enableSmoothMesh);
	smoothMeshResDivider = system.GetInt("smoothMeshResDivider", smoothMeshResDivider);
	smoothMeshSmoothRadius = system.GetInt("smoothMeshSmoothRadius", smoothMeshSmoothRadius);
	quadFieldQuadSizeInElmos = system.GetInt("quadFieldQuadSizeInElmos", quadFieldQuadSizeInElmos);
	ReadLuaAllocLimit(system);
	nativeExcessSharing = system.GetBool("nativeExcessSharing", nativeExcessSharing);
	allowTake = system.GetBool("allowTake", allowTake);
	allowEnginePlayerlist = system.GetBool("allowEnginePlayerlist", allowEnginePlayerlist);
	useStartPositionSelecter = system.GetBool("useStartPositionSelecter", useStartPositionSelecter);

	const LuaTable movement = root.SubTable("movement");
	allowAirPlanesToLeaveMap = movement.GetBool("allowAirPlanesToLeaveMap", allowAirPlanesToLeaveMap);
	allowAircraftToHitGround = movement.GetBool("allowAircraftToHitGround", allowAircraftToHitGround);
	allowPushingEnemyUnits = movement.GetBool("allowPushingEnemyUnits", allowPushingEnemyUnits);
	allowCrushingAlliedUnits = movement.GetBool("allowCrushingAlliedUnits", allowCrushingAlliedUnits);
	allowUnitCollisionDamage = movement.GetBool("allowUnitCollisionDamage", allowUnitCollisionDamage);
	allowUnitCollisionOverlap = movement.GetBool("allowUnitCollisionOverlap", allowUnitCollisionOverlap);
	allowSepAxisCollisionTest = movement.GetBool("allowSepAxisCollisionTest", allowSepAxisCollisionTest);
	allowGroundUnitGravity = movement.GetBool("allowGroundUnitGravity", allowGroundUnitGravity);
	allowHoverUnitStrafing = movement.GetBool("allowHoverUnitStrafing", allowHoverUnitStrafing);
	maxCollisionPushMultiplier = movement.GetFloat("maxCollisionPushMultiplier", maxCollisionPushMultiplier);
	unitQuadPositionUpdateRate = movement.GetInt("unitQuadPositionUpdateRate", unitQuadPositionUpdateRate);
	groundUnitCollisionAvoidanceUpdateRate =
	    movement.GetInt("groundUnitCollisionAvoidanceUpdateRate", groundUnitCollisionAvoidanceUpdateRate);

	ReadGuardAndConstruction(root);
	ReadResourceRules(root);
	ReadUnitRules(root);
	ReadSensors(root);

	const LuaTable misc = root.SubTable("misc");
	// The member is GAME_SPEED times the value in the rules, so the default is divided before the
	// read and the result multiplied after it. If GAME_SPEED were 30, a value of 2.5 would be
	// stored as 75. Rounding matters even for an absent key, since dividing and multiplying floats
	// can land just below the whole number it started from.
	windChangeReportPeriod = TarnelMath::SaturatingInt(std::round(
	    misc.GetFloat("windChangeReportPeriod", static_cast<float>(windChangeReportPeriod) / GAME_SPEED) * GAME_SPEED));
}

void CModInfo::ReadLuaAllocLimit(const LuaTable& system)
{
	// Whole MiB only: a current limit of 1.5 MiB counts as 1. As this is also the fallback, an
	// absent key writes the limit back rounded down to a full MiB.
	const int64_t currentMiB = static_cast<int64_t>(SLuaAllocLimit::MAX_ALLOC_BYTES.load() / BytesPerMiB);
	// The cap at INT_MAX keeps the cast to int from changing the value when the current limit is
	// very large.
	const int limitMiB = system.GetInt("LuaAllocLimit", static_cast<int>(std::min<int64_t>(currentMiB, INT_MAX)));
	// A limit of nothing would refuse every allocation of every Lua state, the game's own
	// scripts included; such a value can only be a mistake.
	if (limitMiB <= 0) {
		LOG_L(L_WARNING, "[%s] LuaAllocLimit %d MiB is not positive; keeping %lld MiB", "ModInfo", limitMiB,
		      static_cast<long long>(currentMiB));
		return;
	}
	// The product is formed in 64 bits, as 4096 MiB is 4294967296 bytes and no longer fits in 32.
	SLuaAllocLimit::MAX_ALLOC_BYTES = static_cast<uint64_t>(limitMiB) * BytesPerMiB;
}

void CModInfo::ReadGuardAndConstruction(const LuaTable& root)
{
	// the distances are compared with squared distances; the reader's defaults are the plain ones
	const LuaTable guard = root.SubTable("guard");
	// The fallback is a literal here because the member already holds a square. Passing the member
	// would square it again on an absent key: 100 becomes 10000, then 100000000.
	guardRecalculateThreshold = Squared(guard.GetFloat("guardRecalculateThreshold", 100.0f));
	guardStoppedProximityGoal = Squared(guard.GetFloat("guardStoppedProximityGoal", 50.0f));
	guardMovingProximityGoal = Squared(guard.GetFloat("guardMovingProximityGoal", 150.0f));
	// Stored as given, unlike the three distances above, so the member itself can be the fallback
	// again.
	guardStoppedExtraDistance = guard.GetFloat("guardStoppedExtraDistance", guardStoppedExtraDistance);
	guardMovingIntervalMultiplier = guard.GetFloat("guardMovingIntervalMultiplier", guardMovingIntervalMultiplier);
	guardInterceptionLimit = guard.GetFloat("guardInterceptionLimit", guardInterceptionLimit);

	const LuaTable construction = root.SubTable("construction");
	constructionDecay = construction.GetBool("constructionDecay", constructionDecay);
	// Scaled by GAME_SPEED in both directions, like windChangeReportPeriod in ReadRules.
	constructionDecayTime = TarnelMath::SaturatingInt(
	    construction.GetFloat("constructionDecayTime", static_cast<float>(constructionDecayTime) / GAME_SPEED) *
	    GAME_SPEED);
	constructionDecaySpeed = construction.GetFloat("constructionDecaySpeed", constructionDecaySpeed);
	insertBuiltUnitMoveCommand = construction.GetBool("insertBuiltUnitMoveCommand", insertBuiltUnitMoveCommand);

	debris = root.SubTable("damage").GetFloat("debris", debris);
}

void CModInfo::ReadResourceRules(const LuaTable& root)
{
	const LuaTable reclaim = root.SubTable("reclaim");
	multiReclaim = reclaim.GetInt("multiReclaim", multiReclaim);
	reclaimMethod = reclaim.GetInt("reclaimMethod", reclaimMethod);
	// The keys are part of the format games write and often differ from the member names, here
	// unitMethod for reclaimUnitMethod. Renaming a member must leave its key alone.
	reclaimUnitMethod = reclaim.GetInt("unitMethod", reclaimUnitMethod);
	// Only the named component of each resource value is read, energy for the cost factors and
	// metal for the efficiency; the other component keeps its current value.
	reclaimUnitEnergyCostFactor.energy = reclaim.GetFloat("unitEnergyCostFactor", reclaimUnitEnergyCostFactor.energy);
	reclaimUnitEfficiency.metal = reclaim.GetFloat("unitEfficiency", reclaimUnitEfficiency.metal);
	reclaimFeatureEnergyCostFactor.energy =
	    reclaim.GetFloat("featureEnergyCostFactor", reclaimFeatureEnergyCostFactor.energy);
	reclaimUnitDrainHealth = reclaim.GetBool("unitDrainHealth", reclaimUnitDrainHealth);
	reclaimAllowEnemies = reclaim.GetBool("allowEnemies", reclaimAllowEnemies);
	reclaimAllowAllies = reclaim.GetBool("allowAllies", reclaimAllowAllies);

	// Repair, resurrect and capture use the same key, energyCostFactor, and are told apart only by
	// their section.
	repairEnergyCostFactor.energy = root.SubTable("repair").GetFloat("energyCostFactor", repairEnergyCostFactor.energy);
	resurrectEnergyCostFactor.energy =
	    root.SubTable("resurrect").GetFloat("energyCostFactor", resurrectEnergyCostFactor.energy);
	captureEnergyCostFactor.energy =
	    root.SubTable("capture").GetFloat("energyCostFactor", captureEnergyCostFactor.energy);
}

// Of the values read here only featureVisibility is limited later, by Clamp; the others stay as
// the rules give them.
void CModInfo::ReadUnitRules(const LuaTable& root)
{
	const LuaTable paralyze = root.SubTable("paralyze");
	paralyzeDeclineRate = paralyze.GetFloat("paralyzeDeclineRate", paralyzeDeclineRate);
	paralyzeOnMaxHealth = paralyze.GetBool("paralyzeOnMaxHealth", paralyzeOnMaxHealth);

	const LuaTable fireAtDead = root.SubTable("fireAtDead");
	fireAtKilled = fireAtDead.GetBool("fireAtKilled", fireAtKilled);
	fireAtCrashing = fireAtDead.GetBool("fireAtCrashing", fireAtCrashing);

	const LuaTable transport = root.SubTable("transportability");
	transportAir = transport.GetBool("transportAir", transportAir);
	transportShip = transport.GetBool("transportShip", transportShip);
	transportHover = transport.GetBool("transportHover", transportHover);
	transportGround = transport.GetBool("transportGround", transportGround);
	targetableTransportedUnits = transport.GetBool("targetableTransportedUnits", targetableTransportedUnits);

	const LuaTable experience = root.SubTable("experience");
	experienceMult = experience.GetFloat("experienceMult", experienceMult);
	powerScale = experience.GetFloat("powerScale", powerScale);
	healthScale = experience.GetFloat("healthScale", healthScale);
	reloadScale = experience.GetFloat("reloadScale", reloadScale);
	experienceGrade = experience.GetFloat("experienceGrade", experienceGrade);

	const LuaTable flankingBonus = root.SubTable("flankingBonus");
	flankingBonusDefaultMode = flankingBonus.GetInt("defaultMode", flankingBonusDefaultMode);
	flankingBonusDefaultMax = flankingBonus.GetFloat("defaultMax", flankingBonusDefaultMax);
	flankingBonusDefaultMin = flankingBonus.GetFloat("defaultMin", flankingBonusDefaultMin);

	featureVisibility = root.SubTable("featureLOS").GetInt("featureVisibility", featureVisibility);
}

void CModInfo::ReadSensors(const LuaTable& root)
{
	const LuaTable sensors = root.SubTable("sensors");
	requireSonarUnderWater = sensors.GetBool("requireSonarUnderWater", requireSonarUnderWater);
	alwaysVisibleOverridesCloaked = sensors.GetBool("alwaysVisibleOverridesCloaked", alwaysVisibleOverridesCloaked);
	decloakRequiresLineOfSight = sensors.GetBool("decloakRequiresLineOfSight", decloakRequiresLineOfSight);
	separateJammers = sensors.GetBool("separateJammers", separateJammers);

	// Nested inside the sensors section, so a los table at the root of the rules is not seen.
	// Validate checks these three levels, and a bad one stops the load instead of being adjusted.
	const LuaTable los = sensors.SubTable("los");
	losMipLevel = los.GetInt("losMipLevel", losMipLevel);
	airMipLevel = los.GetInt("airMipLevel", airMipLevel);
	radarMipLevel = los.GetInt("radarMipLevel", radarMipLevel);
}

// Covers the values for which a wrong setting is an error. It changes nothing and throws at the
// first failure, so a game with several bad values reports one at a time.
void CModInfo::Validate() const
{
	// compared as unsigned: negative levels fail as well
	if (static_cast<unsigned>(losMipLevel) > MaxLosMipLevel)
		throw content_error(fmt::format("Sensors\\Los\\LosMipLevel out of bounds (integer 0-{})", MaxLosMipLevel));
	if (static_cast<unsigned>(radarMipLevel) > MaxLosMipLevel)
		throw content_error(fmt::format("Sensors\\Los\\RadarMipLevel out of bounds (integer 0-{})", MaxLosMipLevel));
	if (static_cast<unsigned>(airMipLevel) > MaxAirMipLevel)
		throw content_error(fmt::format("Sensors\\Los\\AirLosMipLevel out of bounds (integer 0-{})", MaxAirMipLevel));
	if (!IsPowerOfTwo(quadFieldQuadSizeInElmos))
		throw content_error("quadFieldQuadSizeInElmos modrule has to be a power of 2");
}

// Adjusts out-of-range values without a message, so a pathFinderSystem of 5 silently becomes 1.
// Each line touches a single member, so their order is free.
void CModInfo::Clamp()
{
	featureVisibility = std::clamp(featureVisibility, 0, 3);
	pathFinderSystem = std::clamp(pathFinderSystem, -1, 1);
	pfRepathDelayInFrames = std::clamp(pfRepathDelayInFrames, 0, 300);
	pfRepathMaxRateInFrames = std::clamp(pfRepathMaxRateInFrames, 0, 3600);
	// Zero and negative speeds become 0.01, which keeps the stored speed above zero.
	constructionDecaySpeed = std::max(constructionDecaySpeed, 0.01f);
	pfRawMoveSpeedThreshold = std::max(pfRawMoveSpeedThreshold, 0.0f);
	qtMaxNodesSearched = std::max(qtMaxNodesSearched, 1024);
	// Both bounds are powers of two, so the property checked in Validate survives: 4 becomes 8,
	// 4096 becomes 1024, and 256 stays. A new bound has to be a power of two as well.
	quadFieldQuadSizeInElmos = std::clamp(quadFieldQuadSizeInElmos, 8, 1024);
	qtMaxNodesSearchedRelativeToMapOpenNodes = std::max(qtMaxNodesSearchedRelativeToMapOpenNodes, 0.0f);
	qtRefreshPathMinDist = std::max(qtRefreshPathMinDist, 0.0f);
	// The lower bound of 1 here and on the next line rules out zero and negative values.
	smoothMeshResDivider = std::max(smoothMeshResDivider, 1);
	smoothMeshSmoothRadius = std::max(smoothMeshSmoothRadius, 1);
	unitQuadPositionUpdateRate = std::clamp(unitQuadPositionUpdateRate, 1, 15);
	groundUnitCollisionAvoidanceUpdateRate = std::clamp(groundUnitCollisionAvoidanceUpdateRate, 1, 15);
}
