// The main menu's Lua handle: runs "LuaMenu/main.lua" from the menu archive,
// decides whether a menu frame is drawn and hears when a game takes over and
// when the menu is active again. One instance at most, `luaMenu`, made and
// freed by the menu controller and the "LuaMenu" action under the handle's own
// lock. Call-ins on the main thread. Unsynced.
#pragma once

#include "LuaSynced/LuaHandle.h"

#include <string>

class CLuaMenu : public CLuaHandle {
public:
	/// The handle's call-ins read the game and its minimap through `gameView`.
	static bool LoadHandler(const SLuaGameView& gameView = {});
	static bool FreeHandler();
	/// Reloads the handle (command false) and tells it "ActivateGame"; with the
	/// command flag set an existing handle only logs that it is enabled. Asked
	/// from inside the menu's own call-in, the reload waits for RunQueuedAction. The new
	/// handle reads the game through `gameView`, without one through the old handle's.
	static bool Enable(bool command, const SLuaGameView* gameView = nullptr);
	/// Frees the handle; asked from inside its own call-in, that waits for RunQueuedAction.
	static bool Disable();
	/// Carries out a reload or disable asked for while the menu ran; the menu
	/// controller calls it once a frame, outside every call-in.
	static void RunQueuedAction();

	/// The whole file through the VFS (menu, game, base content); empty when unreadable.
	std::string LoadFile(const std::string& name) const;

	void ActivateMenu(const std::string& message);
	void ActivateGame();
	/// False only when the script's function answers false.
	bool AllowDraw();

	void GamePreload() override {}
	bool PersistOnReload() const override { return true; }

	/// `Tarnel.SendLuaUIMsg(text)`: hands the text to the user interface as player 0's message.
	static int SendLuaUIMsg(lua_State* L);

private:
	explicit CLuaMenu(const SLuaGameView& gameView);
	~CLuaMenu() override;
	bool FillTables();

	/// -1 nothing, 0 reload, 1 disable: asked while the handle ran.
	int queuedAction = -1;
};

/// Null while no menu handle exists.
extern CLuaMenu* luaMenu;
