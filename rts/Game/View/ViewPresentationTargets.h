// What the actions reach in the windowed program beyond the defaults: the
// camera's move flags and transitions, the unit tracker, the command menu's
// armed command and gather mode, the shadow map's reload and dump, the water's
// mode, the sky's rebuild, the screenshots, and the reloads of the command
// colours and the command menu's layout. Installed
// by the windowed game view for its life and taken out again when it goes.
// Main thread. Unsynced.
#pragma once

#include "Game/Actions/PresentationTargets.h"

#include <string>
#include <vector>

class CViewWorld;

class CViewPresentationTargets final : public IPresentationTargets {
public:
	/// The panels the switches reach are the world's; it outlives the targets.
	explicit CViewPresentationTargets(const CViewWorld& world) : world(world) {}
	/// Waits for the last screenshot's file.
	~CViewPresentationTargets() override;

	/// -1 when the configuration keeps shadows off, -2 when the first start found no
	/// support; otherwise reloads with the text (none when empty) and answers the configuration.
	int ReloadShadows(const std::string& args) override;
	void SaveShadowMapTextures() override;
	/// The water of the mode (negative: the current one).
	void SetWater(int mode) override;
	/// The sky again, after the debug cube map was switched.
	void RebuildSky() override;
	/// The window as "screenshots/screen_<UTC time>.<type>" (png when empty), saved in the background.
	void TakeScreenshot(const std::string& type, int quality) override;

	bool CanSoftenParticles() const override;
	bool* ResourceBarEnabled() override;
	bool* ToolTipEnabled() override;
	float3 LastMessagePosition() override;
	void ReloadCmdColors(const std::string& file) override;

	// The pointer and the minimap.
	float3 WorldMapPositionUnderPointer() const override;
	bool HasMinimap() const override;
	void MinimapConfigCommand(const std::string& text) override;
	void MousePress(int button) override;
	void MouseRelease(int button) override;
	void ToggleMiddleClickScroll() override;
	void CancelSelectionRectangle() override;
	void ToggleHardwareCursor(bool enable) override;
	/// Switches the ground-decal drawer; whether decals are on afterwards.
	bool SetDrawDecals(bool enabled) override;
	bool GetDrawDecals() const override;
	void ReloadCtrlPanel(const std::string& file) override;

	// The camera, the unit tracker and the command menu.
	void SetCameraMove(int moveState, bool active) override;
	void MoveCameraTo(const float3& pos, float seconds) override;
	bool IsTracking() const override;
	void Track(const std::vector<int>& unitIDs) override;
	void DisableTracking() override;
	void IncTrackMode() override;
	void CancelActiveCommand() override;
	bool* GatherMode() override;

	// The switches' owners and the ground drawer.
	/// The record, with the owners' current values and the actions' last changes handed over.
	SPresentationState& Presentation() override;
	/// The map's terrain drawer's switches, read from it; FollowGroundDrawer hands changes back.
	SGroundDrawerState* GroundDrawer() override;
	/// Hands what the actions changed in the ground drawer's record to the drawer.
	void FollowGroundDrawer();
	void SwitchMeshDrawer(int mode) override;
	void SetGroundDetail(int detail) override;
	void ReloadShaders() override;
	void ResetProfiler() override;
	void SetVSyncInterval(int interval) override;
	void ToggleVSync() override;
	void LoadCustomFonts(const std::string& small, const std::string& large) override;
	void ToggleGLDebugOutput(unsigned source, unsigned type, unsigned severity) override;
	void EraseAllMapMarks() override;
	void ReloadTextures(const std::string& kind) override;
	void DumpAtlas(const std::string& kind, const std::string& format) override;

private:
	const CViewWorld& world;
	SPresentationState seen;
	SGroundDrawerState ground;
	SGroundDrawerState groundSeen;
	bool groundRead = false;
};
