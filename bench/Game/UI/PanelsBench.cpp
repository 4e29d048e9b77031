// The panels' hot paths beside plain baselines in the same run: eight threads
// logging into the message console against a sink that appends the same lines
// to a mutex-guarded deque, and the end-game graphs' line vertices against the
// same vertices written into a plain vector.
#include "BenchSmoke.h"
#include "Interface/UI/EndGameBox.h"
#include "Interface/UI/InfoConsole.h"
#include "Rendering/GL/RenderBuffers.h"

#include <benchmark/benchmark.h>

#include <deque>
#include <latch>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {
constexpr int Threads = 8;

int LinesPerThread()
{
	return tarnel::bench::Size(100000, 100);
}

/// The baseline sink: the same copies and the same cap as the console's record path.
class CDequeSink {
public:
	void Record(int level, const std::string& section, const std::string& text)
	{
		const std::scoped_lock lock(mutex);
		// The size is tested before the push, so the deque settles at MaxRawLines + 1 lines: at
		// the cap nothing is dropped, one above it each push first drops the oldest.
		if (lines.size() > CInfoConsole::MaxRawLines)
			lines.pop_front();
		lines.push_back({text, section, level, id++});
	}

private:
	std::mutex mutex;
	std::deque<CInfoConsole::RawLine> lines;
	int id = 0;
};

// Calls record from all the threads at once, so record must do its own locking. It is captured by
// reference, which holds because every thread is joined before the return; t is copied because the
// loop goes on changing it.
template <typename F> void LogFromThreads(F&& record)
{
	const int n = LinesPerThread();
	// Holds the threads until the last one has started, so that they really contend. The count
	// must equal the number of threads, or the wait never ends.
	std::latch start(Threads);
	std::vector<std::thread> threads;
	for (int t = 0; t < Threads; ++t)
		threads.emplace_back([&, t] {
			const std::string section = "Bench" + std::to_string(t);
			const std::string text = "[Bench] a log line of a typical length, number " + std::to_string(t);
			start.arrive_and_wait();
			for (int i = 0; i < n; ++i)
				record(30, section, text);
		});
	for (std::thread& t : threads)
		t.join();
}

void BM_ConsoleRecordEightThreads(benchmark::State& state)
{
	CInfoConsole::InitStatic();
	for (auto _ : state)
		LogFromThreads([](int level, const std::string& section, const std::string& text) {
			infoConsole->RecordLogMessage(level, section, text);
		});
	CInfoConsole::KillStatic();
	CInputReceiver::CollectGarbage();
	state.SetItemsProcessed(state.iterations() * Threads * LinesPerThread());
}
// Wall-clock time, since the logging runs on other threads and the main thread's CPU time would
// miss it.
BENCHMARK(BM_ConsoleRecordEightThreads)->Iterations(tarnel::bench::Iterations(5))->UseRealTime();

void BM_BaselineDequeSinkEightThreads(benchmark::State& state)
{
	CDequeSink sink;
	for (auto _ : state)
		LogFromThreads([&sink](int level, const std::string& section, const std::string& text) {
			sink.Record(level, section, text);
		});
	state.SetItemsProcessed(state.iterations() * Threads * LinesPerThread());
}
BENCHMARK(BM_BaselineDequeSinkEightThreads)->Iterations(tarnel::bench::Iterations(5))->UseRealTime();

constexpr int Series = 23;

std::size_t Samples()
{
	return tarnel::bench::Size<std::size_t>(3600, 10);
}

// A ramp that steepens with s, plus a jitter of 0 to 12 repeating every 13 samples. For s = 0,
// sample 6 is 6 + 12 = 18 and sample 7 is 7 + 1 = 8, so the line also falls. Fixed formulas give
// both graph benchmarks the same data.
std::vector<float> SampleSeries(int s)
{
	std::vector<float> series(Samples());
	for (std::size_t k = 0; k < series.size(); ++k)
		series[k] = float(k * (s + 1)) + float((k * 7919) % 13);
	return series;
}

void BM_EndGameGraphVertices(benchmark::State& state)
{
	std::vector<std::vector<float>> all;
	for (int s = 0; s < Series; ++s)
		all.push_back(SampleSeries(s));
	CEndGameBox box({});
	const std::size_t elems = Series * 2 * Samples();
	for (auto _ : state) {
		TypedRenderBuffer<VA_TYPE_C> buffer(elems, 0);
		for (const std::vector<float>& series : all)
			box.AddVertices(buffer, series, series.size(), 0.54f / float(series.size()), 0.001f, {255, 64, 64, 255});
		benchmark::DoNotOptimize(buffer.Vertices().data());
	}
	CInputReceiver::CollectGarbage();
}
BENCHMARK(BM_EndGameGraphVertices);

void BM_BaselineGraphVerticesIntoVector(benchmark::State& state)
{
	std::vector<std::vector<float>> all;
	for (int s = 0; s < Series; ++s)
		all.push_back(SampleSeries(s));
	// Two vertices a segment; n samples make n - 1 segments, so this reserves two more per series
	// than the loop writes.
	const std::size_t elems = Series * 2 * Samples();
	SColor c;
	c.r = 255, c.g = 64, c.b = 64, c.a = 255;
	for (auto _ : state) {
		// Made anew each pass, like the buffer in the measured benchmark, so its construction is
		// timed too.
		std::vector<VA_TYPE_C> out;
		out.reserve(elems);
		for (const std::vector<float>& series : all) {
			const float scaleX = 0.54f / float(series.size());
			// The line starts from zero and series[0] is never read; SampleSeries makes that
			// sample 0 anyway.
			float prev = 0.0f;
			// Written as k + 1 < size because size - 1 would wrap around for an empty series; with
			// fewer than two samples nothing is drawn.
			for (std::size_t k = 0; k + 1 < series.size(); ++k) {
				const float v = series[k + 1];
				out.push_back({{0.29f + float(k) * scaleX, 0.18f + prev * 0.001f, 0.0f}, c});
				out.push_back({{0.29f + float(k + 1) * scaleX, 0.18f + v * 0.001f, 0.0f}, c});
				prev = v;
			}
		}
		benchmark::DoNotOptimize(out.data());
	}
}
BENCHMARK(BM_BaselineGraphVerticesIntoVector);
} // namespace
