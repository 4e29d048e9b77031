// The quad-tree path manager against the hierarchical one on a generated
// 1024 x 1024 map with hills and blocked patches, one move definition (a tank):
// 1,000 trips, each requested by a unit and followed by a scripted walker that
// takes every waypoint, on one thread; the quad-tree manager's total work
// (requests, raw checks, searches, waypoints) beside the hierarchical manager's
// for the same trips in the same run. And 500 requests a frame on 8 threads:
// the simulation thread's own share of the quad-tree update (raw checks and the
// wait for the background excluded) beside the background search work.
#include "BenchCpus.h"
#include "BenchMapInfo.h"
#include "BenchSmoke.h"
#include "Map/ReadMap.h"
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/Path/HAPFS/PathManager.h"
#include "Sim/Path/QTPFS/Components.h"
#include "Sim/Path/QTPFS/PathManager.h"
#include "Sim/Path/QTPFS/QtpfsSearchUtil.h"
#include "Sim/Path/QTPFS/QtpfsTestWorld.h"
#include "Sim/World/GlobalSynced.h"
#include "Sim/World/SimWorldTestUtil.h"
#include "System/Threading/ThreadPool.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

double Median(std::vector<double> v)
{
	if (v.empty())
		return 0.0;
	std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
	return v[v.size() / 2];
}

double Seconds(Clock::time_point since)
{
	return std::chrono::duration<double>(Clock::now() - since).count();
}

struct SWorldOnce {
	qtpfs_test::CWorld world;
	int mapSize = 0;
};

SWorldOnce& WorldOnce()
{
	static SWorldOnce* w = [] {
		const std::string dir = LoadBenchMapInfo("qtpfs-manager");
		// the hierarchical manager's cache files land in the temporary directory
		std::filesystem::current_path(dir);
		auto* once = new SWorldOnce;
		once->mapSize = tarnel::bench::Size(1024, 128);
		qtpfs_test::SWorldSpec spec = qtpfs_test::GeneratedWorld(once->mapSize, once->mapSize, 3);
		spec.moveDefs = {qtpfs_test::EightMoveDefs()[0]};
		once->world.Build(spec);
		return once;
	}();
	return *w;
}

struct STrip {
	float3 start;
	float3 goal;
};

std::vector<STrip> Trips(int mapSize, int count, uint32_t seed = 4049u)
{
	uint32_t s = seed;
	const auto next = [&s](int n) {
		s = s * 1664525u + 1013904223u;
		return int((s >> 8) % uint32_t(n));
	};
	std::vector<STrip> trips;
	for (int i = 0; i < count; ++i) {
		const int x = next(mapSize), z = next(mapSize);
		const int gx = std::clamp(x + next(301) - 150, 0, mapSize - 1);
		const int gz = std::clamp(z + next(301) - 150, 0, mapSize - 1);
		trips.push_back({qtpfs_test::SquareCentre(x, z), qtpfs_test::SquareCentre(gx, gz)});
	}
	return trips;
}

/// One trip through a manager: the request, the frames until the first real waypoint,
/// then every waypoint in turn (the walker stands on each one it is given). The number
/// of waypoints taken.
int Walk(IPathManager& manager, CSolidObject& walker, const STrip& t)
{
	walker.pos = t.start;
	const unsigned id = manager.RequestPath(&walker, walker.moveDef, t.start, t.goal, 16.0f, true, false);
	if (id == 0)
		return 0;
	int taken = 0;
	float3 last(-1.0f, -1.0f, -1.0f);
	for (int step = 0; step < 4000; ++step) {
		const float3 w = manager.NextWayPoint(&walker, id, 0, walker.pos, 16.0f, true);
		if (w.x == -1.0f && w.z == -1.0f)
			break;
		if (w.y == -1.0f) {
			++gs->frameNum;
			manager.Update();
			continue;
		}
		if (w == last)
			break;
		last = w;
		walker.pos = w;
		++taken;
		// the hierarchical finder refines its lower resolutions in its update
		if ((taken & 7) == 0) {
			++gs->frameNum;
			manager.Update();
		}
	}
	manager.DeletePath(id, true);
	return taken;
}

/// The time is the quad-tree manager's for all trips; `hierarchical_ms` the other manager's
/// for the same trips, `ratio` the first over the second (budget: at most 1).
void BM_ManagerTrips(benchmark::State& state)
{
	SWorldOnce& w = WorldOnce();
	ThreadPool::SetThreadCount(1);
	const std::vector<STrip> trips = Trips(w.mapSize, tarnel::bench::Size(1000, 20));
	sim_world_test::CPlainSolidObject walker;
	walker.moveDef = &moveDefHandler.moveDefs[0];

	auto quad = std::make_unique<QTPFS::PathManager>();
	pathManager = quad.get();
	quad->Finalize();
	double quadTime = 0.0, hierTime = 0.0;
	int quadTaken = 0, hierTaken = 0;
	for (auto _ : state) {
		quadTaken = 0;
		const Clock::time_point start = Clock::now();
		for (const STrip& t : trips)
			quadTaken += Walk(*quad, walker, t);
		const double s = Seconds(start);
		quadTime += s;
		state.SetIterationTime(s);
	}
	pathManager = &nullPathManager;
	quad.reset();

	auto hier = std::make_unique<HAPFS::CPathManager>();
	pathManager = hier.get();
	hier->Finalize();
	const Clock::time_point hierStart = Clock::now();
	for (const STrip& t : trips)
		hierTaken += Walk(*hier, walker, t);
	hierTime = Seconds(hierStart);
	pathManager = &nullPathManager;
	hier.reset();

	const double n = double(state.iterations());
	state.counters["hierarchical_ms"] = hierTime * 1e3;
	state.counters["ratio"] = (hierTime > 0.0) ? quadTime / n / hierTime : 0.0;
	state.counters["waypoints"] = double(quadTaken);
	state.counters["hierarchical_waypoints"] = double(hierTaken);
}
BENCHMARK(BM_ManagerTrips)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(tarnel::bench::Iterations(2));

/// 500 unit requests a frame on 8 threads, new trips every frame. The time is the simulation
/// thread's own share of the update (the update less its raw-check phase and its wait for the
/// background); `search_ms` the background searches' work of the same frames (their summed
/// search times), `ratio` the median frame's first over the median frame's second (budget: at
/// most 0.1), `mean_ratio` the same of the means. `cpu_ratio` is the ratio in processor time
/// (the simulation thread's own over the process's while the searches run), which other
/// programs on a busy machine do not stretch.
void BM_RequestsPerFrame(benchmark::State& state)
{
	SWorldOnce& w = WorldOnce();
	ThreadPool::SetThreadCount(8);
	const int threads = ThreadPool::GetNumThreads();
	auto manager = std::make_unique<QTPFS::PathManager>();
	pathManager = manager.get();
	manager->Finalize();
	const int perFrame = tarnel::bench::Size(500, 20);
	std::deque<sim_world_test::CPlainSolidObject> units(static_cast<std::size_t>(perFrame));
	for (auto& u : units)
		u.moveDef = &moveDefHandler.moveDefs[0];
	uint32_t frame = 0;
	double own = 0.0, search = 0.0;
	// the first two frames have no results to apply
	std::vector<double> ownFrames, searchFrames;
	// the same in processor time: the simulation thread's own, and the whole process's while
	// the background searches run
	std::vector<double> ownCpuFrames, searchCpuFrames;
	tarnel::bench::CProcessorUse searchUse;
	std::vector<unsigned> ids;
	std::vector<unsigned> older;
	for (auto _ : state) {
		state.PauseTiming();
		// the paths of two frames ago (their results are in) go now, outside the measured
		// update: it is the requests' share that counts
		manager->WaitForPendingSearches();
		if (frame > 2) {
			searchUse.Stop();
			searchCpuFrames.push_back(searchUse.Cpu());
		}
		for (unsigned id : older)
			manager->DeletePathEntity(id);
		older.swap(ids);
		ids.clear();
		// new trips every frame: the same ones again would only copy the last frame's results
		const std::vector<STrip> trips = Trips(w.mapSize, perFrame, 4049u + frame * 7919u);
		for (int i = 0; i < perFrame; ++i) {
			units[std::size_t(i)].pos = trips[std::size_t(i)].start;
			ids.push_back(manager->RequestPath(&units[std::size_t(i)], units[std::size_t(i)].moveDef,
			                                   trips[std::size_t(i)].start, trips[std::size_t(i)].goal, 16.0f, true,
			                                   false));
		}
		state.ResumeTiming();
		gs->frameNum = int(++frame);
		const double ownCpu0 = tarnel::bench::ThreadCpuSeconds();
		manager->Update();
		const QTPFS::PathManager::FrameTimes& t = manager->lastFrameTimes;
		const double ownCpu = tarnel::bench::ThreadCpuSeconds() - ownCpu0 - double(t.rawPhaseOwnCpuNs) * 1e-9;
		// the background searches dispatched now, up to the wait above
		searchUse = {};
		searchUse.Start();
		const double s = double(t.totalNs - t.rawPhaseNs - t.waitNs) * 1e-9;
		own += s;
		search += double(t.appliedSearchNs) * 1e-9;
		if (frame > 2) {
			ownCpuFrames.push_back(ownCpu);
			ownFrames.push_back(s);
			searchFrames.push_back(double(t.appliedSearchNs) * 1e-9);
		}
		state.SetIterationTime(s);
	}
	pathManager = &nullPathManager;
	manager.reset();
	ThreadPool::SetThreadCount(1);
	state.counters["search_ms"] = search * 1e3 / double(state.iterations());
	state.counters["mean_ratio"] = (search > 0.0) ? own / search : 0.0;
	// On a busy machine a frame now and then loses the simulation thread for milliseconds
	// to other programs; the medians of the frames show the work.
	const double ownMedian = Median(ownFrames), searchMedian = Median(searchFrames);
	state.counters["own_median_ms"] = ownMedian * 1e3;
	state.counters["search_median_ms"] = searchMedian * 1e3;
	state.counters["ratio"] = (searchMedian > 0.0) ? ownMedian / searchMedian : 0.0;
	const double ownCpuMedian = Median(ownCpuFrames), searchCpuMedian = Median(searchCpuFrames);
	state.counters["own_cpu_median_ms"] = ownCpuMedian * 1e3;
	state.counters["search_cpu_median_ms"] = searchCpuMedian * 1e3;
	state.counters["cpu_ratio"] = (searchCpuMedian > 0.0) ? ownCpuMedian / searchCpuMedian : 0.0;
	state.counters["threads"] = double(threads);
	state.counters["cpus_allowed"] = double(tarnel::bench::AllowedCpus());
}
BENCHMARK(BM_RequestsPerFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(tarnel::bench::Iterations(300));
} // namespace
