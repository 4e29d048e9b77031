// An interface order to 1,000 units, GiveOrderToUnitArray, against a bare C
// function that walks the same array with lua_next and packs the same
// AI-commands message, in the same run. Both messages are dropped where the
// client connection would take them.
#include "Lua/LuaHostTestUtil.h"
#include "../Sim/BenchUnitWorld.h"
#include "LuaBenchLoop.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "LuaUnsynced/LuaUnsyncedCtrl.h"
#include "Net/Protocol/AICommandsPacker.h"
#include "Records/Command.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/Units/UnitLoader.h"
#include "Sim/World/GlobalSynced.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {
constexpr int MapSquares = 512;
constexpr int NumUnits = 1000;
constexpr int CallsPerRun = 10;

constexpr const char* Defs = R"(return {
	WeaponDefs = {noweapon = {}},
	MoveDefs = {{name = 'tank2', footprintX = 2}},
	UnitDefs = {tank = {speed = 30, canMove = true, movementClass = 'tank2', buildCostMetal = 10, health = 100,
		objectName = 'm.q3o'}},
})";

// Running total across both benchmarks: the baseline and the send hook each add a packet's length
// here and do nothing more with it.
std::size_t sentBytes = 0;

// The Lua state and the unit ids as the inside of a table constructor, such as "4,5,6,"; Lua
// accepts the trailing comma.
struct SWorld {
	std::unique_ptr<CEngineLuaState> state;
	std::string idList;
};

// The baseline: the same walk of the array, the same command read and the same packing.
int BareOrderToUnitArray(lua_State* L)
{
	std::vector<std::int16_t> ids;
	// lua_next needs the previous key on top of the stack, so each round pops only the value; the
	// last lua_next pops the key itself.
	for (lua_pushnil(L); lua_next(L, 1) != 0; lua_pop(L, 1))
		ids.push_back(static_cast<std::int16_t>(lua_tointeger(L, -1)));
	// Called as f(ids, 10, 7, 0), this reads 10 as the command and 7 as its one parameter; the
	// fourth argument is ignored.
	const Command c(static_cast<int>(lua_tointeger(L, 2)), 0, static_cast<float>(lua_tonumber(L, 3)));
	const auto packet = netcode::PackAICommands(0, 255, false, ids, {c});
	sentBytes += packet->length;
	lua_pushboolean(L, true);
	return 1;
}

// Built on the first call and then shared, so both benchmarks order the same units through the
// same Lua state.
SWorld& World()
{
	static SWorld world = [] {
		SWorld w;
		SetUpBenchUnitWorld(MapSquares, 1, NumUnits, Defs);
		RestartBenchUnits();
		for (int i = 0; i < NumUnits; ++i) {
			UnitLoadParams p;
			p.unitDef = unitDefHandler->GetUnitDefByName("tank");
			// Integer arithmetic lays out rows of 50, 40 apart: unit 999 has column 49 and row 19,
			// so x = 2000 and z = 800.
			p.pos = float3(40.0f + 40.0f * (i % 50), 20.0f, 40.0f + 40.0f * (i / 50));
			p.teamID = 0;
			// Only units that did load are listed.
			if (const CUnit* u = CUnitLoader::GetInstance()->LoadUnit(p); u != nullptr)
				w.idList += std::to_string(u->id) + ",";
		}
		gs->frameNum = 0;
		gu->myTeam = 0;
		gu->spectating = false;
		SLuaLocalPlayerHooks hooks;
		// The packet is released when the lambda returns, unless the caller still holds it.
		hooks.send = [](std::shared_ptr<const netcode::RawPacket> packet) { sentBytes += packet->length; };
		InstallHooks(hooks);
		w.state = std::make_unique<CEngineLuaState>(false);
		w.state->context.ctrlTeam = 0;
		lua_State* L = w.state->L;
		lua_newtable(L);
		LuaUnsyncedCtrl::PushEntries(L);
		lua_setglobal(L, "Tarnel");
		lua_register(L, "BareOrderToUnitArray", BareOrderToUnitArray);
		return w;
	}();
	return world;
}

void RunLoop(benchmark::State& bs, const char* function)
{
	SWorld& w = World();
	// The function and the id table become locals before the loop, so the n calls share one lookup
	// and one table.
	tarnel::bench::RunLuaLoop(bs, w.state->L,
	                          "local f, ids = " + std::string(function) + ", {" + w.idList +
	                              "} for i = 1, n do f(ids, 10, 7, 0) end",
	                          CallsPerRun);
	// An item is one call, an order to the whole list, not one unit.
	bs.SetItemsProcessed(bs.iterations() * CallsPerRun);
}

void BM_BareOrderToUnitArray(benchmark::State& bs)
{
	RunLoop(bs, "BareOrderToUnitArray");
}
void BM_GiveOrderToUnitArray(benchmark::State& bs)
{
	RunLoop(bs, "Tarnel.GiveOrderToUnitArray");
}
} // namespace

BENCHMARK(BM_BareOrderToUnitArray);
BENCHMARK(BM_GiveOrderToUnitArray);
