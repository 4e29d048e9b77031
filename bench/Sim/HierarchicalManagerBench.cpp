// The hierarchical path manager's hot paths on a 1024 x 1024 map with eight move
// definitions: the initial representative squares and vertex costs of both
// resolutions (1 and 8 threads), reading a resolution's cache file with its
// checksum, one frame's update of 1,000 queued requests (1 and 8 threads), each of
// those requests alone in a frame (1 thread), waypoint queries of 2,000 units from 8 threads (median per call as a counter),
// and the speed tables brought up to date after a frame's small terrain changes (1, 4 and 8 threads).
// The map is built in memory; the map information comes from a directory archive
// and the cache files go to a temporary working directory, both made here.
#include "BenchCpus.h"
#include "BenchSmoke.h"
#include "BenchMapInfo.h"
#include "Map/MapInfo.h"
#include "Map/MemoryReadMap.h"
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/Path/HAPFS/PathFinder.h"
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
#include <cstddef>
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

/// Both resolutions' representative squares and vertex costs, computed afresh.
void ComputeAllBlocks(HAPFS::PathingState& medium, HAPFS::PathingState& low)
{
	for (HAPFS::PathingState* s : {&medium, &low}) {
		std::fill(s->nodeStates.obsoleteDirs.begin(), s->nodeStates.obsoleteDirs.end(), uint8_t(0xFF));
		s->CalcOffsetsAndPathCosts();
		std::fill(s->nodeStates.obsoleteDirs.begin(), s->nodeStates.obsoleteDirs.end(), uint8_t(0));
	}
}

double SecondsSince(std::chrono::steady_clock::time_point t0)
{
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

/// The initial computation on 1 thread and on 8, alternating, in one run. The time is the
/// 8 threads'; `speedup` the 1 thread's time over it (budget: at least 5). `processors` is the
/// processor time the 8 threads' runs used over their wall time, what the pool really got on
/// the machine at the moment, and `efficiency` the speedup over it.
void BM_InitialVertexCosts(benchmark::State& state)
{
	HAPFS::CPathManager& manager = ManagerFor(8);
	HAPFS::PathingState& medium = *manager.GetMedResPS();
	HAPFS::PathingState& low = *manager.GetLowResPS();
	const std::vector<float> loaded = medium.vertexCosts;
	double oneThread = 0.0, eightThreads = 0.0;
	tarnel::bench::CProcessorUse use;
	bool same = true;
	for (auto _ : state) {
		ThreadPool::SetThreadCount(1);
		auto t0 = std::chrono::steady_clock::now();
		ComputeAllBlocks(medium, low);
		oneThread += SecondsSince(t0);
		same = same && medium.vertexCosts == loaded;
		ThreadPool::SetThreadCount(8);
		use.Start();
		t0 = std::chrono::steady_clock::now();
		ComputeAllBlocks(medium, low);
		const double s = SecondsSince(t0);
		use.Stop();
		eightThreads += s;
		same = same && medium.vertexCosts == loaded;
		state.SetIterationTime(s);
	}
	if (!same)
		state.SkipWithError("the vertex costs differ between thread counts");
	state.counters["blocks"] = double(medium.numBlocks + low.numBlocks);
	state.counters["one_thread_ms"] = oneThread * 1e3 / double(state.iterations());
	state.counters["speedup"] = (eightThreads > 0.0) ? oneThread / eightThreads : 0.0;
	state.counters["threads"] = double(ThreadPool::GetNumThreads());
	state.counters["cpus_allowed"] = double(tarnel::bench::AllowedCpus());
	state.counters["processors"] = use.Processors();
	state.counters["efficiency"] =
	    (use.Processors() > 0.0 && eightThreads > 0.0) ? oneThread / eightThreads / use.Processors() : 0.0;
}
BENCHMARK(BM_InitialVertexCosts)->Unit(benchmark::kMillisecond)->Iterations(tarnel::bench::Iterations(3))->UseManualTime();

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

struct SRequest {
	float3 start, goal;
};

std::vector<SRequest> QueuedTrips()
{
	std::mt19937 rng(11);
	std::uniform_int_distribution<int> coord(40, BenchMapSize - 40), offset(-60, 60);
	std::vector<SRequest> requests(1000);
	for (SRequest& r : requests) {
		const int x = coord(rng), z = coord(rng);
		r.start = BenchSquare(x, z);
		const int dx = offset(rng), dz = offset(rng);
		r.goal = BenchSquare(std::clamp(x + dx, 0, BenchMapSize - 1), std::clamp(z + dz, 0, BenchMapSize - 1));
	}
	return requests;
}

/// Queues the requests (owners take eight move definitions in turn) and times the update
/// that searches them; the ids in `outIds`.
double QueuedFrame(HAPFS::CPathManager& manager, const std::vector<SRequest>& requests, std::vector<unsigned>& outIds)
{
	static std::deque<sim_world_test::CPlainSolidObject> owners(1000);
	for (unsigned id : outIds)
		manager.DeletePath(id, true);
	outIds.clear();
	for (std::size_t i = 0; i < requests.size(); i++) {
		CSolidObject* owner = &owners[i];
		owner->moveDef = &moveDefHandler.moveDefs[i % BenchMoveDefs];
		outIds.push_back(
		    manager.RequestPath(owner, owner->moveDef, requests[i].start, requests[i].goal, 16.0f, true, false));
	}
	const auto t0 = std::chrono::steady_clock::now();
	manager.Update();
	return SecondsSince(t0);
}

/// Queues one request of each move definition and runs its frame's update: the manager then
/// has made the speed tables a game makes once per move class. Answers the update's time.
double MakeSpeedTables(HAPFS::CPathManager& manager)
{
	// an owner each: a second request of one owner in a frame replaces its first
	static std::deque<sim_world_test::CPlainSolidObject> owners(BenchMoveDefs);
	std::vector<unsigned> ids;
	for (int i = 0; i < BenchMoveDefs; i++) {
		CSolidObject* owner = &owners[std::size_t(i)];
		owner->moveDef = &moveDefHandler.moveDefs[std::size_t(i)];
		// the goal at the start: the frame's time is the tables'
		const float3 at = BenchSquare(100 + i, 100);
		ids.push_back(manager.RequestPath(owner, owner->moveDef, at, at, 16.0f, true, false));
	}
	const auto t0 = std::chrono::steady_clock::now();
	manager.Update();
	const double s = SecondsSince(t0);
	for (unsigned id : ids)
		manager.DeletePath(id, true);
	return s;
}

/// The waypoints of every answer folded into one number: a faster search must give the same.
std::uint32_t PathsHash(HAPFS::CPathManager& manager, const std::vector<unsigned>& ids)
{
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
	return hash;
}

/// One frame's update of 1,000 queued requests on 1 thread and on 8, alternating, in one run.
/// The time is the 8 threads' (budget: at most 8 ms); `per_request_us` the 1 thread's time per
/// request (budget: at most 100), `speedup` the 1 thread's time over the 8 threads'.
/// `processors` is the processor time of the 8 threads' updates over their wall time, what the
/// pool really got, and `efficiency` the speedup over it; `one_thread_processors` the same of
/// the 1 thread's updates. The speed tables are made first (`tables_ms`, on 8 threads, and
/// `tables_mib` their size), as a game makes them once per move class.
void BM_QueuedRequests(benchmark::State& state)
{
	HAPFS::CPathManager& manager = ManagerFor(8);
	state.counters["tables_ms"] = MakeSpeedTables(manager) * 1e3;
	state.counters["tables_mib"] = double(manager.GetSpeedTables().MemoryUse()) / 1048576.0;
	const std::vector<SRequest> requests = QueuedTrips();
	std::vector<unsigned> ids;
	double oneThread = 0.0, eightThreads = 0.0;
	tarnel::bench::CProcessorUse use, oneUse;
	std::uint32_t oneHash = 0, eightHash = 0;
	for (auto _ : state) {
		ThreadPool::SetThreadCount(1);
		oneUse.Start();
		oneThread += QueuedFrame(manager, requests, ids);
		oneUse.Stop();
		oneHash = PathsHash(manager, ids);
		ThreadPool::SetThreadCount(8);
		use.Start();
		const double s = QueuedFrame(manager, requests, ids);
		use.Stop();
		eightThreads += s;
		eightHash = PathsHash(manager, ids);
		state.SetIterationTime(s);
	}
	if (oneHash != eightHash)
		state.SkipWithError("the paths differ between thread counts");
	const double n = double(state.iterations());
	state.counters["per_request_us"] = oneThread * 1e6 / n / double(requests.size());
	// the one thread's share of a core: below 1 where other programs took it
	state.counters["one_thread_processors"] = oneUse.Processors();
	state.counters["one_thread_ms"] = oneThread * 1e3 / n;
	state.counters["speedup"] = (eightThreads > 0.0) ? oneThread / eightThreads : 0.0;
	state.counters["threads"] = double(ThreadPool::GetNumThreads());
	state.counters["cpus_allowed"] = double(tarnel::bench::AllowedCpus());
	state.counters["processors"] = use.Processors();
	state.counters["efficiency"] =
	    (use.Processors() > 0.0 && eightThreads > 0.0) ? oneThread / eightThreads / use.Processors() : 0.0;
	state.counters["path_hash"] = double(eightHash);
}
BENCHMARK(BM_QueuedRequests)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(tarnel::bench::Iterations(5));

double Percentile(std::vector<double> v, double q)
{
	if (v.empty())
		return 0.0;
	const std::size_t k = std::min(v.size() - 1, std::size_t(q * double(v.size())));
	std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(k), v.end());
	return v[k];
}

/// The same 1,000 requests each queued alone, on 1 thread, and its frame's update timed: the
/// time is the median request's (budget: at most 100 us), the counters the mean and the 90th
/// percentile, and the median and mean in the thread's processor time, which other programs
/// on a busy machine do not stretch. The mean is carried by the requests answered Partial
/// (their goal out of reach, so a search spends its whole node limit): `partial_share` is
/// their share of the requests, `partial_mean_us` and `rest_mean_us` the mean processor time
/// of those and of the others.
void BM_QueuedRequestAlone(benchmark::State& state)
{
	HAPFS::CPathManager& manager = ManagerFor(8);
	MakeSpeedTables(manager);
	ThreadPool::SetThreadCount(1);
	std::vector<SRequest> requests = QueuedTrips();
	requests.resize(std::size_t(tarnel::bench::Size(1000, 20)));
	static sim_world_test::CPlainSolidObject owner;
	std::vector<double> wall, cpu;
	std::vector<bool> partial;
	// the steps the square searches tested, summed over the requests (a search whose answer is
	// settled early stops testing)
	double squareSteps = 0.0;
	for (auto _ : state) {
		squareSteps = 0.0;
		wall.clear();
		cpu.clear();
		partial.clear();
		for (std::size_t i = 0; i < requests.size(); i++) {
			owner.moveDef = &moveDefHandler.moveDefs[i % BenchMoveDefs];
			const unsigned id =
			    manager.RequestPath(&owner, owner.moveDef, requests[i].start, requests[i].goal, 16.0f, true, false);
			const double cpu0 = tarnel::bench::ThreadCpuSeconds();
			const auto t0 = std::chrono::steady_clock::now();
			manager.Update();
			wall.push_back(SecondsSince(t0));
			cpu.push_back(tarnel::bench::ThreadCpuSeconds() - cpu0);
			partial.push_back(manager.GetMultiPathMT(id).searchResult == HAPFS::IPath::Partial);
			squareSteps += double(manager.GetMaxResPF()->GetTestedNodes());
			manager.DeletePath(id, true);
		}
		state.SetIterationTime(Percentile(wall, 0.5));
	}
	const auto mean = [](const std::vector<double>& v) {
		double sum = 0.0;
		for (const double x : v)
			sum += x;
		return v.empty() ? 0.0 : sum / double(v.size());
	};
	state.counters["mean_us"] = mean(wall) * 1e6;
	state.counters["p90_us"] = Percentile(wall, 0.9) * 1e6;
	state.counters["cpu_median_us"] = Percentile(cpu, 0.5) * 1e6;
	state.counters["cpu_mean_us"] = mean(cpu) * 1e6;
	std::vector<double> partialCpu, restCpu;
	for (std::size_t i = 0; i < cpu.size(); i++)
		(partial[i] ? partialCpu : restCpu).push_back(cpu[i]);
	state.counters["partial_share"] = cpu.empty() ? 0.0 : double(partialCpu.size()) / double(cpu.size());
	state.counters["partial_mean_us"] = mean(partialCpu) * 1e6;
	state.counters["rest_mean_us"] = mean(restCpu) * 1e6;
	state.counters["square_steps"] = squareSteps;
	state.counters["threads"] = double(ThreadPool::GetNumThreads());
}
BENCHMARK(BM_QueuedRequestAlone)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(tarnel::bench::Iterations(3));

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

/// The speed tables of the eight move definitions (one directional) brought up to date after
/// a frame's 24 small terrain changes, craters of 6 x 6 squares strewn over the map, on the
/// argument's threads: /1 is the plain serial refresh the others are measured against.
void BM_SpeedTablesRefresh(benchmark::State& state)
{
	SetUpWorldOnce();
	const int threads = int(state.range(0));
	ThreadPool::SetThreadCount(threads);
	static HAPFS::CSquareSpeedTables tables;
	static const bool prepared = [] {
		for (int i = 0; i < BenchMoveDefs; i++)
			tables.Prepare(moveDefHandler.moveDefs[std::size_t(i)]);
		return true;
	}();
	(void)prepared;
	std::mt19937 rng(11);
	std::uniform_int_distribution<int> at(8, BenchMapSize - 16);
	for (auto _ : state) {
		for (int c = 0; c < 24; c++) {
			const int x = at(rng), z = at(rng);
			tables.MapChanged(x, z, x + 5, z + 5);
		}
		const auto t0 = std::chrono::steady_clock::now();
		tables.Refresh();
		state.SetIterationTime(SecondsSince(t0));
	}
	state.counters["threads"] = double(ThreadPool::GetNumThreads());
	ThreadPool::SetThreadCount(1);
}
BENCHMARK(BM_SpeedTablesRefresh)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMicrosecond)->UseManualTime();
} // namespace
