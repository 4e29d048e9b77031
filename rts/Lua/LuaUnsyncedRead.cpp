#include "Lua/LuaUnsyncedRead.h"

#include "Lua/LuaFillerRegistry.h"
#include "Lua/LuaUtils.h"
#include "Lua/LuaUtilsObjects.h"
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
const bool readRegistered = [] {
	LuaFillerRegistry::Register(LuaFillerSlot::UnsyncedRead, LuaUnsyncedRead::PushEntries);
	return true;
}();

void PushOptionalText(lua_State* L, const char* key, const StringConvertibleOptionalValue& value)
{
	if (!value.isSet)
		return;
	lua_pushstring(L, key);
	const std::string text = value.ToString();
	lua_pushlstring(L, text.data(), text.size());
	lua_rawset(L, -3);
}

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
	return MutableEntries();
}

bool LuaUnsyncedRead::Provide(const char* name, lua_CFunction func)
{
	for (SUnsyncedApiEntry& entry : MutableEntries()) {
		if (std::string_view(entry.name) == name) {
			entry.func = func;
			return true;
		}
	}
	return false;
}

std::span<SUnsyncedApiEntry> LuaUnsyncedRead::MutableEntries()
{
	// Written only while the program starts, by the libraries that provide functions.
	static auto entries = std::to_array<SUnsyncedApiEntry>({
	    {"GetConfigParams", "Configuration functions", GetConfigParams},
	    {"GetConfigInt", "Configuration functions", GetConfigInt},
	    {"GetConfigFloat", "Configuration functions", GetConfigFloat},
	    {"GetConfigString", "Configuration functions", GetConfigString},
	    {"GetActiveCommand", "Orders and the active command", nullptr},
	    {"GetDefaultCommand", "Orders and the active command", nullptr},
	    {"GetActiveCmdDescs", "Orders and the active command", nullptr},
	    {"GetActiveCmdDesc", "Orders and the active command", nullptr},
	    {"GetCmdDescIndex", "Orders and the active command", nullptr},
	    {"GetBuildFacing", "Orders and the active command", nullptr},
	    {"GetBuildSpacing", "Orders and the active command", nullptr},
	    {"GetGatherMode", "Orders and the active command", nullptr},
	    {"GetActivePage", "Orders and the active command", nullptr},
	    {"GetInvertQueueKey", "Orders and the active command", nullptr},
	    {"GetSelectionBox", "Selection and groups", nullptr},
	    {"IsUnitSelected", "Selection and groups", IsUnitSelected},
	    {"GetUnitNoGroup", "Selection and groups", GetUnitNoGroup},
	    {"GetUnitNoSelect", "Selection and groups", GetUnitNoSelect},
	    {"GetUnitSelectionVolumeData", "Selection and groups", GetUnitSelectionVolumeData},
	    {"GetFeatureSelectionVolumeData", "Selection and groups", GetFeatureSelectionVolumeData},
	    {"GetUnitsInScreenRectangle", "Selection and groups", nullptr},
	    {"GetFeaturesInScreenRectangle", "Selection and groups", nullptr},
	    {"GetSelectedUnits", "Selection and groups", GetSelectedUnits},
	    {"GetSelectedUnitsSorted", "Selection and groups", GetSelectedUnitsSorted},
	    {"GetSelectedUnitsCounts", "Selection and groups", GetSelectedUnitsCounts},
	    {"GetSelectedUnitsCount", "Selection and groups", GetSelectedUnitsCount},
	    {"GetBoxSelectionByEngine", "Selection and groups", nullptr},
	    {"GetUnitGroup", "Selection and groups", nullptr},
	    {"GetGroupList", "Selection and groups", nullptr},
	    {"GetSelectedGroup", "Selection and groups", nullptr},
	    {"GetGroupUnits", "Selection and groups", nullptr},
	    {"GetGroupUnitsSorted", "Selection and groups", nullptr},
	    {"GetGroupUnitsCounts", "Selection and groups", nullptr},
	    {"GetGroupUnitsCount", "Selection and groups", nullptr},
	    {"GetDrawSelectionInfo", "Selection and groups", nullptr},
	    {"GetLastMessagePositions", "Messages, chat and map markers", nullptr},
	    {"GetConsoleBuffer", "Messages, chat and map markers", nullptr},
	    {"GetCurrentTooltip", "Messages, chat and map markers", nullptr},
	    {"GetLogSections", "Messages, chat and map markers", GetLogSections},
	    {"IsUnitIcon", "Unit and feature drawing control", IsUnitIcon},
	    {"GetUnitLuaDraw", "Unit and feature drawing control", GetUnitLuaDraw},
	    {"GetUnitNoDraw", "Unit and feature drawing control", GetUnitNoDraw},
	    {"GetUnitEngineDrawMask", "Unit and feature drawing control", GetUnitEngineDrawMask},
	    {"GetUnitNoMinimap", "Unit and feature drawing control", GetUnitNoMinimap},
	    {"GetUnitAlwaysUpdateMatrix", "Unit and feature drawing control", GetUnitAlwaysUpdateMatrix},
	    {"GetUnitDrawFlag", "Unit and feature drawing control", GetUnitDrawFlag},
	    {"GetFeatureLuaDraw", "Unit and feature drawing control", GetFeatureLuaDraw},
	    {"GetFeatureNoDraw", "Unit and feature drawing control", GetFeatureNoDraw},
	    {"GetFeatureEngineDrawMask", "Unit and feature drawing control", GetFeatureEngineDrawMask},
	    {"GetFeatureAlwaysUpdateMatrix", "Unit and feature drawing control", GetFeatureAlwaysUpdateMatrix},
	    {"GetFeatureDrawFlag", "Unit and feature drawing control", GetFeatureDrawFlag},
	    {"GetRenderUnits", "Unit and feature drawing control", nullptr},
	    {"GetRenderUnitsDrawFlagChanged", "Unit and feature drawing control", nullptr},
	    {"GetRenderFeatures", "Unit and feature drawing control", nullptr},
	    {"GetRenderFeaturesDrawFlagChanged", "Unit and feature drawing control", nullptr},
	    {"ClearUnitsPreviousDrawFlag", "Unit and feature drawing control", nullptr},
	    {"ClearFeaturesPreviousDrawFlag", "Unit and feature drawing control", nullptr},
	    {"UnitIconGetDraw", "Unit and feature drawing control", UnitIconGetDraw},
	    {"IsUnitAllied", "Visible objects and unit view queries", IsUnitAllied},
	    {"IsUnitInView", "Visible objects and unit view queries", nullptr},
	    {"IsUnitVisible", "Visible objects and unit view queries", nullptr},
	    {"GetUnitTransformMatrix", "Visible objects and unit view queries", GetUnitTransformMatrix},
	    {"GetFeatureTransformMatrix", "Visible objects and unit view queries", GetFeatureTransformMatrix},
	    {"GetUnitViewPosition", "Visible objects and unit view queries", GetUnitViewPosition},
	    {"GetVisibleUnits", "Visible objects and unit view queries", nullptr},
	    {"GetVisibleFeatures", "Visible objects and unit view queries", nullptr},
	    {"GetVisibleProjectiles", "Visible objects and unit view queries", nullptr},
	    {"GetTeamColor", "Icons, palettes and team colours", GetTeamColor},
	    {"GetTeamOrigColor", "Icons, palettes and team colours", GetTeamOrigColor},
	    {"GetCustomPaletteColor", "Icons, palettes and team colours", GetCustomPaletteColor},
	    {"GetUnitPaletteIndex", "Icons, palettes and team colours", GetUnitPaletteIndex},
	    {"GetFeaturePaletteIndex", "Icons, palettes and team colours", GetFeaturePaletteIndex},
	    {"GetUnitIconData", "Icons, palettes and team colours", nullptr},
	    {"GetUnitIcon", "Icons, palettes and team colours", nullptr},
	    {"GetIconData", "Icons, palettes and team colours", nullptr},
	    {"GetAllIconDataArray", "Icons, palettes and team colours", nullptr},
	    {"GetViewGeometry", "Camera and view queries", nullptr},
	    {"GetDualViewGeometry", "Camera and view queries", nullptr},
	    {"GetScreenGeometry", "Camera and view queries", nullptr},
	    {"IsAABBInView", "Camera and view queries", nullptr},
	    {"IsSphereInView", "Camera and view queries", nullptr},
	    {"GetCameraNames", "Camera and view queries", nullptr},
	    {"GetCameraState", "Camera and view queries", nullptr},
	    {"GetCameraPosition", "Camera and view queries", nullptr},
	    {"GetCameraDirection", "Camera and view queries", nullptr},
	    {"GetCameraRotation", "Camera and view queries", nullptr},
	    {"GetCameraFOV", "Camera and view queries", nullptr},
	    {"GetCameraVectors", "Camera and view queries", nullptr},
	    {"WorldToScreenCoords", "Camera and view queries", nullptr},
	    {"TraceScreenRay", "Camera and view queries", nullptr},
	    {"GetPixelDir", "Camera and view queries", nullptr},
	    {"SolveNURBSCurve", "Camera and view queries", nullptr},
	    {"GetSoundDevices", "Sound functions", GetSoundDevices},
	    {"GetSoundStreamTime", "Sound functions", GetSoundStreamTime},
	    {"GetSoundEffectParams", "Sound functions", nullptr},
	    {"HaveShadows", "Map and environment rendering control", nullptr},
	    {"HaveAdvShading", "Map and environment rendering control", nullptr},
	    {"GetWaterMode", "Map and environment rendering control", nullptr},
	    {"GetMapDrawMode", "Map and environment rendering control", nullptr},
	    {"GetMapSquareTexture", "Map and environment rendering control", nullptr},
	    {"GetLosViewColors", "Map and environment rendering control", nullptr},
	    {"GetNanoProjectileParams", "Map and environment rendering control", nullptr},
	    {"GetAllGroundDecals", "Ground decals", nullptr},
	    {"GetGroundDecalMiddlePos", "Ground decals", nullptr},
	    {"GetGroundDecalQuadPos", "Ground decals", nullptr},
	    {"GetGroundDecalSizeAndHeight", "Ground decals", nullptr},
	    {"GetGroundDecalRotation", "Ground decals", nullptr},
	    {"GetGroundDecalTexture", "Ground decals", nullptr},
	    {"GetGroundDecalTextures", "Ground decals", nullptr},
	    {"GetGroundDecalTextureParams", "Ground decals", nullptr},
	    {"GetGroundDecalAlpha", "Ground decals", nullptr},
	    {"GetGroundDecalNormal", "Ground decals", nullptr},
	    {"GetGroundDecalTint", "Ground decals", nullptr},
	    {"GetGroundDecalMisc", "Ground decals", nullptr},
	    {"GetGroundDecalCreationFrame", "Ground decals", nullptr},
	    {"GetGroundDecalOwner", "Ground decals", nullptr},
	    {"GetGroundDecalType", "Ground decals", nullptr},
	    {"GetGroundDecalGlowParams", "Ground decals", nullptr},
	    {"GetGroundDecalUserData", "Ground decals", nullptr},
	    {"GetNumDisplays", "Window, mouse, keyboard and clipboard", nullptr},
	    {"GetWindowGeometry", "Window, mouse, keyboard and clipboard", nullptr},
	    {"GetWindowDisplayMode", "Window, mouse, keyboard and clipboard", nullptr},
	    {"GetMiniMapGeometry", "Window, mouse, keyboard and clipboard", nullptr},
	    {"GetMiniMapDualScreen", "Window, mouse, keyboard and clipboard", nullptr},
	    {"GetMiniMapRotation", "Window, mouse, keyboard and clipboard", nullptr},
	    {"IsAboveMiniMap", "Window, mouse, keyboard and clipboard", nullptr},
	    {"GetMouseButtonsPressed", "Window, mouse, keyboard and clipboard", nullptr},
	    {"GetMouseState", "Window, mouse, keyboard and clipboard", nullptr},
	    {"GetMouseCursor", "Window, mouse, keyboard and clipboard", nullptr},
	    {"GetMouseStartPosition", "Window, mouse, keyboard and clipboard", nullptr},
	    {"GetKeyFromScanSymbol", "Window, mouse, keyboard and clipboard", nullptr},
	    {"GetKeyState", "Window, mouse, keyboard and clipboard", nullptr},
	    {"GetModKeyState", "Window, mouse, keyboard and clipboard", nullptr},
	    {"GetPressedKeys", "Window, mouse, keyboard and clipboard", nullptr},
	    {"GetPressedScans", "Window, mouse, keyboard and clipboard", nullptr},
	    {"GetClipboard", "Window, mouse, keyboard and clipboard", nullptr},
	    {"GetKeyCode", "Window, mouse, keyboard and clipboard", nullptr},
	    {"GetKeySymbol", "Window, mouse, keyboard and clipboard", nullptr},
	    {"GetScanSymbol", "Window, mouse, keyboard and clipboard", nullptr},
	    {"GetKeyBindings", "Window, mouse, keyboard and clipboard", nullptr},
	    {"GetActionHotKeys", "Window, mouse, keyboard and clipboard", nullptr},
	    {"IsReplay", "Application control, timers and game state", nullptr},
	    {"GetReplayLength", "Application control, timers and game state", nullptr},
	    {"GetGameName", "Application control, timers and game state", nullptr},
	    {"GetReplayFilePath", "Application control, timers and game state", nullptr},
	    {"GetReplayRecordingFilePath", "Application control, timers and game state", nullptr},
	    {"GetMenuName", "Application control, timers and game state", nullptr},
	    {"GetProfilerTimeRecord", "Application control, timers and game state", nullptr},
	    {"GetProfilerRecordNames", "Application control, timers and game state", nullptr},
	    {"GetLuaMemUsage", "Application control, timers and game state", nullptr},
	    {"GetVidMemUsage", "Application control, timers and game state", nullptr},
	    {"GetDrawFrame", "Application control, timers and game state", nullptr},
	    {"GetFrameTimeOffset", "Application control, timers and game state", nullptr},
	    {"GetGameSecondsInterpolated", "Application control, timers and game state", nullptr},
	    {"GetLastUpdateSeconds", "Application control, timers and game state", nullptr},
	    {"GetVideoCapturingMode", "Application control, timers and game state", nullptr},
	    {"GetPrevFrameSyncChecksum", "Application control, timers and game state", nullptr},
	    {"IsGUIHidden", "Application control, timers and game state", nullptr},
	    {"GetLocalPlayerID", "Application control, timers and game state", nullptr},
	    {"GetLocalTeamID", "Application control, timers and game state", nullptr},
	    {"GetLocalAllyTeamID", "Application control, timers and game state", nullptr},
	    {"GetMyPlayerID", "Application control, timers and game state", nullptr},
	    {"GetMyTeamID", "Application control, timers and game state", nullptr},
	    {"GetMyAllyTeamID", "Application control, timers and game state", nullptr},
	    {"GetSpectatingState", "Application control, timers and game state", nullptr},
	    {"GetTimer", "Application control, timers and game state", nullptr},
	    {"GetTimerMicros", "Application control, timers and game state", nullptr},
	    {"GetFrameTimer", "Application control, timers and game state", nullptr},
	    {"DiffTimers", "Application control, timers and game state", nullptr},
	    {"GetDrawSeconds", "Application control, timers and game state", nullptr},
	    {"GetFPS", "Application control, timers and game state", nullptr},
	    {"GetGameSpeed", "Application control, timers and game state", nullptr},
	    {"GetGameState", "Application control, timers and game state", nullptr},
	    {"IsUserWriting", "Application control, timers and game state", nullptr},
	    {"GetPlayerRoster", "Application control, timers and game state", nullptr},
	    {"GetPlayerTraffic", "Application control, timers and game state", nullptr},
	    {"GetPlayerStatistics", "Application control, timers and game state", nullptr},
	    {"GetSyncedGCInfo", "Application control, timers and game state", nullptr},
	});
	return entries;
}

bool LuaUnsyncedRead::PushEntries(lua_State* L)
{
	for (const SUnsyncedApiEntry& entry : Entries()) {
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
		lua_createtable(L, 0, 11);
		LuaPushNamedString(L, "name", name);
		if (meta->description.isSet)
			LuaPushNamedString(L, "description", meta->description.Get());
		LuaPushNamedString(L, "type", meta->type);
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
		lua_rawseti(L, -2, ++index);
	}
	return 1;
}

int LuaUnsyncedRead::GetConfigInt(lua_State* L)
{
	const std::string key = luaL_checkstring(L, 1);
	if (lua_isnoneornil(L, 2)) {
		if (!configHandler->IsSet(key))
			return 0;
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
		lua_pushlstring(L, value.data(), value.size());
		return 1;
	}
	const std::string def = luaL_TarnelOptString(L, 2, "", "GetConfigString");
	const std::string value = configHandler->IsSet(key) ? configHandler->GetString(key) : def;
	lua_pushlstring(L, value.data(), value.size());
	return 1;
}

CUnit* LuaUnsyncedRead::ParseUnit(lua_State* L, const char* caller, int index)
{
	if (!lua_isnumber(L, index))
		luaL_error(L, "%s(): unitID not a number", caller);
	CUnit* unit = unitHandler->GetUnit(static_cast<int>(lua_tointeger(L, index)));
	if (unit == nullptr || unit->isDead || !LuaUtils::IsUnitVisible(L, unit))
		return nullptr;
	return unit;
}

CFeature* LuaUnsyncedRead::ParseFeature(lua_State* L, const char* caller, int index)
{
	if (!lua_isnumber(L, index))
		luaL_error(L, "%s(): Bad featureID", caller);
	CFeature* feature = featureHandler->GetFeature(static_cast<int>(lua_tointeger(L, index)));
	if (feature == nullptr || !LuaUtils::IsFeatureVisible(L, feature))
		return nullptr;
	return feature;
}
