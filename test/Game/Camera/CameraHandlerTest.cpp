/*
 * Drives the global camera handler through mode switches, saved views, text actions and held keys,
 * then checks the current controller and the logged notices. The fixture first brings up a world
 * with a hand-stepped clock and then calls Init on the handler, so camera time passes just where a
 * test advances it. Push sends one command line, Frame moves the clock and runs one controller
 * update, and Orbit reaches the tarnel controller even while another mode is current. Steps within
 * a test build on each other, so their order matters.
 */
#include "CameraTestEnv.h"
#include "Game/Camera/OverheadController.h"
#include "Game/Camera/TarnelController.h"
#include "Interface/UI/MouseHandler.h"
#include "LuaHosting/EventClient.h"
#include "LuaHosting/EventHandler.h"
#include "Net/Protocol/Action.h"
#include "System/Log/ILog.h"
#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {
// Counts the two camera events. The constructor registers the object before it subscribes by event
// name, and the destructor takes it out again, because the event handler outlives this local
// object.
class CCameraEvents : public CEventClient {
public:
	CCameraEvents() : CEventClient("CameraEvents", 3, false)
	{
		eventHandler.AddClient(this);
		EXPECT_TRUE(eventHandler.InsertEvent(this, "CameraPositionChanged"));
		EXPECT_TRUE(eventHandler.InsertEvent(this, "CameraRotationChanged"));
	}
	~CCameraEvents() override { eventHandler.RemoveClient(this); }
	void CameraPositionChanged(const float3&) override { ++positions; }
	void CameraRotationChanged(const float3&) override { ++rotations; }
	int positions = 0;
	int rotations = 0;
};

class CameraHandlerTest : public testing::Test {
protected:
	explicit CameraHandlerTest(const std::string& settings = "CamTarnelLockCardinalDirections = 0\n")
	    : world(CTestGround::Flat(64, 64), settings)
	{
		// Runs once both members exist, so the log capture already listens while the handler
		// starts; a test can then assert that start-up posts no notice.
		camHandler->Init();
	}

	void Push(const std::string& line) { camHandler->PushAction(Action(line)); }
	void Frame()
	{
		// Time has to move before the update, or the handler would see none gone since the last
		// frame. The 16 ms match the clock's default frameTime.
		world.clock.Advance(16.0);
		camHandler->UpdateController(nullptr, false);
	}
	CTarnelController& Orbit()
	{
		// The cast is unchecked and relies on this slot holding a CTarnelController.
		return *static_cast<CTarnelController*>(camHandler->GetController(CCameraHandler::CAMERA_MODE_TARNEL));
	}
	std::vector<std::string> Notices() const
	{
		std::vector<std::string> texts;
		for (const SCapturedRecord& r : log.Records())
			if (r.level == L_NOTICE)
				texts.push_back(r.text);
		return texts;
	}

	CCameraWorld world;
	CLogCapture log;
};
} // namespace

TEST_F(CameraHandlerTest, StartsInTheOrbitModeWithoutATransition)
{
	EXPECT_EQ(camHandler->GetCurrentControllerNum(), CCameraHandler::CAMERA_MODE_TARNEL);
	EXPECT_EQ(camHandler->GetCurrentController().GetName(), "tarnel");
	// The clock begins at 1000 ms, so zeros here show that Init began no transition.
	EXPECT_EQ(camHandler->GetTransitionState().startTime, 0.0);
	EXPECT_EQ(camHandler->GetTransitionState().endTime, 0.0);
	EXPECT_EQ(camHandler->GetTransitionState().startFOV, 90.0f);
	EXPECT_EQ(camHandler->GetModeIndex("ov"), CCameraHandler::CAMERA_MODE_OVERVIEW);
	// This is -1 as a uint32_t, the answer for a name that matches no mode.
	EXPECT_EQ(camHandler->GetModeIndex("nonsense"), 0xFFFFFFFFu);
	EXPECT_TRUE(Notices().empty()) << "no switching message either";
}

TEST_F(CameraHandlerTest, ASwitchWrapsTheRotationHandsOverAndStartsAOneSecondTransition)
{
	// Both angles lie above Pi, so the switch takes one full turn off each: 4 becomes about -2.28
	// and 7 about 0.72.
	world.Cam().rot = float3(4.0f, 7.0f, 0.0f);
	camHandler->SetCameraMode(CCameraHandler::CAMERA_MODE_ROTOVERHEAD);
	EXPECT_EQ(camHandler->GetCurrentControllerNum(), CCameraHandler::CAMERA_MODE_ROTOVERHEAD);
	const SCamTransitionState& s = camHandler->GetTransitionState();
	EXPECT_FLOAT_EQ(s.startRot.x, 4.0f - TwoPi);
	EXPECT_FLOAT_EQ(s.startRot.y, 7.0f - TwoPi);
	// The clock stands still during the switch, and its times are in milliseconds, so 1000 is one
	// second.
	EXPECT_DOUBLE_EQ(s.endTime - s.startTime, 1000.0);
	EXPECT_EQ(Notices(), std::vector<std::string>{"Switching to Rotatable overhead camera"});
	EXPECT_EQ(camHandler->GetCurrentController().GetRot().x, Orbit().GetRot().x) << "the new one took the rotation";

	// Neither LAST nor an unknown name selects a mode; both calls must leave the current one
	// alone.
	camHandler->SetCameraMode(CCameraHandler::CAMERA_MODE_LAST);
	camHandler->SetCameraMode("nonsense");
	EXPECT_EQ(camHandler->GetCurrentControllerNum(), CCameraHandler::CAMERA_MODE_ROTOVERHEAD);
}

TEST_F(CameraHandlerTest, ModeStackAndOverviewToggleReturnWhereTheyStarted)
{
	// Popping an empty stack must keep the mode.
	camHandler->PopMode();
	EXPECT_EQ(camHandler->GetCurrentControllerNum(), CCameraHandler::CAMERA_MODE_TARNEL);

	Push("toggleoverview");
	EXPECT_EQ(camHandler->GetCurrentControllerNum(), CCameraHandler::CAMERA_MODE_OVERVIEW);
	Push("toggleoverview");
	EXPECT_EQ(camHandler->GetCurrentControllerNum(), CCameraHandler::CAMERA_MODE_TARNEL);
	// Nothing from the toggle may stay on the stack, or a later PopMode would return to a stale
	// mode.
	EXPECT_TRUE(camHandler->GetModeStack().empty());

	camHandler->PushMode();
	Push("viewfps");
	EXPECT_EQ(camHandler->GetCurrentControllerNum(), CCameraHandler::CAMERA_MODE_FIRSTPERSON);
	camHandler->PopMode();
	EXPECT_EQ(camHandler->GetCurrentControllerNum(), CCameraHandler::CAMERA_MODE_TARNEL);

	Push("togglecammode");
	EXPECT_EQ(camHandler->GetCurrentControllerNum(), CCameraHandler::CAMERA_MODE_ROTOVERHEAD)
	    << "the next enabled mode";
}

TEST_F(CameraHandlerTest, TheLocalPlayersDirectControlTakesTheFirstPersonModeAndGivesTheLastOneBack)
{
	camHandler->SetCameraMode(CCameraHandler::CAMERA_MODE_ROTOVERHEAD);
	eventHandler.LocalDirectControlChanged(nullptr, true);
	EXPECT_EQ(camHandler->GetCurrentControllerNum(), CCameraHandler::CAMERA_MODE_FIRSTPERSON);
	// The mode in use before is kept on the stack, and the second event takes it off again.
	EXPECT_EQ(camHandler->GetModeStack(), std::vector<uint32_t>{CCameraHandler::CAMERA_MODE_ROTOVERHEAD});
	eventHandler.LocalDirectControlChanged(nullptr, false);
	EXPECT_EQ(camHandler->GetCurrentControllerNum(), CCameraHandler::CAMERA_MODE_ROTOVERHEAD);
	EXPECT_TRUE(camHandler->GetModeStack().empty());
}

TEST_F(CameraHandlerTest, StateModesAreTruncatedAndOutOfRangeOrNonFiniteOnesRefused)
{
	const CCameraHandler::StateMap sm = camHandler->GetState();
	// The mode travels as a float in the same map as values such as dist, so loading has to cope
	// with fractions, infinity and NaN.
	EXPECT_EQ(sm.find("mode")->second, 2.0f);
	EXPECT_NE(sm.find("dist"), sm.end());

	struct Case {
		float mode;
		bool ok;
		uint32_t current;
	};
	// The handler is not reset between rows, so the refused ones come first and must leave the
	// starting mode in place. Afterwards 1.5 is cut to 1, -3 lands on the first person mode
	// instead of being refused, and 7.9 still counts as 7 although 8.0 is out of range.
	const Case cases[] = {
	    {8.0f, false, CCameraHandler::CAMERA_MODE_TARNEL},
	    {std::numeric_limits<float>::quiet_NaN(), false, CCameraHandler::CAMERA_MODE_TARNEL},
	    {std::numeric_limits<float>::infinity(), false, CCameraHandler::CAMERA_MODE_TARNEL},
	    {1.5f, true, CCameraHandler::CAMERA_MODE_OVERHEAD},
	    {-3.0f, true, CCameraHandler::CAMERA_MODE_FIRSTPERSON},
	    {7.9f, true, CCameraHandler::CAMERA_MODE_DUMMY},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.mode);
		CCameraHandler::StateMap m;
		m["mode"] = c.mode;
		EXPECT_EQ(camHandler->SetState(m), c.ok);
		EXPECT_EQ(camHandler->GetCurrentControllerNum(), c.current);
	}
	CCameraHandler::StateMap empty;
	EXPECT_FALSE(camHandler->LoadViewData(empty));
}

TEST_F(CameraHandlerTest, LoadingTheViewShownTogglesBackToTheOldView)
{
	Push("viewsave a");
	EXPECT_EQ(Notices(), std::vector<std::string>{"[CamHandler::PushAction] saved view \"a\""});
	// View a was just saved and is still the one shown, so loading it means going back to the old
	// view, and there is none yet.
	EXPECT_FALSE(camHandler->LoadView("a")) << "the old view was never saved";
	Push("viewload a");
	Push("viewload never");
	Push("viewsave");
	EXPECT_EQ(Notices().size(), 1u) << "failures and a nameless save log nothing";

	const float3 focus = Orbit().pos;
	// Moving the focus by 100 makes the current view differ from a, so the next load really goes
	// to a. The moved view becomes the old one, which the last LoadView brings back.
	Orbit().SetPos(focus + float3(100.0f, 0.0f, 0.0f));
	Push("viewload a");
	EXPECT_EQ(Notices().back(), "[CamHandler::PushAction] loaded view \"a\"");
	EXPECT_FLOAT_EQ(Orbit().pos.x, focus.x);
	Orbit().Update();
	EXPECT_TRUE(camHandler->LoadView("a")) << "showing a: back to the old view";
	EXPECT_FLOAT_EQ(Orbit().pos.x, focus.x + 100.0f);
}

TEST_F(CameraHandlerTest, TimeActionsLogTheirFactorAndStayNonNegative)
{
	Push("camtimefactor");
	Push("camtimefactor -2");
	Push("camtimeexponent 2.5");
	Push("camtimeexponent nan");
	Push("viewnothing 3");
	// The whole list is compared, so the unknown viewnothing must add no entry. A missing argument
	// reports 1, while -2 and nan both end at 0.
	EXPECT_EQ(Notices(),
	          (std::vector<std::string>{"[CamHandler::PushAction] set transition-time factor to 1.000000",
	                                    "[CamHandler::PushAction] set transition-time factor to 0.000000",
	                                    "[CamHandler::PushAction] set transition-time exponent to 2.500000",
	                                    "[CamHandler::PushAction] set transition-time exponent to 0.000000"}));
}

TEST_F(CameraHandlerTest, TheOverheadFlipActionWorksWithOrWithoutArgument)
{
	auto& overhead =
	    *static_cast<COverheadController*>(camHandler->GetController(CCameraHandler::CAMERA_MODE_OVERHEAD));
	// Without an argument each call inverts the flag.
	Push("viewtaflip");
	EXPECT_TRUE(overhead.flipped);
	Push("viewtaflip");
	EXPECT_FALSE(overhead.flipped);
	Push("viewtaflip 7");
	EXPECT_TRUE(overhead.flipped);
	Push("viewtaflip 0");
	EXPECT_FALSE(overhead.flipped);
	EXPECT_LT(overhead.dir.z, 0.0f);
}

TEST_F(CameraHandlerTest, SmallMovesAndTurnsSendNoEvents)
{
	CCameraEvents events;
	// The first frame reports both events, which gives the later frames values to compare with.
	Frame();
	EXPECT_EQ(events.positions, 1);
	EXPECT_EQ(events.rotations, 1);

	Orbit().SetPos(Orbit().pos + float3(1.0f, 0.0f, 0.0f));
	Orbit().SetRot(Orbit().rot + float3(0.0f, 0.0005f, 0.0f));
	Frame();
	EXPECT_EQ(events.positions, 1) << "1 of some 250: below 0.01 relative";
	EXPECT_EQ(events.rotations, 1);

	// 20 of some 250 is about 0.08, well over the 0.01 limit, and this turn is twenty times the
	// one before.
	Orbit().SetPos(Orbit().pos + float3(20.0f, 0.0f, 0.0f));
	Orbit().SetRot(Orbit().rot + float3(0.0f, 0.01f, 0.0f));
	Frame();
	EXPECT_EQ(events.positions, 2);
	EXPECT_EQ(events.rotations, 2);
}

TEST_F(CameraHandlerTest, HeldKeysMoveTheCurrentControllerEveryFrame)
{
	const float3 focus = Orbit().pos;
	// The key is down for ten frames, 160 ms, and goes up before the zoom check so that the two
	// moves do not mix.
	world.Cam().SetMovState(CCamera::MoveForward, true);
	for (int i = 0; i < 10; ++i)
		Frame();
	world.Cam().SetMovState(CCamera::MoveForward, false);
	EXPECT_LT(Orbit().pos.z, focus.z) << "forward is -z at azimuth 0";

	const float dist = Orbit().GetDist();
	world.Cam().SetMovState(CCamera::MoveDown, true);
	Frame();
	world.Cam().SetMovState(CCamera::MoveDown, false);
	EXPECT_NE(Orbit().GetDist(), dist) << "the down key zooms like the wheel";
}

// A program drawing a few frames a second sees a key's press and release in frames
// whose lengths have nothing to do with the hold: the camera goes by the hold alone.
TEST_F(CameraHandlerTest, KeysMoveTheCameraByTheTimeTheyWereHeld)
{
	// Wait moves the clock without an update, so a press or release can fall between two frames.
	struct Step {
		enum Kind { Press, Release, Wait, Frame } kind;
		double ms = 0.0;
	};
	struct Case {
		const char* why;
		std::vector<Step> steps;
		// Time from press to release, not the sum of the frames. In the long-frame row that is 10
		// * 16 + 320 = 480; the 1000 ms after the release do not count.
		double heldMs;
	};
	const auto frames = [](int n, double ms) {
		std::vector<Step> out;
		for (int i = 0; i < n; ++i)
			out.push_back({Step::Frame, ms});
		return out;
	};
	const auto join = [](std::initializer_list<std::vector<Step>> parts) {
		std::vector<Step> out;
		for (const auto& p : parts)
			out.insert(out.end(), p.begin(), p.end());
		return out;
	};
	const Case cases[] = {
	    {"held over thirty even frames", join({{{Step::Press}}, frames(30, 16.0), {{Step::Release}}, frames(1, 16.0)}),
	     480.0},
	    {"pressed and released between two frames",
	     join({frames(1, 16.0), {{Step::Press}, {Step::Wait, 480.0}, {Step::Release}}, frames(2, 16.0)}), 480.0},
	    {"pressed after a frame of four seconds",
	     join({frames(1, 4000.0), {{Step::Press}}, frames(30, 16.0), {{Step::Release}}, frames(1, 16.0)}), 480.0},
	    {"released in the middle of a long frame",
	     join({{{Step::Press}}, frames(10, 16.0), {{Step::Wait, 320.0}, {Step::Release}, {Step::Wait, 1000.0}},
	           frames(1, 16.0)}),
	     480.0},
	    {"half as long", join({{{Step::Press}}, frames(15, 16.0), {{Step::Release}}, frames(1, 16.0)}), 240.0},
	};
	float unit = 0.0f;
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		// The start is read after a plain frame, so whatever that frame still changes stays out of
		// the measured distance.
		Frame();
		const float3 start = Orbit().pos;
		for (const Step& s : c.steps) {
			switch (s.kind) {
			case Step::Press: world.Cam().SetMovState(CCamera::MoveRight, true); break;
			case Step::Release: world.Cam().SetMovState(CCamera::MoveRight, false); break;
			case Step::Wait: world.clock.Advance(s.ms); break;
			case Step::Frame:
				// the frame clock says how long the frame before took, as the window's does
				world.clock.frameTime = static_cast<float>(s.ms);
				world.clock.Advance(s.ms);
				camHandler->UpdateController(nullptr, false);
				break;
			}
		}
		const float moved = (Orbit().pos - start).Length();
		// The first row sets the distance per millisecond and the others are held to it within 1
		// percent, so the 240 ms row must cover half the way of the 480 ms rows.
		if (unit == 0.0f)
			unit = moved / static_cast<float>(c.heldMs);
		EXPECT_NEAR(moved, unit * c.heldMs, 0.01f * unit * c.heldMs);
		// Each row begins at the same focus; otherwise the moves would add up towards the edge of
		// the 512 unit wide map.
		Orbit().SetPos(start);
	}
	// A camera that never moved would pass every row above, with 0 compared to 0.
	EXPECT_GT(unit, 0.0f);
}
TEST_F(CameraHandlerTest, CameraCommandsSayWhetherTheyWereTheirsAndModeSwitchesKeepTheFocus)
{
	Frame();
	const float3 focus = Orbit().pos;
	// Called directly because Push drops the result, which tells whether the handler took the
	// command.
	EXPECT_TRUE(camHandler->PushAction(Action("viewta")));
	EXPECT_FALSE(camHandler->PushAction(Action("showelevation"))) << "not a camera command";
	Frame();
	EXPECT_TRUE(camHandler->PushAction(Action("viewtarnel")));
	Frame();
	EXPECT_EQ(camHandler->GetCurrentControllerNum(), uint32_t(CCameraHandler::CAMERA_MODE_TARNEL));
	// The tolerance of 8 units is one map square.
	EXPECT_NEAR(Orbit().pos.x, focus.x, 8.0f) << "back over the point the overhead view looked at";
	EXPECT_NEAR(Orbit().pos.z, focus.z, 8.0f);
}

// Tab, and Tab again before the glide into the overview is over: the orbiting view comes
// back over the ground under the pointer as the person saw it, not where the ray would
// meet it from the overview's still distant eye.
TEST_F(CameraHandlerTest, LeavingTheOverviewEarlyGoesWhereThePointerPoints)
{
	CMouseHandler mouseHandler;
	mouse = &mouseHandler;
	Orbit().SetPos(float3(100.0f, 0.0f, 120.0f));
	for (int i = 0; i < 5; ++i)
		Frame();
	Push("toggleoverview");
	// Ten frames are 160 ms, so the eye is still on its way to the overview.
	for (int i = 0; i < 10; ++i)
		Frame();
	ASSERT_EQ(camHandler->GetCurrentControllerNum(), uint32_t(CCameraHandler::CAMERA_MODE_OVERVIEW));
	// the pointer in the middle of the view: its ray is the camera's own forward
	const CCamera& cam = world.Cam();
	mouseHandler.cursorDir = cam.GetForward();
	// The point where the centre ray meets the flat ground at height 0. An eye at height 500 with
	// forward.y of -0.5 travels 500 / 0.5 = 1000 along the ray. It has to be worked out before the
	// next toggle, while the camera still stands where the person saw it.
	const float3 seen = cam.GetPos() + cam.GetForward() * (-cam.GetPos().y / cam.GetForward().y);
	Push("toggleoverview");
	EXPECT_EQ(camHandler->GetCurrentControllerNum(), uint32_t(CCameraHandler::CAMERA_MODE_TARNEL));
	EXPECT_NEAR(Orbit().pos.x, seen.x, 1.0f);
	EXPECT_NEAR(Orbit().pos.z, seen.z, 1.0f);
	// The mouse handler is local to this test, so the global must not go on pointing at it.
	mouse = nullptr;
}
