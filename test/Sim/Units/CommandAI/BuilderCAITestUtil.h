// Fixture of the builder command AI tests: the feature world (flat loaded map,
// teams, quad field, units, features, projectiles, the game helper) with
// builders of every ability, buildings to build, a factory, armed and unarmed
// movers and features of every kind the searches tell apart; units that every
// ally team always sees, straight-line paths and a frame step in the game's
// order. Main test thread only.
#pragma once

#include "Map/Ground.h"
#include "Sim/Features/FeatureTestUtil.h"
#include "Sim/MoveTypes/MoveType.h"
#include "Sim/Path/StraightLinePathManager.h"
#include "Sim/Teams/Team.h"
#include "Sim/Units/CommandAI/BuildInfo.h"
#include "Sim/Units/CommandAI/BuilderCAI.h"
#include "Sim/Units/UnitTypes/Builder.h"
#include "Sim/World/GameHelper.h"
#include "System/Sync/SyncChecker.h"
#include "System/TarnelMath.h"
#include "System/Threading/ThreadPool.h"

#include <functional>
#include <string>
#include <vector>

/// Builders: a worker of every ability (build distance 128), an engineer that builds the plant, an armed
/// one that cannot assist, an assistant
/// that cannot repair, a mender that repairs itself, a flying drone, a static nano tower. Builds: a depot
/// with the tooltip example's numbers, a pylon, a fence that ends as a feature, a type of
/// limit 0. A plant building tanks, a tank, a runner, a transport and a bunker that blocks sites.
inline constexpr const char* BuilderCAITestDefs = R"(UnitDefs = {
	worker = {name = 'Worker', builder = true, workerTime = 120, buildDistance = 128, speed = 30, turnRate = 1200,
		canMove = true, movementClass = 'tank2', footprintX = 1, footprintZ = 1, health = 500, buildCostMetal = 50,
		buildOptions = {'depot', 'pylon', 'fence', 'Capped'}, canResurrect = true, canCapture = true,
		objectName = 'm.q3o', moveState = 1, fireState = 0},
	engineer = {name = 'Engineer', builder = true, workerTime = 120, buildDistance = 128, speed = 30,
		turnRate = 1200, canMove = true, movementClass = 'tank2', footprintX = 1, footprintZ = 1, health = 500,
		buildCostMetal = 50, buildOptions = {'plant', 'pylon'}, objectName = 'm.q3o'},
	gunner = {name = 'Gunner', builder = true, workerTime = 120, buildDistance = 128, speed = 30, turnRate = 1200,
		canMove = true, movementClass = 'tank2', footprintX = 1, footprintZ = 1, health = 500, buildCostMetal = 50,
		objectName = 'm.q3o', weapons = {'gun'}, moveState = 1, fireState = 2, canAssist = false},
	assistant = {name = 'Assistant', builder = true, workerTime = 120, buildDistance = 128, speed = 30,
		turnRate = 1200, canMove = true, movementClass = 'tank2', footprintX = 1, footprintZ = 1, health = 500,
		buildCostMetal = 50, canRepair = false, canAssist = true, canReclaim = false, canRestore = false,
		buildOptions = {'pylon'}, objectName = 'm.q3o'},
	mender = {name = 'Mender', builder = true, workerTime = 120, buildDistance = 128, speed = 30, turnRate = 1200,
		canMove = true, movementClass = 'tank2', footprintX = 1, footprintZ = 1, health = 500, buildCostMetal = 50,
		canSelfRepair = true, objectName = 'm.q3o', moveState = 2},
	drone = {name = 'Drone', builder = true, workerTime = 120, buildDistance = 128, speed = 60, canFly = true,
		canMove = true, footprintX = 1, footprintZ = 1, health = 300, buildCostMetal = 50, objectName = 'm.q3o'},
	nano = {name = 'Nano', builder = true, workerTime = 120, buildDistance = 160, footprintX = 2, footprintZ = 2,
		health = 800, buildCostMetal = 50, buildOptions = {'pylon'}, objectName = 'm.q3o'},
	depot = {name = 'Depot', humanName = 'Depot', description = 'Stores goods', health = 1100, buildCostMetal = 145.4,
		buildCostEnergy = 0, buildTime = 2800, footprintX = 2, footprintZ = 2, yardMap = 'oooo', objectName = 'm.q3o'},
	pylon = {name = 'Pylon', humanName = 'Pylon', health = 400, buildCostMetal = 60, buildTime = 120, footprintX = 2,
		footprintZ = 2, yardMap = 'oooo', maxSlope = 20, objectName = 'm.q3o', corpse = 'pylon_dead', buildeeBuildRadius = 16},
	fence = {name = 'Fence', humanName = 'Fence', health = 100, buildCostMetal = 5, buildTime = 30, footprintX = 2,
		footprintZ = 2, yardMap = 'oooo', objectName = 'm.q3o', isFeature = true, corpse = 'fence_rubble'},
	capped = {name = 'Capped', humanName = 'Capped', description = '', health = 52.7, buildCostMetal = 10,
		buildTime = 10, footprintX = 2, footprintZ = 2, yardMap = 'oooo', objectName = 'm.q3o', maxThisUnit = 0},
	plant = {name = 'Plant', builder = true, workerTime = 300, buildDistance = 100, footprintX = 4, footprintZ = 4,
		yardMap = 'oooo cccc cccc cccc', buildOptions = {'tank'}, objectName = 'm.q3o', buildTime = 600, maxSlope = 20,
		buildCostMetal = 300, buildCostEnergy = 0, health = 2000},
	tank = {name = 'Tank', health = 300, mass = 200, speed = 30, turnRate = 1200, canMove = true,
		movementClass = 'tank2', footprintX = 1, footprintZ = 1, objectName = 'm.q3o', buildCostMetal = 100,
		buildTime = 150, corpse = 'tank_dead', weapons = {'gun'}, fireState = 0},
	runner = {name = 'Runner', health = 300, mass = 200, speed = 90, turnRate = 1200, canMove = true,
		movementClass = 'tank2', footprintX = 1, footprintZ = 1, objectName = 'm.q3o', buildCostMetal = 30},
	carrier = {name = 'Carrier', health = 3000, mass = 500, speed = 30, turnRate = 1200, canMove = true,
		movementClass = 'tank2', footprintX = 1, footprintZ = 1, objectName = 'm.q3o', buildCostMetal = 50,
		transportCapacity = 6, transportSize = 2, transportMass = 10000},
	bunker = {name = 'Bunker', health = 1000, footprintX = 2, footprintZ = 2, yardMap = 'oooo', objectName = 'm.q3o',
		buildCostMetal = 20},
},
WeaponDefs = {noweapon = {}, gun = {range = 300}})";

/// A rock with metal, a crystal with energy only, ore with both, a boulder not marked auto-reclaimable, a
/// statue that cannot be reclaimed, the wrecks of a tank (resurrectable) and of a pylon, and
/// the rubble a fence turns into.
inline constexpr const char* BuilderCAIFeatureDefs = R"({
	rock = {object = 'm.q3o', metal = 60, reclaimTime = 60, health = 100, footprintX = 2, footprintZ = 2},
	crystal = {object = 'm.q3o', energy = 40, reclaimTime = 40, health = 100, footprintX = 1, footprintZ = 1},
	ore = {object = 'm.q3o', metal = 30, energy = 30, reclaimTime = 40, health = 100, footprintX = 1, footprintZ = 1},
	boulder = {object = 'm.q3o', metal = 30, reclaimTime = 30, health = 100, autoreclaimable = false,
		footprintX = 1, footprintZ = 1},
	statue = {object = 'm.q3o', reclaimable = false, health = 100, footprintX = 2, footprintZ = 2},
	tank_dead = {object = 'm.q3o', metal = 50, reclaimTime = 100, health = 200, resurrectable = 1,
		footprintX = 1, footprintZ = 1},
	pylon_dead = {object = 'm.q3o', metal = 20, reclaimTime = 40, health = 100, footprintX = 2, footprintZ = 2},
	fence_rubble = {object = 'm.q3o', metal = 5, reclaimTime = 10, health = 50, footprintX = 2, footprintZ = 2},
})";

class CBuilderCAITest : public CFeatureWorldTest {
protected:
	void SetUp() override { SetUpBuilderWorld(); }

	void SetUpBuilderWorld(const SQMFSpec* spec = nullptr)
	{
		TarnelMath::Init();
		const SQMFSpec flat = MakeMapSpec(
		    MapSquares, MapSquares, [](int, int) { return uint16_t(0); }, GroundHeight, GroundHeight + 1.0f);
		SetUpWorld((spec != nullptr) ? *spec : flat, BuilderCAITestDefs, "return {}", BuilderCAIFeatureDefs);
		for (const FeatureDef& fd : featureDefHandler->GetFeatureDefsVec()) {
			if (!fd.modelName.empty())
				fd.model = &model;
		}
		// teams 0 and 1 are allies, team 2 is the enemy
		FillSetup({0, 0, 1}, 2, 10000);
		Restart(1);
	}
	void ShapeWorld(SSimWorldSpec& world) override
	{
		CFeatureWorldTest::ShapeWorld(world);
		world.services |= SimServices({ESimService::GameHelper});
	}
	void TearDown() override
	{
		pathManager = &nullPathManager;
		ThreadPool::SetThreadCount(1);
		CFeatureWorldTest::TearDown();
	}

	/// A fresh world of teams, units and features on `threads` threads, frame 0, a fixed seed.
	void Restart(int threads)
	{
		ThreadPool::SetThreadCount(threads);
		gs->frameNum = 0;
		gs->paused = false;
		gsRNG.SetSeed(4321, true);
		SimWorld::Rebuild(SimServices({ESimService::Teams, ESimService::CommandAIs, ESimService::UnitScripts,
		                               ESimService::Units, ESimService::Features, ESimService::Projectiles}));
		helper->Init();
		for (int t = 0; t < teamHandler.TeamCount(); ++t) {
			teamHandler.Team(t)->resStorage = SResourcePack(1e6f, 1e6f);
			teamHandler.Team(t)->res = SResourcePack(10000.0f, 10000.0f);
		}
		pathManager = &paths;
	}

	/// One simulation frame of the helper, units and features, in the game's order.
	static void Step()
	{
		++gs->frameNum;
		CSyncChecker::NewFrame();
		helper->Update();
		unitHandler->UpdatePreFrame();
		unitHandler->Update();
		unitHandler->UpdatePostAnimation();
		featureHandler->UpdatePreFrame();
		featureHandler->Update();
	}
	/// Frames until `done` holds, at most `limit`; true when it held.
	static bool StepUntil(const std::function<bool()>& done, int limit)
	{
		for (int i = 0; i < limit; ++i) {
			if (done())
				return true;
			Step();
		}
		return done();
	}

	/// A finished unit on the ground that both ally teams always see and have on radar.
	CUnit* Put(const std::string& name, float x, float z, int team = 0, bool beingBuilt = false)
	{
		UnitLoadParams p;
		p.unitDef = Def(name);
		p.pos = float3(x, CGround::GetHeightReal(x, z), z);
		p.teamID = team;
		p.beingBuilt = beingBuilt;
		CUnit* u = CUnitLoader::GetInstance()->LoadUnit(p);
		if (u != nullptr) {
			for (int a = 0; a < 2; ++a)
				u->StoreLosStatus(a, CUnit::LOS_ALL_MASK_BITS | CUnit::LOS_INLOS | CUnit::LOS_INRADAR);
		}
		return u;
	}
	CBuilder* PutBuilder(const std::string& name, float x, float z, int team = 0)
	{
		return static_cast<CBuilder*>(Put(name, x, z, team));
	}
	static CBuilderCAI* AI(const CUnit* u) { return static_cast<CBuilderCAI*>(u->commandAI); }

	/// The command id of a build of the named definition.
	int BuildID(const std::string& name) const { return -Def(name)->id; }
	/// A build order of the named definition at (x, z).
	Command BuildOrder(const std::string& name, float x, float z, uint8_t opts = 0, int facing = 0) const
	{
		Command c(BuildID(name), opts);
		c.PushPos(float3(x, GroundHeight, z));
		c.PushParam(static_cast<float>(facing));
		return c;
	}
	/// The order parameter that names the feature.
	static float FeatureParam(const CFeature* f) { return static_cast<float>(f->id + unitHandler->MaxUnits()); }
	static Command AreaOrder(int id, float x, float z, float radius, uint8_t opts = 0)
	{
		Command c(id, opts, float3(x, GroundHeight, z));
		c.PushParam(radius);
		return c;
	}

	static std::vector<int> QueueIDs(const CCommandAI* cai)
	{
		std::vector<int> ids;
		for (const Command& c : cai->commandQue)
			ids.push_back(c.GetID());
		return ids;
	}
	/// The front order's first parameter as an id, or -1 for an empty queue.
	static int FrontTarget(const CCommandAI* cai)
	{
		return cai->commandQue.empty() ? -1 : static_cast<int>(cai->commandQue.front().GetParam(0));
	}

	CStraightLinePathManager paths;
};
