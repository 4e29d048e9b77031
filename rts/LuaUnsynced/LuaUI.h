// The user interface's Lua handle ("LuaUI", order 2000, user mode, unsynced):
// the game's widgets live in it. It has the widest unsynced environment of all
// handles, the shock-front call-in with its thresholds, the command menu's
// layout call-ins and a reload or disable request that waits while LuaUI runs.
// At most one exists, named by `luaUI`; LoadHandler and FreeHandler create and
// destroy it under one lock, which no call-in holds. Main thread, or the
// game-load thread while a game loads. Unsynced.
#pragma once

#include "LuaSynced/LuaHandle.h"
#include "LuaSynced/LuaUIHooks.h"
#include "Sim/Units/CommandAI/CommandDescription.h"
#include "System/float3.h"

#include <atomic>
#include <string>
#include <unordered_map>
#include <vector>

class CLuaUI : public CLuaHandle {
public:
	/// One replacement text of a command of the layout, by 0-based command index.
	struct ReStringPair {
		int cmdIndex;
		std::string texture;
	};
	/// Replacement parameters of a command, by parameter index.
	struct ReParamsPair {
		int cmdIndex;
		std::unordered_map<int, std::string> params;
	};

	/// Builds LuaUI when none exists, its state with the documents' table when the builder
	/// hands the documents in, its call-ins reading the game and its minimap through
	/// `gameView`. False when the instance's state died while it was built; the dead
	/// instance stays in `luaUI` and the caller frees it.
	static bool LoadHandler(const SLuaUIDocs* docs = nullptr, const SLuaGameView& gameView = {});
	/// False without an instance.
	static bool FreeHandler();

	/// Recomputes the teams the user interface may read and control; nothing without LuaUI.
	/// Through the installed hook, so that callers link without the user interface.
	static void UpdateTeams() { InstalledHooks<SLuaUIHooks>().updateTeams(); }
	/// What UpdateTeams reaches in a program that holds the user interface.
	static void RecomputeTeams();

	/// Never true for the per-object draw call-ins: they belong to the rules' rendering.
	bool HasCallIn(lua_State* L, const std::string& callInName) const override;

	/// The handle's "GotChatMsg", and "ConfigureLayout" when that did not take the text.
	bool GotChatMsg(const std::string& msg, int playerID) override;
	/// Calls the global "ConfigureLayout" with the text; true when it ran without error.
	bool ConfigureLayout(const std::string& command);
	/// Runs "LayoutButtons" on the menu's commands and reads its eleven answers; true when
	/// a complete layout was read. Outputs are emptied first and stay partly filled on failure.
	bool LayoutButtons(int& xButtons, int& yButtons, const std::vector<SCommandDescription>& cmds,
	                   std::vector<int>& removeCmds, std::vector<SCommandDescription>& customCmds,
	                   std::vector<int>& onlyTextureCmds, std::vector<ReStringPair>& reTextureCmds,
	                   std::vector<ReStringPair>& reNamedCmds, std::vector<ReStringPair>& reTooltipCmds,
	                   std::vector<ReParamsPair>& reParamsCmds, std::unordered_map<int, int>& buttonList,
	                   std::string& menuName);

	/// An explosion of a weapon definition; distMod, when given, switches both thresholds off.
	void ShockFront(const float3& pos, float power, float areaOfEffect, const float* distMod = nullptr);

	/// -1 none, 0 reload, 1 disable: asked for while LuaUI ran a call-in.
	int GetQueuedAction() const { return queuedAction; }
	void SetQueuedAction(int action) { queuedAction = action; }
	/// Carries out a queued reload or disable; the game calls it once per draw frame.
	static void RunQueuedAction();

	bool IsShockFrontEnabled() const { return shockFrontEnabled; }
	float GetShockFrontMinArea() const { return shockFrontMinArea; }
	float GetShockFrontMinPower() const { return shockFrontMinPower; }
	float GetShockFrontDistAdj() const { return shockFrontDistAdj; }

	/// Where the active camera is; the program shell installs it (the origin until then).
	static inline float3 (*cameraPos)() = [] { return float3(); };

protected:
	/// For environments that build a handle of their own on this base: the state is made,
	/// `luaUI` points at the instance and nothing is loaded.
	struct SBareHandle {};
	explicit CLuaUI(SBareHandle);
	/// Builds the environment from the game's "luaui.lua", else "LuaUI/main.lua".
	explicit CLuaUI(const SLuaUIDocs* docs = nullptr, const SLuaGameView& gameView = {});
	~CLuaUI() override;

private:
	static int SetShockFrontFactors(lua_State* L);
	static int GetWatchExplosion(lua_State* L);
	static int SetWatchExplosion(lua_State* L);

	bool LoadCFunctions(lua_State* L);
	bool FillTables(lua_State* L);
	/// The entry file's text read with the modes; empty when unreadable.
	static std::string LoadFile(const std::string& name, const std::string& modes);

	/// What the handle was built with (and its game view), which a reload it asks for builds
	/// with again.
	const SLuaUIDocs* docs = nullptr;
	int queuedAction = -1;
	bool shockFrontEnabled = false;
	float shockFrontMinArea = 0.0f;
	float shockFrontMinPower = 0.0f;
	float shockFrontDistAdj = 100.0f;
};

/// Null while no user interface is loaded.
extern CLuaUI* luaUI;
