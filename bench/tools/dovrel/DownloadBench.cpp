// Whole-file HTTP downloads from the tests' fixture server on 127.0.0.1, beside
// the command-line HTTP client fetching the same files from the same server
// into the same directory in the same run: a thousand files of 4 KiB, a hundred
// transfers at a time, and one 256 MiB file checked by MD5. The server is the
// same slow one for both sides, so the figures to compare are the pairs' ratios
// (files per second, bytes per second), not the absolute speeds.
#include "BenchSmoke.h"
#include "DovrelTestUtil.h"
#include "Downloader/Download.h"
#include "Downloader/Http/HttpDownloader.h"
#include "FileSystem/HashMD5.h"
#include "dovrel.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <list>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {
const int NumSmallFiles = tarnel::bench::Size(1000, 20);
constexpr size_t SmallFileBytes = 4096;
const size_t LargeFileBytes = tarnel::bench::Size<size_t>(256u << 20, 1u << 20);
constexpr int Parallel = 100;

struct SServedFile {
	std::string name;
	std::string md5;
};

class CBenchServer {
public:
	CBenchServer()
	{
		std::mt19937 rng(7);
		for (int i = 0; i < NumSmallFiles; ++i) {
			const std::string name = "small/f" + std::to_string(i);
			small.push_back({name, server.AddFile(name, Bytes(rng, SmallFileBytes))});
		}
		large = {"large.bin", server.AddFile("large.bin", Bytes(rng, LargeFileBytes))};
		DownloadDisableLogging(true);
		DownloadInit();
		DownloadSetConfig(CONFIG_WRITE_PATH, out.Path().c_str());
	}
	~CBenchServer() { DownloadShutdown(); }

	/// The output directory emptied.
	std::string CleanOutput() const
	{
		std::filesystem::remove_all(out.Path("files"));
		std::filesystem::create_directories(out.Path("files"));
		return out.Path("files");
	}
	static void Run(const std::string& command)
	{
		if (std::system(command.c_str()) != 0)
			std::abort();
	}

	CFixtureServer server;
	CTempDir out;
	std::vector<SServedFile> small;
	SServedFile large;

private:
	static std::string Bytes(std::mt19937& rng, size_t n)
	{
		std::string bytes(n, '\0');
		for (char& c : bytes)
			c = static_cast<char>(rng());
		return bytes;
	}
};

CBenchServer& Bench()
{
	static CBenchServer bench;
	if (!bench.server.Running())
		std::abort();
	return bench;
}

/// Verified records of the files, as a search makes them, with targets in dir.
std::list<IDownload*> Records(const std::vector<SServedFile>& files, const std::string& dir)
{
	std::list<IDownload*> records;
	for (const SServedFile& f : files) {
		const std::string target = dir + "/" + std::filesystem::path(f.name).filename().string();
		auto* dl = new IDownload(target, f.name, DownloadEnum::CAT_MAP, IDownload::DOWNLOAD_HTTP);
		dl->addMirror(Bench().server.Url("/" + f.name));
		dl->expectedHash = std::make_unique<HashMD5>();
		dl->expectedHash->Set(f.md5);
		dl->fileHash = std::make_unique<HashMD5>();
		dl->writeMd5File = true;
		records.push_back(dl);
	}
	return records;
}

void Download(benchmark::State& state, const std::vector<SServedFile>& files)
{
	for (auto _ : state) {
		state.PauseTiming();
		std::list<IDownload*> records = Records(files, Bench().CleanOutput());
		state.ResumeTiming();
		if (!IDownloader::GetHttpInstance()->download(records, Parallel))
			std::abort();
		state.PauseTiming();
		IDownloader::freeResult(records);
		state.ResumeTiming();
	}
}

/// The client's own parallel mode over a list of URL and output pairs.
void ClientParallel(benchmark::State& state, const std::vector<SServedFile>& files)
{
	const std::string config = Bench().out.Path("client.cfg");
	for (auto _ : state) {
		state.PauseTiming();
		const std::string dir = Bench().CleanOutput();
		{
			std::ofstream list(config);
			for (const SServedFile& f : files) {
				list << "url = \"" << Bench().server.Url("/" + f.name) << "\"\noutput = \"" << dir << "/"
				     << std::filesystem::path(f.name).filename().string() << "\"\n";
			}
		}
		state.ResumeTiming();
		CBenchServer::Run("curl --fail --silent --parallel --parallel-max " + std::to_string(Parallel) + " -K " +
		                  config + " >/dev/null 2>&1");
	}
}

void BM_DownloadSmallFiles(benchmark::State& state)
{
	Download(state, Bench().small);
	state.counters["files"] = benchmark::Counter(
	    static_cast<double>(NumSmallFiles) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ClientSmallFiles(benchmark::State& state)
{
	ClientParallel(state, Bench().small);
	state.counters["files"] = benchmark::Counter(
	    static_cast<double>(NumSmallFiles) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_DownloadLargeFileVerified(benchmark::State& state)
{
	Download(state, {Bench().large});
	state.SetBytesProcessed(static_cast<int64_t>(LargeFileBytes) * state.iterations());
}

void BM_ClientLargeFile(benchmark::State& state)
{
	for (auto _ : state) {
		state.PauseTiming();
		const std::string dir = Bench().CleanOutput();
		state.ResumeTiming();
		CBenchServer::Run("curl --fail --silent -o " + dir + "/large.bin " + Bench().server.Url("/large.bin"));
	}
	state.SetBytesProcessed(static_cast<int64_t>(LargeFileBytes) * state.iterations());
}
} // namespace

BENCHMARK(BM_DownloadSmallFiles)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(tarnel::bench::Iterations(5));
BENCHMARK(BM_ClientSmallFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(tarnel::bench::Iterations(5));
BENCHMARK(BM_DownloadLargeFileVerified)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(tarnel::bench::Iterations(3));
BENCHMARK(BM_ClientLargeFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(tarnel::bench::Iterations(3));
