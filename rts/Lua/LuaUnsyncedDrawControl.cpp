// Per-object drawing switches of the unsynced API and their reads: whether the
// engine draws a unit or feature at all, in which passes, whether its transform is
// kept current while hidden, and what the drawers decided in their latest update.
// A switch changes only objects the caller controls; a read answers only for
// objects the caller sees. The drawing switches are the drawers' state: without a
// drawer of the kind (the headless program) a switch changes nothing and a read
// answers the defaults.
#include "Lua/LuaUnsyncedCtrl.h"
#include "Lua/LuaUnsyncedRead.h"

#include "Rendering/Common/ModelDrawFlags.h"
#include "Rendering/Units/ObjectDrawSwitches.h"
#include "Sim/Features/Feature.h"
#include "Sim/Features/FeatureDef.h"
#include "Sim/Features/FeatureDefHandler.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitDefHandler.h"
#include "System/InstalledHooks.h"
#include "System/Log/ILog.h"
#include "lib/lua/include/lauxlib.h"

#include <cstdint>

namespace {
template <class Object> const SObjectDrawSwitchAccess& DrawerOf();
template <> const SObjectDrawSwitchAccess& DrawerOf<CUnit>()
{
	return InstalledHooks<SUnitDrawSwitchHooks>();
}
template <> const SObjectDrawSwitchAccess& DrawerOf<CFeature>()
{
	return InstalledHooks<SFeatureDrawSwitchHooks>();
}

/// The drawer's switches of the object, made on first use; null without a drawer.
template <class Object> SObjectDrawSwitches* SwitchesOf(const Object* object)
{
	const SObjectDrawSwitchAccess& drawer = DrawerOf<Object>();
	return (drawer.switchesOf != nullptr) ? drawer.switchesOf(object->id) : nullptr;
}

/// The drawer's switches of the object as they stand; the defaults without a drawer.
template <class Object> SObjectDrawSwitches ReadSwitches(const Object* object)
{
	const SObjectDrawSwitches* switches = SwitchesOf(object);
	return (switches != nullptr) ? *switches : SObjectDrawSwitches{};
}

template <class Object> std::uint8_t DrawFlagOf(const Object* object)
{
	const SObjectDrawSwitchAccess& drawer = DrawerOf<Object>();
	return (drawer.drawFlagOf != nullptr) ? drawer.drawFlagOf(object->id) : std::uint8_t(DRAW_FLAG_NONE);
}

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

template <class Object, auto Field, Object* (*Parse)(lua_State*, const char*, int)>
int SetSwitch(lua_State* L, const char* caller)
{
	Object* object = Parse(L, caller, 1);
	if (object == nullptr)
		return 0;
	luaL_checktype(L, 2, LUA_TBOOLEAN);
	if (SObjectDrawSwitches* switches = SwitchesOf<Object>(object); switches != nullptr)
		switches->*Field = lua_toboolean(L, 2) != 0;
	return 0;
}

template <class Object, Object* (*Parse)(lua_State*, const char*, int)>
int SetDrawMask(lua_State* L, const char* caller)
{
	Object* object = Parse(L, caller, 1);
	if (object == nullptr)
		return 0;
	// Only the low byte names passes; the integer reader saturates out-of-range numbers.
	const auto mask = static_cast<std::uint8_t>(static_cast<std::uint32_t>(luaL_checkinteger(L, 2)) & 0xFFu);
	if (SObjectDrawSwitches* switches = SwitchesOf<Object>(object); switches != nullptr)
		switches->engineDrawMask = mask;
	return 0;
}

CUnit* ReadableUnit(lua_State* L, const char* caller)
{
	return LuaUnsyncedRead::ParseUnit(L, caller, 1);
}

CFeature* ReadableFeature(lua_State* L, const char* caller)
{
	return LuaUnsyncedRead::ParseFeature(L, caller, 1);
}

template <class Object> int PushFlag(lua_State* L, const Object* object, bool value)
{
	if (object == nullptr)
		return 0;
	lua_pushboolean(L, value);
	return 1;
}

template <class Object> int PushByte(lua_State* L, const Object* object, std::uint8_t value)
{
	if (object == nullptr)
		return 0;
	lua_pushnumber(L, value);
	return 1;
}
} // namespace

int LuaUnsyncedCtrl::SetUnitNoDraw(lua_State* L)
{
	return SetSwitch<CUnit, &SObjectDrawSwitches::noDraw, ParseRawUnit>(L, "SetUnitNoDraw");
}

int LuaUnsyncedCtrl::SetUnitEngineDrawMask(lua_State* L)
{
	return SetDrawMask<CUnit, ParseRawUnit>(L, "SetUnitEngineDrawMask");
}

int LuaUnsyncedCtrl::SetUnitAlwaysUpdateMatrix(lua_State* L)
{
	return SetSwitch<CUnit, &SObjectDrawSwitches::alwaysUpdateMat, ParseRawUnit>(L, "SetUnitAlwaysUpdateMatrix");
}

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

int LuaUnsyncedCtrl::SetFeatureNoDraw(lua_State* L)
{
	return SetSwitch<CFeature, &SObjectDrawSwitches::noDraw, ParseRawFeature>(L, "SetFeatureNoDraw");
}

int LuaUnsyncedCtrl::SetFeatureEngineDrawMask(lua_State* L)
{
	return SetDrawMask<CFeature, ParseRawFeature>(L, "SetFeatureEngineDrawMask");
}

int LuaUnsyncedCtrl::SetFeatureAlwaysUpdateMatrix(lua_State* L)
{
	return SetSwitch<CFeature, &SObjectDrawSwitches::alwaysUpdateMat, ParseRawFeature>(L,
	                                                                                   "SetFeatureAlwaysUpdateMatrix");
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

int LuaUnsyncedRead::GetUnitLuaDraw(lua_State* L)
{
	const CUnit* unit = ReadableUnit(L, "GetUnitLuaDraw");
	return PushFlag(L, unit, unit != nullptr && ReadSwitches(unit).luaDraw);
}

int LuaUnsyncedRead::GetUnitNoDraw(lua_State* L)
{
	const CUnit* unit = ReadableUnit(L, "GetUnitNoDraw");
	return PushFlag(L, unit, unit != nullptr && ReadSwitches(unit).noDraw);
}

int LuaUnsyncedRead::GetUnitEngineDrawMask(lua_State* L)
{
	const CUnit* unit = ReadableUnit(L, "GetUnitEngineDrawMask");
	return PushByte(L, unit, unit != nullptr ? ReadSwitches(unit).engineDrawMask : 0);
}

int LuaUnsyncedRead::GetUnitAlwaysUpdateMatrix(lua_State* L)
{
	const CUnit* unit = ReadableUnit(L, "GetUnitAlwaysUpdateMatrix");
	return PushFlag(L, unit, unit != nullptr && ReadSwitches(unit).alwaysUpdateMat);
}

int LuaUnsyncedRead::GetUnitDrawFlag(lua_State* L)
{
	const CUnit* unit = ReadableUnit(L, "GetUnitDrawFlag");
	return PushByte(L, unit, unit != nullptr ? DrawFlagOf(unit) : 0);
}

int LuaUnsyncedRead::GetUnitNoMinimap(lua_State* L)
{
	const CUnit* unit = ReadableUnit(L, "GetUnitNoMinimap");
	return PushFlag(L, unit, unit != nullptr && unit->noMinimap);
}

int LuaUnsyncedRead::UnitIconGetDraw(lua_State* L)
{
	const CUnit* unit = ReadableUnit(L, "UnitIconGetDraw");
	return PushFlag(L, unit, unit != nullptr && unit->drawIcon);
}

int LuaUnsyncedRead::IsUnitIcon(lua_State* L)
{
	const CUnit* unit = ReadableUnit(L, "IsUnitIcon");
	return PushFlag(L, unit, unit != nullptr && (DrawFlagOf(unit) & DRAW_FLAG_ICON) != 0);
}

int LuaUnsyncedRead::GetFeatureLuaDraw(lua_State* L)
{
	const CFeature* feature = ReadableFeature(L, "GetFeatureLuaDraw");
	return PushFlag(L, feature, feature != nullptr && ReadSwitches(feature).luaDraw);
}

int LuaUnsyncedRead::GetFeatureNoDraw(lua_State* L)
{
	const CFeature* feature = ReadableFeature(L, "GetFeatureNoDraw");
	return PushFlag(L, feature, feature != nullptr && ReadSwitches(feature).noDraw);
}

int LuaUnsyncedRead::GetFeatureEngineDrawMask(lua_State* L)
{
	const CFeature* feature = ReadableFeature(L, "GetFeatureEngineDrawMask");
	return PushByte(L, feature, feature != nullptr ? ReadSwitches(feature).engineDrawMask : 0);
}

int LuaUnsyncedRead::GetFeatureAlwaysUpdateMatrix(lua_State* L)
{
	const CFeature* feature = ReadableFeature(L, "GetFeatureAlwaysUpdateMatrix");
	return PushFlag(L, feature, feature != nullptr && ReadSwitches(feature).alwaysUpdateMat);
}

int LuaUnsyncedRead::GetFeatureDrawFlag(lua_State* L)
{
	const CFeature* feature = ReadableFeature(L, "GetFeatureDrawFlag");
	return PushByte(L, feature, feature != nullptr ? DrawFlagOf(feature) : 0);
}
