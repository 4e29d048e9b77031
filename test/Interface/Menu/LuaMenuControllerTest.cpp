// The Lua menu's controller over a menu archive in a temporary tree: which
// archive it takes, when it activates, the throttled drawing of a hidden
// window and the file system's state after a failed mount.
#include "Interface/Menu/LuaMenuController.h"

#include "Game/Actions/ActionTargets.h"
#include "Game/GameView.h"
#include "LuaUnsynced/LuaMenu.h"
#include "Lua/LuaRulesTestUtil.h"
#include "System/Config/ConfigHandler.h"
#include "System/Exceptions.h"
#include "System/FileSystem/VFSHandler.h"
#include "System/Log/LogCapture.h"

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>

namespace {
// Handed to the controllers that need a clock. It runs on from case to case, so only differences
// count.
tarnel_time fakeNow = tarnel_time::FromSecs(1000);
bool windowShown = true;
int frames = 0;
/// The interface steps an update took, in order.
std::string steps;

class LuaMenuControllerTest : public CLuaRulesTest {
protected:
	// The hooks write to variables that outlive a case, so the constructor resets them before a
	// controller can call a hook. The clock is left out, since no case reads its absolute value.
	LuaMenuControllerTest()
	{
		window.windowShown = [] { return windowShown; };
		window.beginFrame = [] { ++frames; };
		window.pushConsoleLines = [] { steps += "console "; };
		window.updateMouse = [] { steps += "mouse "; };
		window.askTooltip = [] { steps += "tooltip "; };
		steps.clear();
		windowShown = true;
		frames = 0;
	}
	~LuaMenuControllerTest() override
	{
		// The controller goes first, while the settings and the base fixture's file system still
		// exist.
		menu.reset();
		// Undoes the setting that a case may have written, so that it cannot pick the archive for
		// a later case.
		configHandler->SetString("DefaultLuaMenu", "", true);
	}
	/// The game and map as usual, and a menu archive "Menu 1" holding the entry file.
	void MapMenu(const std::string& code)
	{
		MapArchives({});
		AddDirArchive({"menu.qdd", "Menu 1", 5, {}}, {{"LuaMenu/main.lua", code}});
	}
	// Runs code in the live handle's Lua state and returns the result as text. It dereferences
	// luaMenu, so a handle must be loaded.
	static std::string InMenu(const std::string& code) { return EvalLua(luaMenu->GetLuaState(), code); }

	SLuaMenuWindow window;
	std::unique_ptr<CLuaMenuController> menu;
};
} // namespace

TEST_F(LuaMenuControllerTest, TheMenuFlagWinsOverTheSetting)
{
	MapMenu("x = 1");
	// No archive of this name is mapped, so a controller that preferred the setting could not end
	// up with "Menu 1".
	configHandler->SetString("DefaultLuaMenu", "Other Menu", true);
	CLogCapture log;
	menu = std::make_unique<CLuaMenuController>("Menu 1", window);
	EXPECT_EQ(menu->GetMenuName(), "Menu 1");
	EXPECT_TRUE(Contains(log.AllText(), "using menu archive \"Menu 1\"")) << log.AllText();
	ASSERT_NE(luaMenu, nullptr);
	EXPECT_TRUE(CLuaMenuController::ActivateInstance(menu.get(), "hello"));
	EXPECT_EQ(activeController, menu.get());
}

TEST_F(LuaMenuControllerTest, WithoutAnArchiveNothingActivatesOrLogs)
{
	MapArchives({});
	CLogCapture log;
	menu = std::make_unique<CLuaMenuController>("", window);
	EXPECT_FALSE(CLuaMenuController::ActivateInstance(menu.get(), ""));
	// Reset has to cope with a controller that never had a menu: it reports false, logs nothing
	// and creates no handle.
	EXPECT_FALSE(menu->Reset());
	EXPECT_EQ(log.AllText(), "");
	EXPECT_EQ(luaMenu, nullptr);
}

TEST_F(LuaMenuControllerTest, AFailedLoadIsFreedAndActivationRefused)
{
	// The entry file raises its error while it is being loaded, so the handle fails during the
	// controller's construction.
	MapMenu("error('broken')");
	menu = std::make_unique<CLuaMenuController>("Menu 1", window);
	EXPECT_EQ(luaMenu, nullptr) << "no half-loaded handle remains";
	// Capturing starts after the failed load, so the text checked below comes from the activation
	// alone.
	CLogCapture log;
	// Activation is refused, but its message is logged all the same. Otherwise the reason for
	// returning to the menu would be lost.
	EXPECT_FALSE(CLuaMenuController::ActivateInstance(menu.get(), "[PreGame] Server Connection Timeout"));
	EXPECT_TRUE(Contains(log.AllText(), "[LuaMenuController::Activate(msg=\"[PreGame] Server Connection Timeout\")]"));
}

TEST_F(LuaMenuControllerTest, AnUpdateHandsOnConsoleLinesAndMovesTheMouseAroundTheMenusUpdate)
{
	MapMenu("function Update() updates = (updates or 0) + 1 end");
	menu = std::make_unique<CLuaMenuController>("Menu 1", window, [] { return fakeNow; });
	ASSERT_NE(luaMenu, nullptr);
	EXPECT_TRUE(menu->Update());
	// The order is part of the contract: console lines first, then the mouse, then the tooltip.
	EXPECT_EQ(steps, "console mouse tooltip ");
	// The window's hooks do not record the Lua call, so a counter inside the menu shows that
	// Update ran exactly once.
	EXPECT_EQ(InMenu("return updates"), "1") << "the menu's own update runs between the mouse and the tooltip";
}

TEST_F(LuaMenuControllerTest, AHiddenWindowDrawsOnceEvery31Seconds)
{
	// AllowDraw counts its calls and agrees each time, so "asked" tells whether the controller
	// consulted the menu at all.
	MapMenu("asked = 0\nfunction AllowDraw() asked = asked + 1 return true end");
	menu = std::make_unique<CLuaMenuController>("Menu 1", window, [] { return fakeNow; });
	windowShown = false;

	// The pause is a real sleep and needs the real clock, while the 31 seconds are counted on the
	// fake one.
	const auto start = std::chrono::steady_clock::now();
	EXPECT_FALSE(menu->Draw());
	EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(10)) << "the loop does not spin";
	// One nanosecond short of 31 seconds is still refused, and the next nanosecond makes it
	// exactly 31, which draws. The refused call in between must not restart the wait, or that last
	// step would not be enough.
	fakeNow += tarnel_time::FromNanoSecs(30'999'999'999);
	EXPECT_FALSE(menu->Draw());
	fakeNow += tarnel_time::FromNanoSecs(1);
	EXPECT_TRUE(menu->Draw());
	// Only the draw that was let through began a frame; the two refused ones left the counter
	// alone.
	EXPECT_EQ(frames, 1);
	EXPECT_EQ(InMenu("return asked"), "0") << "a hidden window does not ask";

	// The fake clock stands still from here on, so a shown window is plainly not throttled. It
	// asks AllowDraw instead.
	windowShown = true;
	EXPECT_TRUE(menu->Draw());
	EXPECT_EQ(InMenu("return asked"), "1");

	// A handle gone while the controller runs refuses nothing.
	CLuaMenu::FreeHandler();
	EXPECT_TRUE(menu->Draw());
	EXPECT_EQ(frames, 3);
}

TEST_F(LuaMenuControllerTest, TheDrawFrameCounterSkipsZero)
{
	// The largest value plus one wraps round to 0, which is skipped, so 1 follows it. Zero itself
	// also gives 1, and 41 simply gives 42.
	EXPECT_EQ(CLuaMenuController::NextDrawFrame(UINT32_MAX), 1u);
	EXPECT_EQ(CLuaMenuController::NextDrawFrame(0), 1u);
	EXPECT_EQ(CLuaMenuController::NextDrawFrame(41), 42u);
}

TEST_F(LuaMenuControllerTest, AFailedMountGivesTheFileSystemBack)
{
	MapArchives({});
	// When a constructor throws, the class's own destructor does not run, so the constructor has
	// to undo the file system switch before the exception leaves it.
	EXPECT_THROW(CLuaMenuController("No Such Menu"), content_error);
	EXPECT_STREQ(CVFSHandler::GetGlobalInstance()->vfsName, "TarnelVFS");
	// Another thread can take the lock: it was released.
	auto other = std::async(std::launch::async, [] {
		CVFSHandler::GrabLock();
		CVFSHandler::FreeLock();
	});
	// The wait is bounded so that the check can report a lock that is still held; ten seconds is a
	// ceiling, not an expected time.
	EXPECT_EQ(other.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

namespace {
/// The menu's part of the windowed program's view: the actions reach the handle through it.
class CMenuGameView final : public CNullGameView {
public:
	// The view is the global instance exactly as long as it lives, so a case installs it by
	// declaring a local variable. Copying is deleted because the global pointer names this one
	// object.
	CMenuGameView() { IGameView::SetInstance(this); }
	~CMenuGameView() override { IGameView::SetInstance(nullptr); }
	CMenuGameView(const CMenuGameView&) = delete;
	CMenuGameView& operator=(const CMenuGameView&) = delete;
	std::optional<bool> MenuChatMessage(const std::string& line, int playerNum) override
	{
		// An empty optional says there is no menu to ask, which differs from a menu that answered
		// false. LuaMenuChat turns it into false, as the end of the test below shows.
		if (luaMenu == nullptr)
			return std::nullopt;
		return luaMenu->GotChatMsg(line, playerNum);
	}
	void EnableLuaMenu(bool enableCommand) override { CLuaMenu::Enable(enableCommand); }
	void DisableLuaMenu() override { CLuaMenu::Disable(); }
};
} // namespace

TEST_F(LuaMenuControllerTest, TheLuaMenuActionReachesTheHandle)
{
	// The flag is set only when the handle's ActivateGame is called, so it tells an activated
	// handle from one that was merely loaded.
	MapMenu("function ActivateGame() activated = true end");
	menu = std::make_unique<CLuaMenuController>("Menu 1", window);
	ASSERT_NE(luaMenu, nullptr);
	IActionTargets& targets = IActionTargets::Get();
	// The null view has no menu: the actions leave the handle alone.
	targets.DisableLuaMenu();
	ASSERT_NE(luaMenu, nullptr);
	EXPECT_FALSE(targets.LuaMenuChat("hello", 0));

	// From here to the end of the case the same action targets reach the handle through this view.
	const CMenuGameView view;
	targets.EnableLuaMenu(false);
	ASSERT_NE(luaMenu, nullptr);
	EXPECT_EQ(InMenu("return activated"), "true") << "reloaded";
	targets.DisableLuaMenu();
	EXPECT_EQ(luaMenu, nullptr);
	EXPECT_FALSE(targets.LuaMenuChat("hello", 0));
}
