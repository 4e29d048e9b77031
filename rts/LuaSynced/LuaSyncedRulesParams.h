// The rules parameter functions of the synced API: five setters for the
// control table, ten getters for the read table, and the access mask a reader
// gets for a unit. Plain Lua C functions on the thread that runs the game's
// Lua code; the maps they change are the owners' (LuaRulesParams.h).
#pragma once

struct lua_State;
class CUnit;

namespace LuaSyncedRulesParams {
/// Registers the setters into the table on top of the stack; true.
bool PushCtrlEntries(lua_State* L);
/// Registers the getters into the table on top of the stack; true.
bool PushReadEntries(lua_State* L);

/// The access bits a reader with the caller's rights may see of the unit's parameters.
int GetUnitRulesParamLosMask(lua_State* L, const CUnit* unit);

int SetGameRulesParam(lua_State* L);
int SetTeamRulesParam(lua_State* L);
int SetPlayerRulesParam(lua_State* L);
int SetUnitRulesParam(lua_State* L);
int SetFeatureRulesParam(lua_State* L);
int GetGameRulesParam(lua_State* L);
int GetGameRulesParams(lua_State* L);
int GetTeamRulesParam(lua_State* L);
int GetTeamRulesParams(lua_State* L);
int GetPlayerRulesParam(lua_State* L);
int GetPlayerRulesParams(lua_State* L);
int GetUnitRulesParam(lua_State* L);
int GetUnitRulesParams(lua_State* L);
int GetFeatureRulesParam(lua_State* L);
int GetFeatureRulesParams(lua_State* L);
} // namespace LuaSyncedRulesParams
