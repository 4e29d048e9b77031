// What the loading screen's and the main menu's Lua environments share: the
// named subsets of the unsynced API tables they get, and the removal of the
// `gl` functions that need a game. Called while a handle builds its state, on
// that handle's thread. Unsynced.
#pragma once

#include "LuaSynced/LuaFillerRegistry.h"

#include <span>

struct lua_State;

namespace LuaMenuTables {
/// The unsynced API functions the main menu's environment gets.
namespace Menu {
	inline constexpr const char* UnsyncedCtrl[] = {
	    "Echo",
	    "Log",
	    "LoadSoundDef",
	    "PlaySoundFile",
	    "PlaySoundStream",
	    "StopSoundStream",
	    "PauseSoundStream",
	    "SetSoundStreamVolume",
	    "SetSoundEffectParams",
	    "ExtractModArchiveFile",
	    "SetConfigInt",
	    "SetConfigFloat",
	    "SetConfigString",
	    "CreateDir",
	    "SetWMIcon",
	    "SetWMCaption",
	    "SetWindowGeometry",
	    "SetClipboard",
	    "AssignMouseCursor",
	    "ReplaceMouseCursor",
	    "SetMouseCursor",
	    "WarpMouse",
	    "SetLogSectionFilterLevel",
	    "Restart",
	    "Reload",
	    "Quit",
	    "Start",
	    "SDLSetTextInputRect",
	    "SDLStartTextInput",
	    "SDLStopTextInput",
	};
	inline constexpr const char* UnsyncedRead[] = {
	    "GetLuaMemUsage",       "GetViewGeometry",   "GetWindowGeometry", "GetScreenGeometry",
	    "GetMiniMapDualScreen", "GetDrawFrame",      "IsGUIHidden",       "GetTeamColor",
	    "GetTeamOrigColor",     "GetLocalPlayerID",  "GetLocalTeamID",    "GetLocalAllyTeamID",
	    "GetSpectatingState",   "GetTimer",          "DiffTimers",        "GetSoundStreamTime",
	    "GetSoundEffectParams", "GetClipboard",      "GetMouseState",     "GetMouseCursor",
	    "GetKeyFromScanSymbol", "GetKeyState",       "GetModKeyState",    "GetPressedKeys",
	    "GetPressedScans",      "GetInvertQueueKey", "GetKeyCode",        "GetKeySymbol",
	    "GetScanSymbol",        "GetKeyBindings",    "GetActionHotKeys",  "GetLogSections",
	    "GetConfigParams",      "GetGameName",       "GetReplayFilePath", "GetReplayRecordingFilePath",
	    "GetConfigInt",         "GetConfigFloat",    "GetConfigString",
	};
} // namespace Menu

/// The functions the loading screen's environment gets.
namespace Intro {
	inline constexpr const char* SyncedRead[] = {
	    "AreHelperAIsEnabled", "FixedAllies",      "GetGaiaTeamID",       "GetMapOptions",
	    "GetModOptions",       "GetSideData",      "GetAllyTeamStartBox", "GetTeamStartPosition",
	    "GetPlayerList",       "GetTeamList",      "GetAllyTeamList",     "GetPlayerInfo",
	    "GetAIInfo",           "GetTeamInfo",      "GetTeamLuaAI",        "GetAllyTeamInfo",
	    "AreTeamsAllied",      "ArePlayersAllied",
	};
	inline constexpr const char* UnsyncedCtrl[] = {
	    "Echo",
	    "Log",
	    "LoadSoundDef",
	    "PlaySoundFile",
	    "PlaySoundStream",
	    "StopSoundStream",
	    "PauseSoundStream",
	    "SetSoundStreamVolume",
	    "SetSoundEffectParams",
	    "ExtractModArchiveFile",
	    "SetConfigInt",
	    "SetConfigFloat",
	    "SetConfigString",
	    "CreateDir",
	    "SetWMIcon",
	    "SetWMCaption",
	    "SetWindowGeometry",
	    "SetWindowMinimized",
	    "SetWindowMaximized",
	    "SetLogSectionFilterLevel",
	};
	inline constexpr const char* UnsyncedRead[] = {
	    "IsReplay",           "GetViewGeometry",  "GetWindowGeometry",    "GetScreenGeometry",  "GetMiniMapDualScreen",
	    "GetTeamColor",       "GetTeamOrigColor", "GetLocalPlayerID",     "GetLocalTeamID",     "GetLocalAllyTeamID",
	    "GetSpectatingState", "GetTimer",         "DiffTimers",           "GetSoundStreamTime", "GetSoundEffectParams",
	    "GetMouseState",      "GetMouseCursor",   "GetKeyFromScanSymbol", "GetKeyState",        "GetModKeyState",
	    "GetPressedKeys",     "GetPressedScans",  "GetInvertQueueKey",    "GetKeyCode",         "GetKeySymbol",
	    "GetScanSymbol",      "GetKeyBindings",   "GetActionHotKeys",     "GetLogSections",     "GetConfigInt",
	    "GetConfigFloat",     "GetConfigString",
	};
} // namespace Intro

/// Fills the table on top of the stack with only the named entries of what the slot would put there.
/// A name the slot does not give is logged; with strict names (debug builds, and the tests
/// that ask for them) it also fails the fill, so the environment does not start.
bool FillNamed(lua_State* L, LuaFillerSlot slot, std::span<const char* const> names);
/// Whether a listed name the table lacks fails the fill.
void SetStrictNames(bool strict);
/// The `gl` table on top of the stack loses the functions that draw game objects or the minimap.
void RemoveSomeOpenGLFunctions(lua_State* L);

/// As FillNamed, in the form the table steps take.
template <LuaFillerSlot Slot, const auto& Names> bool Filler(lua_State* L)
{
	return FillNamed(L, Slot, Names);
}
} // namespace LuaMenuTables
