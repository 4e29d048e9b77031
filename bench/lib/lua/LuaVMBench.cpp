// Hot paths of the virtual machine: Lua-to-Lua calls, numeric loops with
// arithmetic, table reads and writes, and calls into C functions.
#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lualib.h"

#include <benchmark/benchmark.h>

namespace {
struct SLibState {
	SLibState() : L(luaL_newstate())
	{
		lua_pushcfunction(L, luaopen_base);
		lua_call(L, 0, 0);
	}
	~SLibState() { lua_close(L); }
	lua_State* L;
};

/// Loads `code` once (it returns a function) and calls that function per iteration.
void RunLua(benchmark::State& state, const char* code)
{
	SLibState s;
	if (luaL_loadstring(s.L, code) != 0 || lua_pcall(s.L, 0, 1, 0) != 0) {
		state.SkipWithError(lua_tostring(s.L, -1));
		return;
	}
	for (auto _ : state) {
		lua_pushvalue(s.L, -1);
		lua_call(s.L, 0, 1);
		benchmark::DoNotOptimize(lua_tonumber(s.L, -1));
		lua_pop(s.L, 1);
	}
}

void BM_VMRecursiveCalls(benchmark::State& state)
{
	RunLua(state, "local function fib(n) if n < 2 then return n end return fib(n-1) + fib(n-2) end\n"
	              "return function() return fib(20) end");
}
BENCHMARK(BM_VMRecursiveCalls);

void BM_VMArithmeticLoop(benchmark::State& state)
{
	RunLua(state, "return function() local s = 0 for i = 1, 10000 do s = s + (i * 3) % 7 - i / 2 end return s end");
}
BENCHMARK(BM_VMArithmeticLoop);

void BM_VMTableReadWrite(benchmark::State& state)
{
	RunLua(state, "return function() local t = {} for i = 1, 1000 do t[i] = i end local s = 0\n"
	              "for i = 1, 1000 do s = s + t[i] end t.x = s return t.x end");
}
BENCHMARK(BM_VMTableReadWrite);

void BM_VMCallsIntoC(benchmark::State& state)
{
	RunLua(state, "local type = type return function() local n = 0 for i = 1, 1000 do\n"
	              "if type(i) == 'number' then n = n + 1 end end return n end");
}
BENCHMARK(BM_VMCallsIntoC);
} // namespace
