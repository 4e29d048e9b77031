// The control functions of the synced API that run the match itself:
// alliances, start boxes and positions, team deaths, the end of the game,
// global sight, cheating, the teams' resources, share levels and unit limits,
// the radar error, the pause rule and the experience grade. Installed with the other control functions into synced
// environments only; plain Lua C functions on the thread that runs the game's
// Lua code.
#pragma once

struct lua_State;

namespace LuaSyncedCtrlGame {
/// Registers the functions into the table on top of the stack; true.
bool PushEntries(lua_State* L);

int SetAlly(lua_State* L);
int SetAllyTeamStartBox(lua_State* L);
int KillTeam(lua_State* L);
/// The winners are the table's numbers cut to bytes that name ally teams; returns their count.
int GameOver(lua_State* L);
int SetGlobalLos(lua_State* L);
int SetCheatingEnabled(lua_State* L);
int SetTeamStartPosition(lua_State* L);
int AddTeamResource(lua_State* L);
int UseTeamResource(lua_State* L);
int SetTeamResource(lua_State* L);
int AddTeamResourceExcessStats(lua_State* L);
int SetTeamShareLevel(lua_State* L);
int ShareTeamResource(lua_State* L);
int TransferTeamMaxUnits(lua_State* L);
int SetRadarErrorParams(lua_State* L);
int SetNoPause(lua_State* L);
int SetExperienceGrade(lua_State* L);
} // namespace LuaSyncedCtrlGame
