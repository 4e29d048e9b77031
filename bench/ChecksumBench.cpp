// Throughput of the engine's CRC-32 and SHA-512 beside zlib's crc32.
#include "System/CRC.h"
#include "System/Sync/SHA512.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

namespace {
std::vector<uint8_t> RandomBytes(size_t size)
{
	std::vector<uint8_t> bytes(size);
	// The fixed seed gives every run the same bytes. It must not be zero, since xorshift never
	// leaves a zero state.
	uint64_t x = 0x9E3779B97F4A7C15ull;
	for (auto& b : bytes) {
		x ^= x << 13;
		x ^= x >> 7;
		x ^= x << 17;
		b = static_cast<uint8_t>(x >> 32);
	}
	return bytes;
}

void BM_CrcEngine(benchmark::State& state)
{
	// Filled before the loop, so making the input is not timed.
	const auto bytes = RandomBytes(static_cast<size_t>(state.range(0)));
	for (auto _ : state)
		benchmark::DoNotOptimize(CRC::CalcDigest(bytes.data(), bytes.size()));
	// Total over all passes: 1,000 iterations of 64 bytes report 64,000 bytes.
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_CrcZlib(benchmark::State& state)
{
	const auto bytes = RandomBytes(static_cast<size_t>(state.range(0)));
	for (auto _ : state)
		benchmark::DoNotOptimize(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_Sha512(benchmark::State& state)
{
	const auto bytes = RandomBytes(static_cast<size_t>(state.range(0)));
	sha512::raw_digest digest;
	for (auto _ : state) {
		sha512::calc_digest(bytes.data(), bytes.size(), digest.data());
		benchmark::DoNotOptimize(digest);
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
} // namespace

BENCHMARK(BM_CrcEngine)->Arg(64)->Arg(1 << 20);
BENCHMARK(BM_CrcZlib)->Arg(64)->Arg(1 << 20);
// A 128-byte message fills one SHA-512 block exactly, so its padding needs a second: the small
// case hashes two blocks. The large case, 64 MiB, makes that padding negligible.
BENCHMARK(BM_Sha512)->Arg(128)->Arg(64 << 20)->Unit(benchmark::kMillisecond);
