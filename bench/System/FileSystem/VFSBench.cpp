// Path look-ups in the VFS: a million queries against a game section of 50,000
// entries, as content readers make them (mixed case, hits and misses). The
// archive is a directory of empty files generated once into a temporary
// directory and removed at exit.
#include "System/FileSystem/ArchiveScanner.h"
#include "System/FileSystem/VFSHandler.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {
// With 50 directories, each holds 1000 of the entries.
constexpr int NumEntries = 50000;
constexpr int NumLookups = 1000000;
constexpr int NumDirs = 50;

// Names both the generated files and the queries, so the two agree. The directory is the index
// modulo 50: 1234 gives Units34/Unit01234.lua.
std::string EntryName(int i)
{
	return fmt::format("Units{:02}/Unit{:05}.lua", i % NumDirs, i);
}

class CBenchVFS {
public:
	CBenchVFS()
	{
		std::string pattern = (std::filesystem::temp_directory_path() / "tarnel-vfs-bench-XXXXXX").string();
		root = mkdtemp(pattern.data());
		const std::string archiveDir = root + "/bench.qdd/";
		for (int d = 0; d < NumDirs; ++d)
			std::filesystem::create_directories(archiveDir + fmt::format("Units{:02}", d));
		// Opening and at once dropping the stream leaves an empty file, which is enough since only
		// names are looked up.
		for (int i = 0; i < NumEntries; ++i)
			std::ofstream(archiveDir + EntryName(i));

		// AddArchive is given just a name, so the global scanner pointer and a record with that
		// same name must be in place first.
		archiveScanner = &scanner;
		CArchiveScanner::ArchiveInfo& info = scanner.GetAddArchiveInfo("bench.qdd");
		info.path = root + "/";
		info.origName = "bench.qdd";
		info.archiveData.SetInfoItemValueString("name", "Bench 1");
		info.archiveData.SetInfoItemValueInteger("modtype", 1);
		vfs.AddArchive("Bench 1", false);

		// A fixed seed gives the same queries in every run. They are built here, so the timed
		// loops do no formatting.
		std::mt19937 rng(7);
		lookups.reserve(NumLookups);
		for (int i = 0; i < NumLookups; ++i) {
			const int n = static_cast<int>(rng() % NumEntries);
			// One query in eight asks for a file no archive has.
			lookups.push_back((i % 8 == 0) ? EntryName(n) + ".bak" : EntryName(n));
		}
	}
	// The global pointer is cleared first, because the scanner it points to is destroyed right
	// after this body.
	~CBenchVFS()
	{
		archiveScanner = nullptr;
		std::filesystem::remove_all(root);
	}

	// Declared before vfs so that it outlives it: members are destroyed in reverse order.
	CArchiveScanner scanner{CArchiveScanner::EmptyCatalogue{}};
	CVFSHandler vfs;
	std::vector<std::string> lookups;
	std::string root;
};

// The first benchmark to call this builds the files and queries, before its timed loop starts.
CBenchVFS& Data()
{
	static CBenchVFS data;
	return data;
}

void BM_FileExistsMillion(benchmark::State& state)
{
	CBenchVFS& data = Data();
	for (auto _ : state) {
		int found = 0;
		// Of the million queries, 875,000 name generated files and 125,000 carry the .bak ending.
		for (const std::string& path : data.lookups)
			found += (data.vfs.FileExists(path, CVFSHandler::Mod) == 1);
		benchmark::DoNotOptimize(found);
	}
	state.SetItemsProcessed(state.iterations() * NumLookups);
}
BENCHMARK(BM_FileExistsMillion)->Unit(benchmark::kMillisecond);

void BM_LoadFileMissMillion(benchmark::State& state)
{
	CBenchVFS& data = Data();
	std::vector<uint8_t> buffer;
	for (auto _ : state) {
		int missing = 0;
		// Takes the same paths to the Map section instead of Mod and counts the -1 results.
		for (const std::string& path : data.lookups)
			missing += (data.vfs.LoadFile(path, buffer, CVFSHandler::Map) == -1);
		benchmark::DoNotOptimize(missing);
	}
	state.SetItemsProcessed(state.iterations() * NumLookups);
}
BENCHMARK(BM_LoadFileMissMillion)->Unit(benchmark::kMillisecond);

void BM_NormalizeMillion(benchmark::State& state)
{
	CBenchVFS& data = Data();
	for (auto _ : state) {
		size_t total = 0;
		// GetNormalizedPath is static, so this measures normalising alone, without a look-up.
		// Summing the sizes keeps the results in use.
		for (const std::string& path : data.lookups)
			total += CVFSHandler::GetNormalizedPath(path).size();
		benchmark::DoNotOptimize(total);
	}
	state.SetItemsProcessed(state.iterations() * NumLookups);
}
BENCHMARK(BM_NormalizeMillion)->Unit(benchmark::kMillisecond);
} // namespace
