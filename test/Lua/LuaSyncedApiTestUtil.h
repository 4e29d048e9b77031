// Fixture of the synced Lua API tests, shared by every table of the API: a
// generated flat map with units and features, teams 0 and 1 in ally team 0,
// team 2 in ally team 1 and the Gaia team 3 after them; unit definitions with a
// decoy, a damage-hiding unit, a limited one, a builder, a factory and two
// aircraft; and a synced handle whose `Tarnel` holds the control and read
// tables and whose access data each test sets, and the three definition
// tables. Cases are tables of Lua snippets with their results or error texts.
// Main test thread only.
#pragma once

#include "LuaHosting/LuaContextData.h"
#include "LuaSynced/LuaDefTables.h"
#include "LuaHosting/LuaMemPool.h"
#include "LuaSynced/LuaSyncedCtrl.h"
#include "LuaSynced/LuaSyncedRead.h"
#include "Lua/ScriptHandle.h"
#include "Sim/Features/FeatureTestUtil.h"
#include "System/Config/ConfigHandler.h"
#include "System/Sync/SyncChecker.h"
#include "System/TarnelMath.h"
#include "System/Threading/ThreadPool.h"
#include "TestTempDir.h"
#include "lib/lua/LuaTestUtil.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/// The unit definitions of the API tests: the unit world's, a big tank and the decoy
/// imitating it, a unit that hides its damage from enemies, and one limited to one per team.
inline constexpr const char* ApiTestDefs = R"(UnitDefs = {
	tank = {name = 'Tank', health = 300, mass = 200, speed = 30, movementClass = 'tank2',
		footprintX = 1, footprintZ = 1, objectName = 'm.q3o', buildCostMetal = 50, weapons = {'gun'}},
	post = {name = 'Post', health = 1000, footprintX = 2, footprintZ = 1,
		yardMap = 'oo', objectName = 'm.q3o', buildCostMetal = 20, corpse = 'wreck'},
	bigtank = {name = 'Big tank', health = 500, speed = 20, movementClass = 'tank2', footprintX = 1, footprintZ = 1,
		objectName = 'm.q3o', buildCostMetal = 20},
	fake = {name = 'Fake', health = 1000, decoyFor = 'bigtank', speed = 20, movementClass = 'tank2',
		footprintX = 1, footprintZ = 1, objectName = 'm.q3o', buildCostMetal = 20},
	secret = {name = 'Secret', health = 200, hideDamage = true, footprintX = 1, footprintZ = 1, objectName = 'm.q3o', buildCostMetal = 20},
	single = {name = 'Single', health = 100, maxThisUnit = 1, footprintX = 1, footprintZ = 1, objectName = 'm.q3o', buildCostMetal = 20},
	worker = {name = 'Worker', movementClass = 'tank2', builder = true, workerTime = 10, buildDistance = 128, speed = 20,
		canMove = true, footprintX = 1, footprintZ = 1, buildOptions = {'post'}, objectName = 'm.q3o', buildCostMetal = 20},
	plant = {name = 'Plant', builder = true, workerTime = 10, buildDistance = 100, footprintX = 2, footprintZ = 2,
		yardMap = 'oooo', buildOptions = {'tank'}, objectName = 'm.q3o', buildCostMetal = 20},
	plane = {name = 'Plane', canFly = true, speed = 200, footprintX = 1, footprintZ = 1, objectName = 'm.q3o', buildCostMetal = 20},
	gunship = {name = 'Gunship', canFly = true, hoverAttack = true, speed = 100, footprintX = 1, footprintZ = 1,
		objectName = 'm.q3o', buildCostMetal = 20},
})";

class CLuaApiTest : public CFeatureWorldTest {
protected:
	static constexpr int GaiaTeam = 3;

	static void SetUpTestSuite()
	{
		settingsDir = std::make_unique<CTempDir>();
		ConfigHandler::InstantiateWithLocations({settingsDir->Path("settings.cfg")}, false);
	}
	static void TearDownTestSuite()
	{
		ConfigHandler::Deallocate();
		settingsDir.reset();
	}

	void SetUp() override
	{
		SetUpWorld(MakeMapSpec(
		               MapSquares, MapSquares, [](int, int) { return uint16_t(0); }, GroundHeight, GroundHeight + 1.0f),
		           ApiTestDefs, "return {}", FeatureTestDefs);
		for (const FeatureDef& fd : featureDefHandler->GetFeatureDefsVec()) {
			if (!fd.modelName.empty())
				fd.model = &model;
		}
		gs->useLuaGaia = true;
		FillSetup({0, 0, 1}, 2, 10000);
		SimWorld::Rebuild(SimServices({ESimService::Teams, ESimService::QuadField, ESimService::CommandAIs,
		                               ESimService::UnitScripts, ESimService::Units, ESimService::Features,
		                               ESimService::Projectiles}));
		NewHandle();
		ASSERT_TRUE(handle->loaded);
	}

	/// Replaces the handle by a new one running `script` after the definition ids and the
	/// call-in hooks, with all rights.
	void NewHandle(const std::string& script = "")
	{
		handle.reset();
		handle = std::make_unique<CScriptHandle>(DefinitionIds() + CallInHooks + script, "api", true, 2000, &InstallApi);
		Access(-2, -2);
	}

	void TearDown() override
	{
		handle.reset();
		gs->useLuaGaia = false;
		CFeatureWorldTest::TearDown();
	}

	/// The caller's rights: a team number, or -2 for every team with full control or read.
	void Access(int ctrlTeam, int readAllyTeam, int readTeam = -2)
	{
		luaContextData& d = handle->Context();
		d.synced = true;
		d.ctrlTeam = ctrlTeam;
		d.fullCtrl = (ctrlTeam == -2);
		d.readAllyTeam = readAllyTeam;
		d.fullRead = (readAllyTeam == -2);
		d.readTeam = readTeam;
	}

	/// Runs the snippet in the handle (a protected call): its results joined by tabs, or
	/// "error: " and the message without the chunk position.
	std::string Run(const std::string& code)
	{
		const std::string result = EvalLua(handle->State(), code);
		const std::string::size_type at = result.find("]:1: ");
		return (result.starts_with("error: [string ") && at != std::string::npos) ? "error: " + result.substr(at + 5)
		                                                                          : result;
	}

	/// Sets the unit's sight status bits for the ally team.
	static void SeenBy(CUnit* unit, int allyTeam, unsigned char bits) { unit->StoreLosStatus(allyTeam, bits); }

	std::unique_ptr<CScriptHandle> handle;

private:
	static inline std::unique_ptr<CTempDir> settingsDir;

	/// The call-ins the handle subscribes to, each handing on to a hook a test may set.
	static constexpr const char* CallInHooks = R"(
function UnitCreated(...) if OnUnitCreated then return OnUnitCreated(...) end end
function UnitDestroyed(...) if OnUnitDestroyed then return OnUnitDestroyed(...) end end
function UnitGiven(...) if OnUnitGiven then return OnUnitGiven(...) end end
function UnitCommand(...) if OnUnitCommand then return OnUnitCommand(...) end end
function GameStart(...) if OnGameStart then return OnGameStart(...) end end
function GameFrame(...) if OnGameFrame then return OnGameFrame(...) end end
)";

	/// `D` maps every definition name to its id.
	std::string DefinitionIds() const
	{
		std::string code = "D = {}\n";
		for (const UnitDef& ud : unitDefHandler->GetUnitDefsVec()) {
			if (ud.id > 0)
				code += "D." + ud.name + " = " + std::to_string(ud.id) + "\n";
		}
		return code;
	}

	static void InstallApi(lua_State* L)
	{
		lua_newtable(L);
		LuaSyncedCtrl::PushEntries(L);
		LuaSyncedRead::PushEntries(L);
		lua_setglobal(L, "Tarnel");
		InstallDefTables(L);
	}

public:
	static void InstallDefTables(lua_State* L)
	{
		const std::pair<const char*, bool (*)(lua_State*)> tables[] = {{"UnitDefs", LuaUnitDefs::PushEntries},
		                                                               {"WeaponDefs", LuaWeaponDefs::PushEntries},
		                                                               {"FeatureDefs", LuaFeatureDefs::PushEntries}};
		for (const auto& [name, push] : tables) {
			lua_newtable(L);
			push(L);
			lua_setglobal(L, name);
		}
	}
};

/// A rules script played as a game for the determinism runs: the world rebuilt
/// with the same synced seed, then the frame loop of the units and the script's
/// GameFrame, collecting each frame's sync checksum.
class CLuaApiGameTest : public CLuaApiTest {
protected:
	void SetUp() override
	{
		TarnelMath::Init();
		CLuaApiTest::SetUp();
	}
	void TearDown() override
	{
		ThreadPool::SetThreadCount(1);
		CLuaApiTest::TearDown();
	}

	std::vector<uint32_t> PlayGame(int threads, const char* script, int frames)
	{
		ThreadPool::SetThreadCount(threads);
		handle.reset();
		// The id pool draws its order from the synced generator while it is built.
		gs->frameNum = 0;
		gsRNG.SetSeed(31, true);
		SimWorld::Rebuild(SimServices({ESimService::Teams, ESimService::QuadField, ESimService::CommandAIs,
		                               ESimService::UnitScripts, ESimService::Units, ESimService::Features,
		                               ESimService::Projectiles}));
		NewHandle(script);
		eventHandler.GameStart();
		std::vector<uint32_t> checksums;
		for (int frame = 1; frame <= frames; ++frame) {
			gs->frameNum = frame;
			CSyncChecker::NewFrame();
			unitHandler->UpdatePreFrame();
			unitHandler->Update();
			unitHandler->UpdatePostAnimation();
			eventHandler.GameFrame(frame);
			checksums.push_back(CSyncChecker::g_checksum);
		}
		return checksums;
	}
};
