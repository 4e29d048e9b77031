// The hierarchical path manager's hot paths on a 1024 x 1024 map with eight move
// definitions: the initial representative squares and vertex costs of both
// resolutions (1 and 8 threads), reading a resolution's cache file with its
// checksum, one frame's update of 1,000 queued requests (1 and 8 threads), and
// waypoint queries of 2,000 units from 8 threads (median per call as a counter).
// The map is built in memory; the map information comes from a directory archive
// and the cache files go to a temporary working directory, both made here.
#include "BenchSmoke.h"
#include "BenchMapInfo.h"
#include "Map/MapInfo.h"
#include "Map/MemoryReadMap.h"
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/Path/HAPFS/PathManager.h"
#include "Sim/Path/HAPFS/PathingState.h"
#include "World/SimWorld.h"
#include "Sim/World/GlobalSynced.h"
#include "Sim/World/GroundBlockingObjectMap.h"
#include "Sim/World/SimWorldTestUtil.h"
#include "System/Threading/ThreadPool.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
constexpr int BenchMapSize = 1024;
constexpr int BenchMoveDefs = 8;

std::string benchDir;

void LoadMapInfo()
{
	benchDir = LoadBenchMapInfo("hapfs");
	// relative cache paths land in the temporary directory
	std::filesystem::current_path(benchDir);
}

/// Rolling hills, so speeds and representative squares vary.
float BenchHeight(int x, int z)
{
	return 40.0f * (std::sin(float(x) * 0.02f) + std::cos(float(z) * 0.027f));
}

void SetUpWorldOnce()
{
	static const bool ready = [] {
		LoadMapInfo();
		readMap = new CMemoryReadMap(BenchMapSize, BenchMapSize, BenchHeight);
		float3::maxxpos = float(BenchMapSize * 8 - 1);
		float3::maxzpos = float(BenchMapSize * 8 - 1);
		SSimWorldSpec world;
		world.services = SimServices({ESimService::Globals, ESimService::Map, ESimService::MoveDefs});
		world.replacements[ESimService::MoveDefs] = [] {
			for (int i = 0; i < BenchMoveDefs; i++) {
				MoveDef& md = moveDefHandler.moveDefs[std::size_t(i)];
				md = MoveDef();
				md.speedModClass = (i % 3 == 2) ? MoveDef::KBot : MoveDef::Tank;
				md.depth = 40.0f;
				md.maxSlope = 0.3f + 0.1f * float(i % 4);
				md.slopeMod = 4.0f / (md.maxSlope + 0.001f);
				md.xsize = md.zsize = 1 + 2 * (i % 3);
				md.xsizeh = md.zsizeh = i % 3;
				md.allowDirectionalPathing = (i == 7);
				md.pathType = i;
			}
			moveDefHandler.mdCounter = BenchMoveDefs;
			moveDefHandler.mdChecksum = 0xBE9C4u;
		};
		SimWorld::Build(world);
		gs->frameNum = 0;
		return true;
	}();
	(void)ready;
}

/// A finalized manager made once per thread count (its Finalize computes or reads the files).
HAPFS::CPathManager& ManagerFor(int threads)
{
	static std::unique_ptr<HAPFS::CPathManager> manager;
	static int managerThreads = -1;
	SetUpWorldOnce();
	ThreadPool::SetThreadCount(threads);
	if (manager == nullptr || managerThreads != threads) {
		pathManager = &nullPathManager;
		manager.reset();
		manager = std::make_unique<HAPFS::CPathManager>();
		pathManager = manager.get();
		manager->Finalize();
		managerThreads = threads;
	}
	return *manager;
}

float3 BenchSquare(int x, int z)
{
	return {float(x * 8 + 4), 0.0f, float(z * 8 + 4)};
}

void BM_InitialVertexCosts(benchmark::State& state)
{
	const int threads = int(state.range(0));
	HAPFS::CPathManager& manager = ManagerFor(threads);
	HAPFS::PathingState& medium = *manager.GetMedResPS();
	HAPFS::PathingState& low = *manager.GetLowResPS();
	for (auto _ : state) {
		for (HAPFS::PathingState* s : {&medium, &low}) {
			std::fill(s->nodeStates.obsoleteDirs.begin(), s->nodeStates.obsoleteDirs.end(), uint8_t(0xFF));
			s->CalcOffsetsAndPathCosts();
			std::fill(s->nodeStates.obsoleteDirs.begin(), s->nodeStates.obsoleteDirs.end(), uint8_t(0));
		}
	}
	state.counters["blocks"] = double(medium.numBlocks + low.numBlocks);
	double finite = 0;
	for (const float c : medium.vertexCosts)
		finite += std::isinf(c) ? 0.0 : 1.0;
	state.counters["finite_medium_costs"] = finite;
	state.counters["threads"] = double(ThreadPool::GetNumThreads());
}
BENCHMARK(BM_InitialVertexCosts)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(tarnel::bench::Iterations(1))->UseRealTime();

void BM_ReadCacheFileWithChecksum(benchmark::State& state)
{
	HAPFS::CPathManager& manager = ManagerFor(8);
	HAPFS::PathingState& medium = *manager.GetMedResPS();
	bool ok = true;
	for (auto _ : state) {
		ok = ok && medium.ReadFile("pe", "Bench Map");
		benchmark::DoNotOptimize(medium.CalcChecksum());
	}
	if (!ok)
		state.SkipWithError("the cache file did not read back");
	state.counters["MiB"] = double(medium.vertexCosts.size() * 4 + medium.numBlocks * 4 * BenchMoveDefs) / 1048576.0;
}
BENCHMARK(BM_ReadCacheFileWithChecksum)->Unit(benchmark::kMillisecond);

void BM_QueuedRequests(benchmark::State& state)
{
	const int threads = int(state.range(0));
	HAPFS::CPathManager& manager = ManagerFor(threads);
	static std::deque<sim_world_test::CPlainSolidObject> owners(1000);
	std::mt19937 rng(11);
	std::uniform_int_distribution<int> coord(40, BenchMapSize - 40), offset(-60, 60);
	struct SRequest {
		float3 start, goal;
	};
	std::vector<SRequest> requests(1000);
	for (SRequest& r : requests) {
		const int x = coord(rng), z = coord(rng);
		r.start = BenchSquare(x, z);
		const int dx = offset(rng), dz = offset(rng);
		r.goal = BenchSquare(std::clamp(x + dx, 0, BenchMapSize - 1), std::clamp(z + dz, 0, BenchMapSize - 1));
	}
	std::vector<unsigned> ids;
	for (auto _ : state) {
		state.PauseTiming();
		for (unsigned id : ids)
			manager.DeletePath(id, true);
		ids.clear();
		for (std::size_t i = 0; i < requests.size(); i++) {
			CSolidObject* owner = &owners[i];
			owner->moveDef = &moveDefHandler.moveDefs[i % BenchMoveDefs];
			ids.push_back(
			    manager.RequestPath(owner, owner->moveDef, requests[i].start, requests[i].goal, 16.0f, true, false));
		}
		state.ResumeTiming();
		manager.Update();
	}
	state.counters["threads"] = double(ThreadPool::GetNumThreads());
	// The waypoints of every answer folded into one number: a faster search must give the same.
	std::uint32_t hash = 2166136261u;
	std::vector<float3> points;
	std::vector<int> starts;
	for (unsigned id : ids) {
		manager.GetPathWayPoints(id, points, starts);
		for (const float3& p : points) {
			for (const float c : {p.x, p.y, p.z})
				hash = (hash ^ std::bit_cast<std::uint32_t>(c)) * 16777619u;
		}
		for (const int s : starts)
			hash = (hash ^ std::uint32_t(s)) * 16777619u;
	}
	state.counters["path_hash"] = double(hash);
}
BENCHMARK(BM_QueuedRequests)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NextWayPoint(benchmark::State& state)
{
	HAPFS::CPathManager& manager = ManagerFor(8);
	constexpr int Units = 2000;
	std::mt19937 rng(5);
	std::uniform_int_distribution<int> coord(40, BenchMapSize - 40), offset(-90, 90);
	std::vector<unsigned> ids(Units);
	std::vector<HAPFS::CPathManager::MultiPath> saved(Units);
	std::vector<float3> starts(Units);
	for (int i = 0; i < Units; i++) {
		const int x = coord(rng), z = coord(rng);
		starts[i] = BenchSquare(x, z);
		const int dx = offset(rng), dz = offset(rng);
		const float3 goal = BenchSquare(std::clamp(x + dx, 0, BenchMapSize - 1), std::clamp(z + dz, 0, BenchMapSize - 1));
		ids[i] = manager.RequestPath(nullptr, &moveDefHandler.moveDefs[i % BenchMoveDefs], starts[i], goal, 16.0f, true,
		                             true);
		saved[i] = manager.GetMultiPathMT(ids[i]);
	}
	std::vector<std::vector<double>> perThread(std::size_t(ThreadPool::GetMaxThreads()) + 1);
	for (auto _ : state) {
		state.PauseTiming();
		for (int i = 0; i < Units; i++)
			manager.UpdateMultiPathMT(ids[i], saved[i]);
		state.ResumeTiming();
		for_mt(0, Units, [&](int i) {
			const auto t0 = std::chrono::steady_clock::now();
			benchmark::DoNotOptimize(manager.NextWayPoint(nullptr, ids[i], 0, starts[i], 10.0f, true));
			const auto t1 = std::chrono::steady_clock::now();
			perThread[std::size_t(ThreadPool::GetThreadNum())].push_back(
			    std::chrono::duration<double, std::micro>(t1 - t0).count());
		});
		state.PauseTiming();
		manager.Update(); // searches the refinements the queries queued
		state.ResumeTiming();
	}
	std::vector<double> all;
	for (const auto& v : perThread)
		all.insert(all.end(), v.begin(), v.end());
	std::nth_element(all.begin(), all.begin() + all.size() / 2, all.end());
	state.counters["median_us"] = all.empty() ? 0.0 : all[all.size() / 2];
	state.counters["threads"] = double(ThreadPool::GetNumThreads());
	for (unsigned id : ids)
		manager.DeletePath(id, true);
}
BENCHMARK(BM_NextWayPoint)->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace
