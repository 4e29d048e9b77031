// Fixture of the unit tests: the unit world of the composition root on a flat
// loaded map (teams in ally teams, the blocking map and quad field sized for
// the map, a handful of unit definitions with a small hand-made model, the unit
// handler), with terrain damage that records the recalculated areas in place
// of the game's. Main test thread only.
#pragma once

#include "Game/Players/PlayerHandler.h"
#include "Records/Setup/GameSetup.h"
#include "LuaHosting/EventHandler.h"
#include "Lua/LuaHostTestUtil.h"
#include "LuaHosting/LuaParser.h"
#include "LuaHosting/LuaTable.h"
#include "Map/Ground.h"
#include "Map/MapDamage.h"
#include "Map/MapTestUtil.h"
#include "Map/ReadMap.h"
#include "Sim/Models/3DModel.h"
#include "Sim/Features/FeatureDefHandler.h"
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/MoveTypes/MoveDefTestUtil.h"
#include "Sim/Rules/CommonDefHandler.h"
#include "Sim/Rules/DamageArrayHandler.h"
#include "Sim/Rules/ModInfo.h"
#include "World/SimWorld.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/Scripts/RecordingUnitScript.h"
#include "Sim/Units/Scripts/UnitScriptFactory.h"
#include "Sim/Units/CategoryHandler.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDefHandler.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/Units/UnitLoader.h"
#include "Sim/Weapons/WeaponDefHandler.h"
#include "Sim/World/GlobalSynced.h"
#include "Sim/World/GroundBlockingObjectMap.h"
#include "Sim/World/QuadField.h"
#include "System/GlobalRNG.h"
#include "System/Log/LogCapture.h"
#include "System/TarnelMath.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

/// Terrain damage that is enabled and records every recalculated rectangle.
class CRecordingMapDamage : public IMapDamage {
public:
	struct Area {
		int x1, x2, z1, z2;
	};
	void Explosion(const float3&, float, float, float&) override {}
	void RecalcArea(int x1, int x2, int z1, int z2) override { areas.push_back({x1, x2, z1, z2}); }
	void Init() override {}
	void Update() override {}
	bool Disabled() const override { return false; }

	std::vector<Area> areas;
};

/// Definitions the tests create units from: a tank, a 4 by 2 building, a mobile builder,
/// a factory, and a scout inheriting its states whose sight is out of range (the worker and
/// the scout are armed: only armed units, kamikazes and factories take fire-state orders). The
/// building's wreck chain is circular, as careless content may make it.
inline constexpr const char* UnitTestDefs = R"(UnitDefs = {
	tank = {name = 'Tank', description = 'Rolls', health = 300, mass = 200, speed = 30, movementClass = 'tank2',
		footprintX = 1, footprintZ = 1, objectName = 'm.q3o', buildCostMetal = 50, weapons = {'gun'}},
	post = {name = 'Post', description = 'Stands', health = 1000, footprintX = 2, footprintZ = 1,
		yardMap = 'oo', objectName = 'm.q3o', buildCostMetal = 20, corpse = 'post_dead', buildeeBuildRadius = 20, blocking = true},
	worker = {name = 'Worker', movementClass = 'tank2', builder = true, workerTime = 10, buildDistance = 100, speed = 20,
		canMove = true, footprintX = 1, footprintZ = 1, buildOptions = {'post'}, objectName = 'm.q3o', buildCostMetal = 20,
		moveState = 2, fireState = 0, weapons = {'gun'}},
	plant = {name = 'Plant', builder = true, workerTime = 10, buildDistance = 100, footprintX = 2,
		footprintZ = 2, yardMap = 'oooo', buildOptions = {'scout'}, objectName = 'm.q3o', buildCostMetal = 20, fireState = 0,
		moveState = 2},
	scout = {name = 'Scout', movementClass = 'tank2', speed = 40, canMove = true, fireState = -1, moveState = -1, weapons = {'gun'},
		objectName = 'm.q3o', buildCostMetal = 20, sightDistance = 40000, airSightDistance = -5, radarDistance = 99999},
})";

class CUnitWorldTest : public CLoadedMapTest {
protected:
	static constexpr int MapSquares = 128;
	static constexpr float GroundHeight = 10.0f;
	/// The wreck chain of the building: circular, as careless content may make it.
	static constexpr const char* UnitTestFeatureDefs =
	    "{post_dead = {featureDead = 'post_heap'}, post_heap = {featureDead = 'post_dead'}}";

	void SetUp() override
	{
		SetUpWorld(MakeMapSpec(
		               MapSquares, MapSquares, [](int, int) { return uint16_t(0); }, GroundHeight, GroundHeight + 1.0f),
		           UnitTestDefs);
	}

	/// The services of the unit world and its doubles: recording unit scripts, terrain damage
	/// that records, move classes without the map information. The other services (sight, path
	/// finder, smoothed mesh, features and projectiles) keep their null forms unless a fixture
	/// adds them here.
	virtual void ShapeWorld(SSimWorldSpec& world)
	{
		world.services = SimServices({ESimService::Globals, ESimService::AIEvents, ESimService::Teams,
		                              ESimService::Map, ESimService::MoveDefs, ESimService::QuadField,
		                              ESimService::DamageArrays, ESimService::CommonDefs, ESimService::WeaponDefs,
		                              ESimService::UnitDefs, ESimService::FeatureDefs, ESimService::MapDamage,
		                              ESimService::CommandAIs, ESimService::UnitScripts, ESimService::Units});
		// The move definitions without the map information their water constants need:
		// unit definitions only look classes up by name.
		world.replacements[ESimService::MoveDefs] = [this] {
			moveDefHandler.Kill();
			LoadMoveClasses(support->GetRoot().SubTable("MoveDefs"));
		};
		world.replacements[ESimService::MapDamage] = [this] { mapDamage = &damage; };
		world.replacements[ESimService::UnitScripts] = [] { CUnitScriptFactory::InitStatic(&CRecordingUnitScript::Make); };
	}

	/// Everything SetUp does, on the map of `spec` (with the map configuration `mapConfig`) with the unit
	/// definitions of `defs`, the feature definitions of `featureDefs` and the move classes of `moveDefs`
	/// (Lua table constructors).
	void SetUpWorld(const SQMFSpec& spec, const std::string& defs, const std::string& mapConfig = "return {}",
	                const std::string& featureDefs = UnitTestFeatureDefs,
	                const std::string& moveDefs = "{{name = 'tank2', footprintX = 2, speedModClass = 0}}")
	{
		// Headings turn into directions through its tables; without them every unit faces nowhere.
		TarnelMath::Init();
		RestartLuaMemPools(true);
		LoadMap(spec, mapConfig);
		modInfo.ResetState();
		eventHandler.ResetState();
		playerHandler.players.clear();
		FillSetup({0, 0, 1}, 2, 10000);
		gameSetup = &setup;

		support = std::make_unique<LuaParser>("return {WeaponDefs = {noweapon = {}, gun = {range = 300}, "
		                                      "boom = {areaOfEffect = 64, edgeEffectiveness = 1, explosionSpeed = 1000, "
		                                      "damage = {default = 50}}}, "
		                                      "MoveDefs = " +
		                                          moveDefs + ", FeatureDefs = " + featureDefs + ", " + defs + "}",
		                                      "", 0);
		ASSERT_TRUE(support->Execute()) << support->GetErrorLog();
		SSimWorldSpec world;
		world.setup = &setup;
		world.defs = support.get();
		ShapeWorld(world);
		CLogCapture capture;
		SimWorld::Build(world);
		// the definitions load without a complaint; the services' notices are no concern here
		for (const SCapturedRecord& record : capture.Records()) {
			if (record.level >= LOG_LEVEL_WARNING)
				ADD_FAILURE() << record.text;
		}

		gs->frameNum = 0;
		gsRNG.SetSeed(77, true);
		model.radius = 12.0f;
		model.height = 20.0f;
		model.mins = float3(-6.0f, 0.0f, -6.0f);
		model.maxs = float3(6.0f, 20.0f, 6.0f);
		model.relMidPos = float3(0.0f, 8.0f, 0.0f);
		for (const UnitDef& ud : unitDefHandler->GetUnitDefsVec())
			ud.model = &model;
	}

	void TearDown() override
	{
		SimWorld::Kill();
		eventHandler.ResetState();
		gameSetup = &gLocalGameSetup;
		gs->frameNum = -1;
		UnloadMap();
		support.reset();
		LuaMemPool::KillStatic();
	}

	/// Teams with these ally teams, each with room for `maxUnitsPerTeam` units; the teams and the
	/// units on them are built again.
	void LoadTeams(const std::vector<int>& allyTeamOf, int numAllyTeams, int maxUnitsPerTeam = 10000)
	{
		FillSetup(allyTeamOf, numAllyTeams, maxUnitsPerTeam);
		SimWorld::Rebuild(SimServices({ESimService::Teams, ESimService::CommandAIs, ESimService::UnitScripts,
		                               ESimService::Units}));
	}

	/// The setup: team j in ally team allyTeamOf[j], every ally team allied only with itself.
	void FillSetup(const std::vector<int>& allyTeamOf, int numAllyTeams, int maxUnitsPerTeam)
	{
		setup.maxUnitsPerTeam = maxUnitsPerTeam;
		setup.useLuaGaia = false;
		setup.teamStartingData.assign(allyTeamOf.size(), TeamBase());
		for (size_t j = 0; j < allyTeamOf.size(); ++j)
			setup.teamStartingData[j].teamAllyteam = allyTeamOf[j];
		setup.allyStartingData.assign(numAllyTeams, AllyTeam());
		for (int a = 0; a < numAllyTeams; ++a) {
			setup.allyStartingData[a].allies.assign(numAllyTeams, false);
			setup.allyStartingData[a].allies[a] = true;
		}
	}

	const UnitDef* Def(const std::string& name) const { return unitDefHandler->GetUnitDefByName(name); }

	/// Loads a finished unit of the named definition at (x, z) on the ground.
	CUnit* Spawn(const std::string& name, float x, float z, int team = 0, int facing = 0, bool beingBuilt = false)
	{
		UnitLoadParams p;
		p.unitDef = Def(name);
		p.pos = float3(x, GroundHeight, z);
		p.teamID = team;
		p.facing = facing;
		p.beingBuilt = beingBuilt;
		return CUnitLoader::GetInstance()->LoadUnit(p);
	}

	/// Marks the unit's death script finished, as the script does once the unit died.
	static void FinishDying(CUnit* u) { u->deathScriptFinished = true; }

	CGameSetup setup;
	std::unique_ptr<LuaParser> support;
	CRecordingMapDamage damage;
	S3DModel model;
};
