// The map's scripts for the neutral Gaia team: the split handle "LuaGaia"
// (event orders 300 and 301) that runs "LuaGaia/main.lua" and
// "LuaGaia/draw.lua" from the map archive, when the game uses Gaia. At most one
// exists, reached through `luaGaia`; LoadHandler and FreeHandler create and
// destroy it under the class's own mutex, on the game-load thread while a game
// loads and on the main thread afterwards.
#pragma once

#include "LuaSynced/LuaHandleSynced.h"

class CLuaGaia : public CSplitLuaHandle {
public:
	/// Clears the global pointer first.
	~CLuaGaia() override;

	/// Creates the handle unless one exists or CanLoadHandler says no; true when the handle is valid.
	static bool LoadHandler(bool dryRun, UnsyncedHalfMaker makeHalf, const SLuaGameView& gameView = {});
	/// Destroys the handle after the Shutdown call-in of both halves; false when there was none.
	static bool FreeHandler();
	/// LoadHandler, and FreeHandler when that fails; the result of LoadHandler.
	static bool LoadFreeHandler(bool dryRun, UnsyncedHalfMaker makeHalf, const SLuaGameView& gameView = {})
	{
		if (LoadHandler(dryRun, makeHalf, gameView))
			return true;
		FreeHandler();
		return false;
	}
	/// Frees a handle that a half marked for killing; called after an event dispatch.
	static bool FreeHandlerIfKilled();
	/// The game uses Gaia and the map has a Gaia script.
	static bool CanLoadHandler();

private:
	CLuaGaia(bool dryRun, UnsyncedHalfMaker makeHalf, const SLuaGameView& gameView);

	bool AddSyncedCode(lua_State*) override { return true; }
	bool AddUnsyncedCode(lua_State*) override { return true; }
	std::string GetUnsyncedFileName() const override { return "LuaGaia/draw.lua"; }
	std::string GetSyncedFileName() const override { return "LuaGaia/main.lua"; }
	std::string GetInitFileModes() const override { return "mb"; }
	int GetInitSelectTeam() const override;
};

extern CLuaGaia* luaGaia;
