// The grass drawer's billboard vertices, the work of its two parallel passes:
// the near billboards of 2,000 cells of 4 turfs on 1 and 8 threads (the ratio is
// the figure), and a dirty far pass that rebuilds 500 blocks of 16 grassy cells
// beside a plain loop writing the same number of vertices into preallocated
// arrays. The map is built in memory; no GL is needed for vertices.
#include "Map/GrassMap.h"
#include "Map/MemoryReadMap.h"
#include "Rendering/Env/GrassDrawer.h"
#include "System/Config/ConfigHandler.h"
#include "System/Threading/ThreadPool.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

namespace {
constexpr int MapSquares = 1024;
constexpr int NearCells = 2000;
constexpr int FarBlocks = 500;

/// A map of gentle hills, grass everywhere, and a drawer at the default detail
/// whose GL half is never made (no GL here: construction stops before it).
CGrassDrawer& Drawer()
{
	static std::unique_ptr<CMemoryReadMap> map;
	static std::unique_ptr<CGrassDrawer> drawer;
	if (drawer == nullptr) {
		const auto file = std::filesystem::temp_directory_path() / "tarnel-bench-grass.cfg";
		ConfigHandler::InstantiateWithLocations({file.string()}, false);
		map = std::make_unique<CMemoryReadMap>(
		    MapSquares, MapSquares, [](int x, int z) { return 40.0f * (std::sin(x * 0.05f) + std::cos(z * 0.037f)); });
		readMap = map.get();
		const std::vector<uint8_t> cells(std::size_t(MapSquares / 4) * (MapSquares / 4), 1);
		grassMap.Init(cells.data(), MapSquares / 4, MapSquares / 4);
		drawer = std::make_unique<CGrassDrawer>();
		drawer->SetDetailValues(7);
		drawer->blocks.resize(std::size_t(drawer->blockCountX) * std::size_t(drawer->blockCountZ));
	}
	return *drawer;
}

std::vector<CGrassDrawer::InviewNearGrass> NearCellList()
{
	std::vector<CGrassDrawer::InviewNearGrass> cells;
	for (int i = 0; i < NearCells; ++i)
		cells.push_back({i % 50, i / 50, 320.0f + float(i % 97)});
	return cells;
}

std::vector<CGrassDrawer::GrassStruct*> FarBlockList(CGrassDrawer& d)
{
	std::vector<CGrassDrawer::GrassStruct*> list;
	for (int i = 0; i < FarBlocks; ++i) {
		CGrassDrawer::GrassStruct& g = d.blocks[std::size_t(i)];
		g.blockX = i % d.blockCountX;
		g.blockZ = i / d.blockCountX;
		list.push_back(&g);
	}
	return list;
}

void BM_GrassNearBillboards(benchmark::State& state)
{
	CGrassDrawer& d = Drawer();
	const std::vector<CGrassDrawer::InviewNearGrass> cells = NearCellList();
	ThreadPool::SetMaxThreadsOverride(8);
	ThreadPool::SetThreadCount(int(state.range(0)));
	for (auto _ : state) {
		d.nearBillboardVertices.clear();
		d.FillNearBillboards(cells);
		benchmark::DoNotOptimize(d.nearBillboardVertices.data());
	}
	ThreadPool::SetThreadCount(1);
	state.SetItemsProcessed(int64_t(state.iterations()) * NearCells * d.turfsPerCell);
}
BENCHMARK(BM_GrassNearBillboards)->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_GrassFarBillboards(benchmark::State& state)
{
	CGrassDrawer& d = Drawer();
	const std::vector<CGrassDrawer::GrassStruct*> list = FarBlockList(d);
	ThreadPool::SetMaxThreadsOverride(8);
	ThreadPool::SetThreadCount(int(state.range(0)));
	for (auto _ : state) {
		// every block invalidated: the pass rebuilds them all
		for (CGrassDrawer::GrassStruct* g : list)
			g->billboardFrame = 0;
		d.billboardsDirty = true;
		d.UpdateFarBlocks(list);
		benchmark::DoNotOptimize(list[0]->vertices.data());
	}
	ThreadPool::SetThreadCount(1);
	state.SetItemsProcessed(int64_t(state.iterations()) * FarBlocks * 16 * d.turfsPerCell);
}
BENCHMARK(BM_GrassFarBillboards)->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMicrosecond);

/// The same vertices written by a plain loop into arrays sized beforehand.
void BM_GrassFarBillboardsPlain(benchmark::State& state)
{
	const int turfs = Drawer().turfsPerCell;
	std::vector<std::vector<VA_TYPE_TN>> arrays(FarBlocks, std::vector<VA_TYPE_TN>(std::size_t(16 * turfs * 4)));
	for (auto _ : state) {
		for (int b = 0; b < FarBlocks; ++b) {
			VA_TYPE_TN* out = arrays[std::size_t(b)].data();
			for (int t = 0; t < 16 * turfs; ++t) {
				const float3 p(float(b * 128 + t), 0.0f, float(t));
				*out++ = VA_TYPE_TN{p, 0.0f, 1.0f, float3(-20.0f, -20.0f, 1.0f)};
				*out++ = VA_TYPE_TN{p, 0.0625f, 1.0f, float3(20.0f, -20.0f, 1.0f)};
				*out++ = VA_TYPE_TN{p, 0.0625f, 0.0f, float3(20.0f, 20.0f, 1.0f)};
				*out++ = VA_TYPE_TN{p, 0.0f, 0.0f, float3(-20.0f, 20.0f, 1.0f)};
			}
		}
		benchmark::DoNotOptimize(arrays[0].data());
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * FarBlocks * 16 * turfs);
}
BENCHMARK(BM_GrassFarBillboardsPlain)->UseRealTime()->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
