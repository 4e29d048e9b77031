// Reading every file of a large zip, solid 7z and pool package on one thread,
// beside the command-line tools doing the same work. The content (about 300 MB
// in 2000 files) is generated once into a temporary directory and removed at exit.
#include "BenchSmoke.h"
#include "System/FileSystem/Archives/PoolArchive.h"
#include "System/FileSystem/Archives/SevenZipArchive.h"
#include "System/FileSystem/Archives/ZipArchive.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <zlib.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>

namespace {
// The second argument is the smoke run's size. The full set is 2000 files of 153,600 bytes,
// 307,200,000 in all; the small one is 20 files of 4096 bytes.
const int NumFiles = tarnel::bench::Size(2000, 20);
const size_t FileBytes = tarnel::bench::Size<size_t>(150 * 1024, 4 * 1024);

// Owns the temporary tree: the source files, the zip and 7z made from them, and the pool package
// with its index. Everything lies under root, so the destructor needs to remove only that.
class CBenchData {
public:
	CBenchData()
	{
		// mkdtemp replaces the X characters in place, so it needs a writable string, not a
		// constant.
		std::string pattern = (std::filesystem::temp_directory_path() / "tarnel-archive-bench-XXXXXX").string();
		root = mkdtemp(pattern.data());
		const std::string src = root + "/src";
		std::filesystem::create_directories(src);
		std::filesystem::create_directories(root + "/packages");
		std::mt19937 rng(42);
		std::string records;
		for (int i = 0; i < NumFiles; ++i) {
			std::string content(FileBytes, '\0');
			// Sixteen equally likely letters carry 4 bits per byte, so the content compresses, but
			// to no less than about half. The generator runs on from file to file, so the files
			// differ.
			for (char& c : content)
				c = static_cast<char>('a' + rng() % 16);
			const std::string name = fmt::format("f{}.dat", i);
			// The temporary stream closes at the end of the statement, so each file is complete
			// before zip and 7zz read it.
			std::ofstream(src + "/" + name, std::ios::binary).write(content.data(), content.size());
			AddPoolFile(i, name, content, records);
		}
		// The index can be written only after the loop, once records holds an entry for each file.
		gzFile qdp = gzopen((root + "/packages/bench.qdp").c_str(), "wb");
		gzwrite(qdp, records.data(), static_cast<unsigned>(records.size()));
		gzclose(qdp);
		// Both archives are packed from the same source files. -ms=on makes the 7z solid, and
		// -mmt=1 packs it on one thread. The cd affects only the child shell.
		Run("cd " + src +
		    " && zip -q -r ../bench.zip . && 7zz a -bd -y -t7z -m0=lzma2 -mx=1 -mmt=1 -ms=on ../bench.7z . >/dev/null");
	}
	~CBenchData() { std::filesystem::remove_all(root); }

	// A failed command ends the whole run, so no time is reported for work that was not done.
	static void Run(const std::string& cmd)
	{
		if (std::system(cmd.c_str()) != 0)
			std::abort();
	}

	std::string root;

private:
	void AddPoolFile(int i, const std::string& name, const std::string& content, std::string& records)
	{
		// The digest is built from the index, not hashed from the content. Even bytes start from
		// the low byte of i and odd ones from the next, plus 7 per position: i = 300 begins 44, 8,
		// 58, 22. Indices below 65,536 give distinct digests, hence distinct pool files.
		std::array<uint8_t, 16> md5{};
		for (size_t k = 0; k < md5.size(); ++k)
			md5[k] = static_cast<uint8_t>((i >> (8 * (k % 2))) + k * 7);
		const std::string path = CPoolArchive::GetPoolFilePath(root + "/", md5);
		std::filesystem::create_directories(std::filesystem::path(path).parent_path());
		gzFile out = gzopen(path.c_str(), "wb");
		gzwrite(out, content.data(), static_cast<unsigned>(content.size()));
		gzclose(out);
		// An index record is a length byte, the name, 16 digest bytes, four zero bytes and the
		// size with its highest byte first: 153,600 is written as 00 02 58 00. The single length
		// byte limits names to 255 characters.
		records += static_cast<char>(name.size());
		records += name;
		records.append(md5.begin(), md5.end());
		records += std::string(4, '\0');
		for (int shift = 24; shift >= 0; shift -= 8)
			records += static_cast<char>((content.size() >> shift) & 0xFF);
	}
};

// The tree is built on the first call and removed when statics are destroyed at exit. Callers
// reach it before their timed loop, so generation is not measured.
const CBenchData& Data()
{
	static const CBenchData data;
	return data;
}

template <typename Archive> void ReadAll(benchmark::State& state, const std::string& file)
{
	const std::string path = Data().root + file;
	for (auto _ : state) {
		// The archive is opened anew in each pass, so reading its directory is part of the time,
		// as it is for the tools.
		Archive ar(path);
		std::vector<uint8_t> buf;
		size_t bytes = 0;
		for (uint32_t fid = 0; fid < ar.NumFiles(); ++fid) {
			ar.GetFile(fid, buf);
			bytes += buf.size();
		}
		benchmark::DoNotOptimize(bytes);
		state.SetBytesProcessed(state.bytes_processed() + static_cast<int64_t>(bytes));
	}
}

// Each pass also pays for starting a shell and the tool.
void Tool(benchmark::State& state, const std::string& cmd)
{
	const std::string line = fmt::format("cd {} && {} > /dev/null", Data().root, cmd);
	for (auto _ : state)
		CBenchData::Run(line);
}

void BM_ZipReadAll(benchmark::State& s)
{
	ReadAll<CZipArchive>(s, "/bench.zip");
}
void BM_UnzipTool(benchmark::State& s)
{
	Tool(s, "unzip -p bench.zip");
}
void BM_SevenZipSolidReadAll(benchmark::State& s)
{
	ReadAll<CSevenZipArchive>(s, "/bench.7z");
}
void BM_SevenZipTool(benchmark::State& s)
{
	Tool(s, "7zz e -so -mmt=1 bench.7z");
}
void BM_PoolReadAll(benchmark::State& s)
{
	ReadAll<CPoolArchive>(s, "/packages/bench.qdp");
}
void BM_ZcatTool(benchmark::State& s)
{
	Tool(s, "zcat pool/*/*.gz");
}
} // namespace

BENCHMARK(BM_ZipReadAll)->Unit(benchmark::kMillisecond)->Iterations(tarnel::bench::Iterations(3));
BENCHMARK(BM_UnzipTool)->Unit(benchmark::kMillisecond)->Iterations(tarnel::bench::Iterations(3));
BENCHMARK(BM_SevenZipSolidReadAll)->Unit(benchmark::kMillisecond)->Iterations(tarnel::bench::Iterations(3));
BENCHMARK(BM_SevenZipTool)->Unit(benchmark::kMillisecond)->Iterations(tarnel::bench::Iterations(3));
BENCHMARK(BM_PoolReadAll)->Unit(benchmark::kMillisecond)->Iterations(tarnel::bench::Iterations(3));
BENCHMARK(BM_ZcatTool)->Unit(benchmark::kMillisecond)->Iterations(tarnel::bench::Iterations(3));
