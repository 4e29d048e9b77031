/*
 * Registers the unsynced read functions and holds the settings reads and the id parsing that other
 * reads build on. During static initialization PushEntries goes into the filler slot and the
 * central entries go into the API registry. When a Lua state is later filled, PushEntries walks
 * the registry's UnsyncedRead table and adds each function to the Lua table on top of the stack.
 * The settings reads ask the config handler at each call and keep nothing between calls. ParseUnit
 * and ParseFeature turn an id argument into an object or null, and the reads built on them answer
 * null with no Lua value.
 */
#include "LuaUnsynced/LuaUnsyncedRead.h"

#include "LuaHosting/LuaApiRegistry.h"
#include "LuaSynced/LuaFillerRegistry.h"
#include "LuaHosting/LuaUtils.h"
#include "LuaSynced/LuaUtilsObjects.h"
#include "Sim/Features/Feature.h"
#include "Sim/Features/FeatureHandler.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitHandler.h"
#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigVariable.h"
#include "lib/lua/include/lauxlib.h"

#include <array>
#include <cmath>
#include <string>
#include <string_view>

namespace {
// Exists for its initializer, which runs both registrations during static initialization, so the
// entries must not depend on other globals being ready.
const bool readRegistered = [] {
	LuaFillerRegistry::Register(LuaFillerSlot::UnsyncedRead, LuaUnsyncedRead::PushEntries);
	return LuaApiRegistry::Add(LuaUnsyncedRead::CentralEntries());
}();

// An unset value leaves its key out, so a script reads nil and can tell "no minimum" from a
// minimum of zero or an empty text.
void PushOptionalText(lua_State* L, const char* key, const StringConvertibleOptionalValue& value)
{
	if (!value.isSet)
		return;
	lua_pushstring(L, key);
	const std::string text = value.ToString();
	lua_pushlstring(L, text.data(), text.size());
	// The key is at -2 and the value at -1, so the row is at -3; the call pops both and leaves the
	// row on top for the next field.
	lua_rawset(L, -3);
}

// Gives three states: unset leaves the key out, a set 0 becomes false, and any other set value
// becomes true.
void PushOptionalFlag(lua_State* L, const char* key, const TypedStringConvertibleOptionalValue<int>& value)
{
	if (!value.isSet)
		return;
	lua_pushstring(L, key);
	lua_pushboolean(L, value.Get() != 0);
	lua_rawset(L, -3);
}
} // namespace

std::span<const SUnsyncedApiEntry> LuaUnsyncedRead::Entries()
{
	// Reads the registry and not CentralEntries, so names that other files registered are included
	// as well.
	return LuaApiRegistry::Get().Table(ELuaApiTable::UnsyncedRead);
}

std::span<const SLuaApiEntry> LuaUnsyncedRead::CentralEntries()
{
	using Policy = EUnsyncedSyncedPolicy;
	using Section = ELuaApiSection;
	using Table = ELuaApiTable;
	// Static storage keeps the returned span valid after the call; a plain local array would leave
	// it dangling. The string in a row is the name scripts see, so renaming a function alone does
	// not change the script's view. The selection, view and sound functions listed here are
	// defined in other files.
	static constexpr SLuaApiEntry entries[] = {
	    {"GetConfigParams", Section::Configuration, GetConfigParams, Policy::Absent, Table::UnsyncedRead, 0},
	    {"GetConfigInt", Section::Configuration, GetConfigInt, Policy::Absent, Table::UnsyncedRead, 1},
	    {"GetConfigFloat", Section::Configuration, GetConfigFloat, Policy::Absent, Table::UnsyncedRead, 2},
	    {"GetConfigString", Section::Configuration, GetConfigString, Policy::Absent, Table::UnsyncedRead, 3},
	    {"IsUnitSelected", Section::Selection, IsUnitSelected, Policy::Absent, Table::UnsyncedRead, 1},
	    {"GetUnitNoGroup", Section::Selection, GetUnitNoGroup, Policy::Absent, Table::UnsyncedRead, 2},
	    {"GetUnitNoSelect", Section::Selection, GetUnitNoSelect, Policy::Absent, Table::UnsyncedRead, 3},
	    {"GetUnitSelectionVolumeData", Section::Selection, GetUnitSelectionVolumeData, Policy::Absent,
	     Table::UnsyncedRead, 4},
	    {"GetFeatureSelectionVolumeData", Section::Selection, GetFeatureSelectionVolumeData, Policy::Absent,
	     Table::UnsyncedRead, 5},
	    {"GetSelectedUnits", Section::Selection, GetSelectedUnits, Policy::Absent, Table::UnsyncedRead, 8},
	    {"GetSelectedUnitsSorted", Section::Selection, GetSelectedUnitsSorted, Policy::Absent, Table::UnsyncedRead, 9},
	    {"GetSelectedUnitsCounts", Section::Selection, GetSelectedUnitsCounts, Policy::Absent, Table::UnsyncedRead, 10},
	    {"GetSelectedUnitsCount", Section::Selection, GetSelectedUnitsCount, Policy::Absent, Table::UnsyncedRead, 11},
	    {"GetLogSections", Section::Messages, GetLogSections, Policy::Absent, Table::UnsyncedRead, 3},
	    {"GetUnitNoMinimap", Section::ObjectDrawing, GetUnitNoMinimap, Policy::Absent, Table::UnsyncedRead, 4},
	    {"UnitIconGetDraw", Section::ObjectDrawing, UnitIconGetDraw, Policy::Absent, Table::UnsyncedRead, 18},
	    {"IsUnitAllied", Section::VisibleObjects, IsUnitAllied, Policy::Absent, Table::UnsyncedRead, 0},
	    {"GetUnitTransformMatrix", Section::VisibleObjects, GetUnitTransformMatrix, Policy::Absent, Table::UnsyncedRead,
	     3},
	    {"GetFeatureTransformMatrix", Section::VisibleObjects, GetFeatureTransformMatrix, Policy::Absent,
	     Table::UnsyncedRead, 4},
	    {"GetUnitViewPosition", Section::VisibleObjects, GetUnitViewPosition, Policy::Absent, Table::UnsyncedRead, 5},
	    {"GetTeamColor", Section::Icons, GetTeamColor, Policy::Absent, Table::UnsyncedRead, 0},
	    {"GetTeamOrigColor", Section::Icons, GetTeamOrigColor, Policy::Absent, Table::UnsyncedRead, 1},
	    {"GetCustomPaletteColor", Section::Icons, GetCustomPaletteColor, Policy::Absent, Table::UnsyncedRead, 2},
	    {"GetUnitPaletteIndex", Section::Icons, GetUnitPaletteIndex, Policy::Absent, Table::UnsyncedRead, 3},
	    {"GetFeaturePaletteIndex", Section::Icons, GetFeaturePaletteIndex, Policy::Absent, Table::UnsyncedRead, 4},
	    {"GetSoundDevices", Section::Sound, GetSoundDevices, Policy::Absent, Table::UnsyncedRead, 0},
	    {"GetSoundStreamTime", Section::Sound, GetSoundStreamTime, Policy::Absent, Table::UnsyncedRead, 1},
	};
	return entries;
}

bool LuaUnsyncedRead::PushEntries(lua_State* L)
{
	for (const SUnsyncedApiEntry& entry : Entries()) {
		// A name registered without a function is skipped, so it stays nil for scripts unless
		// something else sets it.
		if (entry.func != nullptr)
			LuaPushRawNamedCFunc(L, entry.name, entry.func);
	}
	return true;
}

int LuaUnsyncedRead::GetConfigParams(lua_State* L)
{
	// A copy: a variable registered while the table is built must not move the walk.
	const ConfigVariable::MetaDataMap variables = ConfigVariable::GetMetaDataMap();
	lua_createtable(L, static_cast<int>(variables.size()), 0);
	int index = 0;
	for (const auto& [name, meta] : variables) {
		// A row can hold 11 fields: name, description, type, four values, declaration file and
		// line, and two flags. The number is only a size hint, so a row with fewer fields is fine,
		// but a new field should raise it.
		lua_createtable(L, 0, 11);
		LuaPushNamedString(L, "name", name);
		if (meta->description.isSet)
			LuaPushNamedString(L, "description", meta->description.Get());
		LuaPushNamedString(L, "type", meta->type);
		// The default and the limits go out as text whatever the variable's type, so a script has
		// to convert them before comparing numbers.
		PushOptionalText(L, "defaultValue", meta->GetDefaultValue());
		PushOptionalText(L, "minimumValue", meta->GetMinimumValue());
		PushOptionalText(L, "maximumValue", meta->GetMaximumValue());
		PushOptionalText(L, "safemodeValue", meta->GetSafemodeValue());
		if (meta->declarationFile.isSet)
			LuaPushNamedString(L, "declarationFile", meta->declarationFile.Get());
		if (meta->declarationLine.isSet)
			LuaPushNamedNumber(L, "declarationLine", static_cast<float>(meta->declarationLine.Get()));
		PushOptionalFlag(L, "readOnly", meta->readOnly);
		PushOptionalFlag(L, "deprecated", meta->deprecated);
		// The index is raised before use, so the list starts at 1 as Lua expects. Storing the row
		// pops it and leaves the outer list on top.
		lua_rawseti(L, -2, ++index);
	}
	return 1;
}

// With a stored 7, both forms answer 7. With nothing stored, a call without a default returns no
// value, while a call with default 5 returns 5.
int LuaUnsyncedRead::GetConfigInt(lua_State* L)
{
	const std::string key = luaL_checkstring(L, 1);
	if (lua_isnoneornil(L, 2)) {
		// Asked before Get, so a key that no source holds is answered with no value and not with
		// some number.
		if (!configHandler->IsSet(key))
			return 0;
		// Whole numbers up to 16777216 pass through the float unchanged.
		lua_pushnumber(L, static_cast<float>(configHandler->Get<int>(key)));
		return 1;
	}
	const int def = luaL_TarnelOpt<int>(L, 2, 0, "GetConfigInt");
	lua_pushnumber(L, static_cast<float>(configHandler->IsSet(key) ? configHandler->Get<int>(key) : def));
	return 1;
}

int LuaUnsyncedRead::GetConfigFloat(lua_State* L)
{
	const std::string key = luaL_checkstring(L, 1);
	if (lua_isnoneornil(L, 2)) {
		if (!configHandler->IsSet(key))
			return 0;
		lua_pushnumber(L, configHandler->Get<float>(key));
		return 1;
	}
	float def = luaL_TarnelOpt<float>(L, 2, 0.0f, "GetConfigFloat");
	// A default that reads as infinite or not a number is read a second time through lua_tofloat,
	// and that second result is what an unset key returns.
	if (!std::isfinite(def))
		def = lua_tofloat(L, 2);
	lua_pushnumber(L, configHandler->IsSet(key) ? configHandler->Get<float>(key) : def);
	return 1;
}

int LuaUnsyncedRead::GetConfigString(lua_State* L)
{
	const std::string key = luaL_checkstring(L, 1);
	if (lua_isnoneornil(L, 2)) {
		if (!configHandler->IsSet(key))
			return 0;
		const std::string value = configHandler->GetString(key);
		// Pushed with its length, so a zero byte inside the value does not cut it short.
		lua_pushlstring(L, value.data(), value.size());
		return 1;
	}
	const std::string def = luaL_TarnelOptString(L, 2, "", "GetConfigString");
	const std::string value = configHandler->IsSet(key) ? configHandler->GetString(key) : def;
	lua_pushlstring(L, value.data(), value.size());
	return 1;
}

// An unknown id, a dead unit and a unit the caller cannot see all give the same null, so a script
// cannot tell these cases apart. Callers must test for null before using the unit.
CUnit* LuaUnsyncedRead::ParseUnit(lua_State* L, const char* caller, int index)
{
	// Numeric strings pass this test too. On failure luaL_error does not return, so the lookup
	// below runs only with a number.
	if (!lua_isnumber(L, index))
		luaL_error(L, "%s(): unitID not a number", caller);
	CUnit* unit = unitHandler->GetUnit(static_cast<int>(lua_tointeger(L, index)));
	// The order matters: the null test must come before isDead is read and before the visibility
	// check receives the unit.
	if (unit == nullptr || unit->isDead || !LuaUtils::IsUnitVisible(L, unit))
		return nullptr;
	return unit;
}

CFeature* LuaUnsyncedRead::ParseFeature(lua_State* L, const char* caller, int index)
{
	if (!lua_isnumber(L, index))
		luaL_error(L, "%s(): Bad featureID", caller);
	CFeature* feature = featureHandler->GetFeature(static_cast<int>(lua_tointeger(L, index)));
	// Unlike ParseUnit, this tests no dead flag; a feature the handler still returns counts as
	// existing.
	if (feature == nullptr || !LuaUtils::IsFeatureVisible(L, feature))
		return nullptr;
	return feature;
}
