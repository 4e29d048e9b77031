/*
 * Fills one Lua table with engine constants, named codes and values that other systems supply.
 * Those systems register a filler function per group in a shared array; filling the table calls
 * them in a fixed order, so a filler installed later does not reach a table already filled.
 * Helpers that build a sub-table push its key, then the sub-table, then store the pair, which
 * leaves the outer table on top for the next entry.
 */
#include "LuaHosting/LuaConstGame.h"

#include "Records/Setup/GameSetup.h"
#include "LuaHosting/LuaConstEngine.h"
#include "LuaHosting/LuaUtils.h"
#include "Records/GlobalConstants.h"

#include <array>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <utility>

namespace {
using SNamedCode = std::pair<const char*, int>;
using LuaConstGame::WorldGroup;

// Constant initialisation puts the nulls in place before any run-time initialiser, so a filler
// installed by another source's static initialiser is not wiped.
constinit std::array<LuaConstGame::WorldFiller, static_cast<std::size_t>(WorldGroup::Count)> worldFillers{};

void FillWorldGroup(lua_State* L, WorldGroup group)
{
	// A group without a filler adds nothing; its sub-table, where it has one, then stays empty.
	const auto filler = worldFillers[static_cast<std::size_t>(group)];
	if (filler != nullptr)
		filler(L);
}

/// A sub-table, under a key pushed as an ordinary string, filled by a world group.
void PushWorldTable(lua_State* L, const char* name, WorldGroup group)
{
	lua_pushstring(L, name);
	lua_newtable(L);
	// The new sub-table is on top here, so the filler writes into it and must leave the stack
	// level as it was, or the store below takes the wrong slots.
	FillWorldGroup(L, group);
	lua_rawset(L, -3);
}

/// The replay's file name without directory and extension.
std::string DemoPlayName(const std::string& path)
{
	const std::size_t slash = path.find_last_of("/\\");
	std::string name = (slash == std::string::npos) ? path : path.substr(slash + 1);
	// Only the last extension goes: "demos/a.b.sdfz" gives "a.b". A dot at index 0 is kept, so
	// ".sdfz" does not become an empty name.
	const std::size_t dot = name.find_last_of('.');
	if (dot != std::string::npos && dot > 0)
		name.erase(dot);
	return name;
}

void PushStartScriptGroup(lua_State* L)
{
	if (gameSetup == nullptr)
		return;
	LuaPushNamedNumber(L, "startPosType", static_cast<float>(gameSetup->startPosType));
	LuaPushNamedBool(L, "ghostedBuildings", gameSetup->ghostedBuildings);
	// outside a replay the key stays absent rather than holding an empty text
	if (gameSetup->hostDemo)
		LuaPushNamedString(L, "demoPlayName", DemoPlayName(gameSetup->demoName));
}

/// A sub-table of named numbers under a key pushed as an ordinary string.
void PushCodeTable(lua_State* L, const char* name, std::initializer_list<SNamedCode> codes)
{
	lua_pushstring(L, name);
	lua_createtable(L, 0, static_cast<int>(codes.size()));
	for (const auto& [key, value] : codes) {
		lua_pushstring(L, key);
		lua_pushnumber(L, static_cast<float>(value));
		lua_rawset(L, -3);
	}
	lua_rawset(L, -3);
}
} // namespace

namespace LuaConstGame {
void SetWorldFiller(WorldGroup group, WorldFiller filler)
{
	// The group indexes the array unchecked, so it must be a real group and not Count.
	worldFillers[static_cast<std::size_t>(group)] = filler;
}

bool PushEntries(lua_State* L)
{
	LuaPushNamedNumber(L, "maxTeams", MAX_TEAMS);
	LuaPushNamedNumber(L, "maxPlayers", MAX_PLAYERS);
	LuaPushNamedNumber(L, "gameSpeed", GAME_SPEED);
	LuaPushNamedNumber(L, "squareSize", SQUARE_SIZE);
	LuaPushNamedNumber(L, "metalMapSquareSize", 16);
	LuaPushNamedNumber(L, "buildSquareSize", 16);
	LuaPushNamedNumber(L, "buildGridResolution", 2);
	LuaPushNamedNumber(L, "footprintScale", 2);

	PushStartScriptGroup(L);
	FillWorldGroup(L, WorldGroup::UnitLimits);
	FillWorldGroup(L, WorldGroup::MapSize);
	FillWorldGroup(L, WorldGroup::MapInfo);
	FillWorldGroup(L, WorldGroup::ModRules);
	FillWorldGroup(L, WorldGroup::Checksums);

	PushWorldTable(L, "tarnelCategories", WorldGroup::Categories);
	PushWorldTable(L, "armorTypes", WorldGroup::ArmorTypes);
	PushCodeTable(L, "envDamageTypes",
	              {{"Debris", -1},
	               {"GroundCollision", -2},
	               {"ObjectCollision", -3},
	               {"Fire", -4},
	               {"Water", -5},
	               {"Killed", -6},
	               {"Crushed", -7},
	               {"AircraftCrashed", -8},
	               {"Kamikaze", -18},
	               {"SelfD", -10},
	               {"ConstructionDecay", -19},
	               {"Reclaimed", -12},
	               {"TurnedIntoFeature", -20},
	               {"TransportKilled", -14},
	               {"FactoryKilled", -15},
	               {"FactoryCancel", -16},
	               {"UnitScript", -17},
	               {"SetNegativeHealth", -9},
	               {"OutOfBounds", -13},
	               {"KilledByCheat", -11},
	               {"KilledByLua", -21}});
	// The first eight are single bits that can be combined; noUnits is 1 + 2 + 8 = 11, thus
	// noEnemies, noFriendlies and noNeutrals together.
	PushCodeTable(L, "collisionFlags",
	              {{"noEnemies", 1},
	               {"noFriendlies", 2},
	               {"noFeatures", 4},
	               {"noNeutrals", 8},
	               {"noFireBases", 16},
	               {"noNonTargets", 32},
	               {"noGround", 64},
	               {"noCloaked", 128},
	               {"noUnits", 11}});
	// Boat and Ship share code 3, so that number cannot be turned back into one name.
	PushCodeTable(L, "speedModClasses", {{"Tank", 0}, {"KBot", 1}, {"Hover", 2}, {"Boat", 3}, {"Ship", 3}});
	PushCodeTable(L, "scriptNotifyTypes", {{"HitNothing", 0}, {"HitGround", 1}, {"HitLimit", 2}});
	lua_pushliteral(L, "textColorCodes");
	// Has to leave exactly one value above the key for the store that follows.
	LuaConstEngine::PushTextColorCodes(L);
	lua_rawset(L, -3);
	return true;
}
} // namespace LuaConstGame
