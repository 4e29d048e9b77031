// The call loop the Lua API benchmarks share: a Lua body compiled once as a
// function of the loop count, called once per benchmark iteration, stopping
// with the Lua error as the skip reason. Benchmark threads only.
#pragma once

#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lua.h"

#include <benchmark/benchmark.h>

#include <string>

namespace tarnel::bench {
/// Runs "function(n) <body> end" with n = count on the state per iteration; the stack is
/// left empty afterwards.
inline void RunLuaLoop(benchmark::State& bs, lua_State* L, const std::string& body, int count)
{
	const std::string code = "return function(n) " + body + " end";
	if (luaL_loadstring(L, code.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
		bs.SkipWithError(lua_tostring(L, -1));
		lua_settop(L, 0);
		return;
	}
	const int func = lua_gettop(L);
	for (auto _ : bs) {
		lua_pushvalue(L, func);
		lua_pushnumber(L, static_cast<float>(count));
		if (lua_pcall(L, 1, 0, 0) != 0) {
			bs.SkipWithError(lua_tostring(L, -1));
			break;
		}
	}
	lua_settop(L, 0);
}
} // namespace tarnel::bench
