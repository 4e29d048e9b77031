// The dynamic water: the wave window, the explosion queue and its splashes, the
// wakes, the update squares and the surface meshes on the CPU; on a real context
// the renderer built, a splash stirring the waves, the texture rotation, and a
// picture of the demo map's lake.
#include "Rendering/Env/DynWater.h"

#include "EnvTestEnv.h"
#include "Map/MapInfo.h"
#include "Rendering/Map/QMF/QMFGroundDrawer.h"
#include "Map/ReadMap.h"
#include "Rendering/Env/ISky.h"
#include "Rendering/Env/MapRendering.h"
#include "Rendering/GL/RenderBuffers.h"
#include "Rendering/GL/VertexArray.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GLTestImage.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/Map/ViewHeights.h"
#include "Sim/World/GlobalSynced.h"
#include "System/GlobalRNG.h"
#include "System/Log/LogCapture.h"
#include "TestTempDir.h"
#include "WaterBitmaps.h"
#include "Rendering/Map/MapRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {
// Reads level 0 as rows of RGBA floats, so channel c of texel (x, z) sits at (z * size + x) * 4 +
// c. The texture must be exactly size by size: glGetTexImage writes the whole level whatever the
// vector can hold. The 2D binding is left at 0.
std::vector<float> ReadFloatTexture(GLuint tex, int size)
{
	std::vector<float> texels(size_t(size) * size_t(size) * 4);
	glBindTexture(GL_TEXTURE_2D, tex);
	glPixelStorei(GL_PACK_ALIGNMENT, 1);
	glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, texels.data());
	glBindTexture(GL_TEXTURE_2D, 0);
	return texels;
}

class DynWaterTest : public CEnvTest {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(context->ok);
		// The bitmaps join the shaders the base constructor read, and the whole set is handed over
		// again before a test loads its map. A test that takes a bitmap away edits baseFiles and
		// calls SetBaseFiles once more.
		for (const auto& [name, bytes] : GeneratedWaterBitmaps())
			baseFiles[name] = bytes;
		SetBaseFiles(baseFiles);
		IWater::ResetAllowedModes(IWater::SCapabilities{true, true, true, true, true});
		gs->frameNum = 0;
		RenderBuffer::InitStatic();
	}
	void TearDown() override
	{
		// The water goes before the render buffers' shared state, the reverse of the set-up order.
		// The base destructor resets it again, which does nothing on an empty pointer.
		IWater::water.reset();
		RenderBuffer::KillStatic();
		gs->frameNum = 0;
	}
	/// A map of `size` squares whose ground rises from 40 below the water at x = 0 to 40 above it.
	void LoadRampMap(int size)
	{
		// With size 1024, square 320 (world x = 2560) gets the raw height 20479, which is about 15
		// below the water. The half of the map below size / 2 is the lake. The product x * 65535
		// fits an int up to 32768 squares.
		LoadMap(MakeMapSpec(
		            size, size, [size](int x, int) { return std::uint16_t(x * 65535 / size); }, -40.0f, 40.0f),
		        "return {}");
		mapRenderingInst->Init();
		sunLightingInst->Init();
		waterRenderingInst->Init();
		ISky::SetSky(env);
	}
	CDynWater& Dyn()
	{
		// The factory may fall back to another mode, so the cast is checked and a mismatch throws
		// with the mode that was made. IWater::water must not be empty, since building that
		// message dereferences it.
		auto* d = dynamic_cast<CDynWater*>(IWater::water.get());
		if (d == nullptr)
			throw std::runtime_error("the factory made mode " + std::to_string(IWater::water->GetID()));
		return *d;
	}
};
} // namespace

TEST_F(DynWaterTest, TheWindowFollowsTheCameraInSteps)
{
	struct SCase {
		const char* why;
		float3 cam;
		int mapx;
		float x;
		float z;
	};
	// A square is 8 world units, so 512 squares are 4096 units and the far limit, 4096 - 2560 =
	// 1536, loses to the near one. On 1024 squares the camera is rounded down: 4079 gives 50 * 80
	// = 4000, not the nearer 4080. At 8000 the limit 8192 - 2560 = 5632 rounds down to 5600.
	const SCase cases[] = {
	    {"a map narrower than the window keeps it at 2560", {3900.0f, 300.0f, 100.0f}, 512, 2560.0f, 2560.0f},
	    {"steps of 80", {3000.0f, 300.0f, 4079.0f}, 1024, 2960.0f, 4000.0f},
	    {"at least 2560 from the far edges", {8000.0f, 300.0f, 8000.0f}, 1024, 5600.0f, 5600.0f},
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.why);
		const float3 w = CDynWater::WindowCentre(c.cam, c.mapx, c.mapx);
		EXPECT_FLOAT_EQ(w.x, c.x);
		EXPECT_FLOAT_EQ(w.z, c.z);
	}

	// Squares are {x0, z0, x1, z1} as parts of the 5120 wide window, so a move of 80 is 1/64.
	// After a move towards +x the main square stops at 63/64 and the strip that has just come into
	// the window takes the rest.
	const CDynWater::SUpdateSquares moved = CDynWater::UpdateSquares(80.0f, 0.0f);
	EXPECT_FLOAT_EQ(moved.main[0], 0.0f);
	EXPECT_FLOAT_EQ(moved.main[2], 0.984375f);
	ASSERT_TRUE(moved.stripX.has_value());
	EXPECT_EQ(*moved.stripX, (std::array<float, 4>{0.984375f, 0.0f, 1.0f, 1.0f}));
	EXPECT_FALSE(moved.stripZ.has_value());
	// A negative move puts the strip at the low end: the main square starts at 1/64 in z and the
	// strip covers the full width from 0 to 1/64.
	const CDynWater::SUpdateSquares back = CDynWater::UpdateSquares(0.0f, -80.0f);
	EXPECT_FLOAT_EQ(back.main[1], 0.015625f);
	ASSERT_TRUE(back.stripZ.has_value());
	EXPECT_EQ(*back.stripZ, (std::array<float, 4>{0.0f, 0.0f, 1.0f, 0.015625f}));
	const CDynWater::SUpdateSquares still = CDynWater::UpdateSquares(0.0f, 0.0f);
	EXPECT_EQ(still.main, (std::array<float, 4>{0.0f, 0.0f, 1.0f, 1.0f}));
	EXPECT_FALSE(still.stripX.has_value());
	EXPECT_FALSE(still.stripZ.has_value());
}

TEST_F(DynWaterTest, ExplosionsAreQueuedBoundedAndBecomeSplashes)
{
	// The lake matters here: on a map without visible water AddExplosion would drop everything.
	LoadRampMap(128);
	CDynWater w;
	// A height of 10 exceeds the size 8, so this one is dropped. Depth has no such limit in the
	// next call: 100 below the water with size 50 is queued, with its strength cut from 5000 to
	// 1000.
	w.AddExplosion({0.0f, 10.0f, 0.0f}, 100.0f, 8.0f);
	EXPECT_TRUE(w.GetExplosions().empty()) << "too high above the water";
	w.AddExplosion({0.0f, -100.0f, 0.0f}, 5000.0f, 50.0f);
	ASSERT_EQ(w.GetExplosions().size(), 1u);
	EXPECT_FLOAT_EQ(w.GetExplosions()[0].strength, 1000.0f);
	// One explosion is queued already, so the loop brings the total to 11 more than the bound.
	// Just the size is checked, not which explosions stay.
	for (size_t i = 0; i < CDynWater::MaxQueuedExplosions + 10; ++i)
		w.AddExplosion({0.0f, -10.0f, 0.0f}, 10.0f, 20.0f);
	EXPECT_EQ(w.GetExplosions().size(), CDynWater::MaxQueuedExplosions);

	struct SSplashCase {
		const char* why;
		CDynWater::Explosion e;
		bool kept;
		float y;
		float r;
		float k;
		float aPerStrength;
	};
	const float3 centre(2560.0f, 0.0f, 2560.0f);
	// At depth 30 and size 40, y = 30 / 2 = 15, r = 40 - 15 = 25 and the amplitude per strength is
	// 25 / 40 / 2 = 0.3125. Above the water y is the height itself, so size 12 at height 5 leaves
	// a radius of 7, which is refused. An x of 5071 is 2511 from the centre: inside the half width
	// of 2560, yet too near the edge.
	const SSplashCase cases[] = {
	    {"deep below the water", {{2560.0f, -30.0f, 2560.0f}, 100.0f, 40.0f}, true, 15.0f, 25.0f, 0.99f, 0.3125f},
	    {"just below the water", {{2560.0f, -10.0f, 2560.0f}, 100.0f, 40.0f}, true, 5.0f, 35.0f, 1.01f, 0.4375f},
	    {"above the water", {{2560.0f, 5.0f, 2560.0f}, 100.0f, 20.0f}, true, 5.0f, 15.0f, 1.01f, 0.375f},
	    {"too small once lifted", {{2560.0f, 5.0f, 2560.0f}, 100.0f, 12.0f}, false, 0, 0, 0, 0},
	    {"outside the window", {{5071.0f, -30.0f, 2560.0f}, 100.0f, 40.0f}, false, 0, 0, 0, 0},
	};
	for (const SSplashCase& c : cases) {
		SCOPED_TRACE(c.why);
		const std::optional<CDynWater::SSplash> s = CDynWater::SplashOf(c.e, centre);
		ASSERT_EQ(s.has_value(), c.kept);
		if (!c.kept)
			continue;
		EXPECT_FLOAT_EQ(s->y, c.y);
		EXPECT_FLOAT_EQ(s->r, c.r);
		EXPECT_FLOAT_EQ(s->k, c.k);
		EXPECT_FLOAT_EQ(s->a, c.aPerStrength * c.e.strength);
	}
}

TEST_F(DynWaterTest, NoWaterDropsExplosionsAtOnce)
{
	LoadEnvMap(128, 128, 10, "return {}");
	ASSERT_FALSE(readMap->HasVisibleWater());
	CDynWater w;
	w.AddExplosion({0.0f, -100.0f, 0.0f}, 5000.0f, 50.0f);
	EXPECT_TRUE(w.GetExplosions().empty()) << "nothing would ever empty the queue";
}

TEST_F(DynWaterTest, OnlySeenShipsInTheWaterAndLowHoversLeaveWakes)
{
	const float3 centre(2560.0f, 0.0f, 2560.0f);
	SWakeUnit ship;
	ship.speedModClass = 3;
	ship.pos = {2600.0f, 0.0f, 2600.0f};
	ship.frontDir = {0.0f, 0.0f, 1.0f};
	ship.rightDir = {1.0f, 0.0f, 0.0f};
	ship.speed = {3.0f, 0.0f, 4.0f};
	ship.radius = 40.0f;
	ship.mass = 16.0f;
	ship.inWater = true;
	ship.losStatus = 1;
	// The hover keeps the ship's place, speed and mass and differs in class and in not being in
	// the water. Each variant below changes one field of the unit it copies, so a failing case
	// names its cause.
	SWakeUnit hover = ship;
	hover.speedModClass = 2;
	hover.inWater = false;

	struct SCase {
		const char* why;
		SWakeUnit unit;
		bool fullView;
		bool wake;
	};
	SWakeUnit sunk = ship;
	sunk.underWater = true;
	SWakeUnit ashore = ship;
	ashore.inWater = false;
	SWakeUnit high = hover;
	high.pos.y = 5.0f;
	SWakeUnit unseen = ship;
	unseen.losStatus = 2;
	SWakeUnit far = ship;
	far.pos.x = 2560.0f + 2511.0f;
	SWakeUnit tank = ship;
	tank.speedModClass = 0;
	// The unit outside the window and the tank are tried with full view, so that sight can't be
	// the reason they leave no wake. The distance of 2511 is also one at which SplashOf drops an
	// explosion.
	const SCase cases[] = {
	    {"a ship", ship, false, true},
	    {"a hovercraft", hover, false, true},
	    {"a ship under water", sunk, false, false},
	    {"a ship out of the water", ashore, false, false},
	    {"a hover 5 above", high, false, false},
	    {"a ship out of sight", unseen, false, false},
	    {"out of sight, full view", unseen, true, true},
	    {"out of the window", far, true, false},
	    {"a tank", tank, true, false},
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(CDynWater::WakeOf(c.unit, centre, c.fullView).has_value(), c.wake);
	}

	// The speed (3, 0, 4) has length 5, which enters the middle strength of a boat: 0.04 * 5 * 2 =
	// 0.4.
	const std::optional<CDynWater::SWakeQuad> s = CDynWater::WakeOf(ship, centre, false);
	ASSERT_TRUE(s.has_value());
	EXPECT_TRUE(s->boat);
	// m = 16^(1/4) = 2; front 0.75 r, right 0.18 r
	EXPECT_EQ(s->strength, float3(2.0f, 0.04f * 5.0f * 2.0f, 2.0f));
	// Corner 0 is front right and corner 2 back left. With radius 40 the quad reaches 30 forwards
	// and 7.2 sideways.
	EXPECT_EQ(s->corners[0], float3(2600.0f + 7.2f, 0.0f, 2630.0f));
	EXPECT_EQ(s->corners[2], float3(2600.0f - 7.2f, 0.0f, 2570.0f));
	const std::optional<CDynWater::SWakeQuad> h = CDynWater::WakeOf(hover, centre, false);
	ASSERT_TRUE(h.has_value());
	EXPECT_FALSE(h->boat);
	EXPECT_EQ(h->strength, float3(0.8f, 0.04f, 0.8f));
	// A hover's quad reaches 30 sideways as well as forwards, so it is square. Corner 1 is the
	// front left.
	EXPECT_EQ(h->corners[1], float3(2600.0f - 30.0f, 0.0f, 2630.0f));
}

TEST_F(DynWaterTest, TheSurfaceIsNestedRingsAroundTheCamera)
{
	// level 1 around an even cell: 158 rows before it, 159 after
	const std::pair<int, int> rows = CDynWater::LevelSpan(1000, 1, 0, 100000);
	EXPECT_EQ(rows.first, 842);
	EXPECT_EQ(rows.second - rows.first, 318);
	// Cells 1000 and 1001 give the same span, 842 up to but not including 1160, so this step of
	// the camera leaves the level 1 ring where it is.
	const std::pair<int, int> odd = CDynWater::LevelSpan(1001, 1, 0, 100000);
	EXPECT_EQ(odd.first, 1001 - 159);
	EXPECT_EQ(odd.second, 1001 + 159);
	EXPECT_EQ(CDynWater::LevelSpan(1000, 1, 900, 1100), (std::pair<int, int>{900, 1100})) << "the window cuts";

	CVertexArray va(4096);
	const float3 cam(5000.0f, 300.0f, 5000.0f);
	// The camera at 5000 is rounded down to 62 * 80 = 4960, the same steps as WindowCentre uses.
	// The map is 16384 units wide, so neither edge limit takes part.
	const float3 centre = CDynWater::BuildSurface(va, cam, 2048, 2048);
	EXPECT_EQ(centre, float3(4960.0f, 0.0f, 4960.0f));
	const std::size_t vertices = va.NumFloats() / 3;
	EXPECT_GT(vertices, 400000u);
	EXPECT_LT(vertices, 500000u);
	EXPECT_GT(va.NumStrips(), 4000u);
	EXPECT_LT(va.NumStrips(), 5000u);
	CVertexArray outer(4096);
	CDynWater::BuildOuterSurface(outer, centre);
	EXPECT_EQ(outer.NumFloats(), 8u * 256u * 4u * 3u);

	// Texel 0 is sin 0 - 0.3 and cos 0 + 0.3. Texel 48 of 64 is three quarters of a turn, where
	// the sine is -1 and its offset has become +0.3, giving -0.7.
	const std::array<float, 4> first = CDynWater::RawBumpTexel(0);
	EXPECT_FLOAT_EQ(first[0], -0.3f);
	EXPECT_FLOAT_EQ(first[2], 1.0f + 16.0f * 0.0625f * 0.3f);
	const std::array<float, 4> late = CDynWater::RawBumpTexel(48);
	EXPECT_NEAR(late[0], std::sin(2.0f * 3.1415927f * 48.0f / 64.0f) + 0.3f, 1e-6f);
	EXPECT_NEAR(late[2], std::cos(2.0f * 3.1415927f * 48.0f / 64.0f), 1e-6f);
	// Texel (31, 31) lies half a texel from the centre on both axes, so its distance is sqrt(0.5)
	// and the value about 0.976. The corner is some 44.5 texels out, beyond the radius of 30, and
	// must be clamped to 0 rather than go negative.
	const std::array<float, 4> middle = CDynWater::SplashTexel(31, 31);
	const float v = 1.0f - std::sqrt(0.5f) / 30.0f;
	EXPECT_FLOAT_EQ(middle[1], v);
	EXPECT_FLOAT_EQ(middle[0], v * v);
	EXPECT_EQ(CDynWater::SplashTexel(0, 0)[1], 0.0f);
}

TEST_F(DynWaterTest, ASplashStirsTheWavesAndTheTexturesRotate)
{
	LoadRampMap(1024);
	IWater::water.reset();
	CLogCapture log;
	IWater::SetWater(2);
	CDynWater& w = Dyn();
	EXPECT_EQ(log.AllText().find("Error"), std::string::npos) << log.AllText();
	EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
	EXPECT_EQ(w.GetRefractSize(), 512);
	const std::vector<float> normals = ReadFloatTexture(w.GetWaveTexture(3), 1024);
	EXPECT_FLOAT_EQ(normals[1], 1.0f) << "flat water points up";
	EXPECT_FLOAT_EQ(normals[0], 0.0f);

	// the camera over the lake end of the ramp; the window lands at (2560, 2560)
	LookAt({2560.0f, 400.0f, 2560.0f}, {2560.0f, 0.0f, 2561.0f});
	// This update has no explosion: it moves the window first, so that the next one adds the
	// splash with the window already in place.
	w.Update();
	ASSERT_EQ(w.GetWindowCentre(), float3(2560.0f, 0.0f, 2560.0f));
	const std::uint32_t old1 = w.GetWaveTexture(1);
	const std::uint32_t old2 = w.GetWaveTexture(2);
	const std::uint32_t old3 = w.GetWaveTexture(3);
	// Depth 20 and size 60 make a splash of radius 60 - 10 = 50 and amplitude 50 / 60 / 2 * 400,
	// about 167.
	w.AddExplosion({2560.0f, -20.0f, 2560.0f}, 400.0f, 60.0f);
	w.Update();
	EXPECT_TRUE(w.GetExplosions().empty());
	// One update passes the names round: slot 1 takes the old 2, slot 2 the old 3 and slot 3 the
	// old 1. A name read before Update therefore means another slot afterwards.
	EXPECT_EQ(w.GetWaveTexture(1), old2);
	EXPECT_EQ(w.GetWaveTexture(2), old3);
	EXPECT_EQ(w.GetWaveTexture(3), old1);

	// the window's centre texel and a ring around it now move; far away the water rests
	const std::vector<float> heights = ReadFloatTexture(w.GetWaveTexture(1), 1024);
	// A texel is 5120 / 1024 = 5 world units, so the splash's radius of 50 covers 10 texels. Texel
	// 515 is 3 from the centre and 505 is 7, both inside it.
	const auto h = [&](int x, int z) { return heights[(size_t(z) * 1024 + size_t(x)) * 4]; };
	EXPECT_GT(std::fabs(h(512, 512)), 0.01f);
	EXPECT_GT(std::fabs(h(515, 512)), 0.01f);
	EXPECT_EQ(h(100, 900), 0.0f);
	const std::vector<float> n = ReadFloatTexture(w.GetWaveTexture(3), 1024);
	const auto tilt = [&](int x, int z) { return n[(size_t(z) * 1024 + size_t(x)) * 4]; };
	EXPECT_GT(std::fabs(tilt(505, 512)), 1e-3f) << "the splash's flank leans";
	EXPECT_FLOAT_EQ(n[(size_t(900) * 1024 + 100) * 4 + 1], 1.0f);

	// the surface pass draws without errors and gives back the state
	w.wireFrameMode = true;
	w.UpdateWater(env);
	w.Draw(env);
	GLint polygon[2] = {0, 0};
	glGetIntegerv(GL_POLYGON_MODE, polygon);
	EXPECT_EQ(polygon[0], GL_FILL);
	EXPECT_FALSE(glIsEnabled(GL_VERTEX_PROGRAM_ARB));
	EXPECT_FALSE(glIsEnabled(GL_FRAGMENT_PROGRAM_ARB));
	EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(DynWaterTest, AMissingShapeMakesTheFactoryFallBack)
{
	// The file is taken out before the map is loaded, because the load mounts the base files.
	baseFiles.erase("bitmaps/hovershape.bmp");
	SetBaseFiles(baseFiles);
	LoadRampMap(128);
	CLogCapture log;
	IWater::water.reset();
	IWater::SetWater(2);
	EXPECT_EQ(IWater::water->GetID(), 0);
	EXPECT_NE(log.AllText().find("Could not load hovershape from file bitmaps/hovershape.bmp"), std::string::npos)
	    << log.AllText();
}

TEST_F(DynWaterTest, TheDemoLakeAfterASplash)
{
	constexpr int ImageSize = 128;
	UnloadMap();
	const std::string demo(TERRAIN_DEMO_MAP_DIR);
	// The demo map is mounted by hand instead of through LoadMap, so the steps below set info,
	// mapInfo and readMap themselves. info owns the map information and mapInfo merely points into
	// it.
	Mount({{"mapinfo.lua", ReadFileText(demo + "/mapinfo.lua")},
	       {"maps/demohighlands.qmf", ReadFileText(demo + "/maps/demohighlands.qmf")},
	       {"maps/demohighlands.qmt", ReadFileText(demo + "/maps/demohighlands.qmt")}});
	info = std::make_unique<CMapInfo>("maps/demohighlands.qmf", "Demo Highlands v1");
	mapInfo = info.get();
	mapRenderingInst->Init();
	sunLightingInst->Init();
	waterRenderingInst->Init();
	readMap = CReadMap::LoadMap("maps/demohighlands.qmf", &CMapRenderer::Drawing());
	CViewHeights::Get()->UpdateDraw(true);
	CMapRenderer::Get()->InitGroundDrawer();
	CMapRenderer::Get()->GetGroundDrawer()->drawMapEdges = false;
	globalRendering->viewSizeX = ImageSize;
	globalRendering->viewSizeY = ImageSize;
	ISky::SetSky(env);

	IWater::water.reset();
	IWater::SetWater(2);
	CDynWater& w = Dyn();
	LookAt({800.0f, 70.0f, 3820.0f}, {900.0f, 0.0f, 3000.0f}, 8000.0f, 60.0f);
	// a few steps with a splash in the lake, in front of the camera
	w.AddExplosion({850.0f, -20.0f, 3400.0f}, 2000.0f, 60.0f);
	// The splash enters the waves in the first update and the other eleven let it spread.
	for (int frame = 1; frame <= 12; ++frame) {
		gs->frameNum = frame;
		w.Update();
	}

	CGLTestTarget target(ImageSize, ImageSize);
	ASSERT_TRUE(target.IsComplete());
	GLint fbo = 0;
	// UpdateWater changes the framebuffer binding, so the test target's name is noted while it is
	// bound.
	glGetIntegerv(GL_FRAMEBUFFER_BINDING, &fbo);
	target.Clear(0.0f, 0.0f, 0.0f, 1.0f);
	glEnable(GL_DEPTH_TEST);
	glDepthFunc(GL_LEQUAL);
	glMatrixMode(GL_PROJECTION);
	glLoadMatrixf(STestCamera::view->projectionMatrix.m);
	glMatrixMode(GL_MODELVIEW);
	glLoadMatrixf(STestCamera::view->viewMatrix.m);
	ISky::sky->Draw();
	CMapRenderer::Get()->GetGroundDrawer()->Draw(DrawPass::Normal);
	glDisable(GL_FOG);
	w.UpdateWater(env);
	// the renderer hands back the default framebuffer; the test draws into its own
	glBindFramebuffer(GL_FRAMEBUFFER, GLuint(fbo));
	// The viewport and both matrices are set again after UpdateWater, as its own passes may have
	// left others behind.
	glViewport(0, 0, ImageSize, ImageSize);
	glMatrixMode(GL_PROJECTION);
	glLoadMatrixf(STestCamera::view->projectionMatrix.m);
	glMatrixMode(GL_MODELVIEW);
	glLoadMatrixf(STestCamera::view->viewMatrix.m);
	glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
	w.Draw(env);
	glDisable(GL_FOG);
	glDisable(GL_DEPTH_TEST);
	EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
	const STestImage image = target.ReadBack();
	CMapRenderer::Get()->KillGroundDrawer();
	EXPECT_TRUE(MatchesGolden(image, "water-lake-dynamic", {3, 0.01}));
}

TEST_F(DynWaterTest, NeitherWaveModeTouchesTheSyncedGenerator)
{
	LoadRampMap(128);
	LookAt({300.0f, 200.0f, 500.0f}, {400.0f, 0.0f, 600.0f});
	for (const int mode : {2, 4}) {
		SCOPED_TRACE(mode);
		// A copy of the generator yields the same numbers as the original while neither is drawn
		// from. Each is drawn once at the end of the round, so a draw by the water shows as a
		// difference.
		CGlobalSyncedRNG before = gsRNG;
		IWater::water.reset();
		IWater::SetWater(mode);
		// A fallback to another mode would let the check pass without the wanted water having run.
		ASSERT_EQ(IWater::water->GetID(), mode);
		for (int frame = 55; frame < 65; ++frame) {
			gs->frameNum = frame;
			IWater::water->AddExplosion({300.0f, -10.0f, 500.0f}, 300.0f, 30.0f);
			IWater::water->Update();
			IWater::water->UpdateWater(env);
			IWater::water->Draw(env);
		}
		// The water is destroyed before the comparison, so its destructor is covered too.
		IWater::water.reset();
		EXPECT_EQ(gsRNG.NextInt(), before.NextInt()) << "the synced generator was drawn from";
	}
	EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
