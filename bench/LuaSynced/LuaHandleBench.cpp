// Every simulation frame reaches each Lua handle as a GameFrame call-in, and
// the bus asks handles for call-ins their scripts may not define: the
// protocol around the Lua call must stay close to a bare protected call.
#include "LuaHosting/EventHandler.h"
#include "LuaSynced/LuaHandle.h"
#include "LuaHosting/LuaMemPool.h"
#include "System/Config/ConfigHandler.h"
#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lualib.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

namespace {
const char* const Functions[] = {
    "function GameFrame(n) end",
    // a small frame's worth of script work
    "local t = {} for i = 1, 64 do t[i] = i end\n"
    "function GameFrame(n) local s = 0 for i = 1, #t do s = s + t[i] * n end return s end",
};

class BenchHandle : public CLuaHandle {
public:
	explicit BenchHandle(const char* code) : CLuaHandle("bench", 2000, false, false)
	{
		lua_pushcfunction(L, luaopen_base);
		lua_pushstring(L, "");
		lua_call(L, 1, 0);
		LoadCode(L, code, "bench.lua");
		eventHandler.AddClient(this);
	}
	~BenchHandle() override { KillLua(false); }
	lua_State* State() const { return L; }
};

struct SConfig {
	SConfig()
	{
		const auto file = std::filesystem::temp_directory_path() / "tarnel-bench-luahandle.cfg";
		ConfigHandler::InstantiateWithLocations({file.string()}, false);
		LuaMemPool::InitStatic(true);
	}
	~SConfig()
	{
		LuaMemPool::KillStatic();
		ConfigHandler::Deallocate();
	}
};

void BM_GameFrameRoundTrip(benchmark::State& state)
{
	const SConfig config;
	eventHandler.ResetState();
	BenchHandle handle(Functions[state.range(0)]);
	int frame = 0;
	for (auto _ : state)
		eventHandler.GameFrame(++frame);
}
BENCHMARK(BM_GameFrameRoundTrip)->Arg(0)->Arg(1);

// The floor: the same function called by a bare lua_pcall, looked up by name.
void BM_BarePcall(benchmark::State& state)
{
	const SConfig config;
	eventHandler.ResetState();
	BenchHandle handle(Functions[state.range(0)]);
	lua_State* L = handle.State();
	int frame = 0;
	for (auto _ : state) {
		lua_getglobal(L, "GameFrame");
		lua_pushnumber(L, static_cast<lua_Number>(++frame));
		lua_pcall(L, 1, 0, 0);
	}
}
BENCHMARK(BM_BarePcall)->Arg(0)->Arg(1);

// A handle asked for a call-in its script does not define.
void BM_MissingCallIn(benchmark::State& state)
{
	const SConfig config;
	eventHandler.ResetState();
	BenchHandle handle("");
	int frame = 0;
	for (auto _ : state)
		handle.GameFrame(++frame);
}
BENCHMARK(BM_MissingCallIn);
} // namespace
