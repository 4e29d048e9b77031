// The extractor-spot search on a 512 x 512 metal map at an extractor radius of 500
// (a reach of 31 squares): the analyzer's sliding sums beside the plain search that
// sums every disc afresh (the baseline), which must find the same spots in the same run.
#include "BenchSmoke.h"
#include "Sim/Teams/ResourceSpotsReference.h"
#include "Sim/Teams/ResourceMapAnalyzer.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

namespace {
constexpr float ExtractorRadius = 500.0f;

/// Metal patches of 3 x 3 squares scattered over the map, the same in every run.
struct SMetalMap {
	int size = tarnel::bench::Size(512, 64);
	std::vector<uint8_t> amounts;
	SMetalMap() : amounts(static_cast<size_t>(size) * size, 0)
	{
		std::mt19937 rng(20261229);
		for (int p = 0; p < size * size / 800; ++p) {
			const int x = static_cast<int>(rng() % static_cast<unsigned>(size - 3));
			const int z = static_cast<int>(rng() % static_cast<unsigned>(size - 3));
			const uint8_t v = static_cast<uint8_t>(50 + rng() % 206);
			for (int dz = 0; dz < 3; ++dz)
				for (int dx = 0; dx < 3; ++dx)
					amounts[(z + dz) * size + x + dx] = v;
		}
	}
};

const SMetalMap& Map()
{
	static const SMetalMap map;
	return map;
}

std::vector<float3> SlidingSpots()
{
	CResourceMapAnalyzer analyzer;
	analyzer.InitFrom(Map().amounts, Map().size, Map().size, ExtractorRadius, 1.0f);
	return analyzer.GetSpots();
}

void BM_ResourceSpotsSliding(benchmark::State& state)
{
	// Both searches must agree before either is timed.
	if (SlidingSpots() != ReferenceSpotSearch(Map().amounts, Map().size, Map().size, ExtractorRadius, 1.0f).spots) {
		state.SkipWithError("the sliding search and the plain one found different spots");
		return;
	}
	size_t spots = 0;
	for (auto _ : state) {
		spots = SlidingSpots().size();
		benchmark::DoNotOptimize(spots);
	}
	state.counters["spots"] = static_cast<double>(spots);
}
BENCHMARK(BM_ResourceSpotsSliding)->Iterations(tarnel::bench::Iterations(5))->Unit(benchmark::kMillisecond);

/// The baseline: every disc summed square by square, before and after each pick.
void BM_ResourceSpotsDiscSumsBaseline(benchmark::State& state)
{
	size_t spots = 0;
	for (auto _ : state) {
		spots = ReferenceSpotSearch(Map().amounts, Map().size, Map().size, ExtractorRadius, 1.0f).spots.size();
		benchmark::DoNotOptimize(spots);
	}
	state.counters["spots"] = static_cast<double>(spots);
}
BENCHMARK(BM_ResourceSpotsDiscSumsBaseline)->Iterations(tarnel::bench::Iterations(1))->Unit(benchmark::kMillisecond);
} // namespace
