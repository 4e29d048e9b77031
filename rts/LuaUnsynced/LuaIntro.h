// The loading screen's Lua handle: runs "LuaIntro/main.lua" while a game loads,
// may draw the load screen and hears the load's progress texts. One instance at
// most, `luaIntro`, made and freed by the load screen under the handle's own
// lock (the game-load thread may be working meanwhile). Call-ins on the thread
// that drives the load screen. Unsynced.
#pragma once

#include "LuaSynced/LuaHandle.h"

#include <string>

/// The GL screen mode around the load screen's drawing; the windowed program's view
/// hands it in when it loads the handle, elsewhere nothing is drawn and the defaults
/// do nothing.
struct SLuaIntroScreenMode {
	void (*enterScreenMode)() = nullptr;
	void (*leaveScreenMode)() = nullptr;
};

class CLuaIntro : public CLuaHandle {
public:
	/// Builds the handle when there is none; false when its state did not load
	/// (the handle then stays, stateless, until FreeHandler). Its call-ins read the game
	/// and its minimap through `gameView`.
	static bool LoadHandler(const SLuaIntroScreenMode& screenMode = {}, const SLuaGameView& gameView = {});
	/// Kills the state with the Shutdown call-in and deletes the handle; false when there is none.
	static bool FreeHandler();

	/// The whole file through the VFS (map, game, base content, raw); empty when unreadable.
	std::string LoadFile(const std::string& name) const;

	/// The loading screen never hears the preload.
	void GamePreload() override {}
	void DrawLoadScreen() override;
	void LoadProgress(const std::string& message, bool replaceLastLine) override;
	/// It draws while the game loads on another thread.
	bool SecondaryGLContext() const override { return true; }

protected:
	/// The environment and the entry chunk; tests derive to hear the call-ins.
	explicit CLuaIntro(const SLuaIntroScreenMode& screenMode = {}, const SLuaGameView& gameView = {});
	~CLuaIntro() override;

private:
	bool FillTables();

	const SLuaIntroScreenMode screenMode;
};

/// Null while no loading screen handle exists.
extern CLuaIntro* luaIntro;
