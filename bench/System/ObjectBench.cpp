// Death dependences are added and dropped every frame by targeting and
// building code; the tables behind them are small hash maps.
#include "System/HashMap.h"
#include "System/Object.h"
#include "System/SyncedHash.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {
// Each iteration hooks every listener to one shared target and then unhooks them all, so the next
// iteration starts from the same state.
void BM_AddDeleteDeathDependence(benchmark::State& state)
{
	const int listeners = static_cast<int>(state.range(0));
	CObject target;
	std::vector<std::unique_ptr<CObject>> objects;
	for (int i = 0; i < listeners; ++i)
		objects.push_back(std::make_unique<CObject>());
	for (auto _ : state) {
		for (auto& o : objects)
			o->AddDeathDependence(&target, DependenceType::WeaponTarget);
		for (auto& o : objects)
			o->DeleteDeathDependence(&target, DependenceType::WeaponTarget);
	}
	// One add and one delete per listener: 16 listeners count as 32 items an iteration.
	state.SetItemsProcessed(state.iterations() * listeners * 2);
}
BENCHMARK(BM_AddDeleteDeathDependence)->Arg(1)->Arg(16)->Arg(256);

// The listeners outlive the loop and only the object they depend on is made anew, so its
// allocation and the adds are timed along with its destruction.
void BM_DestroyWithListeners(benchmark::State& state)
{
	const int listeners = static_cast<int>(state.range(0));
	std::vector<std::unique_ptr<CObject>> objects;
	for (int i = 0; i < listeners; ++i)
		objects.push_back(std::make_unique<CObject>());
	for (auto _ : state) {
		auto dying = std::make_unique<CObject>();
		for (auto& o : objects)
			o->AddDeathDependence(dying.get(), DependenceType::Attacker);
		dying.reset();
	}
	state.SetItemsProcessed(state.iterations() * listeners);
}
BENCHMARK(BM_DestroyWithListeners)->Arg(16)->Arg(256);

void BM_HashMapFindHit(benchmark::State& state)
{
	emilib::HashMap<int, int, tarnel::synced_hash<int>> map;
	const int size = static_cast<int>(state.range(0));
	for (int i = 0; i < size; ++i)
		map[i * 7] = i;
	int key = 0;
	for (auto _ : state) {
		benchmark::DoNotOptimize(map.try_get(key));
		// Steps through the stored multiples of 7 and wraps before leaving them, so every lookup
		// hits: with 28 entries, 189 is followed by 196 % 196 = 0.
		key = (key + 7) % (size * 7);
	}
}
BENCHMARK(BM_HashMapFindHit)->Arg(28)->Arg(4096);

void BM_HashMapInsertErase(benchmark::State& state)
{
	// Kept across iterations; each one erases all the keys it inserted, so the next inserts into
	// an empty map again.
	emilib::HashMap<int, int> map;
	for (auto _ : state) {
		for (int i = 0; i < 1024; ++i)
			map[i] = i;
		for (int i = 0; i < 1024; ++i)
			map.erase(i);
	}
	state.SetItemsProcessed(state.iterations() * 2048);
}
BENCHMARK(BM_HashMapInsertErase);
} // namespace
