// The quad-tree path finder on a generated 1024 x 1024 map (hills, two lakes,
// blocked patches, exit-only yards) with eight move definitions, one thread:
// re-evaluating the 16 x 16 blocks a crater touches in every layer, against
// building the layers afresh; and 1,000 random trips searched over the leaves,
// against the same trips through the hierarchical finder's square finder (its
// finest resolution). Each reports its own time with the baseline's and the
// ratio between them, and the search one both expansion counts. The map is built
// in memory; the map information comes from a directory archive made here.
#include "BenchMapInfo.h"
#include "BenchSmoke.h"
#include "Map/MemoryReadMap.h"
#include "Map/ReadMap.h"
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/Path/HAPFS/PathFinder.h"
#include "Sim/Path/HAPFS/PathFinderDef.h"
#include "Sim/Path/HAPFS/PathHeatMap.h"
#include "Sim/Path/QTPFS/QtpfsSearchUtil.h"
#include "Sim/Path/QTPFS/QtpfsTestWorld.h"
#include "Sim/World/SimWorldTestUtil.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since)
{
	return std::chrono::duration<double>(Clock::now() - since).count();
}

struct SBench {
	SBench() = default;
	/// At exit: the manager goes first, as the world's teardown reports to the installed one.
	~SBench()
	{
		qtpfs_test::DropManager(manager);
		world.Kill();
	}

	qtpfs_test::CWorld world;
	std::unique_ptr<QTPFS::PathManager> manager;
	int mapSize = 0;
};

/// The world and its layers, built once on one thread.
SBench& BenchOnce()
{
	static SBench bench = [] {
		LoadBenchMapInfo("qtpfs");
		return SBench{};
	}();
	if (bench.manager == nullptr) {
		bench.mapSize = tarnel::bench::Size(1024, 128);
		qtpfs_test::SWorldSpec spec = qtpfs_test::GeneratedWorld(bench.mapSize, bench.mapSize, 1);
		spec.moveDefs = qtpfs_test::EightMoveDefs();
		bench.world.Build(spec);
		bench.manager = qtpfs_test::BuildManager();
	}
	return bench;
}

/// Argument: the crater's radius in world units (an explosion's), 8 to a square. Each iteration
/// sinks the crater's square into water or raises it back (so every pass changes the layers) and
/// re-evaluates the blocks it touches in all eight layers; `fresh_ms` is one build of all eight
/// layers from scratch.
void BM_CraterBlockUpdate(benchmark::State& state)
{
	SBench& b = BenchOnce();
	QTPFS::PathManager& manager = *b.manager;
	const int radius = int(state.range(0)) / 8;
	const int c = b.mapSize / 2 + 5;
	const SRectangle crater(std::max(c - radius, 0), std::max(c - radius, 0), std::min(c + radius, b.mapSize),
	                        std::min(c + radius, b.mapSize));
	auto& map = static_cast<CMemoryReadMap&>(*readMap);

	const Clock::time_point freshStart = Clock::now();
	qtpfs_test::BuildLayers(manager);
	const double fresh = Seconds(freshStart);

	bool sunk = false;
	double updates = 0.0;
	std::size_t blocks = 0;
	for (auto _ : state) {
		sunk = !sunk;
		map.SetHeights(crater, sunk ? -12.0f : 26.0f);
		qtpfs_test::QueueChangedBlocks(manager, crater);
		for (const auto& t : manager.mapChangeTracks)
			blocks += t.blockQueue.size();
		const Clock::time_point start = Clock::now();
		qtpfs_test::ProcessQueuedBlocks(manager);
		const double s = Seconds(start);
		updates += s;
		state.SetIterationTime(s);
	}
	const double n = double(state.iterations());
	state.counters["blocks"] = double(blocks) / n;
	state.counters["fresh_ms"] = fresh * 1e3;
	state.counters["ratio"] = (fresh > 0.0) ? updates / n / fresh : 0.0;
}
BENCHMARK(BM_CraterBlockUpdate)
    ->Arg(64)
    ->Arg(512)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(tarnel::bench::Iterations(20));

struct STrip {
	float3 start;
	float3 goal;
};

std::vector<STrip> Trips(int mapSize, int count)
{
	uint32_t s = 2024u;
	const auto next = [&s](int n) {
		s = s * 1664525u + 1013904223u;
		return int((s >> 8) % uint32_t(n));
	};
	std::vector<STrip> trips;
	for (int i = 0; i < count; ++i) {
		const int x = next(mapSize);
		const int z = next(mapSize);
		const int gx = std::clamp(x + next(401) - 200, 0, mapSize - 1);
		const int gz = std::clamp(z + next(401) - 200, 0, mapSize - 1);
		trips.push_back({qtpfs_test::SquareCentre(x, z), qtpfs_test::SquareCentre(gx, gz)});
	}
	return trips;
}

/// Squares the square finder's last search expanded (closed), each counted once.
std::size_t SquaresExpanded(const HAPFS::CPathFinder& finder)
{
	const HAPFS::PathNodeStateBuffer& states = finder.GetNodeStateBuffer();
	std::vector<unsigned> touched(finder.GetTouchedNodes().begin(), finder.GetTouchedNodes().end());
	std::sort(touched.begin(), touched.end());
	touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
	return std::size_t(std::count_if(touched.begin(), touched.end(),
	                                 [&](unsigned i) { return (states.Mask(i) & HAPFS::PATHOPT_CLOSED) != 0; }));
}

HAPFS::CPathFinder& SquareFinderOnce()
{
	static HAPFS::CPathFinder* finder = [] {
		HAPFS::gPathHeatMap.Init(1, 1);
		HAPFS::IPathFinder::InitStatic();
		auto* f = HAPFS::pfMemPool.New<HAPFS::CPathFinder>();
		f->Init(true);
		return f;
	}();
	return *finder;
}

/// 1,000 trips of up to 200 squares each way for the first move definition (a tank), with an
/// owner as the manager's searches have. The time is the quad-tree searches'; `squares_ms` the
/// square finder's for the same trips, `ratio` the first over the second.
void BM_RandomTrips(benchmark::State& state)
{
	SBench& b = BenchOnce();
	HAPFS::CPathFinder& squares = SquareFinderOnce();
	const std::vector<STrip> trips = Trips(b.mapSize, tarnel::bench::Size(1000, 20));
	MoveDef& md = moveDefHandler.moveDefs[0];
	md.heatMapping = false;
	sim_world_test::CPlainSolidObject owner;
	owner.moveDef = &md;
	QTPFS::NodeLayer& layer = b.manager->GetNodeLayer(0);
	QTPFS::SearchThreadData& td = b.manager->searchThreads[0];

	double quad = 0.0, square = 0.0;
	uint64_t leavesExpanded = 0, squaresExpanded = 0;
	int quadFound = 0, squareFound = 0;
	for (auto _ : state) {
		leavesExpanded = squaresExpanded = 0;
		quadFound = squareFound = 0;
		const Clock::time_point quadStart = Clock::now();
		for (const STrip& t : trips) {
			QTPFS::PathSearch s = qtpfs_test::MakeSearch(layer, t.start, t.goal, {16.0f, &owner, false, false, false});
			QTPFS::IPath path;
			quadFound += qtpfs_test::RunSearch(s, td, path) ? 1 : 0;
			leavesExpanded += s.fwdNodesSearched + s.bwdNodesSearched;
		}
		const double q = Seconds(quadStart);
		double sq = 0.0;
		for (const STrip& t : trips) {
			const HAPFS::CCircularSearchConstraint def(t.start, t.goal, 16.0f, 3.0f, 2000);
			HAPFS::IPath::Path path;
			const Clock::time_point start = Clock::now();
			const HAPFS::IPath::SearchResult r = squares.GetPath(md, def, &owner, t.start, path, 65528);
			sq += Seconds(start);
			squareFound += (r == HAPFS::IPath::Found) ? 1 : 0;
			squaresExpanded += SquaresExpanded(squares);
		}
		quad += q;
		square += sq;
		state.SetIterationTime(q);
	}
	const double n = double(state.iterations());
	state.counters["squares_ms"] = square * 1e3 / n;
	state.counters["ratio"] = (square > 0.0) ? quad / square : 0.0;
	state.counters["leaves_expanded"] = double(leavesExpanded);
	state.counters["squares_expanded"] = double(squaresExpanded);
	state.counters["quad_found"] = quadFound;
	state.counters["squares_found"] = squareFound;
}
BENCHMARK(BM_RandomTrips)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(tarnel::bench::Iterations(3));
} // namespace
