// The terrain's hot paths beside their plain baselines in the same run: a big
// square's image assembled from the tile store at level 0 against a memcpy of
// its 524,288 bytes, and the DXT1 to ETC1 recompression of a 1024 by 1024 map's
// tile store on 8 threads against 1 (the ratio of the two is the figure).
#include "BenchSmoke.h"
#include "Rendering/Map/QMF/QMFGroundTextures.h"
#include "System/Threading/ThreadPool.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {
constexpr int SquareBytes = 1024 * 1024 / 2;

struct STileStore {
	std::vector<uint8_t> tiles;
	std::vector<int32_t> tileMap;
	int tileMapSizeX = 0;
};

/// The tiles of a map of `squares` by `squares` height-map squares, every cell its own tile.
STileStore MakeStore(int squares)
{
	STileStore s;
	s.tileMapSizeX = squares / 4;
	const int cells = s.tileMapSizeX * s.tileMapSizeX;
	s.tiles.resize(size_t(cells) * CQMFGroundTextures::TileBytes);
	uint32_t x = 12345;
	for (uint8_t& b : s.tiles) {
		x = x * 1664525u + 1013904223u;
		b = uint8_t(x >> 24);
	}
	s.tileMap.resize(size_t(cells));
	for (int i = 0; i < cells; ++i)
		s.tileMap[size_t(i)] = i;
	return s;
}

void BM_SquareMemcpy(benchmark::State& state)
{
	std::vector<uint8_t> src(SquareBytes, 7), dst(SquareBytes);
	for (auto _ : state) {
		std::memcpy(dst.data(), src.data(), SquareBytes);
		benchmark::DoNotOptimize(dst.data());
		benchmark::ClobberMemory();
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * SquareBytes);
}

void BM_ExtractSquareTiles(benchmark::State& state)
{
	static const STileStore store = MakeStore(256);
	std::vector<uint8_t> dst(SquareBytes);
	for (auto _ : state) {
		CQMFGroundTextures::ExtractSquareTiles(store.tiles.data(), store.tileMap.data(), store.tileMapSizeX, 1, 1, 0,
		                                       dst.data());
		benchmark::DoNotOptimize(dst.data());
		benchmark::ClobberMemory();
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * SquareBytes);
}

void BM_RecompressTiles(benchmark::State& state)
{
	const int threads = int(state.range(0));
	ThreadPool::SetThreadCount(std::min(threads, ThreadPool::GetMaxThreads()));
	const STileStore store = MakeStore(tarnel::bench::Size(1024, 16));
	for (auto _ : state) {
		state.PauseTiming();
		std::vector<uint8_t> tiles = store.tiles;
		state.ResumeTiming();
		CQMFGroundTextures::RecompressTiles(tiles);
		benchmark::DoNotOptimize(tiles.data());
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(store.tiles.size()));
	state.counters["threads"] = ThreadPool::GetNumThreads();
	ThreadPool::SetThreadCount(1);
}
} // namespace

BENCHMARK(BM_SquareMemcpy);
BENCHMARK(BM_ExtractSquareTiles);
BENCHMARK(BM_RecompressTiles)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(tarnel::bench::Iterations(2));
