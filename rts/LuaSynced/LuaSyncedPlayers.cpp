/*
 * Answers Lua calls about players and changes a player's team, the ready state and the god mode.
 * Register fills the Lua table on top of the stack from one list of read entries or one of control
 * entries. ParsePlayer turns a script's player number into a checked one for several of the calls,
 * and the others test the range themselves. Player records come from luaPlayerHooks, teams and
 * alliances from teamHandler.
 */
#include "LuaSynced/LuaSyncedPlayers.h"

#include "ExternalAI/SkirmishAIHandler.h"
#include "Records/Setup/PlayerBase.h"
#include "LuaHosting/EventClient.h"
#include "LuaSynced/LuaPlayerHooks.h"
#include "LuaSynced/LuaSyncedArgs.h"
#include "LuaSynced/LuaSyncedGameState.h"
#include "LuaSynced/LuaUIHooks.h"
#include "LuaHosting/LuaUtils.h"
#include "Sim/Teams/Team.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/Unit.h"
#include "Sim/World/GlobalSynced.h"
#include "lib/lua/include/lauxlib.h"

namespace {
struct SPlayersEntry {
	const char* name;
	lua_CFunction func;
};

// Needs the target table on top of the stack and leaves it there: once key and function are pushed
// the table sits at -3, and lua_rawset pops both.
void Register(lua_State* L, const SPlayersEntry* begin, const SPlayersEntry* end)
{
	for (const SPlayersEntry* entry = begin; entry != end; ++entry) {
		lua_pushstring(L, entry->name);
		lua_pushcfunction(L, entry->func);
		lua_rawset(L, -3);
	}
}

/// In a hosted replay the watchers who joined it differ between clients.
bool HiddenByDemo(const PlayerBase& player)
{
	return LuaSyncedGameState::HostDemo() && !player.isFromDemo;
}
} // namespace

namespace LuaSyncedPlayers {
int ParsePlayer(lua_State* L, int index, bool filterAlways)
{
	// The unsigned cast lets one comparison reject both ends: -1 becomes 4294967295, which is
	// beyond the player count.
	const unsigned number = static_cast<unsigned>(luaL_checkint(L, index));
	if (number >= static_cast<unsigned>(luaPlayerHooks.count()))
		return -1;
	const PlayerBase* player = luaPlayerHooks.player(static_cast<int>(number));
	if (player == nullptr)
		return -1;
	if ((filterAlways || LuaSyncedArgs::Access(L).synced) && HiddenByDemo(*player))
		return -1;
	return static_cast<int>(number);
}

// Accepts its two optional arguments in either order, so (2, true) and (true, 2) both ask for the
// active players of team 2. A team that is left out or negative lists players of all teams,
// spectators included.
int GetPlayerList(lua_State* L)
{
	int team = -1;
	bool onlyActive = false;
	if (lua_isnumber(L, 1)) {
		team = lua_tointeger(L, 1);
		onlyActive = lua_isboolean(L, 2) && lua_toboolean(L, 2) != 0;
	} else if (lua_isboolean(L, 1)) {
		onlyActive = lua_toboolean(L, 1) != 0;
		if (lua_isnumber(L, 2))
			team = lua_tointeger(L, 2);
	}
	// A team number past the last team gives no result at all, not an empty table.
	if (team >= teamHandler.TeamCount())
		return 0;
	const bool synced = LuaSyncedArgs::Access(L).synced;
	lua_newtable(L);
	int count = 0;
	for (int p = 0; p < luaPlayerHooks.count(); ++p) {
		const PlayerBase* player = luaPlayerHooks.player(p);
		if (player == nullptr || (synced && HiddenByDemo(*player)))
			continue;
		if (onlyActive && !luaPlayerHooks.active(p))
			continue;
		// A team filter also drops spectators, even when their team field holds the wanted number.
		if (team >= 0 && (player->spectator || player->team != team))
			continue;
		lua_pushnumber(L, static_cast<float>(p));
		lua_rawseti(L, -2, ++count);
	}
	return 1;
}

int GetPlayerInfo(lua_State* L)
{
	const int number = ParsePlayer(L, 1, false);
	if (number < 0)
		return 0;
	const bool withKeys = luaL_TarnelOpt<bool>(L, 2, true, "GetPlayerInfo");
	const PlayerBase& p = *luaPlayerHooks.player(number);
	const bool validTeam = teamHandler.ValidTeam(p.team);
	lua_pushlstring(L, p.name.data(), p.name.size());
	lua_pushboolean(L, luaPlayerHooks.active(number) ? 1 : 0);
	lua_pushboolean(L, p.spectator ? 1 : 0);
	lua_pushnumber(L, static_cast<float>(p.team));
	// The ally team is looked up only for a valid team; otherwise -1 takes its place and the later
	// results keep their positions.
	lua_pushnumber(L, static_cast<float>(validTeam ? teamHandler.AllyTeamOf(p.team) : -1));
	// Scaled by a thousandth: a ping of 250 is returned as 0.25.
	lua_pushnumber(L, static_cast<float>(luaPlayerHooks.ping(number)) * 0.001f);
	lua_pushnumber(L, p.cpuUsage);
	lua_pushlstring(L, p.countryCode.data(), p.countryCode.size());
	lua_pushnumber(L, static_cast<float>(p.rank));
	lua_pushboolean(L, !skirmishAIHandler.GetSkirmishAIsInTeam(p.team).empty() ? 1 : 0);
	if (withKeys) {
		lua_createtable(L, 0, static_cast<int>(p.customValues.size()));
		for (const auto& [key, value] : p.customValues) {
			lua_pushlstring(L, key.data(), key.size());
			lua_pushlstring(L, value.data(), value.size());
			lua_rawset(L, -3);
		}
	} else {
		// The nil holds the place of the table, so desynced stays the twelfth result either way.
		lua_pushnil(L);
	}
	lua_pushboolean(L, p.desynced ? 1 : 0);
	return 12;
}

int GetPlayerControlledUnit(lua_State* L)
{
	const int number = ParsePlayer(L, 1, false);
	const CUnit* unit = (number >= 0) ? luaPlayerHooks.controlledUnit(number) : nullptr;
	if (unit == nullptr)
		return 0;
	// Alliance here is the ally teams' table, not equality of ally teams; full read counts for nothing.
	const int reader = LuaSyncedArgs::Access(L).readAllyTeam;
	if (reader == CEventClient::NoAccessTeam)
		return 0;
	// Negative readers other than NoAccessTeam skip this test and get the unit; a reader of 0 or
	// more must be a valid ally team.
	if (reader >= 0 && (!teamHandler.ValidAllyTeam(reader) || !teamHandler.IsAlly(unit->allyteam, reader)))
		return 0;
	lua_pushnumber(L, static_cast<float>(unit->id));
	return 1;
}

int ArePlayersAllied(lua_State* L)
{
	// Counted from the top of the stack, so the last two arguments are compared; with exactly two,
	// these are arguments 1 and 2.
	const int second = luaL_checkint(L, -1);
	const int first = luaL_checkint(L, -2);
	const int count = luaPlayerHooks.count();
	if (first < 0 || second < 0 || first >= count || second >= count)
		return 0;
	const PlayerBase* a = luaPlayerHooks.player(first);
	const PlayerBase* b = luaPlayerHooks.player(second);
	if (a == nullptr || b == nullptr)
		return 0;
	if (LuaSyncedArgs::Access(L).synced && (HiddenByDemo(*a) || HiddenByDemo(*b)))
		return 0;
	if (!teamHandler.ValidTeam(a->team) || !teamHandler.ValidTeam(b->team))
		return 0;
	lua_pushboolean(L, teamHandler.IsAlly(teamHandler.AllyTeamOf(b->team), teamHandler.AllyTeamOf(a->team)) ? 1 : 0);
	return 1;
}

int AssignPlayerToTeam(lua_State* L)
{
	const int player = ParsePlayer(L, 1, true);
	const int team = luaL_checkint(L, 2);
	if (player < 0 || !teamHandler.ValidTeam(team))
		return 0;
	teamHandler.Team(team)->AddPlayer(player);
	return 0;
}

int SetPlayerReadyState(lua_State* L)
{
	// Argument errors are raised before the player is looked up; an unknown number is then
	// answered with false instead of no result.
	const int number = luaL_checkint(L, 1);
	luaL_checktype(L, 2, LUA_TBOOLEAN);
	PlayerBase* player = (number >= 0 && number < luaPlayerHooks.count()) ? luaPlayerHooks.player(number) : nullptr;
	if (player == nullptr) {
		lua_pushboolean(L, 0);
		return 1;
	}
	player->readyToStart = lua_toboolean(L, 2) != 0;
	lua_pushboolean(L, 1);
	return 1;
}

int SetGodMode(lua_State* L)
{
	// The current bits are passed as the defaults for the two flags. Value 1 stands for allied
	// control and 2 for enemy control: both on store 3, enemy control alone stores 2.
	const bool allyControl = luaL_TarnelOpt<bool>(L, 1, (gs->godMode & 1) != 0, "SetGodMode");
	const bool enemyControl = luaL_TarnelOpt<bool>(L, 2, (gs->godMode & 2) != 0, "SetGodMode");
	gs->godMode = (allyControl ? 1 : 0) + (enemyControl ? 2 : 0);
	InstalledHooks<SLuaUIHooks>().updateTeams();
	luaPlayerHooks.updateControlledTeams();
	return 0;
}

bool PushCtrlEntries(lua_State* L)
{
	static constexpr SPlayersEntry entries[] = {
	    {"AssignPlayerToTeam", AssignPlayerToTeam},
	    {"SetGodMode", SetGodMode},
	    {"SetPlayerReadyState", SetPlayerReadyState},
	};
	Register(L, std::begin(entries), std::end(entries));
	return true;
}

bool PushReadEntries(lua_State* L)
{
	static constexpr SPlayersEntry entries[] = {
	    {"GetPlayerList", GetPlayerList},
	    {"GetPlayerInfo", GetPlayerInfo},
	    {"GetPlayerControlledUnit", GetPlayerControlledUnit},
	    {"ArePlayersAllied", ArePlayersAllied},
	};
	Register(L, std::begin(entries), std::end(entries));
	return true;
}
} // namespace LuaSyncedPlayers
