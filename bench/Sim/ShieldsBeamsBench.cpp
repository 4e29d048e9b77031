// Shields and beams at scale. 500 shields with 5,000 shells flying through
// them: the projectile handler's collision pass (its profiler timer) with the
// shields beside the same pass over the same carriers without shields, for the
// ratio. 2,000 units firing continuous beam lasers at each other on one thread:
// every weapon's update with its traces and explosions, beside a plain loop
// that tests each beam's ray against its target's sphere.
#include "BenchArmies.h"
#include "BenchSmoke.h"
#include "BenchUnitWorld.h"
#include "Sim/Projectiles/ProjectileHandler.h"
#include "Sim/Projectiles/WeaponProjectiles/ProjectileParams.h"
#include "Sim/Projectiles/WeaponProjectiles/WeaponProjectileFactory.h"
#include "Sim/Units/Scripts/UnitScript.h"
#include "Sim/Units/Scripts/UnitScriptFactory.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/Units/UnitLoader.h"
#include "Sim/Weapons/Weapon.h"
#include "Sim/World/GameHelper.h"
#include "System/GlobalRNG.h"
#include "System/TarnelMath.h"
#include "System/Threading/ThreadPool.h"
#include "System/TimeProfiler.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {
constexpr int MapSquares = 512;

// The shields start empty: every shell that meets one runs the whole test and passes on.
constexpr const char* Defs = R"(return {
	WeaponDefs = {noweapon = {},
		dome = {weaponType = 'Shield', shield = {radius = 60, power = 100, startingPower = 0, interceptType = 1}},
		shell = {weaponType = 'Cannon', range = 500, weaponVelocity = 300, damage = {default = 10}},
		beam = {weaponType = 'BeamLaser', range = 400, beamTime = 1, reloadTime = 1, areaOfEffect = 8,
			beamTTL = 2, damage = {default = 1}},
	},
	MoveDefs = {{name = 'tank2', footprintX = 2}},
	UnitDefs = {
		carrier = {name = 'Carrier', health = 300, footprintX = 1, footprintZ = 1, buildCostMetal = 50,
			objectName = 'm.q3o', weapons = {'dome'}, category = 'ground'},
		post = {name = 'Post', health = 300, footprintX = 1, footprintZ = 1, buildCostMetal = 50,
			objectName = 'm.q3o', category = 'ground'},
		beamer = {name = 'Beamer', health = 1000000000, footprintX = 1, footprintZ = 1, buildCostMetal = 50,
			objectName = 'm.q3o', weapons = {'beam'}, category = 'ground', fireState = 2},
	},
})";

void SetUp()
{
	static const bool ready = [] {
		TarnelMath::Init();
		SetUpBenchUnitWorld(MapSquares, 2, 5000, Defs, SimServices({ESimService::Projectiles, ESimService::GameHelper}));
		return true;
	}();
	(void)ready;
	ThreadPool::SetThreadCount(1);
	gsRNG.SetSeed(11, true);
	gs->frameNum = 1;
	RestartBenchUnits();
	CUnitScriptFactory::InitStatic(&CAimAtOnceScript::Make);
	SimWorld::Rebuild(SimServices({ESimService::Projectiles, ESimService::GameHelper}));
	CTimeProfiler::GetInstance().enabled = true;
}

/// 500 units in a 25 x 20 grid 120 apart, and 5,000 shells flying along x through the
/// spheres the shields would have, above the units.
void ShieldField(const char* carrierDef)
{
	SetUp();
	const int carriers = tarnel::bench::Size(500, 50);
	for (int i = 0; i < carriers; ++i)
		SpawnBenchUnit(carrierDef, float3(100.0f + (i % 25) * 120.0f, 20.0f, 100.0f + (i / 25) * 120.0f), 0);
	unitHandler->UpdateWeaponVectors();
	const WeaponDef* shell = weaponDefHandler->GetWeaponDef("shell");
	const int shells = tarnel::bench::Size(5000, 200);
	for (int i = 0; i < shells; ++i) {
		ProjectileParams p;
		p.weaponDef = shell;
		p.pos = float3(100.0f + (i % 100) * 19.0f, 60.0f, 100.0f + (i / 100) * 47.0f + (i % 7));
		p.speed = float3(10.0f, 0.0f, 0.0f);
		p.end = p.pos + p.speed * 100.0f;
		p.ttl = 1000;
		p.teamID = 1;
		WeaponProjectileFactory::LoadProjectile(p);
	}
	projectileHandler.Update();
}

std::int64_t CollisionNs()
{
	return CTimeProfiler::GetInstance().GetTimeRecord("Sim::Projectiles::Collisions").total;
}

/// Each iteration is one frame of the handler; the time is that of its collision pass.
void RunCollisionFrames(benchmark::State& state)
{
	for (auto _ : state) {
		const std::int64_t before = CollisionNs();
		++gs->frameNum;
		projectileHandler.Update();
		state.SetIterationTime(static_cast<double>(CollisionNs() - before) * 1e-9);
	}
	state.counters["shells"] = static_cast<double>(projectileHandler.GetRegistry(true).size());
}

void BM_ShellsThroughShieldsCollisionPass(benchmark::State& state)
{
	ShieldField("carrier");
	RunCollisionFrames(state);
}
BENCHMARK(BM_ShellsThroughShieldsCollisionPass)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(
    tarnel::bench::Iterations(30));

/// The same carriers and shells, without shields.
void BM_ShellsThroughShieldsCollisionPassBaseline(benchmark::State& state)
{
	ShieldField("post");
	RunCollisionFrames(state);
}
BENCHMARK(BM_ShellsThroughShieldsCollisionPassBaseline)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(tarnel::bench::Iterations(30));

/// Two rows of 1,000 beam lasers 300 apart, each unit attacking the one facing it.
std::vector<CUnit*> BeamLines()
{
	SetUp();
	std::vector<CUnit*> units;
	const int pairs = tarnel::bench::Size(1000, 50);
	for (int i = 0; i < pairs; ++i) {
		const float x = 100.0f + (i % 100) * 36.0f;
		const float z = 100.0f + (i / 100) * 360.0f;
		units.push_back(SpawnBenchUnit("beamer", float3(x, 20.0f, z), 0));
		units.push_back(SpawnBenchUnit("beamer", float3(x, 20.0f, z + 300.0f), 1));
	}
	FaceOff(units);
	unitHandler->UpdateWeaponVectors();
	return units;
}

void BM_ContinuousBeamsFrame(benchmark::State& state)
{
	const std::vector<CUnit*> units = BeamLines();
	// the salvos under way, then measured frames
	for (int f = 0; f < 40; ++f) {
		++gs->frameNum;
		for (CUnit* u : units)
			u->weapons[0]->Update();
		projectileHandler.Update();
	}
	// the profiler's own bookkeeping would be measured too
	CTimeProfiler::GetInstance().enabled = false;
	for (auto _ : state) {
		++gs->frameNum;
		const std::int64_t start = profiler_clock::NowNs();
		for (CUnit* u : units)
			u->weapons[0]->Update();
		state.SetIterationTime(static_cast<double>(profiler_clock::NowNs() - start) * 1e-9);
		projectileHandler.Update();
	}
	state.counters["units"] = static_cast<double>(units.size());
}
BENCHMARK(BM_ContinuousBeamsFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(
    tarnel::bench::Iterations(30));

/// The plain loop: each beam's ray from its muzzle against the sphere of its target.
void BM_ContinuousBeamsFrameBaseline(benchmark::State& state)
{
	const std::vector<CUnit*> units = BeamLines();
	for (auto _ : state) {
		float sum = 0.0f;
		for (CUnit* u : units) {
			const CWeapon* w = u->weapons[0];
			const CUnit* t = w->currentTarget.unit;
			if (t == nullptr)
				continue;
			const float3 d = (w->currentTargetPos - w->weaponMuzzlePos).SafeNormalize();
			const float3 c = float3(t->midPos) - w->weaponMuzzlePos;
			const float along = c.dot(d);
			sum += (c - d * along).SqLength() < t->radius * t->radius ? along : 0.0f;
		}
		benchmark::DoNotOptimize(sum);
	}
}
BENCHMARK(BM_ContinuousBeamsFrameBaseline)->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace
