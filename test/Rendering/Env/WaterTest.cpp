// The water: the factory over injected driver capabilities, its fallbacks and the
// setting it writes; the reflection and refraction passes' order through the
// recorded hooks; the basic sheet's mesh and repeats; the reflective grid and bump
// layers; the refraction texture; and all three renderers made and drawn on a real
// context.
#include "Rendering/Env/IWater.h"

#include "EnvTestEnv.h"
#include "LuaHosting/EventHandler.h"
#include "Map/ReadMap.h"
#include "Rendering/Env/AdvWater.h"
#include "Rendering/Env/BasicWater.h"
#include "Rendering/Env/ISky.h"
#include "Rendering/Env/MapRendering.h"
#include "Rendering/Env/RefractWater.h"
#include "Rendering/GLRecorder.h"
#include "Rendering/GLTestImage.h"
#include "Rendering/GlobalRendering.h"
#include "System/Config/ConfigHandler.h"
#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
// The values fill the struct by position. Having all of them true keeps the factory's choice
// independent of the driver running the test.
IWater::SCapabilities AllCaps()
{
	return {true, true, true, true, true};
}

class WaterTest : public CEnvTest {
protected:
	void SetUp() override { ASSERT_TRUE(context->ok); }
};

/// A sky that notes when it is drawn and whether the water's clip plane was on.
class CNotingSky final : public ISky {
public:
	// Only Draw leaves a trace; the updates do nothing, so no other sky call shows up in the log.
	void Update() override {}
	void UpdateSunDir() override {}
	void UpdateSkyTexture() override {}
	// The clip plane is queried at the moment of drawing, which lets the log tell a sky drawn
	// before the plane was enabled from one drawn after.
	void Draw() override { SEnvHookLog::calls.push_back(glIsEnabled(GL_CLIP_PLANE2) ? "sky clipped" : "sky"); }
	bool IsValid() const override { return true; }
	std::string GetName() const override { return "NotingSky"; }
};
} // namespace

TEST_F(WaterTest, RequestsResolveToTheNextAllowedMode)
{
	struct SCase {
		IWater::SCapabilities caps;
		int request;
		int mode;
		const char* why;
	};
	IWater::SCapabilities noRect = AllCaps();
	noRect.rectangleTextures = false;
	// Copied from noRect, so both capabilities are off here.
	IWater::SCapabilities neither = noRect;
	neither.glsl = false;
	const SCase cases[] = {
	    {AllCaps(), 7, 2, "past the table wraps: 7 is 2"},
	    {AllCaps(), 3, 3, "an allowed mode is itself"},
	    {noRect, 3, 4, "no rectangle textures: the next, bump-mapped"},
	    {neither, 3, 0, "neither: wraps around to basic"},
	    {IWater::SCapabilities{}, 1, 0, "no fragment programs: only basic"},
	};
	// The search starts at the request modulo 5 and moves up, wrapping at the end. With neither
	// capability, 3 and 4 are refused and the next candidate is 0. The allowed table is static, so
	// each row installs its own.
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.why);
		IWater::ResetAllowedModes(c.caps);
		EXPECT_EQ(IWater::ResolveMode(c.request), c.mode);
	}
}

TEST_F(WaterTest, TheFactoryBuildsOnceAndWritesTheSetting)
{
	LoadEnvMap(128, 128, 10, "return {}");
	IWater::ResetAllowedModes(AllCaps());

	// A request of -1 takes the mode from the setting, so this text is what the factory has to
	// parse.
	configHandler->SetString("Water", "abc");
	IWater::SetWater(-1);
	ASSERT_NE(IWater::water, nullptr);
	EXPECT_EQ(IWater::water->GetID(), 0) << "text that is no number gives basic water";
	EXPECT_EQ(configHandler->GetString("Water"), "0");

	IWater::SetWater(1);
	IWater* reflective = IWater::water.get();
	EXPECT_EQ(reflective->GetID(), 1);
	EXPECT_EQ(configHandler->GetString("Water"), "1");
	IWater::SetWater(1);
	// The setting now reads 1, so -1 resolves to the mode already installed. An unchanged pointer
	// shows that no second renderer was made.
	IWater::SetWater(-1);
	EXPECT_EQ(IWater::water.get(), reflective) << "the current mode rebuilds nothing";

	IWater::SetWater(3);
	EXPECT_EQ(IWater::water->GetID(), 3);
	EXPECT_EQ(configHandler->GetString("Water"), "3");
	EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(WaterTest, AFailedCreationLogsOnceAndInstallsDrawingBasicWater)
{
	// The program is hidden while all capabilities are claimed, so the factory tries mode 1 and
	// fails during creation rather than skipping it beforehand.
	WithoutBaseFile("shaders/ARB/water.fp");
	LoadEnvMap(128, 128, 10, "return {water = {forceRendering = true}}");
	IWater::ResetAllowedModes(AllCaps());
	configHandler->SetString("Water", "0");
	CLogCapture log;
	IWater::SetWater(1);
	// Each matching line adds 1, so a second attempt that logged the same error would give 2.
	size_t failures = 0;
	for (const std::string& line : log.Texts())
		failures += (line.find("Loading \"reflective\" water failed, error: ") != std::string::npos);
	EXPECT_EQ(failures, 1u) << log.AllText();
	ASSERT_NE(IWater::water, nullptr);
	EXPECT_EQ(IWater::water->GetID(), 0);
	// A value of 1 here would mean that the failed mode had been stored.
	EXPECT_EQ(configHandler->GetString("Water"), "0") << "the setting keeps its value";
	// the stand-in has its texture and mesh, so it draws
	auto* basic = dynamic_cast<CBasicWater*>(IWater::water.get());
	ASSERT_NE(basic, nullptr);
	EXPECT_NE(basic->GetTexture(), 0u);
	// 16 * 16 quads of six indices each make 1536.
	EXPECT_EQ(basic->GetQuads()->SumIndcs(), 1536u);

	// the refractive renderer never needs that program
	IWater::SetWater(3);
	EXPECT_EQ(IWater::water->GetID(), 3);
}

TEST_F(WaterTest, MissingProgramFilesDisallowTheirModes)
{
	WithoutBaseFile("shaders/ARB/water.fp");
	WithoutBaseFile("shaders/ARB/waterDyn.fp");
	LoadEnvMap(128, 128, 10, "return {}");
	if (!GL::ext.ARB_fragment_program)
		GTEST_SKIP() << "the driver has no assembly programs";
	IWater::SCapabilities caps;
	// A missing file has to be reported as a capability that is absent, not as an exception, since
	// the factory asks before any renderer exists.
	EXPECT_NO_THROW(caps = IWater::QueryCapabilities());
	EXPECT_FALSE(caps.waterProgramNative);
	EXPECT_FALSE(caps.dynProgramNative);
	const std::array<bool, 5> modes = IWater::AllowedModes(caps);
	EXPECT_FALSE(modes[1]);
	EXPECT_FALSE(modes[2]);
	EXPECT_TRUE(modes[0]);
	IWater::ResetAllowedModes();
	// Mode 1 needs water.fp and mode 2 waterDyn.fp, so the search passes over both and stops at 3.
	EXPECT_EQ(IWater::ResolveMode(1), 3) << "reflective is skipped, reflective&refractive follows";
}

TEST_F(WaterTest, PassesDrawInOrderWithTheirFlagsAndModes)
{
	LoadEnvMap(128, 128, 10, "return {}");
	ISky::sky = std::make_unique<CNotingSky>();
	IWater::ResetAllowedModes(AllCaps());
	IWater::SetWater(0);
	IWater& w = *IWater::water;
	// A copy with one hook replaced. The lambda captures nothing and reaches the renderer through
	// the static pointer, so it records the flags as they stand while the models are being drawn.
	SEnvDrawHooks hooks = env;
	hooks.drawOpaqueModels = [](bool refl, bool refr) {
		const IWater& water = *IWater::water;
		SEnvHookLog::calls.push_back(std::string("models ") + (refl ? "R" : "-") + (refr ? "F" : "-") + " flags " +
		                             (water.drawReflection ? "R" : "-") + (water.drawRefraction ? "F" : "-") +
		                             " mode " + std::to_string(SEnvHookLog::drawMode));
	};

	// Two plane equations of four coefficients each, both (0, 1, 0, 0). Both passes get the same
	// array, as only the order of calls and the state are checked.
	static constexpr double Planes[8] = {0.0, 1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0};
	struct SCase {
		bool reflection;
		bool ground;
		std::vector<std::string> calls;
		const char* why;
	};
	// Each list starts with the pass's own draw mode and ends with mode 1, the one put back.
	// Drawing the ground leaves no entry in either list.
	const SCase cases[] = {
	    {true,
	     true,
	     {"mode 3", "sky", "models R- flags R- mode 3", "opaque projectiles R-", "alpha models R-",
	      "alpha projectiles A-R-", "mode 1"},
	     "reflection: the sky before the clip plane"},
	    {false,
	     false,
	     {"mode 4", "sky clipped", "models -F flags -F mode 4", "opaque projectiles -F", "alpha models -F",
	      "alpha projectiles -B-F", "mode 1"},
	     "refraction without ground: the sky after the plane, models still drawn"},
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.why);
		// The log is static and still holds entries from the previous row.
		SEnvHookLog::calls.clear();
		if (c.reflection)
			w.DrawReflections(hooks, Planes, c.ground, true);
		else
			w.DrawRefractions(hooks, Planes, c.ground, true);
		EXPECT_EQ(SEnvHookLog::calls, c.calls);
		EXPECT_FALSE(w.drawReflection);
		EXPECT_FALSE(w.drawRefraction);
		EXPECT_EQ(SEnvHookLog::drawMode, 1);
		// Checked here because the next row would hide a leak: it expects a clipped sky, which a
		// plane left on would also produce.
		EXPECT_FALSE(glIsEnabled(GL_CLIP_PLANE2));
	}
	EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(WaterTest, TheBasicSheetCoversTheMapInSixteenBySixteenQuads)
{
	LoadEnvMap(128, 128, 10, "return {}");
	// A name that cannot be read makes InitResources log the failure and use a 1 x 1 texture; the
	// mesh is built all the same.
	waterRenderingInst->texture = "bitmaps/nothere.png";
	CLogCapture log;
	CBasicWater water;
	water.InitResources(true);
	EXPECT_NE(log.AllText().find("[InitResources] could not read water texture from file \"bitmaps/nothere.png\""),
	          std::string::npos);
	EXPECT_EQ(water.GetTextureSizeX(), 1);
	EXPECT_EQ(water.GetTextureSizeY(), 1);
	const TypedRenderBuffer<VA_TYPE_T>& quads = *water.GetQuads();
	// 16 * 16 quads with four vertices each give 1024, and with six indices each 1536.
	ASSERT_EQ(quads.SumElems(), 1024u);
	ASSERT_EQ(quads.SumIndcs(), 1536u);
	// Quad i uses 4i+3, 4i, 4i+1 and then 4i+3, 4i+1, 4i+2, so both triangles share the diagonal
	// from its last vertex to its second.
	EXPECT_EQ(std::vector<std::uint32_t>(quads.Indices().begin(), quads.Indices().begin() + 12),
	          (std::vector<std::uint32_t>{3, 0, 1, 3, 1, 2, 7, 4, 5, 7, 5, 6}));
	// quad (0, 0) runs (x0, z0), (x0, z1), (x1, z1), (x1, z0); the last vertex is the far corner
	const VA_TYPE_T& corner = quads.Vertices()[2];
	// The map is 1024 units wide, so one of 16 quads spans 64. Vertex 2 is (x1, z1) of the first
	// quad.
	EXPECT_FLOAT_EQ(corner.pos.x, 64.0f);
	EXPECT_FLOAT_EQ(corner.pos.z, 64.0f);
	EXPECT_FLOAT_EQ(quads.Vertices().back().pos.x, 1024.0f);
	// A quad's last vertex is (x1, z0), so the final one lies at x = 1024 but at z = 960, one quad
	// short of the edge.
	EXPECT_FLOAT_EQ(quads.Vertices().back().pos.z, 0.0f + 1024.0f * 15.0f / 16.0f);
	water.GenWaterQuadsRB();
	// Building again replaces the mesh; appending would have given 2048.
	EXPECT_EQ(water.GetQuads()->SumElems(), 1024u);
}

TEST_F(WaterTest, BasicRepeatsFollowTheMapAndTheTexture)
{
	LoadEnvMap(128, 128, 10, "return {}");
	// mapDims is global and is put back at the end. The checks in between are non-fatal, so a
	// failing row still reaches that line.
	const MapDimensions saved = mapDims;
	mapDims.mapx = 512;
	mapDims.mapy = 512;
	struct SCase {
		const char* texture;
		int w;
		int h;
		float repeatX;
		float repeatY;
		float rx;
		float rz;
		const char* why;
	};
	// A repeat of 0 means the map gives none. The base here is 128, and z is scaled by width over
	// height: 128 * 512 / 256 = 256. The default texture takes 128 / 4 = 32. In the last row the
	// given 7 replaces x alone, and z still comes from the base.
	const SCase cases[] = {
	    {"maps/water.png", 512, 256, 0.0f, 0.0f, 128.0f, 256.0f, "a wide texture repeats more along z"},
	    {"bitmaps/ocean.jpg", 64, 64, 0.0f, 0.0f, 32.0f, 32.0f, "the default texture repeats a quarter as often"},
	    {"maps/water.png", 1, 1, 0.0f, 0.0f, 128.0f, 128.0f, "the 1 x 1 stand-in has no aspect"},
	    {"maps/water.png", 512, 256, 7.0f, 0.0f, 7.0f, 256.0f, "the map's repeat wins where it is given"},
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.why);
		waterRenderingInst->texture = c.texture;
		waterRenderingInst->repeatX = c.repeatX;
		waterRenderingInst->repeatY = c.repeatY;
		const auto [rx, rz] = CBasicWater::TextureRepeats(c.w, c.h);
		EXPECT_FLOAT_EQ(rx, c.rx);
		EXPECT_FLOAT_EQ(rz, c.rz);
	}
	mapDims = saved;
}

TEST_F(WaterTest, NoVisibleWaterMeansNoGLCall)
{
	LoadEnvMap(128, 128, 10, "return {}");
	ASSERT_FALSE(readMap->HasVisibleWater());
	IWater::ResetAllowedModes(AllCaps());
	for (const int mode : {0, 1, 3}) {
		SCOPED_TRACE(mode);
		IWater::SetWater(mode);
		// Created after SetWater, so calls made while building the renderer are not recorded.
		CGLRecorder rec;
		GL_RECORD(rec, PushAttrib);
		GL_RECORD(rec, BindTexture);
		GL_RECORD(rec, Enable);
		GL_RECORD(rec, Disable);
		GL_RECORD(rec, BindFramebuffer);
		GL_RECORD(rec, DepthMask);
		GL_RECORD(rec, CopyTexSubImage2D);
		IWater::water->UpdateWater(env);
		IWater::water->Draw(env);
		// The streamed message is evaluated only on failure, so front() is never called on an
		// empty list.
		EXPECT_TRUE(rec.Calls().empty()) << rec.Calls().front().Text();
	}
}

TEST_F(WaterTest, TheGridLooksDownInTwentyStripsAndRefinesAtTheHorizon)
{
	// The three corner rays all have y = -1, so the view stays far below the horizon and no
	// refinement is needed.
	CAdvWater::SGridInput in;
	in.camPos = float3(500.0f, 300.0f, 500.0f);
	in.bottomLeft = float3(-0.4f, -1.0f, -0.4f);
	in.topLeft = float3(-0.4f, -1.0f, 0.4f);
	in.topRight = float3(0.4f, -1.0f, 0.4f);
	CAdvWater::SGrid grid;
	grid.Reserve();
	CAdvWater::BuildGrid(in, grid);
	// Each of the 20 strips joins two rows of 21 points, which makes 42 vertices, and 20 * 42 =
	// 840.
	ASSERT_EQ(grid.starts.size(), 20u);
	for (size_t i = 0; i < grid.counts.size(); ++i)
		EXPECT_EQ(grid.counts[i], 42);
	EXPECT_EQ(grid.vertices.size(), 840u);

	// The rays now run from y = -0.5 to 0.5, so the upper half looks above the horizon, and the
	// rows below it are refined as they come near.
	in.bottomLeft = float3(-1.0f, -0.5f, 1.0f);
	in.topLeft = float3(-1.0f, 0.5f, 1.0f);
	in.topRight = float3(1.0f, 0.5f, 1.0f);
	// The same grid is filled again. An unchanged pointer shows that the vertices were not
	// reallocated after Reserve.
	const void* storage = grid.vertices.data();
	CAdvWater::BuildGrid(in, grid);
	EXPECT_EQ(grid.vertices.data(), storage) << "the grid fits what was reserved";
	EXPECT_LE(grid.starts.size(), 96u);
	std::vector<float> levels;
	for (size_t i = 0; i < grid.starts.size(); ++i) {
		// A strip has to start below the limit of its level. Equal neighbouring limits are then
		// merged, which leaves one entry per level in the order they were used, each half the one
		// before.
		EXPECT_LT(grid.startY[i], grid.thresholds[i]) << "strip " << i;
		if (levels.empty() || levels.back() != grid.thresholds[i])
			levels.push_back(grid.thresholds[i]);
	}
	EXPECT_EQ(levels, (std::vector<float>{-0.1f, -0.05f, -0.025f, -0.0125f, -0.00625f}));
	// s is c / 20 whatever the level; t steps down by the level's step between rows
	for (size_t i = 0; i < grid.starts.size(); ++i) {
		const CAdvWater::SGridVertex* strip = &grid.vertices[size_t(grid.starts[i])];
		// Odd entries form one row of the strip and even entries the other; both ends count, so c
		// runs over 21 points.
		for (int c = 0; c <= 20; ++c)
			EXPECT_FLOAT_EQ(strip[2 * c + 1].s, float(c) / 20.0f);
		// The step halves per level: 0.05 at level 0 and 0.05 / 16 = 0.003125 at level 4.
		const float step = 0.05f / float(1 << grid.levels[i]);
		EXPECT_NEAR(strip[1].t - strip[0].t, step, 1e-6f);
		// Within a level the strips join without a gap: the odd row of one has the same t as the
		// even row of the strip before it. Across a change of level the step differs, so those
		// pairs are left out.
		if (i > 0 && grid.levels[i] == grid.levels[i - 1]) {
			EXPECT_NEAR(grid.vertices[size_t(grid.starts[i - 1]) + 1].t - strip[1].t, step, 1e-6f);
		}
	}
	EXPECT_GT(grid.vertices.front().rgba[3], 0);

	// a top edge just under the horizon uses every level: 19 rows in each of the first four, 20 in the last
	in.bottomLeft = float3(-0.5f, -0.215f, 1.0f);
	in.topLeft = float3(-0.5f, -0.102f, 1.0f);
	in.topRight = float3(0.5f, -0.102f, 1.0f);
	CAdvWater::BuildGrid(in, grid);
	ASSERT_EQ(grid.starts.size(), 96u);
	// 4 * 19 + 20 = 96 strips, which at 42 vertices each come to 4032; that total has to stay
	// within MaxGridVertices.
	std::vector<int> perLevel(5, 0);
	for (const int level : grid.levels)
		++perLevel[size_t(level)];
	EXPECT_EQ(perLevel, (std::vector<int>{19, 19, 19, 19, 20}));
	EXPECT_LE(grid.vertices.size(), size_t(CAdvWater::MaxGridVertices));
}

TEST_F(WaterTest, BumpLayersAreSineWavesThatScroll)
{
	std::vector<std::uint8_t> texels(64 * 64 * 4);
	CAdvWater::MakeBumpLayer(0, texels.data());
	// Picks the second byte of a four-byte texel.
	const auto green = [&](int x, int y) { return int(texels[size_t(y * 64 + x) * 4 + 1]); };
	// Layer 0 holds one full wave over 64 rows: the middle value at row 0, the crest at 16 and the
	// trough at 48. The rows beside crest and trough already reach 255 and 0.
	const std::pair<int, int> rows[] = {{0, 128}, {15, 255}, {16, 255}, {17, 255}, {47, 0}, {48, 0}, {49, 0}};
	for (const auto& [row, value] : rows) {
		EXPECT_EQ(green(0, row), value) << "row " << row;
		EXPECT_EQ(green(37, row), value) << "constant along x";
	}
	EXPECT_FLOAT_EQ(CAdvWater::BumpOffsets(0)[0], 0.0f);
	EXPECT_NEAR(CAdvWater::BumpOffsets(1000)[0], 4.6f, 1e-5f);
	EXPECT_NEAR(CAdvWater::BumpOffsets(1000)[4], 8.2f, 1e-5f);
}

TEST_F(WaterTest, TheRefractionTextureHasTheViewSize)
{
	// Forced on because this map has no visible water, and Draw would otherwise issue no calls to
	// record.
	LoadEnvMap(128, 128, 10, "return {water = {forceRendering = true}}");
	// Set before InitResources, which takes the size of the screen texture from these values.
	globalRendering->viewSizeX = 1920;
	globalRendering->viewSizeY = 1080;
	CRefractWater water;
	water.InitResources(true);
	GLint w = 0;
	GLint h = 0;
	glBindTexture(GL_TEXTURE_RECTANGLE_ARB, water.GetRefractTexture());
	glGetTexLevelParameteriv(GL_TEXTURE_RECTANGLE_ARB, 0, GL_TEXTURE_WIDTH, &w);
	glGetTexLevelParameteriv(GL_TEXTURE_RECTANGLE_ARB, 0, GL_TEXTURE_HEIGHT, &h);
	glBindTexture(GL_TEXTURE_RECTANGLE_ARB, 0);
	EXPECT_EQ(w, 1920);
	EXPECT_EQ(h, 1080);

	CGLRecorder rec;
	GL_RECORD(rec, ProgramEnvParameter4fARB);
	GL_RECORD(rec, Enable);
	GL_RECORD(rec, Disable);
	water.Draw(env);
	const std::vector<std::string> params = rec.Texts("glProgramEnvParameter4fARB");
	// A fatal check, because front() on an empty list is undefined.
	ASSERT_FALSE(params.empty());
	// Index 2 of the fragment program's environment carries ten times the view size: 1920 * 10 and
	// 1080 * 10.
	EXPECT_EQ(params.front(), "glProgramEnvParameter4fARB(0x8804, 0x2, 19200, 10800, 0, 0)");
	const std::vector<std::string> disables = rec.Texts("glDisable");
	// 0xbe2 is GL_BLEND. The surface is drawn unblended over its copy of the screen, and callers
	// that had blending on find it on again.
	EXPECT_NE(std::find(disables.begin(), disables.end(), "glDisable(0xbe2)"), disables.end())
	    << "drawn without blending";
	EXPECT_EQ(rec.Texts("glEnable").back(), "glEnable(0xbe2)") << "blending is on again afterwards";
}
