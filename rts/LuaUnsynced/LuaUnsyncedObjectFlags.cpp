// The unsynced API's switches that live on the units and features themselves, with
// their reads: the minimap and icon switches of a unit, a feature's fading, and the
// preloading of a definition's model. Unlike the drawers' switches they are part of
// the objects (and of a saved game), so every program keeps them.
// A switch changes only objects the caller controls; a read answers only for objects
// the caller sees.
#include "LuaUnsynced/LuaUnsyncedCtrl.h"
#include "LuaUnsynced/LuaUnsyncedRead.h"

#include "Sim/Features/Feature.h"
#include "Sim/Features/FeatureDef.h"
#include "Sim/Features/FeatureDefHandler.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitDefHandler.h"
#include "System/Log/ILog.h"
#include "lib/lua/include/lauxlib.h"

namespace {
// The value argument is read only once the object passed the id and control checks,
// so a script probing foreign objects learns nothing from a type error.
template <class Object, auto Field, Object* (*Parse)(lua_State*, const char*, int)>
int SetFlag(lua_State* L, const char* caller)
{
	Object* object = Parse(L, caller, 1);
	if (object == nullptr)
		return 0;
	luaL_checktype(L, 2, LUA_TBOOLEAN);
	object->*Field = lua_toboolean(L, 2) != 0;
	return 0;
}

int PushFlag(lua_State* L, const CUnit* unit, bool value)
{
	if (unit == nullptr)
		return 0;
	lua_pushboolean(L, value);
	return 1;
}
} // namespace

int LuaUnsyncedCtrl::SetUnitNoMinimap(lua_State* L)
{
	return SetFlag<CUnit, &CUnit::noMinimap, ParseRawUnit>(L, "SetUnitNoMinimap");
}

int LuaUnsyncedCtrl::SetUnitIconDraw(lua_State* L)
{
	return SetFlag<CUnit, &CUnit::drawIcon, ParseRawUnit>(L, "SetUnitIconDraw");
}

int LuaUnsyncedCtrl::UnitIconSetDraw(lua_State* L)
{
	// Before the call: a failing first call still tells the script's author.
	static const bool warned = [] {
		LOG_L(L_DEPRECATED, "Tarnel.UnitIconSetDraw is deprecated. Please use Tarnel.SetUnitIconDraw instead.");
		return true;
	}();
	static_cast<void>(warned);
	return SetUnitIconDraw(L);
}

int LuaUnsyncedCtrl::SetFeatureFade(lua_State* L)
{
	return SetFlag<CFeature, &CFeature::alphaFade, ParseRawFeature>(L, "SetFeatureFade");
}

int LuaUnsyncedCtrl::PreloadUnitDefModel(lua_State* L)
{
	const auto id = static_cast<int>(luaL_checkinteger(L, 1));
	if (const UnitDef* def = unitDefHandler->GetUnitDefByID(id); def != nullptr)
		def->PreloadModel();
	return 0;
}

int LuaUnsyncedCtrl::PreloadFeatureDefModel(lua_State* L)
{
	const auto id = static_cast<int>(luaL_checkinteger(L, 1));
	if (const FeatureDef* def = featureDefHandler->GetFeatureDefByID(id); def != nullptr)
		def->PreloadModel();
	return 0;
}

int LuaUnsyncedRead::GetUnitNoMinimap(lua_State* L)
{
	const CUnit* unit = ParseUnit(L, "GetUnitNoMinimap", 1);
	return PushFlag(L, unit, unit != nullptr && unit->noMinimap);
}

int LuaUnsyncedRead::UnitIconGetDraw(lua_State* L)
{
	const CUnit* unit = ParseUnit(L, "UnitIconGetDraw", 1);
	return PushFlag(L, unit, unit != nullptr && unit->drawIcon);
}
