// Aircraft looking out for each other: 2,000 hovering aircraft flying in a crowded
// ring on a flat in-memory map. Each iteration times, on the calling thread, every
// aircraft's look-out for units ahead (CheckForCollision) and its collision response
// (HandleCollisions), both through the quad field; and then, untimed into
// `brute_ms`, a pass that tests every pair of aircraft by the same rules. `ratio`
// is the first over the second.
#include "BenchSmoke.h"
#include "BenchUnitWorld.h"
#include "Sim/MoveTypes/HoverAirMoveType.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/Units/UnitLoader.h"
#include "Sim/World/GlobalSynced.h"
#include "Sim/World/QuadField.h"
#include "System/GlobalRNG.h"
#include "System/TarnelMath.h"
#include "System/Threading/ThreadPool.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {
constexpr int MapSquares = 512;
constexpr int NumAircraft = 2000;
constexpr int Rings = 4;

constexpr const char* Defs = R"(return {
	WeaponDefs = {noweapon = {}},
	MoveDefs = {{name = 'tank2', footprintX = 2}},
	UnitDefs = {
		gunship = {name = 'Gunship', health = 300, speed = 150, canMove = true, canFly = true, hoverAttack = true,
			collide = true, cruiseAltitude = 80, footprintX = 2, footprintZ = 2, buildCostMetal = 50,
			objectName = 'm.q3o'},
	},
})";

/// Where aircraft i flies at step t: four lanes of a ring, 40 apart, with neighbours in a
/// lane about 24 apart (two radii: wing tip to wing tip); each a little further round
/// every step.
float3 RingPos(int i, int t)
{
	const float centre = MapSquares * 4.0f;
	const float radius = 1900.0f + static_cast<float>(i % Rings) * 40.0f;
	const float a = (static_cast<float>(i / Rings) + 0.01f * static_cast<float>(t)) * (6.2831855f * Rings / NumAircraft);
	return {centre + radius * math::cos(a), 100.0f, centre + radius * math::sin(a)};
}

/// The pair tests of CheckForCollision and HandleCollisions for `u` against every aircraft.
int BrutePairTests(const CUnit* u, const std::vector<CUnit*>& all)
{
	const float3 mid = u->midPos;
	const float3 front = u->frontdir;
	int hits = 0;
	float closest = 200.0f;
	for (const CUnit* v : all) {
		if (v == u)
			continue;
		const float3 dif = float3(v->midPos) - mid;
		const float f = front.dot(dif);
		const float3 along = front * f;
		const float side = (v->radius + u->radius) * 2.0f + 0.1f * math::fabs(f) + 10.0f;
		if (along.SqLength() < closest * closest && (dif - along).SqLength() < side * side) {
			closest = math::fabs(f);
			++hits;
		}
		const float near = (v->radius + u->radius) * 2.0f;
		hits += (dif.SqLength() <= near * near) ? 1 : 0;
		const float3 sep = float3(u->pos) - float3(v->pos);
		const float sum = u->radius + v->radius;
		hits += (sep.SqLength() > 0.1f && sep.SqLength() < sum * sum) ? 1 : 0;
	}
	return hits;
}

void BM_AircraftCollisions(benchmark::State& state)
{
	static const bool ready = [] {
		TarnelMath::Init();
		SetUpBenchUnitWorld(MapSquares, 1, NumAircraft, Defs);
		return true;
	}();
	(void)ready;
	ThreadPool::SetThreadCount(1);
	gsRNG.SetSeed(7, true);
	gs->frameNum = 0;
	RestartBenchUnits();

	std::vector<CUnit*> aircraft;
	for (int i = 0; i < NumAircraft; ++i) {
		UnitLoadParams p;
		p.unitDef = unitDefHandler->GetUnitDefByName("gunship");
		p.pos = RingPos(i, 0);
		p.teamID = 0;
		p.beingBuilt = false;
		CUnit* u = CUnitLoader::GetInstance()->LoadUnit(p);
		static_cast<AAirMoveType*>(u->moveType)->SetState(AAirMoveType::AircraftState::Flying);
		aircraft.push_back(u);
	}
	double lookout = 0.0;
	double brute = 0.0;
	int step = 0;
	int sink = 0;
	for (auto _ : state) {
		++step;
		for (int i = 0; i < NumAircraft; ++i) {
			CUnit* u = aircraft[i];
			u->Move(RingPos(i, step), false);
			u->frontdir = (RingPos(i, step + 1) - RingPos(i, step)).SafeNormalized();
			u->UpdateMidAndAimPos();
			quadField.MovedUnit(u);
		}
		const auto t0 = std::chrono::steady_clock::now();
		for (CUnit* u : aircraft) {
			auto* mt = static_cast<CHoverAirMoveType*>(u->moveType);
			mt->CheckForCollision();
			sink += mt->HandleCollisions(true) ? 1 : 0;
		}
		const auto t1 = std::chrono::steady_clock::now();
		for (const CUnit* u : aircraft)
			sink += BrutePairTests(u, aircraft);
		const auto t2 = std::chrono::steady_clock::now();
		const double d = std::chrono::duration<double>(t1 - t0).count();
		lookout += d;
		brute += std::chrono::duration<double>(t2 - t1).count();
		state.SetIterationTime(d);
	}
	benchmark::DoNotOptimize(sink);
	state.counters["aircraft"] = NumAircraft;
	state.counters["brute_ms"] = benchmark::Counter(brute * 1e3 / static_cast<double>(state.iterations()));
	state.counters["ratio"] = benchmark::Counter((brute > 0.0) ? lookout / brute : 0.0);
	SimWorld::Kill(SimServices({ESimService::CommandAIs, ESimService::UnitScripts, ESimService::Units}));
}
BENCHMARK(BM_AircraftCollisions)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(tarnel::bench::Iterations(5));
} // namespace


