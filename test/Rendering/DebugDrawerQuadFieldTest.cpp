// The quad-field overlay over a small loaded map: its life on the bus, the
// picking ray's reach, the cells it outlines at their own column and row, the
// strips it hands the line drawer and the camera markers.
#include "Rendering/DebugDrawerQuadField.h"

#include "LuaHosting/EventHandler.h"
#include "Map/MapTestUtil.h"
#include "Map/ReadMap.h"
#include "Rendering/LineDrawer.h"
#include "Sim/World/QuadField.h"
#include "System/Config/GlobalConfig.h"

#include <gtest/gtest.h>

#include <cfloat>

namespace {
// A flat map of 256 by 128 squares, 2048 by 1024 units, with quads of 128 units: 16 columns and 8
// rows. The unequal sides make a mix-up of columns and rows visible. The quad field, the
// configuration and the overlay are global, so TearDown has to undo all three.
class DebugDrawerQuadFieldTest : public CLoadedMapTest {
protected:
	void SetUp() override
	{
		LoadMap(MakeMapSpec(256, 128, [](int, int) { return uint16_t(0); }));
		quadField.Init(int2(256, 128), 128, 1);
		savedReach = globalConfig.selectThroughGround;
		globalConfig.selectThroughGround = 200.0f;
	}
	void TearDown() override
	{
		// Comes first, so that no overlay is registered while the quad field goes away, even after
		// a test that stopped half way.
		DebugDrawerQuadField::SetEnabled(false);
		globalConfig.selectThroughGround = savedReach;
		quadField.Kill();
	}
	static std::size_t NumClients() { return eventHandler.GetClients().size(); }
	float savedReach = 0.0f;
};
} // namespace

TEST_F(DebugDrawerQuadFieldTest, TogglingTwiceLeavesNoClientAndOnlyTwoCallInsAreHeard)
{
	// Other clients may already be registered, so the test compares with this count and not with
	// zero.
	const std::size_t before = NumClients();
	DebugDrawerQuadField::SetEnabled(true);
	ASSERT_NE(DebugDrawerQuadField::instance, nullptr);
	EXPECT_EQ(DebugDrawerQuadField::instance->GetName(), "[DebugDrawerQuadField]");
	EXPECT_EQ(DebugDrawerQuadField::instance->GetOrder(), 199991);
	EXPECT_EQ(NumClients(), before + 1);
	EXPECT_TRUE(eventHandler.IsListened("DrawWorldPreUnit"));
	EXPECT_TRUE(eventHandler.IsListened("DrawInMiniMapBackground"));
	for (const char* other : {"DrawWorld", "DrawInMiniMap", "GameFrame", "UnitCreated"})
		EXPECT_FALSE(eventHandler.IsListened(other)) << other;
	DebugDrawerQuadField::SetEnabled(false);
	EXPECT_EQ(DebugDrawerQuadField::instance, nullptr);
	EXPECT_EQ(NumClients(), before);
	EXPECT_FALSE(eventHandler.IsListened("DrawWorldPreUnit"));
}

TEST_F(DebugDrawerQuadFieldTest, ThePickingRayReachesTheGroundPlusTheSelectionDepthAtMost)
{
	DebugDrawerQuadField overlay;
	// The shorter reach wins. In the second case the ground would allow 300 + 200 = 500, but 1.4 *
	// 200 = 280 is less. The upward ray meets no ground, which leaves 1.4 * 1000.
	const struct {
		float3 pos, dir;
		float far;
		float length;
		const char* why;
	} cases[] = {
	    {{100, 300, 100}, {0, -1, 0}, 1000.0f, 500.0f, "300 to the ground and 200 beyond"},
	    {{100, 300, 100}, {0, -1, 0}, 200.0f, 280.0f, "1.4 times the far plane"},
	    {{100, 300, 100}, {0, 1, 0}, 1000.0f, 1400.0f, "up: neither ground nor plane"},
	};
	for (const auto& c : cases) {
		SOverlayView view;
		view.cameraPos = c.pos;
		view.mouseDir = c.dir;
		view.farPlaneDist = c.far;
		overlay.SetView(view);
		EXPECT_NEAR(overlay.MouseRayLength(), c.length, 0.5f) << c.why;
	}
}

TEST_F(DebugDrawerQuadFieldTest, RayCellsAreOutlinedAtTheirOwnColumnAndRow)
{
	DebugDrawerQuadField overlay;
	SOverlayView view;
	// 1800 / 128 is just over 14 and 900 / 128 just over 7, so the camera is above column 14 of
	// row 7. Looking straight down from a height of 10, the ray stays in that one cell.
	view.cameraPos = float3(1800.0f, 10.0f, 900.0f);
	view.mouseDir = float3(0.0f, -1.0f, 0.0f);
	view.farPlaneDist = 1000.0f;
	overlay.SetView(view);
	const std::vector<DebugDrawerQuadField::SRect> rects = overlay.MouseRayRects();
	ASSERT_EQ(rects.size(), 1u);
	// 16 columns of 128 units, 8 rows: cell 14 + 7 * 16
	EXPECT_EQ(rects[0].centre, float3(14.5f * 128.0f, 0.0f, 7.5f * 128.0f));
	EXPECT_EQ(rects[0].width, 128.0f);
	EXPECT_EQ(rects[0].colour, float4(1.0f, 1.0f, 1.0f, 1.0f));
}

TEST_F(DebugDrawerQuadFieldTest, AnOutlineIsOneRestartedStripAtItsCentresGround)
{
	// A width of 100 and a height of 50 around 64 put the first corner at x = 14 and z = 39. The y
	// of 999 is there to be ignored.
	const std::vector<DebugDrawerQuadField::SRect> rects = {
	    {float3(64.0f, 999.0f, 64.0f), 100.0f, 50.0f, float4(1.0f, 0.5f, 0.5f, 1.0f)}};
	// A plain strip takes the four corners and the first one again. With segments, each of the
	// four edges brings both its ends, which makes eight.
	const struct {
		bool segments;
		size_t vertices;
	} cases[] = {{false, 5}, {true, 8}};
	for (const auto& c : cases) {
		CLineDrawer lines;
		const float red[4] = {1, 0, 0, 1};
		lines.SetSegmentStyle(c.segments, false, red, 1.0f);
		DebugDrawerQuadField::Emit(rects, lines);
		ASSERT_EQ(lines.solidStrips.size(), 1u);
		const CLineDrawer::LinePair& strip = lines.solidStrips[0];
		ASSERT_EQ(strip.vertices.size(), 3 * c.vertices) << c.segments;
		EXPECT_EQ(strip.vertices[0], 14.0f);
		EXPECT_EQ(strip.vertices[1], 0.0f) << "the ground, not the centre's own height";
		EXPECT_EQ(strip.vertices[2], 39.0f);
		// The style's red has no green in it, so 0.5 shows that the rectangle's own colour was
		// used.
		EXPECT_EQ(strip.colours[1], 0.5f);
	}
}

TEST_F(DebugDrawerQuadFieldTest, AFarCornerThatNeverComesDownIsMarkedUnderTheCamera)
{
	const float3 camera(500.0f, 300.0f, 500.0f);
	EXPECT_EQ(DebugDrawerQuadField::TraceToMaxHeight(camera, camera + float3(100, 50, 0), 5000.0f), camera)
	    << "rising: the plane query's largest float is no crossing";
	// The ray falls as fast as it moves along x: from 300 down to the flat ground it covers 300
	// units, from 500 to 800.
	const float3 down = DebugDrawerQuadField::TraceToMaxHeight(camera, camera + float3(300, -300, 0), 5000.0f);
	EXPECT_NEAR(down.x, 800.0f, 0.5f);
	EXPECT_NEAR(down.y, readMap->GetCurrMaxHeight(), 0.5f);

	DebugDrawerQuadField overlay;
	SOverlayView view;
	view.cameraPos = camera;
	view.farPlaneDist = 1000.0f;
	// All four corners lie above the camera, so their rays rise and never reach the ground.
	view.farCorners = {camera + float3(0, 10, 1), camera + float3(0, 10, 1), camera + float3(0, 10, 1),
	                   camera + float3(0, 10, 1)};
	view.mouseDir = float3(0.0f, 0.0f, 1.0f);
	// The plane holds the points with z = camera.z + 10. The mouse ray runs along +z from the
	// camera and so crosses it ten units ahead.
	view.nearPlane = float4(0.0f, 0.0f, 1.0f, -(camera.z + 10.0f));
	overlay.SetView(view);
	const std::vector<DebugDrawerQuadField::SRect> rects = overlay.CameraRects();
	ASSERT_EQ(rects.size(), 6u);
	for (int i = 0; i < 5; ++i)
		EXPECT_EQ(rects[size_t(i)].centre, camera) << i;
	EXPECT_NEAR(rects[5].centre.z, camera.z + 10.0f, 1e-3f) << "the near plane's crossing";
	EXPECT_EQ(rects[5].width, 90.0f);
}
