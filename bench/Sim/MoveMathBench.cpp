// The terrain speed factor that path searches ask for every square they touch:
// 10^7 GetPosSpeedMod calls at random squares of a 1024x1024-square map, beside
// a plain loop over three arrays (height, slope, terrain type) that computes the
// same ground formula inline, in the same square order; and the object half:
// footprint range tests and raw moves among 20,000 structures, and footprint tests
// in a crowd of units. The map is built
// in memory through a minimal map reader; the map information comes from a
// directory archive written here.
#include "BenchMapInfo.h"
#include "Map/MapInfo.h"
#include "Map/MemoryReadMap.h"
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/MoveTypes/MoveMath/MoveMath.h"
#include "World/SimWorld.h"
#include "Sim/Units/Unit.h"
#include "Sim/World/GlobalSynced.h"
#include "Sim/World/GroundBlockingObjectMap.h"
#include "Sim/World/SimWorldTestUtil.h"
#include "Sim/World/YardmapStatusEffectsMap.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
constexpr int MapSize = 1024;
constexpr int CallsPerIteration = 10000000;

/// Hills with a terrain type per 2x2 block, so the type lookups are not all alike.
class CMoveBenchReadMap : public CMemoryReadMap {
public:
	CMoveBenchReadMap()
	    : CMemoryReadMap(MapSize, MapSize,
	                     [](int x, int z) { return 60.0f * (std::sin(x * 0.05f) + std::cos(z * 0.037f)); })
	{
		for (size_t i = 0; i < typeMap.size(); ++i)
			typeMap[i] = static_cast<uint8_t>((i * 7919) & 7);
	}
};

void SetUpOnce()
{
	static const bool ready = [] {
		LoadBenchMapInfo("movemath", "local t = {} for i = 0, 7 do t[i] = {moveSpeeds = {tank = "
		                             "1 - i * 0.1, kbot = 1, hover = 1, ship = 1}} end "
		                             "return {terrainTypes = t}");
		readMap = new CMoveBenchReadMap();
		CMoveMath::waterDamageCost = 0.5f;
		return true;
	}();
	(void)ready;
}

MoveDef BenchTank()
{
	MoveDef md;
	md.speedModClass = MoveDef::Tank;
	md.depth = 40.0f;
	md.maxSlope = 0.5f;
	md.slopeMod = 4.0f / (md.maxSlope + 0.001f);
	return md;
}

std::vector<uint32_t> Squares()
{
	std::mt19937 rng(3);
	std::uniform_int_distribution<uint32_t> d(0, MapSize - 1);
	std::vector<uint32_t> squares(1 << 16);
	for (uint32_t& s : squares)
		s = d(rng) | (d(rng) << 16);
	return squares;
}

void BM_GetPosSpeedMod(benchmark::State& state)
{
	SetUpOnce();
	const MoveDef md = BenchTank();
	const std::vector<uint32_t> squares = Squares();
	for (auto _ : state) {
		float sum = 0.0f;
		for (int i = 0; i < CallsPerIteration; ++i) {
			const uint32_t s = squares[i & 0xFFFF];
			sum += CMoveMath::GetPosSpeedMod(md, s & 0xFFFF, s >> 16);
		}
		benchmark::DoNotOptimize(sum);
	}
	state.SetItemsProcessed(state.iterations() * CallsPerIteration);
}
BENCHMARK(BM_GetPosSpeedMod)->Unit(benchmark::kMillisecond);

void BM_GetPosSpeedModDirectional(benchmark::State& state)
{
	SetUpOnce();
	const MoveDef md = BenchTank();
	const std::vector<uint32_t> squares = Squares();
	const float3 dir(0.6f, 0.0f, -0.8f);
	for (auto _ : state) {
		float sum = 0.0f;
		for (int i = 0; i < CallsPerIteration; ++i) {
			const uint32_t s = squares[i & 0xFFFF];
			sum += CMoveMath::GetPosSpeedMod(md, s & 0xFFFF, s >> 16, dir);
		}
		benchmark::DoNotOptimize(sum);
	}
	state.SetItemsProcessed(state.iterations() * CallsPerIteration);
}
BENCHMARK(BM_GetPosSpeedModDirectional)->Unit(benchmark::kMillisecond);

/// The ground formula written inline over the three arrays, without the depth
/// curve's window tests and without bounds checks.
void BM_PlainThreeArrays(benchmark::State& state)
{
	SetUpOnce();
	const MoveDef md = BenchTank();
	const std::vector<uint32_t> squares = Squares();
	const float* heights = readMap->GetMaxHeightMapSynced();
	const float* slopes = readMap->GetSlopeMapSynced();
	const uint8_t* types = readMap->GetTypeMapSynced();
	float typeSpeeds[256];
	for (int t = 0; t < 256; ++t)
		typeSpeeds[t] = mapInfo->terrainTypes[t].tankSpeed;
	const int mapx = mapDims.mapx, hmapx = mapDims.hmapx;
	const float waterCost = CMoveMath::waterDamageCost;
	for (auto _ : state) {
		float sum = 0.0f;
		for (int i = 0; i < CallsPerIteration; ++i) {
			const uint32_t s = squares[i & 0xFFFF];
			const uint32_t x = s & 0xFFFF, z = s >> 16;
			const float h = heights[x + z * mapx];
			const uint32_t half = (x >> 1) + (z >> 1) * hmapx;
			const float slope = slopes[half];
			float v = (slope > md.maxSlope || -h > md.depth) ? 0.0f : 1.0f / (1.0f + slope * md.slopeMod);
			v *= (h < 0.0f) ? waterCost / (1.0f + 0.1f * -h) : 1.0f;
			sum += v * typeSpeeds[types[half]];
		}
		benchmark::DoNotOptimize(sum);
	}
	state.SetItemsProcessed(state.iterations() * CallsPerIteration);
}
BENCHMARK(BM_PlainThreeArrays)->Unit(benchmark::kMillisecond);
} // namespace

// The object half: footprint range tests and straight-line raw moves over a map
// strewn with 20,000 structures (a third of them crushable by the class), as path
// searches and ground movement ask them.
namespace {
constexpr int NumStructures = 20000;
constexpr int RangeCallsPerIteration = 1000000;
constexpr int RawSearchesPerIteration = 10000;

void SetUpBlockingOnce()
{
	SetUpOnce();
	static std::vector<std::unique_ptr<sim_world_test::CPlainSolidObject>> structures;
	static const bool ready = [] {
		float3::maxxpos = MapSize * 8.0f - 1.0f;
		float3::maxzpos = MapSize * 8.0f - 1.0f;
		SSimWorldSpec world;
		world.services = SimServices({ESimService::Globals, ESimService::Map});
		SimWorld::Build(world);
		CMoveMath::InitRangeIsBlockedHashes();
		std::mt19937 rng(11);
		std::uniform_int_distribution<int> pos(4, MapSize - 8), size(1, 4), kind(0, 2);
		for (int i = 0; i < NumStructures; ++i) {
			auto o = std::make_unique<sim_world_test::CPlainSolidObject>();
			const int s = size(rng);
			const int x = pos(rng), z = pos(rng);
			o->pos = float3(x * 8.0f + s * 4.0f, 0.0f, z * 8.0f + s * 4.0f);
			o->xsize = o->zsize = s;
			o->footprint = int2(s, s);
			o->immobile = true;
			o->crushable = kind(rng) == 0;
			o->crushResistance = 5.0f;
			o->collidableState = CSolidObject::COLL_SOLID_OBJECTS;
			groundBlockingObjectMap.AddGroundBlockingObject(o.get());
			structures.push_back(std::move(o));
		}
		return true;
	}();
	(void)ready;
}

MoveDef BenchFootprintTank()
{
	MoveDef md = BenchTank();
	md.xsize = md.zsize = 3;
	md.xsizeh = md.zsizeh = 1;
	md.crushStrength = 10.0f;
	md.followGround = true;
	md.waterline = 2147483648.0f;
	return md;
}

void BM_RangeIsBlocked(benchmark::State& state)
{
	SetUpBlockingOnce();
	const MoveDef md = BenchFootprintTank();
	const std::vector<uint32_t> squares = Squares();
	const MoveTypes::CheckCollisionQuery query(&md, float3(8.0f, 0.0f, 8.0f));
	for (auto _ : state) {
		int bits = 0;
		for (int i = 0; i < RangeCallsPerIteration; ++i) {
			const int s = int(squares[i & 0xFFFF]);
			const int x = s & 0xFFFF, z = s >> 16;
			bits |= CMoveMath::RangeIsBlocked(x - 1, x + 1, z - 1, z + 1, &query, 0);
		}
		benchmark::DoNotOptimize(bits);
	}
	state.SetItemsProcessed(state.iterations() * RangeCallsPerIteration);
}
BENCHMARK(BM_RangeIsBlocked)->Unit(benchmark::kMillisecond);

/// Moves of 8 to 40 squares in random directions, terrain and objects tested.
void BM_DoRawSearch(benchmark::State& state)
{
	SetUpBlockingOnce();
	const MoveDef md = BenchFootprintTank();
	std::mt19937 rng(5);
	std::uniform_int_distribution<int> start(64, MapSize - 64), delta(-40, 40);
	std::vector<std::pair<float3, float3>> moves(RawSearchesPerIteration);
	for (auto& [from, to] : moves) {
		const int x = start(rng), z = start(rng);
		from = float3(x * 8.0f + 4.0f, 0.0f, z * 8.0f + 4.0f);
		const int dx = delta(rng), dz = delta(rng);
		to = float3((x + dx) * 8.0f + 4.0f, 0.0f, (z + dz) * 8.0f + 4.0f);
	}
	for (auto _ : state) {
		int passed = 0;
		for (const auto& [from, to] : moves)
			passed += md.DoRawSearch(nullptr, &md, from, to, 16.0f, true, true, false, nullptr, nullptr, nullptr, 0);
		benchmark::DoNotOptimize(passed);
	}
	state.SetItemsProcessed(state.iterations() * RawSearchesPerIteration);
}
BENCHMARK(BM_DoRawSearch)->Unit(benchmark::kMillisecond);
} // namespace

// A battle's crowd on the same map: 6,000 units of 2 x 2 squares packed into 160 x 160
// squares among the structures there, two in three on the move and the rest standing.
// A footprint test per move step, each under a temp number of its own, asking only
// whether a structure holds the footprint: through the full bits of every object met
// against the structure-only test, which passes the movers by.
namespace {
constexpr int CrowdUnits = 6000;
constexpr int CrowdSquares = 160;
constexpr int CrowdOrigin = 400;

void SetUpCrowdOnce()
{
	SetUpBlockingOnce();
	static std::deque<CUnit> crowd;
	static const bool ready = [] {
		std::mt19937 rng(13);
		std::uniform_int_distribution<int> pos(CrowdOrigin, CrowdOrigin + CrowdSquares - 2), kind(0, 2);
		for (int i = 0; i < CrowdUnits; ++i) {
			CUnit& u = crowd.emplace_back();
			const int x = pos(rng);
			const int z = pos(rng);
			u.pos = float3(x * 8.0f + 8.0f, 0.0f, z * 8.0f + 8.0f);
			u.xsize = u.zsize = 2;
			u.footprint = int2(2, 2);
			u.collidableState = CSolidObject::COLL_SOLID_OBJECTS;
			// Standing units are nanoframes: busy, and asking nothing of an order queue.
			const bool moving = kind(rng) != 0;
			u.beingBuilt = !moving;
			groundBlockingObjectMap.AddGroundBlockingObject(&u);
			if (moving)
				u.physicalState |= CSolidObject::PHYS_MOVING;
		}
		return true;
	}();
	(void)ready;
}

std::vector<int2> CrowdSteps()
{
	std::mt19937 rng(17);
	std::uniform_int_distribution<int> pos(CrowdOrigin, CrowdOrigin + CrowdSquares - 1);
	std::vector<int2> steps(1 << 16);
	for (int2& s : steps) {
		s.x = pos(rng);
		s.y = pos(rng);
	}
	return steps;
}

void BM_CrowdFootprintFullBits(benchmark::State& state)
{
	SetUpCrowdOnce();
	const MoveDef md = BenchFootprintTank();
	const std::vector<int2> steps = CrowdSteps();
	MoveTypes::CheckCollisionQuery query(&md, float3(8.0f, 0.0f, 8.0f));
	query.pos.y = std::numeric_limits<float>::infinity();
	int structures = 0;
	for (auto _ : state) {
		for (int i = 0; i < RangeCallsPerIteration; ++i) {
			const int2 s = steps[i & 0xFFFF];
			const int bits =
			    CMoveMath::RangeIsBlockedTempNum(s.x - 1, s.x + 1, s.y - 1, s.y + 1, &query, gs->NextMtTempNum(0), 0);
			structures += (bits & CMoveMath::BLOCKER_STRUCTURE) != 0 ? 1 : 0;
		}
	}
	benchmark::DoNotOptimize(structures);
	state.counters["structures"] = static_cast<double>(structures) / static_cast<double>(state.iterations());
	state.SetItemsProcessed(state.iterations() * RangeCallsPerIteration);
}
BENCHMARK(BM_CrowdFootprintFullBits)->Unit(benchmark::kMillisecond);

void BM_CrowdFootprintStructureOnly(benchmark::State& state)
{
	SetUpCrowdOnce();
	const MoveDef md = BenchFootprintTank();
	const std::vector<int2> steps = CrowdSteps();
	MoveTypes::CheckCollisionQuery query(&md, float3(8.0f, 0.0f, 8.0f));
	query.pos.y = std::numeric_limits<float>::infinity();
	int structures = 0;
	for (auto _ : state) {
		for (int i = 0; i < RangeCallsPerIteration; ++i) {
			const int2 s = steps[i & 0xFFFF];
			structures +=
			    CMoveMath::RangeHasStructureTempNum(s.x - 1, s.x + 1, s.y - 1, s.y + 1, &query, gs->NextMtTempNum(0), 0)
			        ? 1
			        : 0;
		}
	}
	benchmark::DoNotOptimize(structures);
	state.counters["structures"] = static_cast<double>(structures) / static_cast<double>(state.iterations());
	state.SetItemsProcessed(state.iterations() * RangeCallsPerIteration);
}
BENCHMARK(BM_CrowdFootprintStructureOnly)->Unit(benchmark::kMillisecond);
} // namespace
