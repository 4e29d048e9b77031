/*
 * Sends SDL events through the input handler's slots and through the mouse input source, and
 * checks who receives them and in what units. Events go in either straight, by PushEvent, or over
 * SDL's queue and PushEvents, where positions are scaled from points to pixels. Handlers run in
 * slot order until one takes the event, and a token's life decides how long its slot is used. The
 * mouse tests work on the global mouse pointer, which the fixture clears after each test. SDL's
 * events and the global rendering state have to be up before any of this.
 */
#include "Interface/Input/InputHandler.h"

#include "Interface/UI/MouseHandler.h"
#include "Interface/Input/MouseInput.h"
#include "Rendering/GlobalRendering.h"
#include "System/Config/ConfigHandler.h"

#include "Rendering/RenderingTestEnv.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <string>
#include <vector>

namespace {
class InputHandlerTest : public ::testing::Test {
protected:
	// Members are constructed before this body runs, so the configuration and the fake window
	// system are already in place for SDL_Init and InitStatic. They are destroyed only after the
	// destructor's body, which needs them too.
	InputHandlerTest()
	{
		SDL_Init(SDL_INIT_EVENTS);
		CGlobalRendering::InitStatic();
	}
	~InputHandlerTest() override
	{
		CGlobalRendering::KillStatic();
		SDL_Quit();
		// A test may have pointed this at a handler on its own stack, which is gone by now.
		mouse = nullptr;
	}

	// SDL copies the event into its queue, so the address of the parameter need not outlive the
	// call.
	static void Queue(SDL_Event event) { SDL_PushEvent(&event); }

	static SDL_Event Motion(int x, int y, int dx, int dy)
	{
		SDL_Event event{};
		event.type = SDL_MOUSEMOTION;
		event.motion.x = x;
		event.motion.y = y;
		event.motion.xrel = dx;
		event.motion.yrel = dy;
		return event;
	}
	static SDL_Event Button(Uint32 type, int x, int y, int button)
	{
		SDL_Event event{};
		event.type = type;
		event.button.x = x;
		event.button.y = y;
		event.button.button = static_cast<Uint8>(button);
		return event;
	}

	ScopedConfig config;
	ScopedFakeWindowSystem sdl;
	InputHandler pump;
};
} // namespace

TEST_F(InputHandlerTest, ATakenEventStopsAndFreedSlotsAreReusedFirst)
{
	std::vector<std::string> seen;
	const auto handler = [&](const std::string& name, bool takes) {
		// Name and result are captured by copy because the parameters end with this call; only the
		// list is shared by reference.
		return [&seen, name, takes](const SDL_Event&) {
			seen.push_back(name);
			return takes;
		};
	};
	InputHandlerToken first = pump.AddHandler(handler("first", false));
	InputHandlerToken second = pump.AddHandler(handler("second", true));
	InputHandlerToken third = pump.AddHandler(handler("third", false));
	SDL_Event event{};
	event.type = SDL_USEREVENT;
	pump.PushEvent(event);
	EXPECT_EQ(seen, (std::vector<std::string>{"first", "second"}));

	// Empties slot 0 without moving the others up: the list still has three slots after the next
	// handler is added.
	first.Reset();
	seen.clear();
	pump.PushEvent(event);
	EXPECT_EQ(seen, (std::vector<std::string>{"second"}));

	// The freed first slot runs ahead of the older handler in slot 2.
	InputHandlerToken late = pump.AddHandler(handler("late", false));
	EXPECT_EQ(late.GetSlot(), 0u);
	EXPECT_EQ(pump.NumSlots(), 3u);
	seen.clear();
	pump.PushEvent(event);
	EXPECT_EQ(seen, (std::vector<std::string>{"late", "second"}));

	// A moved token keeps its slot; the moved-from one frees nothing.
	InputHandlerToken moved = std::move(second);
	second.Reset();
	seen.clear();
	pump.PushEvent(event);
	EXPECT_EQ(seen, (std::vector<std::string>{"late", "second"}));
}

TEST_F(InputHandlerTest, PumpedPositionsArriveInPixels)
{
	globalRendering->pixelsPerPointX = 2.0f;
	globalRendering->pixelsPerPointY = 2.0f;
	std::vector<SDL_Event> seen;
	const InputHandlerToken token = pump.AddHandler([&](const SDL_Event& e) {
		seen.push_back(e);
		return false;
	});
	Queue(Motion(10, 20, 1, -1));
	Queue(Button(SDL_MOUSEBUTTONDOWN, 3, 4, 1));
	SDL_Event wheel{};
	wheel.type = SDL_MOUSEWHEEL;
	wheel.wheel.x = 5;
	wheel.wheel.y = -3;
	Queue(wheel);
	// The float unit comes back to the deterministic mode for every event.
	_mm_setcsr(_mm_getcsr() | 0x8040);
	// Points become pixels at a factor of 2, so 10 turns into 20 and a step of -1 into -2. Wheel
	// steps are counts, not positions, and pass unchanged.
	pump.PushEvents();
	ASSERT_EQ(seen.size(), 3u);
	EXPECT_EQ(seen[0].motion.x, 20);
	EXPECT_EQ(seen[0].motion.y, 40);
	EXPECT_EQ(seen[0].motion.xrel, 2);
	EXPECT_EQ(seen[0].motion.yrel, -2);
	EXPECT_EQ(seen[1].button.x, 6);
	EXPECT_EQ(seen[1].button.y, 8);
	EXPECT_EQ(seen[2].wheel.x, 5);
	EXPECT_EQ(seen[2].wheel.y, -3);
	// The mask covers the bits set before the pump, so none of them may have survived it.
	EXPECT_EQ(_mm_getcsr() & 0xE040u, 0u);
}

TEST_F(InputHandlerTest, EmulatedButtonsReachOnlyThePosition)
{
	CMouseHandler handler;
	mouse = &handler;
	handler.SetButtonEmulated(1, true);
	handler.SetButtonEmulated(10, true);
	IMouseInput mouseSource(false);
	struct Case {
		int button;
		bool forwarded;
	};
	int x = 0;
	// Buttons 1 and 10 are emulated and held back. Button 2 is passed on and remembered; 11 is
	// passed on too, but lies outside the tracked range and leaves -1.
	for (const Case& c : {Case{1, false}, Case{10, false}, Case{2, true}, Case{11, true}}) {
		SCOPED_TRACE(c.button);
		// A new x in each round proves that this very event moved the position.
		++x;
		handler.lastPressedButton = -1;
		EXPECT_FALSE(mouseSource.HandleSDLMouseEvent(Button(SDL_MOUSEBUTTONDOWN, x, 7, c.button)));
		EXPECT_EQ(mouseSource.mousePos, int2(x, 7));
		// the handler itself tracks buttons 1 to 10 only
		EXPECT_EQ(handler.lastPressedButton, (c.forwarded && c.button <= 10) ? c.button : -1);
	}

	// Leaving the window puts the position at the view's centre.
	globalRendering->viewPosX = 10;
	globalRendering->viewSizeX = 101;
	globalRendering->viewWindowOffsetY = 4;
	globalRendering->viewSizeY = 50;
	SDL_Event leave{};
	leave.type = SDL_WINDOWEVENT;
	leave.window.event = SDL_WINDOWEVENT_LEAVE;
	mouseSource.HandleSDLMouseEvent(leave);
	// The halves are whole numbers: 10 + 101 / 2 = 60 and 4 + 50 / 2 = 29.
	EXPECT_EQ(mouseSource.mousePos, int2(60, 29));
	EXPECT_TRUE(handler.outsideWindow);
	leave.window.event = SDL_WINDOWEVENT_ENTER;
	mouseSource.HandleSDLMouseEvent(leave);
	EXPECT_FALSE(handler.outsideWindow);

	globalRendering->active = true;
	EXPECT_TRUE(mouseSource.SetPos(int2(1, 2)));
	// True means that the position changed, so repeating it gives false. Without an active window
	// the call is refused and the old position stays.
	EXPECT_FALSE(mouseSource.SetPos(int2(1, 2)));
	globalRendering->active = false;
	EXPECT_FALSE(mouseSource.SetPos(int2(3, 4)));
	EXPECT_EQ(mouseSource.mousePos, int2(1, 2));
}

TEST_F(InputHandlerTest, MouseSetUpPassesTheRelativeModeSettingAndStartsAtTheViewCentre)
{
	globalRendering->viewPosX = 10;
	globalRendering->viewSizeX = 100;
	globalRendering->viewSizeY = 60;
	struct Case {
		const char* setting;
		const char* hint;
	};
	// The row without a setting has to come first, since a value set by a later row stays in the
	// configuration.
	for (const Case& c : {Case{nullptr, "1"}, Case{"0", "0"}, Case{"1", "1"}}) {
		SCOPED_TRACE(c.hint);
		if (c.setting != nullptr)
			configHandler->Set("MouseRelativeModeWarp", std::string(c.setting));
		CMouseHandler::InitStatic();
		ASSERT_NE(mouse, nullptr);
		ASSERT_NE(mouseInput, nullptr);
		EXPECT_STREQ(SDL_GetHint("SDL_MOUSE_RELATIVE_MODE_WARP"), c.hint);
		EXPECT_EQ(mouse->lastX, 60);
		EXPECT_EQ(mouse->lastY, 30);
		// a second set-up keeps what the first made
		CMouseHandler* first = mouse;
		CMouseHandler::InitStatic();
		EXPECT_EQ(mouse, first);

		// An existing handler is kept by InitStatic, so without this the next round would not read
		// its setting.
		CMouseHandler::KillStatic();
		EXPECT_EQ(mouse, nullptr);
		EXPECT_EQ(mouseInput, nullptr);
	}
}
