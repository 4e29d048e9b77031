// The sync checksum's per-value cost against a bare XXH3 loop, a frame's worth of
// 4-byte feeds (90,000, as many as the resting ground units feed) against a plain
// chain of library hashes over the same words, the same frame's turns kept by a
// recording and fed afterwards, and a synced random draw against an inline PCG32 step.
#include "System/GlobalRNG.h"
#include "System/Sync/SyncChecker.h"

#include <benchmark/benchmark.h>

#include <chrono>

#include <cstdint>
#include <vector>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace {
void BareXXH3(benchmark::State& state)
{
	float value = 1.0f;
	uint32_t checksum = 0xFADE1EAF;
	for (auto _ : state) {
		checksum = static_cast<uint32_t>(XXH3_64bits_withSeed(&value, 4, checksum));
		value += 1.0f;
		benchmark::DoNotOptimize(checksum);
	}
}
BENCHMARK(BareXXH3);

void SyncFourBytes(benchmark::State& state)
{
	float value = 1.0f;
	CSyncChecker::NewFrame();
	for (auto _ : state) {
		CSyncChecker::Sync(&value, 4);
		value += 1.0f;
		benchmark::DoNotOptimize(CSyncChecker::g_checksum);
	}
}
BENCHMARK(SyncFourBytes);

void SyncValue(benchmark::State& state)
{
	uint32_t value = 1;
	CSyncChecker::NewFrame();
	for (auto _ : state) {
		CSyncChecker::Sync(value++);
		benchmark::DoNotOptimize(CSyncChecker::g_checksum);
	}
}
BENCHMARK(SyncValue);

constexpr std::size_t FrameFeeds = 90000;

std::vector<uint32_t> FeedWords()
{
	std::vector<uint32_t> words(FrameFeeds);
	uint32_t x = 0x9E3779B9u;
	for (uint32_t& w : words) {
		x ^= x << 13;
		x ^= x >> 17;
		x ^= x << 5;
		w = x;
	}
	return words;
}

void FrameFeedsBaseline(benchmark::State& state)
{
	const std::vector<uint32_t> words = FeedWords();
	for (auto _ : state) {
		uint32_t checksum = 0xFADE1EAF;
		for (const uint32_t& w : words) {
			checksum = static_cast<uint32_t>(XXH3_64bits_withSeed(&w, sizeof(w), checksum));
			benchmark::DoNotOptimize(checksum);
		}
	}
	state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * FrameFeeds));
}
BENCHMARK(FrameFeedsBaseline)->Unit(benchmark::kMicrosecond);

void FrameFeedsSingle(benchmark::State& state)
{
	const std::vector<uint32_t> words = FeedWords();
	for (auto _ : state) {
		CSyncChecker::NewFrame();
		for (const uint32_t& w : words)
			CSyncChecker::Sync(&w, sizeof(w));
		benchmark::DoNotOptimize(CSyncChecker::g_checksum);
	}
	state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * FrameFeeds));
}
BENCHMARK(FrameFeedsSingle)->Unit(benchmark::kMicrosecond);

/// The frame's values as ground units' turns write them, a 2-byte heading and three
/// directions of three floats each, kept in a recording; only the feed is timed, the
/// time a frame's feed holds the simulation thread for.
void FrameFeedsRecorded(benchmark::State& state)
{
	const std::vector<uint32_t> words = FeedWords();
	constexpr std::size_t TurnValues = 9;
	for (auto _ : state) {
		CSyncChecker::NewFrame();
		CSyncChecker::BeginRecording();
		for (std::size_t i = 0; i + TurnValues <= words.size(); i += TurnValues + 1) {
			const auto heading = static_cast<short>(words[i]);
			CSyncChecker::Sync(&heading, sizeof(heading));
			for (std::size_t k = 1; k <= TurnValues; ++k)
				CSyncChecker::Sync(&words[i + k], sizeof(uint32_t));
		}
		const std::size_t end = CSyncChecker::RecordedEnd(0);
		CSyncChecker::EndRecording();
		const auto start = std::chrono::steady_clock::now();
		CSyncChecker::FeedRecorded(0, 0, end);
		state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
		benchmark::DoNotOptimize(CSyncChecker::g_checksum);
	}
	state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * FrameFeeds));
}
BENCHMARK(FrameFeedsRecorded)->Unit(benchmark::kMicrosecond)->UseManualTime();

void InlinePCG32Step(benchmark::State& state)
{
	uint64_t s = 0xF83A19335F423C15ull;
	const uint64_t inc = 0xB47C73972972B7B7ull;
	for (auto _ : state) {
		const uint64_t old = s;
		s = old * 6364136223846793005ull + inc;
		const uint32_t x = static_cast<uint32_t>(((old >> 18) ^ old) >> 27);
		const uint32_t rot = static_cast<uint32_t>(old >> 59);
		benchmark::DoNotOptimize((x >> rot) | (x << ((32u - rot) & 31u)));
	}
}
BENCHMARK(InlinePCG32Step);

void SyncedDraw(benchmark::State& state)
{
	gsRNG.SetSeed(18655, true);
	for (auto _ : state)
		benchmark::DoNotOptimize(gsRNG.NextInt());
}
BENCHMARK(SyncedDraw);

void SyncedBoundedDraw(benchmark::State& state)
{
	gsRNG.SetSeed(18655, true);
	for (auto _ : state)
		benchmark::DoNotOptimize(gsRNG.NextInt(1000));
}
BENCHMARK(SyncedBoundedDraw);
} // namespace
