// The units' share of a simulation frame: 10,000 idle units of 16 ally teams
// through the unit handler's whole frame on 1 and 8 threads, and the weapon
// vectors (on the thread pool) alone on 1, 2, 4 and 8 threads and inside the frame on
// 1 and 8. The map is flat and in memory; units are created before timing starts. The sight step alone on 1 and 8
// threads: the serial walk is its baseline. The weapon vectors again for units of a model with
// pieces (base, turret, barrel, flare), whose script aims from the turret and shoots from the
// flare, as the combat units of a game do. The pool's threads are pinned one to a core
// where the process has enough of them.
#include "BenchCpus.h"
#include "BenchUnitWorld.h"
#include "Records/Setup/GameSetup.h"
#include "LuaHosting/LuaMemPool.h"
#include "LuaHosting/LuaParser.h"
#include "LuaHosting/LuaTable.h"
#include "Map/MemoryReadMap.h"
#include "Sim/Models/3DModel.h"
#include "Sim/Models/LocalModel.h"
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/MoveTypes/Systems/GroundMoveSystem.h"
#include "Sim/Rules/CommonDefHandler.h"
#include "Sim/Rules/DamageArrayHandler.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/CategoryHandler.h"
#include "Sim/Units/Scripts/UnitScript.h"
#include "Sim/Units/Scripts/UnitScriptFactory.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDefHandler.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/Units/UnitLoader.h"
#include "Sim/Weapons/WeaponDefHandler.h"
#include "Sim/World/GlobalSynced.h"
#include "Sim/World/GroundBlockingObjectMap.h"
#include "Sim/World/QuadField.h"
#include "System/GlobalRNG.h"
#include "System/Threading/ThreadAffinity.h"
#include "System/Threading/ThreadPool.h"
#include "System/TimeProfiler.h"

#include <benchmark/benchmark.h>

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <future>
#include <new>
#include <utility>
#include <vector>

namespace {
constexpr int MapSquares = 1024;
constexpr int NumUnits = 10000;
constexpr int NumAllyTeams = 16;

constexpr const char* Defs = R"(return {
	WeaponDefs = {noweapon = {}, gun = {range = 300}, laser = {range = 500}},
	MoveDefs = {{name = 'tank2', footprintX = 2}},
	UnitDefs = {
		tank = {name = 'Tank', health = 300, speed = 30, canMove = true, movementClass = 'tank2',
			footprintX = 1, footprintZ = 1, buildCostMetal = 50, objectName = 'm.q3o', weapons = {'gun', 'laser'}},
		gunner = {name = 'Gunner', health = 300, speed = 30, canMove = true, movementClass = 'tank2',
			footprintX = 1, footprintZ = 1, buildCostMetal = 50, objectName = 'p.q3o', weapons = {'gun', 'laser'}},
	},
})";

/// The gunner's model: base, turret on it, barrel on the turret, flare at the barrel's end (two
/// vertices: the emit position and direction).
S3DModel& GunnerModel()
{
	static S3DModel model;
	static std::array<S3DModelPiece, 4> pieces;
	static const bool built = [] {
		const std::array<const char*, 4> names = {"base", "turret", "barrel", "flare"};
		const std::array<float3, 4> offsets = {float3(0.0f, 0.0f, 0.0f), float3(0.0f, 10.0f, 0.0f),
		                                       float3(0.0f, 2.0f, 4.0f), float3(0.0f, 0.0f, 8.0f)};
		for (std::size_t i = 0; i < pieces.size(); ++i) {
			pieces[i].name = names[i];
			pieces[i].offset = offsets[i];
			pieces[i].model = &model;
			if (i > 0) {
				pieces[i].parent = &pieces[i - 1];
				pieces[i - 1].children = {&pieces[i]};
			}
		}
		for (const float3& p : {float3(0.0f, 0.0f, 0.0f), float3(0.0f, 0.0f, 1.0f)}) {
			SVertexData v;
			v.pos = p;
			pieces[3].vertices.push_back(v);
		}
		model.radius = 12.0f;
		model.height = 20.0f;
		model.relMidPos = float3(0.0f, 8.0f, 0.0f);
		model.numPieces = static_cast<int>(pieces.size());
		model.FlattenPieceTree(&pieces[0]);
		model.SetPieceMatrices();
		return true;
	}();
	(void)built;
	return model;
}

/// Every weapon aims from the turret and shoots from the flare; nothing else answers.
class CGunnerScript : public CNullUnitScript {
public:
	explicit CGunnerScript(CUnit* unit) : CNullUnitScript(unit)
	{
		for (LocalModelPiece& lmp : unit->localModel.pieces)
			pieces.push_back(&lmp);
	}
	static CUnitScript* Make(CUnit* unit)
	{
		static_assert(sizeof(CGunnerScript) <= CUnit::UnitScriptBytes, "the unit script storage is too small");
		return new (unit->usMemBuffer.data()) CGunnerScript(unit);
	}
	int QueryWeapon(int) override { return 3; }
	int AimFromWeapon(int) override { return 1; }
};

/// The world, built once: map, teams in 16 ally teams, definitions and model.
void SetUpWorld()
{
	static const bool ready = [] {
		SetUpBenchUnitWorld(MapSquares, NumAllyTeams, 2000, Defs);
		unitDefHandler->GetUnitDefByName("gunner")->model = &GunnerModel();
		return true;
	}();
	(void)ready;
}

/// Each pool thread on a core of its own, the calling thread on the first of the process's
/// cores, as the program's exclusive pin policy places them. Left to the scheduler on a
/// busy machine, two pool threads often shared a core while other programs held the rest,
/// and every loop waited for the one that ran second. With fewer cores than threads each
/// thread may run on any of them: a pin left by an earlier run (the calling thread on one
/// core) would otherwise hold.
void PinPoolThreads()
{
	const std::uint32_t cores = Threading::GetAvailableCoresMask();
	const bool ownCores = std::popcount(cores) >= ThreadPool::GetNumThreads();
	parallel_reduce(
	    [cores, ownCores]() -> std::uint32_t {
		    return Threading::SetAffinity(
		        ownCores ? ThreadPool::FindWorkerThreadCore(ThreadPool::GetThreadNum(), cores, 0) : cores);
	    },
	    [](std::uint32_t used, const std::shared_future<std::uint32_t>& f) { return used | f.get(); });
}

/// 10,000 idle units spread over the map and the 16 teams, the handler set up for `threads`;
/// gunners with their scripts where `gunners` is set, else tanks without pieces or script.
void SpawnUnits(int threads, bool gunners = false)
{
	SetUpWorld();
	ThreadPool::SetThreadCount(threads);
	PinPoolThreads();
	gsRNG.SetSeed(99, true);
	gs->frameNum = 0;
	RestartBenchUnits();
	if (gunners)
		CUnitScriptFactory::InitStatic(&CGunnerScript::Make);
	const UnitDef* tank = unitDefHandler->GetUnitDefByName(gunners ? "gunner" : "tank");
	for (int i = 0; i < NumUnits; ++i) {
		UnitLoadParams p;
		p.unitDef = tank;
		p.pos = float3(40.0f + (i % 100) * 80.0f, 20.0f, 40.0f + (i / 100) * 80.0f);
		p.teamID = i % NumAllyTeams;
		CUnitLoader::GetInstance()->LoadUnit(p);
	}
}

void BM_IdleUnitsFrame(benchmark::State& state)
{
	SpawnUnits(static_cast<int>(state.range(0)));
	tarnel::bench::CProcessorUse use;
	use.Start();
	for (auto _ : state) {
		++gs->frameNum;
		unitHandler->UpdatePreFrame();
		unitHandler->Update();
		unitHandler->UpdatePostAnimation();
	}
	use.Stop();
	// The processors the threads really had: fewer than asked for on a busy machine.
	state.counters["processors"] = use.Processors();
	state.counters["units"] = static_cast<double>(unitHandler->GetActiveUnits().size());
	state.counters["resting"] = static_cast<double>(GroundMoveSystem::SkippedUnits());
	// The units the weapon update still visits each frame.
	double weaponsAwake = 0.0;
	for (const CUnit* u : unitHandler->GetActiveUnits())
		weaponsAwake += unitHandler->IsAwake(u, CUnitHandler::WeaponUpdatePass) ? 1.0 : 0.0;
	state.counters["weapons_awake"] = weaponsAwake;
	// The units whose previous-frame store is kept, which the pre-frame pass passes over.
	double kept = 0.0;
	for (const CUnit* u : unitHandler->GetActiveUnits())
		kept += u->PrevFrameStoreKept() ? 1.0 : 0.0;
	state.counters["pre_frame_kept"] = kept;
}
BENCHMARK(BM_IdleUnitsFrame)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

/// The same frame with the profiler on: each pass's own timer in ms a frame, and the units
/// the unit update still visits.
void BM_IdleUnitsFramePasses(benchmark::State& state)
{
	SpawnUnits(static_cast<int>(state.range(0)));
	CTimeProfiler& profiler = CTimeProfiler::GetInstance();
	// One frame first registers every pass's timer.
	++gs->frameNum;
	unitHandler->UpdatePreFrame();
	unitHandler->Update();
	unitHandler->UpdatePostAnimation();
	profiler.ResetState();
	profiler.enabled = true;
	std::int64_t frames = 0;
	for (auto _ : state) {
		++gs->frameNum;
		unitHandler->UpdatePreFrame();
		unitHandler->Update();
		unitHandler->UpdatePostAnimation();
		++frames;
	}
	profiler.enabled = false;
	const std::array<std::pair<const char*, const char*>, 12> passes = {{
	    {"movement_ms", "Sim::Unit::MoveType"},
	    {"gm_plan_ms", "Sim::Unit::MoveType::1::UpdateTraversalPlan"},
	    {"gm_heading_position_ms", "Sim::Unit::MoveType::2::UpdatePreCollisions"},
	    {"gm_collisions_ms", "Sim::Unit::MoveType::3::CollisionDetection"},
	    {"gm_events_ms", "Sim::Unit::MoveType::4::ProcessCollisionEvents"},
	    {"gm_update_ms", "Sim::Unit::MoveType::5::Update"},
	    {"slow_update_ms", "Sim::Unit::SlowUpdate"},
	    {"unit_update_ms", "Sim::Unit::Update"},
	    {"weapon_vectors_ms", "Sim::Unit::UpdateWeaponVectors"},
	    {"weapons_ms", "Sim::Unit::Weapon"},
	    {"pre_frame_ms", "Sim::Unit::UpdatePreFrame"},
	    {"post_animation_ms", "Sim::Unit::UpdatePostAnimation"},
	}};
	for (const auto& [counter, timer] : passes) {
		const double ns = static_cast<double>(profiler.GetTimeRecord(timer).total);
		state.counters[counter] = (frames > 0) ? ns * 1e-6 / static_cast<double>(frames) : 0.0;
	}
	profiler.ResetState();
	double updateAwake = 0.0;
	// The resting units whose turn reads one flag only.
	double updateKept = 0.0;
	// The units whose weapon vectors the vector pass keeps (their weapons step the error only).
	double vectorsKept = 0.0;
	for (const CUnit* u : unitHandler->GetActiveUnits()) {
		updateAwake += unitHandler->IsAwake(u, CUnitHandler::UnitUpdatePass) ? 1.0 : 0.0;
		updateKept += u->UnitUpdateKept() ? 1.0 : 0.0;
		vectorsKept += (u->WeaponVectorsKept() && u->localModel.piecesKept) ? 1.0 : 0.0;
	}
	state.counters["update_awake"] = updateAwake;
	state.counters["update_kept"] = updateKept;
	state.counters["vectors_kept"] = vectorsKept;
}
BENCHMARK(BM_IdleUnitsFramePasses)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UnitSightPass(benchmark::State& state)
{
	SpawnUnits(static_cast<int>(state.range(0)));
	for (auto _ : state)
		unitHandler->UpdateUnitLosStates();
}
BENCHMARK(BM_UnitSightPass)->Arg(1)->Arg(8)->Unit(benchmark::kMicrosecond)->UseRealTime();

void RunWeaponVectors(benchmark::State& state, bool gunners)
{
	SpawnUnits(static_cast<int>(state.range(0)), gunners);
	tarnel::bench::CProcessorUse use;
	use.Start();
	for (auto _ : state)
		unitHandler->UpdateWeaponVectors();
	use.Stop();
	state.counters["processors"] = use.Processors();
}
void BM_WeaponVectors(benchmark::State& state)
{
	RunWeaponVectors(state, false);
}
BENCHMARK(BM_WeaponVectors)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMicrosecond)->UseRealTime();
void BM_WeaponVectorsPieces(benchmark::State& state)
{
	RunWeaponVectors(state, true);
}
BENCHMARK(BM_WeaponVectorsPieces)->Arg(1)->Arg(8)->Unit(benchmark::kMicrosecond)->UseRealTime();

/// The weapon-vector pass where the frame runs it, right after the serial unit update loop, the
/// pool's workers having slept through that loop (back to back, above, they have only just lain
/// down): each iteration is a whole frame of the units, the figure the pass's own profiling timer.
void RunWeaponVectorsInFrame(benchmark::State& state, bool gunners)
{
	SpawnUnits(static_cast<int>(state.range(0)), gunners);
	CTimeProfiler& profiler = CTimeProfiler::GetInstance();
	constexpr const char* Timer = "Sim::Unit::UpdateWeaponVectors";
	profiler.enabled.store(true);
	for (auto _ : state) {
		const std::int64_t before = profiler.GetTimeRecord(Timer).total;
		++gs->frameNum;
		unitHandler->UpdatePreFrame();
		unitHandler->Update();
		unitHandler->UpdatePostAnimation();
		state.SetIterationTime(static_cast<double>(profiler.GetTimeRecord(Timer).total - before) * 1e-9);
	}
	profiler.enabled.store(false);
	profiler.ResetState();
}
void BM_WeaponVectorsInFrame(benchmark::State& state)
{
	RunWeaponVectorsInFrame(state, false);
}
BENCHMARK(BM_WeaponVectorsInFrame)->Arg(1)->Arg(8)->Iterations(400)->Unit(benchmark::kMicrosecond)->UseManualTime();
void BM_WeaponVectorsPiecesInFrame(benchmark::State& state)
{
	RunWeaponVectorsInFrame(state, true);
}
BENCHMARK(BM_WeaponVectorsPiecesInFrame)->Arg(1)->Arg(8)->Iterations(400)->Unit(benchmark::kMicrosecond)->UseManualTime();
} // namespace
