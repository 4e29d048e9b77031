// What the interface, camera, drawing and debugging actions ask of subsystems
// this library does not link (drawers, the camera, the command menu, panels,
// control groups, the window, info textures, the profiler): one narrow seam
// whose defaults keep the switched values in a plain record and do nothing
// else, which the program that has those subsystems replaces. Main thread
// only. Unsynced.
#pragma once

#include "System/float3.h"

#include <array>
#include <string>
#include <vector>

/// The presentation values the actions switch, as their owners hold them. The defaults'
/// record stands in for owners that do not exist in this program.
struct SPresentationState {
	// Panels and markers.
	int rosterSortCode = 1;
	int endGraphMode = 1;
	bool consoleEnabled = true;
	bool fpsHudDraw = true;
	bool showAllMapMarks = false;
	bool drawMapMarks = true;
	bool drawingMode = false;
	float crossSize = 10.0f;
	float crossAlpha = 0.5f;
	float crossMoveScale = 1.0f;
	// Unit icons.
	float iconDist = 200.0f;
	float iconDistSq = 200.0f * 200.0f * 750.0f;
	float iconScale = 1.0f;
	float iconFadeStart = 3000.0f;
	float iconFadeVanish = 1000.0f;
	bool iconsAsUI = false;
	bool iconsHideWithUI = false;
	// World drawing.
	bool drawSky = true;
	float minViewRange = 0.5f;
	float maxViewRange = 65536.0f;
	bool luaMapDrawingAllowed = true;
	bool distSortProjectiles = false;
	int softParticles = 0;
	bool drawOrderParticles = false;
	int maxParticles = 10000;
	int maxNanoParticles = 2000;
	/// Normal, shadow, reflection, refraction; each for units (0) and features (1).
	std::array<std::array<float, 2>, 4> lodScale = {{{1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 1.0f}}};
	bool airMesh = false;
	bool wireModel = false;
	bool wireSky = false;
	bool wireWater = false;
	/// Lua's GL safe mode, which starts on.
	bool safeGL = true;
	int unitDrawerType = 0;
	bool unitDrawerMT = false;
	bool unitDrawerReselect = false;
	int featureDrawerType = 0;
	bool featureDrawerMT = false;
	bool featureDrawerReselect = false;
	float featureDrawDistance = 3000.0f;
	float featureFadeDistance = 2500.0f;
	bool shadowFrustumDebug = false;
	// Debugging.
	bool drawDebug = false;
	bool drawDebugCubeMap = false;
	bool drawDebugTraceRay = false;
	bool glDebug = false;
	bool glDebugErrors = false;
	bool profilerEnabled = false;
	bool profilerOverlay = false;
	int profilerSortType = 0;
	int profilerSortChanges = 0;
	bool quadFieldOverlay = false;
	bool debugColVol = false;
	bool debugVisibility = false;
	bool debugPath = false;
	bool debugDrawAI = false;
	// Window.
	bool fullScreen = false;
	bool borderless = false;
	bool inputGrabbing = false;
	bool gameInfoShown = false;
};

/// The standard terrain drawer's switches; absent on a map drawn otherwise.
struct SGroundDrawerState {
	int meshDrawer = 1;
	int detail = 60;
	bool mapBorder = true;
	bool wireframe = false;
	bool advShading = true;
	float shadowPolyOffsetScale = 0.0f;
	float shadowPolyOffsetUnits = 0.0f;
};

class IPresentationTargets {
public:
	virtual ~IPresentationTargets() = default;

	/// The installed targets, else the defaults; never null.
	static IPresentationTargets& Get();
	/// Installs `targets` (null: the defaults again); the caller keeps ownership.
	static void Set(IPresentationTargets* targets);

	virtual SPresentationState& Presentation() { return presentation; }
	/// Null without a standard terrain drawer (the headless program has none).
	virtual SGroundDrawerState* GroundDrawer() { return nullptr; }

	// Panels.
	/// Null while the panel does not exist.
	virtual bool* ResourceBarEnabled() { return nullptr; }
	virtual bool* ToolTipEnabled() { return nullptr; }

	// The pointer, the minimap and the camera.
	/// The map point under the pointer; x negative when the pointer is not over the map.
	virtual float3 WorldMapPositionUnderPointer() const { return float3(-1.0f, 0.0f, -1.0f); }
	virtual bool HasMinimap() const { return false; }
	virtual void MinimapConfigCommand(const std::string& text) { (void)text, Missing("minimap"); }
	virtual void MousePress(int button) { (void)button, Missing("mouse handler"); }
	virtual void MouseRelease(int button) { (void)button, Missing("mouse handler"); }
	virtual void ToggleMiddleClickScroll() { Missing("mouse handler"); }
	virtual void CancelSelectionRectangle() { Missing("mouse handler"); }
	virtual void ToggleHardwareCursor(bool enable) { (void)enable, Missing("mouse handler"); }
	/// Sets move flag 0 .. 10 of the camera active now.
	virtual void SetCameraMove(int moveState, bool active) { (void)moveState, (void)active, Missing("camera"); }
	/// A transition of `seconds` to the position.
	virtual void MoveCameraTo(const float3& pos, float seconds) { (void)pos, (void)seconds, Missing("camera"); }
	/// The next recent message position, else zero.
	virtual float3 LastMessagePosition() { return float3(); }

	// Selection, groups, tracking and the command menu.
	/// The select language on the local selection.
	virtual void DoSelection(const std::string& text);
	virtual void SelectUnits(const std::string& text);
	virtual void SelectCycle(const std::string& text);
	/// The local team's group handler's text form: false with `outError` for a sub-command
	/// it does not know.
	virtual bool GroupCommand(int group, const std::string& subCommand, const std::vector<std::string>& args,
	                          bool& outError);
	/// The key form, which reads the held modifiers.
	virtual bool GroupKeyCommand(int group);
	/// The selected units leave their groups.
	virtual void ClearGroupOfSelected();
	virtual bool IsTracking() const { return tracking; }
	/// Follows the ids that are valid selectable units, else the selection.
	virtual void Track(const std::vector<int>& unitIDs) { (void)unitIDs, tracking = true, Missing("unit tracker"); }
	virtual void DisableTracking() { tracking = false; }
	virtual void IncTrackMode() { Missing("unit tracker"); }
	virtual void CancelActiveCommand() { Missing("command menu"); }
	virtual bool* GatherMode() { return nullptr; }
	virtual void ReloadCtrlPanel(const std::string& file) { (void)file, Missing("command menu"); }
	virtual void ReloadCmdColors(const std::string& file) { (void)file, Missing("command colours"); }
	virtual void LoadCustomFonts(const std::string& small, const std::string& large)
	{
		(void)small, (void)large, Missing("font loader");
	}
	/// The map drawings' label prompt.
	virtual void PromptLabel(const float3& pos);
	virtual void EraseAllMapMarks() { Missing("map marks"); }

	// Drawing.
	/// -1 shadows disabled by configuration, -2 unsupported; else reloads and answers the configuration.
	virtual int ReloadShadows(const std::string& args) { return (void)args, -1; }
	virtual void SaveShadowMapTextures() { Missing("shadow handler"); }
	virtual void SetWater(int mode) { (void)mode, Missing("water renderer"); }
	virtual void RebuildSky() { Missing("sky"); }
	virtual void SwitchMeshDrawer(int mode);
	/// Clamps as the drawer's mode allows, writes "GroundDetail" and reports it.
	virtual void SetGroundDetail(int detail);
	/// The standard or the null decal drawer; false when decals are off afterwards.
	virtual bool SetDrawDecals(bool enabled) { return (void)enabled, false; }
	virtual bool GetDrawDecals() const { return false; }
	/// Whether the softening shader and the depth copy are usable.
	virtual bool CanSoftenParticles() const { return false; }
	virtual void ReloadShaders() { Missing("shader handler"); }
	/// "lua", "q3o", "qmf", "ceg", "decal".
	virtual void ReloadTextures(const std::string& kind) { (void)kind, Missing("texture handlers"); }
	/// "proj", "3do", "decal", "icons" with the file extension.
	virtual void DumpAtlas(const std::string& kind, const std::string& format)
	{
		(void)kind, (void)format, Missing("texture atlases");
	}
	virtual void TakeScreenshot(const std::string& type, int quality) { (void)type, (void)quality, Missing("window"); }
	virtual void SetVSyncInterval(int interval) { (void)interval, Missing("window"); }
	virtual void ToggleVSync() { Missing("window"); }
	virtual void ToggleGLDebugOutput(unsigned source, unsigned type, unsigned severity)
	{
		(void)source, (void)type, (void)severity, Missing("window");
	}
	virtual void ResetProfiler() { Missing("profiler"); }

	// Info textures.
	// The info-texture handler's modes while it exists; the views' names (and no picture) before.
	virtual std::string GetInfoTexMode() const;
	virtual std::vector<std::string> GetInfoTexModes() const;
	virtual bool HasInfoTexMode(const std::string& name) const;
	virtual void SetInfoTexMode(const std::string& name);
	virtual void ToggleInfoTexMode(const std::string& name);
	virtual void DisableCurrentInfoTexMode();
	/// The path view's choice: a path type, -1 automatic.
	virtual bool HasPathTexture() const;
	virtual void ShowMoveDef(int pathType);
	virtual void ShowUnitDef(int unitDefID);

protected:
	/// The first time an action reaches a subsystem this program lacks, a notice names it:
	/// the action changes nothing there, which should not pass in silence.
	static void Missing(const char* subsystem);

private:
	SPresentationState presentation;
	std::string infoTexMode;
	bool infoTexLosBefore = false;
	bool tracking = false;
};
