// Weapon projectiles at scale: 200 targetable missiles launched in one frame
// against 100 interceptors (each launch forces an interception pass), and the
// synced pass of 10,000 homing missiles with smoke trails (the handler's whole
// frame runs, its synced pass is timed); each beside a plain loop over the same
// pairs or missiles, for the ratio.
#include "BenchArmies.h"
#include "BenchSmoke.h"
#include "BenchUnitWorld.h"
#include "Sim/Projectiles/InterceptHandler.h"
#include "Sim/Projectiles/ProjectileHandler.h"
#include "Sim/Projectiles/WeaponProjectiles/MissileProjectile.h"
#include "Sim/Projectiles/WeaponProjectiles/ProjectileParams.h"
#include "Sim/Projectiles/WeaponProjectiles/WeaponProjectileFactory.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/Units/UnitLoader.h"
#include "Sim/Weapons/WeaponDef.h"
#include "System/GlobalRNG.h"
#include "System/TarnelMath.h"
#include "System/TimeProfiler.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {
constexpr int MapSquares = 512;

constexpr const char* Defs = R"(return {
	WeaponDefs = {noweapon = {},
		anti = {weaponType = 'MissileLauncher', turret = true, range = 800, weaponVelocity = 600, interceptor = 1,
			coverage = 900, damage = {default = 10}},
		rocket = {weaponType = 'MissileLauncher', turret = true, range = 3000, weaponVelocity = 300, startVelocity = 150,
			weaponAcceleration = 60, tracks = true, turnRate = 8000, targetable = 1, smokeTrail = true,
			smokePeriod = 4, smokeTime = 20, flightTime = 20, damage = {default = 10}},
	},
	MoveDefs = {{name = 'tank2', footprintX = 2}},
	UnitDefs = {
		guard = {name = 'Guard', health = 300, footprintX = 1, footprintZ = 1, buildCostMetal = 50,
			objectName = 'm.q3o', weapons = {'anti'}, category = 'ground'},
		dummy = {name = 'Dummy', health = 300, footprintX = 1, footprintZ = 1, buildCostMetal = 50,
			objectName = 'm.q3o', category = 'ground'},
	},
})";

void SetUp()
{
	static const bool ready = [] {
		TarnelMath::Init();
		SetUpBenchUnitWorld(MapSquares, 2, 5000, Defs,
		                    SimServices({ESimService::Projectiles, ESimService::GameHelper}));
		return true;
	}();
	(void)ready;
	gsRNG.SetSeed(7, true);
	gs->frameNum = 1;
	RestartBenchUnits();
	SimWorld::Rebuild(SimServices({ESimService::Projectiles}));
}

ProjectileParams Rocket(const float3& from, const float3& to, CUnit* target)
{
	ProjectileParams p;
	p.weaponDef = weaponDefHandler->GetWeaponDef("rocket");
	p.pos = from;
	p.end = to;
	p.speed = (to - from).SafeNormalize() * 5.0f;
	p.target = target;
	p.teamID = 1;
	p.ttl = 600;
	return p;
}

/// 100 interceptors of team 0 spread over the map's middle.
std::vector<float3> SpawnGuards()
{
	std::vector<float3> at;
	for (int i = 0; i < 100; ++i) {
		const float3 pos(1000.0f + (i % 10) * 200.0f, 20.0f, 1000.0f + (i / 10) * 200.0f);
		SpawnBenchUnit("guard", pos, 0);
		at.push_back(pos);
	}
	return at;
}

void BM_InterceptionLaunchFrame(benchmark::State& state)
{
	for (auto _ : state) {
		state.PauseTiming();
		SetUp();
		SpawnGuards();
		state.ResumeTiming();
		for (int i = 0; i < tarnel::bench::Size(200, 20); ++i) {
			const float3 from(4000.0f, 300.0f, 200.0f + i * 19.0f);
			WeaponProjectileFactory::LoadProjectile(Rocket(from, float3(1500.0f, 20.0f, 1500.0f), nullptr));
		}
	}
}
BENCHMARK(BM_InterceptionLaunchFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

/// The plain loop: every interceptor against every projectile launched so far, one distance each.
void BM_InterceptionLaunchFrameBaseline(benchmark::State& state)
{
	SetUp();
	const std::vector<float3> guards = SpawnGuards();
	for (auto _ : state) {
		float sum = 0.0f;
		const int n = tarnel::bench::Size(200, 20);
		for (int launched = 1; launched <= n; ++launched) {
			for (const float3& g : guards) {
				for (int i = 0; i < launched; ++i)
					sum += g.SqDistance(float3(4000.0f, 300.0f, 200.0f + i * 19.0f));
			}
		}
		benchmark::DoNotOptimize(sum);
	}
}
BENCHMARK(BM_InterceptionLaunchFrameBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

std::vector<CMissileProjectile*> LaunchSwarm(CUnit* target)
{
	const int n = tarnel::bench::Size(10000, 200);
	for (int i = 0; i < n; ++i) {
		const float3 from(200.0f + (i % 100) * 30.0f, 400.0f, 200.0f + (i / 100) * 30.0f);
		WeaponProjectileFactory::LoadProjectile(Rocket(from, float3(target->pos), target));
	}
	projectileHandler.Update();
	return projectileHandler.GetProjectilesOf<CMissileProjectile>();
}

std::int64_t SyncedPassNs()
{
	return CTimeProfiler::GetInstance().GetTimeRecord("Sim::Projectiles::UpdateSyncedST").total;
}

/// Each iteration is one whole frame of the projectile handler, so that the smoke segments
/// the missiles leave also age and go; the time is that of its synced pass.
void BM_HomingMissilesSyncedPass(benchmark::State& state)
{
	SetUp();
	CUnit* target = SpawnBenchUnit("dummy", float3(2000.0f, 20.0f, 3900.0f), 0);
	const std::vector<CMissileProjectile*> missiles = LaunchSwarm(target);
	CTimeProfiler::GetInstance().enabled = true;
	// the trails fill up to their steady length first
	for (int f = 0; f < tarnel::bench::Size(30, 2); ++f) {
		++gs->frameNum;
		projectileHandler.Update();
	}
	for (auto _ : state) {
		const std::int64_t before = SyncedPassNs();
		++gs->frameNum;
		projectileHandler.Update();
		state.SetIterationTime(static_cast<double>(SyncedPassNs() - before) * 1e-9);
	}
	state.counters["missiles"] = static_cast<double>(projectileHandler.GetRegistry(true).size());
	state.counters["segments"] = static_cast<double>(projectileHandler.GetRegistry(false).size());
}
BENCHMARK(BM_HomingMissilesSyncedPass)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(
    tarnel::bench::Iterations(30));

/// The plain loop: each missile moved by its velocity and turned a little towards the target.
void BM_HomingMissilesSyncedPassBaseline(benchmark::State& state)
{
	SetUp();
	CUnit* target = SpawnBenchUnit("dummy", float3(2000.0f, 20.0f, 3900.0f), 0);
	const std::vector<CMissileProjectile*> missiles = LaunchSwarm(target);
	std::vector<float3> pos;
	std::vector<float3> dir;
	for (const CMissileProjectile* m : missiles) {
		pos.push_back(m->pos);
		dir.push_back(m->dir);
	}
	const float3 goal = target->pos;
	for (auto _ : state) {
		for (size_t i = 0; i < pos.size(); ++i) {
			dir[i] = (dir[i] + (goal - pos[i]).SafeNormalize() * 0.05f).SafeNormalize();
			pos[i] += dir[i] * 10.0f;
		}
		benchmark::DoNotOptimize(pos.data());
	}
}
BENCHMARK(BM_HomingMissilesSyncedPassBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
