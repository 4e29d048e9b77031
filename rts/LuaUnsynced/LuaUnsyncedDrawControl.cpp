// Per-object drawing switches of the unsynced API and their reads: whether the
// engine draws a unit or feature at all, in which passes, whether its transform is
// kept current while hidden, and whether Lua draws it. A switch changes only objects
// the caller controls; a read answers only for objects the caller sees. The switches
// are the drawers' state, so only the windowed program has these functions; synced
// callers of the headless one meet the synced contract's stand-ins. Without a drawer
// of the kind (before the drawers are made, after they are gone) a switch changes
// nothing and a read answers the defaults.
#include "LuaHosting/LuaApiRegistry.h"
#include "LuaUnsynced/LuaUnsyncedCtrl.h"
#include "LuaUnsynced/LuaUnsyncedRead.h"

#include "Rendering/Units/ObjectDrawSwitches.h"
#include "Sim/Features/Feature.h"
#include "Sim/Units/Unit.h"
#include "System/InstalledHooks.h"
#include "lib/lua/include/lauxlib.h"

#include <cstdint>
#include <span>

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

// The value argument is read only once the object passed the id and control checks,
// so a script probing foreign objects learns nothing from a type error.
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

using Ctrl = LuaUnsyncedCtrl;

int SetUnitNoDraw(lua_State* L)
{
	return SetSwitch<CUnit, &SObjectDrawSwitches::noDraw, Ctrl::ParseRawUnit>(L, "SetUnitNoDraw");
}

int SetUnitEngineDrawMask(lua_State* L)
{
	return SetDrawMask<CUnit, Ctrl::ParseRawUnit>(L, "SetUnitEngineDrawMask");
}

int SetUnitAlwaysUpdateMatrix(lua_State* L)
{
	return SetSwitch<CUnit, &SObjectDrawSwitches::alwaysUpdateMat, Ctrl::ParseRawUnit>(L, "SetUnitAlwaysUpdateMatrix");
}

int SetFeatureNoDraw(lua_State* L)
{
	return SetSwitch<CFeature, &SObjectDrawSwitches::noDraw, Ctrl::ParseRawFeature>(L, "SetFeatureNoDraw");
}

int SetFeatureEngineDrawMask(lua_State* L)
{
	return SetDrawMask<CFeature, Ctrl::ParseRawFeature>(L, "SetFeatureEngineDrawMask");
}

int SetFeatureAlwaysUpdateMatrix(lua_State* L)
{
	return SetSwitch<CFeature, &SObjectDrawSwitches::alwaysUpdateMat, Ctrl::ParseRawFeature>(
	    L, "SetFeatureAlwaysUpdateMatrix");
}

int GetUnitLuaDraw(lua_State* L)
{
	const CUnit* unit = ReadableUnit(L, "GetUnitLuaDraw");
	return PushFlag(L, unit, unit != nullptr && ReadSwitches(unit).luaDraw);
}

int GetUnitNoDraw(lua_State* L)
{
	const CUnit* unit = ReadableUnit(L, "GetUnitNoDraw");
	return PushFlag(L, unit, unit != nullptr && ReadSwitches(unit).noDraw);
}

int GetUnitEngineDrawMask(lua_State* L)
{
	const CUnit* unit = ReadableUnit(L, "GetUnitEngineDrawMask");
	return PushByte(L, unit, unit != nullptr ? ReadSwitches(unit).engineDrawMask : 0);
}

int GetUnitAlwaysUpdateMatrix(lua_State* L)
{
	const CUnit* unit = ReadableUnit(L, "GetUnitAlwaysUpdateMatrix");
	return PushFlag(L, unit, unit != nullptr && ReadSwitches(unit).alwaysUpdateMat);
}

int GetFeatureLuaDraw(lua_State* L)
{
	const CFeature* feature = ReadableFeature(L, "GetFeatureLuaDraw");
	return PushFlag(L, feature, feature != nullptr && ReadSwitches(feature).luaDraw);
}

int GetFeatureNoDraw(lua_State* L)
{
	const CFeature* feature = ReadableFeature(L, "GetFeatureNoDraw");
	return PushFlag(L, feature, feature != nullptr && ReadSwitches(feature).noDraw);
}

int GetFeatureEngineDrawMask(lua_State* L)
{
	const CFeature* feature = ReadableFeature(L, "GetFeatureEngineDrawMask");
	return PushByte(L, feature, feature != nullptr ? ReadSwitches(feature).engineDrawMask : 0);
}

int GetFeatureAlwaysUpdateMatrix(lua_State* L)
{
	const CFeature* feature = ReadableFeature(L, "GetFeatureAlwaysUpdateMatrix");
	return PushFlag(L, feature, feature != nullptr && ReadSwitches(feature).alwaysUpdateMat);
}

// The places are the ones these names always held among the section's other names.
std::span<const SLuaApiEntry> DrawControlEntries()
{
	using Policy = EUnsyncedSyncedPolicy;
	using Section = ELuaApiSection;
	using Table = ELuaApiTable;
	static constexpr SLuaApiEntry entries[] = {
	    {"SetUnitNoDraw", Section::ObjectDrawing, SetUnitNoDraw, Policy::Acts, Table::UnsyncedCtrl, 3},
	    {"SetUnitEngineDrawMask", Section::ObjectDrawing, SetUnitEngineDrawMask, Policy::Acts, Table::UnsyncedCtrl, 4},
	    {"SetUnitAlwaysUpdateMatrix", Section::ObjectDrawing, SetUnitAlwaysUpdateMatrix, Policy::Acts,
	     Table::UnsyncedCtrl, 5},
	    {"SetFeatureNoDraw", Section::ObjectDrawing, SetFeatureNoDraw, Policy::Acts, Table::UnsyncedCtrl, 8},
	    {"SetFeatureEngineDrawMask", Section::ObjectDrawing, SetFeatureEngineDrawMask, Policy::Acts,
	     Table::UnsyncedCtrl, 9},
	    {"SetFeatureAlwaysUpdateMatrix", Section::ObjectDrawing, SetFeatureAlwaysUpdateMatrix, Policy::Acts,
	     Table::UnsyncedCtrl, 10},
	    {"GetUnitLuaDraw", Section::ObjectDrawing, GetUnitLuaDraw, Policy::Absent, Table::UnsyncedRead, 1},
	    {"GetUnitNoDraw", Section::ObjectDrawing, GetUnitNoDraw, Policy::Absent, Table::UnsyncedRead, 2},
	    {"GetUnitEngineDrawMask", Section::ObjectDrawing, GetUnitEngineDrawMask, Policy::Absent, Table::UnsyncedRead,
	     3},
	    {"GetUnitAlwaysUpdateMatrix", Section::ObjectDrawing, GetUnitAlwaysUpdateMatrix, Policy::Absent,
	     Table::UnsyncedRead, 5},
	    {"GetFeatureLuaDraw", Section::ObjectDrawing, GetFeatureLuaDraw, Policy::Absent, Table::UnsyncedRead, 7},
	    {"GetFeatureNoDraw", Section::ObjectDrawing, GetFeatureNoDraw, Policy::Absent, Table::UnsyncedRead, 8},
	    {"GetFeatureEngineDrawMask", Section::ObjectDrawing, GetFeatureEngineDrawMask, Policy::Absent,
	     Table::UnsyncedRead, 9},
	    {"GetFeatureAlwaysUpdateMatrix", Section::ObjectDrawing, GetFeatureAlwaysUpdateMatrix, Policy::Absent,
	     Table::UnsyncedRead, 10},
	};
	return entries;
}

const bool drawControlRegistered = LuaApiRegistry::Add(DrawControlEntries());
} // namespace
