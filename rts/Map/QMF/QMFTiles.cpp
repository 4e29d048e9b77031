/*
 * Builds one contiguous store of DXT1 tiles and the index map that points into it. ReadQMFTiles
 * moves the map file's handle forward through the tile header, one count and name per tile file,
 * and the index map right behind the last name, so each entry must be consumed in full before the
 * next can be read. Each entry's tiles land at the running position curTile, which gives them
 * their tile numbers. Malformed data throws content_error, while a tile file that cannot be opened
 * only costs a warning and placeholder tiles.
 */
#include "Map/QMF/QMFTiles.h"

#include "Map/MapPaths.h"
#include "Map/QMF/QMFMapFile.h"
#include "System/Exceptions.h"
#include "System/FileSystem/FileSystem.h"
#include "System/Log/ILog.h"

#include <cstring>
#include <fmt/format.h>
#include <memory>

namespace {
constexpr const char* LoaderName = "LoadTiles";
constexpr int32_t MaxTileFileNameChars = 254;

/// Reads a NUL-terminated name, keeping at most 254 characters; false when the file ends first.
bool ReadTileFileName(CFileHandler& file, std::string& name)
{
	name.clear();
	for (char c = 0; file.Read(&c, 1) == 1;) {
		if (c == 0)
			return true;
		// Characters past the limit are dropped but still read, so the handle ends just behind the
		// NUL, where the next entry or the index map begins.
		if (name.size() < MaxTileFileNameChars)
			name += c;
	}
	return false;
}

/// The tile file beside the map file, else by its name alone; null when neither opens.
/// `triedPath` is the last path tried.
std::unique_ptr<CFileHandler> OpenTileFile(const std::string& mapFileName, const std::string& name,
                                           std::string& triedPath)
{
	for (const std::string& path : {FileSystem::GetDirectory(mapFileName) + name, name}) {
		triedPath = path;
		// names come from the map file or its configuration: only content may be named
		if (!IsContainedMapPath(path))
			continue;
		auto file = std::make_unique<CFileHandler>(path, "rMmeb");
		if (file->FileExists())
			return file;
	}
	return nullptr;
}

// The file's own numTiles is not compared with `count`: surplus tiles are ignored, and too few
// show up as a short read.
void ReadTileFile(CFileHandler& file, int entry, const std::string& path, int32_t count, uint8_t* tiles)
{
	TileFileHeader tfh{};
	CQMFMapFile::ReadMapTileFileHeader(tfh, file);

	if (std::memcmp(tfh.magic, QMTMagic, sizeof(QMTMagic)) != 0 || tfh.version != 1 || tfh.tileSize != 32 ||
	    tfh.comprType != 1) {
		// A foreign file may hold no NUL in these 16 bytes, so the length is bounded.
		const std::string magic(tfh.magic, strnlen(tfh.magic, sizeof(tfh.magic)));
		throw content_error(fmt::format("[QMFGroundTextures::{}] tile-file {} (path=\"{}\" magic=\"{}\" version={} "
		                                "tileSize={} comprType={}) does not match .qmt format",
		                                LoaderName, entry, path, magic, tfh.version, tfh.tileSize, tfh.comprType));
	}

	// In 64 bits, because 680 bytes a tile pass the int32 range from 3158065 tiles on.
	const int64_t bytes = static_cast<int64_t>(count) * QMTTileBytes;
	if (file.Read(tiles, bytes) != bytes) {
		throw content_error(fmt::format("[QMFGroundTextures::{}] tile-file {} (path=\"{}\") ends before the {} tiles "
		                                "the map file takes from it",
		                                LoaderName, entry, path, count));
	}
}

// Must run before the tile store is allocated, as numTiles sets its size. A 1024x512 map has 1024
// * 512 / 16 = 32768 index entries, so numTiles may be 1 to 32768.
void CheckTileHeader(const MapTileHeader& mth, int64_t tileCount, const std::string& mapFileName)
{
	// no tile may go unplaced in a valid map, so more tiles than index entries is corruption
	if (mth.numTileFiles < 0 || mth.numTiles < 1 || mth.numTiles > tileCount) {
		throw content_error(fmt::format("[QMFGroundTextures::{}] tile header of \"{}\" is out of range "
		                                "(numTileFiles={} numTiles={}; numTiles must lie in [1, {}])",
		                                LoaderName, mapFileName, mth.numTileFiles, mth.numTiles, tileCount));
	}
}

/// Zeroes every index outside [0, numTiles), with one warning.
void ClampTileIndices(std::vector<int32_t>& tileMap, int32_t numTiles, const std::string& mapFileName)
{
	int64_t outside = 0;
	for (int32_t& index : tileMap) {
		if (index >= 0 && index < numTiles)
			continue;
		// Tile 0 exists, since CheckTileHeader demands at least one tile.
		index = 0;
		outside += 1;
	}
	if (outside > 0) {
		LOG_L(L_WARNING, "[QMFGroundTextures::%s] %lld tile indices of \"%s\" outside [0, %d) set to 0", LoaderName,
		      static_cast<long long>(outside), mapFileName.c_str(), numTiles);
	}
}
} // namespace

SQMFTiles ReadQMFTiles(CQMFMapFile& mapFile, int32_t mapx, int32_t mapy, const std::vector<std::string>& qmtFileNames,
                       const std::string& mapFileName)
{
	const QMFHeader& header = mapFile.GetHeader();
	if (header.mapx != mapx || header.mapy != mapy) {
		throw content_error(
		    fmt::format("[QMFGroundTextures::{}] header.{{mapx={},mapy={}}} != mapDims.{{mapx={},mapy={}}}", LoaderName,
		                header.mapx, header.mapy, mapx, mapy));
	}

	CFileHandler& ifs = mapFile.GetFileHandler();
	ifs.Seek(header.tilesOffset);
	MapTileHeader mth{};
	CQMFMapFile::ReadMapTileHeader(mth, ifs);

	const int64_t tileCount = static_cast<int64_t>(header.mapx) * header.mapy / 16;
	if (tileCount < 1)
		throw content_error(fmt::format("[QMFGroundTextures::{}] qmfMap->tileCount={} <= 0", LoaderName, tileCount));
	CheckTileHeader(mth, tileCount, mapFileName);

	SQMFTiles tiles;
	tiles.numTiles = mth.numTiles;
	// Entries may add up to fewer than numTiles; the tiles left over then stay zero.
	tiles.tileData.assign(static_cast<size_t>(mth.numTiles) * QMTTileBytes, 0);

	// Names replace the file's by position, so they apply to all entries or to none.
	const bool useInfoNames = !qmtFileNames.empty() && qmtFileNames.size() == static_cast<size_t>(mth.numTileFiles);
	if (!qmtFileNames.empty() && !useInfoNames) {
		LOG_L(L_WARNING, "[QMFGroundTextures::%s] qmtFileNames.size()=%llu != tileHeader.numTileFiles=%d", LoaderName,
		      static_cast<unsigned long long>(qmtFileNames.size()), mth.numTileFiles);
	}

	int64_t curTile = 0;
	std::string fileName;
	for (int32_t entry = 0; entry < mth.numTileFiles; ++entry) {
		const int32_t count = QMFReadInt(ifs);
		// Keeps curTile <= numTiles, and with it every write inside tileData: with 900 of 1000
		// tiles taken, a count of 100 passes and 101 throws.
		if (!ReadTileFileName(ifs, fileName) || count < 0 || count > mth.numTiles - curTile) {
			throw content_error(fmt::format("[QMFGroundTextures::{}] tile-file entry {} of \"{}\" is cut off or takes "
			                                "{} tiles where {} of {} remain",
			                                LoaderName, entry, mapFileName, count, mth.numTiles - curTile,
			                                mth.numTiles));
		}

		const std::string& chosenName = useInfoNames ? qmtFileNames[entry] : fileName;
		uint8_t* entryTiles = tiles.tileData.data() + curTile * QMTTileBytes;
		std::string path;
		const std::unique_ptr<CFileHandler> tileFile = OpenTileFile(mapFileName, chosenName, path);
		if (tileFile == nullptr) {
			LOG_L(L_WARNING,
			      "[QMFGroundTextures::%s] could not find .qmt tile-file %d (\"%s\"; ALL %d SMALL TILES WILL BE MADE "
			      "RED)",
			      LoaderName, entry, path.c_str(), count);
			// In DXT1 this makes both block colours 0xAAAA and every pixel selector 2, their
			// average: red 21/31, green 21/63, blue 10/31, a dull red.
			std::memset(entryTiles, 0xAA, static_cast<size_t>(count) * QMTTileBytes);
		} else {
			ReadTileFile(*tileFile, entry, path, count, entryTiles);
		}
		// Advances for a missing file too, or the tiles of later entries would shift away from the
		// numbers the index map uses.
		curTile += count;
	}

	const int64_t indexBytes = tileCount * 4;
	// Tested before the allocation, so a truncated file throws here instead of leaving indices
	// unread.
	if (ifs.FileSize() - ifs.GetPos() < indexBytes) {
		throw content_error(fmt::format("[QMFGroundTextures::{}] tile index map of \"{}\" ({} bytes) runs past the end "
		                                "of the file",
		                                LoaderName, mapFileName, indexBytes));
	}
	std::vector<uint8_t> raw(indexBytes);
	ifs.Read(raw.data(), indexBytes);
	tiles.tileMap.resize(tileCount);
	for (int64_t i = 0; i < tileCount; ++i)
		tiles.tileMap[i] = QMFDecodeInt(&raw[i * 4]);
	ClampTileIndices(tiles.tileMap, tiles.numTiles, mapFileName);
	return tiles;
}
