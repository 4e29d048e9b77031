// The command menu's layout through LuaUI: the call-in's arguments, its eleven
// answers and their readers, declining, and every malformed answer.
#include "Lua/LuaRulesTestUtil.h"
#include "LuaUnsynced/LuaUI.h"
#include "System/Log/LogCapture.h"

#include <string>
#include <vector>

namespace {
// A layout whose eleven answers are the defaults unless the case replaces one.
std::string LayoutScript(const std::string& answers)
{
	// The case's lines run after the defaults are set and before the return, so they can replace
	// one answer or the whole table. The explicit range in unpack keeps nil answers in place, and
	// a.n lets a case change how many values are returned. The global seen keeps the arguments for
	// the test to read later.
	return R"(
		function Answer(...) return ... end
		function LayoutButtons(x, y, n, cmds)
			seen = x .. ' ' .. y .. ' ' .. n .. ' ' .. tostring(cmds[1] and cmds[1].name)
			local a = {'menu', 4, 3, {}, {}, {}, {}, {}, {}, {}, {}}
			)" +
	       answers + R"(
			return unpack(a, 1, a.n or 11)
		end)";
}

class LuaUILayoutTest : public CLuaRulesTest {
protected:
	~LuaUILayoutTest() override { CLuaUI::FreeHandler(); }

	// The old handler and file system go before the new archive is mapped, so one test can load
	// several scripts in turn, each with a fresh Lua state.
	bool Load(const std::string& answers)
	{
		CLuaUI::FreeHandler();
		CVFSHandler::FreeGlobalInstance();
		MapArchives({{"LuaUI/main.lua", LayoutScript(answers)}});
		return CLuaUI::LoadHandler();
	}
	// x and y carry the arguments in and the answers out, so they are reset before each call.
	bool Layout()
	{
		x = 2;
		y = 5;
		return luaUI->LayoutButtons(x, y, cmds, removeCmds, customCmds, onlyTextureCmds, reTextureCmds, reNamedCmds,
		                            reTooltipCmds, reParamsCmds, buttonList, menuName);
	}

	int x = 0;
	int y = 0;
	// Two commands, so the script sees n as 2.
	std::vector<SCommandDescription> cmds = std::vector<SCommandDescription>(2);
	std::vector<int> removeCmds;
	std::vector<SCommandDescription> customCmds;
	std::vector<int> onlyTextureCmds;
	std::vector<CLuaUI::ReStringPair> reTextureCmds;
	std::vector<CLuaUI::ReStringPair> reNamedCmds;
	std::vector<CLuaUI::ReStringPair> reTooltipCmds;
	std::vector<CLuaUI::ReParamsPair> reParamsCmds;
	std::unordered_map<int, int> buttonList;
	std::string menuName;
};

TEST_F(LuaUILayoutTest, ReadsACompleteLayout)
{
	cmds[0].name = "Move";
	// The raw string leaves \0 for Lua to turn into a zero byte. Index 3 in a[4] is accepted
	// although only two commands exist.
	ASSERT_TRUE(Load(R"(
		a[1] = 'mine'
		a[4] = {1, 3}
		a[5] = {{Name = 'n', ACTIONS = {'x', '@y', {}}, nwText = 'w', id = '12ab', bogus = 1}, {id = 'ab'}, {}}
		a[6] = {2}
		a[7] = {[1] = 'tex\0cut'}
		a[8] = {[2] = 5}
		a[10] = {[2] = {[0] = 'x', [1] = 'y\0z'}}
		a[11] = {[0] = 1, [2] = 2})"));
	CLogCapture log;
	ASSERT_TRUE(Layout()) << log.AllText();
	EXPECT_EQ(EvalLua(luaUI->GetLuaState(), "return seen"), "2 5 2 Move");
	EXPECT_EQ(menuName, "mine");
	EXPECT_EQ(x, 4);
	EXPECT_EQ(y, 3);
	// Lua counts commands from 1 and the readers return indices from 0, so {1, 3} becomes {0, 2}.
	EXPECT_EQ(removeCmds, (std::vector<int>{0, 2}));
	EXPECT_EQ(onlyTextureCmds, (std::vector<int>{1}));
	ASSERT_EQ(reTextureCmds.size(), 1u);
	EXPECT_EQ(reTextureCmds[0].cmdIndex, 0);
	// A texture ends at its zero byte, whereas the parameter checked below keeps all three bytes
	// of 'y\0z'.
	EXPECT_EQ(reTextureCmds[0].texture, "tex");
	ASSERT_EQ(reNamedCmds.size(), 1u);
	EXPECT_EQ(reNamedCmds[0].cmdIndex, 1);
	// A number is accepted where text is expected and becomes "5".
	EXPECT_EQ(reNamedCmds[0].texture, "5");
	ASSERT_EQ(reParamsCmds.size(), 1u);
	// Only the outer key, a command index, is lowered by one; the inner parameter keys already
	// count from 0.
	EXPECT_EQ(reParamsCmds[0].cmdIndex, 1);
	EXPECT_EQ(reParamsCmds[0].params.at(0), "x");
	EXPECT_EQ(reParamsCmds[0].params.at(1), std::string("y\0z", 3));
	// Button positions stay as given and only the command indices are lowered: {[0] = 1, [2] = 2}
	// becomes 0 to 0 and 2 to 1.
	EXPECT_EQ(buttonList, (std::unordered_map<int, int>{{0, 0}, {2, 1}}));

	ASSERT_EQ(customCmds.size(), 3u);
	const SCommandDescription& first = customCmds[0];
	EXPECT_EQ(first.name, "n");
	// Leading digits count: '12ab' gives 12 and 'ab' gives 0, while an entry without an id gets
	// 60.
	EXPECT_EQ(first.id, 12);
	EXPECT_EQ(first.type, SCommandDescription::CUSTOM);
	EXPECT_TRUE(first.queueing);
	std::vector<std::string> params = first.params;
	// Sorted because Lua does not define the order in which a table's keys are visited. The action
	// 'x' gains the prefix "@@", '@y' stays as it is, and the empty table is skipped.
	std::sort(params.begin(), params.end());
	EXPECT_EQ(params, (std::vector<std::string>{"$nw$w", "@@x", "@y"}));
	EXPECT_EQ(customCmds[1].id, 0);
	EXPECT_EQ(customCmds[2].id, 60);
	EXPECT_TRUE(customCmds[2].params.empty());
	EXPECT_TRUE(Contains(log.AllText(), "GetLuaCmdDescList() unknown key (bogus)")) << log.AllText();
}

TEST_F(LuaUILayoutTest, DecliningAndWrongCounts)
{
	struct Case {
		const char* answers;
		const char* warning; // null: declines silently
	};
	// 'disabled' declines silently both as the only answer and as the last of eleven; other wrong
	// counts are logged.
	const Case cases[] = {
	    {"a = {n = 0}", "LayoutButtons() bad number of return values (0)"},
	    {"a.n = 10", "LayoutButtons() bad number of return values (10)"},
	    {"a = {'disabled', n = 1}", nullptr},
	    {"a[11] = 'disabled'", nullptr},
	    {"error('broken')", "broken"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.answers);
		ASSERT_TRUE(Load(c.answers));
		// Opened after loading, so only lines logged by the layout call count.
		CLogCapture log;
		EXPECT_FALSE(Layout());
		if (c.warning == nullptr)
			EXPECT_EQ(log.AllText(), "");
		else
			EXPECT_TRUE(Contains(log.AllText(), c.warning)) << log.AllText();
		// A failed call must also remove its answers, or they would pile up on the stack.
		EXPECT_EQ(lua_gettop(luaUI->GetLuaState()), 0);
	}
}

TEST_F(LuaUILayoutTest, MalformedAnswersNameTheirField)
{
	// Each case spoils one answer and leaves the rest at their defaults, so the warning must come
	// from that field. Command indices below 1 are refused, while button position 0 is valid and
	// only its command index 0 is not.
	const std::pair<const char*, const char*> cases[] = {
	    {"a[1] = {}", "LayoutButtons() bad menuName value"},
	    {"a[3] = 'x'", "LayoutButtons() bad xButtons or yButtons values"},
	    {"a[4] = 5", "LayoutButtons() bad removeCommands table"},
	    {"a[4] = {'x'}", "LayoutButtons() bad removeCommands table"},
	    {"a[4] = {0}", "LayoutButtons() bad removeCommands table"},
	    {"a[5] = {1}", "GetLuaCmdDescList() entry 1 is not a table"},
	    {"a[6] = {-1}", "LayoutButtons() bad onlyTexture table"},
	    {"a[7] = {x = 'a'}", "LayoutButtons() bad reTexture table"},
	    {"a[8] = {[0] = 'a'}", "LayoutButtons() bad reNamed table"},
	    {"a[9] = {[1] = {}}", "LayoutButtons() bad reTooltip table"},
	    {"a[10] = {[1] = {[-1] = 'x'}}", "LayoutButtons() bad reParams table"},
	    {"a[10] = {[1] = {x = 'x'}}", "LayoutButtons() bad reParams table"},
	    {"a[11] = {[-1] = 1}", "LayoutButtons() bad buttonList table"},
	    {"a[11] = {x = 1}", "LayoutButtons() bad buttonList table"},
	    {"a[11] = {[0] = 0}", "LayoutButtons() bad buttonList table"},
	};
	for (const auto& [answers, warning] : cases) {
		SCOPED_TRACE(answers);
		ASSERT_TRUE(Load(answers));
		CLogCapture log;
		EXPECT_FALSE(Layout());
		EXPECT_TRUE(Contains(log.AllText(), warning)) << log.AllText();
		EXPECT_EQ(lua_gettop(luaUI->GetLuaState()), 0);
	}
}

// A layout asked for while LuaUI's own code runs finds its answers above that code's stack.
TEST_F(LuaUILayoutTest, AnswersCountFromTheStackHeight)
{
	ASSERT_TRUE(Load("a[1] = 'nested'"));
	lua_State* L = luaUI->GetLuaState();
	// These two values play the running code's stack. Answers read from the bottom would start
	// with them instead of 'nested', and both must still be there afterwards.
	lua_pushnumber(L, 1);
	lua_pushstring(L, "disabled");
	EXPECT_TRUE(Layout());
	EXPECT_EQ(menuName, "nested");
	EXPECT_EQ(lua_gettop(L), 2);
	lua_settop(L, 0);
}
} // namespace
