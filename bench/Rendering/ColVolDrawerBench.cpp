// The collision-volume overlay over 5,000 units in view: the shapes of every
// unit collected as a frame collects them into the instance records that the
// shape drawer uploads as they are (each object's matrix once, each volume and
// marker under it), beside a plain loop that reads what the shapes are made of:
// each unit's transform and visibility fields, its two volumes, its weapons'
// points and its hit frame, summed. The figure is the ratio of the two times (a
// unit's shapes need some fifteen cache lines of it and its weapons, which the
// plain read pays too). The loop that computes only each unit's transform, three
// of those lines, is kept beside them for comparison.
#include "../Sim/BenchUnitWorld.h"
#include "Rendering/DebugColVolDrawer.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDefHandler.h"
#include "Sim/Units/UnitLoader.h"
#include "Sim/Weapons/Weapon.h"
#include "Sim/World/CollisionVolume.h"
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
		// what the shape drawer uploads: the records themselves
		benchmark::DoNotOptimize(shapes.objects.data());
		benchmark::DoNotOptimize(shapes.volumes.data());
		benchmark::DoNotOptimize(shapes.markers.data());
		benchmark::DoNotOptimize(shapes.runs.data());
		benchmark::ClobberMemory();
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

float VolumeSum(const CollisionVolume& v)
{
	const float3 s = v.GetScales() + v.GetHScales() + v.GetOffsets();
	return s.x + s.y + s.z + float(v.GetVolumeType() + v.GetPrimaryAxis()) + (v.IgnoreHits() ? 1.0f : 0.0f) +
	       v.GetBoundingRadius();
}

void BM_ReadShapeFields(benchmark::State& state)
{
	const std::vector<const CUnit*>& units = Units();
	for (auto _ : state) {
		float sum = 0.0f;
		for (const CUnit* u : units) {
			const CMatrix44f m = u->GetTransformMatrix();
			sum += m.m[12] + float(u->physicalState) + u->CSolidObject::GetDrawRadius() + u->radius;
			sum += u->midPos.x + u->aimPos.y + u->relMidPos.z + u->relAimPos.x;
			sum += VolumeSum(u->selectionVolume) + VolumeSum(u->collisionVolume);
			sum += float(u->lastAttackFrame) + (u->shieldWeapon != nullptr ? 1.0f : 0.0f) +
			       (u->unitDef != nullptr ? 1.0f : 0.0f);
			for (const CWeapon* w : u->weapons)
				sum += w->aimFromPos.x + w->weaponMuzzlePos.y + w->currentTargetPos.z + float(w->HaveTarget());
		}
		benchmark::DoNotOptimize(sum);
	}
}
BENCHMARK(BM_ReadShapeFields)->Unit(benchmark::kMicrosecond);
} // namespace
