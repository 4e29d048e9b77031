// The checksum of a large zip archive (about 300 MB in 2000 files) on one
// thread and on every pool thread, beside `unzip -p | sha512sum` over the same
// archive. The archive is generated once into a cache directory that outlives
// the run ($TARNEL_BENCH_CACHE, else "tarnel-checksum-bench" in the temporary
// directory) and reused while its marker file is present; the smoke run's small
// archive has a directory of its own.
#include "BenchSmoke.h"
#include "System/FileSystem/ArchiveScanner.h"
#include "System/FileSystem/FileSystem.h"
#include "System/Threading/ThreadPool.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {
const int NumFiles = tarnel::bench::Size(2000, 20);
const size_t FileBytes = tarnel::bench::Size<size_t>(150 * 1024, 4 * 1024);
constexpr const char* Marker = "complete-v1";

void Run(const std::string& cmd)
{
	if (std::system(cmd.c_str()) != 0) {
		fmt::print(stderr, "command failed: {}\n", cmd);
		std::abort();
	}
}

std::string CacheRoot()
{
	const char* env = std::getenv("TARNEL_BENCH_CACHE");
	const std::string root = (env != nullptr && *env != '\0')
	                             ? std::string(env)
	                             : (std::filesystem::temp_directory_path() / "tarnel-checksum-bench").string();
	return root + tarnel::bench::Size<std::string>("", "-smoke");
}

// Content from a 16-letter alphabet deflates to about 60%, like typical game data.
void Generate(const std::string& root)
{
	const std::string src = root + "/src";
	std::filesystem::remove_all(root);
	for (int d = 0; d < 20; ++d)
		std::filesystem::create_directories(fmt::format("{}/dir{}", src, d));
	std::mt19937 rng(42);
	std::string content(FileBytes, '\0');
	for (int i = 0; i < NumFiles; ++i) {
		for (char& c : content)
			c = static_cast<char>('a' + rng() % 16);
		std::ofstream(fmt::format("{}/dir{}/File{}.dat", src, i % 20, i), std::ios::binary)
		    .write(content.data(), static_cast<std::streamsize>(content.size()));
	}
	Run(fmt::format("cd '{}' && zip -q -r -X ../bench.qdz . && rm -rf '{}'", src, src));
	std::ofstream(root + "/" + Marker).put('\n');
}

const std::string& BenchArchivePath()
{
	static const std::string path = [] {
		const std::string root = CacheRoot();
		if (!std::filesystem::exists(root + "/" + Marker))
			Generate(root);
		return root + "/bench.qdz";
	}();
	return path;
}
} // namespace

namespace {
// A fresh catalogue each time, so that every file is read and hashed again.
void Checksum(benchmark::State& state, int threads)
{
	const std::string& path = BenchArchivePath();
	ThreadPool::SetThreadCount(threads);
	state.counters["threads"] = ThreadPool::GetNumThreads();
	for (auto _ : state) {
		CArchiveScanner scanner{CArchiveScanner::EmptyCatalogue{}};
		CArchiveScanner::ArchiveInfo& info = scanner.GetAddArchiveInfo("bench.qdz");
		info.path = FileSystem::GetDirectory(path);
		info.origName = "bench.qdz";
		info.modified = FileSystem::GetFileModificationTime(path);
		benchmark::DoNotOptimize(scanner.GetArchiveSingleChecksumBytes(path));
		if (scanner.numFilesHashed.load() != static_cast<uint32_t>(NumFiles))
			state.SkipWithError("not every file was hashed");
	}
	state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(NumFiles * FileBytes));
	ThreadPool::SetThreadCount(1);
}

void BM_ChecksumOneThread(benchmark::State& state)
{
	Checksum(state, 1);
}
void BM_ChecksumTwoThreads(benchmark::State& state)
{
	Checksum(state, 2);
}
void BM_ChecksumAllThreads(benchmark::State& state)
{
	Checksum(state, ThreadPool::GetMaxThreads());
}

// The same work done by the command-line tools: two processes in a pipe.
void BM_UnzipSha512sumTool(benchmark::State& state)
{
	const std::string line = fmt::format("unzip -p '{}' | sha512sum > /dev/null", BenchArchivePath());
	for (auto _ : state)
		Run(line);
	state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(NumFiles * FileBytes));
}
} // namespace

BENCHMARK(BM_UnzipSha512sumTool)->Unit(benchmark::kMillisecond)->Iterations(tarnel::bench::Iterations(5))->UseRealTime();
BENCHMARK(BM_ChecksumOneThread)->Unit(benchmark::kMillisecond)->Iterations(tarnel::bench::Iterations(5))->UseRealTime();
BENCHMARK(BM_ChecksumTwoThreads)->Unit(benchmark::kMillisecond)->Iterations(tarnel::bench::Iterations(5))->UseRealTime();
BENCHMARK(BM_ChecksumAllThreads)->Unit(benchmark::kMillisecond)->Iterations(tarnel::bench::Iterations(5))->UseRealTime();
