// Every projectile and effect takes a slot of the projectile pool and an entry
// in a dense id map, and gives both back when it dies; thousands come and go
// per frame. Each is measured beside its plain counterpart in the same run:
// glibc malloc/free for the pool, std::unordered_map for the id map.
#include "Sim/Projectiles/ProjectileMemPool.h"
#include "System/FreeListMap.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>
#include <unordered_map>
#include <vector>

namespace {
constexpr int Batch = 4096;

/// A frame's churn: a batch of objects made, then freed in a scrambled order.
std::vector<int> ScrambledOrder()
{
	std::vector<int> order(Batch);
	for (int i = 0; i < Batch; ++i)
		order[i] = i;
	std::shuffle(order.begin(), order.end(), std::mt19937(3));
	return order;
}

void BM_ProjectilePoolAllocFree(benchmark::State& state)
{
	auto pool = std::make_unique<ProjMemPool>();
	const std::vector<int> order = ScrambledOrder();
	std::vector<void*> slots(Batch);
	for (auto _ : state) {
		for (int i = 0; i < Batch; ++i)
			slots[i] = pool->Alloc(ProjectileSlotBytes);
		for (const int i : order)
			pool->Free(slots[i]);
	}
	state.SetItemsProcessed(state.iterations() * Batch);
}
BENCHMARK(BM_ProjectilePoolAllocFree);

void BM_MallocFree(benchmark::State& state)
{
	const std::vector<int> order = ScrambledOrder();
	std::vector<void*> slots(Batch);
	for (auto _ : state) {
		for (int i = 0; i < Batch; ++i) {
			slots[i] = std::malloc(ProjectileSlotBytes);
			benchmark::DoNotOptimize(slots[i]);
		}
		for (const int i : order)
			std::free(slots[i]);
	}
	state.SetItemsProcessed(state.iterations() * Batch);
}
BENCHMARK(BM_MallocFree);

/// Insert a batch, look each up, erase them in a scrambled order.
void BM_FreeListMapCompact(benchmark::State& state)
{
	tarnel::FreeListMapCompact<void*, int> map;
	const std::vector<int> order = ScrambledOrder();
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
	const std::vector<int> order = ScrambledOrder();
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
