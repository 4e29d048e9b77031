// A Lua unit script's query call-in (QueryWeapon answering a piece) against a
// bare protected call of the same function from the registry: the call-in's
// protocol (active unit, running count, traceback call, answer checks) must
// stay close to the Lua call itself.
#include "LuaSynced/LuaHandle.h"
#include "LuaHosting/LuaMemPool.h"
#include "LuaSynced/LuaUnitScript.h"
#include "Sim/Units/Unit.h"
#include "System/Config/ConfigHandler.h"
#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lualib.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

namespace {
class BenchHandle : public CLuaHandle {
public:
	BenchHandle() : CLuaHandle("bench", 2000, false, true)
	{
		lua_pushcfunction(L, luaopen_base);
		lua_pushstring(L, "");
		lua_call(L, 1, 0);
		LoadCode(L, "function QueryWeapon(n) return n + 1 end", "bench.lua");
	}
	~BenchHandle() override { KillLua(false); }
	lua_State* State() const { return L; }
};

struct SWorld {
	SWorld()
	{
		const auto file = std::filesystem::temp_directory_path() / "tarnel-bench-luaunitscript.cfg";
		ConfigHandler::InstantiateWithLocations({file.string()}, false);
		LuaMemPool::InitStatic(true);
		handle = std::make_unique<BenchHandle>();
		lua_State* L = handle->State();
		// The script takes its call-in table from stack position 2.
		lua_settop(L, 0);
		lua_pushnil(L);
		lua_createtable(L, 0, 1);
		lua_getglobal(L, "QueryWeapon");
		lua_setfield(L, -2, "QueryWeapon");
		script = std::make_unique<CLuaUnitScript>(L, &unit);
		lua_settop(L, 0);
	}
	~SWorld()
	{
		script.reset();
		handle.reset();
		LuaMemPool::KillStatic();
		ConfigHandler::Deallocate();
	}
	CUnit unit;
	std::unique_ptr<BenchHandle> handle;
	std::unique_ptr<CLuaUnitScript> script;
};

void BM_QueryWeaponCallIn(benchmark::State& state)
{
	SWorld world;
	int piece = 0;
	for (auto _ : state) {
		piece = world.script->QueryWeapon(3);
		benchmark::DoNotOptimize(piece);
	}
	if (piece != 4)
		state.SkipWithError("the call-in gave a wrong piece");
}
BENCHMARK(BM_QueryWeaponCallIn);

/// The baseline: the same function from the registry through lua_pcall, its number read.
void BM_BareProtectedCall(benchmark::State& state)
{
	SWorld world;
	lua_State* L = world.handle->State();
	lua_getglobal(L, "QueryWeapon");
	const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
	int piece = 0;
	for (auto _ : state) {
		lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
		lua_pushnumber(L, 4.0f);
		if (lua_pcall(L, 1, 1, 0) == 0)
			piece = lua_tointeger(L, -1) - 1;
		lua_pop(L, 1);
		benchmark::DoNotOptimize(piece);
	}
	luaL_unref(L, LUA_REGISTRYINDEX, ref);
}
BENCHMARK(BM_BareProtectedCall);
} // namespace
