// What the world drawer reaches of the game in the windowed program: the load
// screen's messages and the grass. Made with the windowed game view; main
// thread, except the load messages, which the load thread may send. Unsynced.
#pragma once

#include "Game/View/WorldDrawer.h"

class CGameWorldDrawerPeers final : public IWorldDrawerPeers {
public:
	/// Installs the cameras behind the Lua materials' passes, and takes them out again.
	CGameWorldDrawerPeers();
	~CGameWorldDrawerPeers() override;
	CGameWorldDrawerPeers(const CGameWorldDrawerPeers&) = delete;
	CGameWorldDrawerPeers& operator=(const CGameWorldDrawerPeers&) = delete;

	void SetLoadMessage(const std::string& text) override;
	bool PreloadModels() const override;
	SShadowHandlerHooks ShadowHandlerPeers() const override;
	SModelDrawerView ModelDrawerView() const override;
	SEnvDrawHooks EnvDrawPeers() const override;
	void CreateGrassDrawer() override;
	void DrawGrass() override;
	void KillGrassDrawer() override;
};

class CMiniMap;

/// The unit drawer's icons on the minimap, in map units under the current matrix, with the
/// minimap's looks; nothing without a unit drawer.
void DrawUnitMiniMapIcons(const CMiniMap& minimap);
