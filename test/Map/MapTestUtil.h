// Helpers of the map tests: a small writer of map and tile files (so each test
// makes its own, and malformed ones are one-field edits of a good one), and a
// fixture that mounts map, game and base content as directory archives in a
// global VFS of its own. Main test thread only.
#pragma once

#include "Map/MapInfo.h"
#include "Map/QMF/QMFMapFileFormat.h"
#include "System/FileSystem/VFSTestUtil.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class IMapDrawing;

/// Byte positions of the header fields, as the format fixes them.
namespace QMFField {
inline constexpr int Magic = 0, Version = 16, MapX = 24, MapY = 28, SquareSize = 32, TexelsPerSquare = 36,
                     TileSize = 40, MinHeight = 44, MaxHeight = 48, HeightMapOffset = 52, TypeMapOffset = 56,
                     TilesOffset = 60, MinimapOffset = 64, MetalMapOffset = 68, FeaturesOffset = 72,
                     NumExtraHeaders = 76;
}

struct SQMFSpec {
	int32_t mapx = 128;
	int32_t mapy = 128;
	float minHeight = 0.0f;
	float maxHeight = 100.0f;
	/// (mapx + 1) * (mapy + 1) samples; zeros when empty.
	std::vector<uint16_t> heights;
	/// (mapx / 2) * (mapy / 2) bytes each; zeros when empty.
	std::vector<uint8_t> typeMap;
	std::vector<uint8_t> metalMap;
	/// Extra headers written before the grass header: type and the data after the two fields.
	std::vector<std::pair<int32_t, std::string>> otherExtraHeaders;
	/// (mapx / 4) * (mapy / 4) bytes; no grass header when absent.
	std::optional<std::vector<uint8_t>> grassMap;
	/// Names written as given (the writer adds each NUL).
	std::vector<std::string> featureTypes;
	std::vector<MapFeatureStruct> features;
	/// Tiles per tile file and its name; the total is their sum.
	std::vector<std::pair<int32_t, std::string>> tileFiles = {{1, "tiles.qmt"}};
	/// (mapx / 4) * (mapy / 4) indices; zeros when empty.
	std::vector<int32_t> tileIndices;
	/// Written last; may be short or empty.
	std::string minimap;
};

struct SQMFFile {
	std::string bytes;
	QMFHeader header{};
	/// Where the tile section's tile-file entries start and the feature names start.
	int64_t tileEntriesAt = 0;
	int64_t featureNamesAt = 0;
};

SQMFFile WriteQMF(const SQMFSpec& spec);
/// A tile file of `numTiles` tiles, tile i filled with the byte fill + i.
std::string WriteQMT(int32_t numTiles, uint8_t fill = 1);

void PutInt(std::string& bytes, int64_t pos, int32_t value);
void PutFloat(std::string& bytes, int64_t pos, float value);
int32_t GetInt(const std::string& bytes, int64_t pos);

/// One malformed case: the good file with one int32 at `pos` replaced.
struct SFieldEdit {
	int64_t pos;
	int32_t value;
	/// A part of the expected content_error text; "" when the edit must be accepted.
	const char* error;
	const char* why;
};

/// The content_error text that `body` throws, or "" when it throws none.
std::string ContentErrorOf(const std::function<void()>& body);
/// Runs `errorOf` on each edited copy of `good` and checks its error text against the case.
void ExpectEditErrors(const std::string& good, const std::vector<SFieldEdit>& edits,
                      const std::function<std::string(const std::string&)>& errorOf);

/// A global VFS built from directory archives the test writes: a map (mod type 3), an
/// optional game (mod type 1) and optionally the engine's map helper base content.
class CMapContentTest : public CVFSTestBase {
protected:
	CMapContentTest();
	~CMapContentTest() override;

	/// Replaces the global VFS with one holding these archives.
	void Mount(const std::map<std::string, std::string>& mapFiles,
	           const std::map<std::string, std::string>& gameFiles = {}, bool withMapHelper = false);
	/// A base-content archive of these files (mapped with the map helper when both are asked for).
	void SetBaseFiles(const std::map<std::string, std::string>& files) { baseFiles = files; }

private:
	std::string NextName(const char* kind);

	std::map<std::string, std::string> baseFiles;
	int archiveCount = 0;
};

/// A loaded map: writes the map file and its "mapinfo.lua", builds the map info and the
/// read map into the globals `mapInfo` and `readMap`, and removes both again.
class CLoadedMapTest : public CMapContentTest {
protected:
	~CLoadedMapTest() override;

	/// Loads "maps/m.qmf" made from spec with the map configuration `config` (a Lua chunk).
	void LoadMap(const SQMFSpec& spec, const std::string& config = "return {}",
	             const std::string& mapName = "Test Map");
	/// Drops the read map and the map info.
	void UnloadMap();

	std::unique_ptr<CMapInfo> info;
	/// What LoadMap hands the map to draw it; none unless a test sets one.
	IMapDrawing* mapDrawing = nullptr;
};

/// A map of mapx * mapy squares whose corner samples come from f(x, z).
SQMFSpec MakeMapSpec(int32_t mapx, int32_t mapy, const std::function<uint16_t(int, int)>& f, float minHeight = 0.0f,
                     float maxHeight = 65536.0f);
