// Reader of a map's tile section and its tile files (".qmt"): the DXT1 tiles
// of every tile file in entry order and the index map that places them. Every
// count and index is checked, so the tile store is never addressed beyond its
// tiles. Used by the terrain renderer while the map loads, on the loading
// thread. Unsynced.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CQMFMapFile;

struct SQMFTiles {
	/// Tiles over all tile files together, at least 1.
	int32_t numTiles = 0;
	/// numTiles tiles of 680 bytes; those of a missing tile file are 0xAA (red).
	std::vector<uint8_t> tileData;
	/// (mapx / 4) * (mapy / 4) tile indices, each in [0, numTiles).
	std::vector<int32_t> tileMap;
};

/// Reads the tile section of the open map file and its tile files. `mapx` and `mapy` are
/// the dimensions the map was set up with; `qmtFileNames` replace the map file's tile-file
/// names when there are exactly as many; `mapFileName` is the map file's path as the game
/// setup names it (tile files are looked up beside it, then by name alone). Indices outside
/// the tiles become 0 with one warning; anything else malformed throws content_error.
SQMFTiles ReadQMFTiles(CQMFMapFile& mapFile, int32_t mapx, int32_t mapy, const std::vector<std::string>& qmtFileNames,
                       const std::string& mapFileName);
