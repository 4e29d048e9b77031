// What the world drawer reaches of the game in the windowed program: the load
// screen's messages, the game's draw mode and interface switch, the active
// camera, the map's atmosphere and the info overlays. Made with the windowed game view; main
// thread, except the load messages, which the load thread may send. Unsynced.
#pragma once

#include "Rendering/WorldDrawer.h"

class CGameWorldDrawerPeers final : public IWorldDrawerPeers {
public:
	/// Installs the cameras behind the shadow handler, and takes them out again.
	CGameWorldDrawerPeers();
	~CGameWorldDrawerPeers() override;
	CGameWorldDrawerPeers(const CGameWorldDrawerPeers&) = delete;
	CGameWorldDrawerPeers& operator=(const CGameWorldDrawerPeers&) = delete;

	void SetLoadMessage(const std::string& text) override;
	void SetGameDrawMode(int mode) override;
	bool HideInterface() const override;
	bool GlobalReload() const override;
	bool PreloadModels() const override;
	void UpdateActiveCamera() override;
	float3 CameraPos() const override;
	float CameraFarPlane() const override;
	float3 FogColor() const override;
	float4 SkyLightDir() const override;
	/// The info overlays, or the do-nothing handler when the driver cannot make them.
	void CreateInfoTextures() override;
	void KillInfoTextures() override;

	void InitProjectileDrawer() override;
	/// Hands the drawer this frame's viewer and cameras, then updates its flags.
	void UpdateProjectileDrawFlags() override;
	void UpdateProjectileTextures() override;
	void DrawGroundFlashes() override;
	void DrawOpaqueProjectiles(bool reflection, bool refraction) override;
	void DrawAlphaProjectiles(bool aboveWater, bool belowWater, bool reflection, bool refraction) override;
	void KillProjectileDrawer(bool reload) override;
};
