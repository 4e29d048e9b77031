// The lobby library loaded as a lobby loads it (dlopen, RTLD_LOCAL), beside a
// plain baseline in the same run:
// - a catalogue of 200 maps with a warm archive cache (Init, GetMapCount and
//   every GetMapChecksum) beside the engine's own start of the file system and
//   the same checksum queries, linked into this program;
// - the first checksum of a 500 MB game (no archive cache: every file is read
//   and hashed on the calling thread) beside sha512sum over the same files.
// The data directories are generated once into a directory that outlives the
// run ($TARNEL_BENCH_CACHE, else "tarnel-marovine-bench" in the temporary
// directory) and reused while their marker file is present; the smoke run's
// small trees have a directory of their own.
#include "BenchSmoke.h"
#include "System/FileSystem/ArchiveScanner.h"
#include "System/FileSystem/DataDirLocater.h"
#include "System/FileSystem/FileSystemInitializer.h"
#include "System/Log/ILog.h"

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <fmt/format.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {
const int NumMaps = tarnel::bench::Size(200, 5);
const int NumGameFiles = tarnel::bench::Size(100, 4);
const size_t GameFileBytes = tarnel::bench::Size<size_t>(5 << 20, 64 << 10);
constexpr const char* Marker = "complete-v1";

void RunOrAbort(const std::string& cmd)
{
	if (std::system(cmd.c_str()) != 0) {
		fmt::print(stderr, "command failed: {}\n", cmd);
		std::abort();
	}
}

std::string BenchRoot()
{
	const char* env = std::getenv("TARNEL_BENCH_CACHE");
	const std::string base =
	    (env != nullptr && *env != '\0') ? std::string(env) : std::filesystem::temp_directory_path().string();
	return base + tarnel::bench::Size<std::string>("/tarnel-marovine-bench", "/tarnel-marovine-bench-smoke");
}

// The maps and base archives come from the library tests' fixture, which writes map files byte by byte.
void GenerateMaps(const std::string& data)
{
	RunOrAbort(fmt::format("python3 -c 'import sys; sys.path.insert(0, \"{}\")\n"
	                       "import marovine_fixture as mf\nmf.write_base(\"{}\")\n"
	                       "for i in range({}):\n"
	                       "    mf.write_map(\"{}\", \"Bench Map %03d\" % i, start_positions=[(0, (i, i))])\n'",
	                       MAROVINE_TEST_DIR, data, NumMaps, data));
}

void GenerateGame(const std::string& data)
{
	RunOrAbort(fmt::format("python3 -c 'import sys; sys.path.insert(0, \"{}\")\n"
	                       "import marovine_fixture as mf\nmf.write_base(\"{}\")\n'",
	                       MAROVINE_TEST_DIR, data));
	const std::string game = data + "/games/big.qdd";
	std::filesystem::create_directories(game + "/data");
	std::ofstream(game + "/modinfo.lua") << "return {name = 'Big Game', version = '1', modtype = 1}\n";
	std::mt19937_64 rng(7);
	std::vector<uint64_t> words(GameFileBytes / sizeof(uint64_t));
	for (int i = 0; i < NumGameFiles; ++i) {
		for (uint64_t& w : words)
			w = rng();
		std::ofstream(fmt::format("{}/data/part{:03}.bin", game, i), std::ios::binary)
		    .write(reinterpret_cast<const char*>(words.data()), static_cast<std::streamsize>(GameFileBytes));
	}
}

/// The tree's data directory, generated on first use.
std::string DataDir(const std::string& name, void (*generate)(const std::string&))
{
	const std::string root = BenchRoot() + "/" + name;
	if (!std::filesystem::exists(root + "/" + Marker)) {
		std::filesystem::remove_all(root);
		std::filesystem::create_directories(root + "/data");
		generate(root + "/data");
		std::ofstream(root + "/" + Marker).put('\n');
	}
	return root + "/data";
}

void RemoveArchiveCaches(const std::string& data)
{
	for (const auto& entry : std::filesystem::recursive_directory_iterator(data)) {
		if (entry.path().filename().string().rfind("ArchiveCache", 0) == 0)
			std::filesystem::remove(entry.path());
	}
}

/// The library's functions this program calls, from its own copy of the library.
struct SLibrary {
	int (*init)(bool, int);
	void (*unInit)();
	const char* (*nextError)();
	int (*mapCount)();
	uint32_t (*mapChecksum)(int);
	uint32_t (*archiveChecksum)(const char*);

	static const SLibrary& Get()
	{
		static const SLibrary library = [] {
			void* handle = dlopen(MAROVINE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
			if (handle == nullptr) {
				fmt::print(stderr, "cannot load {}: {}\n", MAROVINE_LIBRARY, dlerror());
				std::abort();
			}
			SLibrary l{};
			Bind(handle, "Init", l.init);
			Bind(handle, "UnInit", l.unInit);
			Bind(handle, "GetNextError", l.nextError);
			Bind(handle, "GetMapCount", l.mapCount);
			Bind(handle, "GetMapChecksum", l.mapChecksum);
			Bind(handle, "GetArchiveChecksum", l.archiveChecksum);
			return l;
		}();
		return library;
	}

	template <typename F> static void Bind(void* handle, const char* name, F& function)
	{
		function = reinterpret_cast<F>(dlsym(handle, name));
		if (function == nullptr)
			std::abort();
	}

	void InitOrAbort() const
	{
		if (init(false, 0) != 1) {
			fmt::print(stderr, "Init failed: {}\n", nextError());
			std::abort();
		}
	}
};

void UseDataDir(const std::string& data)
{
	setenv("TARNEL_ISOLATED", data.c_str(), 1);
	DataDirLocater::FreeInstance();
}

/// The engine's file-system start and every map's complete checksum, in this program.
uint64_t EngineCatalogue()
{
	FileSystemInitializer::PreInitializeConfigHandler("", "", false);
	FileSystemInitializer::InitializeTry();
	uint64_t sum = 0;
	for (const std::string& map : archiveScanner->GetMaps())
		sum += archiveScanner->GetArchiveCompleteChecksumBytes(map)[0];
	FileSystemInitializer::Cleanup(true);
	return sum;
}

uint64_t LibraryCatalogue(const SLibrary& library)
{
	library.InitOrAbort();
	uint64_t sum = 0;
	for (int i = 0, n = library.mapCount(); i < n; ++i)
		sum += library.mapChecksum(i) & 0xFF;
	return sum;
}

void BM_EngineMapCatalogue(benchmark::State& state)
{
	UseDataDir(DataDir("maps", GenerateMaps));
	log_enable_and_disable(false);
	(void)EngineCatalogue(); // the warm cache
	for (auto _ : state)
		benchmark::DoNotOptimize(EngineCatalogue());
	log_enable_and_disable(true);
	state.counters["maps"] = NumMaps;
}

void BM_LibraryMapCatalogue(benchmark::State& state)
{
	const std::string data = DataDir("maps", GenerateMaps);
	UseDataDir(data);
	const SLibrary& library = SLibrary::Get();
	(void)LibraryCatalogue(library);
	for (auto _ : state)
		benchmark::DoNotOptimize(LibraryCatalogue(library));
	library.unInit();
	state.counters["maps"] = NumMaps;
}

void BM_Sha512sumGame(benchmark::State& state)
{
	const std::string data = DataDir("game", GenerateGame);
	const std::string line = fmt::format("sha512sum '{}'/games/big.qdd/data/* > /dev/null", data);
	RunOrAbort(line); // the files in the page cache, as for the library
	for (auto _ : state)
		RunOrAbort(line);
	state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(NumGameFiles * GameFileBytes));
}

void BM_LibraryFirstGameChecksum(benchmark::State& state)
{
	const std::string data = DataDir("game", GenerateGame);
	UseDataDir(data);
	const SLibrary& library = SLibrary::Get();
	for (auto _ : state) {
		state.PauseTiming();
		RemoveArchiveCaches(data);
		library.InitOrAbort();
		state.ResumeTiming();
		benchmark::DoNotOptimize(library.archiveChecksum("games/big.qdd"));
	}
	library.unInit();
	state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(NumGameFiles * GameFileBytes));
}
} // namespace

BENCHMARK(BM_EngineMapCatalogue)->Unit(benchmark::kMillisecond)->Iterations(tarnel::bench::Iterations(20))->UseRealTime();
BENCHMARK(BM_LibraryMapCatalogue)->Unit(benchmark::kMillisecond)->Iterations(tarnel::bench::Iterations(20))->UseRealTime();
BENCHMARK(BM_Sha512sumGame)->Unit(benchmark::kMillisecond)->Iterations(tarnel::bench::Iterations(5))->UseRealTime();
BENCHMARK(BM_LibraryFirstGameChecksum)->Unit(benchmark::kMillisecond)->Iterations(tarnel::bench::Iterations(5))->UseRealTime();
