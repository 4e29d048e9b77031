/*
 * Fills a unit definition from its Lua table through a chain of parse steps, which read groups of
 * keys and use a default for those that are absent. Later steps read members that earlier ones
 * stored, such as speed, canMove, canFly, metal and mass, so the order of the calls in the
 * constructor is part of the logic. Some unusable values stop construction with a content_error,
 * while others are clamped or replaced. Once a definition exists, SetNoCost swaps its costs for
 * token ones and back, and AddExpGenID collects the ids of effect generators.
 */
#include "Sim/Units/UnitDef.h"

#include "Records/Setup/GameSetup.h"
#include "LuaHosting/LuaTable.h"
#include "Map/MapInfo.h"
#include "Records/GlobalConstants.h"
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/Rules/DamageArrayHandler.h"
#include "Sim/Rules/ModInfo.h"
#include "Sim/Units/CategoryHandler.h"
#include "Sim/Weapons/WeaponDef.h"
#include "Sim/Weapons/WeaponDefHandler.h"
#include "System/Exceptions.h"
#include "System/Log/ILog.h"
#include "System/StringUtil.h"
#include "streflop/streflop_math.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fmt/format.h>
#include <vector>

namespace {
/// The unit limit when the game setup restricts nothing.
constexpr int DefaultMaxThisUnit = 32000;

void CheckValue(bool valid, const std::string& name, const char* suffix)
{
	if (!valid)
		throw content_error(name + suffix);
}

/// The limit the game setup puts on a definition, by exact name.
int UnitRestriction(const std::string& name)
{
	// gameSetup is used without a null check, so it has to exist before a definition is parsed. A
	// listed limit is returned unchanged, even one above the default.
	const auto it = gameSetup->restrictedUnits.find(name);
	return (it != gameSetup->restrictedUnits.end()) ? it->second : DefaultMaxThisUnit;
}

/// A footprint side in squares (two per footprint unit, at least two); sides wider than the
/// largest map are refused, so that no size product derived from them can wrap.
int32_t FootprintSquares(const LuaTable& udTable, const char* key, const std::string& name)
{
	const int units = udTable.GetInt(key, 1);
	// Widened to 64 bits before doubling, so a huge table value cannot overflow an int. A
	// footprint of 3 gives 6 squares; 0 or a negative value ends at the minimum of 2.
	const int64_t squares = std::max<int64_t>(int64_t(2) * units, 2);
	if (squares > MoveDef::MaxFootprintSquares) {
		throw content_error(fmt::format("{}.{} = {} exceeds the largest map side ({} footprint units)", name, key,
		                                units, MoveDef::MaxFootprintSquares / 2));
	}
	// The narrowing cannot lose anything here, because the range check above has already thrown
	// for larger sides.
	return static_cast<int32_t>(squares);
}

/// Copies the non-empty names under the integer keys, in key order, into the free slots.
void ParseCEGTags(const LuaTable& tagsTable, UnitDef::CEGTags& tags)
{
	std::vector<int> keys;
	tagsTable.GetKeys(keys);

	size_t used = 0;
	for (const int key : keys) {
		if (used >= tags.size())
			break;
		// Entries of another type, like empty names below, use up no slot: keys 1 = "a", 2 = 5, 3
		// = "b" fill slots 0 and 1. Names left over once the slots are full are dropped.
		if (tagsTable.GetType(key) != LuaTable::STRING)
			continue;
		const std::string tag = tagsTable.Get(key, std::string());
		if (tag.empty())
			continue;
		// One byte is held back for the terminator, so a name longer than its slot is cut short
		// instead of running into the next one.
		const size_t length = std::min(tag.size(), tags[used].size() - 1);
		std::memcpy(tags[used].data(), tag.data(), length);
		tags[used][length] = '\0';
		++used;
	}
}
} // namespace

// Delegates to the default constructor first, so members have their initial values before any key
// is read. As that constructor has then completed, a content_error thrown by a parse step still
// runs the destructor.
UnitDef::UnitDef(const LuaTable& udTable, const std::string& unitName, int unitID) : UnitDef()
{
	id = unitID;
	// Set before the parse steps, because the error messages, the unit restriction, the armor type
	// lookup and the default script name all use it.
	name = unitName;

	humanName = udTable.GetString("humanName", udTable.GetString("name", ""));
	description = udTable.GetString("description", name);
	wreckName = udTable.GetString("corpse", "");
	buildPic = udTable.GetString("buildPic", "");
	decoyName = udTable.GetString("decoyFor", "");

	ParseEconomy(udTable);
	ParseHealthAndCosts(udTable);
	ParseBuildAbilities(udTable);
	ParseAbilities(udTable);
	ParseTerrainAndPhysics(udTable);
	ParseSpeedsAndOrders(udTable);
	ParseFlankingAndArmor(udTable);
	ParseSensors(udTable);
	ParseCloakAndKamikaze(udTable);
	ParseFlightAndTransport(udTable);
	ParseAircraftHandling(udTable);
	ParseLimitsAndCategories(udTable);

	// These are reset before the weapons are parsed, so that whatever ParseWeaponsTable stores in
	// them is kept.
	shieldWeaponDef = nullptr;
	stockpileWeaponDef = nullptr;
	maxWeaponRange = 0.0f;
	maxCoverage = 0.0f;
	ParseWeaponsTable(udTable.SubTable("weapons"));

	needGeo = false;
	// The radius comes from the map, not from the unit's table. It stays 0 for units that extract
	// nothing and when no map is loaded.
	extractRange = (extractsMetal > 0.0f && mapInfo != nullptr) ? mapInfo->map.extractorRadius : 0.0f;

	ParseMovementClass(udTable);

	// armed aircraft that strafe fly wider turns when they bomb; a given radius stays
	if (IsFighterAirUnit() || IsBomberAirUnit()) {
		// 500 is the default that ParseAircraftHandling stores, so the value itself serves as the
		// sign that no other radius was chosen.
		if (IsBomberAirUnit() && turnRadius == 500.0f)
			turnRadius = 1000.0f;
		// Replaces the value from ParseSpeedsAndOrders. The "acceleration" key does not count
		// here: without "maxAcc" these aircraft get 0.065, while maxDec keeps what was derived
		// earlier.
		maxAcc = udTable.GetFloat("maxAcc", 0.065f);
	}

	modelName = udTable.GetString("objectName", "");
	// A unit "tank" without a "script" key uses "scripts/tank.cob".
	scriptName = "scripts/" + udTable.GetString("script", name + ".cob");

	ParseExplosions(udTable);
	ParsePower(udTable);
	ParseFootprintAndYardMap(udTable);

	decalDef.Parse(udTable);
	ParseFlares(udTable);

	ParseCollisionVolume(udTable);
	ParseSelectionVolume(udTable);

	ParseBuildOptionsAndEffects(udTable);
}

// Where two keys are nested, the inner call supplies the default of the outer one: metalUse counts
// only if metalUpkeep is absent, and 0 applies if both are.
void UnitDef::ParseEconomy(const LuaTable& udTable)
{
	storage.metal = udTable.GetFloat("metalStorage", 0.0f);
	storage.energy = udTable.GetFloat("energyStorage", 0.0f);
	harvestMetalStorage = udTable.GetFloat("harvestMetalStorage", udTable.GetFloat("harvestStorage", 0.0f));
	harvestEnergyStorage = udTable.GetFloat("harvestEnergyStorage", 0.0f);

	extractsMetal = udTable.GetFloat("extractsMetal", 0.0f);
	windGenerator.energy = udTable.GetFloat("windGenerator", 0.0f);
	tidalGenerator.energy = udTable.GetFloat("tidalGenerator", 0.0f);

	upkeep.metal = udTable.GetFloat("metalUpkeep", udTable.GetFloat("metalUse", 0.0f));
	upkeep.energy = udTable.GetFloat("energyUpkeep", udTable.GetFloat("energyUse", 0.0f));
	resourceMake.metal = udTable.GetFloat("metalMake", 0.0f);
	resourceMake.energy = udTable.GetFloat("energyMake", 0.0f);
	makesResource.metal = udTable.GetFloat("makesMetal", 0.0f);

	// the table gives health per second; units heal once per 15-frame slow update
	autoHeal = udTable.GetFloat("autoHeal", 0.0f) * (15.0f / GAME_SPEED);
	// With a GAME_SPEED of 30 the factor is 0.5, so the default of 10 health per second becomes 5
	// per slow update.
	idleAutoHeal = udTable.GetFloat("idleAutoHeal", 10.0f) * (15.0f / GAME_SPEED);
	idleTime = udTable.GetInt("idleTime", 600);
}

// Must run before the steps that use its results: ParseMovementClass takes the mass for the
// seismic signature, and ParsePower derives a default from the two costs.
void UnitDef::ParseHealthAndCosts(const LuaTable& udTable)
{
	health = udTable.GetFloat("health", udTable.GetFloat("maxDamage", 100.0f));
	CheckValue(health > 0.0f, name, ".health <= 0");
	metal = udTable.GetFloat("metalCost", udTable.GetFloat("buildCostMetal", 0.0f));
	CheckValue(metal >= 0.0f, name, ".metalCost < 0");
	energy = udTable.GetFloat("energyCost", udTable.GetFloat("buildCostEnergy", 0.0f));
	CheckValue(energy >= 0.0f, name, ".energyCost < 0");
	buildTime = udTable.GetFloat("buildTime", 100.0f);
	CheckValue(buildTime > 0.0f, name, ".buildTime <= 0");

	buildeeBuildRadius = udTable.GetFloat("buildeeBuildRadius", -1.0f);
	// Without a "mass" key the metal cost serves as mass. The lower bound keeps it positive even
	// for a unit that costs no metal, which gets a mass of 1.
	mass = std::clamp(udTable.GetFloat("mass", metal), 1.0f, 1000000.0f);
	crushResistance = udTable.GetFloat("crushResistance", mass);
	cobID = udTable.GetInt("cobID", -1);
}

void UnitDef::ParseBuildAbilities(const LuaTable& udTable)
{
	buildRange3D = udTable.GetBool("buildRange3D", false);
	// The floor applies to given values too, so a buildDistance of 10 becomes 38.
	buildDistance = std::max(udTable.GetFloat("buildDistance", 128.0f), 38.0f);
	buildSpeed = udTable.GetFloat("workerTime", 0.0f);
	// The flag alone is not enough: builder = true without a positive workerTime yields false. The
	// result is also the default for restoring, repairing, reclaiming and assisting in
	// ParseAbilities, so it must be settled first.
	builder = udTable.GetBool("builder", false) && buildSpeed > 0.0f && buildDistance > 0.0f;

	// The work speeds fall back to workerTime one by one, so a table can slow down or disable a
	// single kind of work, for example with reclaimSpeed = 0.
	repairSpeed = udTable.GetFloat("repairSpeed", buildSpeed);
	maxRepairSpeed = udTable.GetFloat("maxRepairSpeed", 1e20f);
	reclaimSpeed = udTable.GetFloat("reclaimSpeed", buildSpeed);
	resurrectSpeed = udTable.GetFloat("resurrectSpeed", buildSpeed);
	captureSpeed = udTable.GetFloat("captureSpeed", buildSpeed);
	terraformSpeed = udTable.GetFloat("terraformSpeed", buildSpeed);

	upDirSmoothing = std::clamp(udTable.GetFloat("upDirSmoothing", 0.0f), 0.0f, 0.95f);
	separationDistance = static_cast<float>(std::max(udTable.GetInt("separationDistance", 0), 0));
}

void UnitDef::ParseAbilities(const LuaTable& udTable)
{
	reclaimable = udTable.GetBool("reclaimable", true);
	capturable = udTable.GetBool("capturable", true);
	repairable = udTable.GetBool("repairable", true);
	canMove = udTable.GetBool("canMove", false);
	canAttack = udTable.GetBool("canAttack", true);
	canFight = udTable.GetBool("canFight", true);
	canPatrol = udTable.GetBool("canPatrol", true);
	canGuard = udTable.GetBool("canGuard", true);
	canRepeat = udTable.GetBool("canRepeat", true);
	// A nonzero cloakCost implies the ability. A unit that cloaks for free has to set canCloak
	// itself.
	canCloak = udTable.GetBool("canCloak", udTable.GetFloat("cloakCost", 0.0f) != 0.0f);
	canSelfDestruct = udTable.GetBool("canSelfDestruct", true);
	canKamikaze = udTable.GetBool("kamikaze", false);

	// an ability without its speed would be offered but never progress
	canRestore = udTable.GetBool("canRestore", builder) && terraformSpeed > 0.0f;
	canRepair = udTable.GetBool("canRepair", builder) && repairSpeed > 0.0f;
	canReclaim = udTable.GetBool("canReclaim", builder) && reclaimSpeed > 0.0f;
	// Unlike repair and reclaim, capturing and resurrecting are off by default even for builders,
	// and they still need a positive speed when switched on.
	canCapture = udTable.GetBool("canCapture", false) && captureSpeed > 0.0f;
	canResurrect = udTable.GetBool("canResurrect", false) && resurrectSpeed > 0.0f;
	canAssist = udTable.GetBool("canAssist", builder);
	canBeAssisted = udTable.GetBool("canBeAssisted", true);
	canSelfRepair = udTable.GetBool("canSelfRepair", false);
	// The table key is the negation of the member. ParseSpeedsAndOrders picks the default fire
	// state from it, so this step has to come earlier.
	canFireControl = !udTable.GetBool("noAutoFire", false);
	canManualFire = udTable.GetBool("canManualFire", udTable.GetBool("canDGun", false));
	fullHealthFactory = udTable.GetBool("fullHealthFactory", false);
	factoryHeadingTakeoff = udTable.GetBool("factoryHeadingTakeoff", true);

	upright = udTable.GetBool("upright", false);
	blocking = udTable.GetBool("blocking", true);
	collide = udTable.GetBool("collide", true);
}

void UnitDef::ParseTerrainAndPhysics(const LuaTable& udTable)
{
	// Stopping at 89 degrees keeps the tangent finite and positive, as it grows without bound
	// towards 90. A slope of 45 degrees gives a height difference of about 40.
	const float maxSlopeDegrees = std::clamp(udTable.GetFloat("maxSlope", 0.0f), 0.0f, 89.0f);
	maxHeightDif = 40.0f * math::tan(maxSlopeDegrees * (math::PI / 180.0f));

	// The defaults lie ten million below and above zero, so a definition without these keys has in
	// practice no depth limit.
	minWaterDepth = udTable.GetFloat("minWaterDepth", -10e6f);
	maxWaterDepth = udTable.GetFloat("maxWaterDepth", +10e6f);
	waterline = udTable.GetFloat("waterline", 0.0f);
	minCollisionSpeed = udTable.GetFloat("minCollisionSpeed", 1.0f);
	slideTolerance = udTable.GetFloat("slideTolerance", 0.0f);
	rollingResistanceCoefficient = udTable.GetFloat("rollingResistanceCoefficient", 0.05f);
	groundFrictionCoefficient = udTable.GetFloat("groundFrictionCoefficient", 0.01f);
	atmosphericDragCoefficient = udTable.GetFloat("atmosphericDragCoefficient", 1.0f);
	pushResistant = udTable.GetBool("pushResistant", false);
	selfDestructCountdown = udTable.GetInt("selfDestructCountdown", 5);
}

void UnitDef::ParseSpeedsAndOrders(const LuaTable& udTable)
{
	// the legacy keys are per frame (and were sometimes given negative)
	speed = udTable.GetFloat("speed", std::fabs(udTable.GetFloat("maxVelocity", 0.0f) * GAME_SPEED));
	// Only the legacy value passes through fabs. With a GAME_SPEED of 30, maxVelocity = -2 becomes
	// a speed of 60, whereas speed = -60 is refused here.
	CheckValue(speed >= 0.0f, name, ".speed < 0");
	rSpeed = udTable.GetFloat("rSpeed", std::fabs(udTable.GetFloat("maxReverseVelocity", 0.0f) * GAME_SPEED));
	CheckValue(rSpeed >= 0.0f, name, ".rSpeed < 0");
	maxAcc = udTable.GetFloat("maxAcc", udTable.GetFloat("acceleration", 0.5f));
	CheckValue(maxAcc >= 0.0f, name, ".acceleration < 0");
	// Falls back to brakeRate and then to the acceleration just read, so a table giving only
	// acceleration = 0.2 brakes at 0.2 as well.
	maxDec = udTable.GetFloat("maxDec", udTable.GetFloat("brakeRate", maxAcc));
	CheckValue(maxDec >= 0.0f, name, ".brakeRate < 0");

	// Only the upper end is limited, so the default of -1 passes through. Units that cannot
	// control their fire start at 2 instead.
	fireState = std::min(udTable.GetInt("fireState", canFireControl ? -1 : 2), 3);
	moveState = std::min(udTable.GetInt("moveState", (canMove && speed > 0.0f) ? -1 : 1), 2);
}

void UnitDef::ParseFlankingAndArmor(const LuaTable& udTable)
{
	flankingBonusMode = udTable.GetInt("flankingBonusMode", modInfo.flankingBonusDefaultMode);
	flankingBonusMax = udTable.GetFloat("flankingBonusMax", modInfo.flankingBonusDefaultMax);
	flankingBonusMin = udTable.GetFloat("flankingBonusMin", modInfo.flankingBonusDefaultMin);
	flankingBonusDir = udTable.GetFloat3("flankingBonusDir", float3(0.0f, 0.0f, 1.0f));
	flankingBonusMobilityAdd = udTable.GetFloat("flankingBonusMobilityAdd", 0.01f);
	armoredMultiple = udTable.GetFloat("damageModifier", 1.0f);
	// The armor type is looked up by the unit's own name, not by a key in its table.
	armorType = damageArrayHandler.GetTypeFromName(name);
}

void UnitDef::ParseSensors(const LuaTable& udTable)
{
	sightEmitHeight = udTable.GetFloat("sightEmitHeight", udTable.GetFloat("losEmitHeight", 20.0f));
	// Defaults chain within this step: radar height follows sight height, and air sight is 1.5
	// times the sight distance, so 400 gives 600. The sight values must therefore be read first.
	radarEmitHeight = udTable.GetFloat("radarEmitHeight", sightEmitHeight);
	sightDistance = udTable.GetFloat("sightDistance", 0.0f);
	airSightDistance = udTable.GetFloat("airSightDistance", 1.5f * sightDistance);
	radarDistance = udTable.GetInt("radarDistance", 0);
	sonarDistance = udTable.GetInt("sonarDistance", 0);
	radarDistanceJam = udTable.GetInt("radarDistanceJam", 0);
	sonarDistanceJam = udTable.GetInt("sonarDistanceJam", 0);
	seismicDistance = udTable.GetInt("seismicDistance", 0);
	// -1 until the movement class is known
	seismicSignature = udTable.GetFloat("seismicSignature", -1.0f);
	stealth = udTable.GetBool("stealth", false);
	sonarStealth = udTable.GetBool("sonarStealth", false);
	isTargetingUpgrade = udTable.GetBool("isTargetingUpgrade", false);
	isFeature = udTable.GetBool("isFeature", false);
	hideDamage = udTable.GetBool("hideDamage", false);
	showPlayerName = udTable.GetBool("showPlayerName", false);
}

void UnitDef::ParseCloakAndKamikaze(const LuaTable& udTable)
{
	cloakCost = udTable.GetFloat("cloakCost", 0.0f);
	cloakCostMoving = udTable.GetFloat("cloakCostMoving", cloakCost);
	startCloaked = udTable.GetBool("initCloaked", false);
	decloakDistance = udTable.GetFloat("minCloakDistance", 0.0f);
	decloakSpherical = udTable.GetBool("decloakSpherical", true);
	decloakOnFire = udTable.GetBool("decloakOnFire", true);
	highTrajectoryType = udTable.GetInt("highTrajectory", 0);
	// The offset cancels out when the key is absent, giving 0, and extends a given distance: 100
	// becomes 125.
	kamikazeDist = udTable.GetFloat("kamikazeDistance", -25.0f) + 25.0f;
	kamikazeUseLOS = udTable.GetBool("kamikazeUseLOS", false);
	showNanoFrame = udTable.GetBool("showNanoFrame", true);
	showNanoSpray = udTable.GetBool("showNanoSpray", true);
	nanoColor = udTable.GetFloat3("nanoColor", float3(0.2f, 0.7f, 0.2f));
}

void UnitDef::ParseFlightAndTransport(const LuaTable& udTable)
{
	canFly = udTable.GetBool("canFly", false);
	// Takes effect only for flying units, which is why canFly is read on the line before.
	canSubmerge = udTable.GetBool("canSubmerge", false) && canFly;
	airStrafe = udTable.GetBool("airStrafe", true);
	hoverAttack = udTable.GetBool("hoverAttack", false);
	wantedHeight = udTable.GetFloat("cruiseAltitude", udTable.GetFloat("cruiseAlt", 0.0f));
	dlHoverFactor = udTable.GetFloat("airHoverFactor", -1.0f);
	bankingAllowed = udTable.GetBool("bankingAllowed", true);
	useSmoothMesh = udTable.GetBool("useSmoothMesh", true);

	turnRate = udTable.GetFloat("turnRate", 0.0f);
	turnInPlace = udTable.GetBool("turnInPlace", true);
	// Speed is turned into distance per frame and held at 1 or more, so an immobile unit causes no
	// division by zero. With a turnRate of 1000, a speed of 60 and a GAME_SPEED of 30, this is
	// about 0.767 / 2 = 0.38.
	const float turnSpeedLimit =
	    (turnRate * (1.0f / 65536.0f) * (16.0f * math::PI)) / std::max(speed / GAME_SPEED, 1.0f);
	turnInPlaceSpeedLimit = udTable.GetFloat("turnInPlaceSpeedLimit", std::min(speed, turnSpeedLimit));
	turnInPlaceAngleLimit = udTable.GetFloat("turnInPlaceAngleLimit", 0.0f);

	transportSize = udTable.GetInt("transportSize", 0);
	minTransportSize = udTable.GetInt("minTransportSize", 0);
	transportCapacity = udTable.GetInt("transportCapacity", 0);
	isFirePlatform = udTable.GetBool("isFirePlatform", false);
	loadingRadius = udTable.GetFloat("loadingRadius", 220.0f);
	unloadSpread = udTable.GetFloat("unloadSpread", 5.0f);
	transportMass = udTable.GetFloat("transportMass", 100000.0f);
	minTransportMass = udTable.GetFloat("minTransportMass", 0.0f);
	holdSteady = udTable.GetBool("holdSteady", false);
	releaseHeld = udTable.GetBool("releaseHeld", false);
	// By default, units that cannot move and flying units refuse transport, and other mobile units
	// accept it. ParseMovementClass can later turn acceptance into refusal, but not the reverse.
	cantBeTransported = udTable.GetBool("cantBeTransported", (canMove && speed > 0.0f) ? canFly : true);
	transportByEnemy = udTable.GetBool("transportByEnemy", true);
	fallSpeed = udTable.GetFloat("fallSpeed", 0.2f);
	unitFallSpeed = udTable.GetFloat("unitFallSpeed", 0.0f);
	transportUnloadMethod = udTable.GetInt("transportUnloadMethod", 0);
}

void UnitDef::ParseAircraftHandling(const LuaTable& udTable)
{
	wingDrag = std::clamp(udTable.GetFloat("wingDrag", 0.07f), 0.0f, 1.0f);
	wingAngle = udTable.GetFloat("wingAngle", 0.08f);
	frontToSpeed = udTable.GetFloat("frontToSpeed", 0.1f);
	speedToFront = udTable.GetFloat("speedToFront", 0.07f);
	myGravity = udTable.GetFloat("myGravity", 0.4f);
	crashDrag = std::clamp(udTable.GetFloat("crashDrag", 0.005f), 0.0f, 1.0f);
	maxBank = udTable.GetFloat("maxBank", 0.8f);
	maxPitch = udTable.GetFloat("maxPitch", 0.45f);
	turnRadius = udTable.GetFloat("turnRadius", 500.0f);
	verticalSpeed = udTable.GetFloat("verticalSpeed", 3.0f);
	maxAileron = udTable.GetFloat("maxAileron", 0.015f);
	maxElevator = udTable.GetFloat("maxElevator", 0.01f);
	maxRudder = udTable.GetFloat("maxRudder", 0.004f);
}

void UnitDef::ParseLimitsAndCategories(const LuaTable& udTable)
{
	// a restriction replaces the default cap instead of being capped by it
	const int limit = UnitRestriction(name);
	// With a restriction of 5, a table value of 10 gives 5 and a value of 3 stays 3. A restriction
	// of 40000 lets 35000 stand, which would be cut to 32000 without one.
	maxThisUnit = std::min(udTable.GetInt("maxThisUnit", udTable.GetInt("unitRestricted", DefaultMaxThisUnit)), limit);

	CCategoryHandler* categories = CCategoryHandler::Instance();
	categoryString = udTable.GetString("category", "");
	category = categories->GetCategories(udTable.GetString("category", ""));
	noChaseCategory = categories->GetCategories(udTable.GetString("noChaseCategory", ""));
	iconType = udTable.GetString("iconType", "default");
}

// Splits units in two: those that move without flying must have a known movement class, while
// aircraft and immobile units need none. It relies on canMove, speed, canFly, mass and the default
// of cantBeTransported being set already.
void UnitDef::ParseMovementClass(const LuaTable& udTable)
{
	if (canMove && speed > 0.0f && !canFly) {
		// Lower-cased before the lookup, so the spelling of capitals in the table does not matter.
		const std::string moveClass = StringToLower(udTable.GetString("movementClass", ""));
		const MoveDef* moveDef = moveDefHandler.GetMoveDefByName(moveClass);
		if (moveDef == nullptr) {
			throw content_error("WARNING: Couldn't find a MoveClass named " + moveClass + " (used in UnitDef: " + name +
			                    ")");
		}
		pathType = moveDef->pathType;

		const bool groundClass = (moveDef->speedModClass == MoveDef::Tank || moveDef->speedModClass == MoveDef::KBot);
		// The rules are combined with |=, so they can forbid transport but never allow it again
		// for a unit whose table refuses it.
		cantBeTransported |= (!modInfo.transportGround && groundClass);
		cantBeTransported |= (!modInfo.transportShip && moveDef->speedModClass == MoveDef::Ship);
		cantBeTransported |= (!modInfo.transportHover && moveDef->speedModClass == MoveDef::Hover);

		// -1 marks an absent signature, so an explicit 0 is kept. A tank or bot of mass 400 gets
		// sqrt(4) = 2, and other classes get 0.
		if (seismicSignature == -1.0f)
			seismicSignature = groundClass ? math::sqrt(mass / 100.0f) : 0.0f;
		// Leaving here keeps the forced upright stance and the floater setting below to units
		// without a movement class.
		return;
	}

	// Immobile units are made upright whatever their table says; aircraft keep the value they were
	// given.
	upright |= !canFly;
	// The mere presence of a WaterLine key makes the unit float by default, whatever its value. An
	// explicit "floater" overrides this.
	floatOnWater = udTable.GetBool("floater", udTable.KeyExists("WaterLine"));
	cantBeTransported |= (canFly && !modInfo.transportAir);
	if (seismicSignature == -1.0f)
		seismicSignature = 0.0f;
}

void UnitDef::ParseExplosions(const LuaTable& udTable)
{
	const WeaponDef* noWeaponDef = weaponDefHandler->GetWeaponDef("NOWEAPON");

	const std::string explodeAs = udTable.GetString("explodeAs", "");
	// Defaults to the name of the death explosion, so a table with only explodeAs uses the same
	// weapon for both.
	const std::string selfDestructAs = udTable.GetString("selfDestructAs", explodeAs);

	deathExplosion = weaponDefHandler->GetWeaponDef(explodeAs);
	selfDExplosion = weaponDefHandler->GetWeaponDef(selfDestructAs);

	// The assignment inside the condition tries NOWEAPON as a substitute, and the error is logged
	// only if that is missing as well. The pointer then stays null, in which case
	// CUnit::DeathExplosion creates no explosion.
	if (deathExplosion == nullptr && (deathExplosion = noWeaponDef) == nullptr)
		LOG_L(L_ERROR, "Couldn't find WeaponDef NOWEAPON and explodeAs for %s is missing!", name.c_str());
	if (selfDExplosion == nullptr && (selfDExplosion = noWeaponDef) == nullptr)
		LOG_L(L_ERROR, "Couldn't find WeaponDef NOWEAPON and selfDestructAs for %s is missing!", name.c_str());
}

void UnitDef::ParsePower(const LuaTable& udTable)
{
	// By default 60 energy count as much as 1 metal: a unit costing 100 metal and 600 energy has a
	// power of 110.
	power = udTable.GetFloat("power", metal + energy / 60.0f);
	// experience divides by power
	if (power < 0.001f) {
		// Logged before the value is raised, so the message shows what the table or the costs led
		// to.
		LOG_L(L_WARNING, "Unit '%s' (%s) has really low power? %f", humanName.c_str(), name.c_str(), power);
		LOG_L(L_WARNING, "This can cause a division by zero in experience calculations.");
		power = 0.001f;
	}
	activateWhenBuilt = udTable.GetBool("activateWhenBuilt", false);
	onOffable = udTable.GetBool("onoffable", false);
}

void UnitDef::ParseFootprintAndYardMap(const LuaTable& udTable)
{
	xsize = FootprintSquares(udTable, "footprintX", name);
	zsize = FootprintSquares(udTable, "footprintZ", name);
	buildingMask = static_cast<uint16_t>(udTable.GetInt("buildingMask", 1));

	bool ghostDefault = false;
	// Only immobile units get a yard map, and only buildings among them leave a ghost by default.
	// The leavesGhost key can override this for any unit.
	if (IsImmobileUnit()) {
		CreateYardMap(udTable.GetString("yardMap", ""));
		ghostDefault = IsBuildingUnit();
	}
	leavesGhost = udTable.GetBool("leavesGhost", ghostDefault);
}

void UnitDef::ParseFlares(const LuaTable& udTable)
{
	canDropFlare = udTable.GetBool("canDropFlare", false);
	// Kept in seconds, unlike flareTime and flareSalvoDelay, which are stored in frames.
	// CUnit::UnitIncomingMissile does its own conversion, so converting here would stretch the
	// reload time.
	flareReloadTime = udTable.GetFloat("flareReload", 5.0f);
	flareDelay = udTable.GetFloat("flareDelay", 0.3f);
	flareEfficiency = udTable.GetFloat("flareEfficiency", 0.5f);
	flareDropVector = udTable.GetFloat3("flareDropVector", float3(0.0f, 0.0f, 0.0f));
	flareTime = udTable.GetInt("flareTime", 3) * GAME_SPEED;
	flareSalvoSize = udTable.GetInt("flareSalvoSize", 4);
	flareSalvoDelay = udTable.GetInt("flareSalvoDelay", 0) * GAME_SPEED;
	canLoopbackAttack = udTable.GetBool("canLoopbackAttack", false);
	levelGround = udTable.GetBool("levelGround", true);
	strafeToAttack = udTable.GetBool("strafeToAttack", false);
	stopToAttack = udTable.GetBool("stopToAttack", false);
}

void UnitDef::ParseBuildOptionsAndEffects(const LuaTable& udTable)
{
	const LuaTable buildsTable = udTable.SubTable("buildOptions");
	if (buildsTable.IsValid()) {
		std::vector<int> positions;
		buildsTable.GetKeys(positions);
		for (const int position : positions) {
			// Options stay under their table positions, so a skipped entry that is not a string
			// leaves a gap and the others do not move up.
			if (buildsTable.GetType(position) == LuaTable::STRING)
				buildOptions[position] = buildsTable.Get(position, std::string());
		}
	}
	udTable.SubTable("customParams").GetMap(customParams);

	const LuaTable sfxTable = udTable.SubTable("SFXTypes");
	ParseCEGTags(sfxTable.SubTable("explosionGenerators"), modelCEGTags);
	ParseCEGTags(sfxTable.SubTable("pieceExplosionGenerators"), pieceCEGTags);
	ParseCEGTags(sfxTable.SubTable("crashExplosionGenerators"), crashCEGTags);
}

// Calls must alternate, starting with true. A second true in a row would save the token costs as
// the real ones, and a false without an earlier true would restore values that were never saved.
// Power and mass, derived from the costs during parsing, are not touched.
void UnitDef::SetNoCost(bool noCost)
{
	if (noCost) {
		realMetalCost = metal;
		realEnergyCost = energy;
		realMetalUpkeep = upkeep.metal;
		realEnergyUpkeep = upkeep.energy;
		realBuildTime = buildTime;

		metal = 1.0f;
		energy = 1.0f;
		upkeep = {0.0f, 0.0f};
		// Kept above 0, the same rule that ParseHealthAndCosts enforces for build times.
		buildTime = 10.0f;
	} else {
		metal = realMetalCost;
		energy = realEnergyCost;
		upkeep = {realMetalUpkeep, realEnergyUpkeep};
		buildTime = realBuildTime;
	}
}

// The id is written to the next free slot, but the count advances only for a valid one, so the
// next call overwrites a failed id. Adding 7, ~0u and 9 leaves 7 and 9 with a count of 2. Readers
// must stop at count, as the slot behind it may hold a failed id. Once the set is full, further
// ids are dropped silently.
void UnitDef::AddExpGenID(ExpGenIDs& set, unsigned int genID)
{
	// a generator that failed to load leaves no gap
	if (set.count >= static_cast<int32_t>(set.ids.size()))
		return;
	set.ids[set.count] = static_cast<int32_t>(genID);
	set.count += (genID != ~0u) ? 1 : 0;
}
