// The debug library's meeting points with C: hooks set from outside Lua show
// as "external hook", and Lua-side hooks survive a registry emptied by Lua code.
#include "LuaTestUtil.h"

#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lualib.h"

#include <gtest/gtest.h>

#include <string>

namespace {
int externalHookCalls = 0;

void ExternalHook(lua_State*, lua_Debug*)
{
	externalHookCalls++;
}

class LuaDebugLib : public ::testing::Test {
protected:
	void SetUp() override
	{
		externalHookCalls = 0;
		for (lua_CFunction open : {luaopen_base, luaopen_debug}) {
			lua_pushcfunction(L, open);
			lua_call(L, 0, 0);
		}
	}

	std::string Eval(const std::string& code) { return EvalLua(L, code); }

	CTestLuaState L;
};

TEST_F(LuaDebugLib, HookSetFromCShowsAsExternal)
{
	lua_sethook(L, ExternalHook, LUA_MASKCALL | LUA_MASKLINE, 0);
	EXPECT_EQ(Eval("return debug.gethook()"), "external hook\tcl\t0");
	EXPECT_GT(externalHookCalls, 0);
	lua_sethook(L, ExternalHook, LUA_MASKCOUNT, 25);
	EXPECT_EQ(Eval("return debug.gethook()"), "external hook\t\t25");
	EXPECT_EQ(Eval("debug.sethook() return debug.gethook()"), "nil\t\t0");
	EXPECT_EQ(lua_gethook(L), nullptr);
}

TEST_F(LuaDebugLib, LuaHookReplacesAnExternalOne)
{
	lua_sethook(L, ExternalHook, LUA_MASKLINE, 0);
	EXPECT_EQ(Eval("local f = function() end debug.sethook(f, 'r') local h, m = debug.gethook() "
	               "debug.sethook() return h == f, m"),
	          "true\tr");
	EXPECT_EQ(lua_gethook(L), nullptr);
}

TEST_F(LuaDebugLib, HookStaysHarmlessWhenLuaDropsItsTable)
{
	EXPECT_EQ(Eval("local n = 0 debug.sethook(function() n = n + 1 end, 'l') "
	               "local reg = debug.getregistry() "
	               "for k in pairs(reg) do if type(k) == 'userdata' then reg[k] = nil end end "
	               "local before = n local x = 1 x = 2 "
	               "debug.sethook() return before == n"),
	          "true");
	EXPECT_EQ(lua_gethook(L), nullptr);
}

TEST_F(LuaDebugLib, InfoOptionsCannotTakeTheFunctionFromTheStack)
{
	EXPECT_EQ(Eval("return pcall(debug.getinfo, 1, '>S')"), "false\tbad argument #2 to '?' (invalid option)");
	EXPECT_EQ(Eval("return pcall(debug.getinfo, print, '>f')"), "false\tbad argument #2 to '?' (invalid option)");
	EXPECT_EQ(Eval("return debug.getinfo(print, 'S').what"), "C");
}
} // namespace
