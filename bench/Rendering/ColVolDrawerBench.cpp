// The collision-volume overlay over 5,000 units in view: the shapes of every
// unit collected as a frame collects them and handed over in drawing order
// with their matrices to a recorder that stands for the shape drawer, beside a
// plain loop that computes each unit's transform once. The figure is the ratio
// of the two times.
#include "../Sim/BenchUnitWorld.h"
#include "Rendering/DebugColVolDrawer.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDefHandler.h"
#include "Sim/Units/UnitLoader.h"
#include "System/TarnelMath.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {
constexpr int MapSquares = 512;
constexpr int NumUnits = 5000;

constexpr const char* Defs = R"(return {
	WeaponDefs = {gun = {range = 300}},
	MoveDefs = {{name = 'tank2', footprintX = 2}},
	UnitDefs = {
		tank = {health = 300, speed = 30, canMove = true, movementClass = 'tank2', footprintX = 2, footprintZ = 2,
			buildCostMetal = 50, objectName = 'm.q3o', weapons = {'gun'}},
	},
})";

std::vector<const CUnit*>& Units()
{
	static std::vector<const CUnit*> units = [] {
		TarnelMath::Init();
		SetUpBenchUnitWorld(MapSquares, 2, NumUnits, Defs);
		RestartBenchUnits();
		std::vector<const CUnit*> made;
		for (int i = 0; i < NumUnits; ++i) {
			UnitLoadParams p;
			p.unitDef = unitDefHandler->GetUnitDefByName("tank");
			p.pos = float3(100.0f + 40.0f * float(i % 90), 20.0f, 100.0f + 40.0f * float(i / 90));
			p.teamID = 0;
			if (const CUnit* u = CUnitLoader::GetInstance()->LoadUnit(p); u != nullptr)
				made.push_back(u);
		}
		return made;
	}();
	return units;
}

void BM_ColVolShapes(benchmark::State& state)
{
	const std::vector<const CUnit*>& units = Units();
	DebugColVolDrawer::SContext context;
	context.view.spectatingFullView = true;
	DebugColVolDrawer::SFrameShapes shapes;
	for (auto _ : state) {
		shapes.clear();
		DebugColVolDrawer::CollectUnits(units, context, shapes);
		// what the shape drawer's calls take: the matrix and the colour of each draw
		DebugColVolDrawer::ForEachDraw(
		    shapes, [](DebugColVolDrawer::SShape::Kind, const CMatrix44f& world, const float4& colour, bool) {
			    benchmark::DoNotOptimize(world);
			    benchmark::DoNotOptimize(colour);
		    });
	}
	state.counters["shapes"] = double(shapes.size());
}
BENCHMARK(BM_ColVolShapes)->Unit(benchmark::kMicrosecond);

void BM_TransformOnce(benchmark::State& state)
{
	const std::vector<const CUnit*>& units = Units();
	for (auto _ : state) {
		float sum = 0.0f;
		for (const CUnit* u : units)
			sum += u->GetTransformMatrix().m[12];
		benchmark::DoNotOptimize(sum);
	}
}
BENCHMARK(BM_TransformOnce)->Unit(benchmark::kMicrosecond);
} // namespace
