// The synced Lua API's hot calls against plain baselines in the same run:
// GetUnitTeam against a trivial registered C function, GetUnitsInSphere over
// 10,000 units with about 300 candidates against a C++ loop pushing the same
// ids, and GiveOrderToUnit against building the command in C++ and giving it.
#include "Lua/LuaHostTestUtil.h"
#include "../Sim/BenchUnitWorld.h"
#include "LuaBenchLoop.h"
#include "LuaSyncedBenchApi.h"
#include "Records/Command.h"
#include "Sim/Units/CommandAI/CommandAI.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/Units/UnitLoader.h"


#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {
constexpr int MapSquares = 1024;
constexpr int NumUnits = 10000;
constexpr int CallsPerRun = 1000;

constexpr const char* Defs = R"(return {
	WeaponDefs = {noweapon = {}},
	MoveDefs = {{name = 'tank2', footprintX = 2}},
	UnitDefs = {tank = {speed = 30, canMove = true, movementClass = 'tank2', buildCostMetal = 10, health = 100,
		objectName = 'm.q3o'}},
})";

struct SWorld {
	std::unique_ptr<CEngineLuaState> state;
	int firstUnit = -1;
	float3 centre;
};

int Trivial(lua_State* L)
{
	lua_pushnumber(L, 1.0f);
	return 1;
}

SWorld& World()
{
	static SWorld world = [] {
		SWorld w;
		SetUpBenchUnitWorld(MapSquares, 4, NumUnits, Defs);
		RestartBenchUnits();
		// 100 by 100 units, 80 apart: a sphere of radius 780 around the middle holds about 300.
		for (int i = 0; i < NumUnits; ++i) {
			UnitLoadParams p;
			p.unitDef = unitDefHandler->GetUnitDefByName("tank");
			p.pos = float3(40.0f + 80.0f * (i % 100), 20.0f, 40.0f + 80.0f * (i / 100));
			p.teamID = i % 4;
			const CUnit* u = CUnitLoader::GetInstance()->LoadUnit(p);
			if (w.firstUnit < 0 && u != nullptr)
				w.firstUnit = u->id;
		}
		w.centre = float3(4000.0f, 28.0f, 4000.0f);
		w.state = std::make_unique<CEngineLuaState>(true);
		tarnel::bench::GrantAll(w.state->context);
		lua_State* L = w.state->L;
		tarnel::bench::InstallSyncedApi(L);
		lua_register(L, "Trivial", Trivial);
		return w;
	}();
	return world;
}

/// Runs `body` as a function of the loop count once per iteration; `id` names the first unit.
void RunLoop(benchmark::State& bs, const std::string& body)
{
	SWorld& w = World();
	tarnel::bench::RunLuaLoop(bs, w.state->L, "local id = " + std::to_string(w.firstUnit) + " " + body, CallsPerRun);
	bs.SetItemsProcessed(bs.iterations() * CallsPerRun);
}

void BM_TrivialCFunction(benchmark::State& bs)
{
	RunLoop(bs, "local f = Trivial for i = 1, n do f(id) end");
}
void BM_GetUnitTeam(benchmark::State& bs)
{
	RunLoop(bs, "local f = Tarnel.GetUnitTeam for i = 1, n do f(id) end");
}

void BM_SphereIdsInCpp(benchmark::State& bs)
{
	SWorld& w = World();
	lua_State* L = w.state->L;
	for (auto _ : bs) {
		QuadFieldQuery qfq;
		quadField.GetUnitsExact(qfq, w.centre, 780.0f, true);
		lua_createtable(L, static_cast<int>(qfq.units->size()), 0);
		int n = 0;
		for (const CUnit* u : *qfq.units) {
			lua_pushnumber(L, static_cast<float>(u->id));
			lua_rawseti(L, -2, ++n);
		}
		lua_pop(L, 1);
	}
}
void BM_GetUnitsInSphere(benchmark::State& bs)
{
	SWorld& w = World();
	const std::string c = std::to_string(w.centre.x) + ", " + std::to_string(w.centre.y) + ", " + std::to_string(w.centre.z);
	RunLoop(bs, "local f = Tarnel.GetUnitsInSphere for i = 1, n / 100 do f(" + c + ", 780) end");
	bs.SetItemsProcessed(bs.iterations() * CallsPerRun / 100);
}

void BM_GiveCommandInCpp(benchmark::State& bs)
{
	SWorld& w = World();
	CUnit* unit = unitHandler->GetUnit(w.firstUnit);
	for (auto _ : bs) {
		for (int i = 0; i < CallsPerRun; ++i) {
			const Command cmd(5, 16, std::vector<float>{1.0f, 2.0f, 3.0f});
			unit->commandAI->GiveCommand(cmd, -1, true, true);
		}
	}
	bs.SetItemsProcessed(bs.iterations() * CallsPerRun);
}
void BM_GiveOrderToUnit(benchmark::State& bs)
{
	RunLoop(bs, "local f, p, o = Tarnel.GiveOrderToUnit, {1, 2, 3}, {'right'} for i = 1, n do f(id, 5, p, o) end");
}
} // namespace

BENCHMARK(BM_TrivialCFunction);
BENCHMARK(BM_GetUnitTeam);
BENCHMARK(BM_SphereIdsInCpp);
BENCHMARK(BM_GetUnitsInSphere);
BENCHMARK(BM_GiveCommandInCpp);
BENCHMARK(BM_GiveOrderToUnit);
