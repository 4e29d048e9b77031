// Units under construction: the bands and colours of the build stages by
// progress and frame, and the legacy path's clip planes, polygon modes and
// nano colours for one unit in the opaque and shadow passes.
#include "Rendering/Units/UnitBuildStages.h"

#include "Rendering/GLRecorder.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/RenderingTestEnv.h"
#include "Rendering/Units/UnitDrawerFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {
/// The band a plane pair keeps: lower <= y <= upper.
struct SBand {
	double lower, upper;
};
SBand BandOf(const SBuildStagePlanes& p)
{
	return {-p.lower[3], p.upper[3]};
}

struct SLoadedPlane {
	GLenum plane;
	BuildClipPlane eq;
};
std::vector<SLoadedPlane> loadedPlanes;
void RecordClipPlane(GLenum plane, const GLdouble* eq)
{
	loadedPlanes.push_back({plane, {eq[0], eq[1], eq[2], eq[3]}});
}
} // namespace

TEST(UnitBuildStages, BandsRiseWithTheProgress)
{
	constexpr double h = 20.0;
	struct SCase {
		float p;
		SBand wire;
		bool flat;
		SBand flatBand;
		bool fill;
		double fillTop;
	};
	// the wire's lower bound only matters once it passes the model's origin
	const SCase cases[] = {
	    {0.0f, {-9 * h, 0}, false, {}, false, 0},
	    {0.5f, {-4 * h, 1.5 * h}, true, {-0.5 * h, 0.5 * h}, false, 0},
	    {0.9f, {0, 2.7 * h}, true, {0.7 * h, 1.7 * h}, true, 0.7 * h},
	    {1.0f, {h, 3 * h}, true, {h, 2 * h}, true, h},
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.p);
		const SBuildStages s = CalcBuildStages(c.p, static_cast<float>(h), 0, float3(0.2f, 0.7f, 0.2f));
		EXPECT_NEAR(BandOf(s.wire).lower, c.wire.lower, 1e-4);
		EXPECT_NEAR(BandOf(s.wire).upper, c.wire.upper, 1e-4);
		EXPECT_EQ(s.drawFlat, c.flat);
		EXPECT_EQ(s.drawFill, c.fill);
		if (c.flat) {
			EXPECT_NEAR(BandOf(s.flat).lower, c.flatBand.lower, 1e-4);
			EXPECT_NEAR(BandOf(s.flat).upper, c.flatBand.upper, 1e-4);
		}
		if (c.fill) {
			EXPECT_NEAR(s.fill.upper[3], c.fillTop, 1e-4);
		}
	}
	// the thresholds are the single-precision third, strictly
	const float third = 1.0f / 3.0f;
	EXPECT_FLOAT_EQ(third, 0.333333343f);
	EXPECT_FALSE(CalcBuildStages(third, 1, 0, {}).drawFlat);
	EXPECT_TRUE(CalcBuildStages(std::nextafter(third, 1.0f), 1, 0, {}).drawFlat);
}

TEST(UnitBuildStages, ColoursPulseWithTheFrame)
{
	EXPECT_NEAR(BuildStagePulse(0), 1.00196075f, 1e-6f);
	EXPECT_FLOAT_EQ(BuildStagePulse(32), 0.5f);
	EXPECT_FLOAT_EQ(BuildStagePulse(64), BuildStagePulse(0));
	EXPECT_FLOAT_EQ(BuildStagePulse(-32), 0.5f) << "before the first frame";
	const SBuildStages s = CalcBuildStages(0.5f, 1, 32, float3(0.2f, 0.6f, 0.4f));
	EXPECT_FLOAT_EQ(s.wireColor.y, 0.3f);
	EXPECT_FLOAT_EQ(s.wireColor.w, 1.0f);
	EXPECT_FLOAT_EQ(s.flatColor.y, 0.6f);
}

namespace {
class UnitBuildStagesDrawTest : public UnitDrawerTest {
protected:
	void SetUp() override
	{
		UnitDrawerTest::SetUp();
		CGlobalRendering::InitStatic();
		globalRendering->supportPolygonModeLine = true;
		globalRendering->amdHacks = false;
		globalRendering->teamNanospray = false;
		CUnitDrawer::SelectImplementation(true, true, true);
		GL_STUB(rec, PushAttrib);
		GL_STUB(rec, PopAttrib);
		GL_STUB(rec, Enable);
		GL_STUB(rec, Disable);
		GL_STUB(rec, PolygonMode);
		GL_STUB(rec, PolygonOffset);
		GL_STUB(rec, PushMatrix);
		GL_STUB(rec, PopMatrix);
		GL_STUB(rec, LoadIdentity);
		GL_STUB(rec, MultMatrixf);
		GL_STUB(rec, BindTexture);
		GL_STUB(rec, ActiveTexture);
		GL_FAKE(rec, ClipPlane, &RecordClipPlane);
		loadedPlanes.clear();
	}
	void TearDown() override
	{
		CGlobalRendering::KillStatic();
		UnitDrawerTest::TearDown();
	}

	/// A building under construction at progress p, its definition showing the nano frame.
	CUnit* Frame(float p)
	{
		CUnit* u = Spawn("post", 300.0f, 300.0f, 0, 0, true);
		EXPECT_NE(u, nullptr);
		const_cast<UnitDef*>(u->unitDef)->showNanoFrame = true;
		const_cast<UnitDef*>(u->unitDef)->nanoColor = float3(0.2f, 0.6f, 0.4f);
		u->buildProgress = p;
		Update({0, true});
		return u;
	}
	const CUnitDrawerGLSL& Drawer() const { return static_cast<const CUnitDrawerGLSL&>(*CUnitDrawer::GetDrawer()); }
	std::vector<std::string> Calls(const char* name) const { return rec.Texts(name); }

	ScopedConfig config;
	CGLRecorder rec;
};
} // namespace

TEST_F(UnitBuildStagesDrawTest, TheOpaquePassClipsEachStageAndEndsWithoutTheEffect)
{
	gs->frameNum = 32;
	CUnit* u = Frame(0.5f);
	Drawer().DrawOpaqueUnit(u, DRAW_FLAG_OPAQUE);
	// wire then flat, each with its two planes; no fill at half progress
	ASSERT_EQ(loadedPlanes.size(), 4u);
	EXPECT_EQ(loadedPlanes[0].eq, (BuildClipPlane{0, -1, 0, 30}));
	EXPECT_EQ(loadedPlanes[1].eq, (BuildClipPlane{0, 1, 0, 80}));
	EXPECT_EQ(loadedPlanes[2].eq, (BuildClipPlane{0, -1, 0, 10}));
	EXPECT_EQ(loadedPlanes[3].eq, (BuildClipPlane{0, 1, 0, 10}));
	EXPECT_EQ(Calls("glPolygonMode"),
	          (std::vector<std::string>{"glPolygonMode(0x408, 0x1b01)", "glPolygonMode(0x408, 0x1b02)"}));
	ASSERT_EQ(state.nanoColors.size(), 3u);
	EXPECT_FLOAT_EQ(state.nanoColors[0].y, 0.3f) << "the wire at the pulse's low";
	EXPECT_FLOAT_EQ(state.nanoColors[1].y, 0.6f);
	const float4 done = state.nanoColors.back();
	EXPECT_TRUE(done.x == 1 && done.y == 1 && done.z == 1 && done.w == 0);
	const std::vector<std::string> disables = Calls("glDisable");
	ASSERT_GE(disables.size(), 2u);
	EXPECT_EQ(disables.back(), "glDisable(0x3000)") << "clip plane 0 goes last";
	EXPECT_EQ(rec.Count("glPushAttrib"), rec.Count("glPopAttrib"));

	// nearly done: the fill stage only keeps its upper plane, and is offset
	loadedPlanes.clear();
	state.nanoColors.clear();
	u->buildProgress = 0.9f;
	Drawer().DrawOpaqueUnit(u, DRAW_FLAG_OPAQUE);
	ASSERT_EQ(loadedPlanes.size(), 5u);
	EXPECT_EQ(loadedPlanes[4].plane, static_cast<GLenum>(GL_CLIP_PLANE0));
	EXPECT_NEAR(loadedPlanes[4].eq[3], 14.0, 1e-4);
	EXPECT_EQ(state.nanoColors.size(), 4u);
	EXPECT_EQ(rec.Count("glPolygonOffset"), 1u);
}

TEST_F(UnitBuildStagesDrawTest, WithoutLinePolygonsOrWithClippingBugsStagesChange)
{
	CUnit* u = Frame(0.5f);
	globalRendering->supportPolygonModeLine = false;
	Drawer().DrawOpaqueUnit(u, DRAW_FLAG_OPAQUE);
	EXPECT_EQ(rec.Count("glPolygonMode"), 0u) << "no wire frame drawn filled";
	EXPECT_EQ(loadedPlanes.size(), 4u);

	// a driver whose clipping breaks wire frames draws the wire unclipped
	loadedPlanes.clear();
	globalRendering->supportPolygonModeLine = true;
	globalRendering->amdHacks = true;
	Drawer().DrawOpaqueUnit(u, DRAW_FLAG_OPAQUE);
	ASSERT_EQ(loadedPlanes.size(), 2u) << "only the flat stage's planes";
	EXPECT_EQ(loadedPlanes[0].eq, (BuildClipPlane{0, -1, 0, 10}));
}

TEST_F(UnitBuildStagesDrawTest, TheShadowPassClipsInEyeSpaceAndNeverTheFill)
{
	CUnit* u = Frame(0.9f);
	rec.Clear();
	Drawer().DrawUnitShadow(u);
	EXPECT_TRUE(state.nanoColors.empty()) << "a shadow has no colour";
	ASSERT_EQ(loadedPlanes.size(), 4u) << "wire and flat; the fill is not clipped";
	EXPECT_EQ(rec.Count("glLoadIdentity"), 2u);
	// both planes are off before the finished part is drawn
	std::vector<std::string> texts;
	for (const SGLCall& c : rec.Calls())
		if (c.name == "glDisable" || c.name == "glEnable")
			texts.push_back(c.Text());
	EXPECT_EQ(texts, (std::vector<std::string>{"glEnable(0x3000)", "glEnable(0x3001)", "glDisable(0x3001)",
	                                           "glDisable(0x3000)"}));

	// a unit that is not being built draws its model alone
	loadedPlanes.clear();
	u->beingBuilt = false;
	Drawer().DrawUnitShadow(u);
	EXPECT_TRUE(loadedPlanes.empty());
}
