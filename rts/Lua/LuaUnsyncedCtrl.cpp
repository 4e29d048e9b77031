#include "Lua/LuaUnsyncedCtrl.h"

#include "Lua/LuaApiRegistry.h"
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
// The initialiser runs for its side effects: the fillers have to be in their slots before an
// environment is built from them. The name list it adds is constant data, so it can be handed over
// this early.
const bool ctrlRegistered = [] {
	LuaFillerRegistry::Register(LuaFillerSlot::UnsyncedCtrl, LuaUnsyncedCtrl::PushEntries);
	LuaFillerRegistry::Register(LuaFillerSlot::UnsyncedCtrlForSynced, LuaUnsyncedCtrl::PushEntriesForSynced);
	return LuaApiRegistry::Add(LuaUnsyncedCtrl::CentralEntries());
}();

// Kept apart from -1, which controls nothing: a plain test for a negative team would mix up full
// access and none.
constexpr int AllAccessTeam = -2;

// The numeric id argument of a control lookup, truncated.
int RawID(lua_State* L, const char* lookup, const char* what, const char* caller, int index)
{
	// lua_isnumber also accepts a string that converts to a number, so "12" passes as id 12. On
	// anything else luaL_error leaves the function and does not come back, so the conversion below
	// sees convertible values alone.
	if (!lua_isnumber(L, index))
		luaL_error(L, "[%s] %s parameter in %s() not a number\n", lookup, what, caller);
	return static_cast<int>(lua_tointeger(L, index));
}

bool MayControl(lua_State* L, int team)
{
	// The control team belongs to the calling state's context, so one and the same C function can
	// change an object for one environment and ignore it for another.
	const int ctrlTeam = luaContextData::Get(L)->ctrlTeam;
	// With control team 3, a unit of team 3 passes and one of team 4 does not. The test for 0 or
	// more matters when both sides are -1: without it the comparison would succeed and a state
	// with no control could change objects that have no team.
	return ctrlTeam == AllAccessTeam || (ctrlTeam >= 0 && ctrlTeam == team);
}

// A read-only or deprecated key: logged, and the caller writes nothing.
// The read-only keys are those that widen what content may do (developer mode, the socket
// rules, the settings file's writability, the data directories, the scripts' own bounds):
// only the person sets them, in the settings file. One line per key and caller, so a
// script retrying in a loop floods nothing.
bool RefusesKey(lua_State* L, const char* caller, const std::string& key)
{
	// This answer alone decides the refusal. IsDeprecated below merely picks the word for the log
	// line.
	if (!configHandler->IsReadOnly(key))
		return false;
	if (luaContextData::IsFirstRefusal(L, caller, key))
		LOG_L(L_ERROR, "[%s] key \"%s\" is %s", caller, key.c_str(),
		      configHandler->IsDeprecated(key) ? "deprecated" : "read-only");
	// Also returned when the line was logged before: the first-refusal test limits the logging,
	// not the refusal, so a repeated write is still turned away.
	return true;
}

// Without LuaWritableConfigFile a Lua write must not reach the settings file, yet later
// reads of this process see it: it goes to the in-memory overlay. The handler's own
// writing switch is left as the caller had it, so a write nested in a command that keeps
// the file closed cannot open it again.
void StoreValue(const std::string& key, const std::string& value, bool useOverlay)
{
	// The last argument is false in a single case, useOverlay false while luaWritableConfigFile is
	// true. A script can therefore ask for the overlay although the file is writable, but cannot
	// ask for the file when it is not.
	configHandler->SetString(key, value, useOverlay || !globalConfig.luaWritableConfigFile);
}

// A program without the command menu (the headless one) runs no command lines: the call
// is accepted and does nothing, as it does where the menu is gone, and answers nothing.
// The menu's own function takes its place where the program has one.
int SendCommandsWithoutMenu(lua_State*)
{
	// The arguments are not looked at, so a malformed call raises no error here. Zero results
	// means the script sees nil if it assigns the answer.
	return 0;
}
} // namespace

void LuaPushRawNamedCFunc(lua_State* L, const char* name, lua_CFunction func)
{
	// With name and function pushed, the target table has moved from -1 to -3. The raw store pops
	// both and runs no metamethod, which leaves the table on top again, ready for the next name.
	// Both fillers pass a function that is not null.
	lua_pushstring(L, name);
	lua_pushcclosure(L, func, 0);
	lua_rawset(L, -3);
}

std::span<const SUnsyncedApiEntry> LuaUnsyncedCtrl::Entries()
{
	return LuaApiRegistry::Get().Table(ELuaApiTable::UnsyncedCtrl);
}

bool LuaUnsyncedCtrl::Provide(const char* name, lua_CFunction func, const char* file)
{
	// Supplies the function for a name from another source file, so this library needs no link to
	// the code behind it. The constant true lets a caller run the registration as the initialiser
	// of a namespace-scope constant, as ctrlRegistered does above.
	LuaApiRegistry::Get().Provide(ELuaApiTable::UnsyncedCtrl, name, func, file);
	return true;
}

std::span<const SLuaApiEntry> LuaUnsyncedCtrl::CentralEntries()
{
	using Policy = EUnsyncedSyncedPolicy;
	using Section = ELuaApiSection;
	// The names whose functions a library above this one provides have none here.
	static constexpr SLuaApiEntry entries[] = {
	    {"SetConfigInt", Section::Configuration, SetConfigInt, Policy::Acts},
	    {"SetConfigFloat", Section::Configuration, SetConfigFloat, Policy::Acts},
	    {"SetConfigString", Section::Configuration, SetConfigString, Policy::Acts},
	    {"DrawUnitCommands", Section::Orders, nullptr, Policy::Acts},
	    {"SetCustomCommandDrawData", Section::Orders, nullptr, Policy::Acts},
	    {"SendCommands", Section::Orders, SendCommandsWithoutMenu, Policy::Absent},
	    {"GiveOrder", Section::Orders, GiveOrder, Policy::Absent},
	    {"GiveOrderToUnit", Section::Orders, GiveOrderToUnit, Policy::Absent},
	    {"GiveOrderToUnitMap", Section::Orders, GiveOrderToUnitMap, Policy::Absent},
	    {"GiveOrderToUnitArray", Section::Orders, GiveOrderToUnitArray, Policy::Absent},
	    {"GiveOrderArrayToUnit", Section::Orders, GiveOrderArrayToUnit, Policy::Absent},
	    {"GiveOrderArrayToUnitMap", Section::Orders, GiveOrderArrayToUnitMap, Policy::Absent},
	    {"GiveOrderArrayToUnitArray", Section::Orders, GiveOrderArrayToUnitArray, Policy::Absent},
	    {"LoadCmdColorsConfig", Section::Orders, nullptr, Policy::Acts},
	    {"LoadCtrlPanelConfig", Section::Orders, nullptr, Policy::Acts},
	    {"SetActiveCommand", Section::Orders, nullptr, Policy::ActsAnswersFalse},
	    {"ForceLayoutUpdate", Section::Orders, nullptr, Policy::Acts},
	    {"SetBuildSpacing", Section::Orders, nullptr, Policy::Acts},
	    {"SetBuildFacing", Section::Orders, nullptr, Policy::Acts},
	    {"DeselectUnit", Section::Selection, DeselectUnit, Policy::Acts},
	    {"DeselectUnitMap", Section::Selection, DeselectUnitMap, Policy::Acts},
	    {"DeselectUnitArray", Section::Selection, DeselectUnitArray, Policy::Acts},
	    {"SelectUnit", Section::Selection, SelectUnit, Policy::Acts},
	    {"SelectUnitMap", Section::Selection, SelectUnitMap, Policy::Acts},
	    {"SelectUnitArray", Section::Selection, SelectUnitArray, Policy::Acts},
	    {"SetBoxSelectionByEngine", Section::Selection, nullptr, Policy::Acts},
	    {"SetUnitNoGroup", Section::Selection, SetUnitNoGroup, Policy::Acts},
	    {"SetUnitNoSelect", Section::Selection, SetUnitNoSelect, Policy::Acts},
	    {"SetUnitSelectionVolumeData", Section::Selection, SetUnitSelectionVolumeData, Policy::Acts},
	    {"SetFeatureSelectionVolumeData", Section::Selection, SetFeatureSelectionVolumeData, Policy::Acts},
	    {"SetUnitGroup", Section::Selection, nullptr, Policy::Acts},
	    {"SetDrawSelectionInfo", Section::Selection, nullptr, Policy::Acts},
	    {"Ping", Section::Messages, nullptr, Policy::Absent},
	    {"Echo", Section::Messages, LuaUtils::Echo, Policy::Acts},
	    {"Log", Section::Messages, LuaUtils::Log, Policy::Acts},
	    {"SendMessage", Section::Messages, SendMessage, Policy::Absent},
	    {"SendMessageToPlayer", Section::Messages, SendMessageToPlayer, Policy::Absent},
	    {"SendMessageToTeam", Section::Messages, SendMessageToTeam, Policy::Absent},
	    {"SendMessageToAllyTeam", Section::Messages, SendMessageToAllyTeam, Policy::Absent},
	    {"SendMessageToSpectators", Section::Messages, SendMessageToSpectators, Policy::Absent},
	    {"SendPublicChat", Section::Messages, SendPublicChat, Policy::Absent},
	    {"SendAllyChat", Section::Messages, SendAllyChat, Policy::Absent},
	    {"SendSpectatorChat", Section::Messages, SendSpectatorChat, Policy::Absent},
	    {"SendPrivateChat", Section::Messages, SendPrivateChat, Policy::Absent},
	    {"SendLuaUIMsg", Section::Messages, SendLuaUIMsg, Policy::Absent},
	    {"SendLuaGaiaMsg", Section::Messages, SendLuaGaiaMsg, Policy::Absent},
	    {"SendLuaRulesMsg", Section::Messages, SendLuaRulesMsg, Policy::Absent},
	    {"SendLuaMenuMsg", Section::Messages, nullptr, Policy::Absent},
	    {"SetLastMessagePosition", Section::Messages, nullptr, Policy::Acts},
	    {"MarkerAddPoint", Section::Messages, nullptr, Policy::Absent},
	    {"MarkerAddLine", Section::Messages, nullptr, Policy::Absent},
	    {"MarkerErasePosition", Section::Messages, nullptr, Policy::Absent},
	    {"SendSkirmishAIMessage", Section::Messages, nullptr, Policy::Refuses},
	    {"SetLogSectionFilterLevel", Section::Messages, SetLogSectionFilterLevel, Policy::Acts},
	    {"AddWorldIcon", Section::ObjectDrawing, nullptr, Policy::Acts},
	    {"AddWorldText", Section::ObjectDrawing, nullptr, Policy::Acts},
	    {"AddWorldUnit", Section::ObjectDrawing, nullptr, Policy::Acts},
	    {"SetUnitNoDraw", Section::ObjectDrawing, SetUnitNoDraw, Policy::Acts},
	    {"SetUnitEngineDrawMask", Section::ObjectDrawing, SetUnitEngineDrawMask, Policy::Acts},
	    {"SetUnitAlwaysUpdateMatrix", Section::ObjectDrawing, SetUnitAlwaysUpdateMatrix, Policy::Acts},
	    {"SetUnitNoMinimap", Section::ObjectDrawing, SetUnitNoMinimap, Policy::Acts},
	    {"SetUnitLeaveTracks", Section::ObjectDrawing, nullptr, Policy::Acts},
	    {"SetFeatureNoDraw", Section::ObjectDrawing, SetFeatureNoDraw, Policy::Acts},
	    {"SetFeatureEngineDrawMask", Section::ObjectDrawing, SetFeatureEngineDrawMask, Policy::Acts},
	    {"SetFeatureAlwaysUpdateMatrix", Section::ObjectDrawing, SetFeatureAlwaysUpdateMatrix, Policy::Acts},
	    {"SetFeatureFade", Section::ObjectDrawing, SetFeatureFade, Policy::Acts},
	    {"UnitIconSetDraw", Section::ObjectDrawing, UnitIconSetDraw, Policy::Acts},
	    {"SetUnitIconDraw", Section::ObjectDrawing, SetUnitIconDraw, Policy::Acts},
	    {"PreloadUnitDefModel", Section::ObjectDrawing, PreloadUnitDefModel, Policy::Acts},
	    {"PreloadFeatureDefModel", Section::ObjectDrawing, PreloadFeatureDefModel, Policy::Acts},
	    {"LoadModelTextures", Section::ObjectDrawing, nullptr, Policy::Acts},
	    {"SetTeamColor", Section::Icons, SetTeamColor, Policy::Acts},
	    {"SetCustomPaletteColor", Section::Icons, SetCustomPaletteColor, Policy::Acts},
	    {"SetUnitPaletteIndex", Section::Icons, SetUnitPaletteIndex, Policy::Acts},
	    {"SetFeaturePaletteIndex", Section::Icons, SetFeaturePaletteIndex, Policy::Acts},
	    {"AddUnitIcon", Section::Icons, nullptr, Policy::Refuses},
	    {"FreeUnitIcon", Section::Icons, nullptr, Policy::Refuses},
	    {"SetUnitIcon", Section::Icons, nullptr, Policy::Acts},
	    {"SetWMIcon", Section::Icons, nullptr, Policy::Acts},
	    {"SetUnitDefIcon", Section::Icons, nullptr, Policy::Acts},
	    {"SetUnitDefImage", Section::Icons, nullptr, Policy::Acts},
	    {"SetCameraState", Section::Camera, nullptr, Policy::ActsAnswersFalse},
	    {"SetCameraTarget", Section::Camera, nullptr, Policy::Acts},
	    {"RunDollyCamera", Section::Camera, nullptr, Policy::Acts},
	    {"PauseDollyCamera", Section::Camera, nullptr, Policy::Acts},
	    {"ResumeDollyCamera", Section::Camera, nullptr, Policy::Acts},
	    {"SetDollyCameraMode", Section::Camera, nullptr, Policy::Acts},
	    {"SetDollyCameraPosition", Section::Camera, nullptr, Policy::Acts},
	    {"SetDollyCameraCurve", Section::Camera, nullptr, Policy::Acts},
	    {"SetDollyCameraLookCurve", Section::Camera, nullptr, Policy::Acts},
	    {"SetDollyCameraLookPosition", Section::Camera, nullptr, Policy::Acts},
	    {"SetDollyCameraLookUnit", Section::Camera, nullptr, Policy::Acts},
	    {"SetDollyCameraRelativeMode", Section::Camera, nullptr, Policy::Acts},
	    {"SetCameraOffset", Section::Camera, nullptr, Policy::Acts},
	    {"LoadSoundDef", Section::Sound, LoadSoundDef, Policy::ActsAnswersFalse},
	    {"PlaySoundFile", Section::Sound, PlaySoundFile, Policy::ActsAnswersFalse},
	    {"PlaySoundStream", Section::Sound, PlaySoundStream, Policy::ActsAnswersFalse},
	    {"StopSoundStream", Section::Sound, StopSoundStream, Policy::Acts},
	    {"PauseSoundStream", Section::Sound, PauseSoundStream, Policy::Acts},
	    {"SetSoundStreamVolume", Section::Sound, SetSoundStreamVolume, Policy::Acts},
	    {"SetSoundEffectParams", Section::Sound, nullptr, Policy::Acts},
	    {"PreloadSoundItem", Section::Sound, PreloadSoundItem, Policy::ActsAnswersFalse},
	    {"SetAutoShowMetal", Section::MapRendering, nullptr, Policy::Acts},
	    {"SetDrawSky", Section::MapRendering, nullptr, Policy::Acts},
	    {"SetDrawWater", Section::MapRendering, nullptr, Policy::Acts},
	    {"SetDrawGround", Section::MapRendering, nullptr, Policy::Acts},
	    {"SetDrawGroundDeferred", Section::MapRendering, nullptr, Policy::Acts},
	    {"SetDrawModelsDeferred", Section::MapRendering, nullptr, Policy::Acts},
	    {"SetEngineBuildSquareRendering", Section::MapRendering, nullptr, Policy::Acts},
	    {"SetWaterParams", Section::MapRendering, nullptr, Policy::Acts},
	    {"SetMapShader", Section::MapRendering, nullptr, Policy::Refuses},
	    {"SetMapSquareTexture", Section::MapRendering, nullptr, Policy::Refuses},
	    {"SetMapShadingTexture", Section::MapRendering, nullptr, Policy::Refuses},
	    {"SetSkyBoxTexture", Section::MapRendering, nullptr, Policy::Refuses},
	    {"SetLosViewColors", Section::MapRendering, nullptr, Policy::Acts},
	    {"SetNanoProjectileParams", Section::MapRendering, nullptr, Policy::Acts},
	    {"SetAtmosphere", Section::MapRendering, nullptr, Policy::Acts},
	    {"SetSunLighting", Section::MapRendering, nullptr, Policy::Acts},
	    {"SetSunDirection", Section::MapRendering, nullptr, Policy::Acts},
	    {"SetMapRenderingParams", Section::MapRendering, nullptr, Policy::Acts},
	    {"ForceTesselationUpdate", Section::MapRendering, nullptr, Policy::Acts},
	    {"AddMapLight", Section::Lights, nullptr, Policy::Refuses},
	    {"AddModelLight", Section::Lights, nullptr, Policy::Refuses},
	    {"UpdateMapLight", Section::Lights, nullptr, Policy::Refuses},
	    {"UpdateModelLight", Section::Lights, nullptr, Policy::Refuses},
	    {"SetMapLightTrackingState", Section::Lights, nullptr, Policy::Refuses},
	    {"SetModelLightTrackingState", Section::Lights, nullptr, Policy::Refuses},
	    {"CreateGroundDecal", Section::Decals, nullptr, Policy::Absent},
	    {"DestroyGroundDecal", Section::Decals, nullptr, Policy::Acts},
	    {"SetGroundDecalPosAndDims", Section::Decals, nullptr, Policy::Acts},
	    {"SetGroundDecalQuadPosAndHeight", Section::Decals, nullptr, Policy::Acts},
	    {"SetGroundDecalRotation", Section::Decals, nullptr, Policy::Acts},
	    {"SetGroundDecalTexture", Section::Decals, nullptr, Policy::Acts},
	    {"SetGroundDecalTextureParams", Section::Decals, nullptr, Policy::Acts},
	    {"SetGroundDecalAlpha", Section::Decals, nullptr, Policy::Acts},
	    {"SetGroundDecalNormal", Section::Decals, nullptr, Policy::Acts},
	    {"SetGroundDecalTint", Section::Decals, nullptr, Policy::Acts},
	    {"SetGroundDecalMisc", Section::Decals, nullptr, Policy::Acts},
	    {"SetGroundDecalCreationFrame", Section::Decals, nullptr, Policy::Acts},
	    {"SetGroundDecalGlowParams", Section::Decals, nullptr, Policy::Acts},
	    {"SetGroundDecalUserData", Section::Decals, nullptr, Policy::Acts},
	    {"AssignMouseCursor", Section::Window, nullptr, Policy::ActsAnswersFalse},
	    {"ReplaceMouseCursor", Section::Window, nullptr, Policy::ActsAnswersFalse},
	    {"SetMouseCursor", Section::Window, nullptr, Policy::Acts},
	    {"WarpMouse", Section::Window, nullptr, Policy::Acts},
	    {"SetClipboard", Section::Window, nullptr, Policy::Acts},
	    {"SetWMCaption", Section::Window, nullptr, Policy::Acts},
	    {"SDLSetTextInputRect", Section::Window, nullptr, Policy::Acts},
	    {"SDLStartTextInput", Section::Window, nullptr, Policy::Acts},
	    {"SDLStopTextInput", Section::Window, nullptr, Policy::Acts},
	    {"SetWindowGeometry", Section::Window, nullptr, Policy::Acts},
	    {"SetWindowMinimized", Section::Window, nullptr, Policy::Acts},
	    {"SetWindowMaximized", Section::Window, nullptr, Policy::Acts},
	    {"SetMiniMapRotation", Section::Window, nullptr, Policy::Acts},
	    {"SetVideoCapturingMode", Section::Application, nullptr, Policy::Acts},
	    {"SetVideoCapturingTimeOffset", Section::Application, nullptr, Policy::Acts},
	    {"ExtractModArchiveFile", Section::Application, nullptr, Policy::Absent},
	    {"CreateDir", Section::Application, nullptr, Policy::Absent},
	    {"Reload", Section::Application, nullptr, Policy::Absent},
	    {"Restart", Section::Application, nullptr, Policy::Absent},
	    {"Start", Section::Application, nullptr, Policy::Absent},
	    {"Quit", Section::Application, nullptr, Policy::Absent},
	    {"SetShareLevel", Section::Application, nullptr, Policy::Absent},
	    {"ShareResources", Section::Application, nullptr, Policy::Absent},
	    {"ClearWatchDogTimer", Section::Application, nullptr, Policy::Acts},
	    {"GarbageCollectCtrl", Section::Application, nullptr, Policy::Acts},
	    {"RequestStartPosition", Section::Application, nullptr, Policy::Absent},
	    {"Yield", Section::Application, nullptr, Policy::Absent},
	};
	// The span points into the static array, so it stays valid after the return. Being constexpr,
	// the array needs no run-time initialisation, which the registration at program start relies
	// on.
	return entries;
}

bool LuaUnsyncedCtrl::PushEntries(lua_State* L)
{
	for (const SUnsyncedApiEntry& entry : Entries()) {
		// A name without a function is left out, so a script that tests for it finds nil instead
		// of something that fails when called. The policy plays no part here: GiveOrder is marked
		// Absent and is still registered.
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
	// A real false and not an empty result: a script that stores or compares the answer gets a
	// boolean, as it would from a function that reports failure.
	lua_pushboolean(L, 0);
	return 1;
}

// The largest table the synced filler accepts. Each slot is a template instance of its own, so the
// bound has to be known at compile time and cannot follow the size of the registry's table.
constexpr std::size_t MaxStandIns = 256;

template <std::size_t... I>
constexpr std::array<lua_CFunction, sizeof...(I)> MakeStandIns(std::index_sequence<I...>)
{
	return {&SyncedStandIn<I>...};
}

// Filled at compile time, so it is complete whenever a filler runs, independent of the order in
// which source files are initialised.
constexpr std::array<lua_CFunction, MaxStandIns> standIns = MakeStandIns(std::make_index_sequence<MaxStandIns>());
} // namespace

// Every program offers the same synced table: synced code that tests for a function,
// or keeps one in its state, must find it alike in the headless and the windowed
// program (a save of the one is loaded by the other).
bool LuaUnsyncedCtrl::PushEntriesForSynced(lua_State* L)
{
	const std::span<const SUnsyncedApiEntry> entries = Entries();
	// Tested before the first store, so a refusal leaves the caller's table untouched. It also
	// keeps standIns[i] in range below: 256 entries pass with 255 as the last index, 257 do not.
	if (entries.size() > MaxStandIns)
		return false;
	for (std::size_t i = 0; i < entries.size(); ++i) {
		const SUnsyncedApiEntry& entry = entries[i];
		// Skipped even when the entry has a function, as with GiveOrder or SendCommands: for these
		// the name itself must be missing from synced code.
		if (entry.policy == EUnsyncedSyncedPolicy::Absent)
			continue;
		LuaPushRawNamedCFunc(L, entry.name, (entry.func != nullptr) ? entry.func : standIns[i]);
	}
	return true;
}

int LuaUnsyncedCtrl::SetConfigInt(lua_State* L)
{
	const std::string key = luaL_checkstring(L, 1);
	// Comes before the value is read, so a refused key ends the call quietly even if the second
	// argument is missing or of the wrong type.
	if (RefusesKey(L, "SetConfigInt", key))
		return 0;
	const int value = static_cast<int>(luaL_checkinteger(L, 2));
	// A missing third argument means false, which leaves the choice between file and overlay to
	// luaWritableConfigFile.
	const bool useOverlay = luaL_TarnelOpt<bool>(L, 3, false, "SetConfigInt");
	// Settings are stored as text whatever the setter, so 5 goes in as "5" and all three setters
	// can share StoreValue.
	StoreValue(key, std::to_string(value), useOverlay);
	return 0;
}

int LuaUnsyncedCtrl::SetConfigFloat(lua_State* L)
{
	const std::string key = luaL_checkstring(L, 1);
	if (RefusesKey(L, "SetConfigFloat", key))
		return 0;
	// Narrowed to float before it becomes text, so the stored setting has float precision although
	// Lua numbers may carry more.
	const auto value = static_cast<float>(luaL_checknumber(L, 2));
	const bool useOverlay = luaL_TarnelOpt<bool>(L, 3, false, "SetConfigFloat");
	// std::to_string, as used for integers, prints a float with six decimals and would turn
	// 0.0000001 into "0.000000".
	StoreValue(key, TypedStringConvertibleOptionalValue<float>::ToString(value), useOverlay);
	return 0;
}

int LuaUnsyncedCtrl::SetConfigString(lua_State* L)
{
	const std::string key = luaL_checkstring(L, 1);
	// Read before the key is tested, the reverse of the two setters above, so an argument error on
	// the value comes ahead of the refusal and its log line.
	const std::string value = luaL_checksstring(L, 2);
	if (RefusesKey(L, "SetConfigString", key))
		return 0;
	const bool useOverlay = luaL_TarnelOpt<bool>(L, 3, false, "SetConfigString");
	// The text is passed on as it is, without a check that it suits the type of the setting.
	StoreValue(key, value, useOverlay);
	return 0;
}

CUnit* LuaUnsyncedCtrl::ParseRawUnit(lua_State* L, const char* caller, int index)
{
	// Two kinds of bad id part ways here: one that is no number raises an error naming the caller,
	// while a number that matches no unit leads to the null return below.
	CUnit* unit = unitHandler->GetUnit(RawID(L, "ParseRawUnit", "ID", caller, index));
	// The null test must stay first, since the others read the unit. A unit can still be found by
	// id when it is already marked dead, and setters must not touch it then. Unknown, dead and
	// foreign units all give the same null, so a script cannot tell from the result which it was.
	if (unit == nullptr || unit->isDead || !MayControl(L, unit->team))
		return nullptr;
	return unit;
}

CFeature* LuaUnsyncedCtrl::ParseRawFeature(lua_State* L, const char* caller, int index)
{
	CFeature* feature = featureHandler->GetFeature(RawID(L, "ParseRawFeature", "ID", caller, index));
	// A feature with a negative team can be changed with control team -2 alone, because MayControl
	// compares teams from 0 up. Unlike for units, there is no test for a dead object.
	if (feature == nullptr || !MayControl(L, feature->team))
		return nullptr;
	return feature;
}

CProjectile* LuaUnsyncedCtrl::ParseRawProjectile(lua_State* L, const char* caller, int index)
{
	const int id = RawID(L, "ParseRawProjectile", "projectile ID", caller, index);
	// Negative ids end here and are not passed to the projectile handler; the unit and feature
	// lookups leave them to their handlers.
	if (id < 0)
		return nullptr;
	CProjectile* projectile = projectileHandler.GetProjectile(id, true);
	// The team comes from the projectile itself, so control follows the team it reports and not
	// whether its owner still lives.
	if (projectile == nullptr || !MayControl(L, projectile->GetTeamID()))
		return nullptr;
	return projectile;
}
