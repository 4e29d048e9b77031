// The synced API's unit reads and tuning against plain baselines in the same
// run: GetUnitPosition of an enemy seen on radar only (radar error applied)
// against a C function pushing three constants, MoveCtrl.SetPosition for 1,000
// scripted units (one frame's worth per iteration), and SetUnitWeaponState with
// a five-key table against a C function walking that table with lua_next.
#include "Lua/LuaHostTestUtil.h"
#include "../BenchSmoke.h"
#include "LuaBenchLoop.h"
#include "LuaSyncedBenchApi.h"
#include "../Sim/BenchUnitWorld.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/Units/UnitLoader.h"


#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {
// The first World() call places a grid of team 0 tanks and one team 1 tank, marks that one as a
// radar contact of ally team 0, and publishes the ids to Lua as OWN and ENEMY. The Lua state acts
// as team 0, so the API calls tune its own units and read the enemy through radar. The benchmarks
// share this world, and units that one of them puts under MoveCtrl are not released afterwards.
constexpr int MapSquares = 512;
constexpr int CallsPerRun = 1000;

int ScriptedUnits()
{
	return tarnel::bench::Size(1000, 20);
}

constexpr const char* Defs = R"(return {
	WeaponDefs = {noweapon = {}, gun = {range = 300}},
	MoveDefs = {{name = 'tank2', footprintX = 2}},
	UnitDefs = {tank = {speed = 30, canMove = true, movementClass = 'tank2', buildCostMetal = 10, health = 100,
		objectName = 'm.q3o', weapons = {'gun'}}},
})";

struct SWorld {
	std::unique_ptr<CEngineLuaState> state;
	std::vector<int> own;
	int enemy = -1;
};

int ThreeConstants(lua_State* L)
{
	lua_pushnumber(L, 1.0f);
	lua_pushnumber(L, 2.0f);
	lua_pushnumber(L, 3.0f);
	return 3;
}

int WalkTable(lua_State* L)
{
	int n = 0;
	// Index 3 is the table in f(u, 1, t). Popping just the value leaves the key that lua_next
	// needs for its next step; the five numeric values give n = 5.
	for (lua_pushnil(L); lua_next(L, 3) != 0; lua_pop(L, 1))
		n += lua_isnumber(L, -1);
	lua_pushnumber(L, static_cast<float>(n));
	return 1;
}

int LoadTank(float x, float z, int team)
{
	UnitLoadParams p;
	p.unitDef = unitDefHandler->GetUnitDefByName("tank");
	p.pos = float3(x, 20.0f, z);
	p.teamID = team;
	const CUnit* u = CUnitLoader::GetInstance()->LoadUnit(p);
	return (u != nullptr) ? u->id : -1;
}

SWorld& World()
{
	static SWorld world = [] {
		SWorld w;
		SetUpBenchUnitWorld(MapSquares, 2, ScriptedUnits() + 10, Defs);
		RestartBenchUnits();
		// Rows of 50, 60 apart: index 51 lands at x = 100, z = 100. A thousand units reach x =
		// 2980, z = 1180, clear of the enemy at 3000, 3000.
		for (int i = 0; i < ScriptedUnits(); ++i)
			w.own.push_back(LoadTank(40.0f + 60.0f * (i % 50), 40.0f + 60.0f * (i / 50), 0));
		w.enemy = LoadTank(3000.0f, 3000.0f, 1);
		// Ally team 0 sees the enemy on radar only, with an error vector of its own.
		CUnit* enemy = unitHandler->GetUnit(w.enemy);
		enemy->StoreLosStatus(0, CUnit::LOS_INRADAR);
		enemy->SetPosErrorParams(float3(1.0f, 0.5f, -1.0f), enemy->GetPosErrorDelta());
		// Bit 0 of the first word is ally team 0; the OR leaves the other bits as they were.
		enemy->posErrorMask[0] |= 1u;

		w.state = std::make_unique<CEngineLuaState>(true);
		// GrantAll is not used here, since the radar-only read depends on reading as ally team 0.
		luaContextData& c = w.state->context;
		c.ctrlTeam = 0;
		c.readTeam = 0;
		c.readAllyTeam = 0;
		lua_State* L = w.state->L;
		tarnel::bench::InstallSyncedApi(L);
		lua_register(L, "ThreeConstants", ThreeConstants);
		lua_register(L, "WalkTable", WalkTable);
		lua_createtable(L, static_cast<int>(w.own.size()), 0);
		for (size_t i = 0; i < w.own.size(); ++i) {
			lua_pushnumber(L, static_cast<float>(w.own[i]));
			// Lua lists start at 1, which ipairs and # over OWN rely on.
			lua_rawseti(L, -2, static_cast<int>(i + 1));
		}
		lua_setglobal(L, "OWN");
		lua_pushnumber(L, static_cast<float>(w.enemy));
		lua_setglobal(L, "ENEMY");
		return w;
	}();
	return world;
}

/// Runs `body` as a function of the loop count once per iteration.
void RunLoop(benchmark::State& bs, const std::string& body, int itemsPerRun)
{
	// The body gets CallsPerRun as n in any case; itemsPerRun differs where a body loops over OWN
	// instead.
	tarnel::bench::RunLuaLoop(bs, World().state->L, body, CallsPerRun);
	bs.SetItemsProcessed(bs.iterations() * itemsPerRun);
}

void BM_ThreeConstants(benchmark::State& bs)
{
	RunLoop(bs, "local f = ThreeConstants for i = 1, n do f(ENEMY) end", CallsPerRun);
}
void BM_GetUnitPositionRadarOnly(benchmark::State& bs)
{
	RunLoop(bs, "local f = Tarnel.GetUnitPosition for i = 1, n do f(ENEMY) end", CallsPerRun);
}

void BM_MoveCtrlSetPositionFrame(benchmark::State& bs)
{
	// The library may call this function several times while it settles the iteration count. The
	// static enables the units once and also remembers a failure, so later calls skip as well.
	static const bool enabled = [] {
		lua_State* L = World().state->L;
		return luaL_dostring(L, "for _, id in ipairs(OWN) do Tarnel.MoveCtrl.Enable(id) end") == 0;
	}();
	if (!enabled) {
		bs.SkipWithError("MoveCtrl.Enable failed");
		return;
	}
	RunLoop(bs,
	        "local set, own = Tarnel.MoveCtrl.SetPosition, OWN for i = 1, #own do "
	        "set(own[i], 40 + (i % 50) * 60, 25, 40 + (i % 7) * 60) end",
	        ScriptedUnits());
}

void BM_WalkFiveKeyTable(benchmark::State& bs)
{
	RunLoop(bs,
	        "local f, u, t = WalkTable, OWN[1], {reloadTime = 1, range = 300, burst = 2, burstRate = 0.1, "
	        "projectiles = 1} for i = 1, n do f(u, 1, t) end",
	        CallsPerRun);
}
void BM_SetUnitWeaponStateFiveKeys(benchmark::State& bs)
{
	// OWN[1] is a team 0 unit, which the context may control, and the gun in Defs gives it a
	// weapon to set.
	RunLoop(bs,
	        "local f, u, t = Tarnel.SetUnitWeaponState, OWN[1], {reloadTime = 1, range = 300, burst = 2, "
	        "burstRate = 0.1, projectiles = 1} for i = 1, n do f(u, 1, t) end",
	        CallsPerRun);
}
} // namespace

BENCHMARK(BM_ThreeConstants);
BENCHMARK(BM_GetUnitPositionRadarOnly);
BENCHMARK(BM_MoveCtrlSetPositionFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkFiveKeyTable);
BENCHMARK(BM_SetUnitWeaponStateFiveKeys);
