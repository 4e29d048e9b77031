// The projectile handler's frame: 5,000 synced shells flying through 5,000
// units at their middle height, collision checks included, on one thread (300
// frames, so that no shell leaves the map), the units spread out or crowded; and 20,000 unsynced effects updated
// in parallel on 1 to 8 threads, where the one-thread run is the baseline of
// the parallel ones.
#include "BenchMapInfo.h"
#include "BenchSmoke.h"
#include "BenchUnitWorld.h"
#include "Sim/Projectiles/ProjectileHandler.h"
#include "Sim/Projectiles/WeaponProjectiles/ProjectileParams.h"
#include "Sim/Projectiles/WeaponProjectiles/WeaponProjectile.h"
#include "Sim/Projectiles/WeaponProjectiles/WeaponProjectileFactory.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitLoader.h"
#include "System/GlobalRNG.h"
#include "System/TarnelMath.h"
#include "System/Threading/ThreadPool.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {
constexpr int MapSquares = 1024;
const int NumUnits = tarnel::bench::Size(5000, 50);
const int NumShells = tarnel::bench::Size(5000, 50);
const int NumEffects = tarnel::bench::Size(20000, 200);
constexpr int NumTeams = 2;
/// Units and shells on a grid of this many columns, this far apart.
constexpr int Columns = 71;
constexpr float Spacing = 110.0f;
constexpr float CrowdSpacing = 24.0f;

constexpr const char* Defs = R"(return {
	WeaponDefs = {noweapon = {}, shell = {weaponType = 'Cannon', range = 100000, damage = {default = 1}}},
	MoveDefs = {{name = 'tank2', footprintX = 2}},
	UnitDefs = {
		tank = {name = 'Tank', health = 300, speed = 60, canMove = true, movementClass = 'tank2',
			footprintX = 1, footprintZ = 1, buildCostMetal = 50, objectName = 'm.q3o'},
	},
})";

/// A shell that flies straight and never hits: every frame is a full set of tests.
class CBenchShell : public CWeaponProjectile {
public:
	explicit CBenchShell(const ProjectileParams& p) : CWeaponProjectile(p) { mygravity = 0.0f; }
	void Collision() override {}
	void Collision(CUnit*) override { ++unitHits; }
	static CWeaponProjectile* Make(const ProjectileParams& p) { return NewProjectile<CBenchShell>(p); }
	static inline int unitHits = 0;
};

/// An effect with some arithmetic to do each frame.
class CBenchEffect : public CProjectile {
public:
	CBenchEffect(const float3& pos, const float3& speed) : CProjectile(pos, speed, nullptr, false, false, false)
	{
		checkCol = false;
	}
	int GetProjectilesCount() const override { return 1; }
	void Update() override
	{
		for (int i = 0; i < 16; ++i)
			phase = phase * 0.999f + math::sin(phase + static_cast<float>(i)) * 0.01f;
		SetPosition(pos + float3(speed.x, speed.y, speed.z) * phase);
	}
	float phase = 0.5f;
};

void SetUpWorld()
{
	static const bool ready = [] {
		TarnelMath::Init();
		LoadBenchMapInfo("projectiles");
		SetUpBenchUnitWorld(MapSquares, NumTeams, NumUnits, Defs, SimServices({ESimService::Projectiles}));
		WeaponProjectileFactory::SetCreator(8, &CBenchShell::Make);
		return true;
	}();
	(void)ready;
}

/// The frames of shells flying through units on a grid of `spacing`: the last frame's
/// counters are the benchmark's.
void ShellsThroughUnits(benchmark::State& state, float spacing)
{
	SetUpWorld();
	ThreadPool::SetThreadCount(1);
	RestartBenchUnits();
	projectileHandler.Kill();
	projectileHandler.Init();
	const UnitDef* tank = unitDefHandler->GetUnitDefByName("tank");
	for (int i = 0; i < NumUnits; ++i) {
		UnitLoadParams p;
		p.unitDef = tank;
		p.pos = float3(260.0f + static_cast<float>(i % Columns) * spacing, 20.0f,
		               260.0f + static_cast<float>(i / Columns) * spacing);
		p.teamID = i % NumTeams;
		CUnitLoader::GetInstance()->LoadUnit(p);
	}
	ProjectileParams shell;
	shell.weaponDef = weaponDefHandler->GetWeaponDef("shell");
	// At the units' middle height, each shell crosses a unit's volume now and then.
	for (int i = 0; i < NumShells; ++i) {
		shell.pos = float3(250.0f + static_cast<float>(i % Columns) * spacing, 28.0f,
		                   250.0f + static_cast<float>(i / Columns) * spacing);
		shell.speed = float3(((i % 2) == 0) ? 0.8f : -0.8f, 0.0f, 0.4f);
		WeaponProjectileFactory::LoadProjectile(shell);
	}
	CBenchShell::unitHits = 0;
	for (auto _ : state)
		projectileHandler.Update();
	state.counters["shells"] = static_cast<double>(projectileHandler.GetRegistry(true).size());
	state.counters["unitHitsPerFrame"] = static_cast<double>(CBenchShell::unitHits) / static_cast<double>(state.iterations());
	projectileHandler.Kill();
	SimWorld::Kill(SimServices({ESimService::CommandAIs, ESimService::UnitScripts, ESimService::Units}));
}

void BM_ProjectileHandlerShellsThroughUnits(benchmark::State& state)
{
	ShellsThroughUnits(state, Spacing);
}
BENCHMARK(BM_ProjectileHandlerShellsThroughUnits)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(tarnel::bench::Iterations(300));

/// The same shells and units packed as a battle's crowd packs them, some thirty units to a
/// quad of the quad field: each shell's search finds a few units near it among many.
void BM_ProjectileHandlerShellsThroughCrowd(benchmark::State& state)
{
	ShellsThroughUnits(state, CrowdSpacing);
}
BENCHMARK(BM_ProjectileHandlerShellsThroughCrowd)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(tarnel::bench::Iterations(300));

void BM_ProjectileHandlerParallelEffects(benchmark::State& state)
{
	SetUpWorld();
	ThreadPool::SetThreadCount(static_cast<int>(state.range(0)));
	projectileHandler.Kill();
	projectileHandler.Init();
	for (int i = 0; i < NumEffects; ++i)
		NewProjectile<CBenchEffect>(float3(100.0f + (i % 200) * 30.0f, 50.0f, 100.0f + (i / 200) * 30.0f),
		                            float3(0.0f, 0.01f, 0.0f));
	for (auto _ : state)
		projectileHandler.Update();
	state.counters["effects"] = static_cast<double>(projectileHandler.GetRegistry(false).size());
	projectileHandler.Kill();
	ThreadPool::SetThreadCount(1);
}
BENCHMARK(BM_ProjectileHandlerParallelEffects)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
