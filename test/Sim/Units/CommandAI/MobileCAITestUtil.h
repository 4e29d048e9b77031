// Fixture of the mobile command AI tests: the unit world with line of sight,
// projectiles and the game helper, a path manager that answers with straight
// lines, movers that turn quickly and see far by radar, a target that does not
// shoot back, a 4 by 4 bunker, and a frame step that runs the simulation's unit,
// sight and projectile passes in the game's order. Main test thread only.
#pragma once

#include "Map/Ground.h"
#include "Sim/MoveTypes/MoveType.h"
#include "Sim/Path/StraightLinePathManager.h"
#include "Sim/Projectiles/InterceptHandler.h"
#include "Sim/Projectiles/ProjectileHandler.h"
#include "Sim/Projectiles/WeaponProjectiles/WeaponProjectileFactory.h"
#include "Sim/Sight/LosHandler.h"
#include "Sim/Units/CommandAI/MobileCAI.h"
#include "Sim/Units/Scripts/UnitScript.h"
#include "Sim/Units/Scripts/UnitScriptFactory.h"
#include "Sim/Units/UnitTestUtil.h"
#include "Sim/Weapons/Weapon.h"
#include "Sim/World/GameHelper.h"
#include "System/Sync/SyncChecker.h"
#include "System/TarnelMath.h"
#include "System/Threading/ThreadPool.h"

#include <functional>
#include <vector>

/// A script that aims at once and tells nothing else.
class CInstantAimScript : public CNullUnitScript {
public:
	explicit CInstantAimScript(CUnit* u) : CNullUnitScript(u) {}
	static CUnitScript* Make(CUnit* u) { return new (u->usMemBuffer.data()) CInstantAimScript(u); }
	void AimWeapon(int weaponNum, float, float) override
	{
		unit->weapons[static_cast<size_t>(weaponNum)]->angleGood = true;
	}
};

/// A move type that only notes what the command AI asks of it; the unit does not move.
class CRecordingMoveType : public AMoveType {
public:
	explicit CRecordingMoveType(CUnit* owner) : AMoveType(owner) {}
	void StartMoving(float3 pos, float radius) override { StartMoving(pos, radius, -1.0f); }
	void StartMoving(float3 pos, float radius, float speed) override
	{
		goalPos = pos;
		progressState = Active;
		starts.push_back({pos, radius, speed});
	}
	void KeepPointingTo(float3 pos, float distance, bool aggressive) override
	{
		pointings.push_back({pos, distance, aggressive ? 1.0f : 0.0f});
	}
	using AMoveType::KeepPointingTo;
	void StopMoving(bool, bool, bool) override
	{
		++stops;
		if (progressState != Failed)
			progressState = Done;
	}
	bool Update() override { return false; }

	struct Call {
		float3 pos;
		float radius; // the distance of a pointing
		float speed;  // -1 without one; 1 for an aggressive pointing
	};
	std::vector<Call> starts;
	std::vector<Call> pointings;
	int stops = 0;
};

/// Movers (an armed rover, a gunless runner), a target that stays put unless told, a
/// bunker 4 by 4 map squares wide, a ground transport, a hovering one that drops its
/// passengers, and a passenger. Every ground mover turns a quarter in 16 frames.
inline constexpr const char* MobileTestDefs = R"(UnitDefs = {
	rover = {name = 'Rover', health = 3000, mass = 200, speed = 90, turnRate = 1024, canMove = true,
		movementClass = 'tank2', footprintX = 1, footprintZ = 1, objectName = 'm.q3o', buildCostMetal = 50,
		weapons = {'shell'}, sightDistance = 400, radarDistance = 4000, fireState = 2, moveState = 1,
		category = 'ground'},
	runner = {name = 'Runner', health = 3000, mass = 200, speed = 30, turnRate = 1024, canMove = true,
		movementClass = 'tank2', footprintX = 1, footprintZ = 1, objectName = 'm.q3o', buildCostMetal = 50,
		sightDistance = 400, radarDistance = 4000, category = 'ground'},
	target = {name = 'Target', health = 500, mass = 200, speed = 30, turnRate = 1024, canMove = true,
		movementClass = 'tank2', footprintX = 1, footprintZ = 1, objectName = 'm.q3o', buildCostMetal = 50,
		sightDistance = 400, fireState = 0, category = 'ground'},
	bunker = {name = 'Bunker', health = 1000, footprintX = 2, footprintZ = 2, yardMap = 'oooo',
		objectName = 'm.q3o', buildCostMetal = 20, category = 'ground'},
	carrier = {name = 'Carrier', health = 3000, mass = 500, speed = 30, turnRate = 1024, canMove = true,
		movementClass = 'tank2', footprintX = 1, footprintZ = 1, objectName = 'm.q3o', buildCostMetal = 50,
		transportCapacity = 6, transportSize = 2, transportMass = 10000, sightDistance = 400, category = 'ground'},
	lifter = {name = 'Lifter', health = 3000, mass = 500, speed = 60, canFly = true, canMove = true,
		footprintX = 1, footprintZ = 1, objectName = 'm.q3o', buildCostMetal = 50, transportCapacity = 6,
		transportSize = 2, transportMass = 10000, transportUnloadMethod = 1, unloadSpread = 5, sightDistance = 400, category = 'air'},
	walker = {name = 'Walker', health = 300, mass = 100, speed = 30, turnRate = 1024, canMove = true,
		movementClass = 'tank2', footprintX = 1, footprintZ = 1, objectName = 'm.q3o', buildCostMetal = 20,
		category = 'ground'},
},
WeaponDefs = {noweapon = {},
	shell = {weaponType = 'Cannon', turret = true, range = 400, weaponVelocity = 450, reloadTime = 1, areaOfEffect = 16,
		edgeEffectiveness = 1, impulseFactor = 0, damage = {default = 100}},
})";

class CMobileWorldTest : public CUnitWorldTest {
protected:
	void SetUp() override { SetUpOn(MakeMapSpec(MapSquares, MapSquares, [](int, int) { return uint16_t(0); },
	                                            GroundHeight, GroundHeight + 100.0f)); }

	void SetUpOn(const SQMFSpec& spec)
	{
		TarnelMath::Init();
		SetUpWorld(spec, MobileTestDefs);
		// unit ids reach 32000; an order names its target only below the unit limit
		FillSetup({0, 1}, 2, 16000);
		Restart(1);
	}
	void ShapeWorld(SSimWorldSpec& world) override
	{
		CUnitWorldTest::ShapeWorld(world);
		world.services |= SimServices({ESimService::Sight, ESimService::Projectiles, ESimService::GameHelper});
		world.replacements[ESimService::UnitScripts] = [] { CUnitScriptFactory::InitStatic(&CInstantAimScript::Make); };
	}
	void TearDown() override
	{
		pathManager = &nullPathManager;
		ThreadPool::SetThreadCount(1);
		CUnitWorldTest::TearDown();
	}

	/// A fresh world of units on `threads` threads, frame 0, a fixed seed.
	void Restart(int threads)
	{
		ThreadPool::SetThreadCount(threads);
		gs->frameNum = 0;
		gs->paused = false;
		gsRNG.SetSeed(4321, true);
		SimWorld::Rebuild(SimServices({ESimService::Teams, ESimService::QuadField, ESimService::Sight,
		                               ESimService::CommandAIs, ESimService::UnitScripts, ESimService::Units,
		                               ESimService::Projectiles}));
		helper->Init();
		for (const int code : {4, 8, 16, 128, 512, 1024})
			WeaponProjectileFactory::SetCreator(code, nullptr);
		pathManager = &paths;
	}

	/// One simulation frame of units, sight and projectiles.
	void Step()
	{
		gs->frameNum += 1;
		CSyncChecker::NewFrame();
		unitHandler->UpdatePreFrame();
		unitHandler->Update();
		unitHandler->UpdatePostAnimation();
		losHandler->Update();
		projectileHandler.Update();
		interceptHandler.Update(false);
	}
	/// Frames until `done` holds, at most `limit`; true when it held.
	bool StepUntil(const std::function<bool()>& done, int limit)
	{
		for (int i = 0; i < limit; ++i) {
			if (done())
				return true;
			Step();
		}
		return done();
	}

	/// A unit of the named definition that both ally teams always see: its sight bits are
	/// fixed against the sight pass.
	CUnit* SpawnSeen(const std::string& name, float x, float z, int team)
	{
		UnitLoadParams p;
		p.unitDef = Def(name);
		p.pos = float3(x, CGround::GetHeightReal(x, z), z);
		p.teamID = team;
		CUnit* u = CUnitLoader::GetInstance()->LoadUnit(p);
		if (u != nullptr) {
			for (int a = 0; a < 2; ++a)
				u->StoreLosStatus(a, CUnit::LOS_ALL_MASK_BITS | CUnit::LOS_INLOS | CUnit::LOS_INRADAR);
		}
		return u;
	}
	static CMobileCAI* AI(const CUnit* u) { return static_cast<CMobileCAI*>(u->commandAI); }
	/// Swaps the unit's move type for one that notes the command AI's requests.
	static CRecordingMoveType* RecordMoves(CUnit* u)
	{
		u->moveType->~AMoveType();
		auto* mt = new (u->amtMemBuffer.data()) CRecordingMoveType(u);
		u->moveType = mt;
		return mt;
	}
	static std::vector<int> QueueIDs(const CCommandAI* cai)
	{
		std::vector<int> ids;
		for (const Command& c : cai->commandQue)
			ids.push_back(c.GetID());
		return ids;
	}
	static float Dist2D(const float3& a, const float3& b) { return math::sqrt((a - b).SqLength2D()); }

	CStraightLinePathManager paths;
};
