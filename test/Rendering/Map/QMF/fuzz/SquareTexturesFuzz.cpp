// libFuzzer target of what reaches the square textures from outside: the tile
// store and tile map a map's tile section gives (any bytes, any indices) and the
// square copies Lua asks for (any square, size and levels). Every request the
// checks let through is assembled into a buffer of exactly the size its level
// takes, and every block goes through the DXT1 to ETC1 repacking; the run looks
// for reads and writes outside either.
#include "Rendering/Map/QMF/ETC1Packer.h"
#include "Rendering/Map/QMF/QMFGroundTextures.h"

#include <squish.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {
constexpr int SquaresX = 2;
constexpr int SquaresY = 2;
constexpr int TileMapSizeX = SquaresX * CQMFGroundTextures::TilesPerSquare;
constexpr int TileMapSizeY = SquaresY * CQMFGroundTextures::TilesPerSquare;

int16_t Read16(const uint8_t*& p, const uint8_t* end)
{
	int16_t v = 0;
	if (end - p >= 2) {
		std::memcpy(&v, p, 2);
		p += 2;
	} else {
		p = end;
	}
	return v;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 2)
		return 0;
	const uint8_t* p = data;
	const uint8_t* end = data + size;
	const int numTiles = 1 + (*p++ % 16);

	// the store: tile bytes from the input, repeated to fill it
	std::vector<uint8_t> tiles(size_t(numTiles) * CQMFGroundTextures::TileBytes);
	for (size_t i = 0; i < tiles.size(); ++i)
		tiles[i] = data[i % size];
	// the index map as the loader leaves it: every index inside the store
	std::vector<int32_t> tileMap(size_t(TileMapSizeX) * TileMapSizeY);
	for (size_t i = 0; i < tileMap.size(); ++i)
		tileMap[i] = int32_t(data[(i * 7) % size]) % numTiles;

	while (end - p >= 12) {
		const int x = Read16(p, end);
		const int y = Read16(p, end);
		const int w = Read16(p, end);
		const int h = Read16(p, end);
		const int lodMin = Read16(p, end);
		const int lodMax = Read16(p, end);
		if (!CQMFGroundTextures::IsLuaSquareCopyValid(x, y, w, h, lodMin, lodMax, SquaresX, SquaresY))
			continue;
		const int level = std::max(lodMin, lodMax);
		std::vector<uint8_t> image(size_t(w) * size_t(h) / 2);
		CQMFGroundTextures::ExtractSquareTiles(tiles.data(), tileMap.data(), TileMapSizeX, x, y, level, image.data());
	}

	CQMFGroundTextures::RecompressTiles(tiles);
	uint8_t rgba[64];
	for (size_t b = 0; b + 8 <= tiles.size(); b += 8)
		ETC1::DecodeBlock(tiles.data() + b, rgba);
	return 0;
}
