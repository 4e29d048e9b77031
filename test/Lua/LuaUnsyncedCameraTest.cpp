// The camera and view functions of the unsynced API over the camera test world
// (settings, view geometry, flat ground, stepped clock, the camera slots and the
// handler with its controllers): state maps in and out, the refused modes, the
// dolly's clamps, curve sampling, the view tests and the world additions.
#include "Game/Camera/CameraTestEnv.h"
#include "Game/Camera/DollyController.h"
#include "Interface/UI/CursorIcons.h"
#include "Interface/UI/MiniMap.h"
#include "Interface/UI/MouseHandler.h"
#include "LuaHosting/LuaContextData.h"
#include "LuaHosting/LuaMemPool.h"
#include "LuaUnsynced/LuaUnsyncedCtrl.h"
#include "LuaUnsynced/LuaUnsyncedRead.h"
#include "Lua/ScriptHandle.h"
#include "lib/lua/LuaTestUtil.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {
// Fixture for calling the camera functions as a script would. The constructor puts the camera
// world, the mouse handler and the cursor icons in a known state and builds a Lua handle with the
// API in it; a test then runs Lua through Run and compares both the returned text and the C++
// objects behind it.
class LuaUnsyncedCameraTest : public testing::Test {
protected:
	LuaUnsyncedCameraTest()
	{
		camHandler->Init();
		// Tests start from the orbit camera, whose mode number is 2, so a refused change shows as
		// 2 still being current.
		camHandler->SetCameraMode(CCameraHandler::CAMERA_MODE_TARNEL);
		mouse = &mouseHandler;
		// The pool is started before the handle is made and ended only after the handle is gone.
		LuaMemPool::InitStatic(true);
		handle = std::make_unique<CScriptHandle>("", "ui", false, 2000, &InstallUnsyncedApi);
		cursorIcons.Clear();
		cursorIcons.enabled = true;
	}
	~LuaUnsyncedCameraTest() override
	{
		// The handle is reset by hand because members are destroyed only after this body has run,
		// when the pool would already be gone.
		handle.reset();
		LuaMemPool::KillStatic();
		mouse = nullptr;
		cursorIcons.Clear();
	}

	// Called by the handle with its new Lua state. Both PushEntries calls fill the one table on
	// top of the stack, so control and read functions share one global; lua_setglobal then pops
	// the table.
	static void InstallUnsyncedApi(lua_State* L)
	{
		lua_newtable(L);
		LuaUnsyncedCtrl::PushEntries(L);
		LuaUnsyncedRead::PushEntries(L);
		lua_setglobal(L, "Tarnel");
	}

	/// The results joined by tabs, or "error: " and the message without the chunk position.
	std::string Run(const std::string& code)
	{
		const std::string result = EvalLua(handle->State(), code);
		const std::string::size_type at = result.find("]:1: ");
		return (result.starts_with("error: [string ") && at != std::string::npos) ? "error: " + result.substr(at + 5)
		                                                                          : result;
	}

	// Looks the controller up by its slot rather than as the current one, so its fields can be
	// checked while another camera is active. The cast is unchecked and relies on that slot
	// holding the dolly.
	static CDollyController& Dolly()
	{
		return *static_cast<CDollyController*>(camHandler->GetController(CCameraHandler::CAMERA_MODE_DOLLY));
	}

	// Length of the latest transition in milliseconds; 0 means the camera jumps at once.
	static double TransitionMs()
	{
		const auto& s = camHandler->GetTransitionState();
		return s.endTime - s.startTime;
	}

	// Declared first, so it is built before the other members and destroyed after them; the
	// constructor body already needs its camHandler.
	CCameraWorld world;
	CMouseHandler mouseHandler;
	std::unique_ptr<CScriptHandle> handle;
};
} // namespace

TEST_F(LuaUnsyncedCameraTest, StateMapsSwitchControllersAndRefuseModesBeyondTheSlots)
{
	struct Case {
		const char* state;
		const char* result;
		uint32_t mode;
	};
	// Modes 8, 9 and -1 and the two values past any integer range are refused and change nothing.
	// The row with key 5 and a table value shows that odd entries do not spoil the mode beside
	// them. A nil state is accepted and leaves the controller alone.
	const Case cases[] = {
	    {"{mode = 4}", "true", CCameraHandler::CAMERA_MODE_FREE},
	    {"{mode = 9}", "false", CCameraHandler::CAMERA_MODE_TARNEL},
	    {"{mode = 8}", "false", CCameraHandler::CAMERA_MODE_TARNEL},
	    {"{mode = -1}", "false", CCameraHandler::CAMERA_MODE_TARNEL},
	    {"{mode = -1e30}", "false", CCameraHandler::CAMERA_MODE_TARNEL},
	    {"{mode = 1e30}", "false", CCameraHandler::CAMERA_MODE_TARNEL},
	    {"{mode = 1, [5] = 'x', other = {}}", "true", CCameraHandler::CAMERA_MODE_OVERHEAD},
	    {"nil", "true", CCameraHandler::CAMERA_MODE_TARNEL},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.state);
		// Without this reset a refused row could pass or fail on the mode an earlier row left
		// behind.
		camHandler->SetCameraMode(CCameraHandler::CAMERA_MODE_TARNEL);
		EXPECT_EQ(Run(std::string("return Tarnel.SetCameraState(") + c.state + ")"), c.result);
		EXPECT_EQ(camHandler->GetCurrentControllerNum(), c.mode);
	}
	EXPECT_EQ(Run("return Tarnel.GetCameraState().name"), "tarnel");
	EXPECT_EQ(Run("return Tarnel.GetCameraState().mode"), "2");
	// The names map to the same slot numbers that the mode key takes.
	EXPECT_EQ(Run("return Tarnel.GetCameraNames().dolly, Tarnel.GetCameraNames().fps, Tarnel.GetCameraNames().free"),
	          "6\t0\t4");
	// A synced caller may move the camera but never learns whether it worked.
	handle->Context().synced = true;
	// The same map returned true in the table above; here the answer is false although mode 4 does
	// take effect.
	EXPECT_EQ(Run("return Tarnel.SetCameraState({mode = 4})"), "false");
	EXPECT_EQ(camHandler->GetCurrentControllerNum(), CCameraHandler::CAMERA_MODE_FREE);
}

TEST_F(LuaUnsyncedCameraTest, BooleansStoreAsPlusOrMinusOneAndNaNRaises)
{
	// A map without a mode goes to the current controller, so the overhead camera, which has the
	// flipped value, is made current first.
	camHandler->SetCameraMode(CCameraHandler::CAMERA_MODE_OVERHEAD);
	EXPECT_EQ(Run("Tarnel.SetCameraState({flipped = true}) return Tarnel.GetCameraState().flipped"), "1");
	// A script cannot test this value as a condition: -1 counts as true in Lua, as every number
	// does.
	EXPECT_EQ(Run("Tarnel.SetCameraState({flipped = false}) return Tarnel.GetCameraState().flipped"), "-1");
	// 0/0 is NaN. It compares false with everything, so it would slip through range checks if it
	// were not refused on the way in.
	EXPECT_TRUE(Run("return Tarnel.SetCameraState({height = 0/0})").starts_with("error:"));
	const std::string incorrect = "error: [SetCameraState([ stateTable[, camTransTime[, transTimeFactor[, "
	                              "transTimeExpon] ] ] ])] incorrect arguments";
	// A number and a missing argument raise the same message, whereas an explicit nil is accepted,
	// as the mode table showed: the function tells nil from absent.
	EXPECT_EQ(Run("return Tarnel.SetCameraState(5)"), incorrect);
	EXPECT_EQ(Run("return Tarnel.SetCameraState()"), incorrect);
	// The orbit camera's short form: its name and four values.
	camHandler->SetCameraMode(CCameraHandler::CAMERA_MODE_TARNEL);
	EXPECT_EQ(Run("return select('#', Tarnel.GetCameraState(false))"), "5");
	// The extra parentheses cut the result list to its first value, the name.
	EXPECT_EQ(Run("return (Tarnel.GetCameraState(false))"), "tarnel");
	camHandler->SetCameraMode(CCameraHandler::CAMERA_MODE_DOLLY);
	// No parentheses here: the dolly's short form is the name alone, with no values after it.
	EXPECT_EQ(Run("return Tarnel.GetCameraState(false)"), "dolly");
}

TEST_F(LuaUnsyncedCameraTest, TransitionsTakeTheirTimeAndSettingsStay)
{
	// Read before any call, because the SetCameraState call further down replaces the factor.
	const float factor = camHandler->GetTransitionState().timeFactor;
	EXPECT_EQ(Run("Tarnel.SetCameraTarget(100, 50, 100, -1)"), "");
	// A negative time gives a transition of no length.
	EXPECT_EQ(TransitionMs(), 0.0);
	EXPECT_EQ(Run("Tarnel.SetCameraTarget(100, 50, 100)"), "");
	// With the time left out, half a second is used and scaled by the factor: 0.5 s * factor = 500
	// * factor milliseconds.
	EXPECT_NEAR(TransitionMs(), 500.0 * factor, 1e-3);
	EXPECT_TRUE(Run("Tarnel.SetCameraTarget(100, 0/0, 100)").starts_with("error:"));
	// A nil state changes no camera value, but the time, factor and exponent after it are still
	// taken.
	EXPECT_EQ(Run("Tarnel.SetCameraState(nil, 2, 3, 5)"), "");
	EXPECT_EQ(camHandler->GetTransitionState().timeFactor, 3.0f);
	EXPECT_EQ(camHandler->GetTransitionState().timeExponent, 5.0f);
	// 2 seconds * factor 3 = 6 seconds, so the new factor already applies to the call that sets
	// it.
	EXPECT_NEAR(TransitionMs(), 6000.0, 1e-3);
	// Without a mouse (a program without input) nothing moves and nothing answers.
	mouse = nullptr;
	// The result is empty, not "false": the call returns no value at all.
	EXPECT_EQ(Run("return Tarnel.SetCameraState({mode = 4})"), "");
	EXPECT_EQ(camHandler->GetCurrentControllerNum(), CCameraHandler::CAMERA_MODE_TARNEL);
}

TEST_F(LuaUnsyncedCameraTest, TheDollyClampsItsModesAndTakesItsTargets)
{
	// Each row holds a call, the field it should change and the value stored there, so one loop
	// can check different fields. Both modes are clamped to 1 and 2: 0 and -1e30 become 1, 5 and 7
	// become 2. The look functions also switch lookMode by themselves.
	const std::tuple<const char*, int CDollyController::*, int> cases[] = {
	    {"Tarnel.SetDollyCameraMode(0)", &CDollyController::mode, 1},
	    {"Tarnel.SetDollyCameraMode(5)", &CDollyController::mode, 2},
	    {"Tarnel.SetDollyCameraMode(-1e30)", &CDollyController::mode, 1},
	    {"Tarnel.SetDollyCameraRelativeMode(7)", &CDollyController::relativeMode, 2},
	    {"Tarnel.SetDollyCameraLookUnit(42)", &CDollyController::lookMode, CDollyController::DOLLY_LOOKMODE_UNIT},
	    {"Tarnel.SetDollyCameraLookPosition(1, 2, 3)", &CDollyController::lookMode,
	     CDollyController::DOLLY_LOOKMODE_POSITION},
	    {"Tarnel.SetDollyCameraLookCurve(1, {0, 0, 0, 1, 10, 0, 0, 1}, {0, 0, 1, 1})", &CDollyController::lookMode,
	     CDollyController::DOLLY_LOOKMODE_CURVE},
	};
	for (const auto& [call, field, stored] : cases) {
		SCOPED_TRACE(call);
		EXPECT_EQ(Run(call), "");
		EXPECT_EQ(Dolly().*field, stored);
	}
	// The later rows changed the look mode but left the unit id as it was.
	EXPECT_EQ(Dolly().lookUnit, 42);
	EXPECT_EQ(Run("Tarnel.RunDollyCamera(1000)"), "");
	EXPECT_NEAR(Dolly().endTime - Dolly().startTime, 1000.0, 1e-6);
	EXPECT_EQ(Run("Tarnel.PauseDollyCamera(0.5)"), "");
	// The argument is a fraction of the run: 0.5 of 1000 ms lies 500 ms after the start.
	EXPECT_NEAR(Dolly().pauseTime, Dolly().startTime + 500.0, 1e-6);
	EXPECT_EQ(Run("Tarnel.PauseDollyCamera()"), "");
	// Without an argument the pause falls on the current clock time.
	EXPECT_NEAR(Dolly().pauseTime, world.clock.NowMs(), 1e-6);
	EXPECT_TRUE(Run("Tarnel.PauseDollyCamera(0/0)").starts_with("error: bad argument #1"));
	// 1/0 is infinity in Lua, and as a knot it raises an error instead of giving an empty curve.
	const std::string infiniteKnot = Run("Tarnel.SetDollyCameraCurve(1, {0, 0, 0, 1}, {0, 1/0})");
	EXPECT_TRUE(infiniteKnot.starts_with("error: bad argument") && infiniteKnot.find("Inf") != std::string::npos)
	    << infiniteKnot;
	EXPECT_TRUE(Run("Tarnel.SetDollyCameraPosition(1, 2)").starts_with("error: bad argument #3"));
}

TEST_F(LuaUnsyncedCameraTest, CurvesAreSampledOnlyWhenValid)
{
	// Degree 1, two control points of x, y, z and weight, and four knots: a straight line from x =
	// 0 to x = 10. A valid knot count is points + degree + 1, here 2 + 1 + 1 = 4.
	const char* line = "1, {0, 0, 0, 1, 10, 0, 0, 1}, {0, 0, 1, 1}";
	// The result is a flat list of x, y, z, one point more than the segments asked for: 4 segments
	// give 5 points, so 15 numbers, and the cap gives 65537 * 3 = 196611. A negative count, three
	// knots, seven control numbers or degree 9 give an empty table, not an error.
	const std::pair<std::string, const char*> cases[] = {
	    {std::string("#Tarnel.SolveNURBSCurve(") + line + ", 4)", "15"},
	    {std::string("#Tarnel.SolveNURBSCurve(") + line + ", 0)", "3"},
	    {std::string("#Tarnel.SolveNURBSCurve(") + line + ", -1)", "0"},
	    {std::string("#Tarnel.SolveNURBSCurve(") + line + ", -1e30)", "0"},
	    // past the cap a script gets the cap's points, not the memory it asked for
	    {std::string("#Tarnel.SolveNURBSCurve(") + line + ", 65536)", "196611"},
	    {std::string("#Tarnel.SolveNURBSCurve(") + line + ", 1e30)", "196611"},
	    {"#Tarnel.SolveNURBSCurve(1, {0, 0, 0, 1, 10, 0, 0, 1}, {0, 1, 1}, 4)", "0"},
	    {"#Tarnel.SolveNURBSCurve(1, {0, 0, 0, 1, 10, 0, 0}, {0, 0, 1, 1}, 4)", "0"},
	    {"#Tarnel.SolveNURBSCurve(9, {0, 0, 0, 1, 10, 0, 0, 1}, {0, 0, 1, 1}, 4)", "0"},
	};
	for (const auto& [expr, count] : cases)
		EXPECT_EQ(Run("return " + expr), count) << expr;
	// Two segments sample the line at its start, middle and end. c[4] is the x of the second
	// point, 5, and c[7] the x of the third, 10.
	EXPECT_EQ(Run(std::string("local c = Tarnel.SolveNURBSCurve(") + line + ", 2) return c[4], c[7]"), "5\t10");
}

TEST_F(LuaUnsyncedCameraTest, ViewTestsSortBoxCornersAndReadRadiiOnlyFromNumbers)
{
	// The current controller is applied first and the camera updated after it, so that the view
	// tests below read the camera as the controller left it.
	camHandler->UpdateController(nullptr, false);
	world.Cam().Update();
	const std::string pos = Run("local x, y, z = Tarnel.GetCameraPosition() return x, y, z");
	ASSERT_FALSE(pos.starts_with("error"));
	// Both calls describe the same box, the first with its x and z corners swapped. Only equality
	// is checked, not whether the box is visible.
	EXPECT_EQ(Run("return Tarnel.IsAABBInView(10, 0, 10, 0, 5, 0) == Tarnel.IsAABBInView(0, 0, 0, 10, 5, 10)"), "true");
	// Far behind the camera: a point is out, a sphere big enough to reach the view is in.
	const std::string behind = "local x, y, z = Tarnel.GetCameraPosition() local dx, dy, dz = "
	                           "Tarnel.GetCameraDirection() local bx, by, bz = x - dx * 5000, y - dy * 5000, z - dz * "
	                           "5000 ";
	// A string or NaN radius raises nothing and counts as no radius, so the point 5000 behind
	// stays out; 1e6 reaches far past the camera.
	EXPECT_EQ(Run(behind + "return Tarnel.IsSphereInView(bx, by, bz, 'a'), Tarnel.IsSphereInView(bx, by, bz, 0/0), "
	                       "Tarnel.IsSphereInView(bx, by, bz, 1e6)"),
	          "false\tfalse\ttrue");
	EXPECT_EQ(Run("return select('#', Tarnel.GetCameraFOV())"), "2");
	EXPECT_EQ(Run("local v = Tarnel.GetCameraVectors() return #v.forward, #v.lftFrustumPlane"), "3\t3");
	// Pixels run from 0 to 1599 and from 0 to 899, so the 1600 and 900 in the rays below are the
	// first values outside.
	EXPECT_EQ(Run("return Tarnel.GetViewGeometry()"), "1600\t900\t0\t0");
	// Outside the view nothing is under the point.
	for (const char* call : {"Tarnel.TraceScreenRay(-1, 10)", "Tarnel.TraceScreenRay(10, 900)",
	                         "Tarnel.TraceScreenRay(1600, 10, 100, true)", "Tarnel.TraceScreenRay(1e30, -1e30)"})
		EXPECT_EQ(Run(std::string("return select('#', ") + call + ")"), "0") << call;
	// With a number in third place the flags start at the fourth argument, where 'x' is not a
	// boolean.
	EXPECT_TRUE(Run("return Tarnel.TraceScreenRay(1, 1, 100, 'x')").starts_with("error:"));
}

TEST_F(LuaUnsyncedCameraTest, WorldAdditionsLastWhileTheIconsAreCollected)
{
	EXPECT_EQ(Run("Tarnel.AddWorldIcon(10, 1, 2, 3) Tarnel.AddWorldText('hi', 4, 5, 6)"), "");
	ASSERT_EQ(cursorIcons.icons.size(), 1u);
	EXPECT_EQ(cursorIcons.icons[0].cmdID, 10);
	ASSERT_EQ(cursorIcons.texts.size(), 1u);
	EXPECT_EQ(cursorIcons.texts[0].text, "hi");
	// A bad definition ends the call before the other arguments are read.
	EXPECT_EQ(Run("Tarnel.AddWorldUnit(0) Tarnel.AddWorldUnit(-3) Tarnel.AddWorldUnit(1e30)"), "");
	EXPECT_TRUE(cursorIcons.buildIcons.empty());
	EXPECT_TRUE(Run("Tarnel.AddWorldIcon(10, 1, 0/0, 3)").starts_with("error:"));
	cursorIcons.enabled = false;
	EXPECT_EQ(Run("Tarnel.AddWorldIcon(11, 1, 2, 3)"), "");
	// Still one icon: neither the call with NaN nor the one made while collection was off added
	// anything.
	EXPECT_EQ(cursorIcons.icons.size(), 1u);
}

TEST_F(LuaUnsyncedCameraTest, OverTheMinimapTheRayAsksTheMinimap)
{
	camHandler->UpdateController(nullptr, false);
	world.Cam().Update();
	// 200 x 200 pixels, its lower left corner 100 pixels in from the view's
	CMiniMap map;
	// The global points at a local of this test, so it has to be cleared before the test returns.
	minimap = &map;
	map.minimized = false;
	map.curPos = {100, 100};
	map.size = {200, 200};
	// The Lua call counts y upwards from the bottom edge and the minimap counts down from the top:
	// 900 - 1 - 250 = 649.
	const float3 under = map.GetMapPosition(150, 900 - 1 - 250);
	// The expected numbers go through Run as well, so Lua formats both sides in the same way.
	EXPECT_EQ(Run("local _, c = Tarnel.TraceScreenRay(150, 250, false, true) return c[1], c[2], c[3]"),
	          Run("return " + std::to_string(under.x) + ", 0, " + std::to_string(under.z)))
	    << "the map position under the point; no map, so no height";
	// This world has no map: the world's ray finds nothing anywhere.
	struct Case {
		const char* call;
		// The kind of hit and the length of its coordinate table, or empty when the call returns
		// nothing.
		const char* results;
		const char* why;
	};
	// The minimap covers 100 to 299 in both directions, ends included, so 299 still hits while x =
	// 300 and y = 99 miss.
	for (const Case& c : {
	         Case{"Tarnel.TraceScreenRay(150, 250, false, true)", "ground\t3", "over the minimap"},
	         Case{"Tarnel.TraceScreenRay(150, 250, true, true)", "ground\t3", "only coordinates: no unit picked"},
	         Case{"Tarnel.TraceScreenRay(150, 250, 30, false, true)", "ground\t3", "the plane height first"},
	         Case{"Tarnel.TraceScreenRay(100, 100, false, true)", "ground\t3", "its lower left pixel"},
	         Case{"Tarnel.TraceScreenRay(299, 299, false, true)", "ground\t3", "its upper right pixel"},
	         Case{"Tarnel.TraceScreenRay(300, 250, false, true)", "", "right of it: the world's ray"},
	         Case{"Tarnel.TraceScreenRay(150, 99, false, true)", "", "below it: the world's ray"},
	         Case{"Tarnel.TraceScreenRay(150, 250, false, false)", "", "without the flag"},
	         Case{"Tarnel.TraceScreenRay(150, 250)", "", "the flag's default"},
	     }) {
		SCOPED_TRACE(c.why);
		// A miss leaves c nil, and #c would then raise; the condition turns a miss into an empty
		// result.
		EXPECT_EQ(Run(std::string("local k, c = ") + c.call + " if k then return k, #c end"), c.results);
	}
	// The same point hit a moment ago, so only the minimised state can account for the miss.
	map.minimized = true;
	EXPECT_EQ(Run("return select('#', Tarnel.TraceScreenRay(150, 250, false, true))"), "0") << "minimised";
	minimap = nullptr;
	EXPECT_EQ(Run("return select('#', Tarnel.TraceScreenRay(150, 250, false, true))"), "0") << "no minimap";
}
