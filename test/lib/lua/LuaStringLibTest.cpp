// What the string library's script tests cannot show: string.dump's chunk is
// refused by every script loader, so its round trip goes through the
// privileged loader here.
#include "LuaTestUtil.h"

#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lualib.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {
class LuaStringLib : public ::testing::Test {
protected:
	void SetUp() override
	{
		for (lua_CFunction open : {luaopen_base, luaopen_string}) {
			lua_pushcfunction(L, open);
			lua_call(L, 0, 0);
		}
	}

	/// Runs `code` (named "=src") and returns its one string result.
	std::string RunForString(const char* code)
	{
		EXPECT_EQ(luaL_loadbuffer(L, code, strlen(code), "=src"), 0) << TopText(L);
		EXPECT_EQ(lua_pcall(L, 0, 1, 0), 0) << TopText(L);
		size_t len = 0;
		const char* s = lua_tolstring(L, -1, &len);
		std::string out = (s != nullptr) ? std::string(s, len) : std::string();
		lua_pop(L, 1);
		return out;
	}

	CTestLuaState L;
};

TEST_F(LuaStringLib, DumpedFunctionRunsAfterAPrivilegedLoadWithItsLineInfo)
{
	const std::string chunk = RunForString("local function f(fail, x)\n"
	                                       "  if fail then error('boom') end\n"
	                                       "  return string.rep(x, 3)\n"
	                                       "end\n"
	                                       "return string.dump(f)");
	ASSERT_FALSE(chunk.empty());

	ASSERT_EQ(LoadBytes(L, chunk, "=dumped", true), 0) << TopText(L);
	lua_pushvalue(L, -1);
	lua_pushboolean(L, 0);
	lua_pushliteral(L, "ab");
	ASSERT_EQ(lua_pcall(L, 2, 1, 0), 0) << TopText(L);
	EXPECT_EQ(TopText(L), "ababab");
	lua_pop(L, 1);

	// the chunk keeps its source name and lines: it was not stripped
	lua_pushboolean(L, 1);
	lua_pushliteral(L, "ab");
	ASSERT_NE(lua_pcall(L, 2, 1, 0), 0);
	EXPECT_EQ(TopText(L), "src:2: boom");
}
} // namespace
