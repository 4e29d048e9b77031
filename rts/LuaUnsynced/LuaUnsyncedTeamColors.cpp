// The team colours and palette indices of the unsynced API: any handle may read and
// change any team's drawn colour and any object's palette index on this machine; the
// start colour stays as the start script gave it.
#include "LuaUnsynced/LuaUnsyncedCtrl.h"
#include "LuaUnsynced/LuaUnsyncedRead.h"

#include "LuaHosting/LuaUtils.h"
#include "Sim/Features/Feature.h"
#include "Sim/Features/FeatureHandler.h"
#include "Sim/Teams/CustomColorPalette.h"
#include "Sim/Teams/Team.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitHandler.h"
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

namespace {
// Palette functions address any existing object, whoever controls or sees it.
CSolidObject* PaletteUnit(lua_State* L)
{
	CUnit* unit = unitHandler->GetUnit(static_cast<int>(luaL_checkinteger(L, 1)));
	return (unit != nullptr && !unit->isDead) ? unit : nullptr;
}

CSolidObject* PaletteFeature(lua_State* L)
{
	return featureHandler->GetFeature(static_cast<int>(luaL_checkinteger(L, 1)));
}

// Indices below 256 are team colours; the object's own team for a reset.
void ResetPaletteIndex(CSolidObject& object)
{
	object.paletteIndex = static_cast<std::uint16_t>(std::clamp(object.team, 0, 255));
}

int PushPaletteIndex(lua_State* L, const CSolidObject* object)
{
	if (object == nullptr)
		return 0;
	if (object->paletteIndex < 256)
		lua_pushnil(L);
	else
		lua_pushnumber(L, static_cast<float>(object->paletteIndex - 256));
	return 1;
}
} // namespace

int LuaUnsyncedCtrl::SetUnitPaletteIndex(lua_State* L)
{
	CSolidObject* unit = PaletteUnit(L);
	if (unit == nullptr)
		return 0;
	if (lua_isnoneornil(L, 2))
		ResetPaletteIndex(*unit);
	else
		unit->paletteIndex = static_cast<std::uint16_t>(256 + LuaUtils::ParsePalette(L, 2));
	return 0;
}

int LuaUnsyncedCtrl::SetFeaturePaletteIndex(lua_State* L)
{
	CSolidObject* feature = PaletteFeature(L);
	if (feature == nullptr)
		return 0;
	if (lua_isnoneornil(L, 2)) {
		ResetPaletteIndex(*feature);
		return 0;
	}
	const auto id = static_cast<std::uint32_t>(luaL_checkinteger(L, 2));
	if (id < CCustomColorPalette::NumColors)
		feature->paletteIndex = static_cast<std::uint16_t>(256 + id);
	return 0;
}

int LuaUnsyncedCtrl::SetCustomPaletteColor(lua_State* L)
{
	const auto id = static_cast<std::uint16_t>(LuaUtils::ParsePalette(L, 1));
	const float r = static_cast<float>(luaL_checknumber(L, 2));
	const float g = static_cast<float>(luaL_checknumber(L, 3));
	const float b = static_cast<float>(luaL_checknumber(L, 4));
	customColorPalette.SetColor(id, r, g, b);
	return 0;
}

int LuaUnsyncedRead::GetUnitPaletteIndex(lua_State* L)
{
	return PushPaletteIndex(L, PaletteUnit(L));
}

int LuaUnsyncedRead::GetFeaturePaletteIndex(lua_State* L)
{
	return PushPaletteIndex(L, PaletteFeature(L));
}

int LuaUnsyncedRead::GetCustomPaletteColor(lua_State* L)
{
	const float4 c = customColorPalette.GetColor(static_cast<std::uint16_t>(LuaUtils::ParsePalette(L, 1)));
	lua_pushnumber(L, c.x);
	lua_pushnumber(L, c.y);
	lua_pushnumber(L, c.z);
	return 3;
}
