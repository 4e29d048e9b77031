// The command menu's peers in a running game: the local selection, LuaUI with
// the document interface, the mouse, the event bus and the terrain view's
// metal map. The game's interface owns one beside the menu. Main thread only.
// Unsynced.
#pragma once

#include "Game/UI/GuiHandler.h"

class CGuiHandlerPeers final : public IGuiHandlerPeers {
public:
	SMenuCommands GetAvailableCommands() override;
	void SetCommandPage(int page) override;
	bool IsRightPressOfMenu(const CInputReceiver& menu) override;
	void ActiveCommandChanged(const SCommandDescription* command) override;

	bool LuaUIExists() override;
	bool LuaUIHasLayout() override;
	bool LuaUIInCallIn() override;
	bool LuaUILayoutButtons(const std::vector<SCommandDescription>& commands, SLuaMenuLayout& layout) override;
	void FreeLuaUI() override;
	void ReloadLuaUI() override;
	void QueueLuaUIAction(int action) override;

	bool IsShowingMetal() override;
	void SetShowingMetal(bool show) override;
	bool IsExtractorDef(int unitDefID) override;
};
