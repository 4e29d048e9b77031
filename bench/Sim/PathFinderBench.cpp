// The hierarchical square path finder on open 1024x1024 ground: searches between
// random squares far apart, one thread, as the path manager runs them for the
// final stretch of a request. Reports node expansions per second (the squares
// the searches expanded). The map is built in memory through a minimal map
// reader; the map information comes from a directory archive written here.
#include "BenchMapInfo.h"
#include "Map/MapInfo.h"
#include "Map/MemoryReadMap.h"
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/Path/HAPFS/PathFinder.h"
#include "Sim/Path/HAPFS/PathFinderDef.h"
#include "Sim/Path/HAPFS/PathHeatMap.h"
#include "World/SimWorld.h"
#include "Sim/World/GroundBlockingObjectMap.h"
#include "Sim/World/YardmapStatusEffectsMap.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
constexpr int MapSize = 1024;

HAPFS::CPathFinder* SetUpOnce()
{
	static HAPFS::CPathFinder* finder = [] {
		LoadBenchMapInfo("pathfinder");
		readMap = new CMemoryReadMap(MapSize, MapSize, 20.0f);
		float3::maxxpos = static_cast<float>(MapSize * 8 - 1);
		float3::maxzpos = static_cast<float>(MapSize * 8 - 1);
		SSimWorldSpec world;
		world.services = SimServices({ESimService::Globals, ESimService::Map});
		SimWorld::Build(world);
		HAPFS::gPathHeatMap.Init(1, 1);
		HAPFS::IPathFinder::InitStatic();
		auto* f = HAPFS::pfMemPool.New<HAPFS::CPathFinder>();
		f->Init(true);
		return f;
	}();
	return finder;
}

/// Squares the last search expanded: on open ground only expanded squares are closed.
std::size_t CountExpanded(const HAPFS::CPathFinder& finder)
{
	const HAPFS::PathNodeStateBuffer& states = finder.GetNodeStateBuffer();
	// A node appears in the touched list once per opening and once more when closed.
	std::vector<unsigned> touched(finder.GetTouchedNodes().begin(), finder.GetTouchedNodes().end());
	std::sort(touched.begin(), touched.end());
	touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
	return static_cast<std::size_t>(std::count_if(
	    touched.begin(), touched.end(), [&](unsigned idx) { return (states.Mask(idx) & HAPFS::PATHOPT_CLOSED) != 0; }));
}

/// Random far-apart start and goal positions, the same sequence for every seed.
class CQueries {
public:
	explicit CQueries(unsigned seed) : rng(seed) {}
	HAPFS::CCircularSearchConstraint Next()
	{
		const bool flip = (rng() & 1) != 0;
		const float startX = near(rng) * 8.0f;
		const float startZ = (flip ? far(rng) : near(rng)) * 8.0f;
		const float goalX = far(rng) * 8.0f;
		const float goalZ = (flip ? near(rng) : far(rng)) * 8.0f;
		const float3 start(startX, 0.0f, startZ);
		const float3 goal(goalX, 0.0f, goalZ);
		return {start, goal, 16.0f, 1.5f, 4096};
	}

private:
	std::mt19937 rng;
	std::uniform_int_distribution<int> near{8, 200};
	std::uniform_int_distribution<int> far{800, 1000};
};

/// Argument: the footprint side in squares.
void BM_SquareFinderOpenGround(benchmark::State& state)
{
	HAPFS::CPathFinder* finder = SetUpOnce();
	// The definition loader's defaults: no heat mapping.
	MoveDef md;
	md.heatMapping = false;
	md.depth = 40.0f;
	md.xsize = md.zsize = static_cast<int>(state.range(0));
	md.xsizeh = md.zsizeh = static_cast<int>(state.range(0) / 2);

	CQueries queries(5);
	for (auto _ : state) {
		const HAPFS::CCircularSearchConstraint def = queries.Next();
		HAPFS::IPath::Path path;
		benchmark::DoNotOptimize(finder->GetPath(md, def, nullptr, def.startPos, path, 65528));
	}

	// The same searches once more, untimed, to count what they expanded.
	CQueries replay(5);
	std::size_t expanded = 0;
	for (benchmark::IterationCount i = 0; i < state.iterations(); ++i) {
		const HAPFS::CCircularSearchConstraint def = replay.Next();
		HAPFS::IPath::Path path;
		finder->GetPath(md, def, nullptr, def.startPos, path, 65528);
		expanded += CountExpanded(*finder);
	}
	state.counters["expansions/s"] = benchmark::Counter(static_cast<double>(expanded), benchmark::Counter::kIsRate);
	state.counters["expansions/search"] =
	    benchmark::Counter(static_cast<double>(expanded), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SquareFinderOpenGround)->Arg(1)->Arg(3)->Unit(benchmark::kMicrosecond);
} // namespace
