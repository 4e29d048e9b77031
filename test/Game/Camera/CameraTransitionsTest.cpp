/*
 * Drives the camera transition functions frame by frame on a hand-advanced clock and compares the
 * camera with hand-calculated values. The usual path is to start a transition with its length in
 * seconds, advance the clock, call the matching update and read the world's camera. The state
 * object carries timing and progress between these calls, so an update depends on those before it.
 */
#include "CameraTestEnv.h"
#include "Rendering/GLRecorder.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace CameraTransitions;

namespace {
/// Wants the camera at a fixed place.
class CTargetController final : public CCameraController {
public:
	std::string GetName() const override { return "target"; }
	void KeyMove(float3) override {}
	void MouseMove(float3) override {}
	void ScreenEdgeMove(float3) override {}
	void MouseWheelMove(float) override {}
	void MouseWheelMove(float, const float3&) override {}
	float3 GetRot() const override { return rot; }
	float3 SwitchFrom() const override { return pos; }
	void SwitchTo(const CCameraController*, bool) override {}

	float3 rot = {HalfPi, 0.0f, 0.0f};
};

// Camera and target start 200 units apart on x and 15 degrees apart in field of view, with equal
// rotations. A test therefore changes only the values it is about.
class CameraTransitionsTest : public testing::Test {
protected:
	CameraTransitionsTest()
	{
		target.pos = float3(300.0f, 200.0f, 100.0f);
		target.fov = 60.0f;
		CCamera& cam = world.Cam();
		cam.pos = float3(100.0f, 200.0f, 100.0f);
		cam.rot = float3(HalfPi, 0.0f, 0.0f);
		cam.SetVFOV(45.0f);
		// Makes the first update measure only the time a test advances, not the time since an
		// unset start.
		state.lastTime = world.clock.NowMs();
	}

	CCameraWorld world;
	CTargetController target;
	SCamTransitionState state;
};
} // namespace

TEST_F(CameraTransitionsTest, DecayFollowsThePowerCurveAndEndsExactlyOnTarget)
{
	state.timeExponent = 4.0f;
	CameraTransitionExpDecay(&target, state, 1.0f);
	world.clock.Advance(500.0);
	UpdateTransitionExpDecay(&target, state);
	// Half the time is left, so 0.5^4 = 0.0625 of the distance remains and x is 287.5.
	EXPECT_FLOAT_EQ(world.Cam().pos.x, 100.0f + 200.0f * 0.9375f);
	EXPECT_FLOAT_EQ(world.Cam().fov, 45.0f + 15.0f * 0.9375f);

	// 1100 ms in all is past the one-second length. The checks are exact because the end must
	// assign the target, not blend towards it.
	world.clock.Advance(600.0);
	UpdateTransitionExpDecay(&target, state);
	EXPECT_EQ(world.Cam().pos.x, 300.0f);
	EXPECT_EQ(world.Cam().fov, 60.0f);

	// Any remaining share to the power 0 is 1, so the whole distance is still left at 900 ms.
	state.timeExponent = 0.0f;
	world.Cam().pos.x = 0.0f;
	CameraTransitionExpDecay(&target, state, 1.0f);
	world.clock.Advance(900.0);
	UpdateTransitionExpDecay(&target, state);
	EXPECT_EQ(world.Cam().pos.x, 0.0f) << "exponent 0: nothing until the end";
}

TEST_F(CameraTransitionsTest, DecayTurnsTheShorterWayRound)
{
	world.Cam().rot.y = 3.0f;
	target.rot.y = -3.0f;
	state.timeExponent = 1.0f;
	CameraTransitionExpDecay(&target, state, 1.0f);
	world.clock.Advance(500.0);
	UpdateTransitionExpDecay(&target, state);
	EXPECT_NEAR(world.Cam().rot.y, 3.0f + 0.5f * (6.2831855f - 6.0f), 1e-4f) << "through pi, not through 0";
}

TEST_F(CameraTransitionsTest, ASpringOnItsTargetRefreshesNothing)
{
	// Position, rotation and field of view must all match, or the spring would still have work to
	// do.
	world.Cam().pos = target.pos;
	world.Cam().rot = target.rot;
	world.Cam().SetVFOV(target.fov);
	CGLRecorder rec;
	GL_STUB(rec, MatrixMode);
	GL_STUB(rec, LoadMatrixf);
	world.clock.Advance(16.0);
	UpdateTransitionSpringDampened(&target, state);
	EXPECT_EQ(rec.Count("glMatrixMode"), 0u);

	world.Cam().pos.x = 0.0f;
	world.clock.Advance(16.0);
	UpdateTransitionSpringDampened(&target, state);
	EXPECT_EQ(rec.Count("glMatrixMode"), 2u);
	EXPECT_GT(world.Cam().pos.x, 0.0f);
}

TEST_F(CameraTransitionsTest, ALengthOfZeroSnapsTheSpringAndLerpModesAtOnce)
{
	for (unsigned int mode = 1; mode < ModeCount; ++mode) {
		SCOPED_TRACE(mode);
		// Without this reset the position reached by the previous mode would satisfy the check for
		// the next.
		world.Cam().pos = float3();
		cameraTransitionFunction[mode](&target, state, 0.0f);
		EXPECT_EQ(world.Cam().pos, target.pos);
		EXPECT_EQ(world.Cam().fov, target.fov);
	}
}

TEST_F(CameraTransitionsTest, TheTimedSpringsGoalReachesTheTargetInTheScaledTime)
{
	// A factor of 0.5 on 2 seconds gives 1000 ms, or 50 updates of 20 ms. startPos is the moving
	// goal; the camera trails it and gets 200 more frames to settle.
	state.timeFactor = 0.5f;
	CameraTransitionTimedSpringDampened(&target, state, 2.0f);
	for (int frame = 0; frame < 40; ++frame) {
		world.clock.Advance(20.0);
		UpdateTransitionTimedSpringDampened(&target, state);
	}
	EXPECT_LT(state.startPos.x, 299.0f) << "800 ms of 1000";
	for (int frame = 0; frame < 10; ++frame) {
		world.clock.Advance(20.0);
		UpdateTransitionTimedSpringDampened(&target, state);
	}
	EXPECT_NEAR(state.startPos.x, 300.0f, 1e-3f);
	for (int frame = 0; frame < 200; ++frame) {
		world.clock.Advance(20.0);
		UpdateTransitionTimedSpringDampened(&target, state);
	}
	EXPECT_NEAR(world.Cam().pos.x, 300.0f, 0.05f);

	// Two updates in one tick once the time has run out divided 0 by 0.
	world.Cam().pos.x = 0.0f;
	UpdateTransitionTimedSpringDampened(&target, state);
	UpdateTransitionTimedSpringDampened(&target, state);
	EXPECT_EQ(world.Cam().pos.x, 0.0f);
	EXPECT_TRUE(std::isfinite(state.startPos.x));
}

TEST_F(CameraTransitionsTest, LerpWithHalfLife100Over10MsKeepsOneOverE)
{
	// The distance left is 200 / e, about 73.6, so x ends near 226.4.
	state.halfLife = 100.0f;
	world.clock.Advance(10.0);
	UpdateTransitionLerpSmoothed(&target, state);
	EXPECT_NEAR(world.Cam().pos.x, 300.0f - 200.0f * std::exp(-1.0f), 1e-3f);
}
