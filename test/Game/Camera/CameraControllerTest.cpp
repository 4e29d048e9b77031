/*
 * Drives the camera controllers directly through their wheel, key, position and switch calls and
 * checks the resulting eye, rotation and distance against worked numbers. In the controller tests
 * a CCameraWorld is built before the controller, since it supplies the ground, the settings text
 * and the clock, and some controllers depend on these already while being constructed. The tests
 * of the state map need no world. globalRendering and mouse are globals, so a test that changes
 * one puts it back. Map sizes are in squares of 8 units: Flat(64, 64) is 512 units wide.
 */
#include "CameraTestEnv.h"
#include "Game/Camera/DollyController.h"
#include "Game/Camera/FPSController.h"
#include "Game/Camera/FreeController.h"
#include "Game/Camera/OverheadController.h"
#include "Game/Camera/OverviewController.h"
#include "Game/Camera/RotOverheadController.h"
#include "Game/Camera/TarnelController.h"
#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {
/// The base behaviour alone.
class CPlainController final : public CCameraController {
public:
	std::string GetName() const override { return "plain"; }
	void KeyMove(float3) override {}
	void MouseMove(float3) override {}
	void ScreenEdgeMove(float3) override {}
	void MouseWheelMove(float) override {}
	void MouseWheelMove(float, const float3&) override {}
	float3 SwitchFrom() const override { return pos; }
	void SwitchTo(const CCameraController*, bool) override {}
};

// True if a captured record ends with the text. The size check comes first, since the unsigned
// subtraction would wrap for a shorter record.
bool HasLine(const CLogCapture& log, const std::string& text)
{
	// The log's front end puts the level's name before error lines.
	for (const SCapturedRecord& r : log.Records())
		if (r.text.size() >= text.size() && r.text.compare(r.text.size() - text.size(), text.size(), text) == 0)
			return true;
	return false;
}
} // namespace

TEST(CameraStateMap, NamesStaySortedAndUniqueUpToTheCapacity)
{
	CCameraController::StateMap sm;
	sm["b"] = 2.0f;
	sm["a"] = 1.0f;
	sm["c"] = 3.0f;
	sm["a"] = 4.0f;
	ASSERT_EQ(sm.size(), 3u);
	EXPECT_EQ(sm.begin()[0], (CCameraController::StateMap::Pair("a", 4.0f)));
	EXPECT_EQ(sm.begin()[1].first, "b");
	EXPECT_EQ(sm.begin()[2].first, "c");
	EXPECT_EQ(sm.find("b")->second, 2.0f);
	// "bb" sorts between "b" and "c", so a sorted search that did not compare the name it stops at
	// would wrongly return "c".
	EXPECT_EQ(sm.find("bb"), sm.end());

	CCameraController::StateMap full;
	for (int i = 0; i < 32; ++i)
		full["k" + std::to_string(100 + i)] = static_cast<float>(i);
	full["zz"] = 7.0f;
	EXPECT_EQ(full.size(), 32u);
	EXPECT_EQ(full.find("zz"), full.end()) << "the 33rd name goes to scratch";
	EXPECT_EQ(full.find("k131")->second, 31.0f);
}

TEST(CameraStateMap, BoolsAreTrueAboveZeroAndMissingOrNonFiniteValuesChangeNothing)
{
	CCameraController::StateMap sm;
	sm["zero"] = 0.0f;
	sm["minus"] = -1.0f;
	sm["half"] = 0.5f;
	sm["nan"] = std::numeric_limits<float>::quiet_NaN();
	sm["inf"] = std::numeric_limits<float>::infinity();
	struct Case {
		const char* name;
		bool found;
		bool value;
	};
	for (const Case c : {Case{"zero", true, false}, Case{"minus", true, false}, Case{"half", true, true},
	                     Case{"absent", false, true}}) {
		SCOPED_TRACE(c.name);
		// Starting from true shows both outcomes: zero and -1 must overwrite it with false, while
		// the absent name must leave it.
		bool b = true;
		EXPECT_EQ(CCameraController::SetStateBool(sm, c.name, b), c.found);
		EXPECT_EQ(b, c.value);
	}
	for (const char* name : {"nan", "inf", "absent"}) {
		SCOPED_TRACE(name);
		float f = 3.0f;
		EXPECT_FALSE(CCameraController::SetStateFloat(sm, name, f));
		EXPECT_EQ(f, 3.0f);
	}
}

TEST(CameraControllerBase, RotationIconsAndGroundDistance)
{
	CCameraWorld world(CTestGround::Flat(64, 64));
	CPlainController c;
	// Level towards +z reads as pitch Pi/2 and yaw Pi, so yaw 0 faces -z.
	c.dir = float3(0.0f, 0.0f, 1.0f);
	const float3 r = c.GetRot();
	EXPECT_FLOAT_EQ(r.x, HalfPi);
	EXPECT_FLOAT_EQ(r.y, Pi);
	EXPECT_EQ(r.z, 0.0f);

	for (const float y : {-1.0f, -0.95f, 0.95f}) {
		c.dir = float3(0.0f, y, 0.0f);
		EXPECT_TRUE(c.GetUseDistToGroundForIcons()) << y;
	}
	c.dir = float3(1.0f, 0.0f, 0.0f);
	EXPECT_FALSE(c.GetUseDistToGroundForIcons());

	// Three outcomes: a ray that comes down gives its length, 50 from a height of 50; one pointing
	// away gives -1; a level one gives the largest float.
	EXPECT_NEAR(CCameraController::DistanceToGround(float3(100, 50, 100), float3(0, -1, 0), 0.0f), 50.0f, 0.01f);
	EXPECT_EQ(CCameraController::DistanceToGround(float3(100, 50, 100), float3(0, 1, 0), 0.0f), -1.0f)
	    << "upwards over a lower plane";
	EXPECT_EQ(CCameraController::DistanceToGround(float3(100, 10, 100), float3(1, 0, 0), 10.0f),
	          std::numeric_limits<float>::max())
	    << "a level miss";
}

TEST(TarnelController, StartsFittedToTheMapAndClampsFocusPitchAndAzimuth)
{
	CCameraWorld world(CTestGround::Flat(16, 16));
	CTarnelController c;
	EXPECT_NEAR(c.GetDist(), 142.71f, 0.01f);
	EXPECT_NEAR(c.GetMaxDist(), 170.62f, 0.01f);
	c.Update();
	EXPECT_NEAR(c.GetDist(), 142.71f, 0.01f) << "the start distance is below the maximum";

	// 16 squares of 8 units make 128, and the focus stays 0.01 inside either edge.
	c.SetPos(float3(-100.0f, 0.0f, 5000.0f));
	EXPECT_FLOAT_EQ(c.pos.x, 0.01f);
	EXPECT_FLOAT_EQ(c.pos.z, 128.0f - 0.01f);

	// A pitch of zero is raised to 0.51 Pi, just past the level Pi/2.
	c.SetRot(float3(0.0f, 0.0f, 0.0f));
	EXPECT_FLOAT_EQ(c.rot.x, 0.51f * Pi);

	struct Case {
		float quarterTurns;
		float reads;
	};
	// Read azimuths stick near whole quarter turns: 0.25 reads as 0 and 1.2 as 1, while 0.7
	// between them reads as 0.5. Negative angles mirror this.
	for (const Case k : {Case{0.25f, 0.0f}, Case{0.7f, 0.5f}, Case{1.2f, 1.0f}, Case{-0.7f, -0.5f}}) {
		SCOPED_TRACE(k.quarterTurns);
		c.rot.y = k.quarterTurns * HalfPi;
		EXPECT_NEAR(c.GetRot().y, k.reads * HalfPi, 1e-5f);
		CCameraController::StateMap sm;
		c.GetState(sm);
		EXPECT_FLOAT_EQ(sm.find("ry")->second, k.quarterTurns * HalfPi) << "the state keeps the raw azimuth";
	}
}

TEST(TarnelController, SmoothMeshTrackingNeedsTheMesh)
{
	for (const bool mesh : {false, true}) {
		SCOPED_TRACE(mesh ? "with mesh" : "without mesh");
		CTestGround ground = CTestGround::Flat(16, 16);
		ground.smoothMesh = mesh;
		CCameraWorld world(ground, "CamTarnelTrackMapHeightMode = 2\n");
		// The capture has to exist before the controller, whose constructor reports the missing
		// mesh and falls back from mode 2 to 1.
		CLogCapture log;
		CTarnelController c;
		EXPECT_EQ(c.GetTrackMapHeightMode(), mesh ? 2 : 1);
		EXPECT_EQ(HasLine(log, "Smooth mesh disabled"), !mesh);
	}
}

TEST(TarnelController, ZoomingInMovesTowardsTheCursorPoint)
{
	CCameraWorld world(CTestGround::Flat(64, 64));
	CTarnelController c;
	c.Update();
	const float3 eye = c.GetPos();
	const float3 target(100.0f, 0.0f, 100.0f);
	const float3 ray = (target - eye).SafeNormalize();
	const float before = c.GetDist();
	c.MouseWheelMove(-50.0f, ray);
	EXPECT_LT(c.GetDist(), before);
	EXPECT_LT((c.GetPos() - target).Length(), (eye - target).Length());
}

TEST(OverheadController, WheelEdgeCases)
{
	CCameraWorld world(CTestGround::Flat(64, 64), "OverheadMinZoomDistance = 10\n");
	COverheadController c;
	c.Update();

	const SCamTransitionState before = camHandler->GetTransitionState();
	const float h0 = c.height;
	c.MouseWheelMove(0.0f, c.dir);
	EXPECT_EQ(c.height, h0);
	EXPECT_EQ(camHandler->GetTransitionState().endTime, before.endTime) << "no transition either";

	c.height = c.minHeight;
	c.updateReturnHeight = false;
	const float3 p0 = c.pos;
	c.MouseWheelMove(-10.0f, c.dir);
	EXPECT_EQ(c.height, c.minHeight);
	EXPECT_EQ(c.pos, p0);
	EXPECT_TRUE(c.updateReturnHeight) << "only the return flag";

	// Under 60 the candidate eye lies behind the current one on the cursor ray.
	c.height = 40.0f;
	c.Update();
	// The wheel is turned inwards, yet the height goes up from 40 to 60 instead of down.
	c.MouseWheelMove(-1.0f, c.dir);
	EXPECT_NEAR(c.height, 60.0f, 0.05f);

	c.flipped = true;
	c.Update();
	EXPECT_GT(c.dir.z, 0.0f) << "flipped faces +z";
	const float z0 = c.pos.z;
	c.KeyMove(float3(0.0f, 0.1f, 1.0f));
	EXPECT_GT(c.pos.z, z0) << "and up scrolls towards +z";
}

TEST(FPSController, ClampsHeightAndPitch)
{
	CCameraWorld world(CTestGround::Flat(16, 16, 9000.0f));
	CFPSController c;
	// Ground + 5 would be 9005, which is above the ceiling of 9000.
	c.pos = float3(50.0f, 100.0f, 50.0f);
	c.Update();
	EXPECT_EQ(c.pos.y, 9000.0f) << "the ceiling wins over ground + 5";

	for (const float dy : {1e4f, -1e4f}) {
		c.MouseMove(float3(0.0f, dy, 1.0f));
		EXPECT_GE(c.rot.x, 0.01f);
		EXPECT_LE(c.rot.x, 0.99f * Pi);
	}
}

TEST(FreeController, StopsInactiveFollowsTheGroundOffsetAndBoundsPitch)
{
	CCameraWorld world(CTestGround::Hill(64, 64, 300.0f), "CamFreeGroundOffset = -16\n");
	CFreeController c;
	c.vel = float3(10.0f, 0.0f, 0.0f);
	globalRendering->active = false;
	c.Update();
	EXPECT_EQ(c.vel, float3());
	globalRendering->active = true;

	for (int i = 0; i < 30; ++i) {
		c.KeyMove(float3(0.0f, 1.0f, 1.0f));
		c.Update();
		EXPECT_FLOAT_EQ(c.pos.y, world.ground.HeightReal(c.pos.x, c.pos.z) + 16.0f);
	}

	struct Case {
		float pitch;
		float clamped;
	};
	for (const Case k : {Case{-0.5f, 0.001f}, Case{4.0f, Pi - 0.001f}}) {
		c.rot.x = k.pitch;
		// This speed would push against the limit again in the next frame if the clamp did not
		// zero it.
		c.avel = float3(5.0f, 0.0f, 0.0f);
		c.Update();
		EXPECT_FLOAT_EQ(c.rot.x, k.clamped);
		EXPECT_EQ(c.avel.x, 0.0f) << "the pitch speed stops too";
	}

	world.clock.frameTime = 0.0f;
	const float3 p = c.pos;
	c.KeyMove(float3(0.0f, 1.0f, 1.0f));
	c.Update();
	EXPECT_EQ(c.pos, p) << "a frame of no length moves nothing";
}

TEST(RotOverheadController, KeepsItsHeightAndClampsToTheMapOrBeyond)
{
	{
		// The inner scope ends this world before the one with other settings is built.
		CCameraWorld world(CTestGround::Flat(64, 64));
		CRotOverheadController c;
		c.Update();
		EXPECT_EQ(c.pos.y, 1000.0f);
		EXPECT_EQ(c.oldHeight, 1000.0f);
	}
	CCameraWorld world(CTestGround::Flat(64, 64), "RotOverheadClampMap = 0\n");
	CRotOverheadController c;
	// Without map clamping the eye may go one map width past either side: -512 to 1024 - 0.01 on a
	// map 512 wide.
	c.SetPos(float3(-1000.0f, 0.0f, 100.0f));
	EXPECT_FLOAT_EQ(c.pos.x, -512.0f);
	c.SetPos(float3(2000.0f, 0.0f, 100.0f));
	EXPECT_FLOAT_EQ(c.pos.x, 1023.99f);
	c.MouseWheelMove(-50.0f, float3(1.0f, 0.0f, 0.0f));
	EXPECT_FLOAT_EQ(c.pos.y, 250.0f) << "half the height: the direction of the two-argument wheel does not matter";
}

TEST(OverviewController, HeightFitsTheMapInTheView)
{
	CCameraWorld world(CTestGround::Flat(64, 32));
	// 256 and 128 are half the sides of the 512 by 256 map. Turned, the long half side must fit
	// the view's height: 256 * 1.037 / tan(22.5 degrees) is about 641, which SwitchTo reaches
	// below.
	EXPECT_NEAR(GetCamHeightToFitMapInView(256.0f, 128.0f, 22.5f, false), 360.5f, 0.1f);
	EXPECT_NEAR(GetCamHeightToFitMapInView(256.0f, 128.0f, 22.5f, true), 256.0f * 1.037f / std::tan(0.3926991f), 0.1f);
	EXPECT_EQ(GetCamHeightToFitMapInView(1e6f, 1e6f, 22.5f, false), 25000.0f);

	COverviewController ov;
	EXPECT_NEAR(ov.pos.y, 360.5f, 0.1f);
	CPlainController level;
	level.dir = float3(1.0f, 0.0f, 0.0f);
	ov.SwitchTo(&level, false);
	EXPECT_NEAR(ov.pos.y, 641.0f, 0.5f) << "a quarter turn: the width lies along the height";
}

TEST(OverviewController, AMissedCursorRayMeetsTheWaterPlane)
{
	CCameraWorld world(CTestGround::Flat(64, 64));
	COverviewController ov;
	CMouseHandler m;
	mouse = &m;
	// The ray drops one unit in ten, so it leaves the map, 512 wide, long before it comes down
	// from the overview height.
	m.cursorDir = float3(1.0f, -0.1f, 0.0f).SafeNormalize();
	const float3 p = ov.SwitchFrom();
	EXPECT_NEAR(p.y, 0.0f, 1e-3f);
	EXPECT_TRUE(std::isfinite(p.x));
	m.cursorDir = float3(0.0f, 1.0f, 0.0f);
	const float3 q = ov.SwitchFrom();
	EXPECT_EQ(q, float3(ov.pos.x, 0.0f, ov.pos.z)) << "a ray that never comes down: the map centre";
	// mouse points at the local m and must not outlive it.
	mouse = nullptr;
}

TEST(DollyController, RunsPausesAndResumesOnTheClock)
{
	CCameraWorld world;
	CDollyController d;
	d.Run(2000.0f);
	struct Step {
		double advanceMs;
		float t;
	};
	// The steps add up on one clock: 0, 1000 and 2500 ms of a 2000 ms run give 0, 0.5 and, held at
	// the end, 1.
	for (const Step s : {Step{0.0, 0.0f}, Step{1000.0, 0.5f}, Step{1500.0, 1.0f}}) {
		world.clock.Advance(s.advanceMs);
		EXPECT_FLOAT_EQ(d.GetRunFraction(), s.t);
	}

	d.Run(2000.0f);
	// Pausing at 0.25 sets the fraction by hand. The 3000 ms spent paused do not count, so the 500
	// ms after Resume add 500 / 2000 = 0.25.
	d.Pause(0.25f);
	EXPECT_FLOAT_EQ(d.GetRunFraction(), 0.25f);
	world.clock.Advance(3000.0);
	EXPECT_FLOAT_EQ(d.GetRunFraction(), 0.25f);
	d.Resume();
	EXPECT_FLOAT_EQ(d.GetRunFraction(), 0.25f);
	world.clock.Advance(500.0);
	EXPECT_FLOAT_EQ(d.GetRunFraction(), 0.5f);

	const double start = d.startTime;
	d.Resume();
	EXPECT_EQ(d.startTime, start) << "no pause: nothing to resume";

	// A negative fraction pauses where the run stands, at 0.5.
	d.Pause(-1.0f);
	world.clock.Advance(700.0);
	d.Resume();
	EXPECT_FLOAT_EQ(d.GetRunFraction(), 0.5f) << "paused at the moment";
}

TEST(DollyController, KeepsTheYawRunningAndRefusesBadCurvesAndUnits)
{
	CCameraWorld world;
	CDollyController d;
	d.position = float3(500.0f, 200.0f, 500.0f);
	// The look direction's own angle would come out as 3.2 - 2 Pi, about -3.08. Taking the equal
	// angle nearest the old 3.1 saves a full turn between two frames.
	const float yaw = 3.2f;
	d.lookPosition = d.position + float3(std::sin(yaw), -0.2f, -std::cos(yaw)) * 100.0f;
	d.rot.y = 3.1f;
	d.Update();
	EXPECT_NEAR(d.rot.y, 3.2f, 1e-4f) << "not -3.08";

	const std::vector<float4> points = {{0, 0, 0, 1}, {100, 50, 0, 1}, {200, 50, 100, 1}, {300, 0, 100, 1}};
	d.mode = CDollyController::DOLLY_MODE_CURVE;
	// A cubic curve over four points needs 4 + 3 + 1 = 8 knots. The fourfold end knots make it
	// start and end on the first and last point.
	d.SetNURBS(3, points, {0, 0, 0, 0, 1, 1, 1, 1});
	d.Run(1000.0f);
	world.clock.Advance(1000.0);
	d.Update();
	EXPECT_NEAR(d.pos.x, 300.0f, 1e-3f) << "eight knots: the curve's end";
	d.SetNURBS(3, points, {0, 0, 0, 1, 1, 1, 1});
	d.Update();
	EXPECT_EQ(d.pos, float3()) << "seven knots: the origin";
	d.SetNURBS(3, {}, {});
	d.Update();
	EXPECT_EQ(d.pos, float3());

	d.mode = CDollyController::DOLLY_MODE_POSITION;
	d.lookMode = CDollyController::DOLLY_LOOKMODE_UNIT;
	d.relativeMode = CDollyController::DOLLY_RELATIVE_MODE_RELATIVE;
	const float3 dir = d.dir;
	// None of these gives a target, so the direction stays and the relative mode adds nothing. A
	// negative or huge id has to be caught before it is used as an index.
	for (const int id : {-5, 0, 1 << 30}) {
		d.SetLookUnit(id);
		d.Update();
		EXPECT_EQ(d.dir, dir) << id;
		EXPECT_EQ(d.pos, d.position) << "no target: no offset";
	}
}
