/*
 * Feeds hand-built SDL events straight to MainEventHandler::Handle and checks what they leave
 * behind: queued button releases, the modifier mask, the active and quit flags, stored window
 * settings, log lines and key calls on a controller. A fake window system stands in for the
 * desktop, while SDL's event queue is real and is read back. The tests work through shared
 * globals, so a pointer to a test's local object has to be cleared before that object dies.
 */
#include "Game/MainEventHandler.h"

#include "Interface/GameController.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Records/Keys/KeyInput.h"
#include "Interface/UI/MouseHandler.h"
#include "Rendering/GlobalRendering.h"
#include "System/Config/ConfigHandler.h"
#include "System/Log/LogCapture.h"

#include "../Rendering/RenderingTestEnv.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {
/// The global rendering state over the fake window system, and an SDL event queue.
class MainEventHandlerTest : public testing::Test {
protected:
	MainEventHandlerTest()
	{
		// The members config and sdl are built before this body runs, so the rendering state
		// starts over the fake window system.
		SDL_Init(SDL_INIT_EVENTS);
		CGlobalRendering::InitStatic();
	}
	~MainEventHandlerTest() override
	{
		// Runs while config and sdl still exist, since members are destroyed after this body. The
		// reset of gu below also drops the quit flag that a test may have set.
		CGlobalRendering::KillStatic();
		SDL_Quit();
		mouse = nullptr;
		gu->ResetState();
	}

	static void Window(SDL_WindowEventID id, int data1 = 0)
	{
		SDL_Event event{};
		event.type = SDL_WINDOWEVENT;
		event.window.event = id;
		event.window.data1 = data1;
		MainEventHandler::Handle(event);
	}

	ScopedConfig config;
	ScopedFakeWindowSystem sdl;
};

std::vector<SDL_MouseButtonEvent> QueuedButtonUps()
{
	std::vector<SDL_MouseButtonEvent> ups;
	SDL_Event event;
	// Equal lower and upper types leave other events queued. SDL_GETEVENT removes what it returns,
	// so a second call sees only releases pushed since the first.
	while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_MOUSEBUTTONUP, SDL_MOUSEBUTTONUP) == 1)
		ups.push_back(event.button);
	return ups;
}
} // namespace

TEST_F(MainEventHandlerTest, LosingFocusReleasesHeldButtonsAndModifiersButKeepsLocks)
{
	CMouseHandler handler;
	handler.buttons[1].pressed = true;
	// Buttons are indexed from 1, so NumButtons is itself a valid index; holding the first and the
	// last shows that the release loop covers both ends.
	handler.buttons[CMouseHandler::NumButtons].pressed = true;
	mouse = &handler;
	SDL_SetModState(static_cast<SDL_Keymod>(KMOD_LSHIFT | KMOD_RCTRL | KMOD_LALT | KMOD_CAPS | KMOD_NUM));

	Window(SDL_WINDOWEVENT_FOCUS_LOST);

	const std::vector<SDL_MouseButtonEvent> ups = QueuedButtonUps();
	ASSERT_EQ(ups.size(), 2u);
	EXPECT_EQ(ups[0].button, 1);
	EXPECT_EQ(ups[1].button, CMouseHandler::NumButtons);
	for (const SDL_MouseButtonEvent& up : ups) {
		EXPECT_EQ(up.state, SDL_RELEASED);
		EXPECT_EQ(up.x, -1);
		EXPECT_EQ(up.y, -1);
	}
	EXPECT_EQ(SDL_GetModState(), KMOD_CAPS | KMOD_NUM);

	// Without a mouse handler nothing is pushed.
	mouse = nullptr;
	// The queue was drained above, so an empty result speaks for this second focus loss alone.
	Window(SDL_WINDOWEVENT_FOCUS_LOST);
	EXPECT_TRUE(QueuedButtonUps().empty());
}

TEST_F(MainEventHandlerTest, HidingAndShowingTheWindowSetsItsActiveFlag)
{
	const struct {
		bool fullScreen;
		SDL_WindowEventID event;
		bool active;
	} cases[] = {
	    {true, SDL_WINDOWEVENT_MINIMIZED, false},  {true, SDL_WINDOWEVENT_HIDDEN, false},
	    {true, SDL_WINDOWEVENT_RESTORED, true},    {true, SDL_WINDOWEVENT_MAXIMIZED, true},
	    {false, SDL_WINDOWEVENT_MINIMIZED, false}, {false, SDL_WINDOWEVENT_RESTORED, true},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(testing::Message() << "fullScreen=" << c.fullScreen << " event=" << int(c.event));
		globalRendering->fullScreen = c.fullScreen;
		// Starts from the opposite value, so a handler that leaves the flag alone fails the case.
		globalRendering->active = !c.active;
		Window(c.event);
		EXPECT_EQ(globalRendering->active, c.active);
	}
}

TEST_F(MainEventHandlerTest, ClosingTheWindowOrQuittingEndsTheLoop)
{
	for (const bool quitEvent : {false, true}) {
		// Cleared on each pass, or the quit event would pass on the flag left by the window close.
		gu->globalQuit.store(false);
		if (quitEvent) {
			SDL_Event event{};
			event.type = SDL_QUIT;
			EXPECT_FALSE(MainEventHandler::Handle(event)) << "later handlers see it too";
		} else {
			Window(SDL_WINDOWEVENT_CLOSE);
		}
		EXPECT_TRUE(gu->globalQuit.load());
	}
}

TEST_F(MainEventHandlerTest, MovingTheWindowKeepsItsPlaceForTheNextStart)
{
	globalRendering->sdlWindow = ScopedFakeWindowSystem::Window();
	globalRendering->fullScreen = false;
	// Position, then size. The event itself carries zeros, so the 300, 120, 1024 and 768 expected
	// below can only come from the window system.
	sdl.state.window = {300, 120, 1024, 768};
	CLogCapture log;

	Window(SDL_WINDOWEVENT_MOVED);

	EXPECT_EQ(configHandler->Get<int>("WindowPosX"), 300);
	EXPECT_EQ(configHandler->Get<int>("WindowPosY"), 120);
	EXPECT_EQ(configHandler->Get<int>("XResolutionWindowed"), 1024);
	EXPECT_EQ(configHandler->Get<int>("YResolutionWindowed"), 768);
	// The first line has the place before the move, the second the place after it.
	const std::string all = log.AllText();
	EXPECT_NE(all.find("[TarnelApp::MainEventHandler][SDL_WINDOWEVENT_MOVED][1] di=0, ssx="), std::string::npos)
	    << all;
	EXPECT_NE(all.find("[TarnelApp::MainEventHandler][SDL_WINDOWEVENT_MOVED][2] di=0, ssx=1920, ssy=1080"),
	          std::string::npos)
	    << all;
	EXPECT_NE(all.find("wpx=300, wpy=120"), std::string::npos) << all;
	// Takes the fake window out again before the destructor's KillStatic runs.
	globalRendering->sdlWindow = nullptr;
}

TEST_F(MainEventHandlerTest, ChangingTheDisplayIsLogged)
{
	CLogCapture log;
	Window(SDL_WINDOWEVENT_DISPLAY_CHANGED, 1);
	EXPECT_NE(log.AllText().find("[TarnelApp::MainEventHandler][SDL_WINDOWEVENT_DISPLAY_CHANGED] to display 1\n"),
	          std::string::npos)
	    << log.AllText();
}

// One pump may take Shift's press and release together with the key's (as fast input
// gives them): the key's own event says Shift was held, whatever the keyboard's mask
// says by the time the events are handled.
TEST_F(MainEventHandlerTest, AKeyPressSeesTheModifiersItsEventCarries)
{
	struct CRecordingController : CGameController {
		int KeyPressed(int keyCode, int, bool) override
		{
			// Shift is asked for during the call, because the mask may differ once the event has
			// been handled.
			presses.push_back({keyCode, KeyInput::GetKeyModState(KeyInput::ShiftMask)});
			return 0;
		}
		int KeyReleased(int keyCode, int) override
		{
			releases.push_back({keyCode, KeyInput::GetKeyModState(KeyInput::ShiftMask)});
			return 0;
		}
		std::vector<std::pair<int, bool>> presses, releases;
	} controller;
	activeController = &controller;
	// With the keyboard's mask empty, a held Shift can only come from the event's own mod field:
	// the press with KMOD_LSHIFT records {27, true}, 27 being SDLK_ESCAPE.
	SDL_SetModState(KMOD_NONE);
	const auto key = [](Uint32 type, SDL_Keycode sym, Uint16 mod) {
		SDL_Event event{};
		event.type = type;
		event.key.keysym.sym = sym;
		event.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
		event.key.keysym.mod = mod;
		MainEventHandler::Handle(event);
	};
	key(SDL_KEYDOWN, SDLK_ESCAPE, KMOD_LSHIFT);
	key(SDL_KEYUP, SDLK_ESCAPE, KMOD_NONE);
	ASSERT_EQ(controller.presses.size(), 1u);
	EXPECT_EQ(controller.presses[0], (std::pair<int, bool>{27, true}));
	ASSERT_EQ(controller.releases.size(), 1u);
	EXPECT_FALSE(controller.releases[0].second) << "the release came after Shift's";
	activeController = nullptr;
}
