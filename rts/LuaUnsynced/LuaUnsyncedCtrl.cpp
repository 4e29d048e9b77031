#include "LuaUnsynced/LuaUnsyncedCtrl.h"

#include "LuaHosting/LuaApiRegistry.h"
#include "LuaHosting/LuaContextData.h"
#include "LuaSynced/LuaFillerRegistry.h"
#include "LuaHosting/LuaUtils.h"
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

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <utility>

namespace {
const bool ctrlRegistered = [] {
	LuaFillerRegistry::Register(LuaFillerSlot::UnsyncedCtrl, LuaUnsyncedCtrl::PushEntries);
	LuaFillerRegistry::Register(LuaFillerSlot::UnsyncedCtrlForSynced, LuaUnsyncedCtrl::PushEntriesForSynced);
	return LuaApiRegistry::Add(LuaUnsyncedCtrl::CentralEntries()) &&
	       LuaApiRegistry::AddFallbacks(LuaUnsyncedCtrl::FallbackEntries()) &&
	       LuaApiRegistry::DeclareSyncedContract(LuaUnsyncedCtrl::SyncedContract());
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

// Past the read-only test: content stores only keys declared writable by content, keys this
// program does not declare only in the overlay, and short values. Logged as RefusesKey does.
bool RefusesWrite(lua_State* L, const char* caller, const std::string& key, std::size_t valueBytes, bool useOverlay)
{
	const char* why = ConfigHandler::ContentRefusal(key, valueBytes, useOverlay);
	if (why == nullptr)
		return false;
	if (luaContextData::IsFirstRefusal(L, caller, key))
		LOG_L(L_ERROR, "[%s] key \"%s\" is %s", caller, key.c_str(), why);
	return true;
}

// Without LuaWritableConfigFile a Lua write must not reach the settings file, yet later
// reads of this process see it: it goes to the in-memory overlay. The handler's own
// writing switch is left as the caller had it, so a write nested in a command that keeps
// the file closed cannot open it again. What the handle holds is within its budget. A
// script past it usually goes on with new keys, so only its first refused key is logged.
void StoreValue(lua_State* L, const char* caller, const std::string& key, const std::string& value, bool useOverlay)
{
	const std::string why = configHandler->SetContentString(luaContextData::OwnerName(L), key, value,
	                                                        useOverlay || !globalConfig.luaWritableConfigFile);
	if (!why.empty() && luaContextData::IsFirstRefusal(L, "settings budget", ""))
		LOG_L(L_ERROR, "[%s] key \"%s\" is %s; later keys past it are refused without a line", caller, key.c_str(),
		      why.c_str());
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
	return LuaApiRegistry::Get().Table(ELuaApiTable::UnsyncedCtrl);
}

std::span<const SLuaApiEntry> LuaUnsyncedCtrl::CentralEntries()
{
	using Policy = EUnsyncedSyncedPolicy;
	using Section = ELuaApiSection;
	using Table = ELuaApiTable;
	static constexpr SLuaApiEntry entries[] = {
	    {"SetConfigInt", Section::Configuration, SetConfigInt, Policy::Acts, Table::UnsyncedCtrl, 0},
	    {"SetConfigFloat", Section::Configuration, SetConfigFloat, Policy::Acts, Table::UnsyncedCtrl, 1},
	    {"SetConfigString", Section::Configuration, SetConfigString, Policy::Acts, Table::UnsyncedCtrl, 2},
	    {"GiveOrder", Section::Orders, GiveOrder, Policy::Absent, Table::UnsyncedCtrl, 3},
	    {"GiveOrderToUnit", Section::Orders, GiveOrderToUnit, Policy::Absent, Table::UnsyncedCtrl, 4},
	    {"GiveOrderToUnitMap", Section::Orders, GiveOrderToUnitMap, Policy::Absent, Table::UnsyncedCtrl, 5},
	    {"GiveOrderToUnitArray", Section::Orders, GiveOrderToUnitArray, Policy::Absent, Table::UnsyncedCtrl, 6},
	    {"GiveOrderArrayToUnit", Section::Orders, GiveOrderArrayToUnit, Policy::Absent, Table::UnsyncedCtrl, 7},
	    {"GiveOrderArrayToUnitMap", Section::Orders, GiveOrderArrayToUnitMap, Policy::Absent, Table::UnsyncedCtrl, 8},
	    {"GiveOrderArrayToUnitArray", Section::Orders, GiveOrderArrayToUnitArray, Policy::Absent, Table::UnsyncedCtrl,
	     9},
	    {"DeselectUnit", Section::Selection, DeselectUnit, Policy::Acts, Table::UnsyncedCtrl, 0},
	    {"DeselectUnitMap", Section::Selection, DeselectUnitMap, Policy::Acts, Table::UnsyncedCtrl, 1},
	    {"DeselectUnitArray", Section::Selection, DeselectUnitArray, Policy::Acts, Table::UnsyncedCtrl, 2},
	    {"SelectUnit", Section::Selection, SelectUnit, Policy::Acts, Table::UnsyncedCtrl, 3},
	    {"SelectUnitMap", Section::Selection, SelectUnitMap, Policy::Acts, Table::UnsyncedCtrl, 4},
	    {"SelectUnitArray", Section::Selection, SelectUnitArray, Policy::Acts, Table::UnsyncedCtrl, 5},
	    {"SetUnitNoSelect", Section::Selection, SetUnitNoSelect, Policy::Acts, Table::UnsyncedCtrl, 8},
	    {"SetUnitSelectionVolumeData", Section::Selection, SetUnitSelectionVolumeData, Policy::Acts,
	     Table::UnsyncedCtrl, 9},
	    {"SetFeatureSelectionVolumeData", Section::Selection, SetFeatureSelectionVolumeData, Policy::Acts,
	     Table::UnsyncedCtrl, 10},
	    {"Echo", Section::Messages, LuaUtils::Echo, Policy::Acts, Table::UnsyncedCtrl, 1},
	    {"Log", Section::Messages, LuaUtils::Log, Policy::Acts, Table::UnsyncedCtrl, 2},
	    {"SendMessage", Section::Messages, SendMessage, Policy::Absent, Table::UnsyncedCtrl, 3},
	    {"SendMessageToPlayer", Section::Messages, SendMessageToPlayer, Policy::Absent, Table::UnsyncedCtrl, 4},
	    {"SendMessageToTeam", Section::Messages, SendMessageToTeam, Policy::Absent, Table::UnsyncedCtrl, 5},
	    {"SendMessageToAllyTeam", Section::Messages, SendMessageToAllyTeam, Policy::Absent, Table::UnsyncedCtrl, 6},
	    {"SendMessageToSpectators", Section::Messages, SendMessageToSpectators, Policy::Absent, Table::UnsyncedCtrl, 7},
	    {"SendPublicChat", Section::Messages, SendPublicChat, Policy::Absent, Table::UnsyncedCtrl, 8},
	    {"SendAllyChat", Section::Messages, SendAllyChat, Policy::Absent, Table::UnsyncedCtrl, 9},
	    {"SendSpectatorChat", Section::Messages, SendSpectatorChat, Policy::Absent, Table::UnsyncedCtrl, 10},
	    {"SendPrivateChat", Section::Messages, SendPrivateChat, Policy::Absent, Table::UnsyncedCtrl, 11},
	    {"SendLuaUIMsg", Section::Messages, SendLuaUIMsg, Policy::Absent, Table::UnsyncedCtrl, 12},
	    {"SendLuaGaiaMsg", Section::Messages, SendLuaGaiaMsg, Policy::Absent, Table::UnsyncedCtrl, 13},
	    {"SendLuaRulesMsg", Section::Messages, SendLuaRulesMsg, Policy::Absent, Table::UnsyncedCtrl, 14},
	    {"SetLogSectionFilterLevel", Section::Messages, SetLogSectionFilterLevel, Policy::Acts, Table::UnsyncedCtrl,
	     21},
	    {"SetUnitNoMinimap", Section::ObjectDrawing, SetUnitNoMinimap, Policy::Acts, Table::UnsyncedCtrl, 6},
	    {"SetFeatureFade", Section::ObjectDrawing, SetFeatureFade, Policy::Acts, Table::UnsyncedCtrl, 11},
	    {"UnitIconSetDraw", Section::ObjectDrawing, UnitIconSetDraw, Policy::Acts, Table::UnsyncedCtrl, 12},
	    {"SetUnitIconDraw", Section::ObjectDrawing, SetUnitIconDraw, Policy::Acts, Table::UnsyncedCtrl, 13},
	    {"PreloadUnitDefModel", Section::ObjectDrawing, PreloadUnitDefModel, Policy::Acts, Table::UnsyncedCtrl, 14},
	    {"PreloadFeatureDefModel", Section::ObjectDrawing, PreloadFeatureDefModel, Policy::Acts, Table::UnsyncedCtrl,
	     15},
	    {"SetTeamColor", Section::Icons, SetTeamColor, Policy::Acts, Table::UnsyncedCtrl, 0},
	    {"SetCustomPaletteColor", Section::Icons, SetCustomPaletteColor, Policy::Acts, Table::UnsyncedCtrl, 1},
	    {"SetUnitPaletteIndex", Section::Icons, SetUnitPaletteIndex, Policy::Acts, Table::UnsyncedCtrl, 2},
	    {"SetFeaturePaletteIndex", Section::Icons, SetFeaturePaletteIndex, Policy::Acts, Table::UnsyncedCtrl, 3},
	    {"LoadSoundDef", Section::Sound, LoadSoundDef, Policy::ActsAnswersFalse, Table::UnsyncedCtrl, 0},
	    {"PlaySoundFile", Section::Sound, PlaySoundFile, Policy::ActsAnswersFalse, Table::UnsyncedCtrl, 1},
	    {"PlaySoundStream", Section::Sound, PlaySoundStream, Policy::ActsAnswersFalse, Table::UnsyncedCtrl, 2},
	    {"StopSoundStream", Section::Sound, StopSoundStream, Policy::Acts, Table::UnsyncedCtrl, 3},
	    {"PauseSoundStream", Section::Sound, PauseSoundStream, Policy::Acts, Table::UnsyncedCtrl, 4},
	    {"SetSoundStreamVolume", Section::Sound, SetSoundStreamVolume, Policy::Acts, Table::UnsyncedCtrl, 5},
	    {"PreloadSoundItem", Section::Sound, PreloadSoundItem, Policy::ActsAnswersFalse, Table::UnsyncedCtrl, 7},
	};
	return entries;
}

// The windowed program's command menu and selection define these in its own way; a
// program without them (the headless one, a test of this library) answers with these.
std::span<const SLuaApiEntry> LuaUnsyncedCtrl::FallbackEntries()
{
	using Policy = EUnsyncedSyncedPolicy;
	using Section = ELuaApiSection;
	using Table = ELuaApiTable;
	static constexpr SLuaApiEntry entries[] = {
	    {"SendCommands", Section::Orders, SendCommandsWithoutMenu, Policy::Absent, Table::UnsyncedCtrl, 2},
	    {"SetUnitNoGroup", Section::Selection, SetUnitNoGroup, Policy::Acts, Table::UnsyncedCtrl, 7},
	};
	return entries;
}

namespace {
using Policy = EUnsyncedSyncedPolicy;
// Every name synced states see, whichever program runs them and whichever file defines
// the function, in the order they are pushed. Synced code that tests for a function or
// keeps one in its state must find it alike in the headless and the windowed program (a
// save of the one is loaded by the other), so the list is declared here, below every
// library that defines them, rather than gathered from what a program links.
constexpr SLuaSyncedName syncedContract[] = {
    {"SetConfigInt", Policy::Acts},
    {"SetConfigFloat", Policy::Acts},
    {"SetConfigString", Policy::Acts},
    {"DrawUnitCommands", Policy::Acts},
    {"SetCustomCommandDrawData", Policy::Acts},
    {"LoadCmdColorsConfig", Policy::Acts},
    {"LoadCtrlPanelConfig", Policy::Acts},
    {"SetActiveCommand", Policy::ActsAnswersFalse},
    {"ForceLayoutUpdate", Policy::Acts},
    {"SetBuildSpacing", Policy::Acts},
    {"SetBuildFacing", Policy::Acts},
    {"DeselectUnit", Policy::Acts},
    {"DeselectUnitMap", Policy::Acts},
    {"DeselectUnitArray", Policy::Acts},
    {"SelectUnit", Policy::Acts},
    {"SelectUnitMap", Policy::Acts},
    {"SelectUnitArray", Policy::Acts},
    {"SetBoxSelectionByEngine", Policy::Acts},
    {"SetUnitNoGroup", Policy::Acts},
    {"SetUnitNoSelect", Policy::Acts},
    {"SetUnitSelectionVolumeData", Policy::Acts},
    {"SetFeatureSelectionVolumeData", Policy::Acts},
    {"SetUnitGroup", Policy::Acts},
    {"SetDrawSelectionInfo", Policy::Acts},
    {"Echo", Policy::Acts},
    {"Log", Policy::Acts},
    {"SetLastMessagePosition", Policy::Acts},
    {"SendSkirmishAIMessage", Policy::Refuses},
    {"SetLogSectionFilterLevel", Policy::Acts},
    {"AddWorldIcon", Policy::Acts},
    {"AddWorldText", Policy::Acts},
    {"AddWorldUnit", Policy::Acts},
    {"SetUnitNoDraw", Policy::Acts},
    {"SetUnitEngineDrawMask", Policy::Acts},
    {"SetUnitAlwaysUpdateMatrix", Policy::Acts},
    {"SetUnitNoMinimap", Policy::Acts},
    {"SetUnitLeaveTracks", Policy::Acts},
    {"SetFeatureNoDraw", Policy::Acts},
    {"SetFeatureEngineDrawMask", Policy::Acts},
    {"SetFeatureAlwaysUpdateMatrix", Policy::Acts},
    {"SetFeatureFade", Policy::Acts},
    {"UnitIconSetDraw", Policy::Acts},
    {"SetUnitIconDraw", Policy::Acts},
    {"PreloadUnitDefModel", Policy::Acts},
    {"PreloadFeatureDefModel", Policy::Acts},
    {"LoadModelTextures", Policy::Acts},
    {"SetTeamColor", Policy::Acts},
    {"SetCustomPaletteColor", Policy::Acts},
    {"SetUnitPaletteIndex", Policy::Acts},
    {"SetFeaturePaletteIndex", Policy::Acts},
    {"AddUnitIcon", Policy::Refuses},
    {"FreeUnitIcon", Policy::Refuses},
    {"SetUnitIcon", Policy::Acts},
    {"SetWMIcon", Policy::Acts},
    {"SetUnitDefIcon", Policy::Acts},
    {"SetUnitDefImage", Policy::Acts},
    {"SetCameraState", Policy::ActsAnswersFalse},
    {"SetCameraTarget", Policy::Acts},
    {"RunDollyCamera", Policy::Acts},
    {"PauseDollyCamera", Policy::Acts},
    {"ResumeDollyCamera", Policy::Acts},
    {"SetDollyCameraMode", Policy::Acts},
    {"SetDollyCameraPosition", Policy::Acts},
    {"SetDollyCameraCurve", Policy::Acts},
    {"SetDollyCameraLookCurve", Policy::Acts},
    {"SetDollyCameraLookPosition", Policy::Acts},
    {"SetDollyCameraLookUnit", Policy::Acts},
    {"SetDollyCameraRelativeMode", Policy::Acts},
    {"SetCameraOffset", Policy::Acts},
    {"LoadSoundDef", Policy::ActsAnswersFalse},
    {"PlaySoundFile", Policy::ActsAnswersFalse},
    {"PlaySoundStream", Policy::ActsAnswersFalse},
    {"StopSoundStream", Policy::Acts},
    {"PauseSoundStream", Policy::Acts},
    {"SetSoundStreamVolume", Policy::Acts},
    {"SetSoundEffectParams", Policy::Acts},
    {"PreloadSoundItem", Policy::ActsAnswersFalse},
    {"SetAutoShowMetal", Policy::Acts},
    {"SetDrawSky", Policy::Acts},
    {"SetDrawWater", Policy::Acts},
    {"SetDrawGround", Policy::Acts},
    {"SetDrawGroundDeferred", Policy::Acts},
    {"SetDrawModelsDeferred", Policy::Acts},
    {"SetEngineBuildSquareRendering", Policy::Acts},
    {"SetWaterParams", Policy::Acts},
    {"SetMapShader", Policy::Refuses},
    {"SetMapSquareTexture", Policy::Refuses},
    {"SetMapShadingTexture", Policy::Refuses},
    {"SetSkyBoxTexture", Policy::Refuses},
    {"SetLosViewColors", Policy::Acts},
    {"SetNanoProjectileParams", Policy::Acts},
    {"SetAtmosphere", Policy::Acts},
    {"SetSunLighting", Policy::Acts},
    {"SetSunDirection", Policy::Acts},
    {"SetMapRenderingParams", Policy::Acts},
    {"ForceTesselationUpdate", Policy::Acts},
    {"AddMapLight", Policy::Refuses},
    {"AddModelLight", Policy::Refuses},
    {"UpdateMapLight", Policy::Refuses},
    {"UpdateModelLight", Policy::Refuses},
    {"SetMapLightTrackingState", Policy::Refuses},
    {"SetModelLightTrackingState", Policy::Refuses},
    {"DestroyGroundDecal", Policy::Acts},
    {"SetGroundDecalPosAndDims", Policy::Acts},
    {"SetGroundDecalQuadPosAndHeight", Policy::Acts},
    {"SetGroundDecalRotation", Policy::Acts},
    {"SetGroundDecalTexture", Policy::Acts},
    {"SetGroundDecalTextureParams", Policy::Acts},
    {"SetGroundDecalAlpha", Policy::Acts},
    {"SetGroundDecalNormal", Policy::Acts},
    {"SetGroundDecalTint", Policy::Acts},
    {"SetGroundDecalMisc", Policy::Acts},
    {"SetGroundDecalCreationFrame", Policy::Acts},
    {"SetGroundDecalGlowParams", Policy::Acts},
    {"SetGroundDecalUserData", Policy::Acts},
    {"AssignMouseCursor", Policy::ActsAnswersFalse},
    {"ReplaceMouseCursor", Policy::ActsAnswersFalse},
    {"SetMouseCursor", Policy::Acts},
    {"WarpMouse", Policy::Acts},
    {"SetClipboard", Policy::Acts},
    {"SetWMCaption", Policy::Acts},
    {"SDLSetTextInputRect", Policy::Acts},
    {"SDLStartTextInput", Policy::Acts},
    {"SDLStopTextInput", Policy::Acts},
    {"SetWindowGeometry", Policy::Acts},
    {"SetWindowMinimized", Policy::Acts},
    {"SetWindowMaximized", Policy::Acts},
    {"SetMiniMapRotation", Policy::Acts},
    {"SetVideoCapturingMode", Policy::Acts},
    {"SetVideoCapturingTimeOffset", Policy::Acts},
    {"ClearWatchDogTimer", Policy::Acts},
    {"GarbageCollectCtrl", Policy::Acts},
};
} // namespace

std::span<const SLuaSyncedName> LuaUnsyncedCtrl::SyncedContract()
{
	return syncedContract;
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
/// What a synced caller gets of a contract name the program defines no function for
/// (the headless program has no interface to lay out): nothing done, the answer its
/// policy gives a synced caller. One function per name, each a distinct C function, since
/// a saved Lua state names a C function by the path it was found under.
template <std::size_t Index> int SyncedStandIn(lua_State* L)
{
	if constexpr (syncedContract[Index].policy != EUnsyncedSyncedPolicy::ActsAnswersFalse) {
		return 0;
	} else {
		lua_pushboolean(L, 0);
		return 1;
	}
}

template <std::size_t... I> constexpr std::array<lua_CFunction, sizeof...(I)> MakeStandIns(std::index_sequence<I...>)
{
	return {&SyncedStandIn<I>...};
}

constexpr std::array<lua_CFunction, std::size(syncedContract)> standIns =
    MakeStandIns(std::make_index_sequence<std::size(syncedContract)>());
} // namespace

// Every program offers the same synced table, the contract's names in its order: the
// function where this program defines one, else the name's stand-in.
bool LuaUnsyncedCtrl::PushEntriesForSynced(lua_State* L)
{
	const std::span<const SUnsyncedApiEntry> entries = Entries();
	for (std::size_t i = 0; i < std::size(syncedContract); ++i) {
		const std::string_view name = syncedContract[i].name;
		const auto entry =
		    std::find_if(entries.begin(), entries.end(), [&](const SUnsyncedApiEntry& e) { return name == e.name; });
		LuaPushRawNamedCFunc(L, syncedContract[i].name, (entry != entries.end()) ? entry->func : standIns[i]);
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
	const std::string text = std::to_string(value);
	if (RefusesWrite(L, "SetConfigInt", key, text.size(), useOverlay))
		return 0;
	StoreValue(L, "SetConfigInt", key, text, useOverlay);
	return 0;
}

int LuaUnsyncedCtrl::SetConfigFloat(lua_State* L)
{
	const std::string key = luaL_checkstring(L, 1);
	if (RefusesKey(L, "SetConfigFloat", key))
		return 0;
	const auto value = static_cast<float>(luaL_checknumber(L, 2));
	const bool useOverlay = luaL_TarnelOpt<bool>(L, 3, false, "SetConfigFloat");
	const std::string text = TypedStringConvertibleOptionalValue<float>::ToString(value);
	if (RefusesWrite(L, "SetConfigFloat", key, text.size(), useOverlay))
		return 0;
	StoreValue(L, "SetConfigFloat", key, text, useOverlay);
	return 0;
}

int LuaUnsyncedCtrl::SetConfigString(lua_State* L)
{
	const std::string key = luaL_checkstring(L, 1);
	const std::string value = luaL_checksstring(L, 2);
	if (RefusesKey(L, "SetConfigString", key))
		return 0;
	const bool useOverlay = luaL_TarnelOpt<bool>(L, 3, false, "SetConfigString");
	if (RefusesWrite(L, "SetConfigString", key, value.size(), useOverlay))
		return 0;
	StoreValue(L, "SetConfigString", key, value, useOverlay);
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
