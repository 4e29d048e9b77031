/*
 * Stores and reads named values that scripts attach to the game, teams, players, units and
 * features. A setter finds its owner's map and hands it to SetRulesParam, which writes one entry
 * with its value and access bits. A getter, other than the two for the game, passes a ReadOwner
 * function to GetOne or GetAll; that function finds the map and works out a mask from the reader's
 * rights. An entry is visible when its access bits and the mask share a bit.
 */
#include "LuaSynced/LuaSyncedRulesParams.h"

#include "Records/Setup/PlayerBase.h"
#include "LuaHosting/EventClient.h"
#include "LuaSynced/LuaHandleSynced.h"
#include "LuaSynced/LuaPlayerHooks.h"
#include "LuaHosting/LuaRulesParams.h"
#include "LuaSynced/LuaSyncedArgs.h"
#include "LuaSynced/LuaSyncedCtrl.h"
#include "LuaSynced/LuaSyncedGameState.h"
#include "LuaSynced/LuaSyncedPlayers.h"
#include "LuaSynced/LuaSyncedRead.h"
#include "LuaHosting/LuaUtils.h"
#include "LuaSynced/LuaUtilsObjects.h"
#include "Sim/Features/Feature.h"
#include "Sim/Features/FeatureHandler.h"
#include "Sim/Teams/Team.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/Unit.h"
#include "lib/lua/include/lauxlib.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {
using LuaRulesParams::Param;
using LuaRulesParams::Params;

// Reader masks over six access bits, from widest to narrowest; each drops the lowest set bit of
// the one before. One shared bit is enough: an entry with access 8 shows under 56, since 56 & 8 is
// 8, but not under 48, where the result is 0. An entry with none of the six bits is hidden even
// from FullMask.
constexpr int FullMask = 63;
constexpr int AlliedMask = 62;
constexpr int LosMask = 60;
constexpr int TypedMask = 56;
constexpr int RadarMask = 48;
constexpr int PublicMask = 32;

struct SRulesParamsEntry {
	const char* name;
	lua_CFunction func;
};

/// The name argument up to its first zero byte; a missing one raises the string argument error.
std::string ParamName(lua_State* L, int index)
{
	return std::string(luaL_checkstring(L, index));
}

int ParseAccess(lua_State* L, int index, int current)
{
	if (!lua_istable(L, index))
		return luaL_TarnelOpt<int>(L, index, current, "SetRulesParam");
	// A table replaces the access instead of adding to the current one, so an empty table, or one
	// with only false values, leaves just RULESPARAMLOS_PRIVATE.
	int los = LuaRulesParams::RULESPARAMLOS_PRIVATE;
	for (lua_pushnil(L); lua_next(L, index) != 0; lua_pop(L, 1)) {
		// lua_tolstring would turn a numeric key into a string in place and confuse lua_next, so
		// only real strings go further. The loop's lua_pop still runs after continue; it drops the
		// value and keeps the key for the next step.
		if (lua_type(L, -2) != LUA_TSTRING)
			continue;
		// Inside a protected call a non-boolean is a mistake worth an error; outside one it
		// counts by its truth, as old game code expects.
		if (lua_isprotected(L))
			luaL_checktype(L, -1, LUA_TBOOLEAN);
		if (lua_toboolean(L, -1) == 0)
			continue;
		size_t length = 0;
		const char* key = lua_tolstring(L, -2, &length);
		// Names are matched by hash, so the length in each case label has to equal that of its
		// literal. Unknown names add no bits.
		switch (Djb2Hash(key, length)) {
		case Djb2Hash("allied", 6): los |= LuaRulesParams::RULESPARAMLOS_ALLIED; break;
		case Djb2Hash("inlos", 5): los |= LuaRulesParams::RULESPARAMLOS_INLOS; break;
		case Djb2Hash("typed", 5): los |= LuaRulesParams::RULESPARAMLOS_TYPED; break;
		case Djb2Hash("inradar", 7): los |= LuaRulesParams::RULESPARAMLOS_INRADAR; break;
		case Djb2Hash("public", 6): los |= LuaRulesParams::RULESPARAMLOS_PUBLIC; break;
		default: break;
		}
	}
	return los;
}

// The offset is the number of arguments before the name: 0 for the game, 1 where an owner id comes
// first. With offset 1 the name is argument 2, the value 3 and the access 4.
void SetRulesParam(lua_State* L, const char* caller, int offset, Params& params)
{
	const int valueIndex = offset + 2;
	const std::string name = ParamName(L, offset + 1);
	const int type = lua_type(L, valueIndex);
	// Nil or no value removes the entry together with its access bits, so setting the name again
	// later does not bring the earlier access back. Erasing an absent name does nothing.
	if (type == LUA_TNONE || type == LUA_TNIL) {
		params.erase(name);
		return;
	}
	if (type != LUA_TNUMBER && type != LUA_TBOOLEAN && type != LUA_TSTRING) {
		// The old entry has to go before the error is raised, because luaL_error does not return.
		params.erase(name);
		luaL_error(L, "Incorrect arguments to %s()", caller);
	}
	// A number must be finite before the entry exists: a NaN would compare unequal on
	// every reader and an infinity serialise differently between platforms' printers.
	const float number = (type == LUA_TNUMBER) ? lua_tofloat(L, valueIndex) : 0.0f;
	// Creates the entry for a new name. For a known one the reference still holds the old access
	// bits, which ParseAccess below takes as its default.
	Param& param = params[name];
	switch (type) {
	case LUA_TNUMBER: param.value = number; break;
	// The variant chooses its alternative by the assigned type, so the int from Lua is made a bool
	// here and the C string a std::string below; a bare character pointer could otherwise end up
	// as a bool.
	case LUA_TBOOLEAN: param.value = lua_toboolean(L, valueIndex) != 0; break;
	default: param.value = std::string(lua_tostring(L, valueIndex)); break;
	}
	param.los = ParseAccess(L, offset + 3, param.los);
}

// Leaves exactly one value on the stack whatever the type; both callers rely on that for their
// result count and stack indices.
void PushValue(lua_State* L, const Param& param)
{
	if (const bool* b = std::get_if<bool>(&param.value))
		lua_pushboolean(L, *b ? 1 : 0);
	else if (const float* f = std::get_if<float>(&param.value))
		lua_pushnumber(L, *f);
	else {
		const std::string& text = std::get<std::string>(param.value);
		lua_pushlstring(L, text.data(), text.size());
	}
}

int GetRulesParam(lua_State* L, int index, const Params& params, int mask)
{
	const auto it = params.find(ParamName(L, index));
	// A hidden entry gives no result, just like an absent one, so a script cannot tell from the
	// answer that the name exists.
	if (it == params.end() || (it->second.los & mask) == 0)
		return 0;
	PushValue(L, it->second);
	return 1;
}

int PushRulesParams(lua_State* L, const Params& params, int mask)
{
	// Sized for the whole map, hidden entries included. A reader who may see none of them gets an
	// empty table, not nil.
	lua_createtable(L, 0, static_cast<int>(params.size()));
	for (const auto& [name, param] : params) {
		if ((param.los & mask) == 0)
			continue;
		lua_pushlstring(L, name.data(), name.size());
		PushValue(L, param);
		// Name and value lie above the table, which puts it at -3. lua_rawset pops both, so the
		// table is on top again for the next entry.
		lua_rawset(L, -3);
	}
	return 1;
}

/// The owner's ally team counts the reader's as allied; only for real teams on both sides.
bool Alliance(lua_State* L, int ownerTeam)
{
	const int readTeam = LuaSyncedArgs::Access(L).readTeam;
	if (!teamHandler.ValidTeam(ownerTeam) || !teamHandler.ValidTeam(readTeam))
		return false;
	return teamHandler.IsAlly(teamHandler.AllyTeamOf(ownerTeam), teamHandler.AllyTeamOf(readTeam));
}

int TeamMask(lua_State* L, int team)
{
	if (LuaUtils::IsAlliedTeam(L, team) || LuaSyncedGameState::IsGameOver())
		return FullMask;
	return Alliance(L, team) ? AlliedMask : PublicMask;
}

int FeatureMask(lua_State* L, const CFeature* feature)
{
	if (LuaUtils::IsAlliedAllyTeam(L, feature->allyteam) || LuaSyncedGameState::IsGameOver())
		return FullMask;
	if (Alliance(L, feature->team))
		return AlliedMask;
	// A negative readAllyTeam stops the test before visibility is asked, and such a reader falls
	// through to PublicMask.
	if (LuaSyncedArgs::Access(L).readAllyTeam >= 0 && LuaUtils::IsFeatureVisible(L, feature))
		return LosMask;
	return PublicMask;
}

// There is no allied step for players: a reader gets either FullMask or PublicMask.
int PlayerMask(lua_State* L, int player)
{
	const luaContextData& access = LuaSyncedArgs::Access(L);
	if (access.synced || access.fullRead || LuaSyncedGameState::IsGameOver())
		return FullMask;
	return (player == LuaSyncedGameState::LocalPlayer()) ? FullMask : PublicMask;
}

// The mask is written only when a map is returned, so callers test the pointer first. The id is
// checked before GameRunning: a bad one raises an error even while no game runs, and a valid one
// then gives null.
const Params* ReadTeamParams(lua_State* L, const char* caller, int& mask)
{
	const int team = luaL_checkint(L, 1);
	if (!teamHandler.ValidTeam(team))
		luaL_error(L, "Bad teamID in %s\n", caller);
	if (!LuaSyncedGameState::GameRunning())
		return nullptr;
	mask = TeamMask(L, team);
	return &teamHandler.Team(team)->modParams;
}

const Params* ReadUnitParams(lua_State* L, const char* caller, int& mask)
{
	const CUnit* unit = LuaSyncedRead::ParseUnit(L, caller, 1);
	if (unit == nullptr || !LuaSyncedGameState::GameRunning())
		return nullptr;
	mask = LuaSyncedRulesParams::GetUnitRulesParamLosMask(L, unit);
	return &unit->modParams;
}

// Unlike the team and unit readers, this one does not depend on GameRunning.
const Params* ReadFeatureParams(lua_State* L, const char* caller, int& mask)
{
	const CFeature* feature = LuaSyncedRead::ParseFeature(L, caller, 1);
	if (feature == nullptr)
		return nullptr;
	mask = FeatureMask(L, feature);
	return &feature->modParams;
}

// The caller's name is not used; the parameter stays so that the signature fits ReadOwner.
const Params* ReadPlayerParams(lua_State* L, const char*, int& mask)
{
	const int player = LuaSyncedPlayers::ParsePlayer(L, 1, false);
	if (player < 0)
		return nullptr;
	mask = PlayerMask(L, player);
	return luaPlayerHooks.params(player);
}

using ReadOwner = const Params* (*)(lua_State* L, const char* caller, int& mask);

// The owner is argument 1 and the name argument 2. Without a map the name is never read, so a
// missing name raises no error in that case.
int GetOne(lua_State* L, const char* caller, ReadOwner owner)
{
	int mask = 0;
	const Params* params = owner(L, caller, mask);
	return (params == nullptr) ? 0 : GetRulesParam(L, 2, *params, mask);
}

int GetAll(lua_State* L, const char* caller, ReadOwner owner)
{
	int mask = 0;
	const Params* params = owner(L, caller, mask);
	return (params == nullptr) ? 0 : PushRulesParams(L, *params, mask);
}
} // namespace

namespace LuaSyncedRulesParams {
// The tests run from widest to narrowest and the first match wins: a unit with both LOS_PREVLOS
// and LOS_INRADAR set, but not LOS_INLOS, gets 56 and not 48.
int GetUnitRulesParamLosMask(lua_State* L, const CUnit* unit)
{
	if (LuaUtils::IsAllyUnit(L, unit) || LuaSyncedGameState::IsGameOver())
		return FullMask;
	if (Alliance(L, unit->team))
		return AlliedMask;
	const int readAllyTeam = LuaSyncedArgs::Access(L).readAllyTeam;
	// Must come before losStatus is read, because a negative ally team is no valid index into it.
	if (readAllyTeam < 0)
		return PublicMask;
	const unsigned char status = unit->losStatus[readAllyTeam];
	if ((status & CUnit::LOS_INLOS) != 0)
		return LosMask;
	if ((status & (CUnit::LOS_PREVLOS | CUnit::LOS_CONTRADAR)) != 0)
		return TypedMask;
	if ((status & CUnit::LOS_INRADAR) != 0)
		return RadarMask;
	return PublicMask;
}

int SetGameRulesParam(lua_State* L)
{
	// __func__ becomes the name in error messages, so the C++ name and the name registered in
	// PushCtrlEntries have to stay the same.
	SetRulesParam(L, __func__, 0, CSplitLuaHandle::gameParams);
	return 0;
}

int SetTeamRulesParam(lua_State* L)
{
	// lua_isnumber also accepts a string that converts to a number, such as "3". Other types are
	// refused here, before lua_tointeger could turn them into team 0.
	if (!lua_isnumber(L, 1))
		luaL_error(L, "%s(): Bad teamID", __func__);
	const int team = lua_tointeger(L, 1);
	if (!teamHandler.ValidTeam(team))
		luaL_error(L, "%s(): Bad teamID: %d", __func__, team);
	SetRulesParam(L, __func__, 1, teamHandler.Team(team)->modParams);
	return 0;
}

int SetPlayerRulesParam(lua_State* L)
{
	const int player = LuaSyncedPlayers::ParsePlayer(L, 1, true);
	Params* params = (player < 0) ? nullptr : luaPlayerHooks.params(player);
	if (params != nullptr)
		SetRulesParam(L, __func__, 1, *params);
	return 0;
}

int SetUnitRulesParam(lua_State* L)
{
	CUnit* unit = LuaSyncedCtrl::ParseUnit(L, __func__, 1);
	if (unit != nullptr)
		SetRulesParam(L, __func__, 1, unit->modParams);
	return 0;
}

int SetFeatureRulesParam(lua_State* L)
{
	CFeature* feature = LuaSyncedCtrl::ParseFeature(L, __func__, 1);
	if (feature != nullptr)
		SetRulesParam(L, __func__, 1, feature->modParams);
	return 0;
}

int GetGameRulesParam(lua_State* L)
{
	// The game has no owner to compare the reader with, so FullMask applies to each reader.
	return GetRulesParam(L, 1, CSplitLuaHandle::gameParams, FullMask);
}

int GetGameRulesParams(lua_State* L)
{
	return PushRulesParams(L, CSplitLuaHandle::gameParams, FullMask);
}

int GetTeamRulesParam(lua_State* L) { return GetOne(L, __func__, ReadTeamParams); }
int GetTeamRulesParams(lua_State* L) { return GetAll(L, __func__, ReadTeamParams); }
int GetPlayerRulesParam(lua_State* L) { return GetOne(L, __func__, ReadPlayerParams); }
int GetPlayerRulesParams(lua_State* L) { return GetAll(L, __func__, ReadPlayerParams); }
int GetUnitRulesParam(lua_State* L) { return GetOne(L, __func__, ReadUnitParams); }
int GetUnitRulesParams(lua_State* L) { return GetAll(L, __func__, ReadUnitParams); }
int GetFeatureRulesParam(lua_State* L) { return GetOne(L, __func__, ReadFeatureParams); }
int GetFeatureRulesParams(lua_State* L) { return GetAll(L, __func__, ReadFeatureParams); }

bool PushCtrlEntries(lua_State* L)
{
	const SRulesParamsEntry entries[] = {
	    {"SetGameRulesParam", SetGameRulesParam},     {"SetTeamRulesParam", SetTeamRulesParam},
	    {"SetPlayerRulesParam", SetPlayerRulesParam}, {"SetUnitRulesParam", SetUnitRulesParam},
	    {"SetFeatureRulesParam", SetFeatureRulesParam},
	};
	// After the two pushes the caller's table is at -3, and lua_rawset leaves it on top again. A
	// value left on the stack here would make the next round write into the wrong slot.
	for (const SRulesParamsEntry& entry : entries) {
		lua_pushstring(L, entry.name);
		lua_pushcfunction(L, entry.func);
		lua_rawset(L, -3);
	}
	return true;
}

bool PushReadEntries(lua_State* L)
{
	const SRulesParamsEntry entries[] = {
	    {"GetGameRulesParam", GetGameRulesParam},       {"GetGameRulesParams", GetGameRulesParams},
	    {"GetPlayerRulesParam", GetPlayerRulesParam},   {"GetPlayerRulesParams", GetPlayerRulesParams},
	    {"GetTeamRulesParam", GetTeamRulesParam},       {"GetTeamRulesParams", GetTeamRulesParams},
	    {"GetUnitRulesParam", GetUnitRulesParam},       {"GetUnitRulesParams", GetUnitRulesParams},
	    {"GetFeatureRulesParam", GetFeatureRulesParam}, {"GetFeatureRulesParams", GetFeatureRulesParams},
	};
	for (const SRulesParamsEntry& entry : entries) {
		lua_pushstring(L, entry.name);
		lua_pushcfunction(L, entry.func);
		lua_rawset(L, -3);
	}
	return true;
}
} // namespace LuaSyncedRulesParams
