// The AI callback functions that plug-ins call most, each beside a plain form of
// the same work in the same run: a unit position through the C function pointer
// a plug-in holds against a direct (out-of-line) call of the AI's own view, for
// 5,000 units; the enemy list over 32,000 units in sight against a plain loop
// applying the same predicate; and the height map copy against memcpy.
#include "../Sim/BenchUnitWorld.h"
#include "BenchSmoke.h"
#include "ExternalAI/AICallback.h"
#include "ExternalAI/AIUnitVisibility.h"
#include "ExternalAI/SkirmishAICallback.h"
#include "Map/ReadMap.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/Units/UnitLoader.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {
constexpr int AIId = 0;

constexpr const char* Defs = R"(return {
	WeaponDefs = {},
	MoveDefs = {{name = 'tank2', footprintX = 2}},
	UnitDefs = {
		tank = {name = 'Tank', health = 300, speed = 30, canMove = true, movementClass = 'tank2',
			footprintX = 1, footprintZ = 1, buildCostMetal = 50, objectName = 'm.q3o'},
	},
})";

int NumOwnUnits()
{
	return tarnel::bench::Size(5000, 50);
}
int NumEnemyUnits()
{
	return tarnel::bench::Size(32000, 200);
}

/// The AI plays team 0; team 1's units are all in its line of sight.
void SetUpWorld()
{
	// The static initialiser runs once per process, so whichever benchmark comes first builds the
	// world and the others share it; the cost falls outside the timed loops.
	static const bool ready = [] {
		SetUpBenchUnitWorld(1024, 2, 40000, Defs);
		RestartBenchUnits();
		const UnitDef* tank = unitDefHandler->GetUnitDefByName("tank");
		const int total = NumOwnUnits() + NumEnemyUnits();
		for (int i = 0; i < total; ++i) {
			UnitLoadParams p;
			p.unitDef = tank;
			// A grid of 400 units to a row, 20 apart: unit 405 is column 5 of row 1, at x = 120, z
			// = 40. The 250 units of a smoke run stay in the first row.
			p.pos = float3(20.0f + (i % 400) * 20.0f, 20.0f, 20.0f + (i / 400) * 20.0f);
			p.teamID = (i < NumOwnUnits()) ? 0 : 1;
			p.beingBuilt = false;
			CUnit* unit = CUnitLoader::GetInstance()->LoadUnit(p);
			// Sight is written straight into the unit, so the enemy benchmarks need no
			// line-of-sight update to have run first.
			if (unit != nullptr && p.teamID == 1)
				unit->StoreLosStatus(0, CUnit::LOS_INLOS);
		}
		return skirmishAiCallback_BindSlot(AIId, 0);
	}();
	(void)ready;
}

std::vector<int> OwnUnitIds()
{
	// Ids come from the units that really exist, so one that failed to load is neither queried nor
	// counted as an item.
	std::vector<int> ids;
	for (const CUnit* unit : unitHandler->GetActiveUnits()) {
		if (unit->team == 0)
			ids.push_back(unit->id);
	}
	return ids;
}

void BM_UnitPosThroughPluginPointer(benchmark::State& state)
{
	SetUpWorld();
	const std::vector<int> ids = OwnUnitIds();
	// as a plug-in holds it: a pointer the compiler cannot see through
	void (*volatile getPos)(int, int, float*) = skirmishAiCallback_Unit_getPos;
	float pos[3];
	for (auto _ : state) {
		for (const int id : ids) {
			getPos(AIId, id, pos);
			benchmark::DoNotOptimize(pos);
		}
	}
	// One item is one position query: 400 passes over 5,000 units make 2,000,000 items.
	state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(ids.size()));
}
// Iterations runs during static registration, so the smoke setting has to be in the environment
// before the program starts.
BENCHMARK(BM_UnitPosThroughPluginPointer)->Iterations(tarnel::bench::Iterations(400));

void BM_UnitPosDirectCall(benchmark::State& state)
{
	SetUpWorld();
	const std::vector<int> ids = OwnUnitIds();
	// Fetched once, outside the loop, so finding the AI's view is not part of the timed call; the
	// plug-in form passes the AI id on each call instead.
	const CAICallback* own = skirmishAiCallback_GetLegacyCallback(AIId);
	for (auto _ : state) {
		for (const int id : ids) {
			float3 pos = own->GetUnitPos(id);
			benchmark::DoNotOptimize(pos);
		}
	}
	state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(ids.size()));
}
BENCHMARK(BM_UnitPosDirectCall)->Iterations(tarnel::bench::Iterations(400));

void BM_EnemyUnits(benchmark::State& state)
{
	SetUpWorld();
	// Room for every enemy that set-up creates, so the size limit never cuts the list short;
	// allocated before timing starts.
	std::vector<int> ids(NumEnemyUnits());
	int (*volatile getEnemies)(int, int*, int) = skirmishAiCallback_getEnemyUnits;
	for (auto _ : state)
		benchmark::DoNotOptimize(getEnemies(AIId, ids.data(), static_cast<int>(ids.size())));
	// Counts all active units, own ones included, as the plain loop does, so the two rates compare
	// directly: 37,000 items a pass when every unit loads.
	state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(unitHandler->GetActiveUnits().size()));
}
BENCHMARK(BM_EnemyUnits)->Iterations(tarnel::bench::Iterations(200));

void BM_EnemyUnitsPlainLoop(benchmark::State& state)
{
	SetUpWorld();
	std::vector<int> ids(NumEnemyUnits());
	for (auto _ : state) {
		int count = 0;
		for (const CUnit* unit : unitHandler->GetActiveUnits()) {
			// The room check comes first, so a full buffer is never written past and the
			// visibility test is skipped from then on, though the scan still runs to the end.
			if (count < static_cast<int>(ids.size()) && AIUnitVisibility::IsEnemyAndInLos(*unit, 0))
				ids[count++] = unit->id;
		}
		benchmark::DoNotOptimize(count);
	}
	state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(unitHandler->GetActiveUnits().size()));
}
BENCHMARK(BM_EnemyUnitsPlainLoop)->Iterations(tarnel::bench::Iterations(200));

void BM_HeightMap(benchmark::State& state)
{
	SetUpWorld();
	// Widening one factor first makes the multiplication run in size_t rather than int.
	std::vector<float> heights(static_cast<size_t>(mapDims.mapx) * mapDims.mapy);
	int (*volatile getHeights)(int, float*, int) = skirmishAiCallback_Map_getHeightMap;
	for (auto _ : state) {
		benchmark::DoNotOptimize(getHeights(AIId, heights.data(), static_cast<int>(heights.size())));
		// Makes the compiler assume that memory is read here, so the copied heights count as used
		// on each pass.
		benchmark::ClobberMemory();
	}
	state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(heights.size() * sizeof(float)));
}
BENCHMARK(BM_HeightMap)->Iterations(tarnel::bench::Iterations(300));

void BM_HeightMapMemcpy(benchmark::State& state)
{
	SetUpWorld();
	std::vector<float> heights(static_cast<size_t>(mapDims.mapx) * mapDims.mapy);
	// The source is looked up once, leaving only the copy in the loop: a baseline that shows what
	// the callback adds to moving the same number of bytes.
	const float* source = readMap->GetCenterHeightMapSynced();
	for (auto _ : state) {
		std::memcpy(heights.data(), source, heights.size() * sizeof(float));
		benchmark::ClobberMemory();
	}
	state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(heights.size() * sizeof(float)));
}
BENCHMARK(BM_HeightMapMemcpy)->Iterations(tarnel::bench::Iterations(300));
} // namespace
