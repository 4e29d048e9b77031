// A rules script that sends 200 ground units across the map with
// SetUnitMoveGoal, keeps an extra-cost overlay active in the hierarchical path
// manager and rewrites some of its nodes, and reshapes the ground with height
// batches every frame for 300 frames: the heights, every unit's waypoints and
// every frame's sync checksum are the same on one, two and eight worker
// threads.
#include "Lua/LuaSyncedApiTestUtil.h"
#include "Map/ReadMap.h"
#include "Sim/MoveTypes/GroundMoveType.h"
#include "Sim/Path/IPathManager.h"
#include "System/FileSystem/ScopedDataDirs.h"
#include "System/Sync/SyncChecker.h"

#include <algorithm>
#include <bit>
#include <memory>
#include <vector>

namespace {
constexpr int NumFrames = 300;

constexpr const char* Script = R"(
local T = Tarnel
local units = {}
function OnGameStart()
	for i = 0, 199 do
		local id = T.CreateUnit('worker', 40 + (i % 10) * 24, 10, 40 + math.floor(i / 10) * 44, 1, i % 2)
		units[#units + 1] = id
		T.SetUnitMoveGoal(id, 900 - (i % 10) * 24, 10, 980 - math.floor(i / 10) * 44, 16)
	end
	T.InitPathNodeCostsArray(0, 128, 128)
	for z = 40, 80 do T.SetPathNodeCost(0, z * 128 + 64, 50) end
	T.SetPathNodeCosts(0)
end
function OnGameFrame(f)
	T.SetHeightMapFunc(function(frame)
		for i = 0, 15 do
			local x, z = 200 + ((frame * 37 + i * 53) % 600), 200 + ((frame * 61 + i * 29) % 600)
			T.AddHeightMap(x, z, ((frame + i) % 5) - 2)
		end
	end, f)
	T.SetPathNodeCost(0, (f * 131) % (128 * 128), f % 7)
	if f % 50 == 0 then
		for i = 1, #units, 20 do T.SetUnitMoveGoal(units[i], 100 + f, 10, 900 - f, 16) end
	end
end
)";

struct SRun {
	std::vector<uint32_t> checksums;
	uint64_t heights = 0;
	uint64_t waypoints = 0;
	bool operator==(const SRun&) const = default;
};

uint64_t Mix(uint64_t h, float v)
{
	return (h ^ std::bit_cast<uint32_t>(v)) * 0x100000001B3ull;
}
} // namespace

class LuaSyncedApiDeterminismPathingTest : public CLuaApiGameTest {
protected:
	void SetUp() override
	{
		// The path manager keeps its cache files in a data directory of the test's own.
		dataDirs = std::make_unique<CScopedDataDirs>(1);
		CLuaApiGameTest::SetUp();
	}
	void ShapeWorld(SSimWorldSpec& world) override
	{
		CLuaApiGameTest::ShapeWorld(world);
		world.services |= SimServices({ESimService::PathManager});
	}
	void TearDown() override
	{
		handle.reset();
		CLuaApiGameTest::TearDown();
		dataDirs.reset();
	}

	SRun RunGame(int threads)
	{
		// Every game starts from the map as loaded: the batches of the last one stay in it.
		float* corners = readMap->GetCornerHeightMapSyncedMutable();
		const size_t count = static_cast<size_t>(mapDims.mapxp1 * mapDims.mapyp1);
		if (loaded.empty())
			loaded.assign(corners, corners + count);
		std::copy(loaded.begin(), loaded.end(), corners);
		ThreadPool::SetThreadCount(threads);
		handle.reset();
		gs->frameNum = 0;
		gsRNG.SetSeed(31, true);
		// The units give their paths back to the manager before it goes.
		SimWorld::Rebuild(SimServices({ESimService::PathManager, ESimService::Teams, ESimService::QuadField,
		                               ESimService::CommandAIs, ESimService::UnitScripts, ESimService::Units,
		                               ESimService::Features, ESimService::Projectiles}));
		EXPECT_NE(pathManager, &nullPathManager);
		pathManager->Finalize();
		NewHandle(Script);
		eventHandler.GameStart();
		SRun run;
		for (int frame = 1; frame <= NumFrames; ++frame) {
			gs->frameNum = frame;
			CSyncChecker::NewFrame();
			unitHandler->UpdatePreFrame();
			unitHandler->Update();
			unitHandler->UpdatePostAnimation();
			pathManager->Update();
			eventHandler.GameFrame(frame);
			run.checksums.push_back(CSyncChecker::g_checksum);
			for (const CUnit* u : unitHandler->GetActiveUnits()) {
				if (const auto* mt = dynamic_cast<const CGroundMoveType*>(u->moveType)) {
					const float3 w = mt->currWayPoint;
					run.waypoints = Mix(Mix(Mix(run.waypoints, w.x), w.y), w.z);
				}
			}
		}
		for (size_t i = 0; i < count; ++i)
			run.heights = Mix(run.heights, corners[i]);
		return run;
	}

	std::vector<float> loaded;
	std::unique_ptr<CScopedDataDirs> dataDirs;
};

TEST_F(LuaSyncedApiDeterminismPathingTest, HeightsWaypointsAndChecksumsMatchOnOneTwoAndEightThreads)
{
	const SRun one = RunGame(1);
	ASSERT_EQ(one.checksums.size(), static_cast<size_t>(NumFrames));
	ASSERT_EQ(unitHandler->GetActiveUnits().size(), 200u);
	ASSERT_NE(pathManager->GetNodeExtraCosts(true), nullptr) << "the overlay is in force";
	int moved = 0;
	// Two teams that block each other's pushes crawl through each other's columns: the
	// front ones get out beyond the start.
	for (const CUnit* u : unitHandler->GetActiveUnits())
		moved += (u->pos.x > 264.0f) ? 1 : 0;
	EXPECT_GT(moved, 10) << "the units set out east (they start west of x = 260)";
	for (const int workers : {2, 8}) {
		const SRun other = RunGame(workers);
		EXPECT_EQ(one.heights, other.heights) << workers << " workers";
		EXPECT_EQ(one.waypoints, other.waypoints) << workers << " workers";
		EXPECT_EQ(one.checksums, other.checksums) << workers << " workers";
	}
}
