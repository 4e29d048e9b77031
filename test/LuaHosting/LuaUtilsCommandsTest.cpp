// Commands, facings and palette ids read from Lua values, and commands pushed back.
#include "LuaHosting/LuaLibs.h"
#include "LuaHosting/LuaUtils.h"
#include "Lua/LuaHostTestUtil.h"
#include "Records/Command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
/// "id|p1,p2|options|timeout"
std::string Describe(const Command& cmd)
{
	std::string params;
	// Parameters are cut to whole numbers to keep the text short, so a fractional part would go
	// unnoticed in these comparisons.
	for (uint32_t i = 0; i < cmd.GetNumParams(); ++i)
		params += (i == 0 ? "" : ",") + std::to_string(static_cast<int>(cmd.GetParam(i)));
	return std::to_string(cmd.GetID()) + "|" + params + "|" + std::to_string(cmd.GetOpts()) + "|" +
	       std::to_string(cmd.GetTimeOut());
}

// Returns 1, the number of Lua results, so that a registered function can pass it straight on.
int PushDescription(lua_State* L, const std::string& text)
{
	lua_pushlstring(L, text.data(), text.size());
	return 1;
}

// Wraps the parsing functions as Lua globals, so that a case is a line of Lua and its expected
// text. The wrappers are lambdas without captures, since only those convert to lua_CFunction.
class LuaUtilsCommandsTest : public testing::Test {
protected:
	LuaUtilsCommandsTest()
	{
		LuaLibs::OpenSynced(L);
		Register("cmd", [](lua_State* L) { return PushDescription(L, Describe(LuaUtils::ParseCommand(L, "cmd", 1))); });
		Register("cmdTable", [](lua_State* L) {
			// Reading a command table must leave the stack height as it was; otherwise the
			// caller's later indices would shift.
			const int top = lua_gettop(L);
			const std::string text = Describe(LuaUtils::ParseCommandTable(L, "cmdTable", 1));
			EXPECT_EQ(lua_gettop(L), top);
			return PushDescription(L, text);
		});
		Register("cmdArray", [](lua_State* L) {
			std::vector<Command> commands;
			LuaUtils::ParseCommandArray(L, "cmdArray", 1, commands);
			std::string text;
			for (const Command& cmd : commands)
				text += (text.empty() ? "" : " ") + Describe(cmd);
			return PushDescription(L, text);
		});
		Register("facing", [](lua_State* L) {
			lua_pushnumber(L, static_cast<float>(LuaUtils::ParseFacing(L, "facing", 1)));
			return 1;
		});
		Register("palette", [](lua_State* L) {
			lua_pushnumber(L, static_cast<float>(LuaUtils::ParsePalette(L, 1)));
			return 1;
		});
		Register("pushed", [](lua_State* L) {
			const Command cmd = LuaUtils::ParseCommand(L, "pushed", 1);
			// The new table stays on top while both calls add to it, which gives the script one
			// result with the fields params and options.
			lua_newtable(L);
			LuaUtils::PushCommandParamsTable(L, cmd, true);
			LuaUtils::PushCommandOptionsTable(L, cmd, true);
			return 1;
		});
	}

	void Register(const char* name, lua_CFunction func)
	{
		lua_pushcfunction(L, func);
		lua_setglobal(L, name);
	}

	struct SCase {
		const char* code;
		const char* expected;
	};
	void Check(std::initializer_list<SCase> cases)
	{
		for (const SCase& c : cases) {
			const std::string result = EvalLua(L, c.code);
			const std::string expected = c.expected;
			// An error text is matched as a substring, after cutting the seven characters of the
			// prefix, so text around the message does not matter. Other results must match
			// exactly.
			if (expected.starts_with("error: "))
				EXPECT_NE(result.find(expected.substr(7)), std::string::npos) << c.code << " gave " << result;
			else
				EXPECT_EQ(result, expected) << c.code;
		}
	}

	CEngineLuaState L;
};
} // namespace

TEST_F(LuaUtilsCommandsTest, CommandsFromArguments)
{
	// Option names add up as bits: shift 32 and ctrl 64 make 96, and meta 4, right 16 and alt 128
	// make 148. The name must match in case, and 'internal' is not taken from a list, so that row
	// gives 0. Numeric options keep the low eight bits, 300 - 256 = 44. Without a timeout the
	// largest int is used, and a negative one becomes 0.
	Check({
	    {"return cmd(10, {1, 2, 3}, {'shift', ctrl = true})", "10|1,2,3|96|2147483647"},
	    {"return cmd(10, nil, {alt = false, 'internal', 'Shift'})", "10||0|2147483647"},
	    {"return cmd(10, 5, 300)", "10|5|44|2147483647"},
	    {"return cmd(10, nil, -5, 2.7)", "10||0|2"},
	    {"return cmd('12', {[1] = 1, x = 2})", "12|1|0|2147483647"},
	    {"return cmd(10, {1, 2}, {'meta', 'right', [5] = 'alt'})", "10|1,2|148|2147483647"},
	    {"return cmd(10, {1, '2', [4] = 4}, {'shift\\0x', 7, [9] = 64})", "10|1,2,4|32|2147483647"},
	    {"return cmd('x')", "error: cmd(): bad command ID"},
	    {"return cmd(10, 'abc')", "error: cmd(): bad param (expected table, number or nil)"},
	    {"return cmd(10, {1, 'a'})", "error: cmd(): expected <number idx=2, number value> in params-table"},
	    {"return cmd(10, {1/0})", "error: number expected, got +-Inf (check your code for div0)"},
	    {"return cmd(10, 0/0)", "error: number expected, got +-NaN (check your code for div0)"},
	    {"return cmd(10, nil, 'shift')", "error: cmd(): bad options-argument type"},
	});
}

TEST_F(LuaUtilsCommandsTest, CommandsFromTablesAndArrays)
{
	// A command table holds id, parameters, options and timeout by position. In an array, an entry
	// that is no table, like the 5, is skipped without ending the list.
	Check({
	    {"return cmdTable({20, {1}, {'alt'}, 9})", "20|1|128|9"},
	    {"return cmdTable({20, {1, {}}})", "error: cmdTable(): bad param table entry"},
	    {"return cmdTable({})", "error: cmdTable(): bad command ID"},
	    {"return cmdArray({{10}, 5, {20, {1}}})", "10||0|2147483647 20|1|0|2147483647"},
	    {"return cmdArray(5)", "error: cmdArray(): error parsing command array"},
	});
}

TEST_F(LuaUtilsCommandsTest, CommandsPushedBack)
{
	// 32 + 8 sets shift and internal. The remaining flags must be present as false, not nil, and
	// coded keeps the sum 40.
	Check({{"local t = pushed(10, {4, 5}, 32 + 8) local o = t.options "
	        "return #t.params, t.params[2], o.coded, o.shift, o.internal, o.alt, o.ctrl, o.right, o.meta",
	        "2\t5\t40\ttrue\ttrue\tfalse\tfalse\tfalse\tfalse"}});
}

TEST_F(LuaUtilsCommandsTest, FacingsAndPalettes)
{
	// Names work in any case and by first letter. Numbers are truncated and clamped to 0 through
	// 3, so 7 gives 3 and 2.9 gives 2. For palettes 1791 is the last value accepted, while 65536
	// comes back as 0.
	Check({
	    {"return facing('North'), facing('w'), facing('s'), facing('East')", "2\t3\t0\t1"},
	    {"return facing(7), facing(-1), facing(2.9)", "3\t0\t2"},
	    {"return facing('up')", "error: facing(): bad facing string \"up\""},
	    {"return facing(true)", "error: facing(): bad facing parameter"},
	    {"return palette(1791), palette(65536)", "1791\t0"},
	    {"return palette(1792)", "error: [ParsePalette] paletteID has to be [0; 1792)"},
	});
}
