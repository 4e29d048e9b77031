// The world structures' hot paths: quad-field unit queries against a scan of
// every unit, by several threads in a crowd and on the packed copy against the
// units, moving every unit, ray covers, adding and removing buildings on the ground
// blocking map, and segment tests per collision-volume shape.
#include "Map/ReadMap.h"
#include "Sim/Units/Unit.h"
#include "Sim/World/CollisionHandler.h"
#include "Sim/World/CollisionVolume.h"
#include "Sim/World/GlobalSynced.h"
#include "Sim/World/GroundBlockingObjectMap.h"
#include "Sim/World/QuadField.h"
#include "Sim/World/YardmapStatusEffectsMap.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <deque>
#include <random>
#include <thread>
#include <vector>

namespace {
// The default map: 8192 world units, 64 x 64 quads of 128.
constexpr int DefaultMapSquares = 1024;
constexpr int NumUnits = 5000;

// One draw per statement: compilers evaluate a call's arguments in different
// orders, and the benchmarks must place the same objects everywhere.
float3 DrawXZ(std::uniform_real_distribution<float>& d, std::mt19937& rng)
{
	const float x = d(rng);
	const float z = d(rng);
	return {x, 0.0f, z};
}

float3 DrawXYZ(std::uniform_real_distribution<float>& d, std::mt19937& rng)
{
	const float x = d(rng);
	const float y = d(rng);
	const float z = d(rng);
	return {x, y, z};
}

void SetMap(int mapSquares)
{
	mapDims.mapx = mapDims.mapy = mapSquares;
	mapDims.Derive();
	float3::maxxpos = float3::maxzpos = mapSquares * 8.0f - 1.0f;
	gs->ResetState();
}

struct UnitWorld {
	explicit UnitWorld(int mapSquares = DefaultMapSquares)
	{
		SetMap(mapSquares);
		quadField.Init({mapSquares, mapSquares}, 128, 2);
		std::mt19937 rng(1);
		std::uniform_real_distribution<float> coord(0.0f, mapSquares * 8.0f - 1.0f);
		std::uniform_real_distribution<float> rad(8.0f, 40.0f);
		units.resize(NumUnits);
		for (int i = 0; i < NumUnits; ++i) {
			units[i].id = i;
			units[i].allyteam = i & 1;
			units[i].pos = DrawXZ(coord, rng);
			units[i].radius = rad(rng);
			quadField.MovedUnit(&units[i]);
		}
	}
	~UnitWorld()
	{
		for (CUnit& u : units)
			quadField.RemoveUnit(&u);
		quadField.Kill();
	}
	std::deque<CUnit> units;
};

void BM_GetUnitsExact500(benchmark::State& state)
{
	UnitWorld world(static_cast<int>(state.range(0)));
	std::mt19937 rng(2);
	std::uniform_real_distribution<float> coord(0.0f, state.range(0) * 8.0f);
	for (auto _ : state) {
		QuadFieldQuery q;
		quadField.GetUnitsExact(q, DrawXZ(coord, rng), 500.0f, false);
		benchmark::DoNotOptimize(q.units->data());
	}
}
// On the default map and on one twice as wide (a quarter of the density).
BENCHMARK(BM_GetUnitsExact500)->Arg(DefaultMapSquares)->Arg(2 * DefaultMapSquares);

void BM_BruteForce500(benchmark::State& state)
{
	UnitWorld world(static_cast<int>(state.range(0)));
	std::mt19937 rng(2);
	std::uniform_real_distribution<float> coord(0.0f, state.range(0) * 8.0f);
	std::vector<CUnit*> found;
	found.reserve(NumUnits);
	for (auto _ : state) {
		const float3 p = DrawXZ(coord, rng);
		found.clear();
		for (CUnit& u : world.units) {
			const float dx = p.x - u.pos.x, dz = p.z - u.pos.z, r = 500.0f + u.radius;
			if (dx * dx + dz * dz < r * r)
				found.push_back(&u);
		}
		benchmark::DoNotOptimize(found.data());
	}
}
// On the default map and on one twice as wide (a quarter of the density).
BENCHMARK(BM_BruteForce500)->Arg(DefaultMapSquares)->Arg(2 * DefaultMapSquares);

// A battle's crowd: 5,000 units packed into a square of 1,600 world units, each
// asking for its neighbours within a collision step's reach, by four threads at
// once, each thread taking every fourth unit. The threads write their visit marks
// into every unit they meet; on neighbouring thread numbers (as a pool hands them
// out) against thread numbers one mark-line apart, whose marks share a cache line.
constexpr int CrowdQueriesPerThread = 20000;
constexpr int CrowdThreads = 4;

void CrowdQueries(benchmark::State& state, int threadStride)
{
	SetMap(DefaultMapSquares);
	quadField.Init({DefaultMapSquares, DefaultMapSquares}, 128, 2);
	std::mt19937 rng(3);
	std::uniform_real_distribution<float> coord(3000.0f, 4600.0f);
	std::deque<CUnit> units(NumUnits);
	for (int i = 0; i < NumUnits; ++i) {
		units[i].id = i;
		units[i].allyteam = i & 1;
		units[i].pos = DrawXZ(coord, rng);
		units[i].radius = 12.0f;
		quadField.MovedUnit(&units[i]);
	}
	std::size_t found = 0;
	for (auto _ : state) {
		std::vector<std::thread> threads;
		std::vector<std::size_t> counts(CrowdThreads, 0);
		for (int t = 0; t < CrowdThreads; ++t) {
			threads.emplace_back([&, t] {
				const int slot = 1 + t * threadStride;
				for (int i = 0; i < CrowdQueriesPerThread; ++i) {
					QuadFieldQuery q(slot);
					quadField.GetUnitsExact(q, units[(i * CrowdThreads + t) % NumUnits].pos, 60.0f, false);
					counts[t] += q.units->size();
				}
			});
		}
		for (std::thread& th : threads)
			th.join();
		for (const std::size_t c : counts)
			found += c;
	}
	benchmark::DoNotOptimize(found);
	state.SetItemsProcessed(state.iterations() * CrowdQueriesPerThread * CrowdThreads);
	for (CUnit& u : units)
		quadField.RemoveUnit(&u);
	quadField.Kill();
}

void BM_CrowdNeighbourThreads(benchmark::State& state)
{
	CrowdQueries(state, 1);
}
BENCHMARK(BM_CrowdNeighbourThreads)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CrowdThreadsSharingMarkLines(benchmark::State& state)
{
	CrowdQueries(state, SThreadMarks::Lines);
}
BENCHMARK(BM_CrowdThreadsSharingMarkLines)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same crowd's neighbour searches on one thread, each unit asking once per
// iteration with a ground collision search's reach (footprint, speed and a little):
// timed (the reported time) on the quad field's packed copy, and untimed into
// `units_ms` on the units themselves, in the same iteration; `ratio` is the first
// over the second. The packing itself is timed with the packed searches.
constexpr float CollisionSearchRadius = 16.0f;

void BM_CrowdPackedAgainstUnits(benchmark::State& state)
{
	SetMap(DefaultMapSquares);
	quadField.Init({DefaultMapSquares, DefaultMapSquares}, 128, 2);
	std::mt19937 rng(3);
	std::uniform_real_distribution<float> coord(3000.0f, 4600.0f);
	std::deque<CUnit> units(NumUnits);
	for (int i = 0; i < NumUnits; ++i) {
		units[i].id = i;
		units[i].allyteam = i & 1;
		units[i].pos = DrawXZ(coord, rng);
		units[i].radius = 12.0f;
		quadField.MovedUnit(&units[i]);
	}
	std::size_t packedFound = 0;
	std::size_t unitsFound = 0;
	double packedTime = 0.0;
	double unitsTime = 0.0;
	for (auto _ : state) {
		const auto t0 = std::chrono::steady_clock::now();
		{
			const CQuadField::PackedUnitsScope scope(quadField);
			for (const CUnit& u : units) {
				QuadFieldQuery q(0);
				quadField.GetUnitsExact(q, u.pos, CollisionSearchRadius);
				packedFound += q.units->size();
			}
		}
		const auto t1 = std::chrono::steady_clock::now();
		for (const CUnit& u : units) {
			QuadFieldQuery q(0);
			quadField.GetUnitsExact(q, u.pos, CollisionSearchRadius);
			unitsFound += q.units->size();
		}
		const auto t2 = std::chrono::steady_clock::now();
		const double p = std::chrono::duration<double>(t1 - t0).count();
		packedTime += p;
		unitsTime += std::chrono::duration<double>(t2 - t1).count();
		state.SetIterationTime(p);
	}
	if (packedFound != unitsFound)
		state.SkipWithError("the packed searches found other units");
	state.counters["units_ms"] = benchmark::Counter(unitsTime * 1e3 / static_cast<double>(state.iterations()));
	state.counters["ratio"] = benchmark::Counter((unitsTime > 0.0) ? packedTime / unitsTime : 0.0);
	for (CUnit& u : units)
		quadField.RemoveUnit(&u);
	quadField.Kill();
}
BENCHMARK(BM_CrowdPackedAgainstUnits)->Unit(benchmark::kMillisecond)->UseManualTime();

// Every unit steps a little each frame, back and forth, as moving units do.
void BM_MovedUnitAll(benchmark::State& state)
{
	UnitWorld world;
	float step = 3.0f;
	for (auto _ : state) {
		for (CUnit& u : world.units) {
			u.pos.x += step;
			quadField.MovedUnit(&u);
		}
		step = -step;
	}
	state.SetItemsProcessed(state.iterations() * NumUnits);
}
BENCHMARK(BM_MovedUnitAll)->Unit(benchmark::kMillisecond);

void BM_MillionRays(benchmark::State& state)
{
	UnitWorld world;
	std::mt19937 rng(3);
	std::uniform_real_distribution<float> coord(0.0f, DefaultMapSquares * 8.0f);
	std::uniform_real_distribution<float> comp(-1.0f, 1.0f);
	std::uniform_real_distribution<float> len(10.0f, 800.0f);
	struct Ray {
		float3 start, dir;
		float length;
	};
	std::vector<Ray> rays(1000000);
	for (Ray& r : rays) {
		r.start = DrawXZ(coord, rng);
		r.dir = DrawXZ(comp, rng).SafeNormalize();
		r.length = len(rng);
	}
	for (auto _ : state) {
		for (const Ray& r : rays) {
			QuadFieldQuery q;
			quadField.GetQuadsOnRay(q, r.start, r.dir, r.length);
			benchmark::DoNotOptimize(q.quads->data());
		}
	}
}
BENCHMARK(BM_MillionRays)->Unit(benchmark::kMillisecond);

void BM_AddRemove10000Buildings(benchmark::State& state)
{
	SetMap(DefaultMapSquares);
	groundBlockingObjectMap.Init(DefaultMapSquares * DefaultMapSquares);
	yardmapStatusEffectsMap.InitNewYardmapStatusEffectsMap();
	std::deque<CUnit> buildings(10000);
	for (int i = 0; i < 10000; ++i) {
		CUnit& b = buildings[i];
		b.xsize = b.zsize = 4;
		b.footprint = {4, 4};
		b.pos = float3(((i % 100) * 5 + 2) * 8.0f, 0.0f, ((i / 100) * 5 + 2) * 8.0f);
	}
	for (auto _ : state) {
		for (CUnit& b : buildings)
			groundBlockingObjectMap.AddGroundBlockingObject(&b);
		for (CUnit& b : buildings)
			groundBlockingObjectMap.RemoveGroundBlockingObject(&b);
	}
	groundBlockingObjectMap.Kill();
}
BENCHMARK(BM_AddRemove10000Buildings)->Unit(benchmark::kMillisecond);
} // namespace

namespace {
// Segments through and past one volume under a turned transform; the same
// segments for every shape.
void BM_Intersect(benchmark::State& state)
{
	const int type = static_cast<int>(state.range(0));
	CollisionVolume v;
	v.InitShape({30.0f, 20.0f, 40.0f}, float3(), type, CollisionVolume::COLVOL_HITTEST_CONT,
	            CollisionVolume::COLVOL_AXIS_Y);
	CMatrix44f m(0.3f, 1.2f, 0.1f);
	m.SetPos({500.0f, 20.0f, 700.0f});
	std::mt19937 rng(4);
	std::uniform_real_distribution<float> c(-40.0f, 40.0f);
	std::vector<std::pair<float3, float3>> segments(1024);
	for (auto& s : segments) {
		s.first = m * DrawXYZ(c, rng);
		s.second = m * DrawXYZ(c, rng);
	}
	std::size_t i = 0;
	for (auto _ : state) {
		CollisionQuery q;
		const auto& s = segments[i++ & 1023];
		benchmark::DoNotOptimize(CCollisionHandler::Intersect(&v, m, s.first, s.second, &q));
		benchmark::DoNotOptimize(q);
	}
}
BENCHMARK(BM_Intersect)
    ->Arg(CollisionVolume::COLVOL_TYPE_BOX)
    ->Arg(CollisionVolume::COLVOL_TYPE_ELLIPSOID)
    ->Arg(CollisionVolume::COLVOL_TYPE_CYLINDER);
} // namespace
