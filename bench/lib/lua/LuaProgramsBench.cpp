// The classic benchmark programs of bench/lib/lua/programs, run in-process:
// each iteration opens a fresh state with every library, loads the program
// and runs it, with print silenced. scripts/lua-bench.sh runs the same files
// through the command-line runner beside the stock interpreter.
#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lualib.h"

#include <benchmark/benchmark.h>

#include <initializer_list>
#include <string>

namespace {
// Returns no results and never reads its arguments, so printing costs a program neither string
// conversion nor output.
int SilentPrint(lua_State*)
{
	return 0;
}

// The caller owns the returned state and must close it.
lua_State* NewProgramState()
{
	lua_State* L = luaL_newstate();
	for (lua_CFunction open :
	     {luaopen_base, luaopen_table, luaopen_string, luaopen_math, luaopen_io, luaopen_os, luaopen_debug}) {
		lua_pushcfunction(L, open);
		lua_call(L, 0, 0);
	}
	// This must follow luaopen_base, which sets the global print and would otherwise replace the
	// silent one.
	lua_register(L, "print", SilentPrint);
	return L;
}

void RunProgram(benchmark::State& state, const char* name)
{
	const std::string path = std::string(TARNEL_LUA_BENCH_PROGRAMS) + "/" + name + ".lua";
	for (auto _ : state) {
		lua_State* L = NewProgramState();
		int status = luaL_loadfile(L, path.c_str());
		// After a failure of either step, the error value is on top of the stack.
		if (status == 0)
			status = lua_pcall(L, 0, 0, 0);
		if (status != 0) {
			// This is null when the error value is neither a string nor a number, for example a
			// table.
			const char* msg = lua_tostring(L, -1);
			// The message points into memory owned by the state, so it is reported before
			// lua_close frees it.
			state.SkipWithError((msg != nullptr) ? msg : "error without a message");
			lua_close(L);
			return;
		}
		lua_close(L);
	}
}

// The name is used twice: fib gives the function BM_Program_fib and, as a string, the file
// fib.lua. A new program therefore needs a file name that is also valid in an identifier.
#define LUA_PROGRAM(name)                                                                                              \
	void BM_Program_##name(benchmark::State& state)                                                                    \
	{                                                                                                                  \
		RunProgram(state, #name);                                                                                      \
	}                                                                                                                  \
	BENCHMARK(BM_Program_##name)->Unit(benchmark::kMillisecond)

LUA_PROGRAM(fib);
LUA_PROGRAM(binarytrees);
LUA_PROGRAM(spectralnorm);
LUA_PROGRAM(nbody);
LUA_PROGRAM(fannkuch);
LUA_PROGRAM(sieve);
LUA_PROGRAM(strbuild);
LUA_PROGRAM(strmatch);
LUA_PROGRAM(methods);
LUA_PROGRAM(coroutine);
LUA_PROGRAM(closures);
LUA_PROGRAM(strformat);
LUA_PROGRAM(tablelib);
LUA_PROGRAM(varargs);
LUA_PROGRAM(frame);
} // namespace
