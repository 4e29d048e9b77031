// The game's own rules: the split handle "LuaRules" (event orders 100 and
// 101) that runs "LuaRules/main.lua" and "LuaRules/draw.lua" from the game
// archive. At most one exists, reached through `luaRules`; LoadHandler and
// FreeHandler create and destroy it under the class's own mutex, on the
// game-load thread while a game loads and on the main thread afterwards.
#pragma once

#include "LuaSynced/LuaHandleSynced.h"

class CLuaRules : public CSplitLuaHandle {
public:
	/// Clears the global pointer first.
	~CLuaRules() override;

	/// Creates the handle unless one exists; true when the (new or existing) handle is valid.
	/// A failed handle stays in `luaRules` until FreeHandler.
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
	/// Frees a handle that a half marked for killing; called after an event dispatch, never
	/// from inside a call-in. True when it freed one.
	static bool FreeHandlerIfKilled();

	/// Run as the handle goes: what its unsynced half gave objects for drawing (LOD counts,
	/// piece lists, Lua drawing) goes with it. Installed by the object rendering tables.
	static inline void (*unsyncedClosed)() = nullptr;

private:
	CLuaRules(bool dryRun, UnsyncedHalfMaker makeHalf, const SLuaGameView& gameView);

	bool AddSyncedCode(lua_State* L) override;
	bool AddUnsyncedCode(lua_State* L) override;
	std::string GetUnsyncedFileName() const override { return "LuaRules/draw.lua"; }
	std::string GetSyncedFileName() const override { return "LuaRules/main.lua"; }
	std::string GetInitFileModes() const override { return "Mb"; }
	int GetInitSelectTeam() const override { return CEventClient::AllAccessTeam; }

	/// Script.PermitHelperAIs(bool) of the synced state.
	static int PermitHelperAIs(lua_State* L);
};

extern CLuaRules* luaRules;
