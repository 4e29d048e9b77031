// The per-unit view reads of the unsynced API that need no camera: whether a unit
// is allied to the reader, where it is drawn for the reader (with the radar error
// of a unit seen only on radar), and the drawn transforms of units and features.
#include "LuaHosting/LuaContextData.h"
#include "LuaUnsynced/LuaUnsyncedRead.h"
#include "LuaHosting/LuaUtils.h"

#include "Records/Setup/GlobalUnsynced.h"
#include "Sim/Features/Feature.h"
#include "Sim/Units/Unit.h"
#include "Sim/World/Viewer.h"
#include "System/Matrix44f.h"
#include "lib/lua/include/lauxlib.h"

namespace {
int PushMatrix(lua_State* L, const CMatrix44f& m)
{
	for (const float v : m.m)
		lua_pushnumber(L, v);
	return 16;
}
} // namespace

int LuaUnsyncedRead::IsUnitAllied(lua_State* L)
{
	const CUnit* unit = ParseUnit(L, "IsUnitAllied", 1);
	if (unit == nullptr)
		return 0;
	const int readAllyTeam = luaContextData::Get(L)->readAllyTeam;
	lua_pushboolean(L, unit->allyteam == ((readAllyTeam >= 0) ? readAllyTeam : gu->myAllyTeam));
	return 1;
}

int LuaUnsyncedRead::GetUnitViewPosition(lua_State* L)
{
	const CUnit* unit = ParseUnit(L, "GetUnitViewPosition", 1);
	if (unit == nullptr)
		return 0;
	const luaContextData& d = *luaContextData::Get(L);
	// The drawn position is the simulated one while the drawers interpolate nothing.
	float3 pos = luaL_TarnelOpt<bool>(L, 2, false, "GetUnitViewPosition") ? float3(unit->midPos) : float3(unit->pos);
	if (!d.fullRead)
		pos += unit->GetErrorVector(d.readAllyTeam);
	lua_pushnumber(L, pos.x);
	lua_pushnumber(L, pos.y);
	lua_pushnumber(L, pos.z);
	return 3;
}

int LuaUnsyncedRead::GetUnitTransformMatrix(lua_State* L)
{
	const CUnit* unit = ParseUnit(L, "GetUnitTransformMatrix", 1);
	if (unit == nullptr)
		return 0;
	const bool invert = luaL_TarnelOpt<bool>(L, 2, false, "GetObjectTransformMatrix");
	const CMatrix44f m = unit->GetViewedTransformMatrix(SViewer{gu->myAllyTeam, gu->spectatingFullView});
	return PushMatrix(L, invert ? m.InvertAffine() : m);
}

int LuaUnsyncedRead::GetFeatureTransformMatrix(lua_State* L)
{
	const CFeature* feature = ParseFeature(L, "GetFeatureTransformMatrix", 1);
	if (feature == nullptr)
		return 0;
	const bool invert = luaL_TarnelOpt<bool>(L, 2, false, "GetObjectTransformMatrix");
	const CMatrix44f m = feature->GetTransformMatrix();
	return PushMatrix(L, invert ? m.InvertAffine() : m);
}
