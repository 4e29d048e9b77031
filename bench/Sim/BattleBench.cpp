// A battle of 5,000 units, 2,500 a side, with cannons, lasers and tracking
// missiles, every unit attacking the enemy facing it in range, on 8 threads:
// each iteration is one simulation frame of the units, the projectiles, the
// interception pass and the sight, 300 frames in all; the weapons', projectiles', collisions'
// and explosions' shares come from their profiler timers. Beside it a plain
// loop over the same units that only measures each one's distance to its
// target, for the ratio.
#include "BenchArmies.h"
#include "BenchSmoke.h"
#include "BenchUnitWorld.h"
#include "Sim/Projectiles/InterceptHandler.h"
#include "Sim/Projectiles/ProjectileHandler.h"
#include "Sim/Sight/LosHandler.h"
#include "Sim/Units/Scripts/UnitScript.h"
#include "Sim/Units/Scripts/UnitScriptFactory.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/Units/UnitLoader.h"
#include "Sim/Weapons/Weapon.h"
#include "System/GlobalRNG.h"
#include "System/TarnelMath.h"
#include "System/Threading/ThreadPool.h"
#include "System/TimeProfiler.h"

#include <benchmark/benchmark.h>

#include <array>
#include <vector>

namespace {
// At 8 units of length to a square the map is 8192 on a side, and the last pair of a full battle
// still fits: its units stand at x 8020, z 7300 and 7450.
constexpr int MapSquares = 1024;

// Shots do 1 damage against a health of 1000000000, so the armies stay whole however long the
// battle runs and the unit pointers held by the benchmarks stay good. No definition gives a speed,
// so the distances between units hold as well.
constexpr const char* Defs = R"(return {
	WeaponDefs = {noweapon = {},
		shell = {weaponType = 'Cannon', turret = true, range = 500, weaponVelocity = 300, reloadTime = 2,
			areaOfEffect = 16, accuracy = 0.01, damage = {default = 1}},
		laser = {weaponType = 'LaserCannon', turret = true, range = 500, weaponVelocity = 600, reloadTime = 1,
			areaOfEffect = 8, duration = 0.05, damage = {default = 1}},
		rocket = {weaponType = 'MissileLauncher', turret = true, range = 550, weaponVelocity = 300, startVelocity = 100,
			weaponAcceleration = 50, tracks = true, turnRate = 10000, reloadTime = 3, areaOfEffect = 16,
			smokeTrail = true, flightTime = 5, damage = {default = 1}},
	},
	MoveDefs = {{name = 'tank2', footprintX = 2}},
	UnitDefs = {
		gunner = {name = 'Gunner', health = 1000000000, footprintX = 1, footprintZ = 1, buildCostMetal = 50,
			objectName = 'm.q3o', weapons = {'shell'}, category = 'ground', fireState = 2, sightDistance = 600},
		lasergun = {name = 'Laser', health = 1000000000, footprintX = 1, footprintZ = 1, buildCostMetal = 50,
			objectName = 'm.q3o', weapons = {'laser'}, category = 'ground', fireState = 2, sightDistance = 600},
		launcher = {name = 'Launcher', health = 1000000000, footprintX = 1, footprintZ = 1, buildCostMetal = 50,
			objectName = 'm.q3o', weapons = {'rocket'}, category = 'ground', fireState = 2, sightDistance = 600},
	},
})";

// Armies picks from these by (i + side) % 3, so partners differ: pair 0 is gunner against
// lasergun, pair 1 lasergun against launcher, pair 2 launcher against gunner.
constexpr std::array<const char*, 3> Kinds = {"gunner", "lasergun", "launcher"};

/// Two armies in facing rows 400 apart, every unit attacking the one facing it.
std::vector<CUnit*> Armies(int threads)
{
	// The definitions and the map are set up once per process; what follows this block runs on
	// each call, so both benchmarks start from a fresh battle.
	static const bool ready = [] {
		TarnelMath::Init();
		SetUpBenchUnitWorld(MapSquares, 2, 5000, Defs,
		                    SimServices({ESimService::Sight, ESimService::Projectiles, ESimService::GameHelper}));
		return true;
	}();
	(void)ready;
	ThreadPool::SetThreadCount(threads);
	// A fixed seed and frame number give each call the same start.
	gsRNG.SetSeed(23, true);
	gs->frameNum = 1;
	RestartBenchUnits();
	// Set before the spawning below, so that the units get the script whose AimWeapon marks the
	// weapon as aimed at once.
	CUnitScriptFactory::InitStatic(&CAimAtOnceScript::Make);
	SimWorld::Rebuild(SimServices({ESimService::Sight, ESimService::Projectiles, ESimService::GameHelper}));
	std::vector<CUnit*> units;
	// 2500 pairs make the 5000 units given to SetUpBenchUnitWorld; change the two together.
	const int pairs = tarnel::bench::Size(2500, 60);
	for (int i = 0; i < pairs; ++i) {
		const float x = 100.0f + (i % 100) * 80.0f;
		// A hundred pairs fill a row and rows lie 300 apart. Partners stand 150 apart in z, well
		// within the shortest weapon range of 500.
		const float z = 100.0f + (i / 100) * 300.0f;
		for (int side = 0; side < 2; ++side) {
			const char* kind = Kinds[static_cast<std::size_t>((i + side) % 3)];
			// Partners must be pushed one after the other, since FaceOff matches units 2k and 2k +
			// 1.
			units.push_back(SpawnBenchUnit(kind, float3(x, 20.0f, z + side * 150.0f), side));
		}
	}
	FaceOff(units);
	return units;
}

void Frame()
{
	// The number moves on first, so all the updates below see the same new frame.
	++gs->frameNum;
	unitHandler->UpdatePreFrame();
	unitHandler->Update();
	projectileHandler.Update();
	interceptHandler.Update(false);
	unitHandler->UpdatePostAnimation();
	losHandler->Update();
}

// A running total, not one frame's time: callers take the difference of two readings.
std::int64_t Spent(const char* timer)
{
	return CTimeProfiler::GetInstance().GetTimeRecord(timer).total;
}

void BM_MixedBattleFrame(benchmark::State& state)
{
	const std::vector<CUnit*> units = Armies(static_cast<int>(state.range(0)));
	CTimeProfiler::GetInstance().enabled = true;
	constexpr std::array<const char*, 4> shares = {"Sim::Unit::Weapon", "Sim::Projectiles",
	                                               "Sim::Projectiles::Collisions", "Sim::Explosions"};
	// Read after the armies are set up, so that neither the setup nor an earlier run counts in the
	// shares.
	std::array<std::int64_t, shares.size()> before = {};
	for (std::size_t k = 0; k < shares.size(); ++k)
		before[k] = Spent(shares[k]);
	std::int64_t total = 0;
	for (auto _ : state) {
		const std::int64_t start = profiler_clock::NowNs();
		Frame();
		const std::int64_t spent = profiler_clock::NowNs() - start;
		total += spent;
		// The clock counts nanoseconds, while the library wants seconds.
		state.SetIterationTime(static_cast<double>(spent) * 1e-9);
	}
	const char* names[] = {"weapons", "projectiles", "collisions", "explosions"};
	// Names and timers are matched by index, so keep both lists in the same order. Each share is
	// taken of the whole frame time on its own: 2 ms in a timer over 8 ms of frames gives 0.25.
	for (std::size_t k = 0; k < shares.size(); ++k)
		state.counters[names[k]] = (total > 0) ? static_cast<double>(Spent(shares[k]) - before[k]) / total : 0.0;
	state.counters["units"] = static_cast<double>(units.size());
	// Counted once after the last frame, so it is the closing number, not an average.
	state.counters["liveProjectiles"] = static_cast<double>(projectileHandler.GetRegistry(true).size());
}
BENCHMARK(BM_MixedBattleFrame)->Arg(8)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(
    tarnel::bench::Iterations(300));

/// The plain loop: every unit's distance to its target.
void BM_MixedBattleFrameBaseline(benchmark::State& state)
{
	// No frame is played here, so the units keep the places and orders Armies gave them.
	const std::vector<CUnit*> units = Armies(1);
	for (auto _ : state) {
		float sum = 0.0f;
		for (const CUnit* u : units) {
			// Index 0 is valid because each definition used carries one weapon. A weapon without a
			// unit target adds 0.
			const CUnit* t = u->weapons[0]->currentTarget.unit;
			sum += (t != nullptr) ? u->pos.distance(t->pos) : 0.0f;
		}
		benchmark::DoNotOptimize(sum);
	}
}
// Reported in microseconds, the battle frame in milliseconds: bring them to one unit before taking
// the ratio.
BENCHMARK(BM_MixedBattleFrameBaseline)->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace
