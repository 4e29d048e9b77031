/*
 * Builds the diffuse textures of the map's big squares from a shared store of compressed tiles and
 * binds them for drawing. LoadTiles reads the tiles and their index map and sets the GL format,
 * which has to happen before a square is uploaded. Without streaming, each square gets one texture
 * with its full mip chain. With streaming, a square holds a single level, which DrawUpdate
 * replaces as the view moves, using the height figures from ConvolveHeightMap and the frame
 * stamped by BindSquareTexture. A Lua texture can take the place of a square's own, and DrawUpdate
 * then leaves that square alone. Tiles, squares and height figures are static, so ResetStatics
 * frees their memory separately from the destructor.
 */
#include "Rendering/Map/QMF/QMFGroundTextures.h"

#include "Map/MapInfo.h"
#include "Rendering/Map/QMF/ETC1Packer.h"
#include "Map/QMF/QMFReadMap.h"
#include "Map/QMF/QMFTiles.h"
#include "Map/TerrainView.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/Map/ViewHeights.h"
#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigVariable.h"
#include "System/Log/ILog.h"
#include "System/Platform/Watchdog.h"
#include "System/Threading/ThreadPool.h"

#include <squish.h>

#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <sstream>

CONFIG(bool, QMFTextureStreaming)
    .defaultValue(false)
    .safemodeValue(true)
    .description("Dynamically load and unload QMF Diffuse textures. Saves VRAM, worse performance and image quality.");
// The bias is set only in LoadSquareTexturePersistent, because a streamed square has a single
// level and so nothing to bias between. The constructor reads it once.
CONFIG(float, QMFTextureLodBias)
    .defaultValue(0.0f)
    .safemodeValue(0.0f)
    .description("In case QMFTextureStreaming = false, this parameter controls the sampling lod bias applied to "
                 "diffuse texture");

LOG_REGISTER_SECTION_GLOBAL("CQMFGroundTextures")

std::vector<uint8_t> CQMFGroundTextures::tiles;
// Row by row, tileMapSizeX entries to a row; each entry is the number of a tile in the store and
// is multiplied by TileBytes to find its data.
std::vector<int32_t> CQMFGroundTextures::tileMap;
std::vector<CQMFGroundTextures::GroundSquare> CQMFGroundTextures::squares;
// The three height arrays use the same y * numBigTexX + x index as the squares. The constructor
// fills them only when streaming, so DrawUpdate must test that flag before it reads them.
std::vector<float> CQMFGroundTextures::heightMaxima;
std::vector<float> CQMFGroundTextures::heightMinima;
std::vector<float> CQMFGroundTextures::stretchFactors;

namespace {
// Byte offset of each mip level inside one tile, at 8 bytes per 4 by 4 block: 8 by 8 blocks take
// 512 bytes, 4 by 4 take 128 (512 + 128 = 640), 2 by 2 take 32 (672), and the last level is one
// block.
constexpr int LevelOffsets[CQMFGroundTextures::NumLevels] = {0, 512, 640, 672};

// Both DXT1 and ETC1 spend 8 bytes on 16 texels, half a byte each, so the size holds for either
// format. A 1024 texel side gives 524288 bytes at level 0, and 128 texels give 8192 at level 3.
size_t LevelBytes(int level)
{
	const size_t s = size_t(CQMFGroundTextures::BigSquareSize >> level);
	return s * s / 2;
}

// Zero means that the texture parameter is left untouched. Text that doesn't parse, a value below
// 1 and a missing extension all end up there; larger values are capped at the hardware's limit.
float DiffuseAnisotropy()
{
	if (!GL::ext.EXT_texture_filter_anisotropic)
		return 0.0f;
	std::istringstream text(configHandler->GetString("QMFTexAniso"));
	float v = 0.0f;
	if (!(text >> v))
		v = 0.0f;
	v = std::min(v, globalRendering != nullptr ? globalRendering->maxTexAnisoLvl : 0.0f);
	return v < 1.0f ? 0.0f : v;
}

uint32_t SquareDrawFrame()
{
	return globalRendering != nullptr ? globalRendering->drawFrame : 0;
}
} // namespace

// The order matters: the square counts size the array made in LoadTiles, and the bias, anisotropy
// and tile format must be known before the first upload.
CQMFGroundTextures::CQMFGroundTextures(CQMFReadMap* map) : qmfMap(map)
{
	glGenBuffers(1, &pbo);
	streaming = configHandler->Get<bool>("QMFTextureStreaming");
	lodBias = configHandler->Get<float>("QMFTextureLodBias");
	anisotropy = DiffuseAnisotropy();
	numBigTexX = mapDims.mapx / 128;
	numBigTexY = mapDims.mapy / 128;
	// A tile covers 4 by 4 map squares, so a big square of 128 map squares is 32 tiles wide.
	tileMapSizeX = mapDims.mapx / 4;

	LoadTiles();
	if (streaming) {
		// Streaming starts with each square at its coarsest level; DrawUpdate then refines those
		// in view.
		LoadSquareTextures(NumLevels - 1);
		ConvolveHeightMap(mapDims.mapx, 1);
	} else {
		LoadSquareTexturesPersistent();
	}
}

// Only the squares' own textures are deleted, since Lua textures belong to whoever made them. The
// tile store and tile map stay allocated until ResetStatics or the next LoadTiles.
CQMFGroundTextures::~CQMFGroundTextures()
{
	for (GroundSquare& sq : squares)
		if (sq.textureID != 0)
			glDeleteTextures(1, &sq.textureID);
	squares.clear();
	glDeleteBuffers(1, &pbo);
}

// Swapping with an empty vector gives the memory back, whereas clear would keep the capacity. No
// GL texture is deleted here, so names still held by the squares must be released beforehand, as
// the destructor does.
void CQMFGroundTextures::ResetStatics()
{
	std::vector<uint8_t>().swap(tiles);
	std::vector<int32_t>().swap(tileMap);
	std::vector<GroundSquare>().swap(squares);
	std::vector<float>().swap(heightMaxima);
	std::vector<float>().swap(heightMinima);
	std::vector<float>().swap(stretchFactors);
}

void CQMFGroundTextures::LoadTiles()
{
	LOG("Loading Map Tiles");
	CQMFMapFile& mapFile = CQMFReadMap::mapFile;
	SQMFTiles loaded = ReadQMFTiles(mapFile, mapDims.mapx, mapDims.mapy,
	                                mapInfo != nullptr ? mapInfo->qmf.qmtFileNames : std::vector<std::string>{},
	                                mapFile.GetFileName());
	tiles = std::move(loaded.tileData);
	tileMap = std::move(loaded.tileMap);

	// The array is static and may still hold textures from before. They are deleted before assign
	// overwrites their names, which also drops any Lua texture settings.
	for (GroundSquare& sq : squares)
		if (sq.textureID != 0)
			glDeleteTextures(1, &sq.textureID);
	squares.assign(size_t(numBigTexX) * numBigTexY, GroundSquare{});
	tileTexFormat = RecompressTilesIfNeeded() ? FormatETC1 : FormatDXT1;
}

// Converts only where the driver lacks S3TC but offers ES3 formats, which include ETC1-compatible
// data. The result selects the upload format, so it must agree with what the store now contains.
bool CQMFGroundTextures::RecompressTilesIfNeeded()
{
	if (GL::ext.EXT_texture_compression_s3tc || !GL::ext.ARB_ES3_compatibility)
		return false;
	LOG("Recompressing Map Tiles with ETC1");
	Watchdog::ClearTimer(WDT_MAIN);
	RecompressTiles(tiles);
	return true;
}

// Works in place, which is possible because a DXT1 block and an ETC1 block are both 8 bytes: tile
// offsets and level offsets stay valid. The 64 bytes of scratch hold 16 RGBA texels.
void CQMFGroundTextures::RecompressTiles(std::vector<uint8_t>& store)
{
	const int blocks = int(store.size() / 8);
	uint8_t* data = store.data();
	// every block is independent and rewritten only by its own step
	for_mt(0, blocks, [data](int b) {
		uint8_t rgba[64];
		squish::Decompress(rgba, data + size_t(b) * 8, squish::kDxt1);
		ETC1::PackBlock(rgba, data + size_t(b) * 8);
	});
}

void CQMFGroundTextures::ExtractSquareTiles(int x, int y, int level, uint8_t* dst) const
{
	ExtractSquareTiles(tiles.data(), tileMap.data(), tileMapSizeX, x, y, level, dst);
}

namespace {
/// One level's image, its sizes known to the compiler: every block row of a tile is a copy of
/// a fixed 8 to 64 bytes, which a call to memcpy of a size known only at run time cost many
/// times over. Tile by tile, so that each tile is read front to back while one row of tiles
/// of the image (16 KB at level 0) stays in the cache.
template <int Level>
void ExtractLevel(const uint8_t* tileStore, const int32_t* indices, int tileMapSizeX, int x, int y, uint8_t* dst)
{
	constexpr int TilesPerSquare = CQMFGroundTextures::TilesPerSquare;
	// Blocks along one side of a tile at this level: 8, 4, 2, 1. At level 1 a tile's block row is
	// 32 bytes and the image's is 1024, so the tile in row 1, column 2 starts at 1 * 4 * 1024 + 2
	// * 32 = 4160.
	constexpr int b = 8 >> Level;
	constexpr size_t rowBytes = size_t(b) * 8;
	constexpr size_t imageRowBytes = size_t(TilesPerSquare) * rowBytes;
	constexpr size_t levelOffset = size_t(LevelOffsets[Level]);
	for (int r = 0; r < TilesPerSquare; ++r) {
		// First tile index of this row within the square. With a tile map 128 wide, square (1, 2)
		// and r = 3 give (64 + 3) * 128 + 32 = 8608. Neither x, y nor the indices are checked, so
		// they must be in range.
		const int32_t* row = indices + size_t(TilesPerSquare * y + r) * tileMapSizeX + size_t(TilesPerSquare) * x;
		uint8_t* dstRow = dst + size_t(r) * b * imageRowBytes;
		for (int c = 0; c < TilesPerSquare; ++c) {
			const uint8_t* src = tileStore + size_t(row[c]) * CQMFGroundTextures::TileBytes + levelOffset;
			uint8_t* out = dstRow + size_t(c) * rowBytes;
			for (int k = 0; k < b; ++k)
				std::memcpy(out + size_t(k) * imageRowBytes, src + size_t(k) * rowBytes, rowBytes);
		}
	}
}

/// Level 0 with 64-byte registers, one register a block row of a tile. The 32 tiles of a
/// row of tiles (22 KB) stay in the first-level cache while their eight block rows are laid
/// across the image one after another, so the image is written front to back. With 16-byte
/// copies that order was no faster than tile by tile; with whole rows it is, by a sixth.
[[gnu::target("avx512f")]] void ExtractLevel0Wide(const uint8_t* tileStore, const int32_t* indices, int tileMapSizeX,
                                                  int x, int y, uint8_t* dst)
{
	constexpr int TilesPerSquare = CQMFGroundTextures::TilesPerSquare;
	constexpr int b = 8;
	constexpr size_t rowBytes = size_t(b) * 8;
	static_assert(rowBytes == sizeof(__m512i));
	constexpr size_t imageRowBytes = size_t(TilesPerSquare) * rowBytes;
	for (int r = 0; r < TilesPerSquare; ++r) {
		const int32_t* row = indices + size_t(TilesPerSquare * y + r) * tileMapSizeX + size_t(TilesPerSquare) * x;
		const uint8_t* src[TilesPerSquare];
		for (int c = 0; c < TilesPerSquare; ++c)
			src[c] = tileStore + size_t(row[c]) * CQMFGroundTextures::TileBytes;
		uint8_t* band = dst + size_t(r) * b * imageRowBytes;
		for (int k = 0; k < b; ++k) {
			uint8_t* out = band + size_t(k) * imageRowBytes;
			// The unaligned forms are needed: tiles aren't a multiple of 64 bytes long, and the
			// destination may be any mapped or heap memory.
			for (int c = 0; c < TilesPerSquare; ++c)
				_mm512_storeu_si512(out + size_t(c) * rowBytes, _mm512_loadu_si512(src[c] + size_t(k) * rowBytes));
		}
	}
}

bool HasWideRows()
{
	// The processor's check also asks whether the system saves the wide registers.
	static const bool has = [] {
		__builtin_cpu_init();
		return __builtin_cpu_supports("avx512f") != 0;
	}();
	return has;
}
} // namespace

// The destination needs LevelBytes(level) bytes. Null is accepted because FillUnpackBuffer passes
// on a failed mapping, and a level outside 0 to 3 writes nothing. Clearing allowWide forces the
// plain copy, which gives the same bytes.
void CQMFGroundTextures::ExtractSquareTiles(const uint8_t* tileStore, const int32_t* indices, int tileMapSizeX, int x,
                                            int y, int level, uint8_t* dst, bool allowWide)
{
	if (dst == nullptr)
		return;
	if (level == 0 && allowWide && HasWideRows()) {
		ExtractLevel0Wide(tileStore, indices, tileMapSizeX, x, y, dst);
		return;
	}
	switch (level) {
	case 0: ExtractLevel<0>(tileStore, indices, tileMapSizeX, x, y, dst); break;
	case 1: ExtractLevel<1>(tileStore, indices, tileMapSizeX, x, y, dst); break;
	case 2: ExtractLevel<2>(tileStore, indices, tileMapSizeX, x, y, dst); break;
	case 3: ExtractLevel<3>(tileStore, indices, tileMapSizeX, x, y, dst); break;
	default: break;
	}
}

bool CQMFGroundTextures::IsLuaSquareCopyValid(int x, int y, int width, int height, int lodMin, int lodMax,
                                              int numSquaresX, int numSquaresY)
{
	if (x < 0 || y < 0 || x >= numSquaresX || y >= numSquaresY)
		return false;
	if (lodMin < 0 || lodMin >= NumLevels || lodMax < 0 || lodMax >= NumLevels)
		return false;
	// The size must be that of the coarser of the two levels: levels 0 and 2 call for 256 by 256
	// texels.
	const int s = BigSquareSize >> std::max(lodMin, lodMax);
	return width == s && height == s;
}

void CQMFGroundTextures::LoadSquareTextures(int level)
{
	LOG("Loading Square Textures");
	for (int y = 0; y < numBigTexY; ++y)
		for (int x = 0; x < numBigTexX; ++x)
			LoadSquareTexture(x, y, level);
}

void CQMFGroundTextures::LoadSquareTexturesPersistent()
{
	LOG("Loading Square Textures");
	for (int y = 0; y < numBigTexY; ++y)
		for (int x = 0; x < numBigTexX; ++x)
			LoadSquareTexturePersistent(x, y);
}

void CQMFGroundTextures::LoadSquareTexturePersistent(int x, int y)
{
	GroundSquare& sq = squares[size_t(y) * numBigTexX + x];
	sq.textureLevel = 0;
	if (sq.textureID != 0)
		glDeleteTextures(1, &sq.textureID);
	glGenTextures(1, &sq.textureID);
	glBindTexture(GL_TEXTURE_2D, sq.GetShownID());
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
	// Without this limit GL would expect mips down to 1 by 1, and the texture would be incomplete
	// with a mipmapping filter.
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, NumLevels - 1);
	if (lodBias != 0.0f)
		glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_LOD_BIAS, lodBias);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
	if (anisotropy != 0.0f)
		glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, anisotropy);

	// Sized for the largest level and reused for the smaller ones. The uploads read from this
	// memory only while no unpack buffer is bound, which is why the functions that use the buffer
	// object unbind it afterwards.
	std::vector<uint8_t> buffer(LevelBytes(0));
	for (int level = 0; level < NumLevels; ++level) {
		ExtractSquareTiles(x, y, level, buffer.data());
		const int s = BigSquareSize >> level;
		glCompressedTexImage2D(GL_TEXTURE_2D, level, tileTexFormat, s, s, 0, GLsizei(LevelBytes(level)), buffer.data());
	}
	glBindTexture(GL_TEXTURE_2D, 0);
}

// Leaves the buffer bound on return. The caller uploads with a null pointer, which GL then takes
// as offset 0 in the buffer, and must unbind it.
void CQMFGroundTextures::FillUnpackBuffer(int x, int y, int level)
{
	const GLsizeiptr n = GLsizeiptr(LevelBytes(level));
	glBindBuffer(GL_PIXEL_UNPACK_BUFFER, pbo);
	// Fresh storage for each fill lets the driver keep the previous contents for an upload still
	// in progress instead of waiting for it.
	glBufferData(GL_PIXEL_UNPACK_BUFFER, n, nullptr, GL_STREAM_DRAW);
	auto* mapped = static_cast<uint8_t*>(glMapBufferRange(GL_PIXEL_UNPACK_BUFFER, 0, n, GL_MAP_WRITE_BIT));
	ExtractSquareTiles(x, y, level, mapped);
	if (mapped != nullptr)
		glUnmapBuffer(GL_PIXEL_UNPACK_BUFFER);
}

// Replaces the square's texture with one that holds just the requested level, stored as GL level
// 0. Its filter therefore uses no mipmaps.
void CQMFGroundTextures::LoadSquareTexture(int x, int y, int level)
{
	GroundSquare& sq = squares[size_t(y) * numBigTexX + x];
	sq.textureLevel = uint32_t(level);
	const int s = BigSquareSize >> level;

	FillUnpackBuffer(x, y, level);
	if (sq.textureID != 0)
		glDeleteTextures(1, &sq.textureID);
	glGenTextures(1, &sq.textureID);
	glBindTexture(GL_TEXTURE_2D, sq.textureID);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
	if (anisotropy != 0.0f)
		glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, anisotropy);
	glCompressedTexImage2D(GL_TEXTURE_2D, 0, tileTexFormat, s, s, 0, GLsizei(LevelBytes(level)), nullptr);
	glInvalidateBufferData(pbo);
	glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
	glBindTexture(GL_TEXTURE_2D, 0);
}

void CQMFGroundTextures::ConvolveHeightMap(int mapWidth, int mipLevel)
{
	const float* h = readMap->GetMIPHeightMapSynced(unsigned(mipLevel));
	// The row width of the half-resolution height map, which matches mip level 1, the level the
	// constructor passes. A big square is 64 samples wide there.
	const int w = mapWidth >> 1;
	const size_t n = size_t(numBigTexX) * numBigTexY;
	// The maxima start at the lowest height and the minima at the highest, so that the first
	// sample replaces both.
	heightMaxima.assign(n, readMap->GetCurrMinHeight());
	heightMinima.assign(n, readMap->GetCurrMaxHeight());
	stretchFactors.assign(n, 0.0f);
	const auto H = [&](int i, int j) { return h[size_t(j) * w + i]; };
	for (int y = 0; y < numBigTexY; ++y) {
		for (int x = 0; x < numBigTexX; ++x) {
			const size_t idx = size_t(y) * numBigTexX + x;
			// Only samples 1 to 62 are visited, so the 3 by 3 neighbourhood reads 0 to 63 and
			// never leaves the square or the map.
			for (int j = 64 * y + 1; j <= 64 * y + 62; ++j) {
				for (int i = 64 * x + 1; i <= 64 * x + 62; ++i) {
					heightMaxima[idx] = std::max(heightMaxima[idx], H(i, j));
					heightMinima[idx] = std::min(heightMinima[idx], H(i, j));
					const float gx = (H(i + 1, j - 1) + 2.0f * H(i + 1, j) + H(i + 1, j + 1)) -
					                 (H(i - 1, j - 1) + 2.0f * H(i - 1, j) + H(i - 1, j + 1));
					const float gz = (H(i - 1, j - 1) + 2.0f * H(i, j - 1) + H(i + 1, j - 1)) -
					                 (H(i - 1, j + 1) + 2.0f * H(i, j + 1) + H(i + 1, j + 1));
					// A Sobel gradient, squared and summed as a measure of steepness. A slope
					// rising 8 per sample along x gives gx = 4 * 16 = 64 and s = 1, so the 62 * 62
					// samples add up to 3844, plus 1 below. A flat square ends at 1.
					const float s = (std::fabs(gx) + std::fabs(gz)) / 64.0f;
					stretchFactors[idx] += s * s;
				}
			}
			stretchFactors[idx] += 1.0f;
		}
	}
}

// An approximation: a bit-level guess at the inverse root, one Newton step, then a multiplication
// by v. Zero and negative input give 0.
float CQMFGroundTextures::FastSqrt(float v)
{
	if (v <= 0.0f)
		return 0.0f;
	const float y = std::bit_cast<float>(0x5F375A86u - (std::bit_cast<uint32_t>(v) >> 1));
	return ((1.5f - (0.5f * v) * (y * y)) * y) * v;
}

// Picks the level by size on screen: 514 and up is level 0, 258 to 513 level 1, 130 to 257 level
// 2, anything less level 3. Steep ground goes one level finer, so size 300 gives level 1 when flat
// but level 0 with a stretch of 17000.
int CQMFGroundTextures::StreamingLevel(int projectedSize, float stretchFactor)
{
	int level = 3;
	if (projectedSize > 513)
		level = 0;
	else if (projectedSize >= 258)
		level = 1;
	else if (projectedSize >= 130)
		level = 2;
	if (stretchFactor > 16000.0f)
		level = std::max(level - 1, 0);
	return level;
}

bool CQMFGroundTextures::TexSquareInView(int x, int y) const
{
	// The square's whole diagonal, about 1448, is twice what its flat outline needs and so leaves
	// room for terrain above and below the centre.
	static const float radius = FastSqrt(2.0f * float(BigSquareSize) * float(BigSquareSize));
	const std::optional<STerrainView> cam = ActiveTerrainView();
	if (!cam.has_value())
		return false;
	const float cx = float(x * BigSquareSize + BigSquareSize / 2);
	const float cz = float(y * BigSquareSize + BigSquareSize / 2);
	const int sx = std::clamp(int(cx) / 8, 0, mapDims.mapx);
	const int sz = std::clamp(int(cz) / 8, 0, mapDims.mapy);
	const float cy = CViewHeights::Get()->GetCornerHeightMap()[size_t(sz) * mapDims.mapxp1 + sx];
	// a sphere test: the view's planes against the centre, widened by the radius
	for (const float4& pl : cam->planes)
		if (pl.x * cx + pl.y * cy + pl.z * cz + pl.w < -radius)
			return false;
	return true;
}

void CQMFGroundTextures::DrawUpdate()
{
	if (!streaming)
		return;
	const std::optional<STerrainView> cam = ActiveTerrainView();
	const float vx = globalRendering != nullptr ? float(globalRendering->viewSizeX) : 0.0f;
	const float vy = globalRendering != nullptr ? float(globalRendering->viewSizeY) : 0.0f;
	const float diag = FastSqrt(vx * vx + vy * vy);
	for (int y = 0; y < numBigTexY; ++y) {
		for (int x = 0; x < numBigTexX; ++x) {
			const size_t idx = size_t(y) * numBigTexX + x;
			GroundSquare& sq = squares[idx];
			if (sq.luaTextureID != 0)
				continue;
			if (cam.has_value() && TexSquareInView(x, y)) {
				const float S = float(BigSquareSize);
				// Distance to the nearest edge of the square, 0 when the camera is over it. Height
				// counts from the middle of the square's range, and a camera below that counts as
				// level with it.
				const float dx = std::max(std::fabs(cam->pos.x - (S * x + S / 2)) - S / 2, 0.0f);
				const float dz = std::max(std::fabs(cam->pos.z - (S * y + S / 2)) - S / 2, 0.0f);
				const float dy = std::max(cam->pos.y - (heightMaxima[idx] + heightMinima[idx]) / 2.0f, 0.0f);
				const float dist = FastSqrt(dx * dx + dy * dy + dz * dz);
				// A distance of 0 can't be divided by, and the full size gives level 0. With a
				// 1920 by 1080 view the diagonal is about 2203, so a square with less than 1024 of
				// relief at distance 3000 projects to about 375, level 1.
				const int projected =
				    (dist <= 0.0f) ? BigSquareSize
				                   : int((std::max(heightMaxima[idx] - heightMinima[idx], S) * diag / 2.0f) / dist);
				const int level = StreamingLevel(projected, stretchFactors[idx]);
				if (uint32_t(level) != sq.textureLevel)
					LoadSquareTexture(x, y, level);
				continue;
			}
			// A square out of view keeps its detail until more than 120 frames have passed since
			// it was last bound, so a brief turn of the camera causes no reloads. Squares already
			// at level 3 are skipped, or they would be uploaded again every update.
			if (sq.textureLevel <= 2 && SquareDrawFrame() - sq.lastBoundFrame > 120u)
				LoadSquareTexture(x, y, NumLevels - 1);
		}
	}
}

void CQMFGroundTextures::BindSquareTexture(int x, int y)
{
	GroundSquare& sq = squares[size_t(y) * numBigTexX + x];
	glBindTexture(GL_TEXTURE_2D, sq.GetShownID());
	// Other passes don't refresh the stamp, so they alone don't keep a square's detail loaded.
	if (normalDrawMode)
		sq.lastBoundFrame = SquareDrawFrame();
}

void CQMFGroundTextures::BindSquareSource(int x, int y) const
{
	glBindTexture(GL_TEXTURE_2D, squares[size_t(y) * numBigTexX + x].GetShownID());
}

bool CQMFGroundTextures::ShowsLuaTexture(int x, int y) const
{
	if (x < 0 || y < 0 || x >= numBigTexX || y >= numBigTexY)
		return false;
	return squares[size_t(y) * numBigTexX + x].luaTextureID != 0;
}

// Returns whether the square shows a Lua texture afterwards. A name that GL doesn't know changes
// nothing, and 0 goes back to the map's own image.
bool CQMFGroundTextures::SetSquareLuaTexture(int x, int y, int luaTexture)
{
	if (x < 0 || y < 0 || x >= numBigTexX || y >= numBigTexY)
		return false;
	GroundSquare& sq = squares[size_t(y) * numBigTexX + x];
	if (luaTexture != 0) {
		if (glIsTexture(GLuint(luaTexture)) == GL_FALSE)
			return sq.luaTextureID != 0;
		if (sq.textureID != 0)
			glDeleteTextures(1, &sq.textureID);
		// The name is zeroed so that it isn't deleted twice, while textureLevel stays and tells
		// the streaming reload below which level to restore.
		sq.textureID = 0;
		sq.luaTextureID = uint32_t(luaTexture);
		return true;
	}
	// Must come before the reload, since LoadSquareTexturePersistent uploads to whatever
	// GetShownID returns.
	sq.luaTextureID = 0;
	if (streaming)
		LoadSquareTexture(x, y, int(sq.textureLevel));
	else
		LoadSquareTexturePersistent(x, y);
	return false;
}

bool CQMFGroundTextures::GetSquareLuaTexture(int x, int y, int luaTexture, int width, int height, int lodMin,
                                             int lodMax)
{
	// Also ensures that width and height agree with the byte count of the upload, which GL would
	// otherwise reject.
	if (!IsLuaSquareCopyValid(x, y, width, height, lodMin, lodMax, numBigTexX, numBigTexY))
		return false;
	// a name Lua made up or deleted is no texture to copy into
	if (glIsTexture(GLuint(luaTexture)) == GL_FALSE)
		return false;

	glBindTexture(GL_TEXTURE_2D, GLuint(luaTexture));
	if (lodMin == lodMax) {
		// The image is assembled from the tiles again, so it is the map's own even while the
		// square shows a Lua texture.
		FillUnpackBuffer(x, y, lodMin);
		glCompressedTexImage2D(GL_TEXTURE_2D, 0, tileTexFormat, width, height, 0, GLsizei(LevelBytes(lodMin)), nullptr);
		glInvalidateBufferData(pbo);
		glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
	}
	glBindTexture(GL_TEXTURE_2D, 0);
	return true;
}
