// Fixture of the split-handle tests: settings, pooled Lua memory, a VFS whose
// game and map archives each test writes, three teams (0 and 2 allied, 1 on
// its own, Gaia after them) and their players, and helpers that run Lua in a
// half of the rules handle. Main test thread only.
#pragma once

#include "Records/Setup/GameSetup.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Game/Players/PlayerHandler.h"
#include "LuaHosting/EventHandler.h"
#include "LuaSynced/LuaGaia.h"
#include "LuaHosting/LuaMemPool.h"
#include "LuaSynced/LuaRules.h"
#include "World/SimWorld.h"
#include "Sim/World/GlobalSynced.h"
#include "Sim/Teams/TeamHandler.h"
#include "System/Config/ConfigHandler.h"
#include "System/FileSystem/VFSHandler.h"
#include "System/FileSystem/VFSTestUtil.h"
#include "System/GlobalRNG.h"
#include "TestTempDir.h"
#include "lib/lua/LuaTestUtil.h"
#include "LuaUnsynced/LuaUnsyncedHandle.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

class CLuaRulesTest : public CVFSTestBase {
protected:
	using Files = std::map<std::string, std::string>;

	static void SetUpTestSuite()
	{
		settingsDir = std::make_unique<CTempDir>();
		ConfigHandler::InstantiateWithLocations({settingsDir->Path("settings.cfg")}, false);
		LuaMemPool::InitStatic(true);
	}
	static void TearDownTestSuite()
	{
		LuaMemPool::KillStatic();
		ConfigHandler::Deallocate();
		settingsDir.reset();
	}

	CLuaRulesTest()
	{
		eventHandler.ResetState();
		gs->frameNum = 0;
		gs->useLuaGaia = true;
		gs->noHelperAIs = false;
		gsRNG.SetSeed(18655, true);
		LoadTeams();
		playerHandler.players.assign(3, CPlayer());
		for (int p = 0; p < 3; ++p) {
			playerHandler.players[p].playerNum = p;
			playerHandler.players[p].JoinTeam(p);
		}
		ResetLocalPlayer();
	}
	~CLuaRulesTest() override
	{
		CLuaGaia::FreeHandler();
		CLuaRules::FreeHandler();
		CSplitLuaHandle::gameParams.clear();
		CVFSHandler::FreeGlobalInstance();
		playerHandler.players.clear();
		teamHandler.ResetState();
		eventHandler.ResetState();
		gs->frameNum = -1;
		gs->useLuaGaia = true;
		ResetLocalPlayer();
	}

	/// Maps a game archive and a map archive holding these files.
	void MapArchives(const Files& game, const Files& map = {})
	{
		AddDirArchive({"game.qdd", "Game 1", 1, {}}, game);
		AddDirArchive({"map.qdd", "Map 1", 3, {}}, map);
		auto* vfs = new CVFSHandler();
		CVFSHandler::SetGlobalInstance(vfs);
		vfs->AddArchive("Game 1", false);
		vfs->AddArchive("Map 1", false);
	}

	/// Maps the rules' two entry files and loads the rules handle; true when it loaded.
	bool LoadRules(const std::string& main, const std::string& draw)
	{
		MapArchives({{"LuaRules/main.lua", main}, {"LuaRules/draw.lua", draw}});
		return CLuaRules::LoadFreeHandler(false, LuaUnsyncedHalf::Make);
	}

	static lua_State* Synced() { return luaRules->GetSyncedHandle().GetLuaState(); }
	static lua_State* Unsynced() { return luaRules->GetUnsyncedHandle()->GetLuaState(); }

	/// Runs code in the state; its results joined by tabs, or "error: " and the message.
	static std::string Eval(lua_State* L, const std::string& code) { return EvalLua(L, code); }

	CGameSetup setup;

private:
	static void ResetLocalPlayer()
	{
		gu->myPlayerNum = 0;
		gu->myAllyTeam = 0;
		gu->spectating = false;
		gu->spectatingFullView = false;
	}
	void LoadTeams()
	{
		setup.teamStartingData.assign(3, TeamBase());
		setup.teamStartingData[0].teamAllyteam = 0;
		setup.teamStartingData[1].teamAllyteam = 1;
		setup.teamStartingData[2].teamAllyteam = 0;
		setup.allyStartingData.assign(2, AllyTeam());
		for (int a = 0; a < 2; ++a) {
			setup.allyStartingData[a].allies.assign(2, false);
			setup.allyStartingData[a].allies[a] = true;
		}
		teamHandler.ResetState();
		teamHandler.LoadFromSetup(&setup);
	}

	static inline std::unique_ptr<CTempDir> settingsDir;
};

/// The weapon definitions of the parser's "WeaponDefs" (with the armour types they
/// name), built through the world's root; SimWorld::Kill removes them again.
inline void BuildWeaponDefs(LuaParser* defs)
{
	SSimWorldSpec world;
	world.services = SimServices({ESimService::DamageArrays, ESimService::WeaponDefs});
	world.defs = defs;
	SimWorld::Build(world);
}

/// Whether the text holds the part.
inline bool Contains(const std::string& text, const std::string& part)
{
	return text.find(part) != std::string::npos;
}
