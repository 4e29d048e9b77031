// Range rings over a loaded map and the stencil volume's GL sequence, on Mesa's
// software renderer: the fast sine, point 0 on +z, the alpha test of the
// engine forms only, a flat ring at R(0), the definition's own gravity, the same
// ring for 1 and 8 workers, and a golden image of a ring on a hill.
#include "Rendering/GL/glExtra.h"

#include "Map/MapTestUtil.h"
#include "Rendering/GL/GLTestFixture.h"
#include "Rendering/GL/RenderBuffers.h"
#include "Rendering/GLRecorder.h"
#include "Rendering/GLTestImage.h"
#include "Rendering/Map/ViewGround.h"
#include "Sim/Weapons/Cannon.h"
#include "Sim/Weapons/WeaponDef.h"
#include "System/FastMath.h"
#include "System/Threading/ThreadPool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {
// The middle of the map on both axes: 128 squares of 8 units make 1024, and half of that is 512.
constexpr float Centre = 512.0f;

/// A 128 x 128 map: flat at 100 within 128 of the centre, a ridge rising to the east.
std::uint16_t Hill(int x, int z)
{
	const float dx = static_cast<float>(x) * 8.0f - Centre;
	const float dz = static_cast<float>(z) * 8.0f - Centre;
	const float r = std::sqrt(dx * dx + dz * dz);
	const float ridge = (dx > 0.0f) ? dx * 0.6f : 0.0f;
	// The ridge starts with a step, not from zero: at x = 80, z = 64 the distance is exactly 128
	// and the height stays 100, while x = 81 gives dx = 136 and 100 + 81.6, cut to 181. West of
	// the centre dx is not positive, so the ground stays at 100 there.
	return static_cast<std::uint16_t>(100.0f + ((r > 128.0f) ? ridge : 0.0f));
}

float Distance2D(const float3& a, float x, float z)
{
	return std::sqrt((a.x - x) * (a.x - x) + (a.z - z) * (a.z - z));
}
} // namespace

// Samples both signs up to a full turn, about 25000 points. ASSERT ends the test at the first
// miss, so a broken sine prints one failing x instead of thousands.
TEST(FastMath, SineStaysWithinAThousandth)
{
	// The approximation's own worst case is just above a thousandth (1.004e-3 near
	// +-(2 pi - 0.13)); a wrong constant or fold costs far more.
	for (float x = -6.2831855f; x <= 6.2831855f; x += 0.0005f)
		ASSERT_NEAR(fastmath::sin(x), std::sin(x), 1.1e-3f) << x;
}

// The members are built in the order declared and torn down in reverse, so the real context is
// created after the fake window system and destroyed before it. Tests may change `def` freely,
// since googletest builds a new fixture for each one.
class RangeCircleTest : public CLoadedMapTest {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(context.ok);
		LoadMap(MakeMapSpec(128, 128, Hill));
		RenderBuffer::InitStatic();
		def.range = 300.0f;
		def.heightmod = 1.0f;
	}
	void TearDown() override
	{
		// One test raises the count to 8 and can leave early through an ASSERT, so the reset
		// stands here and not at that test's end.
		ThreadPool::SetThreadCount(1);
		RenderBuffer::KillStatic();
	}

	float3 CentreOnGround() const { return {Centre, ViewGround::GetHeightAboveWater(Centre, Centre), Centre}; }

	ScopedConfig config;
	ScopedFakeWindowSystem sdl;
	ScopedRealContext context;
	ScopedGlobalRendering rendering;
	WeaponDef def;
};

TEST_F(RangeCircleTest, FlatGroundGivesTheRangeAtEqualHeight)
{
	def.range = 100.0f;
	const float3 c = CentreOnGround();
	const auto points = glBallisticCircleImpl(nullptr, &def, 16, c, float3(100.0f, 0.0f, 0.0f));
	ASSERT_EQ(points.size(), 16u);
	EXPECT_NEAR(points[0].pos.x, Centre, 1e-3f) << "point 0 lies on +z";
	EXPECT_GT(points[0].pos.z, Centre);
	for (const VA_TYPE_0& p : points) {
		// The fast sine and cosine scale the offset by up to a thousandth.
		EXPECT_NEAR(Distance2D(p.pos, Centre, Centre), 100.0f, 0.15f);
		EXPECT_NEAR(p.pos.y, ViewGround::GetHeightAboveWater(p.pos.x, p.pos.z) + 5.0f, 1e-4f);
	}
	EXPECT_TRUE(glBallisticCircleImpl(nullptr, &def, 0, c, float3(100.0f, 0.0f, 0.0f)).empty());
}

TEST_F(RangeCircleTest, TheDefinitionsOwnGravityIsNegated)
{
	def.range = 100.0f;
	def.projectileType = 8;
	def.projectilespeed = 6.0f;
	def.heightBoostFactor = 0.0f;
	struct Case {
		float myGravity;
		float expectedGravity;
		const char* why;
	};
	// With myGravity 0.2 the shot must fall at -0.2, whatever the call passes; with 0 the third
	// component of the call's vector, -0.05, is used instead.
	const Case cases[] = {{0.2f, -0.2f, "its own gravity, negated"}, {0.0f, -0.05f, "none: the caller's"}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		def.myGravity = c.myGravity;
		const float expected = CCannon::GetStaticRange2D({100.0f, 0.0f}, {6.0f, c.expectedGravity}, {-1.0f, 0.0f});
		const auto points = glBallisticCircleImpl(nullptr, &def, 4, CentreOnGround(), float3(80.0f, 0.0f, -0.05f));
		EXPECT_NEAR(Distance2D(points[1].pos, Centre, Centre), expected, expected * 1.5e-3f);
	}
}

TEST_F(RangeCircleTest, TheRingIsTheSameForAnyWorkerCount)
{
	const float3 c = CentreOnGround();
	const float3 params(300.0f, 0.5f, 0.0f);
	ThreadPool::SetThreadCount(1);
	const auto one = glBallisticCircleImpl(nullptr, &def, 40, c, params);
	ThreadPool::SetThreadCount(8);
	const auto eight = glBallisticCircleImpl(nullptr, &def, 40, c, params);
	ASSERT_EQ(one.size(), eight.size());
	// Comparing bytes demands the same rounding in each coordinate, which a tolerance would hide;
	// the size check before it keeps memcmp inside both arrays. Of 40 points, number 10 is a
	// quarter turn from +z, towards the ridge, and number 30 lies opposite, on flat ground.
	EXPECT_EQ(std::memcmp(one.data(), eight.data(), one.size() * sizeof(VA_TYPE_0)), 0);
	// The ridge to the east shortens the reach there.
	EXPECT_LT(Distance2D(one[10].pos, Centre, Centre), Distance2D(one[30].pos, Centre, Centre));
}

TEST_F(RangeCircleTest, OnlyTheEngineFormsSkipATransparentColour)
{
	CGLRecorder rec;
	GL_RECORD(rec, DrawArrays);
	const SColor clear(255, 255, 255, 0);
	const SColor red(255, 0, 0, 255);
	const float3 c = CentreOnGround();
	struct Case {
		std::function<void()> draw;
		std::size_t draws;
		const char* why;
	};
	const Case cases[] = {
	    {[&] { glSurfaceCircle(c, 50.0f, clear, 8); }, 0, "engine surface circle, alpha 0"},
	    {[&] { glBallisticCircle(&def, clear, 8, c, float3(300, 0, 0)); }, 0, "engine ballistic circle, alpha 0"},
	    {[&] { glSurfaceCircleLua(c, 50.0f, clear, 8); }, 1, "Lua surface circle, alpha 0"},
	    {[&] { glBallisticCircleLua(&def, clear, 8, c, float3(300, 0, 0)); }, 1, "Lua ballistic circle, alpha 0"},
	    {[&] { glSurfaceCircle(c, 50.0f, red, 8); }, 1, "engine surface circle"},
	    {[&] { glSurfaceCircle(c, 50.0f, red, 0); }, 0, "no points"},
	};
	for (const Case& k : cases) {
		SCOPED_TRACE(k.why);
		rec.Clear();
		k.draw();
		ASSERT_EQ(rec.Count("glDrawArrays"), k.draws);
		if (k.draws > 0) {
			// The arguments are mode, first and count, so index 2 is the number of vertices; it is
			// signed and so logged in decimal. The ASSERT above guarantees that entry 0 exists.
			EXPECT_EQ(rec.CallsOf("glDrawArrays")[0].args[2], "8") << "the loop's own points, nothing left before";
		}
	}
}

TEST_F(RangeCircleTest, VolumeFillFollowsItsStencilSequence)
{
	CGLRecorder rec;
	GL_RECORD(rec, DepthMask);
	GL_RECORD(rec, Enable);
	GL_RECORD(rec, Disable);
	GL_RECORD(rec, ColorMask);
	GL_RECORD(rec, StencilMask);
	GL_RECORD(rec, StencilFunc);
	GL_RECORD(rec, StencilOp);
	GL_RECORD(rec, CullFace);
	GL_RECORD(rec, Flush);
	// The callback's glFlush only marks in the log where the volume is drawn: once with colour
	// writes off and once with them on.
	glDrawVolume([](const void*) { glFlush(); }, nullptr);
	const std::vector<std::string> expected = {"glDepthMask(0)",
	                                           "glDisable(0xb44)",
	                                           "glEnable(0xb71)",
	                                           "glEnable(0x864f)",
	                                           "glColorMask(0, 0, 0, 0)",
	                                           "glEnable(0xb90)",
	                                           "glStencilMask(0x1)",
	                                           "glStencilFunc(0x207, 0, 0x1)",
	                                           "glStencilOp(0x1e00, 0x1e02, 0x1e00)",
	                                           "glFlush()",
	                                           "glDisable(0xb71)",
	                                           "glStencilFunc(0x205, 0, 0x1)",
	                                           "glStencilOp(0x0, 0x0, 0x0)",
	                                           "glColorMask(1, 1, 1, 1)",
	                                           "glEnable(0xb44)",
	                                           "glCullFace(0x404)",
	                                           "glFlush()",
	                                           "glDisable(0x864f)",
	                                           "glDisable(0xb90)",
	                                           "glDisable(0xb44)",
	                                           "glEnable(0xb71)"};
	// Compares the whole log, so an extra, missing or moved call among the nine recorded entries
	// fails. Entries that are not recorded leave no trace here.
	EXPECT_EQ(rec.Texts(), expected);
	// The sequence turns depth writes off and does not turn them on again.
	glDepthMask(GL_TRUE);
}

TEST_F(RangeCircleTest, GoldenRingOnAHill)
{
	CGLTestTarget target(64, 64);
	ASSERT_TRUE(target.IsComplete());
	target.Clear(0.0f, 0.0f, 0.0f, 1.0f);
	// Looking straight down: x to the right, z up the image.
	glMatrixMode(GL_PROJECTION);
	glLoadIdentity();
	// 800 units across 64 pixels make 12.5 units a pixel, so a reach of 300 is about 24 pixels
	// from the middle.
	glOrtho(Centre - 400.0, Centre + 400.0, Centre - 400.0, Centre + 400.0, -1000.0, 1000.0);
	glMatrixMode(GL_MODELVIEW);
	glLoadIdentity();
	// Takes (x, y, z) to (x, z, -y): height ends up in depth alone, where the range of 1000 either
	// way keeps the ridge from being clipped.
	glRotatef(-90.0f, 1.0f, 0.0f, 0.0f);
	glDisable(GL_DEPTH_TEST);
	// The ring's shape is the point: its points drawn plainly, as a loop.
	glColor4ub(255, 220, 40, 255);
	// The loop's range is computed once, after glBegin; a GL call not allowed there would show up
	// in the glGetError check below.
	glBegin(GL_LINE_LOOP);
	for (const VA_TYPE_0& p : glBallisticCircleImpl(nullptr, &def, 40, CentreOnGround(), float3(300.0f, 0.5f, 0.0f)))
		glVertex3f(p.pos.x, p.pos.y, p.pos.z);
	glEnd();
	EXPECT_EQ(glGetError(), GL_NO_ERROR);
	const STestImage image = target.ReadBack();
	std::size_t lit = 0;
	for (std::size_t i = 0; i < image.rgba.size(); i += 4)
		lit += (image.rgba[i] > 128) ? 1 : 0;
	EXPECT_GT(lit, 40u) << "the ring is in view";
	EXPECT_TRUE(MatchesGolden(image, "ballistic-ring-on-a-hill", {2, 0.01}));
}
