// The archive scanner and its cache beside outside tools doing the least of
// the same work: a cold scan of 2,000 small zip archives against a python3
// zipfile loop that opens each and reads its "modinfo.lua"; a warm rescan
// (every record current) against `find -printf '%T@'` over the same tree;
// writing and reading a cache of 5,000 records, the read against the stock
// interpreter's dofile of the same file. The archives are generated once into
// a directory that outlives the run ($TARNEL_BENCH_CACHE, else
// "tarnel-scan-bench" in the temporary directory); the smoke run's few archives
// and records have a directory of their own.
#include "BenchSmoke.h"
#include "LuaHosting/LuaMemPool.h"
#include "System/FileSystem/ArchiveScanner.h"
#include "System/FileSystem/FileSystem.h"
#include "System/FileSystem/LuaDataReader.h"
#include "System/Log/ILog.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {
// The archive count and the record count are independent: the first sizes the scan benchmarks, the
// second the cache ones. The smaller numbers are for the smoke run.
const int NumArchives = tarnel::bench::Size(2000, 20);
const int NumCacheRecords = tarnel::bench::Size(5000, 50);
constexpr const char* Marker = "complete-v1";

// Used for generating the archives and for the timed tools alike: a non-zero exit status stops the
// run, so a missing tool cannot pass for a fast one.
void RunOrAbort(const std::string& cmd)
{
	if (std::system(cmd.c_str()) != 0) {
		fmt::print(stderr, "command failed: {}\n", cmd);
		std::abort();
	}
}

// An empty environment variable counts as unset. The directory name is appended in either case, so
// a cache directory of /x gives /x/tarnel-scan-bench, and clearing the root never clears /x
// itself.
std::string BenchRoot()
{
	const char* env = std::getenv("TARNEL_BENCH_CACHE");
	const std::string base =
	    (env != nullptr && *env != '\0') ? std::string(env) : std::filesystem::temp_directory_path().string();
	return base + tarnel::bench::Size<std::string>("/tarnel-scan-bench", "/tarnel-scan-bench-smoke");
}

// The lambda runs once per process. Across runs the marker file decides: while it exists the
// archives are taken as they are, so a change to what is generated needs a new Marker value to
// take effect.
const std::string& GamesDir()
{
	static const std::string dir = [] {
		const std::string root = BenchRoot();
		const std::string games = root + "/data/games";
		if (!std::filesystem::exists(root + "/" + Marker)) {
			// Without the marker, whatever is there may be left from an interrupted run, so
			// generation starts from an empty tree.
			std::filesystem::remove_all(root);
			std::filesystem::create_directories(games);
			// The script passes through three layers. fmt turns doubled braces into single ones,
			// the shell takes all of it between single quotes, so the Python may use only double
			// quotes, and Python's % i fills in the number. The names come out as game0000.qdz
			// upwards, which the look-up in BM_ColdScan relies on.
			RunOrAbort(fmt::format(
			    "python3 -c '\nimport zipfile\nfor i in range({}):\n"
			    "    with zipfile.ZipFile(\"{}/game%04d.qdz\" % i, \"w\", zipfile.ZIP_DEFLATED) as z:\n"
			    "        z.writestr(\"modinfo.lua\", \"return {{ name = \\\"Game %d\\\", version = \\\"1.0\\\", "
			    "modtype = 1, depend = {{ \\\"Extra v1\\\" }} }}\\n\" % i)\n"
			    "        z.writestr(\"units/tank.lua\", \"return {{}}\\n\" * 50)\n'",
			    NumArchives, games));
			// Written last, so the marker exists only once the script has succeeded.
			std::ofstream(root + "/" + Marker).put('\n');
		}
		return games;
	}();
	return dir;
}

// Silences the log for the lifetime of a scope, so that log output is not timed. The destructor
// switches logging on whatever its state was before, so these objects should not be nested.
struct SQuietLog {
	SQuietLog() { log_enable_and_disable(false); }
	~SQuietLog() { log_enable_and_disable(true); }
};

void BM_ColdScan(benchmark::State& state)
{
	const std::string& games = GamesDir();
	const SQuietLog quiet;
	for (auto _ : state) {
		// A new scanner with an empty catalogue in each pass makes every archive new to it. Only
		// the catalogue is cold: the operating system may still hold the files in memory from an
		// earlier pass.
		CArchiveScanner scanner{CArchiveScanner::EmptyCatalogue{}};
		scanner.ScanDirs({games});
		// Looks up only the highest-numbered archive, game1999.qdz in a full run, which keeps the
		// check cheap inside the timed loop.
		if (scanner.GetArchivePath(fmt::format("game{:04}.qdz", NumArchives - 1)).empty())
			state.SkipWithError("not every archive was recorded");
	}
	state.counters["archives"] = NumArchives;
}

void BM_PythonZipfileLoop(benchmark::State& state)
{
	// The time includes starting the shell and the interpreter.
	const std::string line = fmt::format("python3 -c 'import zipfile, glob\nfor f in glob.glob(\"{}/*.qdz\"):\n"
	                                     "    zipfile.ZipFile(f).read(\"modinfo.lua\")\n'",
	                                     GamesDir());
	for (auto _ : state)
		RunOrAbort(line);
}

void BM_WarmRescan(benchmark::State& state)
{
	const std::string& games = GamesDir();
	const SQuietLog quiet;
	CArchiveScanner scanner{CArchiveScanner::EmptyCatalogue{}};
	// This untimed scan fills the catalogue, so the passes below find a record for each archive.
	scanner.ScanDirs({games});
	// The counter is static and also includes scans by other scanners, so only its change across
	// the loop tells whether an archive was opened again.
	const uint32_t before = CArchiveScanner::GetNumScannedArchives();
	for (auto _ : state)
		scanner.ScanDirs({games});
	if (CArchiveScanner::GetNumScannedArchives() != before)
		state.SkipWithError("a warm rescan opened archives");
}

void BM_FindPrintf(benchmark::State& state)
{
	// The doubled backslash leaves \n for find itself to interpret, giving one modification time
	// per line.
	const std::string line = fmt::format("find '{}' -printf '%T@\\n' > /dev/null", GamesDir());
	for (auto _ : state)
		RunOrAbort(line);
}

std::string CachePath()
{
	return BenchRoot() + "/ArchiveCache22.lua";
}

/// A catalogue of 5,000 zip games as a scan leaves it, with their checksums.
void FillCatalogue(CArchiveScanner& scanner)
{
	// The fields are set by hand instead of by scanning, so no such archives need to exist on
	// disk.
	for (int i = 0; i < NumCacheRecords; ++i) {
		const std::string file = fmt::format("game{:04}.qdz", i);
		CArchiveScanner::ArchiveInfo& ai = scanner.GetAddArchiveInfo(file);
		ai.origName = file;
		ai.path = "/home/player/.local/share/tarnel/games/";
		ai.modified = 1700000000u + static_cast<uint32_t>(i);
		// The low byte of the index varies the checksum and repeats every 256 records. The fixed
		// last byte keeps it from being all zero, even for record 0.
		ai.checksum[0] = static_cast<uint8_t>(i);
		ai.checksum[63] = 0x5a;
		ai.updated = true;
		CArchiveScanner::ArchiveData& ad = ai.archiveData;
		ad.SetInfoItemValueString("name", fmt::format("Game {} 1.0", i));
		ad.SetInfoItemValueString("name_pure", fmt::format("Game {}", i));
		ad.SetInfoItemValueString("version", "1.0");
		ad.SetInfoItemValueString("shortname", fmt::format("G{}", i));
		ad.SetInfoItemValueString("description", "Little units blowing up other little units");
		ad.SetInfoItemValueInteger("modtype", 1);
		ad.GetDependencies() = {"Tarnel content v1", "Extra v1"};
	}
}

void BM_WriteCache5000(benchmark::State& state)
{
	CArchiveScanner scanner{CArchiveScanner::EmptyCatalogue{}};
	FillCatalogue(scanner);
	for (auto _ : state) {
		// Removing the old file and the scan of no directories happen with the timer stopped, so
		// only WriteCacheData is measured, and it has to create the file each time. A file that
		// does not exist yet is no error for remove.
		state.PauseTiming();
		std::filesystem::remove(CachePath());
		scanner.ScanDirs({});
		state.ResumeTiming();
		scanner.WriteCacheData(CachePath());
	}
	state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(CachePath()));
}

void BM_ReadCache5000(benchmark::State& state)
{
	{
		// The inner block destroys the writing scanner before the loop, so the records can come
		// only from the file.
		CArchiveScanner scanner{CArchiveScanner::EmptyCatalogue{}};
		FillCatalogue(scanner);
		scanner.ScanDirs({});
		scanner.WriteCacheData(CachePath());
	}
	for (auto _ : state) {
		CArchiveScanner scanner{CArchiveScanner::EmptyCatalogue{}};
		// A successful return is not enough: the last record, game4999.qdz in a full run, must
		// also be found.
		if (!scanner.ReadCacheData(CachePath(), false) ||
		    scanner.GetArchivePath(fmt::format("game{:04}.qdz", NumCacheRecords - 1)).empty())
			state.SkipWithError("the cache did not read back");
	}
}

// The share of the read that is the parser's: running the file into a table.
void BM_ParseCache5000(benchmark::State& state)
{
	// Does not write the cache itself; it reads the file that the write and read benchmarks leave
	// at CachePath.
	for (auto _ : state) {
		const std::unique_ptr<ILuaDataReader> reader = LuaDataReader::FromFile(CachePath(), "r", "b");
		if (!reader->Execute())
			state.SkipWithError("the cache did not parse");
	}
}

void BM_Lua51Dofile5000(benchmark::State& state)
{
	// The assert checks the record count, so a wrong or unreadable cache makes lua5.1 exit with an
	// error and RunOrAbort stop the run.
	const std::string line =
	    fmt::format("lua5.1 -e 'assert(#dofile(\"{}\").archives == {})'", CachePath(), NumCacheRecords);
	for (auto _ : state)
		RunOrAbort(line);
}

// The initialiser is there for its side effect: it sets up the Lua memory pools during static
// initialisation, ahead of the benchmarks that run Lua.
const bool poolsReady = [] {
	LuaMemPool::InitStatic(false);
	return true;
}();
} // namespace

// The benchmarks run in the order registered here, which puts the cache writers ahead of the two
// that only read the file. Real time is used because the tools work in child processes, whose
// processor time is not counted for this one.
BENCHMARK(BM_PythonZipfileLoop)->Unit(benchmark::kMillisecond)->Iterations(tarnel::bench::Iterations(5))->UseRealTime();
BENCHMARK(BM_ColdScan)->Unit(benchmark::kMillisecond)->Iterations(tarnel::bench::Iterations(5))->UseRealTime();
BENCHMARK(BM_FindPrintf)->Unit(benchmark::kMillisecond)->Iterations(tarnel::bench::Iterations(10))->UseRealTime();
BENCHMARK(BM_WarmRescan)->Unit(benchmark::kMillisecond)->Iterations(tarnel::bench::Iterations(10))->UseRealTime();
BENCHMARK(BM_WriteCache5000)->Unit(benchmark::kMillisecond)->Iterations(tarnel::bench::Iterations(10))->UseRealTime();
BENCHMARK(BM_ReadCache5000)->Unit(benchmark::kMillisecond)->Iterations(tarnel::bench::Iterations(10))->UseRealTime();
BENCHMARK(BM_ParseCache5000)->Unit(benchmark::kMillisecond)->Iterations(tarnel::bench::Iterations(10))->UseRealTime();
BENCHMARK(BM_Lua51Dofile5000)->Unit(benchmark::kMillisecond)->Iterations(tarnel::bench::Iterations(10))->UseRealTime();
