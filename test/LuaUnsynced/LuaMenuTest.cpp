// The loading screen's and the main menu's handles: their entry files, the
// environment subsets they get, the call-ins they answer, the reload and
// disable requests (also from inside a call-in) and the message to LuaUI.
#include "LuaUnsynced/LuaMenu.h"
#include "LuaUnsynced/LuaIntro.h"
#include "Lua/LuaRulesTestUtil.h"
#include "LuaUnsynced/LuaUI.h"
#include "System/Log/LogCapture.h"

#include <string>

namespace {
// Drives the menu and intro handles through their static load, enable, disable and free calls and
// reads the outcome back from their Lua states. A test maps its Lua sources as archive files,
// loads a handle, makes a call-in from C++ and then evaluates an expression in the same state to
// see which globals the script set. Mapping has to come before loading, because the load looks for
// the entry file. The handles hang on process-wide pointers, so the fixture frees them after every
// test.
class LuaMenuTest : public CLuaRulesTest {
protected:
	// Frees all three handles whether or not the test made them; a menu that is already gone just
	// makes FreeHandler answer false. This body runs before the base fixture's destructor.
	~LuaMenuTest() override
	{
		CLuaMenu::FreeHandler();
		CLuaIntro::FreeHandler();
		CLuaUI::FreeHandler();
	}
	// An entry for LuaMenu/main.lua in `more` is overwritten by `code`. The result is
	// LoadHandler's own answer.
	bool LoadMenu(const std::string& code, Files more = {})
	{
		more["LuaMenu/main.lua"] = code;
		MapArchives(more);
		return CLuaMenu::LoadHandler();
	}
	static std::string InMenu(const std::string& code) { return EvalLua(luaMenu->GetLuaState(), code); }
};
} // namespace

TEST_F(LuaMenuTest, WithoutAnEntryFileTheHandleWaitsStatelessForItsOwner)
{
	MapArchives({});
	CLogCapture log;
	EXPECT_FALSE(CLuaMenu::LoadHandler());
	// The failed load still leaves a handle object, so the pointer is set while IsValid is false.
	// It has to be freed like a working one: the first FreeHandler answers true, the second finds
	// nothing.
	ASSERT_NE(luaMenu, nullptr);
	EXPECT_FALSE(luaMenu->IsValid());
	EXPECT_TRUE(Contains(log.AllText(), "LuaMenu Entry Point: \"LuaMenu/main.lua\"")) << log.AllText();
	EXPECT_TRUE(CLuaMenu::FreeHandler());
	EXPECT_EQ(luaMenu, nullptr);
	EXPECT_FALSE(CLuaMenu::FreeHandler());

	EXPECT_FALSE(CLuaIntro::LoadHandler());
	ASSERT_NE(luaIntro, nullptr);
	EXPECT_TRUE(CLuaIntro::FreeHandler());
	EXPECT_EQ(luaIntro, nullptr);
}

TEST_F(LuaMenuTest, AllowDrawIsFalseOnlyForFalse)
{
	struct Case {
		const char* code;
		bool allow;
		const char* why;
	} cases[] = {
	    {"x = 1", true, "no such function"},
	    {"function AllowDraw() error('no') end", true, "a failing function"},
	    {"function AllowDraw() return nil end", true, "nil"},
	    {"function AllowDraw() return 0 end", true, "a number"},
	    {"function AllowDraw() return true end", true, "true"},
	    {"function AllowDraw() return false end", false, "false"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		ASSERT_TRUE(LoadMenu(c.code));
		// The nil case separates this from plain Lua truth: nil counts as false in Lua, yet
		// drawing stays allowed. Only a returned false blocks it.
		EXPECT_EQ(luaMenu->AllowDraw(), c.allow);
		CLuaMenu::FreeHandler();
		// Each case maps its own main.lua, so the file system instance goes together with the
		// handle before the next round.
		CVFSHandler::FreeGlobalInstance();
	}
}

TEST_F(LuaMenuTest, MenuCallInsAndItsEnvironment)
{
	ASSERT_TRUE(LoadMenu("function ActivateMenu(msg) got = msg end\n"
	                     "function ActivateGame() games = (games or 0) + 1 end"));
	luaMenu->ActivateMenu("[PreGame] User Aborted Loading");
	luaMenu->ActivateGame();
	// EvalLua joins several results with tabs, hence "\t1" for the one ActivateGame call.
	EXPECT_EQ(InMenu("return got, games"), "[PreGame] User Aborted Loading\t1");
	EXPECT_EQ(InMenu("return type(Tarnel.SendLuaUIMsg), type(Tarnel.GetUnitPosition), type(UnitDefs)"),
	          "function\tnil\tnil")
	    << "no game objects in the menu";
	EXPECT_EQ(InMenu("return type(gl), gl.Unit, gl.DrawGroundCircle"), "table\tnil\tnil");
}

TEST_F(LuaMenuTest, EnableAndDisable)
{
	ASSERT_TRUE(LoadMenu("function ActivateGame() activated = true end\nloaded = (loaded or 0) + 1"));
	CLogCapture log;
	EXPECT_FALSE(CLuaMenu::Enable(true));
	EXPECT_TRUE(Contains(log.AllText(), "[CLuaMenu] LuaMenu is already enabled"));
	EXPECT_EQ(InMenu("return activated"), "nil") << "nothing changed";

	EXPECT_TRUE(CLuaMenu::Enable(false));
	ASSERT_NE(luaMenu, nullptr);
	// The script sets `activated` only inside ActivateGame, so "true" proves that the call-in ran
	// in the reloaded state.
	EXPECT_EQ(InMenu("return activated"), "true") << "reloaded, then told a game may follow";

	EXPECT_TRUE(CLuaMenu::Disable());
	EXPECT_EQ(luaMenu, nullptr);
	EXPECT_FALSE(CLuaMenu::Disable());
	EXPECT_TRUE(Contains(log.AllText(), "[CLuaMenu] LuaMenu is already disabled"));
}

TEST_F(LuaMenuTest, ARequestFromInsideTheMenuWaitsForTheNextFrame)
{
	// The menu's own call-in cannot free the state it runs in: the request is
	// answered true and carried out at the next frame's RunQueuedAction.
	ASSERT_TRUE(
	    LoadMenu("function ActivateMenu(what) asked = (what == 'disable') and DisableMenu() or ReloadMenu() end\n"
	             "function ActivateGame() reloaded = true end"));
	// The two functions are globals of one Lua state. A reload replaces that state, so they must
	// be registered again before the next request.
	const auto install = [] {
		lua_State* L = luaMenu->GetLuaState();
		lua_register(L, "DisableMenu", [](lua_State* S) -> int {
			lua_pushboolean(S, CLuaMenu::Disable());
			return 1;
		});
		lua_register(L, "ReloadMenu", [](lua_State* S) -> int {
			lua_pushboolean(S, CLuaMenu::Enable(false));
			return 1;
		});
	};
	install();
	luaMenu->ActivateMenu("reload");
	ASSERT_NE(luaMenu, nullptr);
	EXPECT_EQ(InMenu("return asked, reloaded"), "true\tnil") << "the reload waits";
	CLuaMenu::RunQueuedAction();
	ASSERT_NE(luaMenu, nullptr);
	EXPECT_EQ(InMenu("return asked, reloaded"), "nil\ttrue") << "a new state, told a game may follow";

	install();
	// In `a and b or c` a false from DisableMenu would go on to call ReloadMenu. The menu being
	// gone after the next RunQueuedAction shows that the disable itself was accepted.
	luaMenu->ActivateMenu("disable");
	ASSERT_NE(luaMenu, nullptr);
	EXPECT_EQ(InMenu("return asked"), "true");
	CLuaMenu::RunQueuedAction();
	EXPECT_EQ(luaMenu, nullptr);
	// With the menu gone and the request already carried out, another frame must do nothing.
	CLuaMenu::RunQueuedAction();
}

TEST_F(LuaMenuTest, SendLuaUIMsgReachesTheUserInterface)
{
	ASSERT_TRUE(
	    LoadMenu("x = 0", {{"LuaUI/main.lua", "function RecvLuaMsg(msg, player) got = msg .. '@' .. player end"}}));
	EXPECT_EQ(InMenu("Tarnel.SendLuaUIMsg({}) return 'sent'"), "sent") << "without LuaUI nothing is checked";

	ASSERT_TRUE(CLuaUI::LoadHandler());
	EXPECT_EQ(InMenu("Tarnel.SendLuaUIMsg(42) return 'sent'"), "sent");
	// The number 42 arrives as text, and the message comes from player 0.
	EXPECT_EQ(EvalLua(luaUI->GetLuaState(), "return got"), "42@0");
	EXPECT_TRUE(Contains(InMenu("Tarnel.SendLuaUIMsg({})"), "error")) << "a table is refused";
}

TEST_F(LuaMenuTest, IntroHearsTheLoadAndDrawsTheScreen)
{
	MapArchives({{"LuaIntro/main.lua", "function LoadProgress(msg, replace) last = msg .. tostring(replace) end\n"
	                                   "function DrawLoadScreen() drew = (drew or 0) + 1 end\n"
	                                   "function GamePreload() preloaded = true end"}});
	// Static, so that the lambdas below can reach it without a capture. It outlives the test and
	// is therefore cleared for a repeated run.
	static std::string modes;
	modes.clear();
	const SLuaIntroScreenMode screenMode{[] { modes += "enter "; }, [] { modes += "leave "; }};
	ASSERT_TRUE(CLuaIntro::LoadHandler(screenMode));
	// This call passes no screen mode; the "enter leave" check further down shows that the first
	// one stays in force.
	EXPECT_TRUE(CLuaIntro::LoadHandler()) << "a second call answers for the existing handle";
	luaIntro->LoadProgress("Loading Map", true);
	EXPECT_EQ(modes, "") << "only drawing enters the screen mode";
	luaIntro->DrawLoadScreen();
	EXPECT_EQ(modes, "enter leave ") << "the screen mode the handle was loaded with, once around the call-in";
	luaIntro->GamePreload();
	// `preloaded` stays nil: GamePreload on this handle does not run the script's function of that
	// name.
	EXPECT_EQ(EvalLua(luaIntro->GetLuaState(), "return last, drew, preloaded"), "Loading Maptrue\t1\tnil");
	EXPECT_EQ(EvalLua(luaIntro->GetLuaState(), "return type(Tarnel.GetPlayerList), type(Tarnel.SetClipboard)"),
	          "function\tnil")
	    << "the intro reads the setup's players but has no clipboard";
}
