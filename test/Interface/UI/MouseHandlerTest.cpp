// The mouse handler over the unit world, driven by the platform's mouse events
// through the mouse source: which receiver gets a press and keeps the mouse,
// the scroll mode and the wheel, the drag distance, the box and click
// selection with double clicks, and the box geometry. The camera looks
// straight down on the map's centre; its answers and moves are recorded.
#include "Interface/UI/MouseHandler.h"
#include "Interface/SelectedUnitsHandler.h"
#include "Game/SelectionTestUtil.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Interface/UI/InputReceiver.h"
#include "Records/Keys/KeyInput.h"
#include "Interface/Input/MouseInput.h"
#include "Rendering/GlobalRendering.h"
#include "System/Config/ConfigHandler.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <string>
#include <vector>

namespace {
// PixelDir and PixelOf both derive from these sizes and the camera position, so changing one here
// moves every computed pixel consistently.
constexpr int ViewW = 800;
constexpr int ViewH = 600;
constexpr float CamHeight = 810.0f;
const float3 CamPos(512.0f, CamHeight, 512.0f);

/// Remembers what reaches it; takes presses while `takes` is set.
class CRecordingReceiver : public CInputReceiver {
public:
	explicit CRecordingReceiver(Where w, bool takePresses = true) : CInputReceiver(w), takes(takePresses) {}
	bool MousePress(int, int, int button) override
	{
		// The press is noted before the answer is given, so a refused press shows up in the list
		// too.
		presses.push_back(button);
		return takes;
	}
	// The two deltas are folded into one number; the tests here use only how many moves arrived.
	void MouseMove(int, int, int dx, int dy, int) override { moves.push_back(dx + dy); }
	void MouseRelease(int, int, int button) override { releases.push_back(button); }
	bool takes;
	std::vector<int> presses, moves, releases;
};

// Holds what the hooks report and what they answer. It is shared at file scope because the hook
// lambdas capture nothing; the defaults describe a running game with its interface shown.
struct SRecorded {
	std::vector<float3> cameraMoves;
	std::vector<float> wheels;
	std::vector<std::string> menu;
	bool gameRunning = true;
	bool gameExists = true;
	bool interfaceHidden = false;
	CInputReceiver* menuReceiver = nullptr;
	bool menuTakes = false;
};
SRecorded rec;

/// A pinhole looking straight down: right is +x, the view's up is -z, 400 pixels per unit.
float3 PixelDir(int x, int y)
{
	// The centre pixel (400, 300) looks straight down. Pixel (800, 300) gives (1, -1, 0) before
	// normalising, 45 degrees to the right.
	return float3(float(x - ViewW / 2) / 400.0f, -1.0f, float(y - ViewH / 2) / 400.0f).SafeNormalize();
}

SDL_Event Button(Uint32 type, int x, int y, int button)
{
	// Fields that are not set stay zero, so the handler sees no leftover data from an earlier
	// event.
	SDL_Event e{};
	e.type = type;
	e.button.x = x;
	e.button.y = y;
	e.button.button = static_cast<Uint8>(button);
	return e;
}
// Position and step are separate arguments, so a test can send a step that does not match the
// change of position.
SDL_Event Motion(int x, int y, int dx, int dy)
{
	SDL_Event e{};
	e.type = SDL_MOUSEMOTION;
	e.motion.x = x;
	e.motion.y = y;
	e.motion.xrel = dx;
	e.motion.yrel = dy;
	return e;
}
SDL_Event Wheel(int dy)
{
	SDL_Event e{};
	e.type = SDL_MOUSEWHEEL;
	e.wheel.y = dy;
	return e;
}
} // namespace

// Puts a mouse handler on top of the selection world. Events enter through the SDL entry point of
// the mouse source, and the hooks answer from rec, which a test changes to alter the game's state.
class MouseHandlerTest : public CSelectionWorldTest {
protected:
	CTempDir configDir;
	void SetUp() override
	{
		CSelectionWorldTest::SetUp();
		// An empty settings file in a temporary directory keeps the user's own configuration out,
		// so defaults apply, such as the wheel speed one test relies on.
		WriteFileText(configDir.Path("tarnelsettings.cfg"), "");
		ConfigHandler::InstantiateWithLocations({configDir.Path("tarnelsettings.cfg")}, false);
		CGlobalRendering::InitStatic();
		globalRendering->viewSizeX = ViewW;
		globalRendering->viewSizeY = ViewH;
		globalRendering->viewPosX = 0;
		globalRendering->viewWindowOffsetY = 0;
		globalRendering->active = true;
		// The reset comes before the menu receiver is set, as it would otherwise wipe that
		// pointer. It also drops what an earlier test recorded.
		rec = SRecorded();
		// the selection needs a command menu; it takes no press of its own here
		rec.menuReceiver = &menuDouble;
		SMouseHooks h;
		// The hooks read rec when they are called, so a field changed in the middle of a test
		// takes effect with the next event.
		h.gameRunning = [] { return rec.gameRunning; };
		h.gameExists = [] { return rec.gameExists; };
		h.interfaceHidden = [] { return rec.interfaceHidden; };
		h.camera = [] {
			SMouseCamera c;
			c.valid = true;
			c.pos = CamPos;
			c.forward = float3(0.0f, -1.0f, 0.0f);
			c.right = float3(1.0f, 0.0f, 0.0f);
			c.up = float3(0.0f, 0.0f, -1.0f);
			c.nearDist = 1.0f;
			c.farDist = 2000.0f;
			return c;
		};
		h.pixelDir = &PixelDir;
		h.cameraMove = [](const float3& m) { rec.cameraMoves.push_back(m); };
		h.cameraWheel = [](float m) { rec.wheels.push_back(m); };
		SMouseMenuHooks m;
		m.menu = [] { return rec.menuReceiver; };
		m.mousePress = [](int, int, int button) {
			rec.menu.push_back("press " + std::to_string(button));
			return rec.menuTakes;
		};
		m.mouseRelease = [](int, int, int button, const float3&, const float3&) {
			rec.menu.push_back("release " + std::to_string(button));
		};

		handler = std::make_unique<CMouseHandler>(h, m);
		mouse = handler.get();
		handler->ShowMouse();
		mouseInput = IMouseInput::GetInstance(false);
		// The tests move this clock by hand, so the time limits for clicks do not depend on how
		// fast the machine runs.
		gu->gameTime = 10.0f;
	}
	void TearDown() override
	{
		// A test that stopped between press and release can leave a receiver from its own stack
		// here. It is cleared first, before anything below could use it.
		CInputReceiver::activeReceiver = nullptr;
		// The global is cleared before the handler it points at is destroyed.
		mouse = nullptr;
		handler.reset();
		IMouseInput::FreeInstance(mouseInput);
		CGlobalRendering::KillStatic();
		ConfigHandler::Deallocate();
		CSelectionWorldTest::TearDown();
	}
	static void Send(const SDL_Event& e) { mouseInput->HandleSDLMouseEvent(e); }
	// Press and release come without motion or time between them, so this counts as a click and
	// not as a drag.
	static void Click(int x, int y, int button = 1)
	{
		Send(Button(SDL_MOUSEBUTTONDOWN, x, y, button));
		Send(Button(SDL_MOUSEBUTTONUP, x, y, button));
	}
	/// A left drag from one pixel to another in one motion event.
	static void Drag(int x0, int y0, int x1, int y1)
	{
		// The motion carries the full difference as its step, because the handler adds up steps
		// and does not compare the end positions.
		Send(Button(SDL_MOUSEBUTTONDOWN, x0, y0, 1));
		Send(Motion(x1, y1, x1 - x0, y1 - y0));
		Send(Button(SDL_MOUSEBUTTONUP, x1, y1, 1));
	}
	/// The pixel over a world point on the ground.
	static int2 PixelOf(float x, float z)
	{
		// The inverse of PixelDir for points at ground height: the offset from the camera is
		// divided by the depth and scaled by 400. The point (512, 512) gives pixel (400, 300).
		// Rounding to the nearest pixel keeps the error within half a pixel.
		const float depth = CamHeight - GroundHeight;
		return {int(std::lround(ViewW / 2 + (x - CamPos.x) / depth * 400.0f)),
		        int(std::lround(ViewH / 2 + (z - CamPos.z) / depth * 400.0f))};
	}

	std::unique_ptr<CMouseHandler> handler;
	// Unlisted, so it is not among the receivers offered a press; the handler gets it through the
	// menu hook alone.
	CRecordingReceiver menuDouble{CInputReceiver::UNLISTED, false};
};

// Buttons outside the tracked range and the side buttons 4 and 5 must not give a receiver the
// mouse, though a release can still have a side effect.
TEST_F(MouseHandlerTest, OutOfRangeAndSideButtonsReachNoReceiver)
{
	CUnit* tank = Spawn("tank", 512, 512);
	const int2 p = PixelOf(512, 512);
	// No listed receiver exists yet, so this click falls through to the unit selection.
	Click(p.x, p.y);
	ASSERT_EQ(handler->lastClickedUnit, tank->id) << "an unclaimed left click picks the unit";

	Send(Button(SDL_MOUSEBUTTONDOWN, p.x, p.y, 11));
	EXPECT_EQ(handler->pressedMask, 0u) << "button 11 is not tracked";
	EXPECT_EQ(handler->lastPressedButton, 1);
	EXPECT_EQ(handler->lastClickedUnit, tank->id);
	Send(Button(SDL_MOUSEBUTTONUP, p.x, p.y, 11));
	EXPECT_EQ(handler->lastClickedUnit, -1) << "but its release forgets the clicked unit";

	// Created only now, as it takes presses and would have claimed the left click at the start of
	// the test.
	CRecordingReceiver front(CInputReceiver::FRONT);
	for (const int side : {4, 5}) {
		Send(Button(SDL_MOUSEBUTTONDOWN, p.x, p.y, side));
		EXPECT_EQ(CInputReceiver::activeReceiver, nullptr) << side;
		Send(Button(SDL_MOUSEBUTTONUP, p.x, p.y, side));
	}
	EXPECT_TRUE(front.presses.empty()) << "side buttons never reach the list";
	EXPECT_TRUE(front.releases.empty());
	EXPECT_TRUE(rec.menu.empty());
}

// Who is offered a press depends on whether the interface is hidden, not on whether the game is
// over. Both candidates are willing to take it, so the result shows the routing alone.
TEST_F(MouseHandlerTest, TheListOrTheMenuTakesAPressByTheInterfaceState)
{
	CRecordingReceiver front(CInputReceiver::FRONT);
	CRecordingReceiver& menu = menuDouble;
	rec.menuTakes = true;
	struct Case {
		bool hidden;
		bool over;
		size_t listPresses;
		size_t menuPresses;
		CInputReceiver* active;
		const char* why;
	};
	for (const Case& c : {Case{false, false, 1, 0, &front, "interface shown"},
	                      // the end-game window and dialogs opened over it still take clicks
	                      Case{false, true, 1, 0, &front, "game over"},
	                      Case{true, false, 0, 1, &menu, "interface hidden"}}) {
		SCOPED_TRACE(c.why);
		rec.interfaceHidden = c.hidden;
		rec.gameRunning = !c.over;
		front.presses.clear();
		rec.menu.clear();
		Send(Button(SDL_MOUSEBUTTONDOWN, 100, 100, 1));
		EXPECT_EQ(front.presses.size(), c.listPresses);
		EXPECT_EQ(rec.menu.size(), c.menuPresses);
		EXPECT_EQ(CInputReceiver::activeReceiver, c.active);
		// The release frees the mouse again, so each case starts without an owner.
		Send(Button(SDL_MOUSEBUTTONUP, 100, 100, 1));
		EXPECT_EQ(CInputReceiver::activeReceiver, nullptr);
	}
	// The record is left from the last case, the one with the interface hidden, and holds a press
	// and this release.
	EXPECT_EQ(rec.menu.back(), "release 1") << "the menu's release gets the camera and the ray";
}

TEST_F(MouseHandlerTest, TheOwnerOfALeftPressKeepsTheMouseUntilTheLastMainButtonGoesUp)
{
	CRecordingReceiver front(CInputReceiver::FRONT);
	Send(Button(SDL_MOUSEBUTTONDOWN, 100, 100, 1));
	ASSERT_EQ(CInputReceiver::activeReceiver, &front);
	// The receiver now refuses presses. It still gets the right button's moves and release, as it
	// already owns the mouse from the left press.
	front.takes = false;
	Send(Button(SDL_MOUSEBUTTONDOWN, 100, 100, 3));
	EXPECT_TRUE(handler->buttons[3].chorded) << "pressed while the left button is down";
	Send(Button(SDL_MOUSEBUTTONUP, 100, 100, 1));
	EXPECT_EQ(CInputReceiver::activeReceiver, &front) << "the right button is still down";
	// Each step is 1.41 pixels long and is cut to 1 before it is added, so five steps make 5.
	// Adding the full lengths would give 7.
	for (int i = 0; i < 5; ++i)
		Send(Motion(101 + i, 101 + i, 1, 1));
	EXPECT_EQ(front.moves.size(), 5u);
	EXPECT_EQ(handler->buttons[3].movement, 5) << "each (1, 1) step counts its integer length, 1";
	Send(Button(SDL_MOUSEBUTTONUP, 105, 105, 3));
	EXPECT_EQ(CInputReceiver::activeReceiver, nullptr);
	EXPECT_EQ(front.releases, (std::vector<int>{1, 3}));
}

TEST_F(MouseHandlerTest, ReceiverThatDeletesItselfOnReleaseIsNotTouchedAgain)
{
	// a panel that closes deletes itself from inside its release
	class CClosingPanel : public CRecordingReceiver {
	public:
		CClosingPanel() : CRecordingReceiver(FRONT) {}
		// After this the object is gone, so the handler must not read the receiver or compare
		// anything through it once the call returns.
		void MouseRelease(int, int, int) override { delete this; }
	};
	// The test does not free the panel, because its release handler does so; a second delete would
	// be an error.
	auto* panel = new CClosingPanel();
	Send(Button(SDL_MOUSEBUTTONDOWN, 10, 10, 1));
	ASSERT_EQ(CInputReceiver::activeReceiver, panel);
	Send(Button(SDL_MOUSEBUTTONUP, 10, 10, 1));
	EXPECT_EQ(CInputReceiver::activeReceiver, nullptr);
	// The collection runs after the panel has gone and must find no trace of it among the
	// receivers.
	CInputReceiver::CollectGarbage();
}

TEST_F(MouseHandlerTest, AShortMiddleClickTogglesScrollModeAndTheWheelZooms)
{
	struct Case {
		float heldFor;
		bool toggles;
	};
	// The two holding times enclose the limit of 0.3 s. The first case leaves scroll mode before
	// it ends, so the second also starts with the pointer shown.
	for (const Case& c : {Case{0.29f, true}, Case{0.31f, false}}) {
		SCOPED_TRACE(c.heldFor);
		Send(Button(SDL_MOUSEBUTTONDOWN, 50, 50, 2));
		gu->gameTime += c.heldFor;
		Send(Button(SDL_MOUSEBUTTONUP, 50, 50, 2));
		EXPECT_EQ(handler->scrollLocked, c.toggles);
		EXPECT_EQ(handler->hidden, c.toggles);
		if (!c.toggles)
			continue;
		rec.cameraMoves.clear();
		Send(Motion(60, 50, 10, 0));
		Send(Motion(70, 50, 10, 0));
		ASSERT_EQ(rec.cameraMoves.size(), 2u) << "scroll mode moves the camera";
		EXPECT_EQ(rec.cameraMoves[0], float3(0.0f, 0.0f, 1.0f)) << "the first motion after entering counts as none";
		// Both events carry a step of 10, but only the second moves the camera sideways. Ignoring
		// the first keeps a jump of the pointer on entering the mode from throwing the view.
		EXPECT_EQ(rec.cameraMoves[1], float3(10.0f, 0.0f, 1.0f));
		handler->ToggleMiddleClickScroll();
		EXPECT_FALSE(handler->scrollLocked);
		EXPECT_FALSE(handler->hidden);
	}
	// The expected value is 2 * -25 = -50.
	Send(Wheel(2));
	EXPECT_EQ(rec.wheels, std::vector<float>{-50.0f}) << "delta times the default wheel speed of -25";
}

TEST_F(MouseHandlerTest, WorldPositionUnderThePointer)
{
	// The centre pixel's ray goes straight down, so it meets the ground directly below the camera
	// at (512, 512).
	Send(Motion(400, 300, 0, 0));
	const float3 p = handler->GetWorldMapPos();
	EXPECT_NEAR(p.x, 512.0f, 0.01f);
	EXPECT_NEAR(p.y, GroundHeight, 0.5f);
	EXPECT_NEAR(p.z, 512.0f, 0.01f);
	// The direction is overwritten without an event. A ray that goes up meets no ground, and (-1,
	// -1, -1) is the answer a caller has to test for.
	handler->cursorDir = float3(0.0f, 1.0f, 0.0f);
	EXPECT_EQ(handler->GetWorldMapPos(), float3(-1.0f, -1.0f, -1.0f)) << "a ray above the horizon";
}

TEST_F(MouseHandlerTest, DragsBeyondTheThresholdBoxSelectShorterOnesClick)
{
	CUnit* a = Spawn("tank", 500, 500);
	// The second tank stands far outside both drags. If it became selected, the comparison with
	// the single identifier would fail.
	Spawn("tank", 900, 100);
	const int2 pa = PixelOf(500, 500);
	struct Case {
		int drag;
		bool box;
		const char* why;
	};
	// the drag ends over the first unit; a box spans only it, a click picks what is under the end
	for (const Case& c : {Case{4, false, "4 pixels is a click"}, Case{5, true, "5 pixels is a box"}}) {
		SCOPED_TRACE(c.why);
		selectedUnitsHandler.ClearSelected();
		// The drag crosses the unit from right to left: with 4 pixels it ends at pa.x - 2, with 5
		// at pa.x - 3, and both ends still lie over the tank.
		const int x0 = pa.x + 2;
		const int x1 = x0 - c.drag;
		Send(Button(SDL_MOUSEBUTTONDOWN, x0, pa.y - 3, 1));
		// The row changes by 6, but the step is sent as 0 vertically, so the movement equals
		// c.drag exactly. The box still gets some height from the positions.
		Send(Motion(x1, pa.y + 3, x1 - x0, 0));
		EXPECT_EQ(handler->buttons[1].movement, c.drag);
		Send(Button(SDL_MOUSEBUTTONUP, x1, pa.y + 3, 1));
		EXPECT_EQ(Selected(), std::vector<int>{a->id});
		EXPECT_EQ(handler->lastClickedUnit, c.box ? -1 : a->id) << "only a click remembers its unit";
		EXPECT_EQ(handler->buttons[1].lastRelease, gu->gameTime);
		// A full second passes so that the next case is not taken for the second half of a double
		// click.
		gu->gameTime += 1.0f;
	}
}

TEST_F(MouseHandlerTest, DoubleClicksNeedTheSameUnitWithinTheTimeAndNoOtherRelease)
{
	CUnit* a = Spawn("tank", 500, 500);
	// Only a double click can select this tank, as no click in the test is made near it. Its state
	// therefore tells the two kinds of click apart.
	CUnit* far = Spawn("tank", 900, 900);
	const int2 p = PixelOf(500, 500);
	struct Case {
		float gap;
		bool otherRelease;
		bool doubleClick;
		const char* why;
	};
	for (const Case& c : {Case{0.1f, false, true, "within 0.2 s"}, Case{0.3f, false, false, "too slow"},
	                      Case{0.1f, true, false, "a right release between forgets the unit"}}) {
		SCOPED_TRACE(c.why);
		selectedUnitsHandler.ClearSelected();
		// Moves the last release far into the past, so the first click of each case is a single
		// one whatever the case before did.
		handler->buttons[1].lastRelease = -20.0f;
		Click(p.x, p.y);
		ASSERT_EQ(Selected(), std::vector<int>{a->id});
		gu->gameTime += c.gap;
		// A lone right release without a press is enough: it clears the remembered unit, and the
		// second click then finds no match although it comes in time.
		if (c.otherRelease)
			Send(Button(SDL_MOUSEBUTTONUP, p.x, p.y, 3));
		Click(p.x, p.y);
		// a double click selects every tank of the team in view (the camera hook says all)
		EXPECT_EQ(selectedUnitsHandler.IsUnitSelected(far), c.doubleClick);
		gu->gameTime += 1.0f;
	}
}

TEST_F(MouseHandlerTest, ModifiersKeepTheSelectionAndLuaMayTakeBoxSelectionOver)
{
	CUnit* a = Spawn("tank", 500, 500);
	CUnit* b = Spawn("tank", 700, 700);
	const int2 pa = PixelOf(500, 500);
	const int2 pb = PixelOf(700, 700);
	Click(pa.x, pa.y);
	KeyInput::SetKeyModState(KeyInput::ShiftMask, true);
	// Without this pause the time since the last release would be zero. The difference in units
	// alone would then have to rule out a double click.
	gu->gameTime += 1.0f;
	Click(pb.x, pb.y);
	EXPECT_EQ(Sorted(Selected()), Sorted({a->id, b->id})) << "shift adds";
	// The key state is global and would otherwise carry over into the clicks below and into later
	// tests.
	KeyInput::SetKeyModState(KeyInput::ShiftMask, false);

	selectedUnitsHandler.boxSelectionByEngine = false;
	gu->gameTime += 1.0f;
	// The box runs from beyond the second tank to beyond the first, so it would cover both if it
	// were evaluated.
	Drag(pb.x + 50, pb.y + 50, pa.x - 50, pa.y - 50);
	EXPECT_EQ(Sorted(Selected()), Sorted({a->id, b->id})) << "no clear and no box without the engine's box";
	gu->gameTime += 1.0f;
	Click(pa.x, pa.y);
	EXPECT_EQ(Sorted(Selected()), Sorted({a->id, b->id})) << "a click still adds its unit, nothing is cleared";
	// The selection handler is a global as well, so the switch is set back by hand.
	selectedUnitsHandler.boxSelectionByEngine = true;

	// a left press while the right button is down is chorded: its release selects nothing
	selectedUnitsHandler.ClearSelected();
	// The stored time must stay the same, which shows that the chorded release ended before the
	// code that records a click.
	const float before = handler->buttons[1].lastRelease;
	Send(Button(SDL_MOUSEBUTTONDOWN, pa.x, pa.y, 3));
	Send(Button(SDL_MOUSEBUTTONDOWN, pa.x, pa.y, 1));
	Send(Button(SDL_MOUSEBUTTONUP, pa.x, pa.y, 1));
	Send(Button(SDL_MOUSEBUTTONUP, pa.x, pa.y, 3));
	EXPECT_TRUE(Selected().empty());
	EXPECT_EQ(handler->buttons[1].lastRelease, before);
}

// Calls the box computation directly with two rays, without any button state.
TEST_F(MouseHandlerTest, BoxCoefficientsAreSortedAndTheForwardPartKeepsItsSign)
{
	float2 tr1, bl1, tr2, bl2;
	const float3 d1 = PixelDir(100, 100);
	const float3 d2 = PixelDir(500, 400);
	handler->GetSelectionBoxCoeff(CamPos, d1, CamPos, d2, tr1, bl1);
	// The same two rays in the opposite order have to give the same corners, as a user may drag in
	// any direction.
	handler->GetSelectionBoxCoeff(CamPos, d2, CamPos, d1, tr2, bl2);
	EXPECT_EQ(tr1, tr2);
	EXPECT_EQ(bl1, bl2);
	EXPECT_GE(tr1.x, bl1.x);
	EXPECT_GE(tr1.y, bl1.y);

	// rays at right angles to the forward axis: the forward part is floored at 0.001
	struct Case {
		float3 pos;
		float expectX;
	};
	for (const Case& c : {Case{float3(512.0f, CamHeight + 0.0f, 512.0f), 0.0f}}) {
		float2 tr, bl;
		// Both rays run sideways, so they have almost no forward part. Dividing by it directly
		// could give huge values or a division by zero; with the floor the sideways 1 becomes 1 /
		// 0.001 = 1000.
		handler->GetSelectionBoxCoeff(c.pos + float3(0.0f, -1e-4f, 0.0f), float3(1.0f, 0.0f, 0.0f), c.pos,
		                              float3(-1.0f, 0.0f, 0.0f), tr, bl);
		EXPECT_NEAR(std::fabs(tr.x), 1000.0f, 1.0f) << "1 / 0.001";
		EXPECT_NEAR(std::fabs(bl.x), 1000.0f, 1.0f);
		// The sorted corners keep the sides of their rays, right positive and left negative.
		EXPECT_GT(tr.x, 0.0f);
		EXPECT_LT(bl.x, 0.0f);
		(void)c.expectX;
	}
}

TEST_F(MouseHandlerTest, TheDragBoxHasCornersOnlyWhileALeftDragIsUnclaimed)
{
	float3 bl, br, tl, tr;
	Send(Button(SDL_MOUSEBUTTONDOWN, 300, 200, 1));
	EXPECT_FALSE(handler->GetSelectionBoxVertices(bl, br, tl, tr)) << "no movement yet";
	Send(Motion(500, 400, 200, 200));
	ASSERT_TRUE(handler->GetSelectionBoxVertices(bl, br, tl, tr));
	// two near-plane distances in front of the camera, spanning the box's pixels
	EXPECT_NEAR(bl.y, CamHeight - 2.0f, 1e-3f);
	EXPECT_LT(bl.x, br.x);
	EXPECT_EQ(bl.z, br.z);
	EXPECT_EQ(tl.x, bl.x);
	EXPECT_EQ(tr.x, br.x);
	EXPECT_NE(tl.z, bl.z);
	Send(Button(SDL_MOUSEBUTTONUP, 500, 400, 1));
	EXPECT_FALSE(handler->GetSelectionBoxVertices(bl, br, tl, tr)) << "released";
}
