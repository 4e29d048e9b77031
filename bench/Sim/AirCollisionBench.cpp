// Aircraft looking out for each other: 2,000 hovering aircraft flying in a crowded
// ring on a flat in-memory map. Each iteration times, on the calling thread, every
// aircraft's look-out for units ahead (CheckForCollision) and its collision response
// (HandleCollisions), both through the quad field; and then, untimed into
// `brute_ms`, a pass that tests every pair of aircraft by the same rules. `ratio`
// is the first over the second.
// BM_AircraftLoop/threads: the same aircraft flying round the ring over 2,000 resting
// ground units, each frame the general move system's whole loop. Each iteration plays the
// same frames twice from the same start: asking the quad field as the loop goes
// (`exact_ms`), then with the queries gathered ahead on the pool (the time); `ratio` is
// the second over the first, `same` 1 when both ended in the same bits, `processors` what
// the pool really had over the second.
// BM_AircraftSwarmLoop/threads: the loop over 700 aircraft attacking one point in a
// swarm as dense as a crowded match's, where each overlaps several others and is pushed
// by them before its own step, and each look-out's sphere holds hundreds of aircraft
// (the ring's aircraft meet a neighbour or two): over 2,000 resting ground units, each
// frame the general move system's whole loop as it asks the quad field (the time).
// `push_found` is how many other units an aircraft's collision response query finds on
// average, `lookout_flyers` how many other aircraft its look-out's sphere holds, and
// `overlapping` the share of aircraft whose volume meets another's, at the start.
// BM_AircraftPushOverCrowd: 2,000 aircraft at their cruise height over a crowd of 2,000
// ground units, each asking the collision response's query (the time); `whole_us` the same
// answers from a plain walk of every place listed in the query's quads, `ratio` the first
// over the second, `same` 1 when every answer was the same list.
// BM_AircraftLookoutNearby: 256 aircraft low over 2,000 resting ground units, each asking
// the look-out's nearby search, which reads only the units its places show may stand
// beside the aircraft (the time); `whole_us` the same answers from the whole wide search,
// `ratio` the first over the second, `same` 1 when every aircraft named the same unit.
#include "BenchArmies.h"
#include "BenchProcessors.h"
#include "BenchSmoke.h"
#include "BenchUnitWorld.h"
#include "Sim/MoveTypes/HoverAirMoveType.h"
#include "Sim/MoveTypes/Systems/GeneralMoveSystem.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/Units/UnitLoader.h"
#include "Sim/World/GlobalSynced.h"
#include "Sim/World/QuadField.h"
#include "System/GlobalRNG.h"
#include "System/TarnelMath.h"
#include "System/Threading/ThreadPool.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <utility>
#include <vector>

namespace {
constexpr int MapSquares = 512;
constexpr int NumAircraft = 2000;
constexpr int Rings = 4;
constexpr int NumGround = 2000;
constexpr int LoopFrames = 16;

constexpr const char* Defs = R"(return {
	WeaponDefs = {noweapon = {}},
	MoveDefs = {{name = 'tank2', footprintX = 2}},
	UnitDefs = {
		tank = {name = 'Tank', health = 300, speed = 60, canMove = true, movementClass = 'tank2',
			footprintX = 2, footprintZ = 2, buildCostMetal = 50, objectName = 'm.q3o'},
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

void SetUpWorld()
{
	static const bool ready = [] {
		TarnelMath::Init();
		SetUpBenchUnitWorld(MapSquares, 1, NumAircraft + NumGround, Defs);
		return true;
	}();
	(void)ready;
}

/// The world with no units, the pool at `threads`, the synced generator and the frame
/// number as every benchmark here starts from.
void RestartWorld(int threads)
{
	SetUpWorld();
	ThreadPool::SetThreadCount(threads);
	gsRNG.SetSeed(7, true);
	gs->frameNum = 0;
	RestartBenchUnits();
}

void BM_AircraftCollisions(benchmark::State& state)
{
	RestartWorld(1);

	std::vector<CUnit*> aircraft;
	for (int i = 0; i < NumAircraft; ++i) {
		CUnit* u = SpawnBenchUnit("gunship", RingPos(i, 0), 0);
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
/// One round of two forms of a search, each going first every other round (the second finds
/// the lists in the caches): the seconds `asked` took and those `plain` took.
template <typename Asked, typename Plain>
std::pair<double, double> TimeAlternated(int round, Asked&& asked, Plain&& plain)
{
	const bool askedFirst = (round & 1) != 0;
	const auto t0 = std::chrono::steady_clock::now();
	if (askedFirst)
		asked();
	else
		plain();
	const auto t1 = std::chrono::steady_clock::now();
	if (askedFirst)
		plain();
	else
		asked();
	const auto t2 = std::chrono::steady_clock::now();
	const double first = std::chrono::duration<double>(t1 - t0).count();
	const double second = std::chrono::duration<double>(t2 - t1).count();
	return askedFirst ? std::pair{first, second} : std::pair{second, first};
}

/// The resting ground crowd the aircraft fly over: a grid 40 apart, 45 to a row, from
/// 900 below the centre in x and z.
void SpawnGroundGrid(float centre)
{
	for (int i = 0; i < NumGround; ++i) {
		const float3 pos(centre - 900.0f + 40.0f * static_cast<float>(i % 45), 20.0f,
		                 centre - 900.0f + 40.0f * static_cast<float>(i / 45));
		SpawnBenchUnit("tank", pos, 0);
	}
}

/// Aircraft low over a crowd of resting ground units, each asking the look-out's nearby
/// search: the wide search's units filtered by their places, then the last near one.
void BM_AircraftLookoutNearby(benchmark::State& state)
{
	RestartWorld(1);
	const float centre = MapSquares * 4.0f;
	SpawnGroundGrid(centre);
	std::vector<CUnit*> aircraft;
	for (int i = 0; i < 256; ++i) {
		const float3 pos(centre - 900.0f + 112.0f * static_cast<float>(i % 16), 60.0f,
		                 centre - 900.0f + 112.0f * static_cast<float>(i / 16));
		CUnit* u = SpawnBenchUnit("gunship", pos, 0);
		u->SetHeading(static_cast<short>(i * 2731));
		u->UpdateDirVectors(false, false, 0.0f);
		u->UpdateMidAndAimPos();
		aircraft.push_back(u);
	}
	double whole = 0.0;
	double placed = 0.0;
	bool same = true;
	int named = 0;
	const auto wholeSearch = [&](std::vector<const CUnit*>& out) {
		for (const CUnit* u : aircraft) {
			QuadFieldQuery qfq;
			quadField.GetUnitsExact(qfq, AAirMoveType::LookoutCentre(u->midPos, u->frontdir), AAirMoveType::LookoutRadius);
			out.push_back(AAirMoveType::LastNear(*qfq.units, u, u->midPos));
		}
	};
	const auto placedSearch = [&](std::vector<const CUnit*>& out) {
		for (const CUnit* u : aircraft) {
			const AAirMoveType::LookoutNear near = {u->midPos, u->radius};
			QuadFieldQuery qfq;
			quadField.GetUnitsExactPlaced(qfq, AAirMoveType::LookoutCentre(u->midPos, u->frontdir),
			                              AAirMoveType::LookoutRadius, &AAirMoveType::MayBeNear, &near);
			out.push_back(AAirMoveType::LastNear(*qfq.units, u, u->midPos));
		}
	};
	int round = 0;
	for (auto _ : state) {
		std::vector<const CUnit*> a;
		std::vector<const CUnit*> b;
		const auto [d, w] = TimeAlternated(round++, [&] { placedSearch(b); }, [&] { wholeSearch(a); });
		whole += w;
		placed += d;
		same = same && a == b;
		named = static_cast<int>(std::count(b.begin(), b.end(), nullptr));
		state.SetIterationTime(d);
	}
	const double n = static_cast<double>(state.iterations());
	state.counters["aircraft"] = static_cast<double>(aircraft.size());
	state.counters["none_near"] = named;
	state.counters["whole_us"] = benchmark::Counter(whole * 1e6 / n);
	state.counters["ratio"] = benchmark::Counter((whole > 0.0) ? placed / whole : 0.0);
	state.counters["same"] = same ? 1 : 0;
	SimWorld::Kill(SimServices({ESimService::CommandAIs, ESimService::UnitScripts, ESimService::Units}));
}

/// Aircraft over a crowd, each asking the collision response's query: the quads' flyers
/// alone where the aircraft's sphere lies above every ground unit, against a plain walk of
/// every listed place of the same quads.
void BM_AircraftPushOverCrowd(benchmark::State& state)
{
	RestartWorld(1);
	const float centre = MapSquares * 4.0f;
	SpawnGroundGrid(centre);
	std::vector<CUnit*> aircraft;
	for (int i = 0; i < NumAircraft; ++i) {
		const float3 pos(centre - 900.0f + 36.0f * static_cast<float>(i % 50), 100.0f,
		                 centre - 900.0f + 45.0f * static_cast<float>(i / 50));
		aircraft.push_back(SpawnBenchUnit("gunship", pos, 0));
	}
	const auto push = [&](std::vector<std::vector<const CUnit*>>& out) {
		for (const CUnit* u : aircraft) {
			QuadFieldQuery qfq;
			quadField.GetUnitsExact(qfq, u->pos, u->radius + AAirMoveType::PushMargin);
			out.emplace_back(qfq.units->begin(), qfq.units->end());
		}
	};
	// The same sums on every place of the cover, each unit taken at its first passing listing.
	const auto whole = [&](std::vector<std::vector<const CUnit*>>& out) {
		for (const CUnit* u : aircraft) {
			const float3 pos = u->pos;
			const float radius = u->radius + AAirMoveType::PushMargin;
			QuadFieldQuery cover;
			quadField.GetQuads(cover, pos, radius);
			std::vector<const CUnit*>& found = out.emplace_back();
			for (const int qi : *cover.quads) {
				const CQuadField::Quad& q = quadField.GetQuad(qi);
				for (std::size_t k = 0; k < q.unitRays.size(); ++k) {
					const CQuadField::RayPlace& p = q.unitRays[k];
					const float dx = pos.x - p.x, dy = pos.y - p.y, dz = pos.z - p.z;
					const float r = radius + p.radius;
					if ((dy * dy + dx * dx) + dz * dz < r * r &&
					    std::find(found.begin(), found.end(), q.units[k]) == found.end())
						found.push_back(q.units[k]);
				}
			}
		}
	};
	double plain = 0.0;
	double asked = 0.0;
	bool same = true;
	int round = 0;
	for (auto _ : state) {
		std::vector<std::vector<const CUnit*>> a;
		std::vector<std::vector<const CUnit*>> b;
		a.reserve(aircraft.size());
		b.reserve(aircraft.size());
		const auto [d, w] = TimeAlternated(round++, [&] { push(b); }, [&] { whole(a); });
		plain += w;
		asked += d;
		same = same && a == b;
		state.SetIterationTime(d);
	}
	const double n = static_cast<double>(state.iterations());
	state.counters["aircraft"] = static_cast<double>(aircraft.size());
	state.counters["whole_us"] = benchmark::Counter(plain * 1e6 / n);
	state.counters["ratio"] = benchmark::Counter((plain > 0.0) ? asked / plain : 0.0);
	state.counters["same"] = same ? 1 : 0;
	SimWorld::Kill(SimServices({ESimService::CommandAIs, ESimService::UnitScripts, ESimService::Units}));
}

/// The loop's world afresh: the aircraft in the ring, each flying some way on round it,
/// and the ground units resting under the ring and inside it.
void StartLoopWorld(int threads)
{
	RestartWorld(threads);
	for (int i = 0; i < NumGround; ++i) {
		const float3 ring = RingPos(i * NumAircraft / NumGround, 0);
		const float pull = 0.9f + 0.1f * static_cast<float>(i % 5) * 0.25f;
		const float centre = MapSquares * 4.0f;
		SpawnBenchUnit("tank", float3(centre + (ring.x - centre) * pull, 20.0f, centre + (ring.z - centre) * pull), 0);
	}
	for (int i = 0; i < NumAircraft; ++i) {
		CUnit* u = SpawnBenchUnit("gunship", RingPos(i, 0), 0);
		auto* mt = static_cast<CHoverAirMoveType*>(u->moveType);
		mt->SetState(AAirMoveType::AircraftState::Flying);
		mt->StartMoving(RingPos(i + 60 * Rings, 0), 16.0f);
	}
}

/// LoopFrames frames of the loop, each followed by the quad field's refresh of the moved
/// units as the unit update makes it; the seconds they took and a digest of where every
/// unit ended.
std::pair<double, uint64_t> PlayLoop(GeneralMoveSystem::GatherMode mode, double& processors)
{
	GeneralMoveSystem::SetGatherMode(mode);
	const tarnel::bench::CProcessorsGot got;
	double seconds = 0.0;
	for (int f = 0; f < LoopFrames; ++f) {
		++gs->frameNum;
		const auto t0 = std::chrono::steady_clock::now();
		GeneralMoveSystem::Update();
		seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
		for (CUnit* u : unitHandler->GetActiveUnits())
			u->moveType->UpdateCollisionMap(false);
	}
	processors = got.Read();
	GeneralMoveSystem::SetGatherMode(GeneralMoveSystem::GatherMode::Never);
	uint64_t digest = 0xCBF29CE484222325ull;
	for (const CUnit* u : unitHandler->GetActiveUnits()) {
		for (const float v : {u->pos.x, u->pos.y, u->pos.z, u->speed.x, u->speed.y, u->speed.z})
			digest = (digest ^ std::bit_cast<uint32_t>(v)) * 0x100000001B3ull;
	}
	return {seconds, digest};
}

constexpr int SwarmAircraft = 700;

/// The swarm's world afresh: the aircraft packed about a point, 12 to 14 apart on the ground
/// and between 70 and 130 high, each ordered to attack the point; the ground units rest
/// under them as in the ring's world.
std::vector<CUnit*> StartSwarmWorld(int threads)
{
	RestartWorld(threads);
	const float centre = MapSquares * 4.0f;
	SpawnGroundGrid(centre);
	std::vector<CUnit*> aircraft;
	const int side = 27;
	for (int i = 0; i < SwarmAircraft; ++i) {
		const float row = static_cast<float>(i / side);
		const float col = static_cast<float>(i % side) + ((i / side) % 2) * 0.5f;
		const float3 pos(centre + 14.0f * (col - side * 0.5f), 70.0f + static_cast<float>((i * 37) % 61),
		                 centre + 12.0f * (row - side * 0.5f));
		CUnit* u = SpawnBenchUnit("gunship", pos, 0);
		u->SetHeading(static_cast<short>(i * 2731));
		u->UpdateDirVectors(false, false, 0.0f);
		u->UpdateMidAndAimPos();
		auto* mt = static_cast<CHoverAirMoveType*>(u->moveType);
		mt->SetState(AAirMoveType::AircraftState::Flying);
		mt->KeepPointingTo(float3(centre, 20.0f, centre), 150.0f, true);
		aircraft.push_back(u);
	}
	return aircraft;
}

void BM_AircraftSwarmLoop(benchmark::State& state)
{
	const int threads = static_cast<int>(state.range(0));
	double seconds = 0.0;
	double pushFound = 0.0;
	double lookoutFlyers = 0.0;
	double overlapping = 0.0;
	for (auto _ : state) {
		const std::vector<CUnit*> aircraft = StartSwarmWorld(threads);
		int found = 0;
		int flyers = 0;
		int overlaps = 0;
		for (const CUnit* u : aircraft) {
			QuadFieldQuery push;
			quadField.GetUnitsExact(push, u->pos, u->radius + AAirMoveType::PushMargin);
			found += static_cast<int>(push.units->size()) - 1;
			bool meets = false;
			for (const CUnit* v : *push.units) {
				const float sum = u->radius + v->radius;
				meets = meets || (v != u && float3(u->pos).SqDistance(v->pos) < sum * sum);
			}
			overlaps += meets ? 1 : 0;
			QuadFieldQuery ahead;
			quadField.GetFlyersExact(ahead, AAirMoveType::LookoutCentre(u->midPos, u->frontdir),
			                         AAirMoveType::LookoutRadius);
			flyers += static_cast<int>(ahead.units->size()) - 1;
		}
		const double n = static_cast<double>(aircraft.size());
		pushFound += found / n;
		lookoutFlyers += flyers / n;
		overlapping += overlaps / n;
		double unused = 0.0;
		const auto played = PlayLoop(GeneralMoveSystem::GatherMode::Never, unused);
		seconds += played.first;
		state.SetIterationTime(played.first);
	}
	const double n = static_cast<double>(state.iterations());
	state.counters["aircraft"] = SwarmAircraft;
	state.counters["frame_ms"] = benchmark::Counter(seconds * 1e3 / n / LoopFrames);
	state.counters["push_found"] = benchmark::Counter(pushFound / n);
	state.counters["lookout_flyers"] = benchmark::Counter(lookoutFlyers / n);
	state.counters["overlapping"] = benchmark::Counter(overlapping / n);
	ThreadPool::SetThreadCount(1);
	SimWorld::Kill(SimServices({ESimService::CommandAIs, ESimService::UnitScripts, ESimService::Units}));
}

void BM_AircraftLoop(benchmark::State& state)
{
	const int threads = static_cast<int>(state.range(0));
	double exact = 0.0;
	double gathered = 0.0;
	double processors = 0.0;
	bool same = true;
	for (auto _ : state) {
		StartLoopWorld(threads);
		double unused = 0.0;
		const auto a = PlayLoop(GeneralMoveSystem::GatherMode::Never, unused);
		StartLoopWorld(threads);
		double got = 0.0;
		const auto b = PlayLoop(GeneralMoveSystem::GatherMode::Always, got);
		exact += a.first;
		gathered += b.first;
		processors += got;
		same = same && a.second == b.second;
		state.SetIterationTime(b.first);
	}
	const double n = static_cast<double>(state.iterations());
	state.counters["aircraft"] = NumAircraft;
	state.counters["exact_ms"] = benchmark::Counter(exact * 1e3 / n / LoopFrames);
	state.counters["frame_ms"] = benchmark::Counter(gathered * 1e3 / n / LoopFrames);
	state.counters["ratio"] = benchmark::Counter((exact > 0.0) ? gathered / exact : 0.0);
	state.counters["processors"] = benchmark::Counter(processors / n);
	state.counters["same"] = same ? 1 : 0;
	ThreadPool::SetThreadCount(1);
	SimWorld::Kill(SimServices({ESimService::CommandAIs, ESimService::UnitScripts, ESimService::Units}));
}
BENCHMARK(BM_AircraftLoop)
    ->Arg(1)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(tarnel::bench::Iterations(5));

BENCHMARK(BM_AircraftSwarmLoop)
    ->Arg(1)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(tarnel::bench::Iterations(5));

BENCHMARK(BM_AircraftPushOverCrowd)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->Iterations(tarnel::bench::Iterations(100));

BENCHMARK(BM_AircraftLookoutNearby)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->Iterations(tarnel::bench::Iterations(200));

BENCHMARK(BM_AircraftCollisions)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(tarnel::bench::Iterations(5));
} // namespace


