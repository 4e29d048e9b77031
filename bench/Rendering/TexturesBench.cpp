// Bitmap work of texture loading, each beside the plain form it must stay close
// to (the *_Plain* baselines, in the same run): pool allocation and release of
// 4 to 64 KiB blocks with 64 live, against aligned allocation, clearing and
// release; a blur of a 1024x1024 RGBA image and a 4096x4096 to 1024x1024
// rescale, against loops of the same arithmetic over raw arrays; and loading a
// 2048x2048 PNG that the VFS maps, against the image library decoding and
// converting the same bytes.
#include "BenchSmoke.h"
#include "BenchTempDir.h"
#include "Rendering/Textures/Bitmap.h"
#include "Rendering/Textures/TexMemPool.h"
#include "System/FileSystem/ArchiveScanner.h"
#include "System/FileSystem/VFSHandler.h"
#include "System/MemoryOverride.h"

#include <IL/il.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace {
using tarnel::bench::Size;

constexpr int LiveBlocks = 64;

/// Sizes from 4 to 64 KiB in 8-byte steps, the same sequence for both runs.
std::vector<std::size_t> BlockSizes(std::size_t count)
{
	std::vector<std::size_t> sizes(count);
	std::uint32_t x = 12345;
	for (std::size_t& s : sizes) {
		x = x * 1664525u + 1013904223u;
		s = 4096 + std::size_t((x >> 8) % (60 * 1024 / 8)) * 8;
	}
	return sizes;
}

void BM_PoolAllocFree(benchmark::State& state)
{
	ITexMemPool::Init(std::size_t(64) << 20);
	ITexMemPool& pool = *ITexMemPool::texMemPool;
	const std::vector<std::size_t> sizes = BlockSizes(4096);
	std::vector<std::pair<std::uint64_t, std::size_t>> live;
	for (int i = 0; i < LiveBlocks; ++i)
		live.emplace_back(pool.AllocIdx(sizes[std::size_t(i)]), sizes[std::size_t(i)]);
	std::size_t next = LiveBlocks;
	for (auto _ : state) {
		auto& victim = live[next % LiveBlocks];
		{
			std::scoped_lock lock(pool.poolMutex);
			pool.FreeIdxRaw(victim.first, victim.second);
		}
		const std::size_t size = sizes[next % sizes.size()];
		victim = {pool.AllocIdx(size), size};
		benchmark::DoNotOptimize(pool.GetRawMem(victim.first));
		++next;
	}
	std::scoped_lock lock(pool.poolMutex);
	for (auto& [handle, size] : live)
		pool.FreeIdxRaw(handle, size);
}
BENCHMARK(BM_PoolAllocFree);

void BM_PoolAllocFree_PlainAligned(benchmark::State& state)
{
	const std::vector<std::size_t> sizes = BlockSizes(4096);
	std::vector<std::pair<void*, std::size_t>> live;
	std::mutex mutex;
	for (int i = 0; i < LiveBlocks; ++i)
		live.emplace_back(quenor::aligned_alloc(8, sizes[std::size_t(i)]), sizes[std::size_t(i)]);
	std::size_t next = LiveBlocks;
	for (auto _ : state) {
		auto& victim = live[next % LiveBlocks];
		{
			// the pool clears released blocks and takes its lock for both calls
			std::scoped_lock lock(mutex);
			std::memset(victim.first, 0, victim.second);
			benchmark::DoNotOptimize(victim.first);
			quenor::aligned_free(victim.first);
		}
		const std::size_t size = sizes[next % sizes.size()];
		std::scoped_lock lock(mutex);
		victim = {quenor::aligned_alloc(8, size), size};
		benchmark::DoNotOptimize(victim.first);
		++next;
	}
	for (auto& [mem, size] : live)
		quenor::aligned_free(mem);
}
BENCHMARK(BM_PoolAllocFree_PlainAligned);

std::vector<std::uint8_t> Noise(std::size_t n)
{
	std::vector<std::uint8_t> v(n);
	std::uint32_t x = 7;
	for (std::uint8_t& b : v) {
		x = x * 1103515245u + 12345u;
		b = std::uint8_t(x >> 24);
	}
	return v;
}

void BM_Blur(benchmark::State& state)
{
	ITexMemPool::Init(std::size_t(64) << 20);
	const int side = Size(1024, 64);
	const std::vector<std::uint8_t> px = Noise(std::size_t(side) * side * 4);
	CBitmap bmp(px.data(), side, side, 4, 0x1401);
	for (auto _ : state) {
		bmp.Blur(1, 1.0f);
		benchmark::DoNotOptimize(bmp.GetRawMem());
	}
}
BENCHMARK(BM_Blur)->Unit(benchmark::kMillisecond);

/// The same two passes over raw arrays: 3 taps, border weights left out, clamped.
void PlainBlurPass(const std::uint8_t* src, std::uint8_t* dst, int w, int h)
{
	constexpr float kernel[3] = {0.25f, 0.5f, 0.25f};
	for (int y = 0; y < h; ++y) {
		for (int x = 0; x < w; ++x) {
			const int k0 = (x > 0) ? -1 : 0;
			const int k1 = (x + 1 < w) ? 1 : 0;
			float wsum = 0.0f;
			for (int k = k0; k <= k1; ++k)
				wsum += kernel[k + 1];
			for (int c = 0; c < 4; ++c) {
				float v = 0.0f;
				for (int k = k0; k <= k1; ++k)
					v += kernel[k + 1] * float(src[(std::size_t(y) * w + std::size_t(x + k)) * 4 + c]);
				v /= wsum;
				dst[(std::size_t(x) * h + std::size_t(y)) * 4 + c] = std::uint8_t(std::clamp(v, 0.0f, 255.0f));
			}
		}
	}
}

void BM_Blur_PlainLoop(benchmark::State& state)
{
	const int side = Size(1024, 64);
	std::vector<std::uint8_t> img = Noise(std::size_t(side) * side * 4);
	std::vector<std::uint8_t> tmp(img.size());
	for (auto _ : state) {
		PlainBlurPass(img.data(), tmp.data(), side, side);
		PlainBlurPass(tmp.data(), img.data(), side, side);
		benchmark::DoNotOptimize(img.data());
	}
}
BENCHMARK(BM_Blur_PlainLoop)->Unit(benchmark::kMillisecond);

void BM_Rescale(benchmark::State& state)
{
	ITexMemPool::Init(std::size_t(128) << 20);
	const int side = Size(4096, 256);
	const std::vector<std::uint8_t> px = Noise(std::size_t(side) * side * 4);
	const CBitmap bmp(px.data(), side, side, 4, 0x1401);
	for (auto _ : state) {
		const CBitmap small = bmp.CreateRescaled(side / 4, side / 4);
		benchmark::DoNotOptimize(small.GetRawMem());
	}
}
BENCHMARK(BM_Rescale)->Unit(benchmark::kMillisecond);

void BM_Rescale_PlainLoop(benchmark::State& state)
{
	const int side = Size(4096, 256);
	const int out = side / 4;
	const std::vector<std::uint8_t> img = Noise(std::size_t(side) * side * 4);
	std::vector<std::uint8_t> dst(std::size_t(out) * out * 4);
	for (auto _ : state) {
		for (int j = 0; j < out; ++j) {
			for (int k = 0; k < out; ++k) {
				std::uint64_t sums[4] = {};
				for (int y = j * 4; y < j * 4 + 4; ++y)
					for (int x = k * 4; x < k * 4 + 4; ++x)
						for (int c = 0; c < 4; ++c)
							sums[c] += img[(std::size_t(y) * side + std::size_t(x)) * 4 + c];
				for (int c = 0; c < 4; ++c)
					dst[(std::size_t(j) * out + std::size_t(k)) * 4 + c] = std::uint8_t(sums[c] / 16);
			}
		}
		benchmark::DoNotOptimize(dst.data());
	}
}
BENCHMARK(BM_Rescale_PlainLoop)->Unit(benchmark::kMillisecond);

/// A PNG of noise rows and smooth rows (some compression, like content textures).
std::string EncodedPNG(int side)
{
	std::vector<std::uint8_t> px = Noise(std::size_t(side) * side * 4);
	for (std::size_t i = 0; i < px.size(); i += 8)
		px[i] = std::uint8_t(i / 4096);
	std::vector<std::uint8_t> bytes;
	std::scoped_lock lock(ITexMemPool::texMemPool->poolMutex);
	ILuint id = 0;
	ilGenImages(1, &id);
	ilBindImage(id);
	ilTexImage(ILuint(side), ILuint(side), 1, 4, IL_RGBA, IL_UNSIGNED_BYTE, px.data());
	bytes.resize(ilSaveL(IL_PNG, nullptr, 0));
	ilSaveL(IL_PNG, bytes.data(), ILuint(bytes.size()));
	ilDeleteImages(1, &id);
	return std::string(bytes.begin(), bytes.end());
}

/// The PNG in a directory archive of a catalogue of its own, mapped by a VFS installed
/// as the global one while the object lives.
class CBenchVFS {
public:
	explicit CBenchVFS(const std::string& png) : savedScanner(archiveScanner)
	{
		archiveScanner = &scanner;
		dir.Write("archives/bench.qdd/bitmaps/big.png", png);
		CArchiveScanner::ArchiveInfo& info = scanner.GetAddArchiveInfo("bench.qdd");
		info.path = dir.Path("archives") + "/";
		info.origName = "bench.qdd";
		info.archiveData.SetInfoItemValueString("name", "Bench");
		info.archiveData.SetInfoItemValueInteger("modtype", 1);
		CVFSHandler::SetGlobalInstance(new CVFSHandler());
		CVFSHandler::GetGlobalInstance()->AddArchive("Bench", false);
	}
	~CBenchVFS()
	{
		CVFSHandler::FreeGlobalInstance();
		archiveScanner = savedScanner;
	}
	CBenchVFS(const CBenchVFS&) = delete;
	CBenchVFS& operator=(const CBenchVFS&) = delete;

private:
	tarnel::bench::CTempDir dir;
	CArchiveScanner scanner{CArchiveScanner::EmptyCatalogue{}};
	CArchiveScanner* savedScanner;
};

void BM_LoadPNG(benchmark::State& state)
{
	ITexMemPool::Init(std::size_t(64) << 20);
	const CBenchVFS vfs(EncodedPNG(Size(2048, 64)));
	for (auto _ : state) {
		CBitmap bmp;
		if (!bmp.Load("bitmaps/big.png"))
			state.SkipWithError("the PNG did not load");
		benchmark::DoNotOptimize(bmp.GetRawMem());
	}
}
BENCHMARK(BM_LoadPNG)->Unit(benchmark::kMillisecond);

void BM_LoadPNG_PlainDecode(benchmark::State& state)
{
	ITexMemPool::Init(std::size_t(64) << 20);
	const std::string png = EncodedPNG(Size(2048, 64));
	for (auto _ : state) {
		ILuint id = 0;
		ilGenImages(1, &id);
		ilBindImage(id);
		ilLoadL(IL_PNG, png.data(), ILuint(png.size()));
		ilConvertImage(IL_RGBA, IL_UNSIGNED_BYTE);
		benchmark::DoNotOptimize(ilGetData());
		ilDeleteImages(1, &id);
	}
}
BENCHMARK(BM_LoadPNG_PlainDecode)->Unit(benchmark::kMillisecond);
} // namespace
