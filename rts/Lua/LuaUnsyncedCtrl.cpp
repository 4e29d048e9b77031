#include "Lua/LuaUnsyncedCtrl.h"

#include "Lua/LuaContextData.h"
#include "Lua/LuaFillerRegistry.h"
#include "Lua/LuaUtils.h"
#include "Sim/Features/Feature.h"
#include "Sim/Features/FeatureHandler.h"
#include "Sim/Projectiles/Projectile.h"
#include "Sim/Projectiles/ProjectileHandler.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitHandler.h"
#include "System/Config/ConfigHandler.h"
#include "System/Config/GlobalConfig.h"
#include "System/Log/ILog.h"
#include "lib/lua/include/lauxlib.h"

#include <array>
#include <string>
#include <string_view>
#include <utility>

namespace {
const bool ctrlRegistered = [] {
	LuaFillerRegistry::Register(LuaFillerSlot::UnsyncedCtrl, LuaUnsyncedCtrl::PushEntries);
	LuaFillerRegistry::Register(LuaFillerSlot::UnsyncedCtrlForSynced, LuaUnsyncedCtrl::PushEntriesForSynced);
	return true;
}();

constexpr int AllAccessTeam = -2;

// The numeric id argument of a control lookup, truncated.
int RawID(lua_State* L, const char* lookup, const char* what, const char* caller, int index)
{
	if (!lua_isnumber(L, index))
		luaL_error(L, "[%s] %s parameter in %s() not a number\n", lookup, what, caller);
	return static_cast<int>(lua_tointeger(L, index));
}

bool MayControl(lua_State* L, int team)
{
	const int ctrlTeam = luaContextData::Get(L)->ctrlTeam;
	return ctrlTeam == AllAccessTeam || (ctrlTeam >= 0 && ctrlTeam == team);
}

// A read-only or deprecated key: logged, and the caller writes nothing.
// The read-only keys are those that widen what content may do (developer mode, the socket
// rules, the settings file's writability, the data directories, the scripts' own bounds):
// only the person sets them, in the settings file. One line per key and caller, so a
// script retrying in a loop floods nothing.
bool RefusesKey(lua_State* L, const char* caller, const std::string& key)
{
	if (!configHandler->IsReadOnly(key))
		return false;
	if (luaContextData::IsFirstRefusal(L, caller, key))
		LOG_L(L_ERROR, "[%s] key \"%s\" is %s", caller, key.c_str(),
		      configHandler->IsDeprecated(key) ? "deprecated" : "read-only");
	return true;
}

// Without LuaWritableConfigFile a Lua write must not reach the settings file, yet later
// reads of this process see it: it goes to the in-memory overlay. The handler's own
// writing switch is left as the caller had it, so a write nested in a command that keeps
// the file closed cannot open it again.
void StoreValue(const std::string& key, const std::string& value, bool useOverlay)
{
	configHandler->SetString(key, value, useOverlay || !globalConfig.luaWritableConfigFile);
}

// A program without the command menu (the headless one) runs no command lines: the call
// is accepted and does nothing, as it does where the menu is gone, and answers nothing.
// The menu's own function takes its place where the program has one.
int SendCommandsWithoutMenu(lua_State*)
{
	return 0;
}
} // namespace

void LuaPushRawNamedCFunc(lua_State* L, const char* name, lua_CFunction func)
{
	lua_pushstring(L, name);
	lua_pushcclosure(L, func, 0);
	lua_rawset(L, -3);
}

std::span<const SUnsyncedApiEntry> LuaUnsyncedCtrl::Entries()
{
	return MutableEntries();
}

bool LuaUnsyncedCtrl::Provide(const char* name, lua_CFunction func)
{
	for (SUnsyncedApiEntry& entry : MutableEntries()) {
		if (std::string_view(entry.name) == name) {
			entry.func = func;
			return true;
		}
	}
	return false;
}

std::span<SUnsyncedApiEntry> LuaUnsyncedCtrl::MutableEntries()
{
	using Policy = EUnsyncedSyncedPolicy;
	// Written only while the program starts, by the libraries that provide functions.
	static auto entries = std::to_array<SUnsyncedApiEntry>({
	    {"SetConfigInt", "Configuration functions", SetConfigInt, Policy::Acts},
	    {"SetConfigFloat", "Configuration functions", SetConfigFloat, Policy::Acts},
	    {"SetConfigString", "Configuration functions", SetConfigString, Policy::Acts},
	    {"DrawUnitCommands", "Orders and the active command", nullptr, Policy::Acts},
	    {"SetCustomCommandDrawData", "Orders and the active command", nullptr, Policy::Acts},
	    {"SendCommands", "Orders and the active command", SendCommandsWithoutMenu, Policy::Absent},
	    {"GiveOrder", "Orders and the active command", GiveOrder, Policy::Absent},
	    {"GiveOrderToUnit", "Orders and the active command", GiveOrderToUnit, Policy::Absent},
	    {"GiveOrderToUnitMap", "Orders and the active command", GiveOrderToUnitMap, Policy::Absent},
	    {"GiveOrderToUnitArray", "Orders and the active command", GiveOrderToUnitArray, Policy::Absent},
	    {"GiveOrderArrayToUnit", "Orders and the active command", GiveOrderArrayToUnit, Policy::Absent},
	    {"GiveOrderArrayToUnitMap", "Orders and the active command", GiveOrderArrayToUnitMap, Policy::Absent},
	    {"GiveOrderArrayToUnitArray", "Orders and the active command", GiveOrderArrayToUnitArray, Policy::Absent},
	    {"LoadCmdColorsConfig", "Orders and the active command", nullptr, Policy::Acts},
	    {"LoadCtrlPanelConfig", "Orders and the active command", nullptr, Policy::Acts},
	    {"SetActiveCommand", "Orders and the active command", nullptr, Policy::ActsAnswersFalse},
	    {"ForceLayoutUpdate", "Orders and the active command", nullptr, Policy::Acts},
	    {"SetBuildSpacing", "Orders and the active command", nullptr, Policy::Acts},
	    {"SetBuildFacing", "Orders and the active command", nullptr, Policy::Acts},
	    {"DeselectUnit", "Selection and groups", DeselectUnit, Policy::Acts},
	    {"DeselectUnitMap", "Selection and groups", DeselectUnitMap, Policy::Acts},
	    {"DeselectUnitArray", "Selection and groups", DeselectUnitArray, Policy::Acts},
	    {"SelectUnit", "Selection and groups", SelectUnit, Policy::Acts},
	    {"SelectUnitMap", "Selection and groups", SelectUnitMap, Policy::Acts},
	    {"SelectUnitArray", "Selection and groups", SelectUnitArray, Policy::Acts},
	    {"SetBoxSelectionByEngine", "Selection and groups", nullptr, Policy::Acts},
	    {"SetUnitNoGroup", "Selection and groups", SetUnitNoGroup, Policy::Acts},
	    {"SetUnitNoSelect", "Selection and groups", SetUnitNoSelect, Policy::Acts},
	    {"SetUnitSelectionVolumeData", "Selection and groups", SetUnitSelectionVolumeData, Policy::Acts},
	    {"SetFeatureSelectionVolumeData", "Selection and groups", SetFeatureSelectionVolumeData, Policy::Acts},
	    {"SetUnitGroup", "Selection and groups", nullptr, Policy::Acts},
	    {"SetDrawSelectionInfo", "Selection and groups", nullptr, Policy::Acts},
	    {"Ping", "Messages, chat and map markers", nullptr, Policy::Absent},
	    {"Echo", "Messages, chat and map markers", LuaUtils::Echo, Policy::Acts},
	    {"Log", "Messages, chat and map markers", LuaUtils::Log, Policy::Acts},
	    {"SendMessage", "Messages, chat and map markers", SendMessage, Policy::Absent},
	    {"SendMessageToPlayer", "Messages, chat and map markers", SendMessageToPlayer, Policy::Absent},
	    {"SendMessageToTeam", "Messages, chat and map markers", SendMessageToTeam, Policy::Absent},
	    {"SendMessageToAllyTeam", "Messages, chat and map markers", SendMessageToAllyTeam, Policy::Absent},
	    {"SendMessageToSpectators", "Messages, chat and map markers", SendMessageToSpectators, Policy::Absent},
	    {"SendPublicChat", "Messages, chat and map markers", SendPublicChat, Policy::Absent},
	    {"SendAllyChat", "Messages, chat and map markers", SendAllyChat, Policy::Absent},
	    {"SendSpectatorChat", "Messages, chat and map markers", SendSpectatorChat, Policy::Absent},
	    {"SendPrivateChat", "Messages, chat and map markers", SendPrivateChat, Policy::Absent},
	    {"SendLuaUIMsg", "Messages, chat and map markers", SendLuaUIMsg, Policy::Absent},
	    {"SendLuaGaiaMsg", "Messages, chat and map markers", SendLuaGaiaMsg, Policy::Absent},
	    {"SendLuaRulesMsg", "Messages, chat and map markers", SendLuaRulesMsg, Policy::Absent},
	    {"SendLuaMenuMsg", "Messages, chat and map markers", nullptr, Policy::Absent},
	    {"SetLastMessagePosition", "Messages, chat and map markers", nullptr, Policy::Acts},
	    {"MarkerAddPoint", "Messages, chat and map markers", nullptr, Policy::Absent},
	    {"MarkerAddLine", "Messages, chat and map markers", nullptr, Policy::Absent},
	    {"MarkerErasePosition", "Messages, chat and map markers", nullptr, Policy::Absent},
	    {"SendSkirmishAIMessage", "Messages, chat and map markers", nullptr, Policy::Refuses},
	    {"SetLogSectionFilterLevel", "Messages, chat and map markers", SetLogSectionFilterLevel, Policy::Acts},
	    {"AddWorldIcon", "Unit and feature drawing control", nullptr, Policy::Acts},
	    {"AddWorldText", "Unit and feature drawing control", nullptr, Policy::Acts},
	    {"AddWorldUnit", "Unit and feature drawing control", nullptr, Policy::Acts},
	    {"SetUnitNoDraw", "Unit and feature drawing control", SetUnitNoDraw, Policy::Acts},
	    {"SetUnitEngineDrawMask", "Unit and feature drawing control", SetUnitEngineDrawMask, Policy::Acts},
	    {"SetUnitAlwaysUpdateMatrix", "Unit and feature drawing control", SetUnitAlwaysUpdateMatrix, Policy::Acts},
	    {"SetUnitNoMinimap", "Unit and feature drawing control", SetUnitNoMinimap, Policy::Acts},
	    {"SetUnitLeaveTracks", "Unit and feature drawing control", nullptr, Policy::Acts},
	    {"SetFeatureNoDraw", "Unit and feature drawing control", SetFeatureNoDraw, Policy::Acts},
	    {"SetFeatureEngineDrawMask", "Unit and feature drawing control", SetFeatureEngineDrawMask, Policy::Acts},
	    {"SetFeatureAlwaysUpdateMatrix", "Unit and feature drawing control", SetFeatureAlwaysUpdateMatrix,
	     Policy::Acts},
	    {"SetFeatureFade", "Unit and feature drawing control", SetFeatureFade, Policy::Acts},
	    {"UnitIconSetDraw", "Unit and feature drawing control", UnitIconSetDraw, Policy::Acts},
	    {"SetUnitIconDraw", "Unit and feature drawing control", SetUnitIconDraw, Policy::Acts},
	    {"PreloadUnitDefModel", "Unit and feature drawing control", PreloadUnitDefModel, Policy::Acts},
	    {"PreloadFeatureDefModel", "Unit and feature drawing control", PreloadFeatureDefModel, Policy::Acts},
	    {"LoadModelTextures", "Unit and feature drawing control", nullptr, Policy::Acts},
	    {"SetTeamColor", "Icons, palettes and team colours", SetTeamColor, Policy::Acts},
	    {"SetCustomPaletteColor", "Icons, palettes and team colours", SetCustomPaletteColor, Policy::Acts},
	    {"SetUnitPaletteIndex", "Icons, palettes and team colours", SetUnitPaletteIndex, Policy::Acts},
	    {"SetFeaturePaletteIndex", "Icons, palettes and team colours", SetFeaturePaletteIndex, Policy::Acts},
	    {"AddUnitIcon", "Icons, palettes and team colours", nullptr, Policy::Refuses},
	    {"FreeUnitIcon", "Icons, palettes and team colours", nullptr, Policy::Refuses},
	    {"SetUnitIcon", "Icons, palettes and team colours", nullptr, Policy::Acts},
	    {"SetWMIcon", "Icons, palettes and team colours", nullptr, Policy::Acts},
	    {"SetUnitDefIcon", "Icons, palettes and team colours", nullptr, Policy::Acts},
	    {"SetUnitDefImage", "Icons, palettes and team colours", nullptr, Policy::Acts},
	    {"SetCameraState", "Camera and view queries", nullptr, Policy::ActsAnswersFalse},
	    {"SetCameraTarget", "Camera and view queries", nullptr, Policy::Acts},
	    {"RunDollyCamera", "Camera and view queries", nullptr, Policy::Acts},
	    {"PauseDollyCamera", "Camera and view queries", nullptr, Policy::Acts},
	    {"ResumeDollyCamera", "Camera and view queries", nullptr, Policy::Acts},
	    {"SetDollyCameraMode", "Camera and view queries", nullptr, Policy::Acts},
	    {"SetDollyCameraPosition", "Camera and view queries", nullptr, Policy::Acts},
	    {"SetDollyCameraCurve", "Camera and view queries", nullptr, Policy::Acts},
	    {"SetDollyCameraLookCurve", "Camera and view queries", nullptr, Policy::Acts},
	    {"SetDollyCameraLookPosition", "Camera and view queries", nullptr, Policy::Acts},
	    {"SetDollyCameraLookUnit", "Camera and view queries", nullptr, Policy::Acts},
	    {"SetDollyCameraRelativeMode", "Camera and view queries", nullptr, Policy::Acts},
	    {"SetCameraOffset", "Camera and view queries", nullptr, Policy::Acts},
	    {"LoadSoundDef", "Sound functions", LoadSoundDef, Policy::ActsAnswersFalse},
	    {"PlaySoundFile", "Sound functions", PlaySoundFile, Policy::ActsAnswersFalse},
	    {"PlaySoundStream", "Sound functions", PlaySoundStream, Policy::ActsAnswersFalse},
	    {"StopSoundStream", "Sound functions", StopSoundStream, Policy::Acts},
	    {"PauseSoundStream", "Sound functions", PauseSoundStream, Policy::Acts},
	    {"SetSoundStreamVolume", "Sound functions", SetSoundStreamVolume, Policy::Acts},
	    {"SetSoundEffectParams", "Sound functions", nullptr, Policy::Acts},
	    {"PreloadSoundItem", "Sound functions", PreloadSoundItem, Policy::ActsAnswersFalse},
	    {"SetAutoShowMetal", "Map and environment rendering control", nullptr, Policy::Acts},
	    {"SetDrawSky", "Map and environment rendering control", nullptr, Policy::Acts},
	    {"SetDrawWater", "Map and environment rendering control", nullptr, Policy::Acts},
	    {"SetDrawGround", "Map and environment rendering control", nullptr, Policy::Acts},
	    {"SetDrawGroundDeferred", "Map and environment rendering control", nullptr, Policy::Acts},
	    {"SetDrawModelsDeferred", "Map and environment rendering control", nullptr, Policy::Acts},
	    {"SetEngineBuildSquareRendering", "Map and environment rendering control", nullptr, Policy::Acts},
	    {"SetWaterParams", "Map and environment rendering control", nullptr, Policy::Acts},
	    {"SetMapShader", "Map and environment rendering control", nullptr, Policy::Refuses},
	    {"SetMapSquareTexture", "Map and environment rendering control", nullptr, Policy::Refuses},
	    {"SetMapShadingTexture", "Map and environment rendering control", nullptr, Policy::Refuses},
	    {"SetSkyBoxTexture", "Map and environment rendering control", nullptr, Policy::Refuses},
	    {"SetLosViewColors", "Map and environment rendering control", nullptr, Policy::Acts},
	    {"SetNanoProjectileParams", "Map and environment rendering control", nullptr, Policy::Acts},
	    {"SetAtmosphere", "Map and environment rendering control", nullptr, Policy::Acts},
	    {"SetSunLighting", "Map and environment rendering control", nullptr, Policy::Acts},
	    {"SetSunDirection", "Map and environment rendering control", nullptr, Policy::Acts},
	    {"SetMapRenderingParams", "Map and environment rendering control", nullptr, Policy::Acts},
	    {"ForceTesselationUpdate", "Map and environment rendering control", nullptr, Policy::Acts},
	    {"AddMapLight", "Lights", nullptr, Policy::Refuses},
	    {"AddModelLight", "Lights", nullptr, Policy::Refuses},
	    {"UpdateMapLight", "Lights", nullptr, Policy::Refuses},
	    {"UpdateModelLight", "Lights", nullptr, Policy::Refuses},
	    {"SetMapLightTrackingState", "Lights", nullptr, Policy::Refuses},
	    {"SetModelLightTrackingState", "Lights", nullptr, Policy::Refuses},
	    {"CreateGroundDecal", "Ground decals", nullptr, Policy::Absent},
	    {"DestroyGroundDecal", "Ground decals", nullptr, Policy::Acts},
	    {"SetGroundDecalPosAndDims", "Ground decals", nullptr, Policy::Acts},
	    {"SetGroundDecalQuadPosAndHeight", "Ground decals", nullptr, Policy::Acts},
	    {"SetGroundDecalRotation", "Ground decals", nullptr, Policy::Acts},
	    {"SetGroundDecalTexture", "Ground decals", nullptr, Policy::Acts},
	    {"SetGroundDecalTextureParams", "Ground decals", nullptr, Policy::Acts},
	    {"SetGroundDecalAlpha", "Ground decals", nullptr, Policy::Acts},
	    {"SetGroundDecalNormal", "Ground decals", nullptr, Policy::Acts},
	    {"SetGroundDecalTint", "Ground decals", nullptr, Policy::Acts},
	    {"SetGroundDecalMisc", "Ground decals", nullptr, Policy::Acts},
	    {"SetGroundDecalCreationFrame", "Ground decals", nullptr, Policy::Acts},
	    {"SetGroundDecalGlowParams", "Ground decals", nullptr, Policy::Acts},
	    {"SetGroundDecalUserData", "Ground decals", nullptr, Policy::Acts},
	    {"AssignMouseCursor", "Window, mouse, keyboard and clipboard", nullptr, Policy::ActsAnswersFalse},
	    {"ReplaceMouseCursor", "Window, mouse, keyboard and clipboard", nullptr, Policy::ActsAnswersFalse},
	    {"SetMouseCursor", "Window, mouse, keyboard and clipboard", nullptr, Policy::Acts},
	    {"WarpMouse", "Window, mouse, keyboard and clipboard", nullptr, Policy::Acts},
	    {"SetClipboard", "Window, mouse, keyboard and clipboard", nullptr, Policy::Acts},
	    {"SetWMCaption", "Window, mouse, keyboard and clipboard", nullptr, Policy::Acts},
	    {"SDLSetTextInputRect", "Window, mouse, keyboard and clipboard", nullptr, Policy::Acts},
	    {"SDLStartTextInput", "Window, mouse, keyboard and clipboard", nullptr, Policy::Acts},
	    {"SDLStopTextInput", "Window, mouse, keyboard and clipboard", nullptr, Policy::Acts},
	    {"SetWindowGeometry", "Window, mouse, keyboard and clipboard", nullptr, Policy::Acts},
	    {"SetWindowMinimized", "Window, mouse, keyboard and clipboard", nullptr, Policy::Acts},
	    {"SetWindowMaximized", "Window, mouse, keyboard and clipboard", nullptr, Policy::Acts},
	    {"SetMiniMapRotation", "Window, mouse, keyboard and clipboard", nullptr, Policy::Acts},
	    {"SetVideoCapturingMode", "Application control, timers and game state", nullptr, Policy::Acts},
	    {"SetVideoCapturingTimeOffset", "Application control, timers and game state", nullptr, Policy::Acts},
	    {"ExtractModArchiveFile", "Application control, timers and game state", nullptr, Policy::Absent},
	    {"CreateDir", "Application control, timers and game state", nullptr, Policy::Absent},
	    {"Reload", "Application control, timers and game state", nullptr, Policy::Absent},
	    {"Restart", "Application control, timers and game state", nullptr, Policy::Absent},
	    {"Start", "Application control, timers and game state", nullptr, Policy::Absent},
	    {"Quit", "Application control, timers and game state", nullptr, Policy::Absent},
	    {"SetShareLevel", "Application control, timers and game state", nullptr, Policy::Absent},
	    {"ShareResources", "Application control, timers and game state", nullptr, Policy::Absent},
	    {"ClearWatchDogTimer", "Application control, timers and game state", nullptr, Policy::Acts},
	    {"GarbageCollectCtrl", "Application control, timers and game state", nullptr, Policy::Acts},
	    {"RequestStartPosition", "Application control, timers and game state", nullptr, Policy::Absent},
	    {"Yield", "Application control, timers and game state", nullptr, Policy::Absent},
	});
	return entries;
}

bool LuaUnsyncedCtrl::PushEntries(lua_State* L)
{
	for (const SUnsyncedApiEntry& entry : Entries()) {
		if (entry.func != nullptr)
			LuaPushRawNamedCFunc(L, entry.name, entry.func);
	}
	return true;
}

namespace {
/// What a synced caller gets of a control function the program does not have (the
/// headless program has no interface to lay out): nothing done, the answer its
/// policy gives a synced caller. One function per entry, so that each stand-in has a
/// name of its own in saved Lua states.
template <std::size_t Index>
int SyncedStandIn(lua_State* L)
{
	// the table holds more stand-ins than there are entries
	const std::span<const SUnsyncedApiEntry> entries = LuaUnsyncedCtrl::Entries();
	if (Index >= entries.size() || entries[Index].policy != EUnsyncedSyncedPolicy::ActsAnswersFalse)
		return 0;
	lua_pushboolean(L, 0);
	return 1;
}

constexpr std::size_t MaxStandIns = 256;

template <std::size_t... I>
constexpr std::array<lua_CFunction, sizeof...(I)> MakeStandIns(std::index_sequence<I...>)
{
	return {&SyncedStandIn<I>...};
}

constexpr std::array<lua_CFunction, MaxStandIns> standIns = MakeStandIns(std::make_index_sequence<MaxStandIns>());
} // namespace

// Every program offers the same synced table: synced code that tests for a function,
// or keeps one in its state, must find it alike in the headless and the windowed
// program (a save of the one is loaded by the other).
bool LuaUnsyncedCtrl::PushEntriesForSynced(lua_State* L)
{
	const std::span<const SUnsyncedApiEntry> entries = Entries();
	if (entries.size() > MaxStandIns)
		return false;
	for (std::size_t i = 0; i < entries.size(); ++i) {
		const SUnsyncedApiEntry& entry = entries[i];
		if (entry.policy == EUnsyncedSyncedPolicy::Absent)
			continue;
		LuaPushRawNamedCFunc(L, entry.name, (entry.func != nullptr) ? entry.func : standIns[i]);
	}
	return true;
}

int LuaUnsyncedCtrl::SetConfigInt(lua_State* L)
{
	const std::string key = luaL_checkstring(L, 1);
	if (RefusesKey(L, "SetConfigInt", key))
		return 0;
	const int value = static_cast<int>(luaL_checkinteger(L, 2));
	const bool useOverlay = luaL_TarnelOpt<bool>(L, 3, false, "SetConfigInt");
	StoreValue(key, std::to_string(value), useOverlay);
	return 0;
}

int LuaUnsyncedCtrl::SetConfigFloat(lua_State* L)
{
	const std::string key = luaL_checkstring(L, 1);
	if (RefusesKey(L, "SetConfigFloat", key))
		return 0;
	const auto value = static_cast<float>(luaL_checknumber(L, 2));
	const bool useOverlay = luaL_TarnelOpt<bool>(L, 3, false, "SetConfigFloat");
	StoreValue(key, TypedStringConvertibleOptionalValue<float>::ToString(value), useOverlay);
	return 0;
}

int LuaUnsyncedCtrl::SetConfigString(lua_State* L)
{
	const std::string key = luaL_checkstring(L, 1);
	const std::string value = luaL_checksstring(L, 2);
	if (RefusesKey(L, "SetConfigString", key))
		return 0;
	const bool useOverlay = luaL_TarnelOpt<bool>(L, 3, false, "SetConfigString");
	StoreValue(key, value, useOverlay);
	return 0;
}

CUnit* LuaUnsyncedCtrl::ParseRawUnit(lua_State* L, const char* caller, int index)
{
	CUnit* unit = unitHandler->GetUnit(RawID(L, "ParseRawUnit", "ID", caller, index));
	if (unit == nullptr || unit->isDead || !MayControl(L, unit->team))
		return nullptr;
	return unit;
}

CFeature* LuaUnsyncedCtrl::ParseRawFeature(lua_State* L, const char* caller, int index)
{
	CFeature* feature = featureHandler->GetFeature(RawID(L, "ParseRawFeature", "ID", caller, index));
	if (feature == nullptr || !MayControl(L, feature->team))
		return nullptr;
	return feature;
}

CProjectile* LuaUnsyncedCtrl::ParseRawProjectile(lua_State* L, const char* caller, int index)
{
	const int id = RawID(L, "ParseRawProjectile", "projectile ID", caller, index);
	if (id < 0)
		return nullptr;
	CProjectile* projectile = projectileHandler.GetProjectile(id, true);
	if (projectile == nullptr || !MayControl(L, projectile->GetTeamID()))
		return nullptr;
	return projectile;
}
