// The wind, the minimap's matrices and the mouse reaching the uniform blocks'
// frame inputs, and the defaults they keep while a source is missing.
#include "Game/View/UniformFrameInputs.h"

#include "Game/Camera.h"
#include "Interface/UI/MiniMap.h"
#include "Interface/UI/MouseHandler.h"
#include "Rendering/GlobalRendering.h"
#include "Sim/Teams/EnvResourceHandler.h"

#include "../Rendering/RenderingTestEnv.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
// Gives each test a 400 by 300 view and a player camera at (100, 200, 300), so that cursor pixels
// map to rays that can be worked out by hand.
class UniformFrameInputsTest : public testing::Test {
protected:
	// The members are constructed before this body runs, so the configuration and the fake window
	// system are in place when the rendering globals are created.
	UniformFrameInputsTest()
	{
		CGlobalRendering::InitStatic();
		globalRendering->viewPosX = 0;
		globalRendering->viewPosY = 0;
		// The centre of this view is pixel (200, 150), the cursor of the cases that expect the ray
		// to run straight forward.
		globalRendering->viewSizeX = 400;
		globalRendering->viewSizeY = 300;
		camera.SetVFOV(90.0f);
		camera.pos = float3(100.0f, 200.0f, 300.0f);
		// looking along +z
		camera.rot = float3(1.5707964f, 3.1415927f, 0.0f);
		camera.UpdateDirsFromRot(camera.rot);
		camera.UpdateFrustum();
	}
	// Runs before the members are destroyed, so the rendering globals go while the configuration
	// and the window system still exist.
	~UniformFrameInputsTest() override { CGlobalRendering::KillStatic(); }

	ScopedConfig config;
	ScopedFakeWindowSystem sdl;
	CCamera camera;
};

// What the last traced ray looked like, how many were traced since the last reset, and the hit to
// give back.
struct SRecordedRay {
	int calls = 0;
	float3 from;
	float3 dir;
	float length = 0.0f;
	SCursorRayHit answer;
};
// Shared by the tests because the tracer is passed as a plain function and cannot carry state;
// each test resets it before gathering.
SRecordedRay recorded;

// Stands in for the world's ray trace: it notes its arguments and returns the prepared answer, so
// no ground or units are needed.
SCursorRayHit RecordingTrace(const float3& from, const float3& dir, float length)
{
	recorded.calls++;
	recorded.from = from;
	recorded.dir = dir;
	recorded.length = length;
	return recorded.answer;
}

// Far points carry float rounding in proportion to their distance.
void ExpectNear(const float3& a, const float3& b, const char* what)
{
	// For an expected point 1000 units from the origin this allows 0.001 + 0.01 = 0.011 on each
	// axis.
	const float tolerance = 1e-3f + 1e-5f * b.Length();
	EXPECT_NEAR(a.x, b.x, tolerance) << what;
	EXPECT_NEAR(a.y, b.y, tolerance) << what;
	EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

// Compares exactly, without a tolerance, because the matrices are expected to arrive as plain
// copies.
bool Same(const CMatrix44f& a, const CMatrix44f& b)
{
	for (int i = 0; i < 16; i++)
		if (a.m[i] != b.m[i])
			return false;
	return true;
}
} // namespace

TEST_F(UniformFrameInputsTest, MouseStatusBitsFollowButtonsWindowScrollAndLock)
{
	struct Case {
		const char* name;
		int pressedButton; // 0 for none
		bool outside;
		bool scrolling;
		bool locked;
		std::uint32_t bits;
	};
	// One row for each source of a status bit, then a last row showing that the bits combine: 4 +
	// 8 + 32 = 44.
	const Case cases[] = {
	    {"idle", 0, false, false, false, 0u},
	    {"left", CMouseHandler::LeftButton, false, false, false, 1u << 0},
	    {"middle", CMouseHandler::MiddleButton, false, false, false, 1u << 1},
	    {"right", CMouseHandler::RightButton, false, false, false, 1u << 2},
	    {"a side button has no bit", 4, false, false, false, 0u},
	    {"outside the window", 0, true, false, false, 1u << 3},
	    {"middle-click scrolling", 0, false, true, false, 1u << 4},
	    {"mouse-look", 0, false, false, true, 1u << 5},
	    {"right held outside while looking", CMouseHandler::RightButton, true, false, true,
	     (1u << 2) | (1u << 3) | (1u << 5)},
	};
	for (const Case& c : cases) {
		CMouseHandler m;
		if (c.pressedButton != 0) {
			m.buttons[c.pressedButton].pressed = true;
			// The mask is indexed by button number, not by status bit. Side button 4 sets mask bit
			// 4, which in the status means scrolling, so its row fails if the mask is passed
			// through unchanged.
			m.pressedMask |= 1u << c.pressedButton;
		}
		m.outsideWindow = c.outside;
		m.scrollLocked = c.scrolling;
		m.locked = c.locked;
		EXPECT_EQ(MouseStatusBits(m), c.bits) << c.name;
	}
}

TEST_F(UniformFrameInputsTest, WindMiniMapAndCursorReachTheInputs)
{
	EnvResourceHandler wind;
	wind.curWindVec = float3(3.0f, 0.0f, -4.0f);
	// The strength goes into w beside the vector in xyz; 5 is also the length of (3, 0, -4).
	wind.curWindStrength = 5.0f;
	CMiniMap miniMap;
	// Each mode gets its own translation (1, 2, 3) and scale (2, 3, 4), so swapped modes, or a
	// view swapped with a projection, would be noticed.
	for (int i = 0; i < 3; i++) {
		miniMap.viewMats[i] = CMatrix44f();
		miniMap.viewMats[i].Translate(float(i + 1), 0.0f, 0.0f);
		miniMap.projMats[i] = CMatrix44f();
		miniMap.projMats[i].Scale(float3(float(i + 2), 1.0f, 1.0f));
	}
	CMouseHandler m;
	m.lastX = 123;
	m.lastY = 45;
	// Only the button's own flag is set here, not `pressedMask`, and the status is still expected
	// to be 1.
	m.buttons[CMouseHandler::LeftButton].pressed = true;

	SUniformFrameInputs inputs;
	recorded = {};
	GatherWindMiniMapMouse(inputs, &wind, &miniMap, &m, &camera, &RecordingTrace);

	EXPECT_EQ(inputs.windInfo.x, 3.0f);
	EXPECT_EQ(inputs.windInfo.y, 0.0f);
	EXPECT_EQ(inputs.windInfo.z, -4.0f);
	EXPECT_EQ(inputs.windInfo.w, 5.0f);
	for (int i = 0; i < 3; i++) {
		EXPECT_TRUE(Same(inputs.minimapView[i], miniMap.viewMats[i])) << "view of mode " << i;
		EXPECT_TRUE(Same(inputs.minimapProj[i], miniMap.projMats[i])) << "projection of mode " << i;
	}
	EXPECT_EQ(inputs.mouseCursor.x, 123);
	EXPECT_EQ(inputs.mouseCursor.y, 45);
	EXPECT_EQ(inputs.mouseStatus, 1u);
	// One gather traces one ray, even though the default answer is of no interest here.
	EXPECT_EQ(recorded.calls, 1);
}

// The ray leaves the player camera through the cursor's pixel and reaches 1.4 far planes.
TEST_F(UniformFrameInputsTest, TheWorldPointUnderTheCursor)
{
	const float farPlane = camera.frustum.scales.w;
	const float3 forward = camera.GetForward();
	// tan of the half field of view is 1: 150 pixels right of the centre of a view 300 high
	// is one unit right per unit forward
	const float3 rightOfCentre = (forward + camera.GetRight()).SafeNormalize();
	struct Case {
		const char* name;
		int2 cursor;
		float3 dir;
		SCursorRayHit answer;
		float4 expected;
	};
	const float3 p = camera.pos;
	// A distance is applied along the ray even when it is negative: -1 for a miss gives the point
	// one unit behind the camera, with w 0. A hit 299 short of the ray's end keeps its position
	// but also gets w 0, so w tells whether the point is usable. For a unit the given position
	// replaces the one computed from the distance, here (7, 8, 9) instead of 80 units ahead.
	const Case cases[] = {
	    {"ground ahead", {200, 150}, forward, {100.0f, false, {}}, float4(p + forward * 100.0f, 1.0f)},
	    {"ground to the right", {350, 150}, rightOfCentre, {50.0f, false, {}}, float4(p + rightOfCentre * 50.0f, 1.0f)},
	    {"empty sky", {200, 150}, forward, {-1.0f, false, {}}, float4(p - forward, 0.0f)},
	    {"ground beyond the drawn range",
	     {200, 150},
	     forward,
	     {1.4f * farPlane - 299.0f, false, {}},
	     float4(p + forward * (1.4f * farPlane - 299.0f), 0.0f)},
	    {"a unit where it is drawn",
	     {200, 150},
	     forward,
	     {80.0f, true, {7.0f, 8.0f, 9.0f}},
	     float4(7.0f, 8.0f, 9.0f, 1.0f)},
	};
	for (const Case& c : cases) {
		CMouseHandler m;
		m.lastX = c.cursor.x;
		m.lastY = c.cursor.y;
		recorded = {};
		// Must follow the reset, which clears the answer too.
		recorded.answer = c.answer;
		SUniformFrameInputs inputs;
		GatherWindMiniMapMouse(inputs, nullptr, nullptr, &m, &camera, &RecordingTrace);

		ASSERT_EQ(recorded.calls, 1) << c.name;
		ExpectNear(recorded.from, p, c.name);
		ExpectNear(recorded.dir, c.dir, c.name);
		EXPECT_NEAR(recorded.length, 1.4f * farPlane, 1e-2f) << c.name;
		ExpectNear(float3(inputs.mouseWorldPos.x, inputs.mouseWorldPos.y, inputs.mouseWorldPos.z),
		           float3(c.expected.x, c.expected.y, c.expected.z), c.name);
		// Compared exactly, since w is a flag of 0 or 1 and carries no rounding.
		EXPECT_EQ(inputs.mouseWorldPos.w, c.expected.w) << c.name;
	}
}

// Headless clients and menus have no minimap and no mouse; a mouse without a player
// camera has a cursor but no world under it.
TEST_F(UniformFrameInputsTest, MissingSourcesKeepTheDefaults)
{
	const SUniformFrameInputs defaults;
	SUniformFrameInputs inputs;
	recorded = {};
	// The camera and the tracer are given, but without a mouse there is no cursor to send a ray
	// through.
	GatherWindMiniMapMouse(inputs, nullptr, nullptr, nullptr, &camera, &RecordingTrace);
	EXPECT_EQ(recorded.calls, 0);
	EXPECT_EQ(inputs.windInfo.w, 0.0f);
	for (int i = 0; i < 3; i++) {
		EXPECT_TRUE(Same(inputs.minimapView[i], defaults.minimapView[i]));
		EXPECT_TRUE(Same(inputs.minimapProj[i], defaults.minimapProj[i]));
	}
	EXPECT_EQ(inputs.mouseCursor.x, 0);
	EXPECT_EQ(inputs.mouseStatus, 0u);
	EXPECT_EQ(inputs.mouseWorldPos.w, 0.0f);

	CMouseHandler m;
	m.lastX = 10;
	m.lastY = 20;
	m.outsideWindow = true;
	// The same inputs and the same call counter go on from the gather above, so the zero below
	// covers both calls.
	GatherWindMiniMapMouse(inputs, nullptr, nullptr, &m, nullptr, &RecordingTrace);
	EXPECT_EQ(recorded.calls, 0);
	EXPECT_EQ(inputs.mouseCursor.x, 10);
	EXPECT_EQ(inputs.mouseCursor.y, 20);
	EXPECT_EQ(inputs.mouseStatus, 1u << 3);
	EXPECT_EQ(inputs.mouseWorldPos.w, 0.0f);
}
