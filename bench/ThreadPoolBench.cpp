// Parallel loops of the pool against the same loops under OpenMP, and the cost
// of a scope timer while the profiler is disabled.
#include "System/ProfilerClock.h"
#include "System/Threading/ThreadPool.h"
#include "System/TimeProfiler.h"

#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

namespace {
constexpr int HeavyIndices = 4096;
constexpr int HeavyWorkSteps = 2000;
constexpr int TrivialIndices = 64;

// Several microseconds of dependent arithmetic per index. Kept out of line so
// that neither loop form can vectorise across indices: both run one call per index.
__attribute__((noinline)) float HeavyBody(int i)
{
	float x = static_cast<float>(i) * 0.001f + 1.0f;
	for (int k = 0; k < HeavyWorkSteps; ++k)
		x = x * 0.999f + 0.5f / x;
	return x;
}

/// Both pools run `threads` threads; 0 means every core.
void UseThreads(int threads = 0)
{
	const int wanted = (threads > 0) ? std::min(threads, ThreadPool::GetMaxThreads()) : ThreadPool::GetMaxThreads();
	if (ThreadPool::GetNumThreads() != wanted)
		ThreadPool::SetThreadCount(wanted);
	omp_set_num_threads(wanted);
}

void BM_HeavyLoopPool(benchmark::State& state)
{
	UseThreads(static_cast<int>(state.range(0)));
	std::vector<float> out(HeavyIndices);
	std::atomic<std::int64_t> onWorkers{0};
	for (auto _ : state) {
		for_mt(0, HeavyIndices, [&out, &onWorkers](int i) {
			out[i] = HeavyBody(i);
			if (ThreadPool::GetThreadNum() != 0)
				onWorkers.fetch_add(1, std::memory_order_relaxed);
		});
		benchmark::DoNotOptimize(out.data());
	}
	state.SetItemsProcessed(state.iterations() * HeavyIndices);
	state.counters["workerShare"] =
	    static_cast<double>(onWorkers.load()) / static_cast<double>(state.iterations() * HeavyIndices);
}

void BM_HeavyLoopOpenMP(benchmark::State& state)
{
	UseThreads(static_cast<int>(state.range(0)));
	std::vector<float> out(HeavyIndices);
	for (auto _ : state) {
#pragma omp parallel for
		for (int i = 0; i < HeavyIndices; ++i)
			out[i] = HeavyBody(i);
		benchmark::DoNotOptimize(out.data());
	}
	state.SetItemsProcessed(state.iterations() * HeavyIndices);
}

void BM_TrivialLoopPool(benchmark::State& state)
{
	UseThreads(static_cast<int>(state.range(0)));
	std::vector<int> out(TrivialIndices);
	for (auto _ : state) {
		for_mt(0, TrivialIndices, [&out](int i) { out[i] = i; });
		benchmark::DoNotOptimize(out.data());
	}
}

void BM_TrivialLoopOpenMP(benchmark::State& state)
{
	UseThreads(static_cast<int>(state.range(0)));
	std::vector<int> out(TrivialIndices);
	for (auto _ : state) {
#pragma omp parallel for
		for (int i = 0; i < TrivialIndices; ++i)
			out[i] = i;
		benchmark::DoNotOptimize(out.data());
	}
}

// A loop of two steps on a pool of `threads`: the caller and one worker suffice,
// so its time on eight threads against its time on two is what waking
// and queueing for the idle workers costs.
void BM_TwoStepLoopPool(benchmark::State& state)
{
	UseThreads(static_cast<int>(state.range(0)));
	std::vector<float> out(2);
	for (auto _ : state) {
		for_mt(0, 2, [&out](int i) { out[i] = HeavyBody(i); });
		benchmark::DoNotOptimize(out.data());
	}
	state.SetItemsProcessed(state.iterations() * 2);
}

void BM_ChunkedLoopPool(benchmark::State& state)
{
	UseThreads(static_cast<int>(state.range(0)));
	std::vector<float> out(HeavyIndices * 16);
	for (auto _ : state) {
		for_mt_chunk(
		    0, HeavyIndices * 16, [&out](int i) { out[i] = std::sqrt(static_cast<float>(i)); }, 256);
		benchmark::DoNotOptimize(out.data());
	}
}

void BM_DisabledScopedTimer(benchmark::State& state)
{
	CTimeProfiler::GetInstance().enabled = false;
	constexpr std::uint32_t hash = TimerNameHash("Bench::Disabled");
	for (auto _ : state) {
		ScopedTimer timer(hash);
		benchmark::ClobberMemory();
	}
}

void BM_DisabledScopedMtTimer(benchmark::State& state)
{
	CTimeProfiler::GetInstance().enabled = false;
	constexpr std::uint32_t hash = TimerNameHash("Bench::DisabledMt");
	for (auto _ : state) {
		ScopedMtTimer timer(hash);
		benchmark::ClobberMemory();
	}
}

// An enabled profiler: a span's start and end, with its share of taking the
// queue in (a full queue is emptied by the timer that finds it so).
void BM_EnabledScopedTimerBySlot(benchmark::State& state)
{
	CTimeProfiler& profiler = CTimeProfiler::GetInstance();
	profiler.ResetState();
	profiler.enabled = true;
	static const CTimerSlot slot("Bench::EnabledSlot");
	for (auto _ : state) {
		ScopedTimer timer(slot);
		benchmark::ClobberMemory();
	}
	profiler.ResetState();
}

void BM_EnabledScopedTimerByHash(benchmark::State& state)
{
	CTimeProfiler& profiler = CTimeProfiler::GetInstance();
	profiler.ResetState();
	profiler.enabled = true;
	CTimeProfiler::RegisterTimer("Bench::EnabledHash");
	constexpr std::uint32_t hash = TimerNameHash("Bench::EnabledHash");
	for (auto _ : state) {
		ScopedTimer timer(hash);
		benchmark::ClobberMemory();
	}
	profiler.ResetState();
}

void BM_EnabledScopedMtTimer(benchmark::State& state)
{
	CTimeProfiler& profiler = CTimeProfiler::GetInstance();
	profiler.ResetState();
	profiler.enabled = true;
	CTimeProfiler::RegisterTimer("Bench::EnabledMt");
	constexpr std::uint32_t hash = TimerNameHash("Bench::EnabledMt");
	for (auto _ : state) {
		ScopedMtTimer timer(hash);
		benchmark::ClobberMemory();
	}
	profiler.ResetState();
}

void BM_ClockReadPair(benchmark::State& state)
{
	for (auto _ : state) {
		benchmark::DoNotOptimize(profiler_clock::NowNs());
		benchmark::DoNotOptimize(profiler_clock::NowNs());
	}
}
} // namespace

// Argument: thread count, 0 for every core.
BENCHMARK(BM_HeavyLoopPool)->Arg(0)->Arg(1)->Arg(2)->Arg(4)->UseRealTime();
BENCHMARK(BM_HeavyLoopOpenMP)->Arg(0)->Arg(1)->Arg(2)->Arg(4)->UseRealTime();
BENCHMARK(BM_TrivialLoopPool)->Arg(0)->UseRealTime();
BENCHMARK(BM_TrivialLoopOpenMP)->Arg(0)->UseRealTime();
BENCHMARK(BM_ChunkedLoopPool)->Arg(0)->UseRealTime();
BENCHMARK(BM_TwoStepLoopPool)->Arg(2)->Arg(8)->UseRealTime();
BENCHMARK(BM_DisabledScopedTimer);
BENCHMARK(BM_DisabledScopedMtTimer);
BENCHMARK(BM_EnabledScopedTimerBySlot);
BENCHMARK(BM_EnabledScopedTimerByHash);
// Its thread slices pile up until a step drops them: a bounded run.
BENCHMARK(BM_EnabledScopedMtTimer)->Iterations(1 << 20);
BENCHMARK(BM_ClockReadPair);
