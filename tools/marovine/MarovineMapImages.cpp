// A map's pictures and layers read from its map file without running a game:
// the minimap decoded from its DXT1 levels to RGB565, the height, metal, type
// and grass layers, and the height range. Also the two helpers every map read
// of the library uses: the map-file lookup and the scoped mounting of the
// map's archives.
#include "marovine.h"

#include "MarovineCore.h"
#include "MarovineMaps.h"

#include "LuaHosting/LuaTable.h"
#include "LuaHosting/MapParser.h"
#include "Map/QMF/QMFMapFile.h"
#include "System/Exceptions.h"
#include "System/FileSystem/ArchiveScanner.h"
#include "System/FileSystem/FileHandler.h"
#include "System/FileSystem/FileSystem.h"
#include "System/FileSystem/VFSHandler.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace marovine {
namespace {
constexpr int MinimapEdge = 1024;
constexpr unsigned MaxMipLevel = 8;

/// The decoded picture of the last GetMinimap, row stride = its edge.
std::array<uint16_t, MinimapEdge * MinimapEdge> imgbuf;

struct Rgb565 {
	int r, g, b;
};

Rgb565 Split(uint16_t c)
{
	return {(c >> 11) & 0x1F, (c >> 5) & 0x3F, c & 0x1F};
}

uint16_t Pack(const Rgb565& c)
{
	return static_cast<uint16_t>((c.r << 11) | (c.g << 5) | c.b);
}

/// (w0 * a + w1 * b) / (w0 + w1) per channel, the remainder dropped.
uint16_t Blend(const Rgb565& a, const Rgb565& b, int w0, int w1)
{
	const int sum = w0 + w1;
	return Pack({(w0 * a.r + w1 * b.r) / sum, (w0 * a.g + w1 * b.g) / sum, (w0 * a.b + w1 * b.b) / sum});
}

/// The four colours a DXT1 block's 2-bit codes select.
std::array<uint16_t, 4> BlockPalette(uint16_t color0, uint16_t color1)
{
	const Rgb565 c0 = Split(color0);
	const Rgb565 c1 = Split(color1);
	if (color0 > color1)
		return {color0, color1, Blend(c0, c1, 2, 1), Blend(c0, c1, 1, 2)};
	return {color0, color1, Blend(c0, c1, 1, 1), 0};
}

uint16_t ReadU16(const uint8_t* p)
{
	return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t ReadU32(const uint8_t* p)
{
	return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
	       (static_cast<uint32_t>(p[3]) << 24);
}

/// Decodes one level's blocks, in file order, into imgbuf.
void DecodeDxt1(const std::vector<uint8_t>& blocks, int size)
{
	const int blocksPerRow = (size + 3) / 4;
	const size_t numBlocks = blocks.size() / 8;
	for (size_t i = 0; i < numBlocks; ++i) {
		const uint8_t* block = blocks.data() + i * 8;
		const std::array<uint16_t, 4> palette = BlockPalette(ReadU16(block), ReadU16(block + 2));
		const uint32_t codes = ReadU32(block + 4);
		const int blockX = static_cast<int>(i) % blocksPerRow;
		const int blockY = static_cast<int>(i) / blocksPerRow;
		for (int y = 0; y < 4; ++y) {
			for (int x = 0; x < 4; ++x) {
				const int px = 4 * blockX + x;
				const int py = 4 * blockY + y;
				// Levels smaller than a block (none of the nine) would spill over the row.
				if (px >= size || py >= size)
					continue;
				const unsigned code = (codes >> (2 * (4 * y + x))) & 3u;
				imgbuf[static_cast<size_t>(py) * static_cast<size_t>(size) + static_cast<size_t>(px)] = palette[code];
			}
		}
	}
}

uint16_t* GetMinimapQMF(const std::string& mapFile, int mipLevel)
{
	CQMFMapFile file(mapFile);
	// An offset inside the header is a map file written without a minimap (0,
	// as a rule): decoding from there would hand out the header as a picture.
	if (file.GetHeader().minimapOffset < QMFHeaderBytes)
		throw content_error("the map file " + mapFile + " holds no minimap");
	std::vector<uint8_t> blocks;
	const int32_t size = file.ReadMinimap(blocks, static_cast<unsigned>(mipLevel));
	DecodeDxt1(blocks, size);
	file.Close();
	return imgbuf.data();
}

/// The header value, unless the map's configuration sets "qmf" key.
float MapHeightBound(const char* mapName, const char* key, float QMFHeader::*field)
{
	CheckInit();
	const std::string name = Text(mapName);
	const std::string mapFile = GetMapFile(name);
	ScopedMapLoader loader(name, mapFile);
	CQMFMapFile file(mapFile);
	MapParser parser(mapFile);
	const LuaTable qmf = parser.GetRoot().SubTable("qmf");
	const float value = qmf.KeyExists(key) ? qmf.Get(key, 0.0f) : file.GetHeader().*field;
	file.Close();
	return value;
}

/// The 16-bit heights into a destination the client may not have aligned.
int ReadHeights(CQMFMapFile& file, uint8_t* data)
{
	MapBitmapInfo info{};
	file.GetInfoMapSize("height", &info);
	std::vector<uint16_t> heights(static_cast<size_t>(info.width) * static_cast<size_t>(info.height));
	if (!file.ReadInfoMap("height", heights.data()))
		return 0;
	std::memcpy(data, heights.data(), heights.size() * sizeof(uint16_t));
	return 1;
}

/// Copies the high byte of each height into an 8-bit destination.
int ReadHeightsAsBytes(CQMFMapFile& file, uint8_t* data)
{
	MapBitmapInfo info{};
	file.GetInfoMapSize("height", &info);
	const int64_t cells = static_cast<int64_t>(info.width) * info.height;
	if (cells <= 0)
		return -1;
	std::vector<uint16_t> heights(static_cast<size_t>(cells));
	if (!file.ReadInfoMap("height", heights.data()))
		return -1;
	for (size_t i = 0; i < heights.size(); ++i)
		data[i] = static_cast<uint8_t>(heights[i] >> 8);
	return 1;
}
} // namespace

std::string GetMapFile(const std::string& mapName)
{
	const std::string mapFile = archiveScanner->MapNameToMapFile(mapName);
	if (mapFile == mapName)
		throw std::invalid_argument("Could not find a map named \"" + mapName + "\"");
	return mapFile;
}

ScopedMapLoader::ScopedMapLoader(const std::string& mapName, const std::string& mapFile)
    : oldHandler(CVFSHandler::GetGlobalInstance())
{
	if (!autoUnLoadmap)
		return;
	if (CFileHandler::FileExists(mapFile, "rMmeb"))
		return;

	auto* vfs = new CVFSHandler("ScopedMapLoaderVFS");
	vfs->ReserveArchives(false);
	CVFSHandler::SetGlobalInstance(vfs);
	try {
		vfs->AddArchiveWithDeps(mapName, false);
	} catch (...) {
		CVFSHandler::FreeGlobalInstance();
		CVFSHandler::SetGlobalInstance(oldHandler);
		throw;
	}
}

ScopedMapLoader::~ScopedMapLoader()
{
	if (!autoUnLoadmap || CVFSHandler::GetGlobalInstance() == oldHandler)
		return;
	CVFSHandler::FreeGlobalInstance();
	CVFSHandler::SetGlobalInstance(oldHandler);
}
} // namespace marovine

using namespace marovine;

extern "C" {
MAROVINE_API uint16_t* GetMinimap(const char* mapName, int mipLevel)
{
	return Guarded("GetMinimap", static_cast<uint16_t*>(nullptr), [mapName, mipLevel]() -> uint16_t* {
		CheckInit();
		_CheckNullOrEmpty(mapName, "mapName");
		if (static_cast<unsigned>(mipLevel) > MaxMipLevel)
			throw std::out_of_range("Miplevel must be between 0 and 8 (inclusive) in GetMinimap.");

		const std::string mapFile = GetMapFile(mapName);
		ScopedMapLoader loader(mapName, mapFile);
		const std::string extension = FileSystem::GetExtensionLowerCase(mapFile);
		if (extension == "qmf")
			return GetMinimapQMF(mapFile, mipLevel);
		if (extension == "qm3")
			throw content_error("QM3 maps are no longer supported as of Tarnel 95.0");
		return nullptr;
	});
}

MAROVINE_API int GetInfoMapSize(const char* mapName, const char* name, int* width, int* height)
{
	const auto zeroSizes = [width, height] {
		if (width != nullptr)
			*width = 0;
		if (height != nullptr)
			*height = 0;
	};
	return Guarded(
	    "GetInfoMapSize", -1,
	    [mapName, name, width, height] {
		    CheckInit();
		    _CheckNullOrEmpty(mapName, "mapName");
		    _CheckNullOrEmpty(name, "name");
		    _CheckNull(width, "width");
		    _CheckNull(height, "height");
		    const std::string mapFile = GetMapFile(mapName);
		    ScopedMapLoader loader(mapName, mapFile);
		    CQMFMapFile file(mapFile);
		    MapBitmapInfo info{};
		    file.GetInfoMapSize(name, &info);
		    *width = info.width;
		    *height = info.height;
		    file.Close();
		    return info.width * info.height;
	    },
	    zeroSizes);
}

MAROVINE_API int GetInfoMap(const char* mapName, const char* name, uint8_t* data, int typeHint)
{
	return Guarded("GetInfoMap", -1, [mapName, name, data, typeHint] {
		CheckInit();
		_CheckNullOrEmpty(mapName, "mapName");
		_CheckNullOrEmpty(name, "name");
		_CheckNull(data, "data");
		const std::string mapFile = GetMapFile(mapName);
		ScopedMapLoader loader(mapName, mapFile);
		CQMFMapFile file(mapFile);
		const std::string layer(name);
		int result = -1;
		if (layer == "height" && typeHint == 2)
			result = ReadHeights(file, data);
		else if (layer == "height" && typeHint == 1)
			result = ReadHeightsAsBytes(file, data);
		else if (typeHint == 1)
			result = file.ReadInfoMap(layer, data) ? 1 : 0;
		else if (typeHint == 2)
			throw content_error("converting from 8 bits per pixel to 16 bits per pixel is unsupported");
		file.Close();
		return result;
	});
}

MAROVINE_API float GetMapMinHeight(const char* mapName)
{
	return Guarded("GetMapMinHeight", 0.0f,
	               [mapName] { return MapHeightBound(mapName, "minHeight", &QMFHeader::minHeight); });
}

MAROVINE_API float GetMapMaxHeight(const char* mapName)
{
	return Guarded("GetMapMaxHeight", 0.0f,
	               [mapName] { return MapHeightBound(mapName, "maxHeight", &QMFHeader::maxHeight); });
}
} // extern "C"
