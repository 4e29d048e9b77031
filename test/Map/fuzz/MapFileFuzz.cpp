// libFuzzer targets of the map readers, chosen by the program's fuzzInputKind:
// the map file ("map_file": header, info maps, grass, minimap levels, features
// and the tile section, with a fixed tile file beside it) or a tile file
// ("tile_file") read through the tile section of a fixed good map file. Crashes,
// leaks and oversized allocations are what the run looks for.
#include "Map/QMF/QMFMapFile.h"
#include "Map/QMF/QMFTiles.h"
#include "System/Exceptions.h"
#include "System/FileSystem/DataDirLocater.h"
#include "System/Log/DefaultFilter.h"
#include "System/Log/Level.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

// the map reader of this program, given by its build
extern const char* const fuzzInputKind;

namespace {
std::string dataDir;

bool IsTileFileProgram()
{
	return std::string_view(fuzzInputKind) == "tile_file";
}

void WriteFile(const std::string& name, const uint8_t* data, size_t size)
{
	std::ofstream(dataDir + name, std::ios::binary).write(reinterpret_cast<const char*>(data), size);
}

void WriteFile(const std::string& name, const std::string& bytes)
{
	WriteFile(name, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

void AppendInt(std::string& out, int32_t v)
{
	for (int shift = 0; shift < 32; shift += 8)
		out += static_cast<char>(static_cast<uint32_t>(v) >> shift);
}

/// A 128x128 map whose tile section names "t.qmt" with two tiles.
std::string GoodMapFile()
{
	const int32_t heights = 129 * 129 * 2, cells = 64 * 64, indices = 32 * 32 * 4;
	const int32_t tiles = 80 + heights + 2 * cells;
	std::string out(QMFMagic, sizeof(QMFMagic));
	for (const int32_t v : {1, 0, 128, 128, 8, 8, 32})
		AppendInt(out, v);
	AppendInt(out, 0);
	AppendInt(out, 0x43480000);
	const int32_t tileSection = 8 + 4 + 6 + indices;
	for (const int32_t v : {80, 80 + heights, tiles, 0, 80 + heights + cells, tiles + tileSection, 0})
		AppendInt(out, v);
	out.append(heights + 2 * cells, '\0');
	for (const int32_t v : {1, 2, 2})
		AppendInt(out, v);
	out.append("t.qmt", 6);
	out.append(indices, '\0');
	AppendInt(out, 0);
	AppendInt(out, 0);
	return out;
}

std::string GoodTileFile()
{
	std::string out(QMTMagic, sizeof(QMTMagic));
	for (const int32_t v : {1, 2, 32, 1})
		AppendInt(out, v);
	out.append(2 * QMTTileBytes, '\x11');
	return out;
}

void ReadEverything(CQMFMapFile& file)
{
	const QMFHeader& h = file.GetHeader();
	std::vector<uint8_t> bytes(static_cast<size_t>(h.mapx / 2) * (h.mapy / 2));
	file.ReadInfoMap("type", bytes.data());
	file.ReadInfoMap("metal", bytes.data());
	file.ReadGrassMap(bytes.data());
	std::vector<float> heights(static_cast<size_t>(h.mapx + 1) * (h.mapy + 1));
	file.ReadHeightmap(heights.data(), nullptr, h.minHeight, 1.0f / 65536.0f);
	std::vector<uint8_t> level;
	file.ReadMinimap(level, 8);
	file.ReadFeatureInfo();
	std::vector<MapFeatureInfo> features(file.GetFeatureHeader().numFeatures);
	file.ReadFeatureInfo(features.data());
	ReadQMFTiles(file, h.mapx, h.mapy, {}, "maps/f.qmf");
}
} // namespace

// The readers log every rejected input. With no log file open, the log keeps
// those records in memory, which the fuzzer would take for a leak per input;
// only fatal records pass.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	log_filter_global_setMinLevel(LOG_LEVEL_FATAL);
	dataDir = (std::filesystem::temp_directory_path() / ("map-fuzz-" + std::to_string(getpid()))).string() + "/";
	std::filesystem::create_directories(dataDir + "maps");
	std::atexit([] { std::filesystem::remove_all(dataDir); });
	DataDirLocater::GetInstance()->SetIsolationModeDir(dataDir);
	DataDirLocater::GetInstance()->LocateDataDirs();
	if (IsTileFileProgram())
		WriteFile("maps/f.qmf", GoodMapFile());
	else
		WriteFile("maps/t.qmt", GoodTileFile());
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	WriteFile(IsTileFileProgram() ? "maps/t.qmt" : "maps/f.qmf", data, size);
	try {
		CQMFMapFile file("maps/f.qmf");
		ReadEverything(file);
	} catch (const content_error&) {
	}
	return 0;
}
