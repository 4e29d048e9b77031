/*
 * Makes each unit definition readable from Lua through a proxy whose field names are looked up in
 * one shared map. PushEntries makes sure the map is built, then has a filler create a proxy per
 * definition; the proxies' index functions go through the shared LuaDefs code with the table
 * declared near the end. The map is described from a sample UnitDef: plain members are registered
 * by type, while derived values get a reader function that pushes its result when called. The map
 * is filled once and must not change afterwards, since Lua states made on different threads share
 * it.
 */
#include "LuaSynced/LuaDefTables.h"
#include "LuaHosting/LuaUtils.h"
#include "LuaSynced/LuaUtilsObjects.h"
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/Units/CategoryHandler.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitDefHandler.h"
#include "Sim/Weapons/WeaponDef.h"
#include "lib/lua/include/lauxlib.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <string>
#include <vector>

namespace {
// Shared by every state that gets these proxies. It is empty until ParamMap() has run and is only
// read after that.
DataElementMap paramMap;

// An unchecked cast: the pointer must have started out as a UnitDef. It serves the readers that
// are registered without a member and so work on the whole definition.
const UnitDef& Def(const void* def)
{
	return *static_cast<const UnitDef*>(def);
}

// Returns the number of results, as a Lua C function does, so that the predicates below can end
// with a single call.
int PushDefBool(lua_State* L, bool value)
{
	lua_pushboolean(L, value ? 1 : 0);
	return 1;
}

// Builds a set: each name becomes a key with the value true, so scripts test membership by
// indexing instead of searching. A repeated name collapses into one key, and an empty list gives
// an empty table, not nil.
int PushCategorySet(lua_State* L, const std::vector<std::string>& names)
{
	lua_createtable(L, 0, static_cast<int>(names.size()));
	for (const std::string& name : names) {
		lua_pushlstring(L, name.data(), name.size());
		lua_pushboolean(L, 1);
		lua_rawset(L, -3);
	}
	return 1;
}

// Serves both as a registered reader and as a helper of WeaponsTable, which relies on it leaving
// exactly one value on the stack.
int CategorySetFromBits(lua_State* L, const void* member)
{
	// The member must really be an unsigned bit mask; through the void pointer the compiler cannot
	// notice another type.
	const unsigned bits = *static_cast<const unsigned*>(member);
	return PushCategorySet(L, CCategoryHandler::Instance()->GetCategoryNames(bits));
}

// Words of the lower-cased text, split at blanks and tabs; they need not be known categories.
int CategorySetFromString(lua_State* L, const void* member)
{
	// Works on a copy, since the definition is shared and const.
	std::string text = *static_cast<const std::string*>(member);
	// The lambda takes unsigned char because std::tolower is undefined for negative values, which
	// a plain char above 127 can be.
	std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
	std::vector<std::string> words;
	std::string::size_type at = 0;
	while ((at = text.find_first_not_of(" \t", at)) != std::string::npos) {
		const std::string::size_type end = text.find_first_of(" \t", at);
		// For " Land  AIR" the first round has at 1 and end 5 and yields "land"; the second has at
		// 7 and end npos. The huge length npos - 7 is cut by substr at the end of the text, giving
		// "air", and the next search from npos finds nothing, which ends the loop.
		words.push_back(text.substr(at, end - at));
		at = end;
	}
	return PushCategorySet(L, words);
}

// Gives an array of unit definition ids in the order of the options' positions. The positions
// themselves are not passed on, only the order they impose.
int BuildOptions(lua_State* L, const void* member)
{
	const auto& options = *static_cast<const decltype(UnitDef::buildOptions)*>(member);
	// Holds pointers to the names to spare copying them; they stay valid because the options are
	// not changed while this runs.
	std::vector<std::pair<int, const std::string*>> ordered;
	ordered.reserve(options.size());
	for (const auto& [position, name] : options)
		ordered.emplace_back(position, &name);
	std::sort(ordered.begin(), ordered.end());
	// The size is only a hint for the allocation, so it may count names that are skipped below.
	lua_createtable(L, static_cast<int>(ordered.size()), 0);
	int count = 0;
	for (const auto& [position, name] : ordered) {
		const UnitDef* def = unitDefHandler->GetUnitDefByName(*name);
		if (def == nullptr)
			continue;
		lua_pushnumber(L, static_cast<float>(def->id));
		// The counter grows only for names that resolve, so the array has no holes: with options
		// at 1, 2 and 3 and no unit behind the second name, the ids of the first and third land at
		// 1 and 2. A hole would make the length operator and ipairs unreliable.
		lua_rawseti(L, -2, ++count);
	}
	return 1;
}

// Gives an array with one table per weapon slot, numbered from 1.
int WeaponsTable(lua_State* L, const void* member)
{
	const auto& slots = *static_cast<const std::array<UnitDefWeapon, UnitDef::MaxWeapons>*>(member);
	lua_createtable(L, UnitDef::MaxWeapons, 0);
	// Stops at the first slot without a definition, so used slots must be contiguous from the
	// front: with slots 0 and 1 filled and 2 empty, the result has entries 1 and 2 whatever slot 3
	// holds. The bound is tested first, so a full array is never read past its end.
	for (size_t i = 0; i < slots.size() && slots[i].def != nullptr; ++i) {
		const UnitDefWeapon& slot = slots[i];
		lua_createtable(L, 0, 10);
		LuaPushNamedNumber(L, "weaponDef", static_cast<float>(slot.def->id));
		LuaPushNamedNumber(L, "slavedTo", static_cast<float>(slot.slavedTo));
		LuaPushNamedNumber(L, "maxAngleDif", slot.maxMainDirAngleDif);
		LuaPushNamedNumber(L, "mainDirX", slot.mainDir.x);
		LuaPushNamedNumber(L, "mainDirY", slot.mainDir.y);
		LuaPushNamedNumber(L, "mainDirZ", slot.mainDir.z);
		// The key goes on the stack first, the category set on top of it, and the raw set then
		// takes both off again. The literal length must match the text, so change the two
		// together.
		lua_pushhstring(L, SLuaHashedKey("badTargets").hash, "badTargets", 10);
		CategorySetFromBits(L, &slot.badTargetCat);
		lua_rawset(L, -3);
		lua_pushhstring(L, SLuaHashedKey("onlyTargets").hash, "onlyTargets", 11);
		CategorySetFromBits(L, &slot.onlyTargetCat);
		lua_rawset(L, -3);
		// Stores the slot's table in the outer array and pops it, leaving the outer table on top
		// for the next round. Slot 0 becomes entry 1.
		lua_rawseti(L, -2, static_cast<int>(i + 1));
	}
	return 1;
}

// Pushes one table that maps each event name to the table of its sound set.
int SoundsTable(lua_State* L, const void* member)
{
	const UnitDef::UnitDefSounds& sounds = *static_cast<const UnitDef::UnitDefSounds*>(member);
	// Pairs a script name with the set it stands for. The sets are pointed to, not copied, and the
	// pointers are used only within this call.
	struct SNamedSet {
		SLuaHashedKey key;
		const GuiSoundSet* set;
	};
	const SNamedSet sets[] = {
	    {"select", &sounds.select},   {"ok", &sounds.ok},           {"arrived", &sounds.arrived},
	    {"build", &sounds.build},     {"repair", &sounds.repair},   {"working", &sounds.working},
	    {"underattack", &sounds.underattack}, {"cant", &sounds.cant}, {"activate", &sounds.activate},
	    {"deactivate", &sounds.deactivate},
	};
	lua_createtable(L, 0, 10);
	// PushGuiSoundSet has to leave exactly one value above the key, or the raw set would pair the
	// wrong stack entries.
	for (const auto& [key, set] : sets) {
		lua_pushhstring(L, key.hash, key.text, key.length);
		LuaDefs::PushGuiSoundSet(L, *set);
		lua_rawset(L, -3);
	}
	return 1;
}

// Turns the path type number into a table describing the movement class.
int MoveDefTable(lua_State* L, const void* member)
{
	const int pathType = *static_cast<const int*>(member);
	// Without a matching movement class the result is an empty table, not nil, so a script can
	// index it and simply gets nil for the field. With 3 classes, 0 to 2 are valid while -1 and 3
	// give the empty table. The sign is tested before the cast to unsigned.
	if (pathType < 0 || static_cast<unsigned>(pathType) >= moveDefHandler.GetNumMoveDefs()) {
		lua_newtable(L);
		return 1;
	}
	const MoveDef* md = moveDefHandler.GetMoveDefByPathType(static_cast<unsigned>(pathType));
	lua_createtable(L, 0, 14);
	LuaPushNamedNumber(L, "id", static_cast<float>(md->pathType));
	LuaPushNamedNumber(L, "smClass", static_cast<float>(md->speedModClass));
	LuaPushNamedNumber(L, "xsize", static_cast<float>(md->xsize));
	LuaPushNamedNumber(L, "zsize", static_cast<float>(md->zsize));
	LuaPushNamedNumber(L, "depth", md->depth);
	LuaPushNamedNumber(L, "maxSlope", md->maxSlope);
	LuaPushNamedNumber(L, "slopeMod", md->slopeMod);
	// Only the linear coefficient of the depth parameters is passed on; the others are not visible
	// to scripts here.
	LuaPushNamedNumber(L, "depthMod", md->depthModParams[MoveDef::DEPTHMOD_LIN_COEFF]);
	LuaPushNamedNumber(L, "crushStrength", md->crushStrength);
	LuaPushNamedBool(L, "isSubmarine", md->isSubmarine);
	LuaPushNamedBool(L, "heatMapping", md->heatMapping);
	LuaPushNamedNumber(L, "heatMod", md->heatMod);
	LuaPushNamedNumber(L, "heatProduced", static_cast<float>(md->heatProduced));
	LuaPushNamedString(L, "name", md->name);
	return 1;
}

// Icon types are a drawing matter and may differ between machines.
int SafeIconType(lua_State* L, const void* member)
{
	// A synced caller gets no result at all, so synced code cannot come to depend on the value.
	if (LuaDefs::CallerIsSynced(L))
		return 0;
	const std::string& name = *static_cast<const std::string*>(member);
	lua_pushlstring(L, name.data(), name.size());
	return 1;
}

// Registered without a member, so the pointer it receives is the definition itself.
int ModelHeight(lua_State* L, const void* def)
{
	return LuaUtils::PushModelHeight(L, static_cast<const SolidObjectDef*>(def), true);
}

int ModelRadius(lua_State* L, const void* def)
{
	return LuaUtils::PushModelRadius(L, static_cast<const SolidObjectDef*>(def), true);
}

// clang-format off
int IsTransport(lua_State* L, const void* d) { return PushDefBool(L, Def(d).IsTransportUnit()); }
// Like its neighbours, this asks the definition when the field is read, so the map holds the
// function and not an answer taken from the sample.
int IsImmobile(lua_State* L, const void* d) { return PushDefBool(L, Def(d).IsImmobileUnit()); }
int IsBuilding(lua_State* L, const void* d) { return PushDefBool(L, Def(d).IsBuildingUnit()); }
int IsBuilder(lua_State* L, const void* d) { return PushDefBool(L, Def(d).IsBuilderUnit()); }
int IsMobileBuilder(lua_State* L, const void* d) { return PushDefBool(L, Def(d).IsMobileBuilderUnit()); }
int IsStaticBuilder(lua_State* L, const void* d) { return PushDefBool(L, Def(d).IsStaticBuilderUnit()); }
int IsFactory(lua_State* L, const void* d) { return PushDefBool(L, Def(d).IsFactoryUnit()); }
int IsExtractor(lua_State* L, const void* d) { return PushDefBool(L, Def(d).IsExtractorUnit()); }
int IsGroundUnit(lua_State* L, const void* d) { return PushDefBool(L, Def(d).IsGroundUnit()); }
int IsAirUnit(lua_State* L, const void* d) { return PushDefBool(L, Def(d).IsAirUnit()); }
int IsStrafingAirUnit(lua_State* L, const void* d) { return PushDefBool(L, Def(d).IsStrafingAirUnit()); }
int IsHoveringAirUnit(lua_State* L, const void* d) { return PushDefBool(L, Def(d).IsHoveringAirUnit()); }
int IsFighterAirUnit(lua_State* L, const void* d) { return PushDefBool(L, Def(d).IsFighterAirUnit()); }
int IsBomberAirUnit(lua_State* L, const void* d) { return PushDefBool(L, Def(d).IsBomberAirUnit()); }
// clang-format on

void AddFunctionFields(CDataElementMapBuilder& b, const UnitDef& s)
{
	// Each reader casts its const void pointer to a fixed type, so the member given here must have
	// exactly that type: CategorySetFromString needs a std::string, CategorySetFromBits an
	// unsigned mask. A wrong pairing can compile and then misread memory.
	b.Func("modCategories", CategorySetFromString, &s.categoryString);
	b.Func("tarnelCategories", CategorySetFromBits, &s.category);
	b.Func("noChaseCategories", CategorySetFromBits, &s.noChaseCategory);
	b.Func("customParams", LuaDefs::CustomParamsTable, &s.customParams);
	b.Func("buildOptions", BuildOptions, &s.buildOptions);
	b.Func("decoyDef", LuaDefs::UnitDefToID, &s.decoyDef);
	b.Func("weapons", WeaponsTable, &s.weapons);
	b.Func("sounds", SoundsTable, &s.sounds);
	// No member is named here, as with the predicates below: such readers work from the whole
	// definition.
	b.Func("model", LuaDefs::ModelTable);
	b.Func("moveDef", MoveDefTable, &s.pathType);
	b.Func("shieldWeaponDef", LuaDefs::WeaponDefToID, &s.shieldWeaponDef);
	b.Func("stockpileWeaponDef", LuaDefs::WeaponDefToID, &s.stockpileWeaponDef);
	b.Func("iconType", SafeIconType, &s.iconType);
	b.Func("collisionVolume", LuaDefs::ColVolTable, &s.collisionVolume);
	b.Func("selectionVolume", LuaDefs::ColVolTable, &s.selectionVolume);
	b.Func("isTransport", IsTransport);
	b.Func("isImmobile", IsImmobile);
	b.Func("isBuilding", IsBuilding);
	b.Func("isBuilder", IsBuilder);
	b.Func("isMobileBuilder", IsMobileBuilder);
	b.Func("isStaticBuilder", IsStaticBuilder);
	b.Func("isFactory", IsFactory);
	b.Func("isExtractor", IsExtractor);
	b.Func("isGroundUnit", IsGroundUnit);
	b.Func("isAirUnit", IsAirUnit);
	b.Func("isStrafingAirUnit", IsStrafingAirUnit);
	b.Func("isHoveringAirUnit", IsHoveringAirUnit);
	b.Func("isFighterAirUnit", IsFighterAirUnit);
	b.Func("isBomberAirUnit", IsBomberAirUnit);
	b.Func("modelname", LuaDefs::ModelName);
	b.Func("modeltype", LuaDefs::ModelType);
	b.Func("modelpath", LuaDefs::ModelPath);
	b.Func("height", ModelHeight);
	b.Func("radius", ModelRadius);
}

// Several members appear under two names, for example selfDCountdown and selfDestructCountdown, or
// radarRadius and radarDistance. Both names refer to the same member, so they cannot disagree;
// when a member is replaced, change both lines.
void AddIntFields(CDataElementMapBuilder& b, const UnitDef& s)
{
	b.Int("id", s.id);
	b.Int("cobID", s.cobID);
	b.Int("selfDCountdown", s.selfDestructCountdown);
	b.Int("radarRadius", s.radarDistance);
	b.Int("sonarRadius", s.sonarDistance);
	b.Int("jammerRadius", s.radarDistanceJam);
	b.Int("sonarJamRadius", s.sonarDistanceJam);
	b.Int("seismicRadius", s.seismicDistance);
	b.Int("selfDestructCountdown", s.selfDestructCountdown);
	b.Int("radarDistance", s.radarDistance);
	b.Int("sonarDistance", s.sonarDistance);
	b.Int("radarDistanceJam", s.radarDistanceJam);
	b.Int("sonarDistanceJam", s.sonarDistanceJam);
	b.Int("seismicDistance", s.seismicDistance);
	b.Int("maxThisUnit", s.maxThisUnit);
	b.Int("idleTime", s.idleTime);
	b.Int("flankingBonusMode", s.flankingBonusMode);
	b.Int("armorType", s.armorType);
	b.Int("fireState", s.fireState);
	b.Int("moveState", s.moveState);
	b.Int("xsize", s.xsize);
	b.Int("zsize", s.zsize);
	b.Int("transportCapacity", s.transportCapacity);
	b.Int("transportSize", s.transportSize);
	b.Int("transportUnloadMethod", s.transportUnloadMethod);
	b.Int("highTrajectoryType", s.highTrajectoryType);
	b.Int("flareTime", s.flareTime);
	b.Int("flareSalvoSize", s.flareSalvoSize);
	b.Int("flareSalvoDelay", s.flareSalvoDelay);
	// Members of a nested struct work like direct ones, because decalDef is held by value and so
	// lies inside the UnitDef.
	b.Int("buildingDecalType", s.decalDef.groundDecalType);
	b.Int("buildingDecalSizeX", s.decalDef.groundDecalSizeX);
	b.Int("buildingDecalSizeY", s.decalDef.groundDecalSizeY);
}

// As among the integers, some members have two names here, such as losRadius and sightDistance, or
// wantedHeight and cruiseAltitude.
void AddFloatFields(CDataElementMapBuilder& b, const UnitDef& s)
{
	b.Float("losHeight", s.sightEmitHeight);
	b.Float("losRadius", s.sightDistance);
	b.Float("airLosRadius", s.airSightDistance);
	b.Float("kamikazeDist", s.kamikazeDist);
	b.Float("wantedHeight", s.wantedHeight);
	b.Float("maxAcc", s.maxAcc);
	b.Float("maxDec", s.maxDec);
	b.Float("sightEmitHeight", s.sightEmitHeight);
	b.Float("radarEmitHeight", s.radarEmitHeight);
	b.Float("sightDistance", s.sightDistance);
	b.Float("airSightDistance", s.airSightDistance);
	b.Float("kamikazeDistance", s.kamikazeDist);
	b.Float("cruiseAltitude", s.wantedHeight);
	// These two go through a reader function although they stand among the floats: the member
	// refers to a weapon definition, which has to be converted before a script can use it.
	b.Func("deathExplosion", LuaDefs::WeaponDefToName, &s.deathExplosion);
	b.Func("selfDExplosion", LuaDefs::WeaponDefToName, &s.selfDExplosion);
	b.Float("metalUpkeep", s.upkeep.metal);
	b.Float("energyUpkeep", s.upkeep.energy);
	b.Float("metalMake", s.resourceMake.metal);
	b.Float("energyMake", s.resourceMake.energy);
	b.Float("makesMetal", s.makesResource.metal);
	b.Float("metalCost", s.metal);
	b.Float("energyCost", s.energy);
	b.Float("buildTime", s.buildTime);
	b.Float("buildeeBuildRadius", s.buildeeBuildRadius);
	b.Float("extractsMetal", s.extractsMetal);
	b.Float("extractRange", s.extractRange);
	// Of the wind and tidal resources only the energy part is exposed.
	b.Float("windGenerator", s.windGenerator.energy);
	b.Float("tidalGenerator", s.tidalGenerator.energy);
	b.Float("metalStorage", s.storage.metal);
	b.Float("energyStorage", s.storage.energy);
	b.Float("harvestMetalStorage", s.harvestMetalStorage);
	b.Float("harvestEnergyStorage", s.harvestEnergyStorage);
	b.Float("power", s.power);
	b.Float("health", s.health);
	b.Float("autoHeal", s.autoHeal);
	b.Float("idleAutoHeal", s.idleAutoHeal);
	b.Float("speed", s.speed);
	b.Float("rSpeed", s.rSpeed);
	b.Float("turnRate", s.turnRate);
	b.Float("turnInPlaceSpeedLimit", s.turnInPlaceSpeedLimit);
	b.Float("seismicSignature", s.seismicSignature);
	b.Float("mass", s.mass);
	b.Float("maxHeightDif", s.maxHeightDif);
	b.Float("minWaterDepth", s.minWaterDepth);
	b.Float("maxWaterDepth", s.maxWaterDepth);
	b.Float("waterline", s.waterline);
	b.Float("flankingBonusMax", s.flankingBonusMax);
	b.Float("flankingBonusMin", s.flankingBonusMin);
	// An entry describes a single float, so a vector is spread over three names, one for each
	// component. The flare drop vector and the nano colour below are treated the same way.
	b.Float("flankingBonusDirX", s.flankingBonusDir.x);
	b.Float("flankingBonusDirY", s.flankingBonusDir.y);
	b.Float("flankingBonusDirZ", s.flankingBonusDir.z);
	b.Float("flankingBonusMobilityAdd", s.flankingBonusMobilityAdd);
	b.Float("armoredMultiple", s.armoredMultiple);
	b.Float("minCollisionSpeed", s.minCollisionSpeed);
	b.Float("slideTolerance", s.slideTolerance);
	b.Float("rollingResistanceCoefficient", s.rollingResistanceCoefficient);
	b.Float("groundFrictionCoefficient", s.groundFrictionCoefficient);
	b.Float("maxWeaponRange", s.maxWeaponRange);
	b.Float("maxCoverage", s.maxCoverage);
	b.Float("buildDistance", s.buildDistance);
	b.Float("buildSpeed", s.buildSpeed);
	b.Float("repairSpeed", s.repairSpeed);
	b.Float("maxRepairSpeed", s.maxRepairSpeed);
	b.Float("reclaimSpeed", s.reclaimSpeed);
	b.Float("resurrectSpeed", s.resurrectSpeed);
	b.Float("captureSpeed", s.captureSpeed);
	b.Float("terraformSpeed", s.terraformSpeed);
	b.Float("upDirSmoothing", s.upDirSmoothing);
	b.Float("wingDrag", s.wingDrag);
	b.Float("wingAngle", s.wingAngle);
	b.Float("crashDrag", s.crashDrag);
	b.Float("frontToSpeed", s.frontToSpeed);
	b.Float("speedToFront", s.speedToFront);
	b.Float("myGravity", s.myGravity);
	b.Float("verticalSpeed", s.verticalSpeed);
	b.Float("maxBank", s.maxBank);
	b.Float("maxPitch", s.maxPitch);
	b.Float("turnRadius", s.turnRadius);
	b.Float("dlHoverFactor", s.dlHoverFactor);
	b.Float("maxAileron", s.maxAileron);
	b.Float("maxElevator", s.maxElevator);
	b.Float("maxRudder", s.maxRudder);
	b.Float("transportMass", s.transportMass);
	b.Float("loadingRadius", s.loadingRadius);
	b.Float("fallSpeed", s.fallSpeed);
	b.Float("unitFallSpeed", s.unitFallSpeed);
	b.Float("cloakCost", s.cloakCost);
	b.Float("cloakCostMoving", s.cloakCostMoving);
	b.Float("decloakDistance", s.decloakDistance);
	b.Float("trackWidth", s.decalDef.trackDecalWidth);
	b.Float("trackOffset", s.decalDef.trackDecalOffset);
	b.Float("trackStrength", s.decalDef.trackDecalStrength);
	b.Float("trackStretch", s.decalDef.trackDecalStretch);
	b.Float("flareReloadTime", s.flareReloadTime);
	b.Float("flareEfficiency", s.flareEfficiency);
	b.Float("flareDelay", s.flareDelay);
	b.Float("flareDropVectorX", s.flareDropVector.x);
	b.Float("flareDropVectorY", s.flareDropVector.y);
	b.Float("flareDropVectorZ", s.flareDropVector.z);
	b.Float("buildingDecalDecaySpeed", s.decalDef.groundDecalDecaySpeed);
	b.Float("nanoColorR", s.nanoColor.x);
	b.Float("nanoColorG", s.nanoColor.y);
	b.Float("nanoColorB", s.nanoColor.z);
}

void AddBoolFields(CDataElementMapBuilder& b, const UnitDef& s)
{
	// Holds pointers to the sample's members rather than their values: the builder needs to know
	// where a flag lies, and a copied bool would have lost that.
	const std::pair<std::string_view, const bool*> fields[] = {
	    {"canSelfD", &s.canSelfDestruct},
	    {"targfac", &s.isTargetingUpgrade},
	    {"canSelfDestruct", &s.canSelfDestruct},
	    {"isTargetingUpgrade", &s.isTargetingUpgrade},
	    {"turnInPlace", &s.turnInPlace},
	    {"upright", &s.upright},
	    {"collide", &s.collide},
	    {"stealth", &s.stealth},
	    {"sonarStealth", &s.sonarStealth},
	    {"leavesGhost", &s.leavesGhost},
	    {"buildRange3D", &s.buildRange3D},
	    {"canSubmerge", &s.canSubmerge},
	    {"floatOnWater", &s.floatOnWater},
	    {"canFly", &s.canFly},
	    {"canMove", &s.canMove},
	    {"onOffable", &s.onOffable},
	    {"activateWhenBuilt", &s.activateWhenBuilt},
	    {"reclaimable", &s.reclaimable},
	    {"capturable", &s.capturable},
	    {"repairable", &s.repairable},
	    {"canManualFire", &s.canManualFire},
	    {"canCloak", &s.canCloak},
	    {"canRestore", &s.canRestore},
	    {"canRepair", &s.canRepair},
	    {"canSelfRepair", &s.canSelfRepair},
	    {"canReclaim", &s.canReclaim},
	    {"canAttack", &s.canAttack},
	    {"canPatrol", &s.canPatrol},
	    {"canFight", &s.canFight},
	    {"canGuard", &s.canGuard},
	    {"canAssist", &s.canAssist},
	    {"canBeAssisted", &s.canBeAssisted},
	    {"canRepeat", &s.canRepeat},
	    {"canCapture", &s.canCapture},
	    {"canResurrect", &s.canResurrect},
	    {"canLoopbackAttack", &s.canLoopbackAttack},
	    {"canFireControl", &s.canFireControl},
	    {"fullHealthFactory", &s.fullHealthFactory},
	    {"factoryHeadingTakeoff", &s.factoryHeadingTakeoff},
	    {"hoverAttack", &s.hoverAttack},
	    {"airStrafe", &s.airStrafe},
	    {"bankingAllowed", &s.bankingAllowed},
	    {"useSmoothMesh", &s.useSmoothMesh},
	    {"isFirePlatform", &s.isFirePlatform},
	    {"holdSteady", &s.holdSteady},
	    {"releaseHeld", &s.releaseHeld},
	    {"cantBeTransported", &s.cantBeTransported},
	    {"transportByEnemy", &s.transportByEnemy},
	    {"startCloaked", &s.startCloaked},
	    {"decloakSpherical", &s.decloakSpherical},
	    {"decloakOnFire", &s.decloakOnFire},
	    {"canKamikaze", &s.canKamikaze},
	    {"kamikazeUseLOS", &s.kamikazeUseLOS},
	    {"needGeo", &s.needGeo},
	    {"isFeature", &s.isFeature},
	    {"hideDamage", &s.hideDamage},
	    {"showPlayerName", &s.showPlayerName},
	    {"leaveTracks", &s.decalDef.leaveTrackDecals},
	    {"canDropFlare", &s.canDropFlare},
	    {"levelGround", &s.levelGround},
	    {"strafeToAttack", &s.strafeToAttack},
	    {"stopToAttack", &s.stopToAttack},
	    {"useBuildingGroundDecal", &s.decalDef.useGroundDecal},
	    {"showNanoFrame", &s.showNanoFrame},
	    {"showNanoSpray", &s.showNanoSpray},
	};
	// Dereferencing gives the builder the sample's own member again, just as the direct calls in
	// the other functions do.
	for (const auto& [name, member] : fields)
		b.Bool(name, *member);
}

// The aliases again share members: tooltip and description read one text, as do wreckName and
// corpse. scriptPath gives the same text as scriptName, not a separate path.
void AddStringFields(CDataElementMapBuilder& b, const UnitDef& s)
{
	b.String("name", s.name);
	b.String("humanName", s.humanName);
	b.String("tooltip", s.description);
	b.String("wreckName", s.wreckName);
	b.String("buildpicname", s.buildPic);
	b.String("description", s.description);
	b.String("corpse", s.wreckName);
	b.String("buildPic", s.buildPic);
	b.String("scriptName", s.scriptName);
	b.String("scriptPath", s.scriptName);
}

// Called through ParamMap() alone, which makes sure that it completes once.
void InitParamMap()
{
	// Static, so the addresses handed to the builder stay valid after this function returns. The
	// sample only shows where the members lie; it is not one of the game's definitions.
	static const UnitDef sample;
	// If an earlier attempt ended in an exception, std::call_once runs this again, and clearing
	// makes that run start from an empty map.
	paramMap.clear();
	// The builder gets the sample's address along with those of its members, which lets one map
	// serve all definitions. A registered member must therefore lie within the UnitDef object, not
	// behind a pointer.
	CDataElementMapBuilder b(paramMap, &sample);
	// These two are registered by name alone, with neither a member nor a reader function.
	b.Raw("next");
	b.Raw("pairs");
	// No member is handed over with the deprecated names: what they answer comes from the given
	// reader, not from a field of the definition.
	b.Deprecated("builder", LuaDefs::ReturnFalse);
	b.Deprecated("floater", LuaDefs::ReturnFalse);
	b.Deprecated("canDGun", LuaDefs::ReturnFalse);
	b.Deprecated("canCrash", LuaDefs::ReturnFalse);
	b.Deprecated("isCommander", LuaDefs::ReturnFalse);
	b.Deprecated("moveData", LuaDefs::ReturnNil);
	b.Deprecated("type", LuaDefs::ReturnEmptyString);
	b.Deprecated("maxSlope", LuaDefs::ReturnMinusOne);
	// The same member as energyMake, under another name.
	b.Float("totalEnergyOut", sample.resourceMake.energy);
	AddFunctionFields(b, sample);
	AddIntFields(b, sample);
	AddFloatFields(b, sample);
	AddBoolFields(b, sample);
	AddStringFields(b, sample);
}

// Lets the shared index code, which handles definitions as void pointers, obtain the id without
// knowing UnitDef.
int IdOf(const void* def)
{
	return Def(def).id;
}

// Ties the shared code to this kind of definition. It holds the map's address, not its contents,
// so it may be set up while the map is still empty; it does not trigger the build itself.
const SDefTable table = {"UnitDefs", "UnitDefIndex", "UnitDefNewIndex", &paramMap, IdOf};

// A Lua C function receives only the state, so this thin wrapper supplies the table that tells the
// shared code which definitions it deals with. UnitDefNewIndex does the same for writes.
int UnitDefIndex(lua_State* L)
{
	return LuaDefs::Index(L, table);
}

int UnitDefNewIndex(lua_State* L)
{
	return LuaDefs::NewIndex(L, table);
}
} // namespace

const DataElementMap& LuaUnitDefs::ParamMap()
{
	// Built once: states made on the game-load thread must not see it refilled under them.
	static std::once_flag built;
	// A second thread arriving during the build waits here until it has finished, so no caller
	// gets a half-filled map.
	std::call_once(built, InitParamMap);
	return paramMap;
}

// Always returns true; definitions that are passed over do not count as a failure.
bool LuaUnitDefs::PushEntries(lua_State* L)
{
	// Must come before any proxy is used: the index functions reach the map through the table's
	// pointer and would find it empty otherwise.
	ParamMap();
	const std::vector<UnitDef>& defs = unitDefHandler->GetUnitDefsVec();
	// Takes the two iteration functions once, for all the proxies it makes.
	const LuaDefs::CProxyFiller filler(L, Pairs, Next);
	for (const UnitDef& def : defs) {
		// Accepts ids from 1 to size - 1: with 5 entries in the vector, 1 to 4 get a proxy, and an
		// entry with id 0 is skipped.
		if (def.id <= 0 || def.id >= static_cast<int>(defs.size()))
			continue;
		// The pointer comes from the handler's lookup by id, not from the loop variable, so the
		// proxy refers to the definition that the handler gives for that id.
		filler.Push(unitDefHandler->GetUnitDefByID(def.id), def.id, UnitDefIndex, UnitDefNewIndex, LuaDefs::Metatable);
	}
	return true;
}

// Hands Next to the shared code, so that a script's loop over a definition steps through the
// function below.
int LuaUnitDefs::Pairs(lua_State* L)
{
	return LuaDefs::Pairs(L, Next);
}

// Walks the names in the field map, not the list of definitions. Going through ParamMap() makes it
// independent of whether PushEntries has run.
int LuaUnitDefs::Next(lua_State* L)
{
	return LuaUtils::Next(ParamMap(), L);
}
