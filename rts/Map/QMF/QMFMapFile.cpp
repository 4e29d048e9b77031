/*
 * Opens a map file, validates it and hands out its parts. Open reads the header and checks it
 * before the sections, because the section sizes are computed from the map size in it. Later reads
 * of height, type and metal rely on those checks; the grass map and the features are located and
 * checked when asked for. The section readers share one file handler and its position, so they
 * seek before reading. Features take two calls: ReadFeatureInfo without arguments fills the type
 * names and the start offset that the other overload needs.
 */
#include "Map/QMF/QMFMapFile.h"

#include "Map/MapPaths.h"
#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigVariable.h"
#include "System/Exceptions.h"
#include "System/Log/ILog.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <fmt/format.h>

CONFIG(int, MaxMapSizeSquares)
    .defaultValue(8192)
    .minimumValue(128)
    .maximumValue(16384)
    .description("Largest map width or depth, in height-map squares (8 world units each), that map files and the "
                 "blank map generator may have; larger maps are refused before anything is allocated.");

namespace {
constexpr int32_t MapSizeStep = 128;

int32_t ReadInt(CFileHandler& file)
{
	return QMFReadInt(file);
}

float ReadFloat(CFileHandler& file)
{
	// The four bytes are the bit pattern of a float: 0x3F800000 gives 1.0. A numeric conversion
	// would give 1065353216 instead.
	return std::bit_cast<float>(QMFReadInt(file));
}

/// Sizes of the minimap level `level` (edge 1024 >> level) in bytes.
int64_t MinimapLevelBytes(unsigned level)
{
	const int64_t edge = 1024 >> level;
	// DXT1 stores 4x4 texels in 8 bytes, and a smaller edge still takes a whole block: edge 1024
	// gives 256 * 256 * 8 = 524288 bytes, edge 2 gives 8.
	const int64_t blocks = (edge + 3) / 4;
	return blocks * blocks * 8;
}
} // namespace

int32_t QMFDecodeInt(const uint8_t* bytes)
{
	// Widened to unsigned first so that a high byte of 0x80 or more can be shifted without signed
	// overflow. Bytes 00 04 00 00 give 1024, four FF bytes give -1.
	return static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
	                            (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24));
}

int32_t QMFReadInt(CFileHandler& file)
{
	uint8_t bytes[4] = {0, 0, 0, 0};
	file.Read(bytes, 4);
	return QMFDecodeInt(bytes);
}

CQMFMapFile::CQMFMapFile(const std::string& mapFileName)
{
	Open(mapFileName);
}

int32_t CQMFMapFile::GetMaxMapSize()
{
	if (configHandler == nullptr)
		return cfgdataMaxMapSizeSquares.defaultValue.Get();
	return configHandler->Get<int>("MaxMapSizeSquares");
}

void CQMFMapFile::Open(const std::string& mapFileName)
{
	// Drops the previous map's header and feature tables, so a throw further down cannot leave
	// them beside the new name.
	Close();
	fileName = mapFileName;

	// the name comes from the map archive's own info: it may only name content
	if (IsContainedMapPath(mapFileName))
		ifs.Open(mapFileName, "rMmeb");
	// Also catches a name refused above, which is reported as one that could not be opened.
	if (!ifs.FileExists())
		throw content_error(fmt::format("[QMFMapFile::{}] could not open \"{}\"", "Open", mapFileName));

	ReadMapHeader(header, ifs);
	CheckHeader();
	CheckSections();
}

void CQMFMapFile::Close()
{
	ifs.Close();
	header = QMFHeader{};
	featureHeader = MapFeatureHeader{};
	featureTypes.clear();
	featureFileOffset = 0;
}

void CQMFMapFile::CheckHeader() const
{
	if (std::memcmp(header.magic, QMFMagic, sizeof(QMFMagic)) != 0 || header.version != 1 || header.tileSize != 32 ||
	    header.texelsPerSquare != 8 || header.squareSize != 8) {
		throw content_error(fmt::format("[QMFMapFile::{}] corrupt header for \"{}\" (v={} ts={} tps={} ss={})", "Open",
		                                fileName, header.version, header.tileSize, header.texelsPerSquare,
		                                header.squareSize));
	}

	// Every section size follows from these two; the texture blocks and the tile
	// index need whole multiples of 128, and the limit keeps the sizes allocatable.
	const int32_t maxSize = GetMaxMapSize();
	// 1024 passes as 8 * 128; 1000 leaves 104 and fails. The test for size <= 0 is needed because
	// 0 and -128 are multiples of 128 too.
	const auto badSize = [&](int32_t size) { return size <= 0 || size % MapSizeStep != 0 || size > maxSize; };
	if (badSize(header.mapx) || badSize(header.mapy)) {
		throw content_error(fmt::format("[QMFMapFile::{}] bad map size in \"{}\" (mapx={} mapy={}): each must be a "
		                                "positive multiple of {} and at most {} (setting MaxMapSizeSquares)",
		                                "Open", fileName, header.mapx, header.mapy, MapSizeStep, maxSize));
	}
	// Finite bounds far apart still overflow the scale of the 16-bit samples, and every
	// height with it.
	if (!std::isfinite(header.minHeight) || !std::isfinite(header.maxHeight) ||
	    !std::isfinite(header.maxHeight - header.minHeight)) {
		throw content_error(
		    fmt::format("[QMFMapFile::{}] non-finite height range in \"{}\" (minHeight={} maxHeight={})", "Open",
		                fileName, header.minHeight, header.maxHeight));
	}
}

void CQMFMapFile::CheckSection(const char* what, int64_t offset, int64_t bytes) const
{
	// Compares bytes with the room left after offset rather than adding the two, so no sum can
	// overflow; testing offset <= FileSize first keeps the difference from going negative. In a
	// file of 1000 bytes, 100 bytes at 900 pass and 101 throw.
	if (offset >= 0 && bytes >= 0 && offset <= ifs.FileSize() && bytes <= ifs.FileSize() - offset)
		return;
	throw content_error(fmt::format("[QMFMapFile::{}] {} section of \"{}\" at offset {} ({} bytes) lies outside the "
	                                "file of {} bytes",
	                                "Open", what, fileName, offset, bytes, ifs.FileSize()));
}

void CQMFMapFile::CheckSections() const
{
	// InfoMapBytes counts cells; height samples take two bytes each, type and metal one.
	CheckSection("height-map", header.heightMapOffset, InfoMapBytes("height") * 2);
	CheckSection("type-map", header.typeMapOffset, InfoMapBytes("type"));
	CheckSection("metal-map", header.metalMapOffset, InfoMapBytes("metal"));
	// Only the two int32 counts at the start are checked here, for tiles and features alike; the
	// length of what follows depends on them.
	CheckSection("tile", header.tilesOffset, 8);
	CheckSection("feature", header.featuresOffset, 8);
	// the minimap alone may end early: generated maps carry none
	CheckSection("minimap", header.minimapOffset, 0);
}

// The order of the reads is the layout of the file, each field following the last without seeking,
// so fields cannot be reordered or left out.
void CQMFMapFile::ReadMapHeader(QMFHeader& header, CFileHandler& file)
{
	file.Read(header.magic, sizeof(header.magic));
	header.version = ReadInt(file);
	header.mapId = ReadInt(file);
	header.mapx = ReadInt(file);
	header.mapy = ReadInt(file);
	header.squareSize = ReadInt(file);
	header.texelsPerSquare = ReadInt(file);
	header.tileSize = ReadInt(file);
	header.minHeight = ReadFloat(file);
	header.maxHeight = ReadFloat(file);
	header.heightMapOffset = ReadInt(file);
	header.typeMapOffset = ReadInt(file);
	header.tilesOffset = ReadInt(file);
	header.minimapOffset = ReadInt(file);
	header.metalMapOffset = ReadInt(file);
	header.featuresOffset = ReadInt(file);
	header.numExtraHeaders = ReadInt(file);
}

void CQMFMapFile::ReadMapTileHeader(MapTileHeader& header, CFileHandler& file)
{
	header.numTileFiles = ReadInt(file);
	header.numTiles = ReadInt(file);
}

void CQMFMapFile::ReadMapTileFileHeader(TileFileHeader& header, CFileHandler& file)
{
	std::memset(header.magic, 0, sizeof(header.magic));
	file.Read(header.magic, sizeof(header.magic));
	header.version = ReadInt(file);
	header.numTiles = ReadInt(file);
	header.tileSize = ReadInt(file);
	header.comprType = ReadInt(file);
}

void CQMFMapFile::ReadMapFeatureHeader(MapFeatureHeader& header, CFileHandler& file)
{
	header.numFeatureTypes = ReadInt(file);
	header.numFeatures = ReadInt(file);
}

void CQMFMapFile::ReadMapFeatureStruct(MapFeatureStruct& feature, CFileHandler& file)
{
	feature.featureType = ReadInt(file);
	feature.xpos = ReadFloat(file);
	feature.ypos = ReadFloat(file);
	feature.zpos = ReadFloat(file);
	feature.rotation = ReadFloat(file);
	feature.reserved = ReadFloat(file);
}

void CQMFMapFile::ReadSection(int64_t offset, void* data, int64_t bytes)
{
	ifs.Seek(offset);
	ifs.Read(data, bytes);
}

void CQMFMapFile::ReadHeightmap(uint16_t* heightmap)
{
	const int64_t count = InfoMapBytes("height");
	std::vector<uint8_t> raw(count * 2);
	ReadSection(header.heightMapOffset, raw.data(), count * 2);
	// Built from single bytes, so the result does not depend on the machine's byte order: 0x34,
	// 0x12 give 0x1234.
	for (int64_t i = 0; i < count; ++i)
		heightmap[i] = static_cast<uint16_t>(raw[i * 2] | (raw[i * 2 + 1] << 8));
}

// The synced array is computed and the unsynced one copied from it, so both start identical. With
// scale 0.5 and base 10, sample 4 becomes 12.
void CQMFMapFile::ReadHeightmap(float* sHeightMap, float* uHeightMap, float base, float scale)
{
	const int64_t count = InfoMapBytes("height");
	std::vector<uint16_t> samples(count);
	ReadHeightmap(samples.data());

	// two roundings, the product's and the sum's, as on every machine
	for (int64_t i = 0; i < count; ++i) {
		const float scaled = static_cast<float>(samples[i]) * scale;
		sHeightMap[i] = scaled + base;
	}
	if (uHeightMap != nullptr)
		std::copy(sHeightMap, sHeightMap + count, uHeightMap);
}

int64_t CQMFMapFile::ReadMinimap(void* data)
{
	ifs.Seek(header.minimapOffset);
	return ifs.Read(data, QMFMinimapBytes);
}

int32_t CQMFMapFile::ReadMinimap(std::vector<uint8_t>& data, unsigned level)
{
	level = std::min(level, 9u);

	int64_t start = header.minimapOffset;
	// Levels lie one after another, largest first: level 2 starts 524288 + 131072 = 655360 bytes
	// after the minimap offset.
	for (unsigned larger = 0; larger < level; ++larger)
		start += MinimapLevelBytes(larger);

	const int64_t bytes = MinimapLevelBytes(level);
	data.assign(bytes, 0);
	// A minimap cut short or absent leaves the zeros from assign in place.
	if (start < ifs.FileSize()) {
		ifs.Seek(start);
		ifs.Read(data.data(), bytes);
	}
	return 1024 >> level;
}

// Heights sit on the corners of squares, hence one more per axis. For mapx = 512 and mapy = 256:
// height 513 x 257, metal and type 256 x 128, grass 128 x 64. CheckHeader's multiple of 128 makes
// the divisions exact.
void CQMFMapFile::GetInfoMapSize(const std::string& name, MapBitmapInfo* info) const
{
	if (name == "height") {
		*info = {header.mapx + 1, header.mapy + 1};
	} else if (name == "grass") {
		*info = {header.mapx / 4, header.mapy / 4};
	} else if (name == "metal" || name == "type") {
		*info = {header.mapx / 2, header.mapy / 2};
	} else {
		*info = {0, 0};
	}
}

int64_t CQMFMapFile::InfoMapBytes(const std::string& name) const
{
	MapBitmapInfo info{};
	GetInfoMapSize(name, &info);
	return static_cast<int64_t>(info.width) * info.height;
}

bool CQMFMapFile::ReadInfoMap(const std::string& name, void* data)
{
	if (name == "height") {
		ReadHeightmap(static_cast<uint16_t*>(data));
		return true;
	}
	if (name == "grass")
		return ReadGrassMap(data);
	if (name == "metal") {
		ReadSection(header.metalMapOffset, data, InfoMapBytes(name));
		return true;
	}
	if (name == "type") {
		ReadSection(header.typeMapOffset, data, InfoMapBytes(name));
		return true;
	}
	return false;
}

// Walks the chain of extra headers that starts right after the main header. Each begins with its
// size and type, and the size includes those two fields, so a 12-byte header at 80 puts the next
// at 92. The first one of the grass type holds the offset of the grass map and ends the search.
bool CQMFMapFile::ReadGrassMap(void* data)
{
	constexpr int64_t ExtraHeaderFieldsBytes = 8;
	int64_t pos = QMFHeaderBytes;

	for (int32_t i = 0; i < header.numExtraHeaders; ++i) {
		CheckSection("extra-header", pos, ExtraHeaderFieldsBytes);
		ifs.Seek(pos);
		const int32_t size = ReadInt(ifs);
		const int32_t type = ReadInt(ifs);

		if (type == QMFExtraHeaderGrass) {
			CheckSection("grass extra-header", pos + ExtraHeaderFieldsBytes, 4);
			const int32_t grassOffset = ReadInt(ifs);
			const int64_t grassBytes = InfoMapBytes("grass");
			// Checked here because Open does not look at the extra headers; a failure throws
			// before data is written.
			CheckSection("grass-map", grassOffset, grassBytes);
			ReadSection(grassOffset, data, grassBytes);
			return true;
		}

		// a size below the two fields would make the scan stand still or run backwards
		if (size < ExtraHeaderFieldsBytes)
			throw content_error(
			    fmt::format("[QMFMapFile::{}] extra-header {} of \"{}\" (type {}) has size {}, below {}",
			                "ReadGrassMap", i, fileName, type, size, ExtraHeaderFieldsBytes));
		CheckSection("extra-header", pos, size);
		pos += size;
	}
	return false;
}

void CQMFMapFile::ReadFeatureInfo()
{
	ifs.Seek(header.featuresOffset);
	ReadMapFeatureHeader(featureHeader, ifs);

	// sign-extended, so a negative count shows as a huge excess
	const uint64_t numTypes = static_cast<uint64_t>(static_cast<int64_t>(featureHeader.numFeatureTypes));
	if (numTypes > QMFMaxFeatureTypes) {
		throw content_error(fmt::format("[QMFMapFile::{}] {} excess feature-types defined\n", "ReadFeatureInfo",
		                                numTypes - QMFMaxFeatureTypes));
	}

	// The zeroed slots are one character longer than the longest name kept, so each name ends in
	// NUL without one being written.
	featureTypes.assign(numTypes, {});
	for (auto& name : featureTypes)
		ReadFeatureTypeName(name.data());
	// Names vary in length, so the start of the placements is known only once all of them have
	// been read.
	featureFileOffset = ifs.GetPos();

	const int64_t bytesLeft = ifs.FileSize() - featureFileOffset;
	if (featureHeader.numFeatures < 0 ||
	    static_cast<int64_t>(featureHeader.numFeatures) * QMFFeatureStructBytes > bytesLeft) {
		throw content_error(fmt::format(
		    "[QMFMapFile::{}] \"{}\" declares {} features, its last {} bytes hold at most {}", "ReadFeatureInfo",
		    fileName, featureHeader.numFeatures, bytesLeft, bytesLeft / QMFFeatureStructBytes));
	}
}

void CQMFMapFile::ReadFeatureTypeName(char* name)
{
	const auto readChar = [this]() {
		char c = 0;
		if (ifs.Read(&c, 1) != 1)
			throw content_error(fmt::format("[QMFMapFile::{}] feature-type names of \"{}\" run past its end",
			                                "ReadFeatureInfo", fileName));
		return c;
	};

	for (int32_t n = 0; n < QMFFeatureNameChars; ++n) {
		const char c = readChar();
		if (c == 0)
			return;
		name[n] = c;
	}
	// A name of exactly 31 characters still owns its NUL; the rest of a longer
	// one starts the next name.
	if (ifs.GetPos() < ifs.FileSize() && readChar() != 0)
		ifs.Seek(ifs.GetPos() - 1);
}

int32_t CQMFMapFile::ReadFeatureInfo(MapFeatureInfo* features)
{
	ifs.Seek(featureFileOffset);

	int32_t stored = 0;
	int32_t skipped = 0;
	const int32_t numTypes = static_cast<int32_t>(featureTypes.size());
	for (int32_t i = 0; i < featureHeader.numFeatures; ++i) {
		MapFeatureStruct mfs{};
		ReadMapFeatureStruct(mfs, ifs);
		// The placement has been read in full by now, so skipping it leaves the handler at the
		// next one. Kept entries are packed, and stored can fall behind i.
		if (mfs.featureType < 0 || mfs.featureType >= numTypes) {
			skipped += 1;
			continue;
		}
		features[stored++] = {float3(mfs.xpos, mfs.ypos, mfs.zpos), mfs.featureType, mfs.rotation};
	}

	if (skipped > 0) {
		LOG_L(L_WARNING, "[QMFMapFile::%s] skipped %d features of \"%s\" whose type is not in [0, %d)",
		      "ReadFeatureInfo", skipped, fileName.c_str(), numTypes);
	}
	return stored;
}

const char* CQMFMapFile::GetFeatureTypeName(int typeID) const
{
	if (typeID < 0 || typeID >= static_cast<int>(featureTypes.size()))
		return "";
	// Points into featureTypes, so it is valid only until the next Open, Close or ReadFeatureInfo
	// without arguments.
	return featureTypes[typeID].data();
}
