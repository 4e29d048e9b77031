/*
 * Builds map and tile files byte by byte, mounts them in a fresh global VFS and loads maps from
 * them for the tests. WriteQMF appends the sections behind a blank header, notes where each
 * begins, and patches the header at the end; the Put and Get helpers then let a test alter or read
 * single fields. The fixtures share process-wide state: Mount replaces the global VFS, and LoadMap
 * sets `mapInfo` and `readMap`. A loaded map is dropped before the VFS under it is replaced or
 * freed.
 */
#include "MapTestUtil.h"

#include "Map/MapInfo.h"
#include "Map/ReadMap.h"

#include "LuaHosting/LuaMemPool.h"
#include "System/Exceptions.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <filesystem>

namespace {
// Writes the lowest byte first whatever the host's byte order, so 0x01020304 becomes 04 03 02 01.
// Shifting the unsigned copy avoids sign extension for negative values.
void AppendInt(std::string& out, int32_t value)
{
	const uint32_t bits = static_cast<uint32_t>(value);
	for (int shift = 0; shift < 32; shift += 8)
		out += static_cast<char>(bits >> shift);
}

void AppendFloat(std::string& out, float value)
{
	AppendInt(out, std::bit_cast<int32_t>(value));
}

// Writes exactly `count` elements: a short or empty vector is padded with zeros and a long one is
// cut, so a section keeps the size its map dimensions call for. Element width selects the branch,
// with low byte first in each.
template <typename T> void AppendBytes(std::string& out, const std::vector<T>& values, size_t count)
{
	for (size_t i = 0; i < count; ++i) {
		const T v = i < values.size() ? values[i] : T(0);
		if constexpr (sizeof(T) == 1) {
			out += static_cast<char>(v);
		} else if constexpr (sizeof(T) == 2) {
			out += static_cast<char>(v & 0xFF);
			out += static_cast<char>(v >> 8);
		} else {
			AppendInt(out, static_cast<int32_t>(v));
		}
	}
}
} // namespace

// Overwrites four bytes in place, so later positions stay put. `pos + 4` must lie within the
// string; nearer the end, the replacement would lengthen it.
void PutInt(std::string& bytes, int64_t pos, int32_t value)
{
	std::string four;
	AppendInt(four, value);
	bytes.replace(pos, 4, four);
}

void PutFloat(std::string& bytes, int64_t pos, float value)
{
	PutInt(bytes, pos, std::bit_cast<int32_t>(value));
}

int32_t GetInt(const std::string& bytes, int64_t pos)
{
	uint32_t v = 0;
	// Runs from the highest byte down, undoing AppendInt. The cast to uint8_t matters where char
	// is signed: a byte of 0xFF would otherwise spread ones over the upper bits.
	for (int i = 3; i >= 0; --i)
		v = (v << 8) | static_cast<uint8_t>(bytes[pos + i]);
	return static_cast<int32_t>(v);
}

// Other exception types pass through to the caller, so an unexpected kind of failure is not
// mistaken for a content error.
std::string ContentErrorOf(const std::function<void()>& body)
{
	try {
		body();
		return "";
	} catch (const content_error& e) {
		return e.what();
	}
}

void ExpectEditErrors(const std::string& good, const std::vector<SFieldEdit>& edits,
                      const std::function<std::string(const std::string&)>& errorOf)
{
	for (const SFieldEdit& edit : edits) {
		SCOPED_TRACE(edit.why);
		// Starts from the good bytes again, so an edit never adds to the one before it.
		std::string bytes = good;
		PutInt(bytes, edit.pos, edit.value);
		const std::string error = errorOf(bytes);
		// Needs its own branch because find("") succeeds on any text, which would let an unwanted
		// error pass.
		if (*edit.error == '\0')
			EXPECT_EQ(error, "");
		else
			EXPECT_NE(error.find(edit.error), std::string::npos) << error;
	}
}

SQMFFile WriteQMF(const SQMFSpec& spec)
{
	const size_t w = spec.mapx;
	const size_t d = spec.mapy;
	SQMFFile file;
	std::string& out = file.bytes;
	// Reserves the header first, so `out.size()` is from here on the absolute file position that
	// the offset fields need.
	out.assign(QMFHeaderBytes, '\0');

	const int32_t numExtra = static_cast<int32_t>(spec.otherExtraHeaders.size()) + (spec.grassMap ? 1 : 0);
	for (const auto& [type, data] : spec.otherExtraHeaders) {
		// The stored size counts the two int fields too: 5 bytes of data give 13.
		AppendInt(out, static_cast<int32_t>(8 + data.size()));
		AppendInt(out, type);
		out += data;
	}
	int64_t grassOffsetPos = -1;
	if (spec.grassMap) {
		AppendInt(out, 12);
		AppendInt(out, QMFExtraHeaderGrass);
		grassOffsetPos = static_cast<int64_t>(out.size());
		AppendInt(out, 0);
		// The offset points just behind its own field, a position known once the placeholder is in
		// place. The grass bytes must therefore follow directly.
		PutInt(out, grassOffsetPos, static_cast<int32_t>(out.size()));
		AppendBytes(out, *spec.grassMap, (w / 4) * (d / 4));
	}

	QMFHeader& h = file.header;
	h.heightMapOffset = static_cast<int32_t>(out.size());
	// Heights are per corner, hence one more than the squares each way: a 128 x 128 map has 129 *
	// 129 samples of two bytes, 33282 bytes. Type and metal cells cover 2 x 2 squares, so those
	// sections hold 64 * 64 bytes.
	AppendBytes(out, spec.heights, (w + 1) * (d + 1));
	h.typeMapOffset = static_cast<int32_t>(out.size());
	AppendBytes(out, spec.typeMap, (w / 2) * (d / 2));
	h.metalMapOffset = static_cast<int32_t>(out.size());
	AppendBytes(out, spec.metalMap, (w / 2) * (d / 2));

	h.tilesOffset = static_cast<int32_t>(out.size());
	int32_t numTiles = 0;
	for (const auto& entry : spec.tileFiles)
		numTiles += entry.first;
	// The file count and the tile total precede the entries, so the total is summed beforehand.
	AppendInt(out, static_cast<int32_t>(spec.tileFiles.size()));
	AppendInt(out, numTiles);
	file.tileEntriesAt = static_cast<int64_t>(out.size());
	for (const auto& [count, name] : spec.tileFiles) {
		AppendInt(out, count);
		out += name;
		out += '\0';
	}
	AppendBytes(out, spec.tileIndices, (w / 4) * (d / 4));

	h.featuresOffset = static_cast<int32_t>(out.size());
	AppendInt(out, static_cast<int32_t>(spec.featureTypes.size()));
	AppendInt(out, static_cast<int32_t>(spec.features.size()));
	file.featureNamesAt = static_cast<int64_t>(out.size());
	for (const std::string& name : spec.featureTypes) {
		out += name;
		out += '\0';
	}
	for (const MapFeatureStruct& f : spec.features) {
		AppendInt(out, f.featureType);
		for (const float v : {f.xpos, f.ypos, f.zpos, f.rotation, f.reserved})
			AppendFloat(out, v);
	}

	h.minimapOffset = static_cast<int32_t>(out.size());
	out += spec.minimap;

	std::memcpy(h.magic, QMFMagic, sizeof(QMFMagic));
	h.version = 1;
	h.mapx = spec.mapx;
	h.mapy = spec.mapy;
	h.squareSize = 8;
	h.texelsPerSquare = 8;
	h.tileSize = 32;
	h.minHeight = spec.minHeight;
	h.maxHeight = spec.maxHeight;
	h.numExtraHeaders = numExtra;

	// Relies on QMFMagic being 16 bytes long; another length would shift all that follows.
	out.replace(0, 16, std::string(QMFMagic, sizeof(QMFMagic)));
	// Listed in file order, four bytes apart from Version at 16: mapx is third and lands at 24,
	// tileSize is seventh and lands at 40.
	const int32_t fields[] = {h.version, h.mapId, h.mapx, h.mapy, h.squareSize, h.texelsPerSquare, h.tileSize};
	for (size_t i = 0; i < std::size(fields); ++i)
		PutInt(out, QMFField::Version + 4 * static_cast<int64_t>(i), fields[i]);
	PutFloat(out, QMFField::MinHeight, h.minHeight);
	PutFloat(out, QMFField::MaxHeight, h.maxHeight);
	// This order is the header's, not the order in which the sections were written: the metal map
	// offset comes fifth, at 52 + 16 = 68, though its data precedes the tiles.
	const int32_t offsets[] = {h.heightMapOffset, h.typeMapOffset,  h.tilesOffset,    h.minimapOffset,
	                           h.metalMapOffset,  h.featuresOffset, h.numExtraHeaders};
	for (size_t i = 0; i < std::size(offsets); ++i)
		PutInt(out, QMFField::HeightMapOffset + 4 * static_cast<int64_t>(i), offsets[i]);
	return file;
}

std::string WriteQMT(int32_t numTiles, uint8_t fill)
{
	std::string out(QMTMagic, sizeof(QMTMagic));
	for (const int32_t v : {1, numTiles, 32, 1})
		AppendInt(out, v);
	for (int32_t t = 0; t < numTiles; ++t)
		out.append(QMTTileBytes, static_cast<char>(fill + t));
	return out;
}

CMapContentTest::CMapContentTest()
{
	LuaMemPool::KillStatic();
	LuaMemPool::InitStatic(true);
}

CMapContentTest::~CMapContentTest()
{
	CVFSHandler::FreeGlobalInstance();
	LuaMemPool::KillStatic();
}

// The counter rises with each call and is not reset by Mount, so repeated mounts in one test get
// new archive and file names: "Map 1", "map2.qdd", and so on.
std::string CMapContentTest::NextName(const char* kind)
{
	return std::string(kind) + std::to_string(++archiveCount);
}

void CMapContentTest::Mount(const std::map<std::string, std::string>& mapFiles,
                            const std::map<std::string, std::string>& gameFiles, bool withMapHelper)
{
	CVFSHandler::FreeGlobalInstance();
	auto* vfs = new CVFSHandler();
	CVFSHandler::SetGlobalInstance(vfs);

	const std::string mapName = NextName("Map ");
	AddDirArchive({NextName("map") + ".qdd", mapName, 3, {}}, mapFiles);
	vfs->AddArchive(mapName, false);

	if (!gameFiles.empty()) {
		const std::string gameName = NextName("Game ");
		AddDirArchive({NextName("game") + ".qdd", gameName, 1, {}}, gameFiles);
		vfs->AddArchive(gameName, false);
	}
	// `baseFiles` stays set between mounts, so one SetBaseFiles call serves later Mount calls as
	// well.
	if (!baseFiles.empty()) {
		const std::string baseName = NextName("Base ");
		AddDirArchive({NextName("base") + ".qdd", baseName, 4, {}}, baseFiles);
		vfs->AddArchive(baseName, false);
	}
	if (withMapHelper) {
		// the repository's own base content folder, mounted as a directory archive
		const std::string fileName = NextName("maphelper") + ".qdd";
		std::filesystem::copy(std::string(TARNEL_TEST_DATA_DIR) + "/../../cont/base/maphelper", ArchiveDir() + fileName,
		                      std::filesystem::copy_options::recursive);
		const std::string helperName = NextName("Map Helper v");
		Register({fileName, helperName, 4, {}});
		vfs->AddArchive(helperName, false);
	}
}

CLoadedMapTest::~CLoadedMapTest()
{
	// Must happen here: the base destructor, which runs next, frees the VFS and the Lua pool.
	UnloadMap();
}

void CLoadedMapTest::LoadMap(const SQMFSpec& spec, const std::string& config, const std::string& mapName)
{
	UnloadMap();
	Mount({{"maps/m.qmf", WriteQMF(spec).bytes}, {"mapinfo.lua", config}});
	info = std::make_unique<CMapInfo>("maps/m.qmf", mapName);
	// Set before the map is read, so the global map info is in place while CReadMap::LoadMap runs.
	mapInfo = info.get();
	readMap = CReadMap::LoadMap("maps/m.qmf", mapDrawing);
}

void CLoadedMapTest::UnloadMap()
{
	// The read map goes first, while `mapInfo` is still valid. Deleting null does nothing, so this
	// may be called repeatedly or with nothing loaded.
	delete readMap;
	readMap = nullptr;
	mapInfo = nullptr;
	info.reset();
}

SQMFSpec MakeMapSpec(int32_t mapx, int32_t mapy, const std::function<uint16_t(int, int)>& f, float minHeight,
                     float maxHeight)
{
	SQMFSpec spec;
	spec.mapx = mapx;
	spec.mapy = mapy;
	spec.minHeight = minHeight;
	spec.maxHeight = maxHeight;
	spec.heights.resize(size_t(mapx + 1) * size_t(mapy + 1));
	for (int z = 0; z <= mapy; ++z)
		for (int x = 0; x <= mapx; ++x)
			spec.heights[size_t(z) * (mapx + 1) + x] = f(x, z);
	return spec;
}
