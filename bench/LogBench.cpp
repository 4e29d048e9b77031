// Cost of a log call site whose record is not wanted: the front end must
// reject it before anything is formatted.
#include "System/Log/DefaultFilter.h"
#include "System/Log/ILog.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {
constexpr const char* QuietSection = "Bench.Quiet";
constexpr const char* StoredSection = "Bench.C";
LOG_REGISTER_SECTION_GLOBAL(QuietSection)

// A few more sections with stored levels, so the lookup searches a real table.
void RegisterNeighbours()
{
	for (const char* name : {"Bench.A", "Bench.B", StoredSection, "Bench.D", "Sound", "VFS"}) {
		log_frontend_register_section(name);
		log_filter_section_setMinLevel(L_WARNING, name);
	}
}

void BM_RejectedBySectionLevel(benchmark::State& state)
{
	RegisterNeighbours();
	int value = 0;
	for (auto _ : state) {
		LOG_SL(QuietSection, L_INFO, "value %d", value);
		benchmark::DoNotOptimize(++value);
	}
}
BENCHMARK(BM_RejectedBySectionLevel);

void BM_RejectedByStoredSectionLevel(benchmark::State& state)
{
	RegisterNeighbours();
	int value = 0;
	for (auto _ : state) {
		LOG_SL(StoredSection, L_NOTICE, "value %d", value);
		benchmark::DoNotOptimize(++value);
	}
}
BENCHMARK(BM_RejectedByStoredSectionLevel);

void BM_RejectedByGlobalLevel(benchmark::State& state)
{
	log_enable_and_disable(false);
	int value = 0;
	for (auto _ : state) {
		LOG_L(L_WARNING, "value %d", value);
		benchmark::DoNotOptimize(++value);
	}
	log_enable_and_disable(true);
}
BENCHMARK(BM_RejectedByGlobalLevel);

// A section name passed as a pointer other than the registered one (a name
// built at run time) takes the full search every time.
void BM_RejectedByNameSearch(benchmark::State& state)
{
	RegisterNeighbours();
	const std::string copy = QuietSection;
	int value = 0;
	for (auto _ : state) {
		LOG_SL(copy.c_str(), L_INFO, "value %d", value);
		benchmark::DoNotOptimize(++value);
	}
}
BENCHMARK(BM_RejectedByNameSearch);
} // namespace
