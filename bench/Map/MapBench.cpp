// Map loading and metal queries: reading a 1024x1024-square map file's height
// map, type map and tile section through the checked reader, and the metal
// map's area sum that extractors ask for.
#include "Map/MetalMap.h"
#include "Map/QMF/QMFMapFile.h"
#include "Map/QMF/QMFTiles.h"
#include "System/FileSystem/DataDirLocater.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
constexpr int32_t MapSize = 1024;

// Appends the four bytes lowest first, whatever the host's byte order: 1024 becomes 00 04 00 00.
// The cast to unsigned keeps the shift free of sign bits.
void AppendInt(std::string& out, int32_t v)
{
	for (int shift = 0; shift < 32; shift += 8)
		out += static_cast<char>(static_cast<uint32_t>(v) >> shift);
}

/// A square map with one tile file of 64 tiles, written once into a data directory of its own.
const std::string& MapFile()
{
	// Built on the first call only; later calls return the same path, relative to the data
	// directory set up here.
	static const std::string path = [] {
		const std::string dir =
		    (std::filesystem::temp_directory_path() / ("map-bench-" + std::to_string(getpid()))).string() + "/";
		std::filesystem::create_directories(dir + "maps");
		// Static, so that the atexit function can reach it without a capture. It is constructed
		// before the handler is registered, so the handler runs before the string is destroyed.
		static const std::string removeDir = dir;
		std::atexit([] { std::filesystem::remove_all(removeDir); });
		DataDirLocater::GetInstance()->SetIsolationModeDir(dir);
		DataDirLocater::GetInstance()->LocateDataDirs();

		// Sizes in bytes: 1025 * 1025 corners of two bytes make 2101250, and each of the two byte
		// maps has 512 * 512 = 262144 cells.
		const int32_t heights = (MapSize + 1) * (MapSize + 1) * 2, cells = (MapSize / 2) * (MapSize / 2);
		const int32_t indices = (MapSize / 4) * (MapSize / 4);
		// The tile section follows the header, the heights and both byte maps: 80 + 2101250 +
		// 524288 = 2625618. The 80 covers the magic and the sixteen 4-byte integers appended
		// below, so adding a header field shifts every offset.
		const int32_t tiles = 80 + heights + 2 * cells;
		// Three integers (12), the file name with its terminator (6) and one 4-byte index for each
		// of 256 * 256 = 65536 entries.
		const int32_t section = 12 + 6 + 4 * indices;
		std::string out(QMFMagic, sizeof(QMFMagic));
		for (const int32_t v : {1, 0, MapSize, MapSize, 8, 8, 32, 0, 0x43480000})
			AppendInt(out, v);
		for (const int32_t v : {80, 80 + heights, tiles, 0, 80 + heights + cells, tiles + section, 0})
			AppendInt(out, v);
		// Only the low 16 bits are written, so the heights climb from 0 to 65535 and start again.
		for (int32_t i = 0; i < heights / 2; ++i)
			out += {static_cast<char>(i), static_cast<char>(i >> 8)};
		out.append(2 * cells, '\x01');
		for (const int32_t v : {1, 64, 64})
			AppendInt(out, v);
		// The length of 6 takes in the terminating zero, which the section size counts.
		out.append("t.qmt", 6);
		for (int32_t i = 0; i < indices; ++i)
			AppendInt(out, i % 64);
		AppendInt(out, 0);
		AppendInt(out, 0);
		// The temporary stream closes at the end of the statement, so the file is complete before
		// anyone opens it.
		std::ofstream(dir + "maps/b.qmf", std::ios::binary) << out;

		std::string qmt(QMTMagic, sizeof(QMTMagic));
		for (const int32_t v : {1, 64, 32, 1})
			AppendInt(qmt, v);
		qmt.append(64 * QMTTileBytes, '\x22');
		std::ofstream(dir + "maps/t.qmt", std::ios::binary) << qmt;
		return std::string("maps/b.qmf");
	}();
	return path;
}

void BM_ReadHeightAndTypeMaps(benchmark::State& state)
{
	std::vector<float> heights((MapSize + 1) * (MapSize + 1));
	std::vector<uint8_t> types((MapSize / 2) * (MapSize / 2));
	for (auto _ : state) {
		// Opened anew in each pass, so the figure includes opening the file, unlike the tile
		// benchmark below, which opens it once before its loop.
		CQMFMapFile file(MapFile());
		file.ReadHeightmap(heights.data(), nullptr, 0.0f, 200.0f / 65536.0f);
		file.ReadInfoMap("type", types.data());
		benchmark::DoNotOptimize(heights.data());
	}
	// Counts bytes as stored in the file, two per height, not the four of each float produced.
	state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(heights.size() * 2 + types.size()));
}
BENCHMARK(BM_ReadHeightAndTypeMaps)->Unit(benchmark::kMillisecond);

void BM_ReadTileSection(benchmark::State& state)
{
	CQMFMapFile file(MapFile());
	for (auto _ : state) {
		const SQMFTiles tiles = ReadQMFTiles(file, MapSize, MapSize, {}, MapFile());
		benchmark::DoNotOptimize(tiles.tileMap.data());
	}
}
BENCHMARK(BM_ReadTileSection)->Unit(benchmark::kMillisecond);

/// An extractor's footprint sum (radius 500 world units: about 62x62 cells) on a 512x512-cell map.
void BM_MetalAreaSum(benchmark::State& state)
{
	std::vector<uint8_t> cells(512 * 512);
	for (size_t i = 0; i < cells.size(); ++i)
		cells[i] = static_cast<uint8_t>(i * 7);
	CMetalMap map;
	map.Init(cells.data(), 512, 512, 0.02f);
	int x = 0;
	for (auto _ : state) {
		benchmark::DoNotOptimize(map.GetMetalAmount(x, 100, x + 62, 162));
		// Keeps x at 399 or less, so the right edge reaches 461 at most and stays within the 512
		// cells. As 13 and 400 share no factor, all 400 starts are visited before one repeats.
		x = (x + 13) % 400;
	}
}
BENCHMARK(BM_MetalAreaSum);
} // namespace
