// The unsynced read functions of `Tarnel`: what Lua may learn of this machine's
// state. Each file that defines some registers them with their topic; only
// unsynced environments receive these functions. Plain Lua
// C functions on the thread of the calling state (the main thread); registered
// into their filler slot while the program starts.
#pragma once

#include "LuaUnsynced/LuaUnsyncedCtrl.h"

class LuaUnsyncedRead {
public:
	/// Registers every existing read function into the table on top of the stack.
	static bool PushEntries(lua_State* L);
	/// Every read name this program defines, by section; never open to synced callers.
	static std::span<const SUnsyncedApiEntry> Entries();
	/// The names this file defines, registered while the program starts.
	static std::span<const SLuaApiEntry> CentralEntries();

	// The object a read's id argument names when the caller sees it, else null. A unit needs
	// the caller's ally team's sight or radar (or full read), a feature its sight (or full
	// read). An id that is no number raises "<caller>(): unitID not a number" or
	// "<caller>(): Bad featureID".
	static CUnit* ParseUnit(lua_State* L, const char* caller, int index);
	static CFeature* ParseFeature(lua_State* L, const char* caller, int index);

	// Settings: a key no source holds reads as nil, or as the default when one is given.
	static int GetConfigParams(lua_State* L);
	static int GetConfigInt(lua_State* L);
	static int GetConfigFloat(lua_State* L);
	static int GetConfigString(lua_State* L);

	// The local selection: ids in the selection's order, by unit definition, counted; the
	// unit reads answer nothing for a unit the caller does not see.
	static int GetSelectedUnits(lua_State* L);
	static int GetSelectedUnitsSorted(lua_State* L);
	static int GetSelectedUnitsCounts(lua_State* L);
	static int GetSelectedUnitsCount(lua_State* L);
	static int IsUnitSelected(lua_State* L);
	static int GetUnitNoSelect(lua_State* L);
	static int GetUnitNoGroup(lua_State* L);
	/// The ten values of a visible unit's or feature's selection volume.
	static int GetUnitSelectionVolumeData(lua_State* L);
	static int GetFeatureSelectionVolumeData(lua_State* L);

	// The minimap and icon switches of a seen unit.
	static int GetUnitNoMinimap(lua_State* L);
	static int UnitIconGetDraw(lua_State* L);

	// Views of single objects: allied to the reader, where the reader sees a unit drawn (with
	// its radar error), the drawn transforms (column-major, or their inverses).
	static int IsUnitAllied(lua_State* L);
	static int GetUnitViewPosition(lua_State* L);
	static int GetUnitTransformMatrix(lua_State* L);
	static int GetFeatureTransformMatrix(lua_State* L);

	/// The music stream's played and total seconds; the sound devices' names.
	static int GetSoundStreamTime(lua_State* L);
	static int GetSoundDevices(lua_State* L);

	/// Every registered log section with its minimum level.
	static int GetLogSections(lua_State* L);

	// Palette indices of any object (nil for a team colour) and the custom palette's colours.
	static int GetUnitPaletteIndex(lua_State* L);
	static int GetFeaturePaletteIndex(lua_State* L);
	static int GetCustomPaletteColor(lua_State* L);

	/// A team's drawn colour, or its start colour, as four numbers in [0, 1].
	static int GetTeamColor(lua_State* L);
	static int GetTeamOrigColor(lua_State* L);
};
