/*
 * Times a batch of allocations followed by their release in shuffled order, for several pool types
 * and for malloc/free. Each BM_ function hands an allocate and a release callable to Churn, the
 * pool ones through Pool, which owns the pool for that run. PoolArgs sets the object size and
 * batch count that Churn reads back by position.
 */
#include "Sim/Projectiles/ProjectileMemPool.h"
#include "/tmp/proj4x/OldPool.h"
#include "/tmp/proj4x/Variants.h"
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>
namespace {
using OldPool = OldFixedDynMemPool<1152, 64, 2000, 16>;
// The fixed seed gives the same permutation for a given n, so the allocators compared face the
// same release order.
std::vector<int> ScrambledOrder(int n)
{
	std::vector<int> order(static_cast<std::size_t>(n));
	for (int i = 0; i < n; ++i) order[static_cast<std::size_t>(i)] = i;
	std::shuffle(order.begin(), order.end(), std::mt19937(3));
	return order;
}
void PoolArgs(benchmark::internal::Benchmark* b)
{
	for (const int bytes : {832, 1152})
		for (const int batch : {256, 4096})
			b->Args({bytes, batch});
}
template <typename Alloc, typename Release>
void Churn(benchmark::State& state, Alloc&& alloc, Release&& release, bool build)
{
	const auto bytes = static_cast<std::size_t>(state.range(0));
	const auto batch = static_cast<int>(state.range(1));
	const std::vector<int> order = ScrambledOrder(batch);
	std::vector<void*> slots(static_cast<std::size_t>(batch));
	for (auto _ : state) {
		for (void*& slot : slots) {
			slot = alloc(bytes);
			benchmark::DoNotOptimize(slot);
			// Touches the whole object, as a constructor would, so the cost of reaching its memory
			// is timed too.
			if (build) std::memset(slot, 0x5A, bytes);
		}
		// The whole batch goes back before the next iteration, so at most `batch` objects are live
		// at once.
		for (const int i : order) release(slots[static_cast<std::size_t>(i)], bytes);
	}
}
template <typename P> void Pool(benchmark::State& state, bool build)
{
	auto pool = std::make_unique<P>();
	// Each branch passes a literal size, which the compiler can specialise on. Any size but 832
	// takes 1152 bytes: a larger one added to PoolArgs, say 2048, would make Churn's memset
	// overrun the slot.
	Churn(state, [&](std::size_t bytes) { return bytes == 832 ? pool->Alloc(832) : pool->Alloc(1152); }, [&](void* slot, std::size_t) { pool->Free(slot); }, build);
}
void BM_New(benchmark::State& s) { Pool<ProjMemPool>(s, false); }
void BM_Old(benchmark::State& s) { Pool<OldPool>(s, false); }
void BM_Malloc(benchmark::State& s) { Churn(s, [](std::size_t b) { return std::malloc(b); }, [](void* p, std::size_t) { std::free(p); }, false); }
void BM_NewBuild(benchmark::State& s) { Pool<ProjMemPool>(s, true); }
void BM_OldBuild(benchmark::State& s) { Pool<OldPool>(s, true); }
void BM_MallocBuild(benchmark::State& s) { Churn(s, [](std::size_t b) { return std::malloc(b); }, [](void* p, std::size_t) { std::free(p); }, true); }
BENCHMARK(BM_New)->Apply(PoolArgs);
BENCHMARK(BM_Old)->Apply(PoolArgs);
BENCHMARK(BM_Malloc)->Apply(PoolArgs);
BENCHMARK(BM_NewBuild)->Apply(PoolArgs);
BENCHMARK(BM_OldBuild)->Apply(PoolArgs);
BENCHMARK(BM_MallocBuild)->Apply(PoolArgs);
// The variants take the same template arguments as OldPool, so the runs differ by implementation
// only.
void BM_P2(benchmark::State& s) { Pool<PoolP2<1152, 64, 2000, 16>>(s, false); }
BENCHMARK(BM_P2)->Apply(PoolArgs);
void BM_P2Build(benchmark::State& s) { Pool<PoolP2<1152, 64, 2000, 16>>(s, true); }
BENCHMARK(BM_P2Build)->Apply(PoolArgs);
void BM_P1W(benchmark::State& s) { Pool<PoolP1W<1152, 64, 2000, 16>>(s, false); }
BENCHMARK(BM_P1W)->Apply(PoolArgs);
void BM_P1WBuild(benchmark::State& s) { Pool<PoolP1W<1152, 64, 2000, 16>>(s, true); }
BENCHMARK(BM_P1WBuild)->Apply(PoolArgs);
void BM_P3(benchmark::State& s) { Pool<PoolP3<1152, 64, 2000, 16>>(s, false); }
BENCHMARK(BM_P3)->Apply(PoolArgs);
void BM_P3Build(benchmark::State& s) { Pool<PoolP3<1152, 64, 2000, 16>>(s, true); }
BENCHMARK(BM_P3Build)->Apply(PoolArgs);
}
