// Calls the unsynced API's order, selection, colour, palette, message, drawing-switch,
// camera, view, sound, command-menu, marker, console, render-list, decal, map, water and
// replay functions of an interface handle (over a camera on flat ground, a command menu,
// the map marks and decal data without GL, lights without slots, no window, no ground
// drawer, no server) with arguments picked by
// the input bytes (NaN, infinities, huge and
// negative ids, live, foreign and free units, strings, nested tables, option
// and command tables), on a few units of three teams, with the handle's rights
// and the local player's state picked by the bytes as well. Every call runs
// under pcall. Nothing may crash, and no order may reach a unit: orders only
// leave as messages, which are read back and dropped here.
#include "Game/Camera/CameraTestEnv.h"
#include "Game/CameraHandler.h"
#include "Game/InMapDraw.h"
#include "Game/InMapDrawModel.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Interface/UI/CursorIcons.h"
#include "Interface/UI/GuiHandler.h"
#include "Interface/UI/MouseHandler.h"
#include "LuaHosting/LuaContextData.h"
#include "LuaUnsynced/LuaUnsyncedCtrl.h"
#include "LuaUnsynced/LuaUnsyncedRead.h"
#include "Lua/ScriptHandle.h"
#include "Net/Transport/RawPacket.h"
#include "Rendering/Env/Decals/GroundDecalHandlerData.h"
#include "World/SimWorld.h"
#include "Sim/Units/CommandAI/CommandAI.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDefHandler.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/Units/UnitLoader.h"
#include "Sim/Units/fuzz/FuzzUnitWorld.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Config/ConfigHandler.h"
#include "System/Exceptions.h"
#include "System/HashSet.h"
#include "System/SyncedHash.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {
// Lua text that SFuzzUnitWorld takes as the unit definitions. The tank has a speed and a movement
// class while the post has neither, so one mobile and one immobile unit meet the calls. Spawn
// looks both up by these names, so renaming an entry here means changing the spawn list too.
constexpr const char* Defs = R"(return {
	WeaponDefs = {noweapon = {}},
	MoveDefs = {{name = 'tank2', footprintX = 2}},
	FeatureDefs = {},
	UnitDefs = {
		tank = {speed = 30, canMove = true, movementClass = 'tank2', buildCostMetal = 10, health = 100,
			objectName = 'm.q3o'},
		post = {health = 300, footprintX = 2, footprintZ = 2, buildCostMetal = 10, objectName = 'm.q3o'},
	},
})";

// Call turns one group's eleven bytes into one API call. Byte 1, plus 256 if byte 11 is odd, picks
// the name; byte 2 modulo 9 gives nought to eight arguments, and bytes 3 to 10 pick them. Bytes 3,
// 2, 6, 8 with an even byte 11 give GiveOrderToUnitArray(UNIT, 7777). Adding a name or an alphabet
// entry shifts the modulo, so stored inputs then decode to other calls. The explicit bounds of
// unpack keep nil arguments in place. `nested` contains itself, so a function that walks it needs
// a depth limit.
constexpr const char* Driver = R"(
local names = {'GiveOrder', 'GiveOrderToUnit', 'GiveOrderToUnitMap', 'GiveOrderToUnitArray',
	'GiveOrderArrayToUnit', 'GiveOrderArrayToUnitMap', 'GiveOrderArrayToUnitArray', 'SelectUnit',
	'DeselectUnit', 'SelectUnitMap', 'SelectUnitArray', 'DeselectUnitMap', 'DeselectUnitArray',
	'SetUnitNoSelect', 'SetUnitNoGroup', 'GetSelectedUnits', 'GetSelectedUnitsSorted',
	'GetSelectedUnitsCounts', 'GetSelectedUnitsCount', 'IsUnitSelected', 'GetUnitNoSelect', 'GetUnitNoGroup',
	'SetTeamColor', 'GetTeamColor', 'GetTeamOrigColor', 'SendMessage', 'SendMessageToPlayer', 'SendMessageToTeam',
	'SendMessageToAllyTeam', 'SendMessageToSpectators', 'SendPublicChat', 'SendAllyChat', 'SendSpectatorChat',
	'SendPrivateChat', 'SendLuaUIMsg', 'SendLuaGaiaMsg', 'SendLuaRulesMsg', 'SetUnitNoDraw', 'SetUnitEngineDrawMask',
	'SetUnitAlwaysUpdateMatrix', 'SetUnitNoMinimap', 'SetUnitIconDraw', 'UnitIconSetDraw', 'SetFeatureNoDraw',
	'SetFeatureEngineDrawMask', 'SetFeatureAlwaysUpdateMatrix', 'SetFeatureFade', 'PreloadUnitDefModel',
	'PreloadFeatureDefModel', 'GetUnitLuaDraw', 'GetUnitNoDraw', 'GetUnitEngineDrawMask', 'GetUnitAlwaysUpdateMatrix',
	'GetUnitDrawFlag', 'GetUnitNoMinimap', 'UnitIconGetDraw', 'IsUnitIcon', 'GetFeatureNoDraw', 'GetFeatureDrawFlag',
	'SetCameraTarget', 'SetCameraOffset', 'SetCameraState', 'SetDollyCameraMode', 'SetDollyCameraRelativeMode',
	'SetDollyCameraPosition', 'SetDollyCameraCurve', 'SetDollyCameraLookCurve', 'SetDollyCameraLookPosition',
	'SetDollyCameraLookUnit', 'RunDollyCamera', 'PauseDollyCamera', 'ResumeDollyCamera', 'AddWorldIcon',
	'AddWorldText', 'AddWorldUnit', 'GetCameraPosition', 'GetCameraDirection', 'GetCameraRotation', 'GetCameraFOV',
	'GetCameraVectors', 'GetCameraNames', 'GetCameraState', 'SolveNURBSCurve', 'GetViewGeometry',
	'GetDualViewGeometry', 'GetScreenGeometry', 'WorldToScreenCoords', 'GetPixelDir', 'IsAABBInView',
	'IsSphereInView', 'TraceScreenRay', 'GetVisibleUnits', 'GetVisibleFeatures', 'GetVisibleProjectiles',
	'IsUnitVisible', 'IsUnitInView', 'IsUnitAllied', 'GetUnitViewPosition', 'GetUnitTransformMatrix',
	'GetFeatureTransformMatrix', 'SetUnitPaletteIndex', 'SetFeaturePaletteIndex', 'SetCustomPaletteColor',
	'GetUnitPaletteIndex', 'GetFeaturePaletteIndex', 'GetCustomPaletteColor', 'GetLogSections', 'FreeUnitIcon',
	'GetIconData', 'GetAllIconDataArray', 'GetUnitIconData', 'GetUnitIcon', 'GetUnitsInScreenRectangle',
	'GetFeaturesInScreenRectangle', 'PlaySoundFile', 'PlaySoundStream', 'StopSoundStream', 'PauseSoundStream',
	'SetSoundStreamVolume', 'GetSoundStreamTime', 'PreloadSoundItem', 'GetSoundDevices', 'LoadSoundDef',
	'SendCommands', 'Ping', 'SetActiveCommand', 'ForceLayoutUpdate', 'SetBuildFacing', 'SetBuildSpacing',
	'LoadCmdColorsConfig', 'LoadCtrlPanelConfig', 'SetCustomCommandDrawData', 'DrawUnitCommands',
	'SetDrawSelectionInfo', 'GetDrawSelectionInfo', 'GetSelectionBox', 'GetActiveCommand', 'GetDefaultCommand',
	'GetActiveCmdDescs', 'GetActiveCmdDesc', 'GetCmdDescIndex', 'GetBuildFacing', 'GetBuildSpacing', 'GetGatherMode',
	'GetActivePage', 'GetInvertQueueKey', 'MarkerAddPoint', 'MarkerAddLine', 'MarkerErasePosition',
	'SetLastMessagePosition', 'SendLuaMenuMsg', 'SendSkirmishAIMessage', 'GetConsoleBuffer',
	'GetLastMessagePositions', 'GetCurrentTooltip', 'SetUnitSelectionVolumeData', 'SetFeatureSelectionVolumeData',
	'GetUnitSelectionVolumeData', 'GetFeatureSelectionVolumeData', 'GetRenderUnits', 'GetRenderFeatures',
	'GetRenderUnitsDrawFlagChanged', 'GetRenderFeaturesDrawFlagChanged', 'ClearUnitsPreviousDrawFlag',
	'ClearFeaturesPreviousDrawFlag', 'SetUnitLeaveTracks', 'LoadModelTextures', 'SetUnitIcon', 'SetUnitDefIcon',
	'SetUnitDefImage', 'CreateGroundDecal', 'DestroyGroundDecal', 'SetGroundDecalPosAndDims',
	'SetGroundDecalQuadPosAndHeight', 'SetGroundDecalRotation', 'SetGroundDecalTexture', 'SetGroundDecalTextureParams',
	'SetGroundDecalAlpha', 'SetGroundDecalNormal', 'SetGroundDecalTint', 'SetGroundDecalMisc',
	'SetGroundDecalCreationFrame', 'SetGroundDecalGlowParams', 'SetGroundDecalUserData', 'GetAllGroundDecals',
	'GetGroundDecalMiddlePos', 'GetGroundDecalQuadPos', 'GetGroundDecalSizeAndHeight', 'GetGroundDecalRotation',
	'GetGroundDecalTexture', 'GetGroundDecalTextures', 'GetGroundDecalTextureParams', 'GetGroundDecalAlpha',
	'GetGroundDecalNormal', 'GetGroundDecalTint', 'GetGroundDecalMisc', 'GetGroundDecalCreationFrame',
	'GetGroundDecalOwner', 'GetGroundDecalType', 'GetGroundDecalGlowParams', 'GetGroundDecalUserData',
	'AddMapLight', 'AddModelLight', 'UpdateMapLight', 'UpdateModelLight', 'SetMapLightTrackingState',
	'SetModelLightTrackingState', 'SetWindowGeometry', 'SetWindowMinimized', 'SetWindowMaximized', 'SetWMCaption',
	'SDLSetTextInputRect', 'SDLStartTextInput', 'SDLStopTextInput', 'SetMiniMapRotation', 'WarpMouse',
	'SetMouseCursor', 'ReplaceMouseCursor', 'GetNumDisplays', 'GetWindowGeometry', 'GetWindowDisplayMode',
	'GetMiniMapGeometry', 'GetMiniMapRotation', 'GetMiniMapDualScreen', 'IsAboveMiniMap', 'GetMouseState',
	'GetMouseCursor', 'GetMouseStartPosition', 'GetMouseButtonsPressed', 'GetKeyState', 'GetModKeyState',
	'GetPressedKeys', 'GetPressedScans', 'GetKeyCode', 'GetKeySymbol', 'GetScanSymbol', 'GetKeyFromScanSymbol',
	'GetKeyBindings', 'GetActionHotKeys', 'GetLuaMemUsage', 'SetMapRenderingParams', 'SetAtmosphere',
	'SetSunLighting', 'SetSunDirection', 'SetNanoProjectileParams', 'GetNanoProjectileParams', 'SetDrawSky',
	'SetDrawWater', 'SetDrawGround', 'SetAutoShowMetal', 'SetEngineBuildSquareRendering', 'SetDrawModelsDeferred',
	'HaveShadows', 'HaveAdvShading', 'GetWaterMode', 'GetMapDrawMode', 'SetWaterParams', 'SetLosViewColors',
	'GetLosViewColors', 'SetMapShader', 'SetMapSquareTexture', 'GetMapSquareTexture', 'SetMapShadingTexture',
	'SetSkyBoxTexture', 'SetDrawGroundDeferred', 'ForceTesselationUpdate', 'Yield', 'GetReplayLength',
	'GetReplayFilePath', 'GetReplayRecordingFilePath'}
assert(#names <= 512, 'a function byte and the page bit of the last byte pick the name')
local nested = {{1, 2, 3}, {x = {y = {}}}, 'shift'}
nested.self = nested
local many = {}
for i = 1, 3000 do many[i] = i end
local alphabet = {
	function() return nil end, function() return 0/0 end, function() return 1/0 end, function() return -1/0 end,
	function() return 2^31 end, function() return -1 end, function() return UNIT end, function() return FOREIGN end,
	function() return 7777 end, function() return 'x' end, function() return '12' end, function() return nested end,
	function() return {} end, function() return print end, function() return true end, function() return 1 end,
	function() return {UNIT, UNIT, FOREIGN, 'x'} end, function() return {[UNIT] = false, [-5] = 1} end,
	function() return {shift = true, 'ctrl', internal = true} end, function() return {{10, {1, 2}}, {20, 0/0}, 'x'} end,
	function() return 264 end, function() return -1e30 end, function() return many end, function() return 1e30 end,
	function() return {{1, many}, {0, {}, {'alt'}, -1}} end, function() return false end,
	function() return '<PLAYER0> x <PLAYER' end, function() return '<PLAYER 1><PLAYER-2>' end,
	function() return string.rep('y', 65529) end, function() return 'allies' end,
	function() return {mode = 4, flipped = true, rx = 0/0} end, function() return {mode = -1e30} end,
	function() return {0, 0, 0, 1, 10, 0, 0, 1} end, function() return {0, 0, 1, 1} end, function() return 800 end,
	function() return '@+s@pause' end, function() return 'xIcons 3\0yIcons 9' end, function() return DECAL end,
	function() return {numTiles = 1e30, absorb = {1, 0/0, 3}, texture = 'x', shoreWaves = 1} end,
	function() return '$xqmf_splat_normals' end, function() return {0.12345, 1e30, -1e30} end,
}
function Call(bytes)
	local args, n = {}, bytes[2] % 9
	for i = 1, n do args[i] = alphabet[bytes[2 + i] % #alphabet + 1]() end
	pcall(Tarnel[names[(bytes[1] + 256 * (bytes[11] % 2)) % #names + 1]], unpack(args, 1, n))
end
)";

// Stands for the local player's selection. It sits at file scope because the hooks capture nothing
// and are installed once for the whole run; it therefore outlives an input and has to be emptied
// before the next.
emilib::HashSet<int, tarnel::synced_hash<int>> selection;

// The decal data with Lua decals, without the atlas and GL.
class CFuzzDecals final : public CGroundDecalHandlerData {
public:
	// Returns 0 when no decal could be made, which is why an id of 0 counts as a failure as well.
	unsigned CreateLuaDecal() override
	{
		const std::uint32_t id = GetNextId();
		// The cap bounds memory and time when an input creates decals over and over: with 64
		// entries stored, the next request gets 0 and nothing is appended.
		if (id == 0 || decals.size() >= 64)
			return 0;
		GroundDecal decal;
		// The kind and id are packed together before the decal is appended, since the entry handed
		// to AppendDecal has to carry the id that is returned to the caller.
		decal.infoRep = GroundDecal::MakeInfo(GroundDecalKind::Lua, id);
		AppendDecal(decal);
		return id;
	}
	bool DeleteLuaDecal(unsigned id) override { return DeleteLuaDecalById(id); }
	GroundDecal* GetDecalById(unsigned id) override
	{
		// The lookup yields a position rather than a pointer, and an id without a live decal
		// yields nothing, which becomes null here. A non-null result points at the stored entry
		// itself, so writing through it changes the decal.
		const std::optional<std::size_t> pos = FindLiveDecal(id);
		return pos ? &decals[*pos] : nullptr;
	}
	const GroundDecal* GetDecalById(unsigned id) const override
	{
		const std::optional<std::size_t> pos = FindLiveDecal(id);
		return pos ? &decals[*pos] : nullptr;
	}
};

// Handed to CScriptHandle to fill its state. Both PushEntries calls add to the table on top of the
// stack and must leave it there, because lua_setglobal pops whatever is on top and names it
// Tarnel, the table the driver indexes.
void InstallApi(lua_State* L)
{
	lua_newtable(L);
	LuaUnsyncedCtrl::PushEntries(L);
	LuaUnsyncedRead::PushEntries(L);
	lua_setglobal(L, "Tarnel");
}

// Builds the local player out of plain functions, so selecting, sending and name lookups work
// without a client or a server.
SLuaLocalPlayerHooks FuzzHooks()
{
	SLuaLocalPlayerHooks hooks;
	// Only team 1 is controlled, and it owns the post. UNIT belongs to team 0 and FOREIGN to team
	// 2, so this answers false for both tanks.
	hooks.controlsTeam = [](int team) { return team == 1; };
	// A message the client would send must be one the reader takes: the packers own that,
	// so here it is only checked to hold its id byte.
	hooks.send = [](std::shared_ptr<const netcode::RawPacket> packet) {
		// Abort is used because a Lua error would be swallowed by the pcall around each call. A
		// packet that passes goes nowhere: it is released when the hook's shared pointer ends.
		if (packet == nullptr || packet->length < 1)
			std::abort();
	};
	// Hands out the live set and not a copy, so a reader sees what select and deselect changed
	// earlier in the same input.
	hooks.selection = []() -> const emilib::HashSet<int, tarnel::synced_hash<int>>* { return &selection; };
	// The unit must not be null. Selecting one twice leaves a single entry, as the set holds ids.
	hooks.select = [](CUnit* unit) { selection.insert(unit->id); };
	hooks.deselect = [](CUnit* unit) { selection.erase(unit->id); };
	hooks.clearSelection = [] { selection.clear(); };
	hooks.playerCount = [] { return 2; };
	// Player 0 is the only one with a name; player 1 counts as a player but has an empty one, and
	// so does any number out of range.
	hooks.activePlayerName = [](int player) { return std::string(player == 0 ? "Host" : ""); };
	return hooks;
}

// Places a unit of the named definition at height 5 and z 200, so callers only vary x to keep
// units apart. Gives -1 when loading fails, and that value is then passed on to the script like
// any id.
int Spawn(const char* name, float x, int team)
{
	UnitLoadParams p;
	p.unitDef = unitDefHandler->GetUnitDefByName(name);
	p.pos = float3(x, 5.0f, 200.0f);
	p.teamID = team;
	const CUnit* u = CUnitLoader::GetInstance()->LoadUnit(p);
	return (u != nullptr) ? u->id : -1;
}

void SetGlobal(lua_State* L, const char* name, int value)
{
	// A float holds whole numbers exactly up to 16777216, so the small ids used here reach Lua
	// unchanged.
	lua_pushnumber(L, static_cast<float>(value));
	lua_setglobal(L, name);
}
} // namespace

// Runs once before the first input and builds what all inputs share: configuration, unit world,
// hooks, camera, menu and map marks. State that an input can change has to be restored in
// LLVMFuzzerTestOneInput instead.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	const auto settings = std::filesystem::temp_directory_path() / "tarnel-luauiapi-fuzz.cfg";
	ConfigHandler::InstantiateWithLocations({settings.string()}, false);
	SFuzzUnitWorld spec;
	// The inputs spawn units for teams 0, 1 and 2, so fewer teams would leave a spawn without its
	// team.
	spec.teams = 3;
	spec.maxUnitsPerTeam = 20;
	spec.defs = Defs;
	BuildFuzzUnitWorld(spec);
	BuildFuzzHandlers();
	InstallHooks(FuzzHooks());
	// One camera for the whole run: the camera functions act on the active one.
	static CTestGround ground = CTestGround::Flat(64, 64);
	// Static, like the ground and the cursor, because only their addresses are handed over below
	// and those must stay valid after this function returns.
	static CSteppedClock clock;
	static CMouseHandler cursor;
	CGlobalRendering::InitStatic();
	CCameraWorld::SetView(800, 600);
	CameraEnv::SetGround(&ground);
	CameraEnv::SetClock(&clock);
	// InitStatic has to come before the next line, which already uses camHandler. The view size,
	// ground and clock are set first so that they are in place when the camera handler starts.
	CCameraHandler::InitStatic();
	camHandler->Init();
	mouse = &cursor;
	// The command menu of a running game with no selection, and the map marks.
	static IGuiHandlerPeers menuPeers;
	// The menu is constructed from menuPeers, so the peers are declared first and, being static,
	// are destroyed after it.
	static CGuiHandler menu(menuPeers);
	guihandler = &menu;
	inMapDrawer = new CInMapDraw();
	inMapDrawerModel = new CInMapDrawModel();
	return 0;
}

// Runs one input: rebuild the world, spawn three units, play the bytes as groups of twelve, check
// that no unit holds an order, then restore the shared globals.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	// Bounds the time of one input: 2048 bytes make 170 whole groups with 8 bytes left over.
	// Returning here is harmless to later inputs, as nothing has been changed yet.
	if (size > 2048)
		return 0;
	RebuildFuzzObjects(FuzzInputServices());
	// Ids left from the previous input would name units that the rebuild has removed.
	selection.clear();
	gs->frameNum = 0;
	// The order matters: entry 0 becomes UNIT and entry 2 becomes FOREIGN, while the post in the
	// middle has no global and is reached only by calls that find units themselves or by a number
	// that happens to match.
	const std::vector<int> units = {Spawn("tank", 100.0f, 0), Spawn("post", 200.0f, 1), Spawn("tank", 300.0f, 2)};
	try {
		// The handle lives only inside the try block, so its Lua state is gone before the order
		// check and before the decals are released.
		CScriptHandle handle(Driver, "fuzz", false, 2000, InstallApi);
		// A reference, so the rights written for each group below apply to the calls that follow
		// on the same handle.
		luaContextData& access = handle.Context();
		lua_State* L = handle.State();
		// The alphabet's functions read UNIT, FOREIGN and DECAL when they are called, so setting
		// them after the driver has loaded is early enough, provided it happens before the first
		// group.
		SetGlobal(L, "UNIT", units[0]);
		SetGlobal(L, "FOREIGN", units[2]);
		// Each input gets a new handler, so decals do not carry over. One decal is made at once to
		// give DECAL a live id, though a call may later delete it.
		groundDecals = std::make_unique<CFuzzDecals>();
		SetGlobal(L, "DECAL", static_cast<int>(groundDecals->CreateLuaDecal()));
		// Only whole groups run: with 25 bytes the groups start at 0 and 12, and the last byte is
		// ignored.
		for (size_t at = 0; at + 12 <= size; at += 12) {
			const uint8_t rights = data[at];
			// The first byte of a group sets the rights. Two bits minus 2 give a team from -2 to
			// 1, and -2 also switches on full control. For 0x46 the low bits are 2, so ctrlTeam is
			// 0; the next two are 1, so selectTeam is -1; bit 4 is clear, so readAllyTeam is 0;
			// and bit 6 makes the player a spectator.
			access.ctrlTeam = (rights & 3) - 2;
			access.fullCtrl = access.ctrlTeam == -2;
			access.selectTeam = ((rights >> 2) & 3) - 2;
			access.readAllyTeam = ((rights >> 4) & 1) != 0 ? -2 : 0;
			access.fullRead = access.readAllyTeam == -2;
			gu->spectating = (rights & 0x40) != 0;
			gs->noHelperAIs = (rights & 0x80) != 0;
			// The function has to be pushed before its argument, as lua_pcall expects it below the
			// single table.
			lua_getglobal(L, "Call");
			lua_createtable(L, 11, 0);
			for (int i = 1; i <= 11; ++i) {
				lua_pushnumber(L, data[at + i]);
				// rawseti pops the number, so the table is back on top for the next turn. Entry i
				// holds data[at + i], which makes the table's indices match the driver's byte
				// numbers.
				lua_rawseti(L, -2, i);
			}
			lua_pcall(L, 1, 0, 0);
			// Drops the error message a failed call leaves behind; otherwise the stack would grow
			// with the number of groups.
			lua_settop(L, 0);
		}
	} catch (const content_error&) {
		// a script that exhausts the stack ends in the panic function, as in the engine
	}
	// Reached after a caught content_error too, so orders given before the script ended are still
	// found. All three units are checked, whatever rights the groups had; one that no longer
	// exists is skipped.
	for (const int id : units) {
		const CUnit* unit = unitHandler->GetUnit(id);
		if (unit != nullptr && unit->commandAI != nullptr && !unit->commandAI->commandQue.empty())
			std::abort();
	}
	// Both flags are globals that outlive the input and hold the last group's bits, so without
	// this the next input's spawning would depend on the one before it.
	gu->spectating = false;
	gs->noHelperAIs = false;
	// Clears the cursor icons so that those added by one input do not pile up into the next.
	cursorIcons.Clear();
	// Safe to release only now that the script handle, whose calls use the decals, has been
	// destroyed.
	groundDecals.reset();
	ClearFuzzInput();
	return 0;
}
