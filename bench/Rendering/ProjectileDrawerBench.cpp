// The projectile drawer's hot paths, each beside a plain baseline in the same run:
// the translucent pass's sort of 20,000 sorted particles against std::sort of
// (key, index) pairs, 100,000 effect quads appended against a memcpy of the same
// bytes, and the draw-flag update of 50,000 projectiles on 4 threads against 1.
#include "Rendering/Env/Particles/ProjectileRenderList.h"

#include "BenchSmoke.h"
#include "Sim/Projectiles/ExpGenSpawnable.h"
#include "Sim/Projectiles/PlainProjectiles.h"
#include "System/Threading/ThreadPool.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <random>
#include <utility>
#include <vector>

namespace {
// Times sorting, quad appending and draw-flag updates over generated data. The two sorts draw
// their keys from equal seeds and restore the unsorted order before each pass. The quad path fills
// a render buffer that outlives the benchmark, so it is cleared around use. The flag update runs
// on one scene kept for the whole process and changes global thread pool settings, which it resets
// afterwards.
const int SortCount = tarnel::bench::Size(20000, 200);
const int QuadCount = tarnel::bench::Size(100000, 1000);
const int ProjectileCount = tarnel::bench::Size(50000, 500);

// The fixed seed and the single draw per entry give the same distances, in the same order, as
// BM_SortKeyIndexPairs. Every sixteenth entry gets 1 as its last argument, the others 0: 1,250 of
// 20,000.
std::vector<SProjectileSortEntry> SortInput()
{
	std::mt19937 rng(7);
	std::uniform_real_distribution<float> dist(0.0f, 5000.0f);
	std::vector<SProjectileSortEntry> entries;
	for (int i = 0; i < SortCount; ++i) {
		// never dereferenced: the orderings compare addresses only to break ties
		auto* p = reinterpret_cast<CProjectile*>(std::uintptr_t(0x10000) + std::uintptr_t(i) * 64);
		entries.push_back(SProjectileSortEntry::Make(p, dist(rng), (i % 16 == 0) ? 1 : 0));
	}
	return entries;
}

void BM_SortDrawOrderAndDistance(benchmark::State& state)
{
	const std::vector<SProjectileSortEntry> input = SortInput();
	std::vector<SProjectileSortEntry> work;
	for (auto _ : state) {
		// Without this copy, every pass after the first would sort already sorted data. The copy
		// is timed, as it is in the baseline.
		work = input;
		std::sort(work.begin(), work.end(), CProjectileDrawOrderSortingPredicate());
		benchmark::DoNotOptimize(work.data());
	}
}
BENCHMARK(BM_SortDrawOrderAndDistance)->Unit(benchmark::kMicrosecond);

void BM_SortKeyIndexPairs(benchmark::State& state)
{
	std::mt19937 rng(7);
	std::uniform_real_distribution<float> dist(0.0f, 5000.0f);
	std::vector<std::pair<float, std::uint32_t>> base;
	// Pairs compare by distance first and by index on a tie, so no two are equal.
	for (int i = 0; i < SortCount; ++i)
		base.emplace_back(dist(rng), static_cast<std::uint32_t>(i));
	std::vector<std::pair<float, std::uint32_t>> work;
	for (auto _ : state) {
		work = base;
		std::sort(work.begin(), work.end());
		benchmark::DoNotOptimize(work.data());
	}
}
BENCHMARK(BM_SortKeyIndexPairs)->Unit(benchmark::kMicrosecond);

void BM_AppendEffectQuads(benchmark::State& state)
{
	CpuRenderBuffer<VA_TYPE_PROJ>& rb = CExpGenSpawnable::GetPrimaryRenderBuffer();
	const SColor c = SColor(1.0f, 0.5f, 0.25f, 1.0f);
	for (auto _ : state) {
		// Keeps the buffer at one pass's quads instead of growing with the iteration count.
		rb.Clear();
		for (int q = 0; q < QuadCount; ++q) {
			const float3 p(float(q), 1.0f, 2.0f);
			CExpGenSpawnable::AddEffectsQuadImpl(2, {p, 0.25f, 0.5f, c}, {p + float3(1, 0, 0), 0.5f, 0.5f, c},
			                                     {p + float3(1, 1, 0), 0.5f, 0.75f, c},
			                                     {p + float3(0, 1, 0), 0.25f, 0.75f, c});
		}
		benchmark::DoNotOptimize(rb.vertices.data());
	}
	// The buffer was obtained by reference, so the last pass's quads would otherwise stay in it.
	rb.Clear();
}
BENCHMARK(BM_AppendEffectQuads)->Unit(benchmark::kMicrosecond);

void BM_MemcpyQuadBytes(benchmark::State& state)
{
	// Four vertices and six indices per quad: 100,000 quads make 400,000 vertices and 2,400,000
	// index bytes.
	const std::size_t vertexBytes = std::size_t(QuadCount) * 4 * sizeof(VA_TYPE_PROJ);
	const std::size_t indexBytes = std::size_t(QuadCount) * 6 * sizeof(std::uint32_t);
	const std::vector<std::uint8_t> src(vertexBytes + indexBytes, 7);
	std::vector<std::uint8_t> dst(src.size());
	for (auto _ : state) {
		std::memcpy(dst.data(), src.data(), vertexBytes);
		std::memcpy(dst.data() + vertexBytes, src.data() + vertexBytes, indexBytes);
		benchmark::DoNotOptimize(dst.data());
	}
}
BENCHMARK(BM_MemcpyQuadBytes)->Unit(benchmark::kMicrosecond);

struct SFlagScene {
	SFlagScene()
	{
		for (int i = 0; i < ProjectileCount; ++i) {
			CPlainProjectile& p = projectiles.emplace_back(false);
			// Rows of 500 along x, 8 apart: projectile 1,234 lands at x 1872, y -1, z 16.
			p.pos = float3(float(i % 500) * 8.0f, float(i % 30) - 5.0f, float(i / 500) * 8.0f);
			p.preFrameTra.t = p.pos - float3(1.0f, 0.0f, 0.0f);
			p.drawRadius = 4.0f;
			p.alwaysVisible = true;
			p.castShadow = (i % 2) == 0;
			list.Add(&p);
		}
		// a box of six planes that holds about half of the projectiles
		for (std::size_t c = 0; c < view.cameras.size(); ++c) {
			SProjectileDrawCamera& cam = view.cameras[c];
			cam.pos = float3(2000.0f, 500.0f, -100.0f);
			cam.forward = float3(0.0f, -0.5f, 0.86f);
			// Taking a point as inside where normal · point + w >= 0, camera 0 spans x 0 to 2000
			// and z 0 to 600; each further camera reaches 500 more in x.
			cam.planes = {float4(1, 0, 0, 0),  float4(-1, 0, 0, 2000.0f + 500.0f * float(c)),
			              float4(0, 1, 0, 10), float4(0, -1, 0, 100),
			              float4(0, 0, 1, 0),  float4(0, 0, -1, 600)};
			// Six low bits set, one per plane above.
			cam.planeMask = 0x3F;
		}
		view.hasShadow = true;
		view.timeOffset = 0.5f;
	}
	// The list is given element addresses, and a deque's emplace_back leaves those valid where a
	// growing vector would move the elements.
	std::deque<CPlainProjectile> projectiles;
	CProjectileRenderList list;
	SProjectileViewState view;
};

// Built on the first call, so the runs with 1 and 4 threads measure the same projectiles.
SFlagScene& FlagScene()
{
	static SFlagScene scene;
	return scene;
}

void BM_UpdateDrawFlags(benchmark::State& state)
{
	SFlagScene& scene = FlagScene();
	ThreadPool::SetMaxThreadsOverride(static_cast<int>(state.range(0)));
	ThreadPool::SetThreadCount(static_cast<int>(state.range(0)));
	for (auto _ : state) {
		scene.list.UpdateDrawFlags(scene.view);
		benchmark::DoNotOptimize(scene.list.Record(0).drawFlag);
	}
	// The pool is global, so later benchmarks would inherit this run's thread count.
	ThreadPool::SetThreadCount(1);
	ThreadPool::SetMaxThreadsOverride(0);
}
// Wall-clock time, because the default CPU time covers the main thread and would miss work done on
// pool threads.
BENCHMARK(BM_UpdateDrawFlags)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace
