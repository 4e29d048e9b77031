// A million calls of an empty Lua function from C through lua_pcall, the shape of
// the event bus's calls into scripts, run by this interpreter and by Debian's
// liblua5.1 in the same process. Both drivers reach their C API through the same
// table of function pointers, so the driver's own cost is alike; the stock library
// is loaded at run time with its symbols kept apart from ours (same names), and its
// half is skipped where the library is missing.
#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lua.h"

#include <benchmark/benchmark.h>
#include <dlfcn.h>

namespace {
/// The few C API calls the driver makes, bound to one library.
struct SLuaApi {
	lua_State* (*newState)();
	void (*close)(lua_State*);
	int (*loadString)(lua_State*, const char*);
	void (*pushValue)(lua_State*, int);
	int (*pcall)(lua_State*, int, int, int);
	void (*setTop)(lua_State*, int);
};

constexpr int kCallsPerIteration = 1000000;

SLuaApi OurApi()
{
	return {luaL_newstate, lua_close, luaL_loadstring, lua_pushvalue, lua_pcall, lua_settop};
}

template <typename T> bool Bind(void* lib, const char* name, T& fn)
{
	fn = reinterpret_cast<T>(dlsym(lib, name));
	return fn != nullptr;
}

/// The stock library's API, or false where it cannot be loaded.
bool StockApi(SLuaApi& api)
{
	int flags = RTLD_NOW | RTLD_LOCAL;
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
	// the library's calls among its own functions must not land in ours
	flags |= RTLD_DEEPBIND;
#endif
	static void* lib = dlopen("liblua5.1.so.0", flags);
	return lib != nullptr && Bind(lib, "luaL_newstate", api.newState) && Bind(lib, "lua_close", api.close) &&
	       Bind(lib, "luaL_loadstring", api.loadString) && Bind(lib, "lua_pushvalue", api.pushValue) &&
	       Bind(lib, "lua_pcall", api.pcall) && Bind(lib, "lua_settop", api.setTop);
}

void RunPcalls(benchmark::State& state, const SLuaApi& api)
{
	lua_State* L = api.newState();
	if (api.loadString(L, "return") != 0) {
		state.SkipWithError("cannot load the empty function");
		api.close(L);
		return;
	}
	for (auto _ : state) {
		for (int i = 0; i < kCallsPerIteration; ++i) {
			api.pushValue(L, 1);
			if (api.pcall(L, 0, 0, 0) != 0) {
				state.SkipWithError("the empty function failed");
				break;
			}
		}
	}
	state.SetItemsProcessed(state.iterations() * kCallsPerIteration);
	api.close(L);
}

void BM_PcallEmptyFunction(benchmark::State& state)
{
	RunPcalls(state, OurApi());
}
BENCHMARK(BM_PcallEmptyFunction)->Unit(benchmark::kMillisecond);

void BM_PcallEmptyFunctionStockLib(benchmark::State& state)
{
	SLuaApi api{};
	if (!StockApi(api)) {
		state.SkipWithError("liblua5.1.so.0 not found");
		return;
	}
	RunPcalls(state, api);
}
BENCHMARK(BM_PcallEmptyFunctionStockLib)->Unit(benchmark::kMillisecond);
} // namespace
