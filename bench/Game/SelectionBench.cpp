// The selection's hot paths. A drag front over 2,000 units of four kinds
// through the network-order code beside the same move given to the same units
// one by one (the every-unit path; budget 5x), and the select command
// "AllMap+_Builder_Idle+_ClearSelection_SelectAll+" over 5,000 own units
// beside a hand-written loop with the same tests (budget 2x).
#include "../Sim/BenchUnitWorld.h"
#include "Interface/SelectedUnitsHandler.h"
#include "Interface/SelectionKeyHandler.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "World/SimWorld.h"
#include "Sim/Units/CommandAI/CommandAI.h"
#include "Sim/Units/CommandAI/NetSelections.h"
#include "Sim/Units/CommandAI/SelectedUnitsHandlerAI.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitDefHandler.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/Units/UnitLoader.h"
#include "System/TarnelMath.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {
constexpr int MapSquares = 512;
constexpr int FrontUnits = 2000;
constexpr int SelectUnits = 5000;

constexpr const char* Defs = R"(return {
	WeaponDefs = {noweapon = {}, gun = {range = 300}, cannon = {range = 600}},
	MoveDefs = {{name = 'tank2', footprintX = 2}},
	UnitDefs = {
		tank = {health = 300, speed = 30, canMove = true, movementClass = 'tank2', footprintX = 2, footprintZ = 2,
			buildCostMetal = 50, objectName = 'm.q3o', weapons = {'gun'}},
		gunner = {health = 500, speed = 20, canMove = true, movementClass = 'tank2', footprintX = 2, footprintZ = 2,
			buildCostMetal = 90, objectName = 'm.q3o', weapons = {'cannon'}},
		scout = {health = 80, speed = 60, canMove = true, movementClass = 'tank2', footprintX = 1, footprintZ = 1,
			buildCostMetal = 20, objectName = 'm.q3o'},
		worker = {health = 200, speed = 25, canMove = true, movementClass = 'tank2', builder = true, workerTime = 10,
			buildDistance = 100, footprintX = 2, footprintZ = 2, buildCostMetal = 40, objectName = 'm.q3o'},
	},
})";

/// The table of the benchmark's one player, who plays and orders team 0.
const INetOrderPlayers& OnePlayer()
{
	struct SOnePlayer : INetOrderPlayers {
		int NumPlayers() const override { return 1; }
		int TeamOf(int) const override { return 0; }
		bool ControlsTeam(int player, int team) const override { return player == 0 && team == 0; }
	};
	static const SOnePlayer table;
	return table;
}

std::vector<int>& Units()
{
	static std::vector<int> ids = [] {
		TarnelMath::Init();
		SetUpBenchUnitWorld(MapSquares, 2, SelectUnits, Defs);
		RestartBenchUnits();
		netSelections.SetPlayers(&OnePlayer());
		gu->myPlayerNum = 0;
		gu->myTeam = 0;
		gu->myAllyTeam = 0;
		const char* kinds[] = {"tank", "gunner", "scout", "worker"};
		std::vector<int> made;
		for (int i = 0; i < SelectUnits; ++i) {
			UnitLoadParams p;
			p.unitDef = unitDefHandler->GetUnitDefByName(kinds[i % 4]);
			p.pos = float3(100.0f + 40.0f * (i % 90), 20.0f, 100.0f + 40.0f * (i / 90));
			p.teamID = 0;
			if (CUnit* u = CUnitLoader::GetInstance()->LoadUnit(p); u != nullptr)
				made.push_back(u->id);
		}
		return made;
	}();
	return ids;
}

/// A drag line across the map's middle: half of it 2,040 world units, long enough for a
/// formation of 2,000 (shorter than the unit count + 33 it would be the every-unit path).
Command FrontMove()
{
	Command c(CMD_MOVE, 0);
	c.PushPos(float3(2050.0f, 20.0f, 2000.0f));
	c.PushPos(float3(10.0f, 20.0f, 2000.0f));
	return c;
}

void BM_DragFront(benchmark::State& state)
{
	const std::vector<int> ids(Units().begin(), Units().begin() + FrontUnits);
	for (auto _ : state) {
		Command c = FrontMove();
		benchmark::DoNotOptimize(selectedUnitsAI.GiveCommandNet(c, 0, ids, OnePlayer()));
	}
	state.SetItemsProcessed(state.iterations() * FrontUnits);
}
BENCHMARK(BM_DragFront)->Unit(benchmark::kMillisecond);

void BM_DragFrontEveryUnit(benchmark::State& state)
{
	const std::vector<int> ids(Units().begin(), Units().begin() + FrontUnits);
	for (auto _ : state) {
		const Command c = FrontMove();
		for (const int id : ids)
			unitHandler->GetUnit(id)->commandAI->GiveCommand(c, 0, true, false);
	}
	state.SetItemsProcessed(state.iterations() * FrontUnits);
}
BENCHMARK(BM_DragFrontEveryUnit)->Unit(benchmark::kMillisecond);

void BM_SelectIdleBuilders(benchmark::State& state)
{
	Units();
	for (auto _ : state)
		SelectionKeys().DoSelection("AllMap+_Builder_Idle+_ClearSelection_SelectAll+");
	benchmark::DoNotOptimize(selectedUnitsHandler.selectedUnits.size());
	state.SetItemsProcessed(state.iterations() * SelectUnits);
}
BENCHMARK(BM_SelectIdleBuilders)->Unit(benchmark::kMicrosecond);

void BM_SelectIdleBuildersByHand(benchmark::State& state)
{
	Units();
	std::vector<CUnit*> candidates;
	for (auto _ : state) {
		candidates = unitHandler->GetUnitsByTeamAndDef(0, 0);
		std::erase_if(candidates,
		              [](const CUnit* u) { return !u->unitDef->IsBuilderUnit() || !u->commandAI->commandQue.empty(); });
		selectedUnitsHandler.ClearSelected();
		for (CUnit* u : candidates)
			selectedUnitsHandler.AddUnit(u);
	}
	benchmark::DoNotOptimize(selectedUnitsHandler.selectedUnits.size());
	state.SetItemsProcessed(state.iterations() * SelectUnits);
}
BENCHMARK(BM_SelectIdleBuildersByHand)->Unit(benchmark::kMicrosecond);
} // namespace
