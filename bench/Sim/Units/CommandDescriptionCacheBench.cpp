// The description cache with every slot in use: a lookup of an existing entry
// (the hash chain, the binary search and one comparison) and giving the
// reference back, as every unit built and every state order does.
#include "Sim/Units/CommandAI/CommandDescription.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {
SCommandDescription Entry(int i)
{
	SCommandDescription cd;
	cd.id = 1000 + i;
	cd.type = SCommandDescription::ICON_MODE;
	cd.action = "firestate";
	cd.name = "Fire state";
	cd.mouseicon = cd.name;
	cd.tooltip =
	    "Fire state: Sets under what conditions an\nunit will start to fire at enemy units\nwithout an explicit "
	    "attack order";
	cd.params = {"2", "Hold fire", "Return fire", "Fire at will", std::to_string(i)};
	return cd;
}

void BM_CacheHitFullStore(benchmark::State& state)
{
	auto cache = std::make_unique<CCommandDescriptionCache>();
	cache->Init();
	for (uint32_t i = 0; i < CCommandDescriptionCache::NumSlots; ++i)
		cache->GetPtr(Entry(int(i)));
	int i = 0;
	for (auto _ : state) {
		const SCommandDescription* p = cache->GetPtr(Entry(i));
		benchmark::DoNotOptimize(p);
		cache->DecRef(*p);
		i = (i + 977) % int(CCommandDescriptionCache::NumSlots);
	}
	state.counters["entries"] = cache->GetNumCmdDescrs();
}
BENCHMARK(BM_CacheHitFullStore);

/// The same without building the description each time: the cost of the store alone.
void BM_CacheHitPrebuilt(benchmark::State& state)
{
	auto cache = std::make_unique<CCommandDescriptionCache>();
	cache->Init();
	for (uint32_t i = 0; i < CCommandDescriptionCache::NumSlots; ++i)
		cache->GetPtr(Entry(int(i)));
	const SCommandDescription probe = Entry(1234);
	for (auto _ : state) {
		SCommandDescription copy = probe;
		const SCommandDescription* p = cache->GetPtr(std::move(copy));
		benchmark::DoNotOptimize(p);
		cache->DecRef(*p);
	}
}
BENCHMARK(BM_CacheHitPrebuilt);
} // namespace
