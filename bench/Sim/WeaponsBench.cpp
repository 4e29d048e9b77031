// The weapons' share of a simulation frame: 5,000 armed units of two ally teams,
// two cannons each, every unit attacking an enemy in range. All weapon Update
// calls and one slice of SlowUpdate calls per frame (no automatic target search,
// shells dropped at the factory) on one thread, and the weapon-vector pass on
// 1 and 8 threads; each beside a plain loop over the same weapons that only
// computes a direction per weapon, for the ratio.
#include "BenchArmies.h"
#include "BenchUnitWorld.h"
#include "Sim/Projectiles/WeaponProjectiles/ProjectileParams.h"
#include "Sim/Projectiles/WeaponProjectiles/WeaponProjectileFactory.h"
#include "Sim/Units/Scripts/UnitScript.h"
#include "Sim/Units/Scripts/UnitScriptFactory.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/Units/UnitLoader.h"
#include "Sim/Weapons/Weapon.h"
#include "System/GlobalRNG.h"
#include "System/TarnelMath.h"
#include "System/Threading/ThreadPool.h"

#include <benchmark/benchmark.h>

#include <new>
#include <vector>

namespace {
constexpr int MapSquares = 512;
constexpr int NumUnits = 5000;

constexpr const char* Defs = R"(return {
	WeaponDefs = {noweapon = {}, shell = {weaponType = 'Cannon', range = 400, weaponVelocity = 300, reloadTime = 1,
		burst = 2, burstRate = 0.1, accuracy = 0.02, damage = {default = 10}}},
	MoveDefs = {{name = 'tank2', footprintX = 2}},
	UnitDefs = {
		tank = {name = 'Tank', health = 300, speed = 30, canMove = true, movementClass = 'tank2', footprintX = 1,
			footprintZ = 1, buildCostMetal = 50, objectName = 'm.q3o', weapons = {'shell', 'shell'},
			category = 'ground', fireState = 2},
	},
})";

CWeaponProjectile* DropShell(const ProjectileParams&)
{
	return nullptr;
}

/// Pairs of enemies 200 apart in rows, each attacking the other.
void SpawnArmies(int threads)
{
	static const bool ready = [] {
		TarnelMath::Init();
		SetUpBenchUnitWorld(MapSquares, 2, NumUnits, Defs);
		return true;
	}();
	(void)ready;
	ThreadPool::SetThreadCount(threads);
	gsRNG.SetSeed(99, true);
	gs->frameNum = 0;
	RestartBenchUnits();
	CUnitScriptFactory::InitStatic(&CAimAtOnceScript::Make);
	WeaponProjectileFactory::SetCreator(8, &DropShell);
	std::vector<CUnit*> units;
	for (int i = 0; i < NumUnits; ++i) {
		const int pair = i / 2;
		const float3 pos(40.0f + (pair % 50) * 80.0f + (i % 2) * 200.0f, 20.0f, 40.0f + (pair / 50) * 40.0f);
		units.push_back(SpawnBenchUnit("tank", pos, i % 2));
	}
	// the measured cycle leaves out the automatic target search
	FaceOff(units);
	unitHandler->UpdateWeaponVectors();
}

void BM_WeaponUpdates(benchmark::State& state)
{
	SpawnArmies(1);
	const std::vector<CUnit*>& units = unitHandler->GetActiveUnits();
	for (auto _ : state) {
		++gs->frameNum;
		const int slice = gs->frameNum % 15;
		for (size_t i = 0; i < units.size(); ++i) {
			for (CWeapon* w : units[i]->weapons) {
				w->Update();
				if (static_cast<int>(i % 15) == slice)
					w->SlowUpdate();
			}
		}
	}
	state.counters["weapons"] = static_cast<double>(units.size() * 2);
}
BENCHMARK(BM_WeaponUpdates)->Unit(benchmark::kMillisecond)->UseRealTime();

/// The plain loop: one normalised direction from each weapon to its target.
void BM_WeaponUpdatesBaseline(benchmark::State& state)
{
	SpawnArmies(1);
	const std::vector<CUnit*>& units = unitHandler->GetActiveUnits();
	for (auto _ : state) {
		float sum = 0.0f;
		for (CUnit* u : units) {
			for (CWeapon* w : u->weapons) {
				const float3 d = (w->currentTargetPos - w->aimFromPos).SafeNormalize();
				sum += d.x + d.z;
			}
		}
		benchmark::DoNotOptimize(sum);
	}
}
BENCHMARK(BM_WeaponUpdatesBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WeaponVectorPass(benchmark::State& state)
{
	SpawnArmies(static_cast<int>(state.range(0)));
	for (auto _ : state)
		unitHandler->UpdateWeaponVectors();
}
BENCHMARK(BM_WeaponVectorPass)->Arg(1)->Arg(8)->Unit(benchmark::kMicrosecond)->UseRealTime();

/// The plain loop: each weapon's two points carried into the world on one thread.
void BM_WeaponVectorPassBaseline(benchmark::State& state)
{
	SpawnArmies(1);
	const std::vector<CUnit*>& units = unitHandler->GetActiveUnits();
	for (auto _ : state) {
		for (CUnit* u : units) {
			const float3 pos = u->pos;
			const float3 f = u->frontdir;
			const float3 r = u->rightdir;
			const float3 up = u->updir;
			for (CWeapon* w : u->weapons) {
				const float3& a = w->relAimFromPos;
				const float3& m = w->relWeaponMuzzlePos;
				w->aimFromPos = pos + f * a.z + r * a.x + up * a.y;
				w->weaponMuzzlePos = pos + f * m.z + r * m.x + up * m.y;
			}
		}
		benchmark::ClobberMemory();
	}
}
BENCHMARK(BM_WeaponVectorPassBaseline)->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace
