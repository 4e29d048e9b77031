// Every projectile and effect takes a slot of the projectile pool and an entry
// in a dense id map, and gives both back when it dies; hundreds to thousands
// come and go per frame. Each is measured beside its plain counterpart in the
// same run: malloc/free for the pool, std::unordered_map for the id map.
// The pool cases take two arguments: the bytes of each object (832, a weapon
// projectile; 1152, a whole slot) and how many are made and freed in one go
// (256 stay within a core's own cache, 4096 do not); malloc/free gets the same,
// once as it is and once clearing the bytes as the pool must. Two malloc/free
// pairs are measured: the C library's own (the "CLib" cases, looked up in the
// C library itself) and the one the program calls, which in the engine's
// programs is the process allocator the engine links in its place. The pool
// clears a slot as it hands it out, where a constructor writes the same lines
// next, so each pair is also measured with the object written after allocation
// (the "Built" cases), as every real caller does.
#include "Sim/Projectiles/ProjectileMemPool.h"
#include "System/FreeListMap.h"

#include "BenchSmoke.h"

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <unordered_map>
#include <vector>

namespace {
const int Batch = tarnel::bench::Size(4096, 64);
constexpr std::size_t WeaponProjectileBytes = 832;

/// A slot as the pool's callers take one: `New<T>` passes a size known when compiling, which
/// the compiler may clear differently from a size known only when running.
void* PoolAlloc(ProjMemPool& pool, std::size_t bytes)
{
	return (bytes == WeaponProjectileBytes) ? pool.Alloc(WeaponProjectileBytes) : pool.Alloc(ProjectileSlotBytes);
}

/// A frame's churn: a batch of objects made, then freed in a scrambled order.
std::vector<int> ScrambledOrder(int n)
{
	std::vector<int> order(static_cast<std::size_t>(n));
	for (int i = 0; i < n; ++i)
		order[static_cast<std::size_t>(i)] = i;
	std::shuffle(order.begin(), order.end(), std::mt19937(3));
	return order;
}

void PoolArgs(benchmark::internal::Benchmark* b)
{
	for (const int bytes : {static_cast<int>(WeaponProjectileBytes), static_cast<int>(ProjectileSlotBytes)}) {
		for (const int batch : {256, 4096})
			b->Args({bytes, tarnel::bench::Size(batch, 64)});
	}
}

/// One frame's churn per iteration: a batch taken with alloc, given back with release in a
/// scrambled order; with build, each object's bytes are written right after allocation.
template <typename Alloc, typename Release>
void Churn(benchmark::State& state, Alloc&& alloc, Release&& release, bool build = false)
{
	const auto bytes = static_cast<std::size_t>(state.range(0));
	const auto batch = static_cast<int>(state.range(1));
	const std::vector<int> order = ScrambledOrder(batch);
	std::vector<void*> slots(static_cast<std::size_t>(batch));
	for (auto _ : state) {
		for (void*& slot : slots) {
			// Kept through a const copy: g++ can lose a pointer handed to the
			// benchmark library's barrier as a modifiable one. Also a barrier: the
			// pool's clearing is not merged into the writes below.
			void* const taken = alloc(bytes);
			benchmark::DoNotOptimize(taken);
			slot = taken;
			if (build)
				std::memset(taken, 0x5A, bytes);
		}
		for (const int i : order)
			release(slots[static_cast<std::size_t>(i)], bytes);
	}
	state.SetItemsProcessed(state.iterations() * batch);
}

void BM_ProjectilePoolAllocFree(benchmark::State& state)
{
	auto pool = std::make_unique<ProjMemPool>();
	Churn(
	    state, [&](std::size_t bytes) { return PoolAlloc(*pool, bytes); },
	    [&](void* slot, std::size_t) { pool->Free(slot); });
}
BENCHMARK(BM_ProjectilePoolAllocFree)->Apply(PoolArgs);

void BM_MallocFree(benchmark::State& state)
{
	Churn(
	    state, [](std::size_t bytes) { return std::malloc(bytes); }, [](void* slot, std::size_t) { std::free(slot); });
}
BENCHMARK(BM_MallocFree)->Apply(PoolArgs);

/// The C library's own malloc and free, whatever allocator the program's calls reach.
struct SCLibHeap {
	using Malloc = void* (*)(std::size_t);
	using Free = void (*)(void*);
	Malloc malloc = nullptr;
	Free free = nullptr;

	static const SCLibHeap& Get()
	{
		static const SCLibHeap heap = [] {
			SCLibHeap h;
			if (void* lib = dlopen("libc.so.6", RTLD_LAZY | RTLD_NOLOAD)) {
				h.malloc = reinterpret_cast<Malloc>(dlsym(lib, "malloc"));
				h.free = reinterpret_cast<Free>(dlsym(lib, "free"));
			}
			return h;
		}();
		return heap;
	}
};

void CLibChurn(benchmark::State& state, bool build)
{
	const SCLibHeap& heap = SCLibHeap::Get();
	if (heap.malloc == nullptr || heap.free == nullptr) {
		state.SkipWithError("the C library's malloc and free were not found");
		return;
	}
	Churn(
	    state, [&](std::size_t bytes) { return heap.malloc(bytes); }, [&](void* slot, std::size_t) { heap.free(slot); },
	    build);
}

void BM_CLibMallocFree(benchmark::State& state)
{
	CLibChurn(state, false);
}
BENCHMARK(BM_CLibMallocFree)->Apply(PoolArgs);

void BM_CLibMallocBuildFree(benchmark::State& state)
{
	CLibChurn(state, true);
}
BENCHMARK(BM_CLibMallocBuildFree)->Apply(PoolArgs);

/// What the pool must do beyond malloc/free: a slot's bytes are cleared once per use,
/// so this is malloc/free with the same bytes zeroed before each free.
void BM_MallocZeroFree(benchmark::State& state)
{
	Churn(
	    state, [](std::size_t bytes) { return std::malloc(bytes); },
	    [](void* slot, std::size_t bytes) {
		    std::memset(slot, 0, bytes);
		    benchmark::ClobberMemory();
		    std::free(slot);
	    });
}
BENCHMARK(BM_MallocZeroFree)->Apply(PoolArgs);

void BM_ProjectilePoolAllocBuildFree(benchmark::State& state)
{
	auto pool = std::make_unique<ProjMemPool>();
	Churn(
	    state, [&](std::size_t bytes) { return PoolAlloc(*pool, bytes); },
	    [&](void* slot, std::size_t) { pool->Free(slot); }, true);
}
BENCHMARK(BM_ProjectilePoolAllocBuildFree)->Apply(PoolArgs);

void BM_MallocBuildFree(benchmark::State& state)
{
	Churn(
	    state, [](std::size_t bytes) { return std::malloc(bytes); }, [](void* slot, std::size_t) { std::free(slot); },
	    true);
}
BENCHMARK(BM_MallocBuildFree)->Apply(PoolArgs);

/// Insert a batch, look each up, erase them in a scrambled order.
void BM_FreeListMapCompact(benchmark::State& state)
{
	tarnel::FreeListMapCompact<void*, int> map;
	const std::vector<int> order = ScrambledOrder(Batch);
	std::vector<int> keys(Batch);
	for (auto _ : state) {
		for (int i = 0; i < Batch; ++i) {
			keys[i] = map.TakeLastFreeKey();
			map.Insert(keys[i], &keys[i]);
		}
		for (const int k : keys)
			benchmark::DoNotOptimize(map.Find(k));
		for (const int i : order)
			map.Erase(keys[i]);
	}
	state.SetItemsProcessed(state.iterations() * Batch * 3);
}
BENCHMARK(BM_FreeListMapCompact);

void BM_UnorderedMap(benchmark::State& state)
{
	std::unordered_map<int, void*> map;
	const std::vector<int> order = ScrambledOrder(Batch);
	std::vector<int> keys(Batch);
	for (auto _ : state) {
		for (int i = 0; i < Batch; ++i) {
			keys[i] = i;
			map.emplace(i, &keys[i]);
		}
		for (const int k : keys)
			benchmark::DoNotOptimize(map.find(k));
		for (const int i : order)
			map.erase(keys[i]);
	}
	state.SetItemsProcessed(state.iterations() * Batch * 3);
}
BENCHMARK(BM_UnorderedMap);
} // namespace
