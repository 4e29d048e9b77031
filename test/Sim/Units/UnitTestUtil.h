// Fixture of the unit tests: a flat loaded map, the ground blocking map and
// quad field sized for it, teams in ally teams, a handful of unit definitions
// with a small hand-made model, the unit handler initialised, and terrain
// damage that records the recalculated areas. Main test thread only.
#pragma once

#include "Game/Players/PlayerHandler.h"
#include "Game/Setup/GameSetup.h"
#include "Lua/EventHandler.h"
#include "Lua/LuaHostTestUtil.h"
#include "Lua/LuaParser.h"
#include "Lua/LuaTable.h"
#include "Map/Ground.h"
#include "Map/MapDamage.h"
#include "Map/MapTestUtil.h"
#include "Map/ReadMap.h"
#include "Rendering/Models/3DModel.h"
#include "Sim/Features/FeatureDefHandler.h"
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/Rules/CommonDefHandler.h"
#include "Sim/Rules/DamageArrayHandler.h"
#include "Sim/Rules/ModInfo.h"
#include "Sim/Teams/TeamHandler.h"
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

#include <gtest/gtest.h>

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

	void SetUp() override
	{
		SetUpWorld(MakeMapSpec(
		               MapSquares, MapSquares, [](int, int) { return uint16_t(0); }, GroundHeight, GroundHeight + 1.0f),
		           UnitTestDefs);
	}

	/// Everything SetUp does, on the map of `spec` (with the map configuration `mapConfig`) with the definitions of
	/// `defs`.
	void SetUpWorld(const SQMFSpec& spec, const std::string& defs, const std::string& mapConfig = "return {}")
	{
		RestartLuaMemPools(true);
		LoadMap(spec, mapConfig);
		groundBlockingObjectMap.Init(mapDims.mapx * mapDims.mapy);
		gs->ResetState();
		gs->frameNum = 0;
		gsRNG.SetSeed(77, true);
		modInfo.ResetState();
		eventHandler.ResetState();
		playerHandler.players.clear();
		savedMapDamage = mapDamage;
		mapDamage = &damage;
		LoadTeams({0, 0, 1}, 2);
		quadField.Init(int2(mapDims.mapx, mapDims.mapy), 128, teamHandler.AllyTeamCount());
		LoadDefs(defs);
		unitHandler->Init();
		CUnit::InitStatic();
	}

	void TearDown() override
	{
		unitHandler->Kill();
		quadField.Kill();
		unitDefHandler->Kill();
		featureDefHandler->Kill();
		weaponDefHandler->Kill();
		moveDefHandler.Kill();
		CCategoryHandler::RemoveInstance();
		teamHandler.ResetState();
		eventHandler.ResetState();
		mapDamage = savedMapDamage;
		groundBlockingObjectMap.Kill();
		gameSetup = &gLocalGameSetup;
		gs->frameNum = -1;
		UnloadMap();
		LuaMemPool::KillStatic();
	}

	/// Teams with these ally teams, each with room for `maxUnitsPerTeam` units.
	void LoadTeams(const std::vector<int>& allyTeamOf, int numAllyTeams, int maxUnitsPerTeam = 10000)
	{
		setup.maxUnitsPerTeam = maxUnitsPerTeam;
		setup.teamStartingData.assign(allyTeamOf.size(), TeamBase());
		for (size_t j = 0; j < allyTeamOf.size(); ++j)
			setup.teamStartingData[j].teamAllyteam = allyTeamOf[j];
		setup.allyStartingData.assign(numAllyTeams, AllyTeam());
		for (int a = 0; a < numAllyTeams; ++a) {
			setup.allyStartingData[a].allies.assign(numAllyTeams, false);
			setup.allyStartingData[a].allies[a] = true;
		}
		gameSetup = &setup;
		gs->useLuaGaia = false;
		teamHandler.ResetState();
		teamHandler.LoadFromSetup(&setup);
	}

	/// Builds the unit definitions of `defs` (a Lua "UnitDefs = {...}" text), each with the test model.
	void LoadDefs(const std::string& defs)
	{
		LuaParser support("return {WeaponDefs = {noweapon = {}, gun = {range = 300}}, "
		                  "MoveDefs = {{name = 'tank2', footprintX = 2, speedModClass = 0}}, "
		                  "FeatureDefs = {post_dead = {featureDead = 'post_heap'}, post_heap = {featureDead = "
		                  "'post_dead'}}, " +
		                      defs + "}",
		                  "", 0);
		ASSERT_TRUE(support.Execute()) << support.GetErrorLog();
		damageArrayHandler.Init(&support);
		CommonDefHandler::InitStatic();
		CCategoryHandler::CreateInstance();
		weaponDefHandler->Init(&support);
		// The move definitions without the map information their water constants need:
		// unit definitions only look classes up by name.
		moveDefHandler.Kill();
		const LuaTable moveDefs = support.GetRoot().SubTable("MoveDefs");
		for (int num = 1; moveDefs.SubTable(num).IsValid(); ++num) {
			MoveDef& md = moveDefHandler.moveDefs[moveDefHandler.mdCounter];
			md = MoveDef(moveDefs.SubTable(num));
			md.pathType = moveDefHandler.mdCounter++;
			moveDefHandler.nameMap[MoveDefHandler::HashName(md.name)] = md.pathType;
		}
		CLogCapture capture;
		featureDefHandler->Init(&support);
		unitDefHandler->Init(&support);
		for (const std::string& text : capture.Texts())
			ADD_FAILURE() << text;
		model.radius = 12.0f;
		model.height = 20.0f;
		model.mins = float3(-6.0f, 0.0f, -6.0f);
		model.maxs = float3(6.0f, 20.0f, 6.0f);
		model.relMidPos = float3(0.0f, 8.0f, 0.0f);
		for (const UnitDef& ud : unitDefHandler->GetUnitDefsVec())
			ud.model = &model;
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
	CRecordingMapDamage damage;
	IMapDamage* savedMapDamage = nullptr;
	S3DModel model;
};
