// The loaded map's hot paths: the full height-map update on 1 and 8 threads,
// ground height queries beside an inline unclamped bilinear loop, ray casts
// beside a brute-force sampler that steps one unit, and the smoothed mesh
// build at two radii. The map is built in memory (no file) through a minimal
// map reader. The parallel update reports the pool's workers and the processors it
// really had.
#include "../BenchProcessors.h"
#include "Map/Ground.h"
#include "Map/MemoryReadMap.h"
#include "Map/SmoothHeightMesh.h"
#include "System/Threading/ThreadPool.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// Keeps one map at a time and points the global readMap at it. Asking for another size deletes the
// old map, so a reference from an earlier call with a different size must not be used again.
// Benchmarks that ignore the result call this for its effect on readMap.
CMemoryReadMap& Map(int size)
{
	static CMemoryReadMap* map = nullptr;
	static int mapSize = 0;
	if (map == nullptr || mapSize != size) {
		delete map;
		map = new CMemoryReadMap(size, size, [](int x, int z) {
			// The three waves add up to at most 2.3, so heights stay within 138 of zero, below the
			// 250 at which the rays start.
			return 60.0f * (std::sin(x * 0.05f) + std::cos(z * 0.037f) + 0.3f * std::sin((x + z) * 0.31f));
		});
		mapSize = size;
		readMap = map;
	}
	return *map;
}

void BM_FullHeightUpdate(benchmark::State& state)
{
	CMemoryReadMap& map = Map(1024);
	ThreadPool::SetMaxThreadsOverride(8);
	ThreadPool::SetThreadCount(static_cast<int>(state.range(0)));
	const tarnel::bench::CProcessorsGot processors;
	for (auto _ : state)
		map.UpdateHeightMapSynced({0, 0, 1024, 1024});
	// Both counters are read before the pool goes back to one thread; after that, the worker count
	// would no longer describe the run.
	state.counters["processors"] = processors.Read();
	state.counters["workers"] = ThreadPool::GetNumThreads();
	ThreadPool::SetThreadCount(1);
}
// Wall time is needed here: the calling thread's processor time would leave out work done by the
// other workers.
BENCHMARK(BM_FullHeightUpdate)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The fixed seed gives both height benchmarks the same points. The upper bound of 1023 squares of
// 8 units leaves a further corner to the right and below, which the unclamped loop reads. The y
// member holds the map's z coordinate.
std::vector<float2> QueryPoints()
{
	std::mt19937 rng(1);
	std::uniform_real_distribution<float> d(0.0f, 1023.0f * 8.0f);
	std::vector<float2> points(1 << 16);
	for (float2& p : points) {
		p.x = d(rng);
		p.y = d(rng);
	}
	return points;
}

constexpr int QueriesPerIteration = 10000000;

void BM_GetHeightReal(benchmark::State& state)
{
	Map(1024);
	const std::vector<float2> points = QueryPoints();
	for (auto _ : state) {
		float sum = 0.0f;
		for (int i = 0; i < QueriesPerIteration; ++i) {
			// The mask wraps the index over the 65536 points; it works only while their number is
			// a power of two.
			const float2& p = points[i & 0xFFFF];
			sum += CGround::GetHeightReal(p.x, p.y, true);
		}
		benchmark::DoNotOptimize(sum);
	}
}
BENCHMARK(BM_GetHeightReal)->Unit(benchmark::kMillisecond);

/// The same interpolation written inline, without clamping.
void BM_InlineBilinear(benchmark::State& state)
{
	Map(1024);
	const std::vector<float2> points = QueryPoints();
	const float* h = readMap->GetCornerHeightMapSynced();
	// One row of corners, one more than the squares across, so r[w] is the corner below r[0].
	const int w = mapDims.mapxp1;
	for (auto _ : state) {
		float sum = 0.0f;
		for (int i = 0; i < QueriesPerIteration; ++i) {
			const float2& p = points[i & 0xFFFF];
			const float sx = p.x * 0.125f, sz = p.y * 0.125f;
			const int ix = static_cast<int>(sx), iz = static_cast<int>(sz);
			const float dx = sx - ix, dz = sz - iz;
			const float* r = h + iz * w + ix;
			// Each square is two flat triangles split where dx + dz = 1. With dx = 0.25, dz = 0.5
			// and corners r[0] = 10, r[1] = 14, r[w] = 20, the first branch gives 10 + 1 + 5 = 16.
			// From 1 upwards, the height is measured back from the opposite corner r[w + 1].
			sum += (dx + dz < 1.0f) ? ((r[1] - r[0]) * dx + r[0]) + (r[w] - r[0]) * dz
			                        : ((1.0f - dx) * (r[w] - r[w + 1]) + r[w + 1]) + (1.0f - dz) * (r[1] - r[w + 1]);
		}
		benchmark::DoNotOptimize(sum);
	}
}
BENCHMARK(BM_InlineBilinear)->Unit(benchmark::kMillisecond);

struct SRay {
	float3 from, to;
};

std::vector<SRay> Rays()
{
	std::mt19937 rng(2);
	std::uniform_real_distribution<float> pos(0.0f, 1023.0f * 8.0f);
	std::uniform_real_distribution<float> len(500.0f, 3000.0f);
	std::uniform_real_distribution<float> angle(0.0f, 6.2831853f);
	std::vector<SRay> rays(100000);
	for (SRay& r : rays) {
		// Braces evaluate their elements from left to right, so x is drawn before z. Parentheses
		// would leave the order of the two draws open.
		r.from = float3{pos(rng), 250.0f, pos(rng)};
		const float a = angle(rng), l = len(rng);
		// The ray falls by 0.3 of l: 500 ends at height 100, which may miss the ground, and 3000
		// ends at -650, below any height of this map.
		r.to = r.from + float3(std::cos(a) * l * 0.9f, -l * 0.3f, std::sin(a) * l * 0.9f);
	}
	return rays;
}

void BM_LineGroundCol(benchmark::State& state)
{
	Map(1024);
	const std::vector<SRay> rays = Rays();
	for (auto _ : state) {
		float sum = 0.0f;
		for (const SRay& r : rays)
			sum += CGround::LineGroundCol(r.from, r.to, true);
		benchmark::DoNotOptimize(sum);
	}
}
BENCHMARK(BM_LineGroundCol)->Unit(benchmark::kMillisecond);

/// Steps one unit along the ray until the ground is above it.
void BM_BruteForceRay(benchmark::State& state)
{
	Map(1024);
	const std::vector<SRay> rays = Rays();
	for (auto _ : state) {
		float sum = 0.0f;
		for (const SRay& r : rays) {
			const float3 d = r.to - r.from;
			const float len = d.Length();
			// A unit direction makes t a distance in world units. The length cannot be zero,
			// because l is at least 500.
			const float3 dir = d / len;
			// Stays -1 when no step meets the ground.
			float hit = -1.0f;
			// The hit is the first whole step at or under the ground, so a crossing at 812.3 is
			// reported as 813.
			for (float t = 0.0f; t <= len; t += 1.0f) {
				const float3 p = r.from + dir * t;
				if (CGround::GetHeightReal(p.x, p.z, true) >= p.y) {
					hit = t;
					break;
				}
			}
			sum += hit;
		}
		benchmark::DoNotOptimize(sum);
	}
}
BENCHMARK(BM_BruteForceRay)->Unit(benchmark::kMillisecond);

void BM_MakeSmoothMesh(benchmark::State& state)
{
	Map(2048);
	// Set up once outside the loop, so only the mesh build is timed; the benchmark argument is
	// passed as the radius.
	smoothGround.Init(int2(2048, 2048), 2, static_cast<int>(state.range(0)), false);
	for (auto _ : state)
		smoothGround.MakeSmoothMesh();
}
BENCHMARK(BM_MakeSmoothMesh)->Arg(40)->Arg(80)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
