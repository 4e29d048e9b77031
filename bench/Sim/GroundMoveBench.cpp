// Ground movement's share of a simulation frame: 4,000 units driving across a
// flat in-memory map towards far goals (new ones when they arrive), advanced by
// the ground move system on 1, 2, 4 and 8 threads. Paths are straight lines;
// units are created and set moving before timing starts. And 10,000 units at
// rest, with the rest skip and without it in alternating runs of frames; and 10,000
// resting units packed so that each has neighbours within its collision search
// without touching them, against the same units spread apart; and one thread's
// collision detection for 4,000 packed moving units against a pass that applies
// the same pair rules to every pair of them, and on the quad field's packed copy
// against the units themselves.
#include "BenchCpus.h"
#include "BenchMapInfo.h"
#include "BenchUnitWorld.h"
#include "Records/Setup/GameSetup.h"
#include "LuaHosting/LuaMemPool.h"
#include "LuaHosting/LuaParser.h"
#include "LuaHosting/LuaTable.h"
#include "Map/MapInfo.h"
#include "Map/MemoryReadMap.h"
#include "Sim/Models/3DModel.h"
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/MoveTypes/GroundMoveType.h"
#include "Sim/MoveTypes/Components/MoveTypesComponents.h"
#include "Sim/MoveTypes/MoveType.h"
#include "Sim/Ecs/Registry.h"
#include "Sim/MoveTypes/Systems/GroundMoveSystem.h"
#include "Sim/Path/StraightLinePathManager.h"
#include "Sim/Rules/CommonDefHandler.h"
#include "Sim/Rules/DamageArrayHandler.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/CategoryHandler.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDefHandler.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/Units/UnitLoader.h"
#include "Sim/Weapons/WeaponDefHandler.h"
#include "Sim/World/GlobalSynced.h"
#include "Sim/World/GroundBlockingObjectMap.h"
#include "Sim/World/QuadField.h"
#include "System/GlobalRNG.h"
#include "System/TarnelMath.h"
#include "System/Threading/ThreadPool.h"
#include "System/TimeProfiler.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {
constexpr int MapSquares = 1024;
constexpr int NumUnits = 4000;
constexpr int NumTeams = 4;

constexpr const char* Defs = R"(return {
	WeaponDefs = {noweapon = {}},
	MoveDefs = {{name = 'tank2', footprintX = 2}},
	UnitDefs = {
		tank = {name = 'Tank', health = 300, speed = 60, canMove = true, movementClass = 'tank2', turnRate = 600,
			upright = true, footprintX = 1, footprintZ = 1, buildCostMetal = 50, objectName = 'm.q3o'},
	},
})";

void SetUpWorld()
{
	static const bool ready = [] {
		TarnelMath::Init();
		LoadBenchMapInfo("groundmove");
		SetUpBenchUnitWorld(MapSquares, NumTeams, NumUnits, Defs);
		return true;
	}();
	(void)ready;
}

/// A goal across the map from where unit i stands.
float3 FarGoal(int i, const float3& pos)
{
	const float span = MapSquares * 8.0f;
	const float z = 100.0f + static_cast<float>((i * 131) % 7900);
	return {(pos.x < span * 0.5f) ? span - 100.0f : 100.0f, 0.0f, z};
}

/// The world without units, straight-line paths and `threads` threads; the tank definition.
const UnitDef* StartRun(int threads)
{
	SetUpWorld();
	static CStraightLinePathManager paths;
	pathManager = &paths;
	ThreadPool::SetThreadCount(threads);
	gsRNG.SetSeed(99, true);
	gs->frameNum = 0;
	RestartBenchUnits();
	return unitDefHandler->GetUnitDefByName("tank");
}

/// Where GroundMoveFrames' units stand: rows of 64, `spacing` apart from (origin, origin);
/// spread, they drive across the map, and as a crowd, a column marching east.
struct FrameLayout {
	int parkedEvery = 0;
	float spacing = 120.0f;
	float origin = 60.0f;
	bool crowd = false;
};

/// Frames of 4,000 units driving across the map; with `parkedEvery`, every such unit stands
/// without orders in the others' way instead.
void GroundMoveFrames(benchmark::State& state, const FrameLayout& layout)
{
	const int parkedEvery = layout.parkedEvery;
	const auto parked = [parkedEvery](int i) { return parkedEvery != 0 && i % parkedEvery == 0; };
	const auto goal = [&layout](int i, const float3& pos) {
		return layout.crowd ? float3(7800.0f, 0.0f, pos.z) : FarGoal(i, pos);
	};
	const UnitDef* tank = StartRun(static_cast<int>(state.range(0)));
	std::vector<CUnit*> units;
	for (int i = 0; i < NumUnits; ++i) {
		UnitLoadParams p;
		p.unitDef = tank;
		p.pos = float3(layout.origin + (i % 64) * layout.spacing, 20.0f, layout.origin + (i / 64) * layout.spacing);
		p.teamID = i % NumTeams;
		p.facing = (layout.crowd || i % 64 < 32) ? 1 : 3;
		units.push_back(CUnitLoader::GetInstance()->LoadUnit(p));
		if (!parked(i))
			units.back()->moveType->StartMoving(goal(i, p.pos), 16.0f);
	}
	// Up to speed before timing.
	for (int f = 0; f < 30; ++f) {
		++gs->frameNum;
		GroundMoveSystem::Update();
	}

	// The phases' own timers tell where a change of the frame's time comes from.
	CTimeProfiler& profiler = CTimeProfiler::GetInstance();
	const bool wasEnabled = profiler.enabled.exchange(true);
	constexpr std::array<const char*, 5> Phases = {
	    "Sim::Unit::MoveType::1::UpdateTraversalPlan", "Sim::Unit::MoveType::2::UpdatePreCollisions",
	    "Sim::Unit::MoveType::3::CollisionDetection", "Sim::Unit::MoveType::4::ProcessCollisionEvents",
	    "Sim::Unit::MoveType::5::Update"};
	constexpr std::array<const char*, 5> PhaseCounters = {"plan_us", "pre_us", "collision_us", "events_us",
	                                                      "update_us"};
	std::array<std::int64_t, 5> phaseStart{};
	for (std::size_t i = 0; i < Phases.size(); ++i)
		phaseStart[i] = profiler.GetTimeRecord(Phases[i]).total;
	std::int64_t frames = 0;

	// The processors the threads really had over the timed frames.
	tarnel::bench::CProcessorUse use;
	use.Start();
	// How many frames ran their passes after the position step in one pool pass.
	std::int64_t collisionsFollowed = 0;
	std::int64_t updatesFollowed = 0;
	for (auto _ : state) {
		++gs->frameNum;
		++frames;
		GroundMoveSystem::Update();
		collisionsFollowed += GroundMoveSystem::CollisionsFollowedPreCollisions() ? 1 : 0;
		updatesFollowed += GroundMoveSystem::UpdatesFollowedCollisions() ? 1 : 0;
		if (gs->frameNum % 60 != 0)
			continue;
		use.Stop();
		state.PauseTiming();
		for (int i = 0; i < NumUnits; ++i) {
			if (!parked(i) && units[i]->moveType->progressState != AMoveType::Active)
				units[i]->moveType->StartMoving(goal(i, units[i]->pos), 16.0f);
		}
		state.ResumeTiming();
		use.Start();
	}
	use.Stop();
	for (std::size_t i = 0; i < Phases.size(); ++i)
		state.counters[PhaseCounters[i]] =
		    static_cast<double>(profiler.GetTimeRecord(Phases[i]).total - phaseStart[i]) * 1e-3 /
		    static_cast<double>(std::max<std::int64_t>(frames, 1));
	profiler.enabled.store(wasEnabled);
	const double timed = static_cast<double>(std::max<std::int64_t>(frames, 1));
	state.counters["chained_collisions"] = static_cast<double>(collisionsFollowed) / timed;
	state.counters["chained_updates"] = static_cast<double>(updatesFollowed) / timed;
	state.counters["processors"] = use.Processors();
	state.counters["units"] = NumUnits;
	SimWorld::Kill(SimServices({ESimService::CommandAIs, ESimService::UnitScripts, ESimService::Units}));
	pathManager = &nullPathManager;
}
void BM_GroundMoveFrame(benchmark::State& state)
{
	GroundMoveFrames(state, FrameLayout{});
}
BENCHMARK(BM_GroundMoveFrame)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

/// A quarter of the units parked between the movers, which bump into them.
void BM_ParkedBesideMoversGroundMoveFrame(benchmark::State& state)
{
	GroundMoveFrames(state, FrameLayout{4});
}
BENCHMARK(BM_ParkedBesideMoversGroundMoveFrame)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

/// The units 20 apart in one block marching east, each unit's collision step meeting a crowd
/// of neighbours, as in a large battle.
void BM_CrowdGroundMoveFrame(benchmark::State& state)
{
	GroundMoveFrames(state, FrameLayout{0, 20.0f, 2000.0f, true});
}
BENCHMARK(BM_CrowdGroundMoveFrame)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

/// The frame time of `frames` frames of the ground move system, after `settle` untimed ones.
double RestingFrames(bool skip, int settle, int frames)
{
	GroundMoveSystem::SetRestSkip(skip);
	for (int f = 0; f < settle; ++f) {
		++gs->frameNum;
		GroundMoveSystem::Update();
	}
	const auto start = std::chrono::steady_clock::now();
	for (int f = 0; f < frames; ++f) {
		++gs->frameNum;
		GroundMoveSystem::Update();
	}
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / frames;
}

/// 10,000 units at rest. Each iteration times frames with the rest skip and then the same
/// frames without it (a few untimed frames first, while the skip proves itself again): the
/// reported time is the skipping frame's, `full_ms` the other's, `ratio` the first over the second.
void BM_RestingGroundMoveFrame(benchmark::State& state)
{
	const UnitDef* tank = StartRun(static_cast<int>(state.range(0)));
	constexpr int NumResting = 10000;
	for (int i = 0; i < NumResting; ++i) {
		UnitLoadParams p;
		p.unitDef = tank;
		p.pos = float3(40.0f + (i % 100) * 80.0f, 20.0f, 40.0f + (i / 100) * 80.0f);
		p.teamID = i % NumTeams;
		CUnitLoader::GetInstance()->LoadUnit(p);
	}
	double skipping = 0.0;
	double full = 0.0;
	int resting = 0;
	for (auto _ : state) {
		const double s = RestingFrames(true, 3, 5);
		resting = GroundMoveSystem::SkippedUnits();
		skipping += s;
		full += RestingFrames(false, 1, 5);
		state.SetIterationTime(s);
	}
	GroundMoveSystem::SetRestSkip(true);
	state.counters["resting"] = resting;
	state.counters["full_ms"] = benchmark::Counter(full * 1e3 / static_cast<double>(state.iterations()));
	state.counters["ratio"] = benchmark::Counter((full > 0.0) ? skipping / full : 0.0);
	SimWorld::Kill(SimServices({ESimService::CommandAIs, ESimService::UnitScripts, ESimService::Units}));
	pathManager = &nullPathManager;
}
BENCHMARK(BM_RestingGroundMoveFrame)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseManualTime();

constexpr float BodyRadius = 20.0f;

/// 10,000 resting units on a square grid of the given spacing, skipping their passes.
double RestingGridFrames(const UnitDef* tank, float spacing, int* skipped)
{
	constexpr int Side = 100;
	RestartBenchUnits();
	for (int i = 0; i < Side * Side; ++i) {
		UnitLoadParams p;
		p.unitDef = tank;
		p.pos = float3(40.0f + (i % Side) * spacing, 20.0f, 40.0f + (i / Side) * spacing);
		p.teamID = i % NumTeams;
		CUnit* u = CUnitLoader::GetInstance()->LoadUnit(p);
		// A body larger than its footprint, as models are: found by searches it does not touch.
		u->radius = BodyRadius;
		quadField.MovedUnit(u);
	}
	const double t = RestingFrames(true, 4, 8);
	*skipped = GroundMoveSystem::SkippedUnits();
	return t;
}

/// Resting units whose collision search holds neighbours that do not touch them (the
/// frame the reported time), against a spread grid (`spread_ms`): `ratio` is the first
/// over the second, `neighbours` how many units each search finds.
void BM_RestingNeighboursGroundMoveFrame(benchmark::State& state)
{
	const UnitDef* tank = StartRun(static_cast<int>(state.range(0)));
	// Touching below twice the footprint's radius; found by the search below its reach
	// plus the other unit's radius.
	UnitLoadParams p;
	p.unitDef = tank;
	p.pos = float3(100.0f, 20.0f, 100.0f);
	p.teamID = 0;
	CUnit* probe = CUnitLoader::GetInstance()->LoadUnit(p);
	if (probe == nullptr || probe->moveDef == nullptr) {
		state.SkipWithError("no ground unit to measure");
		return;
	}
	const MoveDef* md = probe->moveDef;
	const float touch = 2.0f * md->CalcFootPrintMaxInteriorRadius();
	const float reach = static_cast<CGroundMoveType*>(probe->moveType)->UnitCollisionSearchRadius() + BodyRadius;
	const float packed = touch + (reach - touch) * 0.5f;
	if (!(reach > touch + 1.0f)) {
		state.SkipWithError(("no spacing finds a neighbour without touching it: reach " + std::to_string(reach) +
		                     ", touching below " + std::to_string(touch)).c_str());
		return;
	}
	double near = 0.0;
	double spread = 0.0;
	int skippedNear = 0;
	int skippedSpread = 0;
	for (auto _ : state) {
		const double n = RestingGridFrames(tank, packed, &skippedNear);
		near += n;
		spread += RestingGridFrames(tank, 80.0f, &skippedSpread);
		state.SetIterationTime(n);
	}
	state.counters["skipped_packed"] = skippedNear;
	state.counters["skipped_spread"] = skippedSpread;
	state.counters["spacing"] = packed;
	state.counters["spread_ms"] = benchmark::Counter(spread * 1e3 / static_cast<double>(state.iterations()));
	state.counters["ratio"] = benchmark::Counter((spread > 0.0) ? near / spread : 0.0);
	SimWorld::Kill(SimServices({ESimService::CommandAIs, ESimService::UnitScripts, ESimService::Units}));
	pathManager = &nullPathManager;
}
BENCHMARK(BM_RestingNeighboursGroundMoveFrame)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
} // namespace

namespace {
/// Empties the event lists the detection filled, as the serial phase after it would.
void DropCollisionEvents(const std::vector<CUnit*>& units)
{
	for (const CUnit* u : units) {
		if (auto* l = Sim::registry.TryGet<MoveTypes::UnitCrushEvents>(u->entityReference))
			l->value.clear();
		if (auto* l = Sim::registry.TryGet<MoveTypes::UnitCollisionEvents>(u->entityReference))
			l->value.clear();
	}
}

/// 4,000 units driving in a packed block, 20 apart. Each iteration times one pass of
/// collision detection on the calling thread (the reported time) and then, untimed into
/// `brute_ms`, a pass giving every unit every other unit as a candidate under the same
/// pair rules; `ratio` is the first over the second.
void BM_PackedCollisionDetection(benchmark::State& state)
{
	const UnitDef* tank = StartRun(1);
	std::vector<CUnit*> units;
	for (int i = 0; i < NumUnits; ++i) {
		UnitLoadParams p;
		p.unitDef = tank;
		p.pos = float3(2000.0f + (i % 64) * 20.0f, 20.0f, 2000.0f + (i / 64) * 20.0f);
		p.teamID = i % NumTeams;
		p.facing = 1;
		units.push_back(CUnitLoader::GetInstance()->LoadUnit(p));
		units.back()->moveType->StartMoving(float3(7800.0f, 0.0f, p.pos.z), 16.0f);
	}
	for (int f = 0; f < 30; ++f) {
		++gs->frameNum;
		GroundMoveSystem::Update();
	}
	const MoveDef* md = units.front()->moveDef;
	double detection = 0.0;
	double brute = 0.0;
	for (auto _ : state) {
		const auto t0 = std::chrono::steady_clock::now();
		for (CUnit* u : units)
			static_cast<CGroundMoveType*>(u->moveType)->UpdateCollisionDetections();
		const auto t1 = std::chrono::steady_clock::now();
		DropCollisionEvents(units);
		for (CUnit* u : units) {
			auto* mt = static_cast<CGroundMoveType*>(u->moveType);
			const float3 params(u->speed.w, md->CalcFootPrintMaxInteriorRadius(), md->CalcFootPrintAxisStretchFactor());
			mt->HandleUnitCandidates(u, params, u->unitDef, md, units, 0);
		}
		const auto t2 = std::chrono::steady_clock::now();
		DropCollisionEvents(units);
		const double d = std::chrono::duration<double>(t1 - t0).count();
		detection += d;
		brute += std::chrono::duration<double>(t2 - t1).count();
		state.SetIterationTime(d);
	}
	state.counters["units"] = NumUnits;
	state.counters["brute_ms"] = benchmark::Counter(brute * 1e3 / static_cast<double>(state.iterations()));
	state.counters["ratio"] = benchmark::Counter((brute > 0.0) ? detection / brute : 0.0);
	SimWorld::Kill(SimServices({ESimService::CommandAIs, ESimService::UnitScripts, ESimService::Units}));
	pathManager = &nullPathManager;
}
BENCHMARK(BM_PackedCollisionDetection)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

/// The same block's collision detection on one thread, timed (the reported time) as the
/// ground move system runs it, on the quad field's packed copy with its reach filter
/// (packing included), and untimed into `units_ms` searching the units themselves, in
/// the same iteration; `ratio` is the first over the second.
void BM_CollisionDetectionPackedAgainstUnits(benchmark::State& state)
{
	const UnitDef* tank = StartRun(1);
	std::vector<CUnit*> units;
	for (int i = 0; i < NumUnits; ++i) {
		UnitLoadParams p;
		p.unitDef = tank;
		p.pos = float3(2000.0f + (i % 64) * 20.0f, 20.0f, 2000.0f + (i / 64) * 20.0f);
		p.teamID = i % NumTeams;
		p.facing = 1;
		units.push_back(CUnitLoader::GetInstance()->LoadUnit(p));
		units.back()->moveType->StartMoving(float3(7800.0f, 0.0f, p.pos.z), 16.0f);
	}
	for (int f = 0; f < 30; ++f) {
		++gs->frameNum;
		GroundMoveSystem::Update();
	}
	double packedTime = 0.0;
	double unitsTime = 0.0;
	for (auto _ : state) {
		const auto t0 = std::chrono::steady_clock::now();
		{
			const CQuadField::PackedUnitsScope scope(quadField, &CGroundMoveType::CollisionReach);
			for (CUnit* u : units)
				static_cast<CGroundMoveType*>(u->moveType)->UpdateCollisionDetections();
		}
		const auto t1 = std::chrono::steady_clock::now();
		DropCollisionEvents(units);
		for (CUnit* u : units)
			static_cast<CGroundMoveType*>(u->moveType)->UpdateCollisionDetections();
		const auto t2 = std::chrono::steady_clock::now();
		DropCollisionEvents(units);
		const double p = std::chrono::duration<double>(t1 - t0).count();
		packedTime += p;
		unitsTime += std::chrono::duration<double>(t2 - t1).count();
		state.SetIterationTime(p);
	}
	state.counters["units"] = NumUnits;
	state.counters["units_ms"] = benchmark::Counter(unitsTime * 1e3 / static_cast<double>(state.iterations()));
	state.counters["ratio"] = benchmark::Counter((unitsTime > 0.0) ? packedTime / unitsTime : 0.0);
	SimWorld::Kill(SimServices({ESimService::CommandAIs, ESimService::UnitScripts, ESimService::Units}));
	pathManager = &nullPathManager;
}
BENCHMARK(BM_CollisionDetectionPackedAgainstUnits)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
} // namespace
