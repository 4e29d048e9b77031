// The groups of the Game constant table whose values come from the world: the
// unit limit and wind, the map's size and information, the mod rules, the
// archive checksums and the category and armour lists. Installed into the
// table's world slots while the program starts. Every value here is the same on
// every machine of a game, so synced states receive them too.
#include "Records/Setup/GameSetup.h"
#include "LuaHosting/LuaConstGame.h"
#include "LuaHosting/LuaUtils.h"
#include "Map/MapDamage.h"
#include "Map/MapInfo.h"
#include "Map/ReadMap.h"
#include "Sim/Rules/DamageArrayHandler.h"
#include "Sim/Rules/ModInfo.h"
#include "Sim/Teams/EnvResourceHandler.h"
#include "Sim/Units/CategoryHandler.h"
#include "Sim/Units/UnitHandler.h"
#include "System/Exceptions.h"
#include "System/FileSystem/ArchiveScanner.h"
#include "System/Log/ILog.h"
#include "System/Sync/SHA512.h"

#include <string>

namespace {
using LuaConstGame::WorldGroup;

void PushUnitLimits(lua_State* L)
{
	if (unitHandler == nullptr || unitHandler->MaxUnits() == 0)
		return;
	LuaPushNamedNumber(L, "maxUnits", static_cast<float>(unitHandler->MaxUnits()));
	LuaPushNamedNumber(L, "windMin", envResHandler.GetMinWindStrength());
	LuaPushNamedNumber(L, "windMax", envResHandler.GetMaxWindStrength());
	LuaPushNamedBool(L, "mapDamage", mapDamage == nullptr || !mapDamage->Disabled());
}

void PushMapSize(lua_State* L)
{
	if (readMap == nullptr)
		return;
	LuaPushNamedNumber(L, "mapX", static_cast<float>(mapDims.mapx / 64));
	LuaPushNamedNumber(L, "mapY", static_cast<float>(mapDims.mapy / 64));
	LuaPushNamedNumber(L, "mapSizeX", static_cast<float>(mapDims.mapx * 8));
	LuaPushNamedNumber(L, "mapSizeZ", static_cast<float>(mapDims.mapy * 8));
}

void PushMapInfo(lua_State* L)
{
	if (mapInfo == nullptr)
		return;
	LuaPushNamedString(L, "mapName", mapInfo->map.name);
	LuaPushNamedString(L, "mapDescription", mapInfo->map.description);
	LuaPushNamedNumber(L, "mapHardness", mapInfo->map.hardness);
	LuaPushNamedNumber(L, "extractorRadius", mapInfo->map.extractorRadius);
	LuaPushNamedNumber(L, "tidal", mapInfo->map.tidalStrength);
	LuaPushNamedNumber(L, "waterDamage", mapInfo->water.damage);
	// the map keeps world units per frame squared, Lua reads per second squared
	LuaPushNamedNumber(L, "gravity", -mapInfo->map.gravity * 900.0f);
}

std::string GameHumanName()
{
	if (archiveScanner == nullptr)
		return modInfo.humanNameVersioned;
	return archiveScanner->GameHumanNameFromArchive(modInfo.filename);
}

void PushModNames(lua_State* L)
{
	LuaPushNamedString(L, "gameName", modInfo.humanName);
	LuaPushNamedString(L, "gameShortName", modInfo.shortName);
	LuaPushNamedString(L, "gameVersion", modInfo.version);
	LuaPushNamedString(L, "gameMutator", modInfo.mutator);
	LuaPushNamedString(L, "gameDesc", modInfo.description);
	LuaPushNamedString(L, "modName", GameHumanName());
	LuaPushNamedString(L, "modShortName", modInfo.shortName);
	LuaPushNamedString(L, "modVersion", modInfo.version);
	LuaPushNamedString(L, "modMutator", modInfo.mutator);
	LuaPushNamedString(L, "modDesc", modInfo.description);
}

void PushModRules(lua_State* L)
{
	if (modInfo.filename.empty())
		return;
	const CModInfo& m = modInfo;
	PushModNames(L);
	LuaPushNamedBool(L, "constructionDecay", m.constructionDecay);
	LuaPushNamedNumber(L, "constructionDecayTime", static_cast<float>(m.constructionDecayTime));
	LuaPushNamedNumber(L, "constructionDecaySpeed", m.constructionDecaySpeed);
	LuaPushNamedNumber(L, "multiReclaim", static_cast<float>(m.multiReclaim));
	LuaPushNamedNumber(L, "reclaimMethod", static_cast<float>(m.reclaimMethod));
	LuaPushNamedNumber(L, "reclaimUnitMethod", static_cast<float>(m.reclaimUnitMethod));
	LuaPushNamedNumber(L, "reclaimUnitEnergyCostFactor", m.reclaimUnitEnergyCostFactor.energy);
	LuaPushNamedNumber(L, "reclaimUnitEfficiency", m.reclaimUnitEfficiency.metal);
	LuaPushNamedNumber(L, "reclaimFeatureEnergyCostFactor", m.reclaimFeatureEnergyCostFactor.energy);
	LuaPushNamedBool(L, "reclaimUnitDrainHealth", m.reclaimUnitDrainHealth);
	LuaPushNamedBool(L, "reclaimAllowEnemies", m.reclaimAllowEnemies);
	LuaPushNamedBool(L, "reclaimAllowAllies", m.reclaimAllowAllies);
	LuaPushNamedNumber(L, "repairEnergyCostFactor", m.repairEnergyCostFactor.energy);
	LuaPushNamedNumber(L, "resurrectEnergyCostFactor", m.resurrectEnergyCostFactor.energy);
	LuaPushNamedNumber(L, "captureEnergyCostFactor", m.captureEnergyCostFactor.energy);
	LuaPushNamedNumber(L, "transportAir", m.transportAir ? 1.0f : 0.0f);
	LuaPushNamedNumber(L, "transportShip", m.transportShip ? 1.0f : 0.0f);
	LuaPushNamedNumber(L, "transportHover", m.transportHover ? 1.0f : 0.0f);
	LuaPushNamedNumber(L, "transportGround", m.transportGround ? 1.0f : 0.0f);
	LuaPushNamedNumber(L, "fireAtKilled", m.fireAtKilled ? 1.0f : 0.0f);
	LuaPushNamedNumber(L, "fireAtCrashing", m.fireAtCrashing ? 1.0f : 0.0f);
	LuaPushNamedNumber(L, "requireSonarUnderWater", m.requireSonarUnderWater ? 1.0f : 0.0f);
	LuaPushNamedBool(L, "paralyzeOnMaxHealth", m.paralyzeOnMaxHealth);
	LuaPushNamedNumber(L, "paralyzeDeclineRate", m.paralyzeDeclineRate);
	LuaPushNamedBool(L, "allowEnginePlayerlist", m.allowEnginePlayerlist);
	LuaPushNamedBool(L, "nativeExcessSharing", m.nativeExcessSharing);
}

/// Empty when the catalogue does not know the archive or one it depends on.
std::string CompleteChecksum(const std::string& name)
{
	try {
		return sha512::dump_digest(
		    archiveScanner->GetArchiveCompleteChecksumBytes(archiveScanner->ArchiveFromName(name)));
	} catch (const content_error& e) {
		// a game runs only on archives it found, so this is a map or game loaded from elsewhere
		LOG_L(L_WARNING, "[LuaConstGame] no checksum for archive \"%s\": %s", name.c_str(), e.what());
		return {};
	}
}

void PushChecksums(lua_State* L)
{
	// a world built without archives (tests, tools) names none
	if (archiveScanner == nullptr || mapInfo == nullptr || gameSetup == nullptr || gameSetup->mapName.empty() ||
	    gameSetup->modName.empty())
		return;
	// the two keys come as a pair, so a reader never sees one without the other
	const std::string mapChecksum = CompleteChecksum(gameSetup->mapName);
	const std::string modChecksum = CompleteChecksum(gameSetup->modName);
	if (mapChecksum.empty() || modChecksum.empty())
		return;
	LuaPushNamedString(L, "mapChecksum", mapChecksum);
	LuaPushNamedString(L, "modChecksum", modChecksum);
}

void PushCategories(lua_State* L)
{
	const auto names = CCategoryHandler::Instance()->GetCategoryNames(~0u);
	for (size_t i = 0; i < names.size(); ++i) {
		lua_pushstring(L, names[i].c_str());
		lua_pushnumber(L, static_cast<float>(i));
		lua_rawset(L, -3);
	}
}

void PushArmorTypes(lua_State* L)
{
	const auto& names = damageArrayHandler.GetTypeNames();
	for (size_t i = 0; i < names.size(); ++i) {
		lua_pushstring(L, names[i].c_str());
		lua_pushnumber(L, static_cast<float>(i));
		lua_rawset(L, -3);
		lua_pushnumber(L, static_cast<float>(i));
		lua_pushstring(L, names[i].c_str());
		lua_rawset(L, -3);
	}
}

const bool worldGroupsInstalled = [] {
	LuaConstGame::SetWorldFiller(WorldGroup::UnitLimits, PushUnitLimits);
	LuaConstGame::SetWorldFiller(WorldGroup::MapSize, PushMapSize);
	LuaConstGame::SetWorldFiller(WorldGroup::MapInfo, PushMapInfo);
	LuaConstGame::SetWorldFiller(WorldGroup::ModRules, PushModRules);
	LuaConstGame::SetWorldFiller(WorldGroup::Checksums, PushChecksums);
	LuaConstGame::SetWorldFiller(WorldGroup::Categories, PushCategories);
	LuaConstGame::SetWorldFiller(WorldGroup::ArmorTypes, PushArmorTypes);
	return true;
}();
} // namespace
