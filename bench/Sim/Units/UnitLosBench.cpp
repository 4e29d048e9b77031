// The sight entries of 10,000 idle units of 16 ally teams with sight and radar,
// their sensors stamped on a flat 1024² map: the unit handler's pass on one thread
// against a plain loop that asks the line-of-sight handler for each ally team of
// each unit (what the pass computed per ally team before). Nothing changes in the
// timed frames, as in most frames of a game.
#include "BenchUnitWorld.h"
#include "Sim/Sight/LosHandler.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/Units/UnitLoader.h"
#include "System/GlobalRNG.h"
#include "System/Threading/ThreadPool.h"

#include <benchmark/benchmark.h>

namespace {
constexpr int MapSquares = 1024;
constexpr int NumUnits = 10000;
constexpr int NumAllyTeams = 16;

constexpr const char* Defs = R"(return {
	WeaponDefs = {},
	MoveDefs = {{name = 'tank2', footprintX = 2}},
	UnitDefs = {
		scout = {name = 'Scout', health = 300, speed = 30, canMove = true, movementClass = 'tank2',
			footprintX = 1, footprintZ = 1, buildCostMetal = 50, objectName = 'm.q3o',
			sightDistance = 100, radarDistance = 400},
	},
})";

/// The units, made once and settled: their sensors stamped and their entries set.
void SetUpUnits()
{
	static const bool ready = [] {
		SetUpBenchUnitWorld(MapSquares, NumAllyTeams, 2000, Defs, SimServices({ESimService::Sight}));
		ThreadPool::SetThreadCount(1);
		gsRNG.SetSeed(99, true);
		RestartBenchUnits();
		const UnitDef* scout = unitDefHandler->GetUnitDefByName("scout");
		for (int i = 0; i < NumUnits; ++i) {
			UnitLoadParams p;
			p.unitDef = scout;
			p.pos = float3(40.0f + (i % 100) * 80.0f, 20.0f, 40.0f + (i / 100) * 80.0f);
			p.teamID = i % NumAllyTeams;
			p.beingBuilt = false;
			// Radars sense only while switched on.
			CUnitLoader::GetInstance()->LoadUnit(p)->activated = true;
		}
		for (int frame = 0; frame < 3; ++frame) {
			losHandler->Update();
			unitHandler->UpdateUnitLosStates();
		}
		return true;
	}();
	(void)ready;
}

/// How many entries show the unit in sight, on radar only, or not at all: the world is
/// meant to take both the sight and the radar tests.
void CountEntries(benchmark::State& state)
{
	int inLos = 0;
	int radarOnly = 0;
	for (const CUnit* u : unitHandler->GetActiveUnits()) {
		for (int a = 0; a < NumAllyTeams; ++a) {
			const uint8_t entry = u->losStatus[a];
			if (entry >= CUnit::LOS_ALL_MASK_BITS)
				continue;
			inLos += (entry & CUnit::LOS_INLOS) != 0;
			radarOnly += (entry & (CUnit::LOS_INLOS | CUnit::LOS_INRADAR)) == CUnit::LOS_INRADAR;
		}
	}
	state.counters["inLos"] = inLos;
	state.counters["radarOnly"] = radarOnly;
}

void BM_UnitSightEntries(benchmark::State& state)
{
	SetUpUnits();
	for (auto _ : state)
		unitHandler->UpdateUnitLosStates();
	CountEntries(state);
}
BENCHMARK(BM_UnitSightEntries)->Unit(benchmark::kMicrosecond);

void BM_UnitSightEntriesPerAllyTeamBaseline(benchmark::State& state)
{
	SetUpUnits();
	for (auto _ : state) {
		int changes = 0;
		for (const CUnit* u : unitHandler->GetActiveUnits()) {
			for (int a = 0; a < NumAllyTeams; ++a) {
				const uint8_t entry = u->losStatus[a];
				if (entry < CUnit::LOS_ALL_MASK_BITS && u->CalcLosStatus(a) != entry)
					++changes;
			}
		}
		benchmark::DoNotOptimize(changes);
	}
}
BENCHMARK(BM_UnitSightEntriesPerAllyTeamBaseline)->Unit(benchmark::kMicrosecond);

} // namespace
