// The interface call-ins' hot paths against plain baselines in the same run:
// the per-object DrawUnit call-in of an unsynced half against a bare protected
// call of the same function with the same two numbers, and an interface
// call-in that the script does not define against one calling an empty function.
#include "BenchSmoke.h"
#include "LuaHosting/EventHandler.h"
#include "LuaSynced/LuaHandleSynced.h"
#include "LuaHosting/LuaMemPool.h"
#include "Sim/Units/Unit.h"
#include "System/Config/ConfigHandler.h"
#include "lib/lua/include/lualib.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

namespace {
struct SConfig {
	SConfig()
	{
		const auto file = std::filesystem::temp_directory_path() / "tarnel-bench-luaui.cfg";
		ConfigHandler::InstantiateWithLocations({file.string()}, false);
		LuaMemPool::InitStatic(true);
		eventHandler.ResetState();
	}
	~SConfig()
	{
		eventHandler.ResetState();
		LuaMemPool::KillStatic();
		ConfigHandler::Deallocate();
	}
};

// An unsynced half without a synced one: only its call-ins are measured.
class BenchUnsynced : public CUnsyncedLuaHandle {
public:
	explicit BenchUnsynced(const char* code) : CUnsyncedLuaHandle(nullptr, "bench", 2001)
	{
		lua_pushcfunction(L, luaopen_base);
		lua_pushstring(L, "");
		lua_call(L, 1, 0);
		LoadCode(L, code, "bench.lua");
	}
	~BenchUnsynced() override { KillLua(false); }
	bool Init(std::string, const std::string&) override { return true; }
	void RecvFromSynced(lua_State*, int) override {}
	lua_State* State() const { return L; }
};

constexpr const char* DrawUnitScript = "function DrawUnit(id, mode) return false end";

void BM_DrawUnitCallIn(benchmark::State& state)
{
	const SConfig config;
	BenchUnsynced handle(DrawUnitScript);
	CUnit unit;
	unit.id = 7;
	for (auto _ : state)
		benchmark::DoNotOptimize(handle.DrawUnit(&unit));
}
BENCHMARK(BM_DrawUnitCallIn);

// The floor: the same function called by a bare lua_pcall with the same two numbers.
void BM_DrawUnitBarePcall(benchmark::State& state)
{
	const SConfig config;
	BenchUnsynced handle(DrawUnitScript);
	lua_State* L = handle.State();
	for (auto _ : state) {
		lua_getglobal(L, "DrawUnit");
		lua_pushnumber(L, 7.0f);
		lua_pushnumber(L, 0.0f);
		lua_pcall(L, 2, 1, 0);
		benchmark::DoNotOptimize(lua_toboolean(L, -1));
		lua_pop(L, 1);
	}
}
BENCHMARK(BM_DrawUnitBarePcall);

// A drawer's pass: DrawUnit for each of a pass's units inside one ObjectDrawPass,
// against as many bare protected calls of the function, timed in turns in the same
// run; the figure is the counter "ratio", the pass's time over the bare calls'.
void BM_DrawUnitPassRatio(benchmark::State& state)
{
	const SConfig config;
	BenchUnsynced handle(DrawUnitScript);
	lua_State* L = handle.State();
	CUnit unit;
	unit.id = 7;
	const int units = tarnel::bench::Size(256, 2);
	using Clock = std::chrono::steady_clock;
	Clock::duration passTime{}, bareTime{};
	for (auto _ : state) {
		const auto start = Clock::now();
		{
			const CLuaHandle::ObjectDrawPass pass;
			for (int i = 0; i < units; ++i)
				benchmark::DoNotOptimize(handle.DrawUnit(&unit));
		}
		const auto middle = Clock::now();
		for (int i = 0; i < units; ++i) {
			lua_getglobal(L, "DrawUnit");
			lua_pushnumber(L, 7.0f);
			lua_pushnumber(L, 0.0f);
			lua_pcall(L, 2, 1, 0);
			benchmark::DoNotOptimize(lua_toboolean(L, -1));
			lua_pop(L, 1);
		}
		const auto end = Clock::now();
		passTime += middle - start;
		bareTime += end - middle;
	}
	state.counters["ratio"] = std::chrono::duration<double>(passTime).count() /
	                          std::max(std::chrono::duration<double>(bareTime).count(), 1e-12);
	state.SetItemsProcessed(state.iterations() * units);
}
BENCHMARK(BM_DrawUnitPassRatio);

// MousePress as a handle that does not define it (0) and one whose function is empty (1).
void BM_MousePressCallIn(benchmark::State& state)
{
	const SConfig config;
	BenchUnsynced handle(state.range(0) == 0 ? "" : "function MousePress() end");
	for (auto _ : state)
		benchmark::DoNotOptimize(handle.MousePress(10, 20, 1));
}
BENCHMARK(BM_MousePressCallIn)->Arg(0)->Arg(1);
} // namespace
