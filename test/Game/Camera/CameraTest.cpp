/*
 * Checks the camera object itself: its slots, frustum culling, projection and movement input. Each
 * test brings up its own world, sets position, rotation or settings, and calls the update step it
 * needs before reading results. Culling is tested with hand-picked shapes and then against a plain
 * reference scan over random ones. The movement tests read the vector that the camera derives from
 * held keys or from the cursor's place in the window.
 */
#include "CameraTestEnv.h"
#include "Interface/UI/MouseHandler.h"
#include "Rendering/GLRecorder.h"
#include "System/TarnelMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {
/// Looks along -z from the origin with near 1 and far 100.
void LookNorth(CCamera& cam)
{
	cam.pos = float3(0.0f, 0.0f, 0.0f);
	// Pi / 2 in rot.x is a level view, and 0 in rot.y points it along -z.
	cam.rot = float3(Pi * 0.5f, 0.0f, 0.0f);
	// The directions and the near and far distances in scales.z and scales.w must be set before
	// UpdateFrustum, which builds the planes from them.
	cam.UpdateDirsFromRot(cam.rot);
	cam.frustum.scales.z = 1.0f;
	cam.frustum.scales.w = 100.0f;
	cam.UpdateFrustum();
}
} // namespace

TEST(CameraSlots, TheActiveSlotFollowsTheMarkerAndTheShadowSlotTestsOnlyItsSides)
{
	CCameraWorld world;
	EXPECT_EQ(CCamera::GetActive(), CCameraHandler::GetCamera(CameraSlot::Player));
	CCameraHandler::SetActiveCamera(CameraSlot::Reflection);
	EXPECT_EQ(CCamera::GetActive(), CCameraHandler::GetCamera(CameraSlot::Reflection));
	// The player slot is made active again because the world's Cam() returns whichever slot is
	// active.
	CCameraHandler::SetActiveCamera(CameraSlot::Player);

	// One bit per plane: 15 is binary 001111, the four sides, and 63 is 111111, which adds near
	// and far.
	EXPECT_EQ(CCameraHandler::GetCamera(CameraSlot::Shadow)->planeMask, 15);
	EXPECT_EQ(CCameraHandler::GetCamera(CameraSlot::Shadow)->GetProjType(), ProjectionType::Orthographic);
	EXPECT_EQ(CCameraHandler::GetCamera(CameraSlot::Player)->planeMask, 63);
}

TEST(CameraSlots, ClipControlMapsDepthIntoZeroToOneOnlyWhenTheContextSupportsIt)
{
	for (const bool supported : {false, true}) {
		SCOPED_TRACE(supported ? "clip control" : "no clip control");
		// A new world for each pass, because clip control support is set before the camera slots
		// are brought up.
		CCameraWorld world(CTestGround::Flat(64, 64), "", supported);
		const CMatrix44f& m = CCameraHandler::GetCamera(CameraSlot::Player)->clipControlMatrix;
		for (const float z : {-1.0f, 0.0f, 1.0f}) {
			const float4 c = m * float4(0.0f, 0.0f, z, 1.0f);
			// With support, -1, 0 and 1 become 0, 0.5 and 1; without it depth passes through
			// unchanged.
			EXPECT_FLOAT_EQ(c.z, supported ? 0.5f * z + 0.5f : z);
			EXPECT_FLOAT_EQ(c.w, 1.0f);
		}
	}
}

TEST(CameraSlots, AFrustumUpdateCopiesStateAndFrustumButNotMatricesIntoTheCullingSlot)
{
	CCameraWorld world;
	CCamera& player = world.Cam();
	CCamera& culling = *CCameraHandler::GetCamera(CameraSlot::Culling);
	// A copy, not a reference, so it keeps the matrix as it was before the player's update.
	const CMatrix44f before = culling.viewMatrix;

	player.pos = float3(100.0f, 300.0f, 200.0f);
	player.rot = float3(2.5f, 0.7f, 0.0f);
	player.Update();

	EXPECT_EQ(culling.pos, player.pos);
	EXPECT_EQ(culling.forward, player.forward);
	EXPECT_EQ(culling.frustum.planes[0], player.frustum.planes[0]);
	EXPECT_FLOAT_EQ(culling.frustum.scales.w, player.frustum.scales.w);
	EXPECT_TRUE(culling.viewMatrix.equals(before)) << "matrices stay the culling camera's own";
	// Shows that the update did change a matrix, so the equality above is not just two untouched
	// ones.
	EXPECT_FALSE(player.viewMatrix.equals(before));
}

TEST(CameraFrustum, SpheresAreCulledByTheMaskedPlanesWithAStrictTest)
{
	CCameraWorld world;
	CCamera& cam = world.Cam();
	LookNorth(cam);
	EXPECT_TRUE(cam.InView(float3(0.0f, 0.0f, -50.0f), 1.0f));
	EXPECT_FALSE(cam.frustum.IntersectSphere(float3(0.0f, 0.0f, -150.0f), 10.0f, 63)) << "beyond far";
	EXPECT_TRUE(cam.frustum.IntersectSphere(float3(0.0f, 0.0f, -150.0f), 10.0f, 15)) << "far plane not tested";
	EXPECT_FALSE(cam.frustum.IntersectSphere(float3(500.0f, 0.0f, -50.0f), 10.0f, 15)) << "side planes are";

	CCamera::Frustum f;
	// These planes lie so far off that they reject nothing here, which leaves plane 0, with x >= 0
	// as its inner side, to decide alone. The centre at x = -2 has distance -2: with radius 2, -2
	// < -2 is false and the sphere stays, while with radius 1.99 it is culled.
	for (float4& p : f.planes)
		p = float4(0.0f, 1.0f, 0.0f, 1e6f);
	f.planes[0] = float4(1.0f, 0.0f, 0.0f, 0.0f);
	EXPECT_TRUE(f.IntersectSphere(float3(-2.0f, 0.0f, 0.0f), 2.0f, 63)) << "exactly -r from the plane";
	EXPECT_FALSE(f.IntersectSphere(float3(-2.0f, 0.0f, 0.0f), 1.99f, 63));
}

TEST(CameraFrustum, BoxesNeedTheirPositiveVertexInsideEveryPlane)
{
	CCameraWorld world;
	CCamera& cam = world.Cam();
	LookNorth(cam);
	struct Case {
		AABB box;
		bool inView;
		const char* why;
	};
	// The positive vertex is the corner farthest along a plane's normal, and a box is dropped when
	// even that corner lies outside. The wide box has all its corners out of view and still counts
	// as visible, which a test for corners inside the frustum would miss.
	const Case cases[] = {
	    {{{-1, -1, -51}, {1, 1, -49}}, true, "small box ahead"},
	    {{{-1, -1, 1}, {1, 1, 3}}, false, "behind the eye"},
	    {{{-1, -1, -150}, {1, 1, -99}}, true, "reaching over the far plane"},
	    {{{-1000, -1, -60}, {1000, 1, -40}}, true, "wider than the view"},
	    {{{200, -1, -60}, {210, 1, -40}}, false, "off to the right"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(cam.InView(c.box), c.inView);
	}
}

TEST(CameraFrustum, BoxAndSphereTestsAgreeWithAnOrderedPlaneByPlaneScan)
{
	CCameraWorld world;
	CCamera& cam = world.Cam();
	cam.pos = float3(300.0f, 400.0f, 900.0f);
	cam.rot = float3(2.3f, 0.6f, 0.0f);
	cam.UpdateDirsFromRot(cam.rot);
	cam.frustum.scales.z = 1.0f;
	cam.frustum.scales.w = 2000.0f;
	cam.UpdateFrustum();

	// The definition: spheres rejected at the first plane they lie outside; boxes
	// first by their bounding sphere, then by each plane's positive vertex.
	const CCamera::Frustum& f = cam.frustum;
	// Bit i of the mask switches plane i on; a plane whose bit is clear cannot reject anything.
	const auto sphere = [&f](const float3& p, float r, uint8_t mask) {
		for (int i = 0; i < 6; ++i)
			if (((mask >> i) & 1) != 0 && f.planes[i].dot(p) + f.planes[i].w < -r)
				return false;
		return true;
	};
	const auto box = [&](const AABB& b, uint8_t mask) {
		// The bounding sphere uses half the diagonal. For the sample boxes below, with half sizes
		// r, r/2 and r/4, that is about 1.15 r, so it is larger than the sphere tested on its own.
		if (!sphere((b.mins + b.maxs) * 0.5f, ((b.maxs - b.mins) * 0.5f).Length(), mask))
			return false;
		for (int i = 0; i < 6; ++i)
			if (((mask >> i) & 1) != 0 && f.planes[i].dot(b.GetVertexP(f.planes[i])) + f.planes[i].w < 0.0f)
				return false;
		return true;
	};

	// The fixed seed repeats the same samples on each run, so a failing index can be looked up
	// again.
	std::mt19937 rng(3);
	std::uniform_real_distribution<float> at(-2500.0f, 2500.0f);
	std::uniform_real_distribution<float> size(0.0f, 300.0f);
	int inside = 0;
	for (int i = 0; i < 20000; ++i) {
		const float x = at(rng), y = at(rng) * 0.3f, z = at(rng);
		const float r = size(rng);
		const float3 c = cam.pos + float3(x, y, z);
		const AABB b{c - float3(r, r * 0.5f, r * 0.25f), c + float3(r, r * 0.5f, r * 0.25f)};
		for (const uint8_t mask : {uint8_t(63), uint8_t(15)}) {
			// ASSERT stops at the first mismatch, where EXPECT could report thousands.
			ASSERT_EQ(f.IntersectSphere(c, r, mask), sphere(c, r, mask)) << i;
			ASSERT_EQ(f.IntersectAABB(b, mask), box(b, mask)) << i;
		}
		inside += cam.InView(b) ? 1 : 0;
	}
	// Both bounds are needed: if nearly all samples fell on one side, agreement would prove
	// little.
	EXPECT_GT(inside, 100) << "the sample reaches into the view";
	EXPECT_LT(inside, 19900);
}

TEST(CameraFrustum, FrustumLinesForceAnAlmostLevelDirectionAwayFromZeroBySignBit)
{
	CCameraWorld world;
	CCamera& cam = world.Cam();
	struct Case {
		float4 plane;
		int group;
		int sign;
		const char* why;
	};
	// The labels speak of the z of the line's direction, not of the plane: a plane x of 1e-6 gives
	// a tiny negative one. The first two rows differ just in the sign of the plane's y, which ends
	// up as +0 or -0. A comparison with 0 cannot tell these apart, so the sign bit has to choose
	// the group.
	const Case cases[] = {
	    {{0.0f, 0.5f, 1.0f, 0.0f}, 0, -1, "+0 counts as positive"},
	    {{0.0f, -0.5f, 1.0f, 0.0f}, 1, 1, "-0 counts as negative"},
	    {{1e-6f, 0.5f, 1.0f, 0.0f}, 1, 1, "tiny negative"},
	    {{-1e-6f, 0.5f, 1.0f, 0.0f}, 0, -1, "tiny positive"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		// Cleared for each row, so that the new line lands in entry 0 and the count is 1.
		cam.frustumLines = {};
		cam.CalcFrustumLine(c.plane, float3(-10.0f, 10.0f, 1.0f), 0);
		const CCamera::FrustumLine* lines = cam.GetFrustumLines(c.group == 1);
		// Entry 4 holds no line; its sign field is the number of lines in the group.
		ASSERT_EQ(lines[4].sign, 1);
		EXPECT_EQ(lines[0].sign, c.sign);
		EXPECT_NEAR(std::fabs(lines[0].dir), 1e4f, 1.0f) << "D.x / 1e-4";
		// The map is 64 squares of 8, or 512 units, along z, and the line reaches 64 beyond both
		// ends: -64 to 576.
		EXPECT_FLOAT_EQ(lines[0].minZ, -64.0f);
		EXPECT_FLOAT_EQ(lines[0].maxZ, 9.0f * 64.0f);
	}
	cam.frustumLines = {};
	cam.CalcFrustumLine(float4(0.0f, 1.0f, 0.0f, 0.0f), float3(-10.0f, 10.0f, 1.0f), 0);
	EXPECT_EQ(cam.GetFrustumLines(false)[4].sign + cam.GetFrustumLines(true)[4].sign, 0) << "level plane: no line";
}

TEST(CameraProjection, PixelRaysAndViewportCoordinatesMeetAtTheViewCentre)
{
	CCameraWorld world;
	CCamera& cam = world.Cam();
	cam.pos = float3(300.0f, 500.0f, 300.0f);
	cam.rot = float3(2.2f, 0.4f, 0.0f);
	cam.Update();

	// The middle of the 1600 by 900 view, so the ray must match the camera's forward direction.
	const float3 centre = cam.CalcPixelDir(800, 450);
	EXPECT_NEAR(centre.x, cam.forward.x, 1e-5f);
	EXPECT_NEAR(centre.y, cam.forward.y, 1e-5f);
	EXPECT_NEAR(centre.z, cam.forward.z, 1e-5f);

	// The way back: a point straight ahead must land on the same pixel, with its depth between 0
	// and 1.
	const float3 v = cam.CalcViewPortCoordinates(cam.pos + cam.forward * 100.0f);
	EXPECT_NEAR(v.x, 800.0f, 0.05f);
	EXPECT_NEAR(v.y, 450.0f, 0.05f);
	EXPECT_GT(v.z, 0.0f);
	EXPECT_LT(v.z, 1.0f);

	const float3 right = cam.CalcPixelDir(1599, 450);
	EXPECT_GT(right.dot(cam.right), 0.0f);
	EXPECT_NEAR(CCamera::GetRgtFromRot(float3(1.0f, 2.0f, 0.0f)).y, 0.0f, 1e-7f) << "no roll: right stays level";
}

TEST(CameraProjection, FieldOfViewStaysWithinItsBounds)
{
	CCameraWorld world;
	CCamera& cam = world.Cam();
	// At 180 degrees the tangent of the half angle blows up; at 179.9 it is about 1146. NaN needs
	// its own handling, since it fails both comparisons and would slip through a plain clamp.
	for (const float deg : {0.0f, -5.0f, 180.0f, 1e9f, NAN}) {
		cam.SetVFOV(deg);
		EXPECT_GE(cam.fov, 0.1f);
		EXPECT_LE(cam.fov, 179.9f);
		EXPECT_TRUE(std::isfinite(cam.tanHalfFov));
	}
}

TEST(CameraProjection, UpdateLoadsBothMatrixStacksAndTheViewportGoesToGL)
{
	CCameraWorld world;
	CGLRecorder rec;
	GL_STUB(rec, MatrixMode);
	GL_STUB(rec, LoadMatrixf);
	GL_STUB(rec, Viewport);
	CCamera& cam = world.Cam();
	cam.Update();
	cam.LoadViewport();
	// The order counts: each glLoadMatrixf goes to the stack chosen by the glMatrixMode before it,
	// and the second one stays selected afterwards.
	EXPECT_EQ(rec.Texts(),
	          (std::vector<std::string>{"glMatrixMode(0x1701)", "glLoadMatrixf(ptr)", "glMatrixMode(0x1700)",
	                                    "glLoadMatrixf(ptr)", "glViewport(0, 0, 1600, 900)"}));
}

TEST(CameraMovement, KeysCancelOutAndSpeedMultipliersCombine)
{
	CCameraWorld world(CTestGround::Flat(64, 64), "CameraMoveFastMult = 8\nCameraMoveSlowMult = 0.25\n");
	CCamera& cam = world.Cam();
	world.clock.frameTime = 20.0f;
	cam.SetMovState(CCamera::MoveForward, true);
	// A held key gives the frame time in seconds, 20 ms being 0.02. Keys stay down for the rest of
	// the test, so the next ones add to this state.
	EXPECT_FLOAT_EQ(cam.GetMoveVectorFromState(true).y, 0.02f);
	cam.SetMovState(CCamera::MoveBack, true);
	EXPECT_FLOAT_EQ(cam.GetMoveVectorFromState(true).y, 0.0f);
	cam.SetMovState(CCamera::MoveFast, true);
	EXPECT_FLOAT_EQ(cam.GetMoveVectorFromState(true).z, 8.0f);
	cam.SetMovState(CCamera::MoveSlow, true);
	// Both multipliers apply together: 8 * 0.25 = 2.
	EXPECT_FLOAT_EQ(cam.GetMoveVectorFromState(true).z, 2.0f);
}

TEST(CameraMovement, ScreenEdgesScrollByTheCursorsDistanceToThem)
{
	CMouseHandler mouseHandler;
	mouse = &mouseHandler;
	struct Case {
		bool dynamic;
		int x, y;
		// Expected direction before scaling by the 10 ms frame, or 0.01. Pixel y grows downwards,
		// so the top edge is the positive, forward one.
		float fx, fy;
		const char* why;
	};
	// 1600 x 900 with width 0.02: zones of 32 and 18 pixels.
	const Case cases[] = {
	    {true, 0, 450, -1.0f, 0.0f, "left edge: fully left"},
	    {true, 1599, 450, 1.0f, 0.0f, "right edge: fully right"},
	    {true, 800, 0, 0.0f, 1.0f, "top edge: forward"},
	    {true, 800, 899, 0.0f, -1.0f, "bottom edge: back"},
	    {true, 16, 450, -0.5f, 0.0f, "half way into the zone"},
	    {false, 1567, 450, 0.0f, 0.0f, "exactly the zone width from the edge"},
	    {false, 1568, 450, 1.0f, 0.0f, "one pixel closer"},
	    {false, -50, 450, -1.0f, 0.0f, "outside the window"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		CCameraWorld world(CTestGround::Flat(64, 64), c.dynamic ? "" : "EdgeMoveDynamic = 0\n");
		world.clock.frameTime = 10.0f;
		mouseHandler.lastX = c.x;
		mouseHandler.lastY = c.y;
		const float3 v = world.Cam().GetMoveVectorFromState(false);
		EXPECT_FLOAT_EQ(v.x, c.fx * 0.01f);
		EXPECT_FLOAT_EQ(v.y, c.fy * 0.01f);
	}
	// The mouse handler ends with this test, so the global is cleared.
	mouse = nullptr;
}
