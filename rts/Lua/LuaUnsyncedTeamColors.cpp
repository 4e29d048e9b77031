// The team colours of the unsynced API: any handle may read and change any team's
// drawn colour on this machine; the start colour stays as the start script gave it.
#include "Lua/LuaUnsyncedCtrl.h"
#include "Lua/LuaUnsyncedRead.h"

#include "Lua/LuaUtils.h"
#include "Sim/Teams/Team.h"
#include "Sim/Teams/TeamHandler.h"
#include "lib/lua/include/lauxlib.h"

#include <algorithm>
#include <cstdint>

namespace {
// Null for a team number outside the game's teams.
CTeam* TeamArgument(lua_State* L)
{
	const int teamID = static_cast<int>(luaL_checkinteger(L, 1));
	if (teamID < 0 || teamID >= teamHandler.TeamCount())
		return nullptr;
	return teamHandler.Team(teamID);
}

int PushColor(lua_State* L, const std::uint8_t (&color)[4])
{
	for (const std::uint8_t component : color)
		lua_pushnumber(L, static_cast<float>(component) / 255.0f);
	return 4;
}
} // namespace

int LuaUnsyncedCtrl::SetTeamColor(lua_State* L)
{
	CTeam* team = TeamArgument(L);
	if (team == nullptr)
		return 0;
	const float components[4] = {static_cast<float>(luaL_checknumber(L, 2)), static_cast<float>(luaL_checknumber(L, 3)),
	                             static_cast<float>(luaL_checknumber(L, 4)), luaL_optfloat(L, 5, 1.0f)};
	// The number readers refuse NaN and the infinities, so every component clamps to a byte.
	for (int i = 0; i < 4; ++i)
		team->color[i] = static_cast<std::uint8_t>(std::clamp(components[i], 0.0f, 1.0f) * 255.0f);
	return 0;
}

int LuaUnsyncedRead::GetTeamColor(lua_State* L)
{
	const CTeam* team = TeamArgument(L);
	return (team != nullptr) ? PushColor(L, team->color) : 0;
}

int LuaUnsyncedRead::GetTeamOrigColor(lua_State* L)
{
	const CTeam* team = TeamArgument(L);
	return (team != nullptr) ? PushColor(L, team->origColor) : 0;
}
