// The bump-mapped water: its options from settings and driver capabilities, the
// definition block and surface mesh, the coast map's rectangles, classification,
// batches and schedule, the dynamic waves' tiles and weights, and the renderer
// built, updated and drawn on a real context over a ramp into the water.
#include "Rendering/Env/BumpWater.h"

#include "EnvTestEnv.h"
#include "LuaHosting/EventHandler.h"
#include "Map/MapInfo.h"
#include "Rendering/Map/QMF/QMFGroundDrawer.h"
#include "Map/ReadMap.h"
#include "Rendering/Env/ISky.h"
#include "Rendering/Env/MapRendering.h"
#include "Rendering/GL/RenderBuffers.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GLTestImage.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/Map/ViewHeights.h"
#include "Rendering/Textures/Bitmap.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Config/ConfigHandler.h"
#include "System/Exceptions.h"
#include "System/GlobalRNG.h"
#include "System/Log/LogCapture.h"
#include "TestTempDir.h"
#include "WaterBitmaps.h"
#include "Rendering/Map/MapRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <stdexcept>

namespace {
using Rgb = std::array<std::uint8_t, 3>;

/// A 24-bit BMP file of w x h pixels, rows from the top as the callback sees them.
std::string MakeBmp(int w, int h, const std::function<Rgb(int, int)>& pixel)
{
	// BMP rows are padded to a multiple of four bytes: 3 pixels take 9 bytes and are stored in 12,
	// while 64 pixels take 192 and need no padding. The 54 below is the 14-byte file header plus
	// the 40-byte info header.
	const int rowBytes = (w * 3 + 3) & ~3;
	const int size = 54 + rowBytes * h;
	std::string f(size_t(size), '\0');
	// Writes the value byte by byte with the lowest first, as BMP requires, so the result doesn't
	// depend on the byte order of the machine.
	auto put32 = [&](int at, std::uint32_t v) {
		for (int i = 0; i < 4; ++i)
			f[size_t(at + i)] = char((v >> (8 * i)) & 0xFF);
	};
	f[0] = 'B';
	f[1] = 'M';
	put32(2, std::uint32_t(size));
	put32(10, 54);
	put32(14, 40);
	put32(18, std::uint32_t(w));
	put32(22, std::uint32_t(h));
	// Planes and bits per pixel are 16-bit fields. Setting the low byte is enough because the
	// string starts out filled with zeros.
	f[26] = 1;
	f[28] = 24;
	put32(34, std::uint32_t(rowBytes * h));
	for (int y = 0; y < h; ++y) {
		// bottom-up rows
		const size_t row = 54 + size_t(h - 1 - y) * size_t(rowBytes);
		for (int x = 0; x < w; ++x) {
			const Rgb c = pixel(x, y);
			// BMP stores blue first, so the callback's red, green and blue are written in reverse.
			f[row + size_t(x) * 3 + 0] = char(c[2]);
			f[row + size_t(x) * 3 + 1] = char(c[1]);
			f[row + size_t(x) * 3 + 2] = char(c[0]);
		}
	}
	return f;
}

// Returns level 0 as tightly packed RGBA bytes, whatever the internal format, with the size taken
// from the texture itself. It leaves nothing bound to GL_TEXTURE_2D and the pack alignment at 1.
std::vector<std::uint8_t> ReadTexture(GLuint tex)
{
	GLint w = 0;
	GLint h = 0;
	glBindTexture(GL_TEXTURE_2D, tex);
	glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
	glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
	std::vector<std::uint8_t> texels(size_t(w) * size_t(h) * 4);
	glPixelStorei(GL_PACK_ALIGNMENT, 1);
	glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
	glBindTexture(GL_TEXTURE_2D, 0);
	return texels;
}

/// The four tiles of a 2 x 2 normal map, each one solid colour.
constexpr Rgb TileColours[4] = {{250, 10, 10}, {10, 250, 10}, {10, 10, 250}, {250, 250, 10}};

// Supplies small generated images for the water and keeps the settings a test may change. Tests
// load a map first and then create the water through the factory, because the water takes its
// parameters and heights from the map.
class BumpWaterTest : public CEnvTest {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(context->ok);
		// Integer division picks the quadrant: pixel (40, 10) gives 0 * 2 + 1, the green tile.
		// Solid tiles let a test tell from one texel which tile was copied where.
		baseFiles["maps/wn.bmp"] = MakeBmp(64, 64, [](int x, int y) { return TileColours[(y / 32) * 2 + x / 32]; });
		baseFiles["maps/foam.bmp"] = MakeBmp(16, 16, [](int x, int) { return Rgb{std::uint8_t(x * 16), 200, 200}; });
		baseFiles["maps/c0.bmp"] = MakeBmp(16, 16, [](int, int) { return Rgb{40, 40, 40}; });
		baseFiles["maps/c1.bmp"] = MakeBmp(16, 16, [](int, int) { return Rgb{80, 80, 80}; });
		// the loader goes by the file's signature, not its name
		baseFiles["bitmaps/shorewaverand.png"] = MakeBmp(8, 8, [](int x, int y) {
			return Rgb{std::uint8_t(x * 30), std::uint8_t(y * 30), 0};
		});
		SetBaseFiles(baseFiles);
		// A test that changes another setting has to add its key here, since TearDown restores
		// only the saved ones.
		for (const char* key : {"BumpWaterReflection", "BumpWaterRefraction", "BumpWaterShoreWaves",
		                        "BumpWaterDynamicWaves", "BumpWaterEndlessOcean", "BumpWaterUseDepthTexture",
		                        "BumpWaterBlurReflection", "BumpWaterTexSizeReflection"})
			savedSettings[key] = configHandler->GetString(key);
		IWater::ResetAllowedModes(IWater::SCapabilities{true, true, true, true, true});
		gs->frameNum = 0;
		RenderBuffer::InitStatic();
	}
	void TearDown() override
	{
		// The water goes before the render buffers' static state because it owns a surface buffer.
		// This is the reverse of the order in which they were made.
		IWater::water.reset();
		RenderBuffer::KillStatic();
		for (const auto& [key, value] : savedSettings)
			configHandler->SetString(key, value);
		gs->frameNum = 0;
	}

	/// A map of `size` squares whose ground rises from 40 below the water at x = 0 to 40 above it.
	void LoadRampMap(int size, const std::string& water)
	{
		// The 16-bit height runs from 0 to 65535 over the map's width and is scaled to -40 to 40,
		// so the waterline lies at half the width: near x = 64 on a map of 128 squares and near x
		// = 512 on one of 1024.
		LoadMap(MakeMapSpec(
		            size, size, [size](int x, int) { return std::uint16_t(x * 65535 / size); }, -40.0f, 40.0f),
		        "return {water = {" + water + "}}");
		mapRenderingInst->Init();
		sunLightingInst->Init();
		waterRenderingInst->Init();
		ISky::SetSky(env);
	}

	// Gives the map's side of what the optional effects need: two tiles a side allow dynamic
	// waves, and a plane colour allows the endless ocean.
	static constexpr const char* AllWater = "normalTexture = 'maps/wn.bmp', foamTexture = 'maps/foam.bmp', "
	                                        "numTiles = 2, caustics = {'maps/c0.bmp', 'maps/c1.bmp'}, "
	                                        "planeColor = {0.1, 0.2, 0.3}";

	// A failed construction makes the factory fall back to another water mode. Throwing with that
	// mode's number ends the test with a useful message instead of a null dereference.
	CBumpWater& Bump()
	{
		auto* b = dynamic_cast<CBumpWater*>(IWater::water.get());
		if (b == nullptr)
			throw std::runtime_error("the factory made mode " + std::to_string(IWater::water->GetID()));
		return *b;
	}

	std::map<std::string, std::string> savedSettings;
};

CWaterRendering Params(bool shoreWaves, bool plane, int numTiles, bool force)
{
	CWaterRendering p;
	p.shoreWaves = shoreWaves;
	p.hasWaterPlane = plane;
	p.numTiles = numTiles;
	p.forceRendering = force;
	return p;
}
} // namespace

TEST_F(BumpWaterTest, SettingsAndCapabilitiesDecideTheOptions)
{
	// values from a settings file pass through the configuration layer's limits
	configHandler->SetString("BumpWaterTexSizeReflection", "600");
	// The configuration accepts 600 as it stands, and it is ResolveOptions that rounds it up to
	// the next power of two, 1024. The two settings after it are different: they are already
	// limited when read, 20 up to 32 and 2 down to 1.
	EXPECT_EQ(
	    CBumpWater::ResolveOptions(CBumpWater::SSettings::Read(), {}, Params(true, true, 4, false), true).reflTexSize,
	    1024);
	configHandler->SetString("BumpWaterTexSizeReflection", "20");
	EXPECT_EQ(CBumpWater::SSettings::Read().texSizeReflection, 32);
	configHandler->SetString("BumpWaterRefraction", "2");
	EXPECT_EQ(CBumpWater::SSettings::Read().refraction, 1);

	struct SCase {
		const char* why;
		CBumpWater::SSettings settings;
		CBumpWater::SCapabilities caps;
		CWaterRendering params;
		bool visibleWater;
		std::function<void(const CBumpWater::SOptions&)> check;
	};
	// Built from the struct's own defaults and not from the configuration, so the settings changed
	// above do not affect the table.
	const CBumpWater::SSettings defaults;
	CBumpWater::SSettings deep = defaults;
	deep.depthBits = 32;
	// Each row changes as little as possible from a working set-up, and its callback looks only at
	// the option concerned. The capabilities are, in order, framebuffers, blend colour and the
	// context's depth bits.
	const SCase cases[] = {
	    {"512 stays a power of two",
	     defaults,
	     {},
	     Params(true, true, 4, false),
	     true,
	     [](const auto& o) { EXPECT_EQ(o.reflTexSize, 512); }},
	    {"depth bits are limited by the context",
	     deep,
	     {true, true, 24},
	     Params(true, true, 4, false),
	     true,
	     [](const auto& o) { EXPECT_EQ(o.depthBits, 24); }},
	    {"one tile gives no dynamic waves",
	     defaults,
	     {},
	     Params(true, true, 1, false),
	     true,
	     [](const auto& o) { EXPECT_FALSE(o.dynamicWaves); }},
	    {"several tiles give them",
	     defaults,
	     {},
	     Params(true, true, 4, false),
	     true,
	     [](const auto& o) { EXPECT_TRUE(o.dynamicWaves); }},
	    {"no plane colour, no endless ocean",
	     defaults,
	     {},
	     Params(true, false, 4, true),
	     true,
	     [](const auto& o) { EXPECT_FALSE(o.endlessOcean); }},
	    {"no visible water, no endless ocean",
	     defaults,
	     {},
	     Params(true, true, 4, false),
	     false,
	     [](const auto& o) { EXPECT_FALSE(o.endlessOcean); }},
	    {"forced water gets it",
	     defaults,
	     {},
	     Params(true, true, 4, true),
	     false,
	     [](const auto& o) { EXPECT_TRUE(o.endlessOcean); }},
	    {"the map can refuse shore waves",
	     defaults,
	     {},
	     Params(false, true, 4, false),
	     true,
	     [](const auto& o) { EXPECT_FALSE(o.shoreWaves); }},
	    {"without the blend colour no dynamic waves",
	     defaults,
	     {true, false, 24},
	     Params(true, true, 4, false),
	     true,
	     [](const auto& o) { EXPECT_FALSE(o.dynamicWaves); }},
	    {"without framebuffers no pass draws into the screen",
	     defaults,
	     {false, true, 24},
	     Params(true, true, 4, false),
	     true,
	     [](const auto& o) {
		     EXPECT_EQ(o.reflection, 0);
		     EXPECT_EQ(o.refraction, 0);
		     EXPECT_FALSE(o.shoreWaves);
		     EXPECT_FALSE(o.dynamicWaves);
	     }},
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.why);
		c.check(CBumpWater::ResolveOptions(c.settings, c.caps, c.params, c.visibleWater));
	}
}

TEST_F(BumpWaterTest, TheDefinitionBlockCarriesOptionsAndValues)
{
	CWaterRendering p;
	p.diffuseFactor = 1.0f;
	CBumpWater::SDefineInput in;
	in.mapx = 512;
	in.mapy = 512;
	in.pwr2mapx = 512;
	in.pwr2mapy = 512;
	const std::string none = CBumpWater::MakeDefinitions(in, p);
	// Searching backwards from position 0 can match only at the start, so this also proves that no
	// option line comes before MapMid when all options are off. The middle is 512 squares * 8
	// units / 2 = 2048.
	EXPECT_EQ(none.rfind("#define MapMid vec3(2048.000000000000,0.000000000000,2048.000000000000)\n", 0), 0u) << none;
	EXPECT_NE(none.find("#define DiffuseFactor 15.000000000000\n"), std::string::npos);

	in.options.reflection = 2;
	in.options.refraction = 1;
	in.options.shoreWaves = true;
	in.options.depthCopy = true;
	in.options.blurReflection = true;
	in.options.endlessOcean = true;
	const std::string all = CBumpWater::MakeDefinitions(in, p);
	// The names must come in this order with nothing between them. Reflection is a level and not a
	// flag, yet level 2 adds the same single line as any other define.
	EXPECT_EQ(all.rfind("#define opt_reflection\n#define opt_refraction\n#define opt_shorewaves\n#define "
	                    "opt_depth\n#define opt_blurreflection\n#define opt_endlessocean\n#define MapMid",
	                    0),
	          0u);

	struct SRepeat {
		int mapx;
		int mapy;
		float rx;
		float rz;
	};
	// Dividing the third and fourth values by the first two leaves the number of texture repeats
	// across the map: 1024 squares give 1 and 512 give 0.5. For 32 x 64 the plain quotient would
	// be 0.03125 and 0.0625; the expected values are twice that, which keeps the 1:2 shape of the
	// map.
	const SRepeat repeats[] = {{1024, 2048, 1.0f, 2.0f},
	                           {2048, 1024, 2.0f, 1.0f},
	                           {512, 512, 0.5f, 0.5f},
	                           // below 64 squares a side the repeat would shift to 0
	                           {32, 64, 0.0625f, 0.125f}};
	for (const SRepeat& r : repeats) {
		SCOPED_TRACE(std::to_string(r.mapx) + "x" + std::to_string(r.mapy));
		const float4 t = CBumpWater::TexGenPlane(r.mapx, r.mapy);
		EXPECT_FLOAT_EQ(t.x, 1.0f / float(r.mapx * 8));
		EXPECT_FLOAT_EQ(t.z / t.x, r.rx);
		EXPECT_FLOAT_EQ(t.w / t.y, r.rz);
	}
}

TEST_F(BumpWaterTest, TheSurfaceIsRingsOrAGrid)
{
	EXPECT_NEAR(CBumpWater::FastSin(3.1415927f / 6.0f), 0.5f, 1e-3f);
	EXPECT_NEAR(CBumpWater::FastSin(1.5707964f), 0.9999999f, 1e-6f);
	EXPECT_NEAR(CBumpWater::FastSin(-1.5707964f), -0.9999999f, 1e-6f);

	std::vector<float3> rings;
	CBumpWater::BuildSurface(true, 512, 512, rings);
	// 4 * 33 * 2 = 264. The 33rd angle repeats the first one to close the ring, which is also why
	// the strip can step to the next ring at no cost.
	ASSERT_EQ(rings.size(), 264u) << "four rings of 33 angles, two vertices each";
	float reach = 0.0f;
	for (const float3& v : rings)
		reach = std::max(reach, std::hypot(v.x - 2048.0f, v.z - 2048.0f));
	// The wide tolerance allows for FastSin: an error of 0.001 at this radius already moves a
	// vertex by about 12 units.
	EXPECT_NEAR(reach, 12544.0f, 20.0f);
	EXPECT_NEAR(std::hypot(rings[1].x - 2048.0f, rings[1].z - 2048.0f), 1024.0f, 2.0f) << "the unit is 1024";
	// the seam between two rings is degenerate
	EXPECT_NEAR(rings[65].x, rings[66].x, 2.0f);
	// Vertex 65 ends the first ring on its outer edge, and vertex 66 begins the second on its
	// inner edge. They have to coincide, or the triangles joining the rings in one strip would
	// show.
	EXPECT_NEAR(rings[65].z, rings[66].z, 2.0f);

	std::vector<float3> grid;
	CBumpWater::BuildSurface(false, 512, 512, grid);
	ASSERT_EQ(grid.size(), size_t(CBumpWater::MaxSurfaceVertices));
	// Consecutive vertices zigzag in z while every second one advances in x. One cell is 4096 / 9
	// = 455.1 units.
	EXPECT_NEAR(grid[2].x - grid[0].x, 455.1f, 0.1f);
	EXPECT_NEAR(grid[1].z - grid[0].z, 455.1f, 0.1f);
	EXPECT_FLOAT_EQ(grid.back().x, 4096.0f);
	// The last vertex lies on the near edge of the last row, one cell short of the map's end: 4096
	// - 455.1 = 3640.9.
	EXPECT_NEAR(grid.back().z, 4096.0f - 4096.0f / 9.0f, 0.01f);
}

TEST_F(BumpWaterTest, CoastRectanglesAreWidenedAndClassified)
{
	// A rectangle grows by 15 squares on every side and is then cut at the map's border: 0 - 15
	// becomes 0, and 4 + 15 gives 19. In the far corner 500 - 15 = 485 and the end stays 512, so
	// the width is 27.
	const CBumpWater::CoastAtlasRect corner(SRectangle(0, 0, 4, 4), 512, 512);
	EXPECT_EQ(corner.sqX1, 0);
	EXPECT_EQ(corner.sqY1, 0);
	EXPECT_EQ(corner.sqX2, 19);
	EXPECT_EQ(corner.sqY2, 19);
	const CBumpWater::CoastAtlasRect far(SRectangle(500, 500, 512, 512), 512, 512);
	EXPECT_EQ(far.sqX1, 485);
	EXPECT_EQ(far.sqX2, 512);
	EXPECT_EQ(far.sqWidth, 27);
	// Both edges are shifted by half a texel, so the far one comes out slightly above 1.
	EXPECT_FLOAT_EQ(far.mapU1, 485.5f / 512.0f);
	EXPECT_FLOAT_EQ(far.mapV2, 512.5f / 512.0f);
	// A new rectangle counts as coast until its heights have been classified.
	EXPECT_TRUE(far.hasCoast);

	struct SHeight {
		float h;
		Rgb expected;
	};
	// Blue falls by 10 for each unit of depth, so -1 gives 245, -25 gives 5 and -30 is clamped to
	// 0. Green marks ground strictly above 0, as the height 0 shows, and red marks high ground,
	// which 11 reaches and 5 does not.
	const SHeight heights[] = {{-1.0f, {0, 0, 245}}, {-30.0f, {0, 0, 0}},   {-25.0f, {0, 0, 5}},
	                           {0.0f, {0, 0, 255}},  {5.0f, {0, 255, 255}}, {11.0f, {255, 255, 255}}};
	// one row of corners, each height once, in a map of 6 x 1 squares
	std::vector<float> row;
	for (const SHeight& s : heights)
		row.push_back(s.h);
	// Heights belong to the corners of squares, so 6 squares need 7 values in a row. The extra one
	// only fills the row and has no texel of its own.
	row.push_back(0.0f);
	const CBumpWater::CoastAtlasRect r(SRectangle(0, 0, 6, 1), 6, 1);
	ASSERT_EQ(r.sqWidth, 6);
	std::vector<std::uint8_t> texels(6 * 4);
	// The result of 2 fits the two heights above 0, 5 and 11. The row length passed is 7 corners,
	// not the 6 squares of the rectangle.
	EXPECT_EQ(CBumpWater::FillCoastTile(row.data(), 7, r, texels.data()), 2);
	for (size_t i = 0; i < 6; ++i) {
		SCOPED_TRACE(heights[i].h);
		for (size_t c = 0; c < 3; ++c)
			EXPECT_EQ(texels[i * 4 + c], heights[i].expected[c]);
		EXPECT_EQ(texels[i * 4 + 3], 0);
	}
}

TEST_F(BumpWaterTest, DynamicWaveTilesWeightsAndFrames)
{
	CGlobalUnsyncedRNG rng;
	rng.SetSeed(77, true);
	// 16 is the largest count that works with byte-sized entries: 16 * 16 = 256 tiles, whose last
	// index is 255.
	for (const int n : {2, 4, 16}) {
		SCOPED_TRACE(n);
		std::vector<std::uint8_t> table;
		std::set<int> seen;
		for (int round = 0; round < 20; ++round) {
			// The same table is passed in every round, so a reshuffle has to replace the contents
			// and not append to them.
			CBumpWater::ReshuffleTiles(table, n, rng);
			ASSERT_EQ(table.size(), size_t(n * n));
			for (size_t i = 0; i < table.size(); ++i) {
				EXPECT_NE(int(table[i]), int(i)) << "no tile keeps its own place";
				EXPECT_LT(int(table[i]), n * n);
				seen.insert(table[i]);
			}
		}
		EXPECT_EQ(seen.size(), size_t(n * n)) << "every source tile comes up";
	}

	// Frames -1 and 59 are 60 apart, and the frame after each is a multiple of 60.
	EXPECT_TRUE(CBumpWater::IsReshuffleFrame(59));
	EXPECT_TRUE(CBumpWater::IsReshuffleFrame(-1));
	EXPECT_FALSE(CBumpWater::IsReshuffleFrame(118));
	// The weight grows from 1/600 at a reshuffle to 60/600 at frame 118, the last of the period.
	// The flag overrides this with full weight, which the first picture needs because there is
	// nothing yet to blend with.
	EXPECT_FLOAT_EQ(CBumpWater::DynWavesWeight(59, false), 1.0f / 600.0f);
	EXPECT_FLOAT_EQ(CBumpWater::DynWavesWeight(118, false), 60.0f / 600.0f);
	EXPECT_FLOAT_EQ(CBumpWater::DynWavesWeight(118, true), 1.0f);

	// 2^64 - 1 modulo the count, for the frame before the first
	EXPECT_EQ(CBumpWater::CausticIndex(-1, 4), 3u);
	EXPECT_EQ(CBumpWater::CausticIndex(-1, 5), 0u);
	// Only the count 7 tells a 64-bit wrap from a 32-bit one: 2^64 leaves 2 and so gives 1,
	// whereas 2^32 leaves 4 and would give 3. The counts 4 and 5 give the same index either way.
	EXPECT_EQ(CBumpWater::CausticIndex(-1, 7), 1u);
	EXPECT_EQ(CBumpWater::CausticIndex(13, 4), 1u);
	// (15000 + 0.5) / 15000 is just over 1, so the value does not wrap after 15000 frames.
	EXPECT_FLOAT_EQ(CBumpWater::FrameUniform(15000, 0.5f), 1.0000334f);
}

TEST_F(BumpWaterTest, FailuresReachTheFactoryWhichFallsBack)
{
	struct SCase {
		const char* why;
		std::string water;
		const char* message;
	};
	const SCase cases[] = {
	    {"no caustics", "normalTexture = 'maps/wn.bmp', foamTexture = 'maps/foam.bmp', caustics = {}",
	     "[BumpWater] no caustic textures"},
	    {"a missing normal map", "normalTexture = 'none.bmp', foamTexture = 'maps/foam.bmp'",
	     "[BumpWater] Could not load texture from file maps/none.bmp"},
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.why);
		LoadRampMap(128, c.water);
		// A new capture for each case, made after the map is loaded, so a message from the
		// previous case cannot satisfy the search below.
		CLogCapture log;
		IWater::water.reset();
		IWater::SetWater(4);
		EXPECT_EQ(IWater::water->GetID(), 0);
		EXPECT_NE(log.AllText().find(std::string("Loading \"bumpmapped\" water failed, error: ") + c.message),
		          std::string::npos)
		    << log.AllText();
	}
}

TEST_F(BumpWaterTest, EveryOptionOnARampIntoTheWater)
{
	LoadRampMap(128, AllWater);
	configHandler->SetString("BumpWaterReflection", "2");
	configHandler->SetString("BumpWaterBlurReflection", "1");
	// 59 is a reshuffle frame, so the step taken during construction shuffles the tiles and the
	// normal map can be compared tile by tile.
	gs->frameNum = 59;
	IWater::water.reset();
	IWater::SetWater(4);
	CBumpWater& w = Bump();
	const CBumpWater::SOptions& o = w.GetOptions();
	EXPECT_EQ(o.reflection, 2);
	EXPECT_EQ(o.refraction, 1);
	EXPECT_TRUE(o.shoreWaves);
	EXPECT_TRUE(o.dynamicWaves);
	EXPECT_TRUE(o.endlessOcean);
	EXPECT_EQ(w.GetDefinitions().rfind("#define opt_reflection\n#define opt_refraction\n#define opt_shorewaves\n#"
	                                   "define opt_depth\n#define opt_blurreflection\n#define opt_endlessocean\n",
	                                   0),
	          0u);
	EXPECT_EQ(w.NumCausticTextures(), 2u);
	// 264 vertices means the ring surface was chosen, as the endless ocean requires; the grid has
	// another count.
	EXPECT_EQ(w.GetSurfaceBuffer()->SumElems(), 264u);
	EXPECT_TRUE(w.GetCoastRects().empty()) << "the start-up coast map is drawn at once";
	EXPECT_EQ(w.GetCoastUpdateTexture(), 0u);

	// the coast map: land (green) where the ramp is above 0, depth in blue under water
	const std::vector<std::uint8_t> coast = ReadTexture(w.GetCoastTexture());
	ASSERT_EQ(coast.size(), size_t(128 * 128 * 4));
	// One texel stands for one square. The bytes are widened to int so that a failure prints
	// numbers and not characters.
	const auto texel = [&](int x, int y, int c) { return int(coast[(size_t(y) * 128 + size_t(x)) * 4 + size_t(c)]); };
	// Square 120 lies at about 35 above the water and square 2 at about 39 below it, where blue is
	// already clamped to 0. Square 60 is only 2.5 under water, so its blue is near 230.
	EXPECT_GT(texel(120, 64, 1), 200) << "dry land";
	EXPECT_GT(texel(120, 64, 0), 200) << "high land";
	EXPECT_LT(texel(2, 64, 1), 40) << "deep water far from the coast";
	EXPECT_LT(texel(2, 64, 2), 40) << "deep water";
	EXPECT_GT(texel(60, 64, 2), texel(20, 64, 2)) << "shallower water nearer the coast";
	EXPECT_GT(texel(60, 64, 1), texel(30, 64, 1)) << "the blur spread the land into the water near the coast";

	// the first dynamic-waves step was a reshuffle drawn with full weight
	const std::vector<std::uint8_t>& table = w.GetTileOffsets();
	ASSERT_EQ(table.size(), 4u);
	const std::vector<std::uint8_t> normals = ReadTexture(w.GetNormalTexture());
	const std::vector<std::uint8_t> source = ReadTexture(w.GetSourceNormalTexture());
	ASSERT_EQ(normals.size(), size_t(64 * 64 * 4));
	ASSERT_EQ(source.size(), normals.size());
	// Reads the centre of a tile, for example (48, 48) for tile 3, because texels at the borders
	// may be mixed with a neighbouring tile by filtering.
	const auto at = [](const std::vector<std::uint8_t>& t, int tile, int c) {
		const int x = (tile % 2) * 32 + 16;
		const int y = (tile / 2) * 32 + 16;
		return int(t[(size_t(y) * 64 + size_t(x)) * 4 + size_t(c)]);
	};
	// The table maps a place to its source: place `pos` in the drawn map must show tile table[pos]
	// of the loaded one.
	for (int pos = 0; pos < 4; ++pos) {
		SCOPED_TRACE(pos);
		EXPECT_NE(int(table[size_t(pos)]), pos);
		for (int c = 0; c < 3; ++c)
			EXPECT_NEAR(at(normals, pos, c), at(source, table[size_t(pos)], c), 3);
	}
	// one step later the new picture is blended in with a weight of 1/600 only
	gs->frameNum = 60;
	const std::vector<std::uint8_t> shuffled = normals;
	w.Update();
	// Frame 60 is not a reshuffle frame, so the picture being blended in still uses the same
	// table.
	EXPECT_EQ(w.GetTileOffsets(), table);
	const std::vector<std::uint8_t> blended = ReadTexture(w.GetNormalTexture());
	for (int pos = 0; pos < 4; ++pos)
		EXPECT_NEAR(at(blended, pos, 0), at(shuffled, pos, 0), 2);
	EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(BumpWaterTest, CoastBatchesFollowTheScheduleAndTheHeights)
{
	// A single tile switches the dynamic waves off, leaving the coast work alone in Update. The
	// waterline is near x = 512.
	LoadRampMap(
	    1024, "normalTexture = 'maps/wn.bmp', foamTexture = 'maps/foam.bmp', numTiles = 1, caustics = {'maps/c0.bmp'}");
	IWater::water.reset();
	IWater::SetWater(4);
	CBumpWater& w = Bump();
	ASSERT_TRUE(w.GetOptions().shoreWaves);
	EXPECT_TRUE(w.WantsEvent("UnsyncedHeightMapUpdate"));
	EXPECT_FALSE(w.WantsEvent("Update"));

	// the bus delivers height-map changes; a dry-only area makes no GPU work
	eventHandler.UnsyncedHeightMapUpdate(SRectangle(900, 100, 950, 150));
	EXPECT_FALSE(w.GetHeightmapUpdates().empty());
	gs->frameNum = 10;
	w.Update();
	// The ground there is about 30 above the water, even after widening. The request is taken off
	// the queue at frame 10, but no rectangle or texture is made because there is no coast in it.
	EXPECT_TRUE(w.GetHeightmapUpdates().empty());
	EXPECT_TRUE(w.GetCoastRects().empty());
	EXPECT_EQ(w.GetCoastUpdateTexture(), 0u);

	// two 400 x 400 areas across the coast: the second waits for the next upload
	w.UnsyncedHeightMapUpdate(SRectangle(300, 0, 700, 400));
	w.UnsyncedHeightMapUpdate(SRectangle(300, 500, 700, 900));
	gs->frameNum = 11;
	w.Update();
	// Both areas stay queued until frame 20, so an edit becomes visible in the coast map only some
	// frames later.
	EXPECT_TRUE(w.GetCoastRects().empty()) << "uploads only at frames ending in 0";
	gs->frameNum = 20;
	w.Update();
	ASSERT_EQ(w.GetCoastRects().size(), 1u);
	EXPECT_TRUE(w.GetCoastRects()[0].hasCoast);
	EXPECT_NE(w.GetCoastUpdateTexture(), 0u);
	EXPECT_FALSE(w.GetHeightmapUpdates().empty());
	// an upload while the first batch is still held takes both and keeps one update texture
	gs->frameNum = 30;
	w.Update();
	// The first rectangle is kept and the second added to it, because frame 30 uploads without
	// drawing the batch.
	EXPECT_EQ(w.GetCoastRects().size(), 2u);
	EXPECT_TRUE(w.GetHeightmapUpdates().empty());
	gs->frameNum = 35;
	w.Update();
	// Frame 35 is where the held batch is drawn; afterwards the rectangles and the update texture
	// are released together.
	EXPECT_TRUE(w.GetCoastRects().empty());
	EXPECT_EQ(w.GetCoastUpdateTexture(), 0u);

	// before the first simulation frame the synced heights are classified
	float* synced = readMap->GetCornerHeightMapSyncedMutable();
	for (int z = 0; z < 40; ++z)
		for (int x = 0; x < 40; ++x)
			synced[size_t(z) * size_t(mapDims.mapxp1) + size_t(x)] = 30.0f;
	w.UnsyncedHeightMapUpdate(SRectangle(0, 0, 20, 20));
	gs->frameNum = 0;
	// Called directly, this skips the frame schedule of Update, so frame numbers can be chosen
	// just to select the source. The rectangle widens to 35 squares and stays inside the 40 raised
	// corners.
	w.UploadCoastline(false);
	EXPECT_TRUE(w.GetCoastRects().empty()) << "the synced heights are dry there";
	w.UnsyncedHeightMapUpdate(SRectangle(0, 0, 20, 20));
	gs->frameNum = 40;
	w.UploadCoastline(false);
	// A rectangle without a coast is dropped whether it is all land or all water.
	EXPECT_TRUE(w.GetCoastRects().empty()) << "the unsynced ones are all under water there";
	w.UnsyncedHeightMapUpdate(SRectangle(10, 0, 40, 20));
	// A negative frame counts as before the start, just like 0. Widened to 55 squares, the
	// rectangle now crosses the edge of the raised block at 40.
	gs->frameNum = -1;
	w.UploadCoastline(false);
	EXPECT_EQ(w.GetCoastRects().size(), 1u) << "synced: dry beside wet";
	EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(BumpWaterTest, WithoutShoreWavesTheEventIsRefused)
{
	configHandler->SetString("BumpWaterShoreWaves", "0");
	LoadRampMap(
	    128, "normalTexture = 'maps/wn.bmp', foamTexture = 'maps/foam.bmp', numTiles = 1, caustics = {'maps/c0.bmp'}");
	IWater::water.reset();
	IWater::SetWater(4);
	CBumpWater& w = Bump();
	EXPECT_FALSE(w.WantsEvent("UnsyncedHeightMapUpdate"));
	EXPECT_EQ(w.GetCoastTexture(), 0u);
	EXPECT_EQ(w.GetDefinitions().find("opt_shorewaves"), std::string::npos);
	eventHandler.UnsyncedHeightMapUpdate(SRectangle(0, 0, 10, 10));
	// The direct call matters as well: nothing would ever empty the queue with shore waves off, so
	// the handler itself must ignore the change.
	w.UnsyncedHeightMapUpdate(SRectangle(0, 0, 10, 10));
	EXPECT_TRUE(w.GetHeightmapUpdates().empty());
}

TEST_F(BumpWaterTest, DrawingRestoresTheCallersStateAndReflectsOnRequest)
{
	LoadRampMap(128, AllWater);
	struct SCase {
		const char* refraction;
		const char* reflection;
		bool blendAfter;
	};
	const SCase cases[] = {{"0", "1", false}, {"1", "2", true}};
	for (const SCase& c : cases) {
		SCOPED_TRACE(std::string("refraction ") + c.refraction + ", reflection " + c.reflection);
		configHandler->SetString("BumpWaterRefraction", c.refraction);
		configHandler->SetString("BumpWaterReflection", c.reflection);
		IWater::water.reset();
		IWater::SetWater(4);
		CBumpWater& w = Bump();
		// Building the water may already have logged hook calls, and only those made by
		// UpdateWater should count below.
		SEnvHookLog::calls.clear();
		GLint before = 0;
		glGetIntegerv(GL_FRAMEBUFFER_BINDING, &before);
		w.UpdateWater(env);
		GLint after = 0;
		glGetIntegerv(GL_FRAMEBUFFER_BINDING, &after);
		// UpdateWater ends with the default framebuffer bound, so a caller drawing into its own
		// has to bind it again.
		EXPECT_EQ(after, 0);
		// The hook's entry carries the size of the reflection target, so a match shows both that
		// the mirrored scene was drawn and that it had the resolved size.
		const std::string mirror = "mirror " + std::to_string(w.GetOptions().reflTexSize);
		EXPECT_NE(std::find(SEnvHookLog::calls.begin(), SEnvHookLog::calls.end(), mirror), SEnvHookLog::calls.end());

		glDisable(GL_BLEND);
		// Wireframe makes Draw change the polygon mode. Without it, the check for GL_FILL below
		// would pass even if nothing were restored.
		w.wireFrameMode = true;
		w.Draw(env);
		// Blending was off before Draw. It is expected to be on afterwards only in the case with
		// refraction, so later drawing should set the state it needs.
		EXPECT_EQ(bool(glIsEnabled(GL_BLEND)), c.blendAfter);
		GLint depthMask = 0;
		glGetIntegerv(GL_DEPTH_WRITEMASK, &depthMask);
		EXPECT_EQ(depthMask, GL_TRUE);
		// GL returns a front and a back mode here, so a single integer would be overrun.
		GLint polygon[2] = {0, 0};
		glGetIntegerv(GL_POLYGON_MODE, polygon);
		EXPECT_EQ(polygon[0], GL_FILL);
		EXPECT_FALSE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
		EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
	}
}

namespace {
// Adds the engine's default images to the fixture's own. On equal names the generated bytes win:
// shorewaverand.png is 64 pixels wide here instead of 8.
class BumpWaterBaseTest : public BumpWaterTest {
protected:
	void SetUp() override
	{
		BumpWaterTest::SetUp();
		for (const auto& [name, bytes] : GeneratedWaterBitmaps())
			baseFiles[name] = bytes;
		// The files have to be handed over again, since the base class passed its set before these
		// were added.
		SetBaseFiles(baseFiles);
	}
};
} // namespace

TEST_F(BumpWaterBaseTest, TheGeneratedImagesDecodeAndMakeTheDefaultWater)
{
	struct SImage {
		const char* name;
		int size;
		bool varied;
	};
	const SImage images[] = {{"bitmaps/waterbump_4tiles.dds", 256, true},  {"bitmaps/foam.jpg", 128, true},
	                         {"bitmaps/caustics/caustic00.jpg", 64, true}, {"bitmaps/caustics/caustic31.jpg", 64, true},
	                         {"bitmaps/shorewaverand.png", 64, true},      {"bitmaps/boatshape.bmp", 64, true},
	                         {"bitmaps/hovershape.bmp", 64, true}};
	LoadRampMap(128, "");
	for (const SImage& img : images) {
		SCOPED_TRACE(img.name);
		CBitmap bm;
		ASSERT_TRUE(bm.Load(img.name, 1.0f, 4, GL_UNSIGNED_BYTE, false));
		EXPECT_EQ(bm.width, img.size);
		EXPECT_EQ(bm.height, img.size);
		// Compressed data consists of blocks and not pixels, so stepping through it four bytes at
		// a time would not read colour values.
		if (bm.compressed)
			continue;
		int lo = 255;
		int hi = 0;
		for (size_t i = 0; i < bm.GetMemSize(); i += 4) {
			lo = std::min(lo, int(bm.GetRawMem()[i]));
			hi = std::max(hi, int(bm.GetRawMem()[i]));
		}
		EXPECT_GT(hi - lo, 100) << "a picture, not a flat placeholder";
	}

	// the map names none of its own water images, so the engine's are used
	IWater::water.reset();
	IWater::SetWater(4);
	CBumpWater& w = Bump();
	// The engine's set runs from caustic00 to caustic31, which makes 32.
	EXPECT_EQ(w.NumCausticTextures(), 32u);
	EXPECT_TRUE(w.GetOptions().dynamicWaves) << "the engine's normal map has four by four tiles";
	EXPECT_TRUE(w.GetOptions().shoreWaves);
}

TEST_F(BumpWaterBaseTest, TheDemoLakeWithShoreWavesAndTheEndlessOcean)
{
	constexpr int ImageSize = 128;
	// The demo map takes the place of the fixture's map, so the current one has to go before new
	// files are mounted and the global pointers set.
	UnloadMap();
	const std::string demo(TERRAIN_DEMO_MAP_DIR);
	std::string config = ReadFileText(demo + "/mapinfo.lua");
	Mount({{"mapinfo.lua", config},
	       {"maps/demohighlands.qmf", ReadFileText(demo + "/maps/demohighlands.qmf")},
	       {"maps/demohighlands.qmt", ReadFileText(demo + "/maps/demohighlands.qmt")}});
	info = std::make_unique<CMapInfo>("maps/demohighlands.qmf", "Demo Highlands v1");
	mapInfo = info.get();
	mapRenderingInst->Init();
	sunLightingInst->Init();
	// Init has to come before the plane flag is set by hand, and both before SetWater, because the
	// options are decided when the water is built.
	waterRenderingInst->Init();
	// the endless ocean needs a plane colour, which the demo map does not give
	waterRenderingInst->hasWaterPlane = true;
	readMap = CReadMap::LoadMap("maps/demohighlands.qmf", &CMapRenderer::Drawing());
	CViewHeights::Get()->UpdateDraw(true);
	CMapRenderer::Get()->InitGroundDrawer();
	CMapRenderer::Get()->GetGroundDrawer()->drawMapEdges = false;
	// The view is given the size of the test's own target before the water is created, so both
	// agree on the image size.
	globalRendering->viewSizeX = ImageSize;
	globalRendering->viewSizeY = ImageSize;
	ISky::SetSky(env);
	// a frame that does not reshuffle: the unsynced generator's stream depends on where it lives
	gs->frameNum = 30;

	IWater::water.reset();
	IWater::SetWater(4);
	CBumpWater& w = Bump();
	ASSERT_TRUE(w.GetOptions().shoreWaves);
	ASSERT_TRUE(w.GetOptions().endlessOcean);
	LookAt({800.0f, 70.0f, 3820.0f}, {900.0f, 0.0f, 3000.0f}, 8000.0f, 60.0f);

	CGLTestTarget target(ImageSize, ImageSize);
	ASSERT_TRUE(target.IsComplete());
	target.Clear(0.0f, 0.0f, 0.0f, 1.0f);
	glEnable(GL_DEPTH_TEST);
	glDepthFunc(GL_LEQUAL);
	glMatrixMode(GL_PROJECTION);
	glLoadMatrixf(STestCamera::view->projectionMatrix.m);
	glMatrixMode(GL_MODELVIEW);
	glLoadMatrixf(STestCamera::view->viewMatrix.m);
	// Sky and ground come first: the water is blended over the colours they leave and tested
	// against the ground's depth.
	ISky::sky->Draw();
	CMapRenderer::Get()->GetGroundDrawer()->Draw(DrawPass::Normal);
	glDisable(GL_FOG);
	GLint fbo = 0;
	// Keeps the name of the test's target, because UpdateWater leaves framebuffer 0 bound and Draw
	// would otherwise miss the image.
	glGetIntegerv(GL_FRAMEBUFFER_BINDING, &fbo);
	w.UpdateWater(env);
	// the renderer hands back the default framebuffer; the test draws into its own
	glBindFramebuffer(GL_FRAMEBUFFER, GLuint(fbo));
	// The passes in UpdateWater draw into textures of other sizes, so the viewport is set again
	// for the target.
	glViewport(0, 0, ImageSize, ImageSize);
	glEnable(GL_BLEND);
	glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
	w.Draw(env);
	glDisable(GL_BLEND);
	glDisable(GL_DEPTH_TEST);
	EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
	// The pixels are copied out before the ground drawer is destroyed, and the comparison with the
	// stored picture then needs no renderer.
	const STestImage image = target.ReadBack();
	CMapRenderer::Get()->KillGroundDrawer();
	EXPECT_TRUE(MatchesGolden(image, "water-lake-bumpmapped", {3, 0.01}));
}
