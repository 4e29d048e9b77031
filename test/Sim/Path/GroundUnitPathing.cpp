/*
 * Drives real rovers over a drawn map and condenses each crowd run into a hash and a few counts.
 * StartWorld builds the world; RestartManager then gives each run the same start, with frame 0, a
 * fixed seed and a new path manager. Cross calls it before it places its units, orders them off
 * and repeats Frame until none is active or the limit is reached. OnRock and LineHitsRock read the
 * drawing itself, so they judge the driving independently of the path manager.
 */
#include "Sim/Path/GroundUnitPathing.h"

#include "Sim/Ecs/Registry.h"
#include "Sim/Path/IPathManager.h"
#include "Sim/World/YardmapStatusEffectsMap.h"
#include "System/TarnelMath.h"
#include "System/Threading/ThreadPool.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <iostream>

namespace {
/// A brisk rover in the tank class (footprint 2 x 2): five elmos a frame.
constexpr const char* RoverDefs = R"(UnitDefs = {
	rover = {name = 'Rover', health = 300, mass = 200, speed = 150, acceleration = 0.5, brakeRate = 0.5,
		turnRate = 1200, movementClass = 'tank2', canMove = true, upright = true, footprintX = 2, footprintZ = 2,
		objectName = 'm.q3o', buildCostMetal = 50},
})";

// Hashes the bits of the floats, so even 0 and -0 differ, and the order of calls counts.
uint64_t MixCrowd(uint64_t h, const float3& v)
{
	for (const float f : {v.x, v.y, v.z})
		h = (h ^ std::bit_cast<uint32_t>(f)) * 0x100000001B3ull;
	return h;
}
} // namespace

void CGroundUnitPathingTest::SetUp()
{
	TarnelMath::Init();
}

void CGroundUnitPathingTest::ShapeWorld(SSimWorldSpec& world)
{
	CUnitWorldTest::ShapeWorld(world);
	// Added to what the base class chose; a plain assignment would drop those services.
	world.services |= SimServices({ESimService::PathManager});
}

void CGroundUnitPathingTest::StartWorld(const SGridWorldSpec& spec)
{
	world = spec;
	dataDirs = std::make_unique<CScopedDataDirs>(1);
	SetUpWorld(GridWorldMapSpec(world), RoverDefs, GridWorldTerrainConfig);
	// Set before RestartManager, so that the new manager starts with a fixed checksum.
	moveDefHandler.mdChecksum = 0x6A11u;
	RestartManager();
}

void CGroundUnitPathingTest::RestartManager()
{
	// Without these resets a second run would begin at a later frame and random state, and runs
	// could not be compared bit for bit.
	gs->frameNum = 0;
	gsRNG.SetSeed(99, true);
	// The units give their paths back to the manager before it goes.
	SimWorld::Rebuild(SimServices(
	    {ESimService::PathManager, ESimService::CommandAIs, ESimService::UnitScripts, ESimService::Units}));
	ASSERT_NE(pathManager, &nullPathManager);
	pathManager->Finalize();
}

void CGroundUnitPathingTest::TearDown()
{
	// The pool outlives the test, so the thread count of the last Cross must not carry over. The
	// data directories go last, after the world that was set up on them.
	ThreadPool::SetThreadCount(1);
	CUnitWorldTest::TearDown();
	dataDirs.reset();
}

void CGroundUnitPathingTest::Frame()
{
	// Counted up first, so the first frame after a restart is 1 and 0 can mean "never" in a test.
	++gs->frameNum;
	unitHandler->UpdatePreFrame();
	unitHandler->Update();
	unitHandler->UpdatePostAnimation();
	pathManager->Update();
}

CUnit* CGroundUnitPathingTest::Rover(int x, int z)
{
	UnitLoadParams p;
	p.unitDef = Def("rover");
	p.pos = float3(x * 8.0f, CGround::GetHeightReal(x * 8.0f, z * 8.0f), z * 8.0f);
	p.teamID = 0;
	p.beingBuilt = false;
	CUnit* u = CUnitLoader::GetInstance()->LoadUnit(p);
	EXPECT_NE(u, nullptr);
	// A failed load is reported here but still returns null, so callers must check the result.
	EXPECT_NE(u != nullptr ? Mover(u) : nullptr, nullptr);
	return u;
}

bool CGroundUnitPathingTest::OnRock(const float3& pos) const
{
	// Positions off the map are judged by the nearest edge square; squares outside the drawing
	// count as the fill character.
	const int x = std::clamp(static_cast<int>(pos.x / 8.0f), 0, world.mapSize - 1);
	const int z = std::clamp(static_cast<int>(pos.z / 8.0f), 0, world.mapSize - 1);
	const bool drawn = z < static_cast<int>(world.terrain.size()) && x < static_cast<int>(world.terrain[z].size());
	return (drawn ? world.terrain[z][x] : world.fill) == '#';
}

bool CGroundUnitPathingTest::LineHitsRock(const float3& a, const float3& b) const
{
	const float len = (b - a).Length2D();
	// Samples lie at most 2 elmos apart, both ends included: 320 elmos take 160 steps. The minimum
	// of one avoids dividing by zero when both points coincide.
	const int steps = std::max(1, static_cast<int>(std::ceil(len / 2.0f)));
	for (int i = 0; i <= steps; ++i) {
		if (OnRock(a + (b - a) * (static_cast<float>(i) / static_cast<float>(steps))))
			return true;
	}
	return false;
}

SCrowdRun CGroundUnitPathingTest::Cross(int threads, int count, int goalX, int frameLimit)
{
	ThreadPool::SetThreadCount(threads);
	RestartManager();
	// Rounded up, so 95 units take 10 rows. With 100 rows, row 3 aims for row 3 * 37 % 100 = 11.
	// Goal rows stay distinct as long as the row count is no multiple of 37.
	const int rows = (count + 9) / 10;
	std::vector<CUnit*> units;
	std::vector<float3> goals;
	for (int i = 0; i < count; ++i) {
		const int col = i % 10, row = i / 10;
		units.push_back(Rover(20 + col * 12, 12 + row * 10));
		// A goal on a rock can't be reached: such goals move east until the footprint around them is clear.
		float3 goal((goalX + col * 10) * 8.0f, 0.0f, (12 + (row * 37) % rows * 10) * 8.0f);
		// Tests the goal and four points 16 elmos out diagonally. The loop needs open ground
		// further east in the goal's row to end.
		while (OnRock(goal) || OnRock(goal + float3(-16.0f, 0.0f, -16.0f)) || OnRock(goal + float3(16.0f, 0.0f, 16.0f)) ||
		       OnRock(goal + float3(-16.0f, 0.0f, 16.0f)) || OnRock(goal + float3(16.0f, 0.0f, -16.0f)))
			goal.x += 32.0f;
		goals.push_back(goal);
		if (units.back() == nullptr)
			return {};
		Mover(units.back())->StartMoving(goals.back(), 8.0f);
	}

	SCrowdRun run;
	const auto t0 = std::chrono::steady_clock::now();
	// Starting from count forces a first frame. A unit that gave up is no longer Active either, so
	// it cannot hold the run open.
	for (int moving = count; moving > 0 && run.frames < frameLimit;) {
		Frame();
		++run.frames;
		moving = 0;
		for (const CUnit* u : units) {
			const CGroundMoveType* mt = Mover(u);
			// Mixed in creation order on every frame, so a passing difference shows even if all
			// units end at the same places.
			run.hash = MixCrowd(MixCrowd(MixCrowd(run.hash, u->pos), mt->currWayPoint), mt->nextWayPoint);
			moving += (mt->progressState == AMoveType::Active) ? 1 : 0;
		}
	}
	const std::chrono::duration<double, std::milli> ms = std::chrono::steady_clock::now() - t0;
	run.msPerFrame = ms.count() / std::max(1, run.frames);
	for (std::size_t i = 0; i < units.size(); ++i) {
		// Arrived units in a crowd are pushed off their goals by the ones still driving in: an
		// arrival counts within one goal spacing (80) of the unit's own goal.
		const bool there =
		    Mover(units[i])->progressState == AMoveType::Done && (units[i]->pos - goals[i]).Length2D() < 80.0f;
		run.arrived += there ? 1 : 0;
	}
	std::cout << count << " units on " << threads << " threads: " << run.arrived << " arrived in " << run.frames
	          << " frames, " << run.msPerFrame << " ms per frame\n";
	return run;
}
