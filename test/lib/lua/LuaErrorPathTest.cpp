// A raised error leaves its protected call either by unwinding or, where every
// frame it crosses is the interpreter's own, by a direct jump: whichever way it
// goes, the status, the message and the state afterwards are the same, and
// every frame that holds an object with a destructor is unwound.
#include "LuaTestUtil.h"

#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lualib.h"
#include "lib/lua/src/LuaObject.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
int destroyed = 0;

void OpenBase(lua_State* L)
{
	lua_pushcfunction(L, luaopen_base);
	lua_call(L, 0, 0);
}

/// Stands for engine code holding an object with a destructor while it raises.
struct SGuard {
	SGuard() = default;
	SGuard(const SGuard&) = delete;
	SGuard& operator=(const SGuard&) = delete;
	~SGuard() { ++destroyed; }
};

int RaiseHolding(lua_State* L)
{
	const SGuard guard;
	const std::string text(64, 'e'); // on the heap: a skipped destructor leaks it
	return luaL_error(L, "held %d", static_cast<int>(text.size()));
}

int CallHolding(lua_State* L)
{
	const SGuard guard;
	luaL_checktype(L, 1, LUA_TFUNCTION);
	lua_call(L, lua_gettop(L) - 1, 0);
	return 0;
}

void RaiseInHook(lua_State* L, lua_Debug*)
{
	const SGuard guard;
	lua_sethook(L, nullptr, 0, 0);
	luaL_error(L, "hook raised");
}

class LuaErrorPath : public ::testing::Test {
protected:
	void SetUp() override
	{
		L = luaL_newstate();
		OpenBase(L);
		lua_register(L, "raiseHolding", RaiseHolding);
		lua_register(L, "callHolding", CallHolding);
		destroyed = 0;
	}
	void TearDown() override { lua_close(L); }

	lua_State* L = nullptr;
};
} // namespace

TEST_F(LuaErrorPath, ErrorsCrossingEngineFramesUnwindThem)
{
	struct SCase {
		const char* code;
		const char* expected;
		int destroyed;
	};
	const std::vector<SCase> cases = {
	    {"return pcall(raiseHolding)", "false\theld 64", 1},
	    {"return pcall(callHolding, function() error('inner') end)", "false\tx:1: inner", 1},
	    {"return pcall(callHolding, callHolding, function() local t = nil; return t.x end)",
	     "false\tx:1: attempt to index local 't' (a nil value)", 2},
	    {"return pcall(callHolding, pcall, error, 'caught inside')", "true", 1},
	    {"return pcall(function() callHolding(raiseHolding) end)", "false\theld 64", 2},
	    {"return pcall(error, 'plain')", "false\tplain", 0},
	    {"return pcall(function() error({}) end)", "false\ttable", 0},
	    {"return xpcall(function() error('x') end, function(m) return 'handled ' .. m end)",
	     "false\thandled x:1: x", 0},
	    {"return xpcall(function() error('x') end, function(m) error('again') end)",
	     "false\terror in error handling", 0},
	    {"return xpcall(function() callHolding(raiseHolding) end, function(m) return 'h ' .. m end)",
	     "false\th held 64", 2},
	    {"return xpcall(function() local t = nil; return t.x end, function(m) return #m end)", "false\t45", 0},
	    {"return xpcall(function() return 1, nil, 3 end, error)", "true\t1\tnil\t3", 0},
	};
	for (const SCase& c : cases) {
		destroyed = 0;
		ASSERT_EQ(luaL_loadbuffer(L, c.code, strlen(c.code), "=x"), 0);
		lua_setglobal(L, "chunk");
		EXPECT_EQ(EvalLua(L, "return chunk()"), c.expected) << c.code;
		EXPECT_EQ(destroyed, c.destroyed) << c.code;
	}
}

TEST_F(LuaErrorPath, ErrorInHookUnwindsTheHook)
{
	const char* code = "return pcall(function() local n = 0 for i = 1, 100 do n = n + i end return n end)";
	ASSERT_EQ(luaL_loadstring(L, code), 0);
	lua_sethook(L, RaiseInHook, LUA_MASKCOUNT, 10);
	EXPECT_EQ(lua_pcall(L, 0, 2, 0), 0);
	EXPECT_FALSE(lua_toboolean(L, 1));
	EXPECT_EQ(TopText(L), "hook raised");
	EXPECT_EQ(destroyed, 1);
	lua_settop(L, 0);
}

TEST_F(LuaErrorPath, ManyJumpsLeaveTheStateWhole)
{
	// neither the C-call depth nor the stack or the protected-run chain may creep
	const char* code = R"(
		local caught, depth = 0, 0
		local function nested(n)
			if n == 0 then error('bottom') end
			local ok = pcall(nested, n - 1)
			depth = depth + 1
			error('level ' .. n)
		end
		for i = 1, 20000 do
			local ok, msg = pcall(error, i)
			if not ok and msg == i .. "" then caught = caught + 1 end
			local ok2 = pcall(function() local t = nil; return t[i] end)
			if not ok2 then caught = caught + 1 end
			local ok3, back = xpcall(function() error(i, 0) end, function(m) return m end)
			if not ok3 and back == i then caught = caught + 1 end
		end
		pcall(nested, 150)
		local co = coroutine.create(function() pcall(error, 'in coroutine') error('dead') end)
		local ok, msg = coroutine.resume(co)
		return caught, depth, ok, msg, coroutine.status(co), select('#', pcall(error))
	)";
	EXPECT_EQ(EvalLua(L, code), "60000\t150\tfalse\t[string \"...\"]:18: dead\tdead\t2");
	lua_Debug ar;
	EXPECT_EQ(lua_getstack(L, 0, &ar), 0) << "a call record left behind";
}

namespace {
/// Fails every request of exactly `failSize` bytes while set.
size_t failSize = 0;

void* FailingAlloc(void*, void* block, size_t, size_t nsize)
{
	if (nsize == 0) {
		free(block);
		return nullptr;
	}
	if (nsize == failSize)
		return nullptr;
	return realloc(block, nsize);
}
} // namespace

TEST(LuaErrorPathMemory, OutOfMemoryWhileFormattingUnwindsTheText)
{
	// error() prefixes the position through the formatter, whose text lives on the
	// heap for a long chunk name; failing the string it makes must not leak that text
	lua_State* L = lua_newstate(FailingAlloc, nullptr);
	OpenBase(L);
	const std::string name = "=" + std::string(100, 'n');
	const std::string where = name.substr(1) + ":1: ";
	const char* code = "local ok, m = pcall(function() error('m') end) return ok, m";
	ASSERT_EQ(luaL_loadbuffer(L, code, strlen(code), name.c_str()), 0);
	failSize = sizeof(TString) + where.size() + 1;
	EXPECT_EQ(lua_pcall(L, 0, 2, 0), 0);
	failSize = 0;
	EXPECT_FALSE(lua_toboolean(L, 1));
	EXPECT_STREQ(lua_tostring(L, 2), "not enough memory");
	lua_close(L);
}
