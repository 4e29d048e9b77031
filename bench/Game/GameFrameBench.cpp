// The simulation frame's own cost: its step list with every step doing
// nothing, and 5,000 idle units through the whole frame beside the same
// handlers called directly in a plain loop (the ratio of the two is the
// frame's overhead). The world is built once by the world's root; units are
// created before timing starts.
#include "BenchUnitWorld.h"
#include "Game/Game.h"
#include "Game/Players/PlayerHandler.h"
#include "LuaHosting/EventHandler.h"
#include "Sim/Path/IPathManager.h"
#include "Sim/Teams/EnvResourceHandler.h"
#include "Sim/Units/Scripts/UnitScriptEngine.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/Units/UnitLoader.h"
#include "Sim/World/GlobalSynced.h"
#include "System/GlobalRNG.h"
#include "System/Log/DefaultFilter.h"
#include "System/Log/ILog.h"
#include "System/Sync/SyncChecker.h"
#include "lib/lua/include/LuaUser.h"

#include <benchmark/benchmark.h>

namespace {
constexpr int MapSquares = 1024;
constexpr int NumUnits = 5000;
constexpr int NumTeams = 8;

constexpr const char* Defs = R"(return {
	WeaponDefs = {noweapon = {}},
	MoveDefs = {{name = 'tank2', footprintX = 2}},
	UnitDefs = {
		tank = {name = 'Tank', health = 300, speed = 30, canMove = true, movementClass = 'tank2',
			footprintX = 1, footprintZ = 1, buildCostMetal = 50, objectName = 'm.q3o'},
	},
})";

class CBenchGame : public CGame {
public:
	CBenchGame() : CGame(SCallerWorld{}) {}
};

void SetUpWorld()
{
	static const bool ready = [] {
		// The checksum line of every 30th frame would time the log.
		log_filter_global_setMinLevel(LOG_LEVEL_WARNING);
		SetUpBenchUnitWorld(MapSquares, NumTeams, 2000, Defs);
		return true;
	}();
	(void)ready;
}

void SpawnIdleUnits()
{
	SetUpWorld();
	gsRNG.SetSeed(5, true);
	gs->frameNum = 0;
	RestartBenchUnits();
	const UnitDef* tank = unitDefHandler->GetUnitDefByName("tank");
	for (int i = 0; i < NumUnits; ++i) {
		UnitLoadParams p;
		p.unitDef = tank;
		p.pos = float3(40.0f + (i % 100) * 80.0f, 20.0f, 40.0f + (i / 100) * 80.0f);
		p.teamID = i % NumTeams;
		CUnitLoader::GetInstance()->LoadUnit(p);
	}
}

void BM_EmptySimFrame(benchmark::State& state)
{
	SetUpWorld();
	CBenchGame game;
	for (SSimFrameStep& step : game.simFrameSteps)
		step.run = [](CGame&) {};
	for (auto _ : state)
		game.SimFrame();
	state.counters["steps"] = static_cast<double>(game.simFrameSteps.size());
}
BENCHMARK(BM_EmptySimFrame)->Unit(benchmark::kMicrosecond);

void BM_IdleUnitsSimFrame(benchmark::State& state)
{
	SpawnIdleUnits();
	CBenchGame game;
	for (auto _ : state)
		game.SimFrame();
	state.counters["units"] = static_cast<double>(unitHandler->GetActiveUnits().size());
}
BENCHMARK(BM_IdleUnitsSimFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

/// The baseline: what the frame calls on this world, one call after another.
void BM_IdleUnitsDirectHandlers(benchmark::State& state)
{
	SpawnIdleUnits();
	for (auto _ : state) {
		++gs->frameNum;
		CSyncChecker::NewGameFrame();
		tarnel_lua_alloc_update_stats(static_cast<int>((gs->frameNum % 30) == 0));
		unitHandler->UpdatePreFrame();
		eventHandler.CollectGarbage(false);
		eventHandler.GameFrame(gs->frameNum);
		readMap->Update();
		unitHandler->Update();
		pathManager->Update();
		if (unitScriptEngine != nullptr)
			unitScriptEngine->Tick(33);
		unitHandler->UpdatePostAnimation();
		envResHandler.Update();
		teamHandler.GameFrame(gs->frameNum);
		playerHandler.GameFrame(gs->frameNum);
		eventHandler.GameFramePost(gs->frameNum);
	}
	state.counters["units"] = static_cast<double>(unitHandler->GetActiveUnits().size());
}
BENCHMARK(BM_IdleUnitsDirectHandlers)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
