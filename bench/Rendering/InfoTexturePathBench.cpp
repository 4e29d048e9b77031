// The path view's slice on a map of the demo map's size (512 x 512 squares,
// hills and 3,000 structures, a path texture 256 texels wide, so 64 rows and
// 16,384 texels a slice): the traversability rows on 8 pool threads against the
// same rows on 1 (the ratio of the two is the figure). The map is built in
// memory through a minimal map reader. "processors" is the process's processor
// time over the wall time of the timed loop: how many processors the pool really
// got, which on a busy machine is fewer than its threads (run it pinned, e.g.
// taskset -c 2-9, and read the figure beside it).
#include "BenchProcessors.h"
#include "BenchSmoke.h"
#include "Map/MemoryReadMap.h"
#include "Rendering/Map/InfoTexture/Modern/Path.h"
#include "Sim/BenchMapInfo.h"
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/MoveTypes/MoveMath/MoveMath.h"
#include "World/SimWorld.h"
#include "Sim/World/GroundBlockingObjectMap.h"
#include "Sim/World/SimWorldTestUtil.h"
#include "System/Threading/ThreadPool.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {
constexpr int MapSize = 512;
constexpr int Structures = 3000;

class CHillsReadMap : public CMemoryReadMap {
public:
	CHillsReadMap()
	    : CMemoryReadMap(MapSize, MapSize,
	                     [](int x, int z) { return 80.0f * (std::sin(x * 0.03f) + std::cos(z * 0.021f)); })
	{
	}
};

void SetUpOnce()
{
	static std::vector<std::unique_ptr<sim_world_test::CPlainSolidObject>> objects;
	static const bool ready = [] {
		LoadBenchMapInfo("infotexpath");
		readMap = new CHillsReadMap();
		float3::maxxpos = MapSize * 8.0f - 1.0f;
		float3::maxzpos = MapSize * 8.0f - 1.0f;
		SSimWorldSpec world;
		world.services = SimServices({ESimService::Globals, ESimService::Map});
		SimWorld::Build(world);
		CMoveMath::InitRangeIsBlockedHashes();
		std::mt19937 rng(5);
		std::uniform_int_distribution<int> pos(4, MapSize - 8), size(1, 4);
		for (int i = 0; i < Structures; ++i) {
			auto o = std::make_unique<sim_world_test::CPlainSolidObject>();
			const int s = size(rng);
			const int x = pos(rng), z = pos(rng);
			o->pos = float3(x * 8.0f + s * 4.0f, 0.0f, z * 8.0f + s * 4.0f);
			o->xsize = o->zsize = s;
			o->footprint = int2(s, s);
			o->immobile = true;
			o->collidableState = CSolidObject::COLL_SOLID_OBJECTS;
			groundBlockingObjectMap.AddGroundBlockingObject(o.get());
			objects.push_back(std::move(o));
		}
		return true;
	}();
	(void)ready;
}

MoveDef BenchTank()
{
	MoveDef md;
	md.speedModClass = MoveDef::Tank;
	md.depth = 40.0f;
	md.maxSlope = 0.5f;
	md.slopeMod = 4.0f / (md.maxSlope + 0.001f);
	md.xsize = md.zsize = 2;
	md.xsizeh = md.zsizeh = 1;
	return md;
}

void BM_PathSlice(benchmark::State& state)
{
	SetUpOnce();
	const int threads = int(state.range(0));
	ThreadPool::SetThreadCount(std::min(threads, ThreadPool::GetMaxThreads()));
	const MoveDef md = BenchTank();
	const int width = mapDims.hmapx;
	const int height = mapDims.hmapy;
	const int rows = CPathTexture::RowsPerUpdate(width, 1);
	std::vector<SColor> mem(size_t(width) * size_t(height));
	int start = 0;
	const tarnel::bench::CProcessorsGot processors;
	for (auto _ : state) {
		CPathTexture::ComputeRows(&md, nullptr, 0, 0, true, start, start + rows, width, mem.data());
		benchmark::DoNotOptimize(mem.data());
		start = (start + rows < height) ? start + rows : 0;
	}
	state.SetItemsProcessed(state.iterations() * int64_t(rows) * width);
	state.counters["threads"] = ThreadPool::GetNumThreads();
	state.counters["processors"] = processors.Read();
	ThreadPool::SetThreadCount(1);
}
BENCHMARK(BM_PathSlice)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace
