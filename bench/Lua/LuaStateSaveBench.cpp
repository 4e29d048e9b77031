// Saved games carry the synced Lua state whole: writing and reading it must
// stay well under half a second for a state holding 100,000 table entries
// and 10,000 closures, so that saving and loading do not stall a game.
#include <filesystem>
#include <sstream>
#include <string>

#include "LuaHosting/LuaMemPool.h"
#include "Lua/ScriptHandle.h"
#include "LuaSynced/SerializeLuaState.h"
#include "System/Config/ConfigHandler.h"
#include "lib/lua/include/lauxlib.h"

#include <benchmark/benchmark.h>

namespace {
// Half the entries in array parts, half keyed by strings; closures with two
// upvalues each, one shared.
const char* const LargeState = R"LUA(
rows = {}
for i = 1, 500 do
	local row = {}
	for j = 1, 100 do row[j] = i * j end
	for j = 1, 100 do row["k" .. j] = j end
	rows[i] = row
end
local shared = 0
handlers = {}
for i = 1, 10000 do
	local own = i
	handlers[i] = function() shared = shared + own return shared end
end
)LUA";

struct SStateSaveConfig {
	SStateSaveConfig()
	{
		const auto file = std::filesystem::temp_directory_path() / "tarnel-bench-luastate.cfg";
		ConfigHandler::InstantiateWithLocations({file.string()}, false);
		LuaMemPool::InitStatic(true);
	}
	~SStateSaveConfig()
	{
		LuaMemPool::KillStatic();
		ConfigHandler::Deallocate();
	}
};

struct SLargeState {
	SStateSaveConfig config;
	CScriptHandle handle{LargeState, "bench", true};
	CScriptHandle fresh{"", "fresh", true, 2001};
	SLargeState() { creg::AutoRegisterCFunctions("", handle.State()); }
	std::string Save()
	{
		std::ostringstream out;
		creg::SaveLuaState(&out, handle.State(), nullptr);
		return out.str();
	}
};

void BM_SaveLuaState(benchmark::State& state)
{
	SLargeState large;
	std::size_t bytes = 0;
	for (auto _ : state)
		bytes = large.Save().size();
	state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SaveLuaState)->Unit(benchmark::kMillisecond);

void BM_LoadLuaState(benchmark::State& state)
{
	SLargeState large;
	const std::string bytes = large.Save();
	for (auto _ : state) {
		std::istringstream in(bytes);
		lua_State* L = creg::LoadLuaState(&in, large.fresh.State(), nullptr);
		state.PauseTiming();
		lua_close(L);
		state.ResumeTiming();
	}
}
BENCHMARK(BM_LoadLuaState)->Unit(benchmark::kMillisecond);
} // namespace
