// The debug input emulation: key presses and releases reach the active
// controller once, keys the user holds are only marked, buttons outside 1 to 10
// and non-finite wheel deltas are refused, the motion is turned into window
// rows, and the engine's release of everything runs with or without events.
#include "Interface/Lua/LuaDebugExtra.h"

#include "Interface/GameController.h"
#include "Records/Keys/KeyInput.h"
#include "Interface/UI/MouseHandler.h"
#include "LuaSynced/LuaHandle.h"
#include "LuaHostTestUtil.h"
#include "System/InstalledHooks.h"
#include "System/type2.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// Together with the fake keyboard's offset this gives scan code 97 - 93 = 4, which is why the
// expected events read "press 97 4"; KeyB gives 98 - 93 = 5.
constexpr int KeyA = 97;
constexpr int KeyB = 98;
// Fixed by the view hook in SetUp, so a Lua y of 0 has to come out as window row 599 and a y of
// 100 as row 499.
constexpr int ViewHeight = 600;

/// Scan codes are the key codes minus 93 (the letters sit at 4 onwards, as on SDL).
class CFakeKeyboard : public KeyInput::IKeyboard {
public:
	std::vector<bool> GetState() const override { return held; }
	int GetModState() const override { return 0; }
	int GetKeyFromScancode(int scanCode) const override { return scanCode + 93; }
	int GetScancodeFromKey(int keyCode) const override { return keyCode - 93; }
	void PushKeyUp(int, int) override {}

	// Indexed by scan code, not by key code: a test marks KeyB as held by the user through entry
	// 98 - 93 = 5. Starts with nothing held.
	std::vector<bool> held = std::vector<bool>(64, false);
};

// Logs each event as text in order of arrival, so that a test can compare the kind, both codes,
// the repeat flag and the order in one vector comparison.
class CRecordingController : public CGameController {
public:
	int KeyPressed(int keyCode, int scanCode, bool isRepeat) override
	{
		events.push_back("press " + std::to_string(keyCode) + " " + std::to_string(scanCode) +
		                 (isRepeat ? " repeat" : ""));
		return 0;
	}
	int KeyReleased(int keyCode, int scanCode) override
	{
		events.push_back("release " + std::to_string(keyCode) + " " + std::to_string(scanCode));
		return 0;
	}
	std::vector<std::string> events;
};

class LuaDebugExtraTest : public testing::Test {
protected:
	void SetUp() override
	{
		// The hooks in force are kept before they are replaced, because they are process-wide and
		// TearDown has to put them back for other tests.
		savedView = InstalledHooks<SLuaViewHooks>();
		InstallHooks(SLuaViewHooks{[] {
			SLuaViewGeometry g;
			g.viewSizeY = ViewHeight;
			return g;
		}});
		savedMouseInput = InstalledHooks<SDebugMouseInputHooks>();
		InstallHooks(SDebugMouseInputHooks{[](int x, int y, int& lastX, int& lastY) {
			if (!cursorExists)
				return false;
			// The old position goes out before the cursor is overwritten; in the other order the
			// caller would get its own new position back.
			lastX = cursor.x;
			lastY = cursor.y;
			cursor = int2(x, y);
			return true;
		}});
		// Statics outlive a fixture object, and the motion test leaves cursorExists false, so both
		// are set anew for each test.
		cursor = int2(0, 0);
		cursorExists = true;
		KeyInput::SetKeyboard(&keyboard);
		activeController = &controller;
		mouse = &mouseHandler;
		// The entries go into a fresh table that becomes the global debug, so scripts here see
		// only what PushEntries added.
		lua_newtable(L);
		EXPECT_TRUE(LuaDebugExtra::PushEntries(L));
		lua_setglobal(L, "debug");
	}
	void TearDown() override
	{
		// Emulated keys are kept outside the fixture and would leak into the next test. This runs
		// while the mouse, controller and keyboard are still set, and the false form sends no
		// releases.
		LuaDebugExtra::ClearEmulatedInput(false);
		mouse = nullptr;
		activeController = nullptr;
		KeyInput::SetKeyboard(nullptr);
		InstallHooks(savedView);
		InstallHooks(savedMouseInput);
	}
	std::string Run(const std::string& code) { return EvalLua(L, code); }

	/// The mouse input's recorded cursor.
	static inline int2 cursor;
	static inline bool cursorExists = true;

	SLuaViewHooks savedView;
	SDebugMouseInputHooks savedMouseInput;
	CFakeKeyboard keyboard;
	CRecordingController controller;
	CMouseHandler mouseHandler;
	CEngineLuaState L;
};
} // namespace

TEST_F(LuaDebugExtraTest, KeysReachTheControllerOncePerChangeOfState)
{
	// Only the first press changes the state of key 97, and key 98 was never pressed, so one event
	// is expected from three calls.
	Run("debug.emulateKeyPress(97); debug.emulateKeyPress(97)");
	Run("debug.emulateKeyRelease(98)");
	EXPECT_EQ(controller.events, (std::vector<std::string>{"press 97 4"}))
	    << "a repeated press and a stray release send nothing";
	EXPECT_TRUE(KeyInput::IsKeyEmulated(KeyA));
	Run("debug.emulateKeyRelease(97)");
	EXPECT_EQ(controller.events.back(), "release 97 4");
	EXPECT_FALSE(KeyInput::IsKeyEmulated(KeyA));

	// a key the user holds is only marked: its events are the keyboard's
	keyboard.held[KeyB - 93] = true;
	Run("debug.emulateKeyPress(98)");
	EXPECT_TRUE(KeyInput::IsKeyEmulated(KeyB));
	Run("debug.emulateKeyRelease(98)");
	// The two events are the press and release of key 97 from above; key 98 added none.
	EXPECT_EQ(controller.events.size(), 2u);

	// without a controller every call is a silent no-op, even with a wrong argument
	activeController = nullptr;
	EXPECT_EQ(Run("debug.emulateKeyPress('x'); return 'ok'"), "ok");
	activeController = &controller;
	// The same bad argument raises an error once a controller is back, so the controller is
	// checked before the argument.
	EXPECT_NE(Run("debug.emulateKeyPress('x')").find("error"), std::string::npos);
}

TEST_F(LuaDebugExtraTest, ButtonsOutsideOneToTenAndNonFiniteWheelsAreRefused)
{
	Run("debug.emulateMousePress(0); debug.emulateMousePress(11); debug.emulateMousePress(3)");
	// Starts at 0 and runs one past NumButtons, so the refused numbers on both sides of the range
	// are asked for as well.
	for (int button = 0; button <= CMouseHandler::NumButtons + 1; ++button)
		EXPECT_EQ(mouseHandler.IsButtonEmulated(button), button == 3) << button;
	Run("debug.emulateMouseRelease(3)");
	EXPECT_FALSE(mouseHandler.IsButtonEmulated(3));

	// Lua division by zero raises no error itself: 0/0 gives NaN and 1/0 infinity, so the error
	// must come from the wheel function. Negative and fractional deltas such as -2.5 pass.
	EXPECT_NE(Run("debug.emulateMouseWheel(0/0)").find("error"), std::string::npos) << "NaN";
	EXPECT_NE(Run("debug.emulateMouseWheel(1/0)").find("error"), std::string::npos) << "infinity";
	EXPECT_EQ(Run("debug.emulateMouseWheel(-2.5); return 'ok'"), "ok");
}

TEST_F(LuaDebugExtraTest, MotionCountsRowsFromTheBottomOfTheView)
{
	Run("debug.emulateMouseMove(0, 0)");
	EXPECT_EQ(mouseHandler.lastX, 0);
	EXPECT_EQ(mouseHandler.lastY, ViewHeight - 1) << "the bottom-left pixel";
	EXPECT_EQ(cursor, int2(0, ViewHeight - 1));
	Run("debug.emulateMouseMove(20, 100)");
	// Lua counts y upwards and the window downwards: 600 - 1 - 100 = 499.
	EXPECT_EQ(mouseHandler.lastY, ViewHeight - 101);

	// The hook now answers false, so the handler must keep x = 20 from the move before.
	cursorExists = false;
	Run("debug.emulateMouseMove(5, 5)");
	EXPECT_EQ(mouseHandler.lastX, 20) << "nothing without the mouse input";
}

TEST_F(LuaDebugExtraTest, ClearingReleasesWithEventsOnFocusLossAndSilentlyOnTeardown)
{
	// Key 98 is pressed before 97 on purpose: the releases below must come by key code, not in the
	// order of pressing.
	Run("debug.emulateKeyPress(98); debug.emulateKeyPress(97); debug.emulateMousePress(2)");
	// Drops the press entries, so that the comparison sees the releases alone.
	controller.events.clear();
	LuaDebugExtra::ClearEmulatedInput(true);
	EXPECT_EQ(controller.events, (std::vector<std::string>{"release 97 4", "release 98 5"})) << "ascending key codes";
	EXPECT_FALSE(KeyInput::IsKeyEmulated(KeyA));
	EXPECT_FALSE(mouseHandler.IsButtonEmulated(2));

	Run("debug.emulateKeyPress(97); debug.emulateMousePress(4)");
	controller.events.clear();
	LuaDebugExtra::ClearEmulatedInput(false);
	EXPECT_TRUE(controller.events.empty());
	EXPECT_TRUE(KeyInput::GetEmulatedKeys().empty());
	EXPECT_FALSE(mouseHandler.IsButtonEmulated(4));

	Run("debug.emulateKeyPress(97); debug.clearEmulatedInput()");
	EXPECT_EQ(controller.events.back(), "release 97 4") << "the Lua form sends the releases";
}
