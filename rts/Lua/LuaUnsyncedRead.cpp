/*
 * Fills the unsynced read table that scripts call, and answers its configuration queries. At
 * program start one initializer registers this class as the table's filler and adds its rows to
 * the shared LuaApiRegistry. Rows without a function wait for Provide, which libraries higher up
 * reach through ProvideUnsynced. PushEntries later walks the gathered table and puts the functions
 * it finds there into a Lua state, so a function has to be provided before that walk to be seen by
 * that state. The config getters read the global configHandler and ConfigVariable metadata, while
 * the two Parse helpers turn a script's ID argument into an object the calling handle may see.
 */
#include "Lua/LuaUnsyncedRead.h"

#include "Lua/LuaApiRegistry.h"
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
// The constant exists for its initializer, which runs as a side effect of program start. The order
// of such initializers between source files is not fixed by the language, so the lambda should use
// nothing that depends on another file's globals being ready. CentralEntries meets that, since its
// array is a compile-time constant.
const bool readRegistered = [] {
	// Only the address of PushEntries is handed over here, so no Lua state has to exist yet and
	// the rows added on the next line need not be complete.
	LuaFillerRegistry::Register(LuaFillerSlot::UnsyncedRead, LuaUnsyncedRead::PushEntries);
	return LuaApiRegistry::Add(LuaUnsyncedRead::CentralEntries());
}();

// Writes one optional setting value as text into the table on top of the stack. The stack is as
// high on return as on entry, whether or not a value was written, so GetConfigParams can chain
// these calls without tracking indices.
void PushOptionalText(lua_State* L, const char* key, const StringConvertibleOptionalValue& value)
{
	// An unset value leaves the key out altogether. The script then reads nil, which it can tell
	// apart from a value that is set but converts to an empty string.
	if (!value.isSet)
		return;
	// The key has to go on the stack before the value, because lua_rawset takes the value from the
	// top and the key from just below it.
	lua_pushstring(L, key);
	// ToString returns its text by value, so it is kept in a named local: the pointer and the size
	// passed on must belong to one string that is still alive during the push. Lua makes its own
	// copy.
	const std::string text = value.ToString();
	lua_pushlstring(L, text.data(), text.size());
	// With key and value pushed, the table that was at -1 is now at -3. The call pops both, which
	// brings the table back to the top for the next field.
	lua_rawset(L, -3);
}

// Gives the script three states from an optional int: unset leaves the key nil, a set 0 becomes
// false, and a set value other than 0 becomes true. A script that only tests for truth sees the
// first two alike. The stack contract is that of PushOptionalText.
void PushOptionalFlag(lua_State* L, const char* key, const TypedStringConvertibleOptionalValue<int>& value)
{
	if (!value.isSet)
		return;
	lua_pushstring(L, key);
	// The comparison turns the int into a real Lua boolean. Pushed as a number, 0 would count as
	// true in a Lua condition.
	lua_pushboolean(L, value.Get() != 0);
	lua_rawset(L, -3);
}
} // namespace

// Returns the registry's table, not the array in CentralEntries, so functions given through
// Provide are found here too. The element type differs as well: these are SUnsyncedApiEntry rows,
// while the class contributes SLuaApiEntry rows.
std::span<const SUnsyncedApiEntry> LuaUnsyncedRead::Entries()
{
	return LuaApiRegistry::Get().Table(ELuaApiTable::UnsyncedRead);
}

// Attaches a function to a name that CentralEntries lists with a null one. The file is passed
// along so that a misspelt name can be reported together with the place that provided it.
bool LuaUnsyncedRead::Provide(const char* name, lua_CFunction func, const char* file)
{
	LuaApiRegistry::Get().Provide(ELuaApiTable::UnsyncedRead, name, func, file);
	// The result is a constant true and says nothing about whether the name exists.
	// ProvideUnsynced ignores it.
	return true;
}

// The class's own contribution to the registry, one row for each name. A function defined in
// another source file of this class, such as GetTeamColor, is still named here directly; null is
// for functions that come from outside the class. When adding a getter, add its row here, because
// Provide supplies a function for a listed name and does not create the name.
std::span<const SLuaApiEntry> LuaUnsyncedRead::CentralEntries()
{
	using Policy = EUnsyncedSyncedPolicy;
	using Section = ELuaApiSection;
	using Table = ELuaApiTable;
	// The names whose functions a library above this one provides have none here.
	static constexpr SLuaApiEntry entries[] = {
	    {"GetConfigParams", Section::Configuration, GetConfigParams, Policy::Absent, Table::UnsyncedRead},
	    {"GetConfigInt", Section::Configuration, GetConfigInt, Policy::Absent, Table::UnsyncedRead},
	    {"GetConfigFloat", Section::Configuration, GetConfigFloat, Policy::Absent, Table::UnsyncedRead},
	    {"GetConfigString", Section::Configuration, GetConfigString, Policy::Absent, Table::UnsyncedRead},
	    {"GetActiveCommand", Section::Orders, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetDefaultCommand", Section::Orders, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetActiveCmdDescs", Section::Orders, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetActiveCmdDesc", Section::Orders, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetCmdDescIndex", Section::Orders, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetBuildFacing", Section::Orders, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetBuildSpacing", Section::Orders, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetGatherMode", Section::Orders, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetActivePage", Section::Orders, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetInvertQueueKey", Section::Orders, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetSelectionBox", Section::Selection, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"IsUnitSelected", Section::Selection, IsUnitSelected, Policy::Absent, Table::UnsyncedRead},
	    {"GetUnitNoGroup", Section::Selection, GetUnitNoGroup, Policy::Absent, Table::UnsyncedRead},
	    {"GetUnitNoSelect", Section::Selection, GetUnitNoSelect, Policy::Absent, Table::UnsyncedRead},
	    {"GetUnitSelectionVolumeData", Section::Selection, GetUnitSelectionVolumeData, Policy::Absent,
	     Table::UnsyncedRead},
	    {"GetFeatureSelectionVolumeData", Section::Selection, GetFeatureSelectionVolumeData, Policy::Absent,
	     Table::UnsyncedRead},
	    {"GetUnitsInScreenRectangle", Section::Selection, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetFeaturesInScreenRectangle", Section::Selection, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetSelectedUnits", Section::Selection, GetSelectedUnits, Policy::Absent, Table::UnsyncedRead},
	    {"GetSelectedUnitsSorted", Section::Selection, GetSelectedUnitsSorted, Policy::Absent, Table::UnsyncedRead},
	    {"GetSelectedUnitsCounts", Section::Selection, GetSelectedUnitsCounts, Policy::Absent, Table::UnsyncedRead},
	    {"GetSelectedUnitsCount", Section::Selection, GetSelectedUnitsCount, Policy::Absent, Table::UnsyncedRead},
	    {"GetBoxSelectionByEngine", Section::Selection, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetUnitGroup", Section::Selection, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetGroupList", Section::Selection, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetSelectedGroup", Section::Selection, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetGroupUnits", Section::Selection, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetGroupUnitsSorted", Section::Selection, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetGroupUnitsCounts", Section::Selection, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetGroupUnitsCount", Section::Selection, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetDrawSelectionInfo", Section::Selection, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetLastMessagePositions", Section::Messages, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetConsoleBuffer", Section::Messages, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetCurrentTooltip", Section::Messages, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetLogSections", Section::Messages, GetLogSections, Policy::Absent, Table::UnsyncedRead},
	    {"IsUnitIcon", Section::ObjectDrawing, IsUnitIcon, Policy::Absent, Table::UnsyncedRead},
	    {"GetUnitLuaDraw", Section::ObjectDrawing, GetUnitLuaDraw, Policy::Absent, Table::UnsyncedRead},
	    {"GetUnitNoDraw", Section::ObjectDrawing, GetUnitNoDraw, Policy::Absent, Table::UnsyncedRead},
	    {"GetUnitEngineDrawMask", Section::ObjectDrawing, GetUnitEngineDrawMask, Policy::Absent, Table::UnsyncedRead},
	    {"GetUnitNoMinimap", Section::ObjectDrawing, GetUnitNoMinimap, Policy::Absent, Table::UnsyncedRead},
	    {"GetUnitAlwaysUpdateMatrix", Section::ObjectDrawing, GetUnitAlwaysUpdateMatrix, Policy::Absent,
	     Table::UnsyncedRead},
	    {"GetUnitDrawFlag", Section::ObjectDrawing, GetUnitDrawFlag, Policy::Absent, Table::UnsyncedRead},
	    {"GetFeatureLuaDraw", Section::ObjectDrawing, GetFeatureLuaDraw, Policy::Absent, Table::UnsyncedRead},
	    {"GetFeatureNoDraw", Section::ObjectDrawing, GetFeatureNoDraw, Policy::Absent, Table::UnsyncedRead},
	    {"GetFeatureEngineDrawMask", Section::ObjectDrawing, GetFeatureEngineDrawMask, Policy::Absent,
	     Table::UnsyncedRead},
	    {"GetFeatureAlwaysUpdateMatrix", Section::ObjectDrawing, GetFeatureAlwaysUpdateMatrix, Policy::Absent,
	     Table::UnsyncedRead},
	    {"GetFeatureDrawFlag", Section::ObjectDrawing, GetFeatureDrawFlag, Policy::Absent, Table::UnsyncedRead},
	    {"GetRenderUnits", Section::ObjectDrawing, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetRenderUnitsDrawFlagChanged", Section::ObjectDrawing, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetRenderFeatures", Section::ObjectDrawing, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetRenderFeaturesDrawFlagChanged", Section::ObjectDrawing, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"ClearUnitsPreviousDrawFlag", Section::ObjectDrawing, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"ClearFeaturesPreviousDrawFlag", Section::ObjectDrawing, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"UnitIconGetDraw", Section::ObjectDrawing, UnitIconGetDraw, Policy::Absent, Table::UnsyncedRead},
	    {"IsUnitAllied", Section::VisibleObjects, IsUnitAllied, Policy::Absent, Table::UnsyncedRead},
	    {"IsUnitInView", Section::VisibleObjects, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"IsUnitVisible", Section::VisibleObjects, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetUnitTransformMatrix", Section::VisibleObjects, GetUnitTransformMatrix, Policy::Absent,
	     Table::UnsyncedRead},
	    {"GetFeatureTransformMatrix", Section::VisibleObjects, GetFeatureTransformMatrix, Policy::Absent,
	     Table::UnsyncedRead},
	    {"GetUnitViewPosition", Section::VisibleObjects, GetUnitViewPosition, Policy::Absent, Table::UnsyncedRead},
	    {"GetVisibleUnits", Section::VisibleObjects, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetVisibleFeatures", Section::VisibleObjects, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetVisibleProjectiles", Section::VisibleObjects, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetTeamColor", Section::Icons, GetTeamColor, Policy::Absent, Table::UnsyncedRead},
	    {"GetTeamOrigColor", Section::Icons, GetTeamOrigColor, Policy::Absent, Table::UnsyncedRead},
	    {"GetCustomPaletteColor", Section::Icons, GetCustomPaletteColor, Policy::Absent, Table::UnsyncedRead},
	    {"GetUnitPaletteIndex", Section::Icons, GetUnitPaletteIndex, Policy::Absent, Table::UnsyncedRead},
	    {"GetFeaturePaletteIndex", Section::Icons, GetFeaturePaletteIndex, Policy::Absent, Table::UnsyncedRead},
	    {"GetUnitIconData", Section::Icons, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetUnitIcon", Section::Icons, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetIconData", Section::Icons, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetAllIconDataArray", Section::Icons, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetViewGeometry", Section::Camera, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetDualViewGeometry", Section::Camera, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetScreenGeometry", Section::Camera, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"IsAABBInView", Section::Camera, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"IsSphereInView", Section::Camera, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetCameraNames", Section::Camera, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetCameraState", Section::Camera, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetCameraPosition", Section::Camera, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetCameraDirection", Section::Camera, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetCameraRotation", Section::Camera, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetCameraFOV", Section::Camera, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetCameraVectors", Section::Camera, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"WorldToScreenCoords", Section::Camera, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"TraceScreenRay", Section::Camera, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetPixelDir", Section::Camera, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"SolveNURBSCurve", Section::Camera, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetSoundDevices", Section::Sound, GetSoundDevices, Policy::Absent, Table::UnsyncedRead},
	    {"GetSoundStreamTime", Section::Sound, GetSoundStreamTime, Policy::Absent, Table::UnsyncedRead},
	    {"GetSoundEffectParams", Section::Sound, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"HaveShadows", Section::MapRendering, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"HaveAdvShading", Section::MapRendering, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetWaterMode", Section::MapRendering, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetMapDrawMode", Section::MapRendering, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetMapSquareTexture", Section::MapRendering, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetLosViewColors", Section::MapRendering, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetNanoProjectileParams", Section::MapRendering, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetAllGroundDecals", Section::Decals, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetGroundDecalMiddlePos", Section::Decals, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetGroundDecalQuadPos", Section::Decals, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetGroundDecalSizeAndHeight", Section::Decals, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetGroundDecalRotation", Section::Decals, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetGroundDecalTexture", Section::Decals, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetGroundDecalTextures", Section::Decals, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetGroundDecalTextureParams", Section::Decals, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetGroundDecalAlpha", Section::Decals, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetGroundDecalNormal", Section::Decals, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetGroundDecalTint", Section::Decals, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetGroundDecalMisc", Section::Decals, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetGroundDecalCreationFrame", Section::Decals, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetGroundDecalOwner", Section::Decals, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetGroundDecalType", Section::Decals, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetGroundDecalGlowParams", Section::Decals, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetGroundDecalUserData", Section::Decals, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetNumDisplays", Section::Window, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetWindowGeometry", Section::Window, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetWindowDisplayMode", Section::Window, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetMiniMapGeometry", Section::Window, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetMiniMapDualScreen", Section::Window, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetMiniMapRotation", Section::Window, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"IsAboveMiniMap", Section::Window, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetMouseButtonsPressed", Section::Window, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetMouseState", Section::Window, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetMouseCursor", Section::Window, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetMouseStartPosition", Section::Window, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetKeyFromScanSymbol", Section::Window, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetKeyState", Section::Window, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetModKeyState", Section::Window, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetPressedKeys", Section::Window, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetPressedScans", Section::Window, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetClipboard", Section::Window, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetKeyCode", Section::Window, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetKeySymbol", Section::Window, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetScanSymbol", Section::Window, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetKeyBindings", Section::Window, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetActionHotKeys", Section::Window, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"IsReplay", Section::Application, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetReplayLength", Section::Application, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetGameName", Section::Application, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetReplayFilePath", Section::Application, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetReplayRecordingFilePath", Section::Application, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetMenuName", Section::Application, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetProfilerTimeRecord", Section::Application, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetProfilerRecordNames", Section::Application, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetLuaMemUsage", Section::Application, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetVidMemUsage", Section::Application, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetDrawFrame", Section::Application, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetFrameTimeOffset", Section::Application, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetGameSecondsInterpolated", Section::Application, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetLastUpdateSeconds", Section::Application, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetVideoCapturingMode", Section::Application, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetPrevFrameSyncChecksum", Section::Application, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"IsGUIHidden", Section::Application, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetLocalPlayerID", Section::Application, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetLocalTeamID", Section::Application, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetLocalAllyTeamID", Section::Application, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetMyPlayerID", Section::Application, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetMyTeamID", Section::Application, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetMyAllyTeamID", Section::Application, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetSpectatingState", Section::Application, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetTimer", Section::Application, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetTimerMicros", Section::Application, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetFrameTimer", Section::Application, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"DiffTimers", Section::Application, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetDrawSeconds", Section::Application, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetFPS", Section::Application, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetGameSpeed", Section::Application, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetGameState", Section::Application, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"IsUserWriting", Section::Application, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetPlayerRoster", Section::Application, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetPlayerTraffic", Section::Application, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetPlayerStatistics", Section::Application, nullptr, Policy::Absent, Table::UnsyncedRead},
	    {"GetSyncedGCInfo", Section::Application, nullptr, Policy::Absent, Table::UnsyncedRead},
	};
	// The array converts to a span that carries its length, and no row is copied. This relies on
	// the array being static: a span over a local array would dangle once the function returned.
	return entries;
}

// Runs over the rows as they stand at the moment of the call. A state filled earlier is not
// touched by a later Provide.
bool LuaUnsyncedRead::PushEntries(lua_State* L)
{
	for (const SUnsyncedApiEntry& entry : Entries()) {
		// A name nobody has provided a function for is skipped and stays nil in the script, which
		// can test for it before calling. For example, GetCameraFOV has no function in
		// CentralEntries, so it appears only if a library provided one, while GetConfigInt comes
		// with its own.
		if (entry.func != nullptr)
			LuaPushRawNamedCFunc(L, entry.name, entry.func);
	}
	return true;
}

// Returns an array with one record for each registered configuration variable. It describes the
// variables by their metadata and does not include the values currently configured; those come
// from the three getters below.
int LuaUnsyncedRead::GetConfigParams(lua_State* L)
{
	// A copy: a variable registered while the table is built must not move the walk.
	const ConfigVariable::MetaDataMap variables = ConfigVariable::GetMetaDataMap();
	// The size is only a preallocation hint for the array part, so filling the indices 1 to n
	// needs no regrowth. With no variables the script gets an empty table, not nil.
	lua_createtable(L, static_cast<int>(variables.size()), 0);
	// Lua arrays start at 1, hence the increment before use further down: three variables land at
	// 1, 2 and 3.
	int index = 0;
	for (const auto& [name, meta] : variables) {
		// Eleven is the number of keys a record can have when every optional field is set. It is a
		// hint as well, so a new field would still fit without changing it, at the price of a
		// possible rehash.
		lua_createtable(L, 0, 11);
		LuaPushNamedString(L, "name", name);
		// Name and type are written for every record, whereas the other fields appear only if the
		// declaration set them. Scripts must expect nil for those.
		if (meta->description.isSet)
			LuaPushNamedString(L, "description", meta->description.Get());
		LuaPushNamedString(L, "type", meta->type);
		// The default and the limits go out as text whatever the variable's type is, so one helper
		// serves them all. A script has to apply tonumber before comparing them with numbers,
		// since Lua does not order a string against a number.
		PushOptionalText(L, "defaultValue", meta->GetDefaultValue());
		PushOptionalText(L, "minimumValue", meta->GetMinimumValue());
		PushOptionalText(L, "maximumValue", meta->GetMaximumValue());
		PushOptionalText(L, "safemodeValue", meta->GetSafemodeValue());
		if (meta->declarationFile.isSet)
			LuaPushNamedString(L, "declarationFile", meta->declarationFile.Get());
		// The line number passes through float, which holds whole numbers exactly up to
		// 16,777,216, far beyond the length of a source file.
		if (meta->declarationLine.isSet)
			LuaPushNamedNumber(L, "declarationLine", static_cast<float>(meta->declarationLine.Get()));
		PushOptionalFlag(L, "readOnly", meta->readOnly);
		PushOptionalFlag(L, "deprecated", meta->deprecated);
		// The finished record is on top and the outer array just below it, at -2. The call pops
		// the record, so each round starts with the outer array on top again.
		lua_rawseti(L, -2, ++index);
	}
	// Only the outer array is left of what was pushed, and it is the single result.
	return 1;
}

// Without a default, or with nil as the default, an unset key gives no result; with a default, the
// default is returned instead. For a key stored as 3, a call with default 7 returns 3; if the key
// is unset, the same call returns 7. Nothing is written to the configuration in either case.
int LuaUnsyncedRead::GetConfigInt(lua_State* L)
{
	// Raises a Lua error if the argument is neither a string nor a number, so the code below has a
	// usable key. The text is copied into a std::string for the handler calls.
	const std::string key = luaL_checkstring(L, 1);
	if (lua_isnoneornil(L, 2)) {
		// IsSet is asked before Get so that an unset key ends here. Returning 0 means no results,
		// which an assignment in the script sees as nil.
		if (!configHandler->IsSet(key))
			return 0;
		lua_pushnumber(L, static_cast<float>(configHandler->Get<int>(key)));
		return 1;
	}
	// The default is read even when the key turns out to be set, so the argument is handled the
	// same way whatever the configuration holds.
	const int def = luaL_TarnelOpt<int>(L, 2, 0, "GetConfigInt");
	lua_pushnumber(L, static_cast<float>(configHandler->IsSet(key) ? configHandler->Get<int>(key) : def));
	return 1;
}

// Follows the same cases as GetConfigInt, but the stored value is read as a float and pushed
// without a conversion.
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
	// The stored value wins over the default whenever the key is set, even if it is 0.
	lua_pushnumber(L, configHandler->IsSet(key) ? configHandler->Get<float>(key) : def);
	return 1;
}

// Follows the cases of GetConfigInt for text. Being set is what counts, not being non-empty: a key
// stored as an empty string returns that empty string, and the default is not used.
int LuaUnsyncedRead::GetConfigString(lua_State* L)
{
	const std::string key = luaL_checkstring(L, 1);
	if (lua_isnoneornil(L, 2)) {
		if (!configHandler->IsSet(key))
			return 0;
		const std::string value = configHandler->GetString(key);
		// Pushing by length keeps the whole value, even with a zero byte inside, and Lua copies it
		// before the local string is destroyed.
		lua_pushlstring(L, value.data(), value.size());
		return 1;
	}
	const std::string def = luaL_TarnelOptString(L, 2, "", "GetConfigString");
	const std::string value = configHandler->IsSet(key) ? configHandler->GetString(key) : def;
	lua_pushlstring(L, value.data(), value.size());
	return 1;
}

// Separates two kinds of failure. An argument of the wrong type is a script mistake and raises an
// error, while an ID that leads to no usable unit gives null. Callers must check for null and
// cannot tell from it whether the unit is unknown, dead or hidden from this handle, so a script
// learns nothing about units it may not see.
CUnit* LuaUnsyncedRead::ParseUnit(lua_State* L, const char* caller, int index)
{
	// A string that reads as a number, such as "42", passes this test too, as is usual in Lua. The
	// error call does not return; with the caller "GetUnitNoDraw" its message contains
	// "GetUnitNoDraw(): unitID not a number".
	if (!lua_isnumber(L, index))
		luaL_error(L, "%s(): unitID not a number", caller);
	CUnit* unit = unitHandler->GetUnit(static_cast<int>(lua_tointeger(L, index)));
	// The order matters: the null test must come before isDead is read, and the visibility test
	// gets only a unit that exists and is not dead. That last test takes the Lua state because the
	// answer depends on which handle is asking.
	if (unit == nullptr || unit->isDead || !LuaUtils::IsUnitVisible(L, unit))
		return nullptr;
	return unit;
}

// The counterpart of ParseUnit for features, with the same split between an error and null. It has
// no test for a dead object, so null means either that the ID is unknown or that this handle may
// not see the feature.
CFeature* LuaUnsyncedRead::ParseFeature(lua_State* L, const char* caller, int index)
{
	if (!lua_isnumber(L, index))
		luaL_error(L, "%s(): Bad featureID", caller);
	CFeature* feature = featureHandler->GetFeature(static_cast<int>(lua_tointeger(L, index)));
	// The short circuit keeps a null feature from reaching the visibility test.
	if (feature == nullptr || !LuaUtils::IsFeatureVisible(L, feature))
		return nullptr;
	return feature;
}
