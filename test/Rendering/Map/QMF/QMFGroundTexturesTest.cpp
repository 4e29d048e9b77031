/*
 * Covers how map squares become textures: tiles copied into square images, tiles recompressed to
 * ETC1, streaming levels picked from the view, and squares handed to or replaced by Lua. A square
 * is 32 by 32 tiles and 1024 texels wide at level 0, and a tile keeps its four levels back to back
 * in 680 bytes. Expected images are computed from that layout or read back from GL, then compared
 * byte by byte. Tests on the fixture need a GL context and must load a map before calling Make;
 * the plain ones work on memory alone.
 */
#include "Rendering/Map/QMF/QMFGroundTextures.h"

#include "Rendering/Map/QMF/ETC1Packer.h"
#include "Map/QMF/QMFReadMap.h"
#include "Rendering/GLRecorder.h"
#include "Rendering/GlobalRendering.h"
#include "System/Log/LogCapture.h"
#include "TerrainTestEnv.h"

#include <gtest/gtest.h>
#include <squish.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {
class QMFGroundTexturesTest : public CTerrainTest {
protected:
	void SetUp() override { ASSERT_TRUE(context->ok); }

	// Needs a loaded map, as the textures are built from the current readMap.
	std::unique_ptr<CQMFGroundTextures> Make() const
	{
		return std::make_unique<CQMFGroundTextures>(static_cast<CQMFReadMap*>(readMap));
	}
	/// A 256 by 256 map whose tile cell (c, r) shows tile (c + r) % 4 of a four-tile file.
	void LoadTiledMap(const std::string& config = "return {}")
	{
		SQMFSpec spec;
		spec.mapx = spec.mapy = 256;
		spec.tileFiles = {{4, "tiles.qmt"}};
		// 256 map squares at 4 per tile make 64 tiles a side, which is 2 by 2 texture squares of
		// 32 tiles. Indices are stored row by row.
		spec.tileIndices.resize(64 * 64);
		for (int r = 0; r < 64; ++r)
			for (int c = 0; c < 64; ++c)
				spec.tileIndices[size_t(r) * 64 + c] = (c + r) % 4;
		LoadMapWithFiles(spec, {{"maps/tiles.qmt", WriteQMT(4, 0x10)}}, config);
	}
	// Asks for the width alone and uses it for both sides, so it suits square textures only. A
	// level that does not exist has width 0 and gives an empty vector, which callers must check
	// before indexing. GL decompresses while reading, and the 2D binding is left at 0.
	static std::vector<uint8_t> ReadLevelRGBA(uint32_t tex, int level)
	{
		GLint w = 0;
		glBindTexture(GL_TEXTURE_2D, tex);
		glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
		std::vector<uint8_t> px(size_t(w) * w * 4);
		glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
		glBindTexture(GL_TEXTURE_2D, 0);
		return px;
	}
};
} // namespace

TEST_F(QMFGroundTexturesTest, AMissingTileFileWarnsOnceAndShowsRed)
{
	// Started before the load and kept through the making of the textures, so a repeated warning
	// from either step would be counted.
	CLogCapture log;
	LoadFlatMap(128, 128);
	auto gt = Make();
	size_t warnings = 0;
	for (const SCapturedRecord& r : log.Records())
		warnings += r.text.find("could not find .qmt tile-file 0") != std::string::npos ? 1 : 0;
	EXPECT_EQ(warnings, 1u);

	const uint32_t tex = gt->GetSquare(0, 0).textureID;
	ASSERT_NE(tex, 0u);
	for (int level = 0; level < 4; ++level) {
		const std::vector<uint8_t> px = ReadLevelRGBA(tex, level);
		ASSERT_FALSE(px.empty());
		EXPECT_EQ(px[0], 173) << level;
		EXPECT_EQ(px[1], 85);
		EXPECT_EQ(px[2], 82);
		EXPECT_EQ(px[3], 255);
	}
	// four levels of DXT1: 1024^2 / 2 + 512^2 / 2 + 256^2 / 2 + 128^2 / 2
	GLint total = 0;
	glBindTexture(GL_TEXTURE_2D, tex);
	for (int level = 0; level < 4; ++level) {
		GLint bytes = 0;
		// GL answers this query only for a level that is stored compressed, so the total also
		// shows that the driver did not expand any of the four.
		glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_COMPRESSED_IMAGE_SIZE, &bytes);
		total += bytes;
	}
	glBindTexture(GL_TEXTURE_2D, 0);
	EXPECT_EQ(total, 696320);
}

TEST_F(QMFGroundTexturesTest, SquaresAreAssembledTileByTileAtEveryLevel)
{
	LoadTiledMap();
	auto gt = Make();
	ASSERT_EQ(gt->GetNumSquaresX(), 2);
	// Byte offset of each level within a tile: 8 * 8 blocks of 8 bytes are 512, then 4 * 4 * 8 =
	// 128 leads to 640 and 2 * 2 * 8 = 32 to 672. The last level is a single block, ending at 680.
	const int blockOffsets[4] = {0, 512, 640, 672};
	for (int level = 0; level < 4; ++level) {
		SCOPED_TRACE(level);
		// Blocks along one side of a tile: 8, 4, 2 and 1 for levels 0 to 3.
		const int b = 8 >> level;
		const size_t bytes = size_t(1024 >> level) * size_t(1024 >> level) / 2;
		// DXT1 takes half a byte per texel. The 16 extra bytes hold a marker that an overrun would
		// overwrite.
		std::vector<uint8_t> image(bytes + 16, 0xEE);
		gt->ExtractSquareTiles(1, 1, level, image.data());
		EXPECT_EQ(image[bytes], 0xEE) << "nothing past the image";
		if (level == 3) {
			EXPECT_EQ(bytes, 8192u);
		}
		// tile (r, c) of square (1, 1) is tile (32 + c + 32 + r) % 4; its last block row is block row r * b + b - 1
		for (const auto& [r, c] : {std::pair{0, 0}, std::pair{5, 17}, std::pair{31, 31}}) {
			// For r = 5 and c = 17 this is 86 % 4 = tile 2. At level 0 its last block row is image
			// row 5 * 8 + 7 = 47, and it starts at block column 17 * 8 = 136.
			const int tile = (64 + r + c) % 4;
			const size_t rowBytes = size_t(32 * b) * 8;
			const uint8_t* got = image.data() + size_t(r * b + b - 1) * rowBytes + size_t(c * b) * 8;
			// The last block row of a tile starts (b - 1) * b * 8 bytes into its level, which is
			// 448 at level 0 and 0 at level 3.
			const uint8_t* want =
			    CQMFGroundTextures::tiles.data() + size_t(tile) * 680 + blockOffsets[level] + size_t(b - 1) * b * 8;
			EXPECT_EQ(std::vector<uint8_t>(got, got + b * 8), std::vector<uint8_t>(want, want + b * 8))
			    << "tile " << r << "," << c;
		}
	}
	// A null destination has to be tolerated; the test passes by returning from this call.
	gt->ExtractSquareTiles(0, 0, 0, nullptr);
}

namespace {
/// Square (x, y) at the level as the layout spells it out, block row by block row.
std::vector<uint8_t> SpeltOutImage(const std::vector<uint8_t>& tiles, const std::vector<int32_t>& tileMap, int mapX,
                                   int x, int y, int level)
{
	const int levelOffsets[4] = {0, 512, 640, 672};
	const int b = 8 >> level;
	const size_t imageRowBytes = size_t(32 * b) * 8;
	std::vector<uint8_t> image(size_t(1024 >> level) * size_t(1024 >> level) / 2);
	for (int r = 0; r < 32; ++r) {
		for (int c = 0; c < 32; ++c) {
			// The tile map runs row by row over the whole map, so a step down inside a square
			// skips mapX entries, not 32. On a map 96 tiles wide, square (2, 1) starts at 32 * 96
			// + 64 = 3136.
			const int32_t tile = tileMap[size_t(32 * y + r) * mapX + 32 * x + c];
			// A tile's block rows are contiguous in the store but lie a full image row apart in
			// the square, so they are copied one at a time.
			for (int k = 0; k < b; ++k)
				std::memcpy(&image[size_t(r * b + k) * imageRowBytes + size_t(c * b) * 8],
				            &tiles[size_t(tile) * 680 + levelOffsets[level] + size_t(8 * b * k)], size_t(b) * 8);
		}
	}
	return image;
}
} // namespace

// Every block of every level against the layout spelt out, from a store of distinct tiles
// shuffled over a map of 3 by 2 squares, into images that start at several alignments; with
// the wide copies and with the plain ones.
TEST(QMFSquareImage, EveryBlockComesFromItsTileAtEveryLevelAlignmentAndWidth)
{
	constexpr int MapX = 32 * 3, MapY = 32 * 2, NumTiles = 700;
	std::vector<uint8_t> tiles(size_t(NumTiles) * CQMFGroundTextures::TileBytes);
	// A fixed seed makes a failure repeatable. The top byte of the generator is used because its
	// low bits repeat after short periods.
	uint32_t seed = 99;
	for (uint8_t& b : tiles) {
		seed = seed * 1664525u + 1013904223u;
		b = uint8_t(seed >> 24);
	}
	std::vector<int32_t> tileMap(size_t(MapX) * MapY);
	// 389 shares no factor with 700, so any 700 cells in a row show each tile once, and
	// neighbouring cells never hold neighbouring tiles: cell 0 shows tile 17, cell 1 tile 406.
	for (size_t i = 0; i < tileMap.size(); ++i)
		tileMap[i] = int32_t((i * 389 + 17) % NumTiles);

	struct Case {
		int x, y;
		size_t offset;
	};
	const Case cases[] = {{0, 0, 0}, {2, 1, 8}, {1, 1, 16}, {1, 0, 40}, {2, 0, 0}};
	for (const bool wide : {true, false}) {
		for (int level = 0; level < 4; ++level) {
			const size_t bytes = size_t(1024 >> level) * size_t(1024 >> level) / 2;
			for (const Case& c : cases) {
				SCOPED_TRACE(testing::Message() << "wide " << wide << ", level " << level << ", square " << c.x << ","
				                                << c.y << ", image at " << c.offset << " past a line");
				const std::vector<uint8_t> want = SpeltOutImage(tiles, tileMap, MapX, c.x, c.y, level);
				std::vector<uint8_t> buffer(bytes + 160, 0xEE);
				// Moves on to a 64-byte boundary and then by the case's offset. The first step is
				// 1 to 64 bytes, never 0, so image[-1] is inside the buffer. At most 64 + 40 = 104
				// of the 160 spare bytes go in front, which leaves at least 56 for the check
				// behind the image.
				uint8_t* image = buffer.data() + (64 - reinterpret_cast<uintptr_t>(buffer.data()) % 64) + c.offset;
				// The static overload takes the tile store and the tile map as arguments, so no
				// map or context is needed. The last argument picks wide or plain copies, and both
				// must give the same bytes.
				CQMFGroundTextures::ExtractSquareTiles(tiles.data(), tileMap.data(), MapX, c.x, c.y, level, image,
				                                       wide);
				EXPECT_TRUE(std::equal(want.begin(), want.end(), image));
				EXPECT_EQ(image[bytes], 0xEE) << "nothing past the image";
				EXPECT_EQ(image[-1], 0xEE) << "nothing before it";
			}
		}
	}
}

TEST_F(QMFGroundTexturesTest, TilesTurnETC1OnlyWithoutS3TCAndWithES3)
{
	const struct {
		bool s3tc;
		bool es3;
		uint32_t format;
	} cases[] = {
	    {true, true, CQMFGroundTextures::FormatDXT1},
	    {true, false, CQMFGroundTextures::FormatDXT1},
	    {false, false, CQMFGroundTextures::FormatDXT1},
	    {false, true, CQMFGroundTextures::FormatETC1},
	};
	for (const auto& c : cases) {
		LoadTiledMap();
		// The extension flags are global. They are changed just around the construction, which is
		// when the format is decided, and restored before anything is checked.
		const GL::ExtensionFlags saved = GL::ext;
		GL::ext.EXT_texture_compression_s3tc = c.s3tc;
		GL::ext.ARB_ES3_compatibility = c.es3;
		auto gt = Make();
		GL::ext = saved;
		EXPECT_EQ(gt->GetTileTexFormat(), c.format) << "s3tc " << c.s3tc << " es3 " << c.es3;
		gt.reset();
	}
}

TEST(QMFTileRecompression, ETC1KeepsTheDXT1PictureAbove30dB)
{
	// smooth terrain colours with some detail, DXT1-compressed as a map compiler would
	constexpr int W = 64;
	std::vector<uint8_t> rgba(size_t(W) * W * 4);
	for (int y = 0; y < W; ++y) {
		for (int x = 0; x < W; ++x) {
			uint8_t* p = &rgba[size_t(y * W + x) * 4];
			// Red stays within 30 to 190, green within 60 to 160 and blue within 20 to 100, so no
			// value wraps when it is cut to a byte.
			p[0] = uint8_t(90 + 60 * std::sin(x * 0.11) + 10 * ((x * 7 + y * 3) % 5));
			p[1] = uint8_t(110 + 50 * std::cos(y * 0.07));
			p[2] = uint8_t(60 + 40 * std::sin((x + y) * 0.05));
			p[3] = 255;
		}
	}
	std::vector<uint8_t> store(size_t(W / 4) * (W / 4) * 8);
	squish::CompressImage(rgba.data(), W, W, store.data(), squish::kDxt1);
	// Copied first, because RecompressTiles rewrites the store in place. Both formats use 8 bytes
	// per 4 by 4 block, so block b is the same part of the picture before and after.
	const std::vector<uint8_t> dxt1 = store;
	CQMFGroundTextures::RecompressTiles(store);

	// The error is measured against the decoded DXT1, not against the source colours, so the loss
	// of the first compression does not count. Alpha is left out, hence three samples per texel in
	// the mean.
	double se = 0.0;
	for (size_t b = 0; b < store.size() / 8; ++b) {
		uint8_t ref[64];
		uint8_t got[64];
		squish::Decompress(ref, dxt1.data() + b * 8, squish::kDxt1);
		ETC1::DecodeBlock(store.data() + b * 8, got);
		for (int i = 0; i < 64; ++i)
			if (i % 4 != 3)
				se += double(ref[i] - got[i]) * double(ref[i] - got[i]);
	}
	const double mse = se / double(W * W * 3);
	// 30 dB corresponds to a mean squared error of about 65, or roughly 8 steps per channel. The
	// floor of 1e-9 avoids a division by zero if both pictures are identical.
	const double psnr = 10.0 * std::log10(255.0 * 255.0 / std::max(mse, 1e-9));
	EXPECT_GE(psnr, 30.0);
}

TEST_F(QMFGroundTexturesTest, OurETC1DecodesAsTheDriverDecodesIt)
{
	uint8_t rgba[64];
	for (int i = 0; i < 16; ++i) {
		rgba[i * 4 + 0] = uint8_t(20 + 13 * i);
		rgba[i * 4 + 1] = uint8_t(200 - 9 * i);
		rgba[i * 4 + 2] = uint8_t((i % 4) * 60);
		rgba[i * 4 + 3] = 255;
	}
	uint8_t block[8];
	ETC1::PackBlock(rgba, block);
	uint8_t ours[64];
	ETC1::DecodeBlock(block, ours);

	GLuint tex = 0;
	glGenTextures(1, &tex);
	glBindTexture(GL_TEXTURE_2D, tex);
	// One 4 by 4 block of 8 bytes is uploaded as it is, so the texels read back come from the
	// driver's decoder and are independent of DecodeBlock.
	glCompressedTexImage2D(GL_TEXTURE_2D, 0, CQMFGroundTextures::FormatETC1, 4, 4, 0, 8, block);
	uint8_t driver[64] = {};
	glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, driver);
	glDeleteTextures(1, &tex);
	for (int i = 0; i < 64; ++i)
		EXPECT_EQ(int(ours[i]), int(driver[i])) << "byte " << i;
}

TEST(QMFGroundTexturesLevels, StreamingPicksTheLevelFromTheProjectedSize)
{
	// Pairs sit on both sides of the thresholds: above 513 gives level 0, above 257 level 1, above
	// 129 level 2, anything else level 3. A stretch above 16000 makes the choice one level finer,
	// so 129 moves from 3 to 2, but 514 stays at 0. Exactly 16000 changes nothing.
	const struct {
		int projected;
		float stretch;
		int level;
	} cases[] = {
	    {514, 1.0f, 0}, {513, 1.0f, 1},     {258, 1.0f, 1},     {257, 1.0f, 2},     {130, 1.0f, 2},     {129, 1.0f, 3},
	    {0, 1.0f, 3},   {129, 16001.0f, 2}, {513, 16001.0f, 0}, {514, 16001.0f, 0}, {129, 16000.0f, 3},
	};
	for (const auto& c : cases)
		EXPECT_EQ(CQMFGroundTextures::StreamingLevel(c.projected, c.stretch), c.level)
		    << c.projected << " stretch " << c.stretch;
	EXPECT_EQ(CQMFGroundTextures::FastSqrt(0.0f), 0.0f);
	// The true root is about 1448.15. The expected value is that of an approximation, and the
	// tolerance of 0.5 admits both.
	EXPECT_NEAR(CQMFGroundTextures::FastSqrt(2.0f * 1024.0f * 1024.0f), 1447.79f, 0.5f);
}

TEST_F(QMFGroundTexturesTest, StreamingDropsUnseenSquaresAfter120Frames)
{
	// Has to be set before Make, as the assertion on IsStreaming follows straight after the
	// construction.
	configHandler->Set("QMFTextureStreaming", true);
	LoadTiledMap();
	auto gt = Make();
	ASSERT_TRUE(gt->IsStreaming());
	EXPECT_EQ(gt->GetSquare(0, 0).textureLevel, 3u) << "streaming starts coarse";

	CGlobalRendering::InitStatic();
	globalRendering->viewSizeX = 1024;
	globalRendering->viewSizeY = 768;
	globalRendering->drawFrame = 10;

	// The widths quoted equal 768000 divided by the eye's height: 600 gives 1280, 3000 gives 256
	// and 9000 gives 85. By the thresholds of the test above, 256 falls to level 2 and 85 to level
	// 3.
	const struct {
		float3 eye;
		uint32_t level;
		const char* why;
	} views[] = {
	    {{512.0f, -10.0f, 512.0f}, 0, "inside the square's extent and below its middle"},
	    {{512.0f, 600.0f, 512.0f}, 0, "1280 pixels across"},
	    {{512.0f, 3000.0f, 512.0f}, 2, "256 pixels across"},
	    {{512.0f, 9000.0f, 512.0f}, 3, "85 pixels across"},
	};
	for (const auto& v : views) {
		STestCamera::Place(v.eye, {0.0f, -1.0f, 0.0f}, 20000.0f);
		gt->DrawUpdate();
		EXPECT_EQ(gt->GetSquare(0, 0).textureLevel, v.level) << v.why;
	}

	STestCamera::Place({512.0f, -10.0f, 512.0f}, {0.0f, -1.0f, 0.0f});
	gt->DrawUpdate();
	ASSERT_EQ(gt->GetSquare(0, 0).textureLevel, 0u);
	// Binding in normal mode marks the square as seen in frame 10, from which the 120 frames are
	// counted.
	gt->BindSquareTexture(0, 0);
	// out of every view from now on
	STestCamera::view.reset();
	// Frame 130 is 120 frames after the last sighting and keeps level 0; frame 131 is one more and
	// drops to level 3. If the mirrored bind in frame 131 counted as a sighting, the square would
	// stay fine.
	const struct {
		uint32_t frame;
		bool reflection;
		uint32_t level;
	} frames[] = {{130, false, 0}, {131, true, 3}};
	for (const auto& f : frames) {
		globalRendering->drawFrame = f.frame;
		if (f.reflection) {
			// binding in a mirrored pass does not count as seen
			gt->SetNormalDrawMode(false);
			gt->BindSquareTexture(0, 0);
			gt->SetNormalDrawMode(true);
		}
		gt->DrawUpdate();
		EXPECT_EQ(gt->GetSquare(0, 0).textureLevel, f.level) << "frame " << f.frame;
	}
	CGlobalRendering::KillStatic();
}

TEST_F(QMFGroundTexturesTest, LuaSquareCopiesCheckEveryArgumentFirst)
{
	LoadTiledMap();
	auto gt = Make();
	GLuint tex = 0;
	glGenTextures(1, &tex);
	// glGenTextures only reserves a name; the first bind turns it into a 2D texture object.
	glBindTexture(GL_TEXTURE_2D, tex);
	glBindTexture(GL_TEXTURE_2D, 0);

	// The size has to match the level asked for: 1024 >> 2 = 256. The first refused case below
	// asks for 512 at the same level.
	ASSERT_TRUE(gt->GetSquareLuaTexture(1, 0, int(tex), 256, 256, 2, 2));
	std::vector<uint8_t> want(256 * 256 / 2);
	gt->ExtractSquareTiles(1, 0, 2, want.data());
	std::vector<uint8_t> got(want.size());
	glBindTexture(GL_TEXTURE_2D, tex);
	// The compressed bytes are read back undecoded, so they can be compared directly with the
	// extracted image.
	glGetCompressedTexImage(GL_TEXTURE_2D, 0, got.data());
	glBindTexture(GL_TEXTURE_2D, 0);
	EXPECT_EQ(got, want) << "level 2 of the square";

	CGLRecorder rec;
	GL_RECORD(rec, BindTexture);
	GL_RECORD(rec, CompressedTexImage2D);
	const struct {
		int x, y, w, h, lodMin, lodMax;
		const char* why;
	} refused[] = {
	    {0, 0, 512, 512, 2, 2, "size of another level"},
	    {2, 0, 256, 256, 2, 2, "square column outside"},
	    {0, -1, 256, 256, 2, 2, "square row outside"},
	    {0, 0, 128, 128, 4, 4, "no such level"},
	    {0, 0, 256, 128, 2, 2, "not square"},
	    {0, 0, 1024, 1024, -1, 0, "negative level"},
	};
	for (const auto& c : refused) {
		EXPECT_FALSE(gt->GetSquareLuaTexture(c.x, c.y, int(tex), c.w, c.h, c.lodMin, c.lodMax)) << c.why;
		// This call takes no size or level, so rows that have a valid square use column 5 instead,
		// which lies outside the 2 by 2 map. The other rows keep their own bad coordinates.
		EXPECT_FALSE(gt->SetSquareLuaTexture(c.x < 2 && c.y >= 0 ? 5 : c.x, c.y, int(tex))) << c.why;
	}
	EXPECT_EQ(rec.Calls().size(), 0u) << "refused requests make no GL call";

	EXPECT_TRUE(gt->SetSquareLuaTexture(1, 1, int(tex)));
	EXPECT_EQ(gt->GetSquare(1, 1).GetShownID(), tex);
	// While Lua's texture is shown, the square holds no texture of its own.
	EXPECT_EQ(gt->GetSquare(1, 1).textureID, 0u);
	// Id 0 takes Lua's texture away again. The call returns false, yet it has an effect: the
	// square gets a texture of its own back.
	EXPECT_FALSE(gt->SetSquareLuaTexture(1, 1, 0)) << "the map's own texture is back";
	EXPECT_NE(gt->GetSquare(1, 1).textureID, 0u);
	rec.Clear();
	gt.reset();
	glDeleteTextures(1, &tex);
}
