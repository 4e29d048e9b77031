// What the drawing actions reach in the windowed program beyond the defaults:
// the shadow map's reload and dump, the water's mode, the sky's rebuild, the
// screenshots, and the reloads of the command colours and the command menu's
// layout. Installed
// by the windowed game view for its life and taken out again when it goes.
// Main thread. Unsynced.
#pragma once

#include "Game/Actions/PresentationTargets.h"

class CViewPresentationTargets final : public IPresentationTargets {
public:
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
};
