// Line of sight: preparing one radius-64 terrain raycast beside a naive walk
// of the line from the sensor to every cell of the disc (written here for the
// comparison), and the whole per-frame update of 2,000 moving units with a
// sight radius of 32 cells on a 512 x 512 square map, on 1 and 8 threads, and on
// one thread with the radii 24, 32 and 40 mixed in equal shares.
#include "LosTestMap.h"
#include "Sim/Rules/ModInfo.h"
#include "Sim/Sight/LosHandler.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Threading/ThreadPool.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <deque>
#include <memory>
#include <random>
#include <vector>

namespace {
constexpr int MapSize = 512;

float Hills(int x, int z)
{
	return 80.0f * std::sin(x * 0.031f) * std::cos(z * 0.027f) + 30.0f * std::sin((x + z) * 0.11f);
}

/// The raster of a 512 x 512 hilly map at mip 0 and its heights.
struct SRaycastFixture {
	SRaycastFixture() : heights(size_t(MapSize) * MapSize)
	{
		for (int z = 0; z < MapSize; ++z)
			for (int x = 0; x < MapSize; ++x)
				heights[x + z * MapSize] = Hills(x, z);
		map.Init(int2(MapSize, MapSize), 0, heights.data(), heights.data(), false);
	}
	std::vector<float> heights;
	CLosMap map;
};

void BM_RaycastRadius64(benchmark::State& state)
{
	static SRaycastFixture f;
	SLosInstance s = MakeLosSensor(200, 260, 64, Hills(200, 260) + 40.0f);
	for (auto _ : state) {
		s.squares.clear();
		f.map.PrepareRaycast(&s);
		benchmark::DoNotOptimize(s.squares.data());
	}
}
BENCHMARK(BM_RaycastRadius64)->Unit(benchmark::kMicrosecond);

/// For every disc cell, the straight line from the sensor is stepped cell by cell;
/// the cell is visible when no earlier cell on the line rises above the sight line.
void BM_NaiveLineWalkRadius64(benchmark::State& state)
{
	static SRaycastFixture f;
	const int cx = 200, cy = 260, r = 64;
	const float eye = Hills(cx, cy) + 40.0f;
	const int w = 2 * r + 1;
	std::vector<uint8_t> visible(size_t(w) * w);
	for (auto _ : state) {
		std::fill(visible.begin(), visible.end(), 0);
		ForEachDiscSpan(r, [&](int dy, int h) {
			for (int dx = -h; dx <= h; ++dx) {
				const int steps = std::max(std::abs(dx), std::abs(dy));
				const float target = (std::max(f.heights[(cx + dx) + (cy + dy) * MapSize], 0.0f) - eye + 5.0f) /
				                     std::sqrt(float(dx * dx + dy * dy) + 1e-6f);
				bool hidden = false;
				for (int i = 1; i < steps && !hidden; ++i) {
					const int x = int(std::lround(float(dx) * i / steps));
					const int y = int(std::lround(float(dy) * i / steps));
					const float a = (std::max(f.heights[(cx + x) + (cy + y) * MapSize], 0.0f) - eye) /
					                std::sqrt(float(x * x + y * y));
					hidden = a > target;
				}
				visible[(r + dx) + (r + dy) * w] = hidden ? 0 : 1;
			}
		});
		benchmark::DoNotOptimize(visible.data());
	}
}
BENCHMARK(BM_NaiveLineWalkRadius64)->Unit(benchmark::kMicrosecond);

/// 2,000 units of four ally teams wandering over a hilly 512 x 512 map.
class CMovingUnits {
public:
	/// mixedRadii: the units' sight radii go 24, 32, 40 in turn instead of all 32.
	explicit CMovingUnits(bool mixedRadii)
	{
		modInfo.ResetState();
		teamHandler.ResetState();
		teamHandler.allyTeams.resize(4);
		gs->ResetState();
		gs->frameNum = 0;
		map = std::make_unique<CLosTestReadMap>(MapSize, MapSize, Hills);
		readMap = map.get();
		CLosHandler::InitStatic();
		// Ally team 0's sight also goes the way that reports newly seen squares to the map.
		map->SetViewer({0, false});

		def.sightEmitHeight = 20.0f;
		std::mt19937 rng(7);
		std::uniform_real_distribution<float> where(8.0f, MapSize * 8.0f - 8.0f);
		std::uniform_real_distribution<float> step(-2.5f, 2.5f);
		for (int i = 0; i < 2000; ++i) {
			CUnit& u = units.emplace_back();
			u.id = i;
			u.allyteam = i % 4;
			u.beingBuilt = false;
			u.activated = true;
			u.unitDef = &def;
			// 32 cells of 16 world units at the default sight mip level
			u.losRadius = (mixedRadii ? 24 + 8 * (i % 3) : 32) * 16;
			u.pos = float3{where(rng), 0.0f, where(rng)};
			u.speed = float4{step(rng), 0.0f, step(rng), 0.0f};
			active.push_back(&u);
		}
	}
	void Frame()
	{
		const float limit = MapSize * 8.0f - 1.0f;
		for (CUnit* u : active) {
			float3 p = u->pos + float3(u->speed.x, 0.0f, u->speed.z);
			if (p.x < 0.0f || p.x > limit)
				u->speed.x = -u->speed.x;
			if (p.z < 0.0f || p.z > limit)
				u->speed.z = -u->speed.z;
			p.x = std::clamp(p.x, 0.0f, limit);
			p.z = std::clamp(p.z, 0.0f, limit);
			p.y = Hills(int(p.x) / 8, int(p.z) / 8);
			u->pos = u->midPos = p;
		}
		++gs->frameNum;
		losHandler->Update(active);
	}

	UnitDef def;
	std::unique_ptr<CLosTestReadMap> map;
	std::deque<CUnit> units;
	std::vector<CUnit*> active;
};

void RunMovingUnits(benchmark::State& state, bool mixedRadii)
{
	ThreadPool::SetMaxThreadsOverride(8);
	ThreadPool::SetThreadCount(static_cast<int>(state.range(0)));
	CMovingUnits world(mixedRadii);
	// the first frames cast every sensor once; the steady state is what a game sees
	for (int i = 0; i < 30; ++i)
		world.Frame();
	for (auto _ : state)
		world.Frame();
	CLosHandler::KillStatic(false);
	readMap = nullptr;
	ThreadPool::SetThreadCount(1);
}

void BM_LosUpdate2000MovingUnits(benchmark::State& state)
{
	RunMovingUnits(state, false);
}
BENCHMARK(BM_LosUpdate2000MovingUnits)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// Casts walk in pairs of one radius: this one shows whether the pairs still form when the
// radii are mixed through the list.
void BM_LosUpdate2000MovingUnitsMixedRadii(benchmark::State& state)
{
	RunMovingUnits(state, true);
}
BENCHMARK(BM_LosUpdate2000MovingUnitsMixedRadii)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
