// The synced API's tables against plain baselines in the same run: a unit
// definition's field read through its proxy against an `__index` C function
// returning a constant, `UnitDefs` built for 2,000 definitions against a Lua
// script building the same proxies and metatables, and GetTeamRulesParams of
// 100 parameters against a C function pushing the same pairs from a vector.
#include "LuaSynced/LuaDefTables.h"
#include "Lua/LuaHostTestUtil.h"
#include "LuaHosting/LuaRulesParams.h"
#include "LuaSynced/LuaSyncedRead.h"
#include "../BenchSmoke.h"
#include "LuaBenchLoop.h"
#include "../Sim/BenchUnitWorld.h"
#include "Sim/Teams/Team.h"

#include "lib/lua/include/lualib.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {
// The benchmarks run in three pairs, a baseline and then the API work measured against it, over
// one world and one Lua state that World() builds on its first call and keeps. Setup gives team 0
// and plainPairs the same parameters and leaves UnitDefs, Tarnel and the baseline C functions as
// Lua globals. The bodies written in Lua go through RunLoop; the push of UnitDefs calls the C
// interface directly, with no Lua code in its loop.
constexpr int CallsPerRun = 1000;
constexpr int NumParams = 100;

std::vector<std::pair<std::string, float>> plainPairs;

int ConstantIndex(lua_State* L)
{
	lua_pushnumber(L, 100.0f);
	return 1;
}

int PushPlainPairs(lua_State* L)
{
	// Sizing the hash part up front avoids rehashing while the pairs go in.
	lua_createtable(L, 0, static_cast<int>(plainPairs.size()));
	for (const auto& [name, value] : plainPairs) {
		lua_pushlstring(L, name.data(), name.size());
		lua_pushnumber(L, value);
		lua_rawset(L, -3);
	}
	return 1;
}

std::string Defs(int numDefs)
{
	return "local u = {}\n"
	       "for i = 1, " +
	       std::to_string(numDefs) +
	       " do u['tank' .. i] = {speed = 30, canMove = true, movementClass = 'tank2', health = 100} end\n"
	       "return {WeaponDefs = {noweapon = {}}, MoveDefs = {{name = 'tank2', footprintX = 2}}, UnitDefs = u}";
}

struct SWorld {
	std::unique_ptr<CEngineLuaState> state;
	int numDefs = 0;
};

SWorld& World()
{
	static SWorld world = [] {
		SWorld w;
		w.numDefs = tarnel::bench::Size(2000, 20);
		// Static, so the pointer from c_str() stays valid after setup returns.
		static const std::string defs = Defs(w.numDefs);
		SetUpBenchUnitWorld(64, 2, 10, defs.c_str());
		// Needs the world set up first, since it dereferences team 0. The names run from score0 =
		// 0 to score99 = 99.
		LuaRulesParams::Params& params = teamHandler.Team(0)->modParams;
		for (int i = 0; i < NumParams; ++i) {
			const std::string name = "score" + std::to_string(i);
			params[name] = LuaRulesParams::Param{LuaRulesParams::RULESPARAMLOS_PUBLIC, static_cast<float>(i)};
			plainPairs.emplace_back(name, static_cast<float>(i));
		}
		w.state = std::make_unique<CEngineLuaState>(true);
		w.state->context.fullRead = true;
		w.state->context.readAllyTeam = -2;
		w.state->context.readTeam = -2;
		lua_State* L = w.state->L;
		lua_pushcfunction(L, luaopen_base);
		// Asking for no results drops what luaopen_base returns; the benchmark bodies need its
		// setmetatable.
		lua_call(L, 0, 0);
		lua_newtable(L);
		LuaSyncedRead::PushEntries(L);
		lua_setglobal(L, "Tarnel");
		lua_newtable(L);
		LuaUnitDefs::PushEntries(L);
		lua_setglobal(L, "UnitDefs");
		lua_register(L, "ConstantIndex", ConstantIndex);
		lua_register(L, "PushPlainPairs", PushPlainPairs);
		return w;
	}();
	return world;
}

/// Runs `body` as a function of the count `n` once per iteration.
void RunLoop(benchmark::State& bs, const std::string& body, int n)
{
	tarnel::bench::RunLuaLoop(bs, World().state->L, body, n);
	// An item is one pass of the body's loop: a field read, a built definition or a whole
	// parameter table.
	bs.SetItemsProcessed(bs.iterations() * n);
}

void BM_ConstantIndexRead(benchmark::State& bs)
{
	// The table is empty, so each read of health misses and calls ConstantIndex.
	RunLoop(bs, "local d = setmetatable({}, {__index = ConstantIndex}) local x for i = 1, n do x = d.health end",
	        CallsPerRun);
}
void BM_UnitDefFieldRead(benchmark::State& bs)
{
	RunLoop(bs, "local d = UnitDefs[1] local x for i = 1, n do x = d.health end", CallsPerRun);
}

void BM_UnitDefsBuiltInLua(benchmark::State& bs)
{
	// Each definition costs two tables and three closures; the empty pairs and next functions are
	// shared. `def` is a fresh local per pass, so each proxy's closures return their own index.
	RunLoop(bs,
	        "local t, pairs, next = {}, function() end, function() end\n"
	        "for i = 1, n do\n"
	        "  local def = i\n"
	        "  local p = {pairs = pairs, next = next}\n"
	        "  setmetatable(p, {__index = function() return def end, __newindex = function() return def end,\n"
	        "                   __metatable = function() return def end})\n"
	        "  t[i] = p\n"
	        "end",
	        World().numDefs);
}
void BM_UnitDefsPushed(benchmark::State& bs)
{
	lua_State* L = World().state->L;
	for (auto _ : bs) {
		lua_newtable(L);
		LuaUnitDefs::PushEntries(L);
		// Without the pop the stack would grow by one table per iteration.
		lua_pop(L, 1);
	}
	bs.SetItemsProcessed(bs.iterations() * World().numDefs);
}

void BM_PairsFromVector(benchmark::State& bs)
{
	// Ten calls of 100 pairs each. PushPlainPairs ignores the 0, which matches the team argument
	// of GetTeamRulesParams.
	RunLoop(bs, "local f = PushPlainPairs for i = 1, n do f(0) end", CallsPerRun / 10);
}
void BM_GetTeamRulesParams(benchmark::State& bs)
{
	RunLoop(bs, "local f = Tarnel.GetTeamRulesParams for i = 1, n do f(0) end", CallsPerRun / 10);
}
} // namespace

BENCHMARK(BM_ConstantIndexRead);
BENCHMARK(BM_UnitDefFieldRead);
BENCHMARK(BM_UnitDefsBuiltInLua);
BENCHMARK(BM_UnitDefsPushed);
BENCHMARK(BM_PairsFromVector);
BENCHMARK(BM_GetTeamRulesParams);
