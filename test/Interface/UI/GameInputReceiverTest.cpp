/*
 * Checks the order in which a key or mouse button is offered around. A recording host logs each
 * question, and its flags decide which layer takes the key. A press goes to the documents, the
 * input line and Lua, then to the other receivers, then to the bound actions, and at last to LuaUI
 * and LuaMenu as text lines. The receiver also keeps two key chains, by code and by scan code, and
 * the list of actions last looked up, which the tests read back.
 */
#include "Interface/UI/GameInputReceiver.h"

#include "Interface/UI/KeyBindings.h"
#include "Records/Keys/KeyCodes.h"
#include "Records/Keys/KeyInput.h"
#include "Records/Keys/ScanCodes.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {
/// Records what the receiver asks; each layer takes the key when told to.
class CRecordingHost : public IGameInputHost {
public:
	// One flag governs both press and release of a layer, and likewise for the line and Lua.
	bool DocumentsKeyPressed(int, int, bool) override { return Asked("documents", documentsTake); }
	bool DocumentsKeyReleased(int, int) override { return Asked("documents up", documentsTake); }
	bool TextInputKeyPressed(int, int, const std::vector<Action>&) override { return Asked("line", lineTakes); }
	bool TextInputKeyReleased(int, int) override { return Asked("line up", lineTakes); }
	bool LuaKeyPressed(int, int, bool) override { return Asked("lua", luaTakes); }
	bool LuaKeyReleased(int, int) override { return Asked("lua up", luaTakes); }
	bool ActionPressed(const Action& action, bool) override
	{
		asked.push_back("action " + action.rawline);
		// Runs after the action is logged, so whatever a callback sets off appears behind it in
		// the log.
		if (onAction)
			onAction(action);
		// Matched on the whole line with its arguments: "first x" has to be listed as such, not as
		// "first".
		return taken.contains(action.rawline);
	}
	bool ActionReleased(const Action& action) override
	{
		asked.push_back("release " + action.rawline);
		return taken.contains(action.rawline);
	}
	std::optional<bool> LuaUIGotChatMsg(const std::string& line) override
	{
		// The answer holds false, not an empty optional, so the lines go on to LuaMenu.
		asked.push_back("luaui " + line);
		return false;
	}
	std::optional<bool> LuaMenuGotChatMsg(const std::string& line) override
	{
		asked.push_back("luamenu " + line);
		return false;
	}
	void CountKeyPress() override { ++keyPresses; }
	// The clock stands still unless a test moves nowMs, so presses in a row do not break a chain
	// by their timing.
	tarnel_time Now() override { return tarnel_time::FromMilliSecs(nowMs); }

	// Logs the question whether or not the layer takes the key, so the last name in the log is
	// where the search stopped.
	bool Asked(const std::string& what, bool takes)
	{
		asked.push_back(what);
		return takes;
	}

	std::vector<std::string> asked;
	std::set<std::string> taken;
	std::function<void(const Action&)> onAction;
	bool documentsTake = false;
	bool lineTakes = false;
	bool luaTakes = false;
	int keyPresses = 0;
	int nowMs = 0;
};

class CTakingReceiver : public CInputReceiver {
public:
	// Joins the list of receivers at the front on construction.
	CTakingReceiver() : CInputReceiver(FRONT) {}
	bool KeyPressed(int, int, bool) override { return takes; }
	bool takes = false;
};

class GameInputReceiverTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		// Key names and held modifiers are shared by the whole process, so they are put back
		// before the bindings are set up. TearDown clears the modifiers again, as one test holds
		// Ctrl.
		keyCodes.Reset();
		scanCodes.Reset();
		KeyInput::SetKeyModState(~0, false);
		keyBindings.Init();
	}
	void TearDown() override
	{
		keyBindings.Kill();
		KeyInput::SetKeyModState(~0, false);
		CInputReceiver::CollectGarbage();
	}

	// Copies out the lines of the actions found at the last lookup, in their order.
	std::vector<std::string> Lines() const
	{
		std::vector<std::string> lines;
		for (const Action& action : receiver.GetLastActionList())
			lines.push_back(action.rawline);
		return lines;
	}

	// Declared before the receiver, which is built from it; members are built in this order and
	// destroyed in reverse.
	CRecordingHost host;
	CGameInputReceiver receiver{host};
};
} // namespace

TEST_F(GameInputReceiverTest, LayersInFrontTakeTheKeyButChainsStillGrow)
{
	ASSERT_TRUE(keyBindings.Bind("a", "first"));
	ASSERT_TRUE(keyBindings.Bind("a", "second"));
	struct Case {
		const char* why;
		bool documents, line, lua;
		std::vector<std::string> asked;
	};
	const Case cases[] = {
	    {"the UI documents have focus", true, false, false, {"documents"}},
	    {"the input line is open", false, true, false, {"documents", "line"}},
	    {"LuaUI", false, false, true, {"documents", "line", "lua"}},
	};
	int presses = 0;
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		host.asked.clear();
		host.documentsTake = c.documents;
		host.lineTakes = c.line;
		host.luaTakes = c.lua;
		// False although a layer took the key; a true result comes from a taken action, as the
		// next test shows.
		EXPECT_FALSE(receiver.KeyPressed(0x61, 4, false));
		EXPECT_EQ(host.asked, c.asked);
		EXPECT_EQ(host.keyPresses, ++presses);
		// The actions are looked up even when a layer in front takes the key, so the list is
		// filled in every case.
		EXPECT_EQ(Lines(), (std::vector<std::string>{"first", "second"}));
	}
	EXPECT_EQ(receiver.GetCodeChain().GetString(), "a,a,a");
	EXPECT_EQ(receiver.GetScanChain().GetString(), "sc_a,sc_a,sc_a");

	// Repeats extend nothing and are not counted.
	EXPECT_FALSE(receiver.KeyPressed(0x61, 4, true));
	EXPECT_EQ(host.keyPresses, 3);
	EXPECT_EQ(receiver.GetCodeChain().size(), 3u);
}

TEST_F(GameInputReceiverTest, TheFirstTakenActionEndsTheSearchElseLuaGetsTheLines)
{
	ASSERT_TRUE(keyBindings.Bind("a", "first x"));
	ASSERT_TRUE(keyBindings.Bind("a", "second"));

	// Taking the first action ends the walk: neither "second" nor a Lua chat line may follow.
	host.taken = {"first x"};
	EXPECT_TRUE(receiver.KeyPressed(0x61, 4, false));
	EXPECT_EQ(host.asked, (std::vector<std::string>{"documents", "line", "lua", "action first x"}));

	host.asked.clear();
	host.taken.clear();
	EXPECT_FALSE(receiver.KeyPressed(0x61, 4, false));
	// Every action is tried before any text is sent. LuaUI then gets the whole list, and LuaMenu
	// gets it after that.
	EXPECT_EQ(host.asked,
	          (std::vector<std::string>{"documents", "line", "lua", "action first x", "action second", "luaui first x",
	                                    "luaui second", "luamenu first x", "luamenu second"}));

	host.asked.clear();
	EXPECT_FALSE(receiver.KeyPressed(0x62, 5, false)) << "nothing bound";
	EXPECT_EQ(host.asked, (std::vector<std::string>{"documents", "line", "lua"}));
}

TEST_F(GameInputReceiverTest, ReceiversAreAskedFrontToBackOverEmptiedSlots)
{
	ASSERT_TRUE(keyBindings.Bind("a", "x"));
	auto gone = std::make_unique<CTakingReceiver>();
	CTakingReceiver taker;
	// Destroyed while the receivers' list still has its slot, which the walk must step over to
	// reach taker.
	gone.reset();
	taker.takes = true;
	EXPECT_FALSE(receiver.KeyPressed(0x61, 4, false));
	// taker takes the key after Lua and before the actions, so "action x" is missing from the log.
	EXPECT_EQ(host.asked.back(), "lua");

	// The release still runs the key's actions unless a receiver takes it too.
	host.asked.clear();
	// CTakingReceiver overrides only the press, so the release passes it and reaches the action.
	EXPECT_FALSE(receiver.KeyReleased(0x61, 4));
	EXPECT_EQ(host.asked, (std::vector<std::string>{"documents up", "line up", "lua up", "release x"}));
}

TEST_F(GameInputReceiverTest, AnActionThatReplacesTheListMidWalkIsSafe)
{
	ASSERT_TRUE(keyBindings.Bind("Any+j", "mouse2"));
	ASSERT_TRUE(keyBindings.Bind("Any+j", "after"));
	ASSERT_TRUE(keyBindings.Bind("mouse2", "button"));
	// "mouse2" presses the second button, which looks up (and replaces) the list.
	host.onAction = [this](const Action& action) {
		if (action.command == "mouse2")
			receiver.MousePress(0, 0, 2);
	};
	EXPECT_FALSE(receiver.KeyPressed(0x6A, 13, false));
	// The inner press runs through to its own Lua lines before the outer walk goes on with
	// "after". Had the outer walk read the shared list, that list would by then hold only
	// "button".
	EXPECT_EQ(host.asked, (std::vector<std::string>{"documents", "line", "lua", "action mouse2", "action button",
	                                                "luaui button", "luamenu button", "action after", "luaui mouse2",
	                                                "luaui after", "luamenu mouse2", "luamenu after"}));
}

TEST_F(GameInputReceiverTest, ButtonsAreKeysWithTheHeldModifiers)
{
	ASSERT_TRUE(keyBindings.Bind("Ctrl+mouse4", "by code"));
	ASSERT_TRUE(keyBindings.Bind("Ctrl+sc_mouse4", "by scan"));
	ASSERT_TRUE(keyBindings.Bind("a,b", "chained"));
	// This is the bit for Ctrl, which is why the chains below end in KS_CTRL.
	KeyInput::SetKeyModState(0x0040, true);
	host.taken = {"by scan"};
	EXPECT_TRUE(receiver.MousePress(5, 5, 4));
	EXPECT_EQ(host.asked, (std::vector<std::string>{"action by code", "action by scan"}));
	// A button becomes a key by adding its number to a base: button 4 is 0xE004 as a key code and
	// 0x100004 as a scan code.
	EXPECT_EQ(receiver.GetCodeChain().back(), CKeySet(0xE004, CKeySet::KS_CTRL, CKeySet::KeyCodeType));
	EXPECT_EQ(receiver.GetScanChain().back(), CKeySet(0x100004, CKeySet::KS_CTRL, CKeySet::ScanCodeType));

	host.asked.clear();
	receiver.MouseRelease(5, 5, 4);
	EXPECT_EQ(host.asked, (std::vector<std::string>{"release by code", "release by scan"}));

	// A chain runs on its last press, but its release matches single keys only.
	KeyInput::SetKeyModState(~0, false);
	host.asked.clear();
	// Moves the clock far from the button press above, then only 100 milliseconds between the two
	// keys, so that "a,b" counts as one chain.
	host.nowMs = 10000;
	receiver.KeyPressed(0x61, 4, false);
	host.nowMs += 100;
	receiver.KeyPressed(0x62, 5, false);
	EXPECT_EQ(host.asked.back(), "luamenu chained");
	host.asked.clear();
	receiver.KeyReleased(0x62, 5);
	// Nothing is bound to "b" alone, so no action is released, although the press of "b" completed
	// the chain.
	EXPECT_EQ(host.asked, (std::vector<std::string>{"documents up", "line up", "lua up"}));
}
