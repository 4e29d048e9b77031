// The package pool's two hot loops beside a plain loop over the same files in
// the same run: the pool check (2,000 pool files, about 200 MB of content)
// against reading, inflating with zlib and MD5-ing each file with libmd; and
// the split of a streamer reply of 10,000 files (about 500 MB) into checked
// pool files against the same plain check of those files. The figures to
// compare are the pairs' byte rates.
#include "BenchSmoke.h"
#include "Downloader/Download.h"
#include "Downloader/Zarvo/Qdp.h"
#include "FileSystem/FileSystem.h"
#include "Logger.h"
#include "TestTempDir.h"

#include <benchmark/benchmark.h>
#include <md5.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {
// With the larger sizes the pool holds 2,000 files of 100 << 10 = 102,400 bytes each, which gives
// 204,800,000 bytes of content before compression.
const int NumPoolFiles = tarnel::bench::Size(2000, 20);
const size_t PoolContentBytes = tarnel::bench::Size<size_t>(100u << 10, 4u << 10);
const int NumStreamedFiles = tarnel::bench::Size(10000, 20);
const size_t StreamedContentBytes = tarnel::bench::Size<size_t>(90u << 10, 4u << 10);
constexpr size_t ReceiveBlockBytes = 16384;

/// Text-like content: a small alphabet compresses about as far as game files do.
std::string Content(std::mt19937& rng, size_t bytes)
{
	// The array has 28 characters and the NUL that ends the literal. The index is taken modulo
	// sizeof - 1, so the NUL never gets into the content.
	static const char Alphabet[] = "etaoinshrdlu{}=,\n 0123456789";
	std::string s(bytes, ' ');
	for (char& c : s)
		c = Alphabet[rng() % (sizeof(Alphabet) - 1)];
	return s;
}

// Packs the data as one gzip member in memory. Pool files, the package file and the entries of the
// streamer reply are all made with it, so the three share one format.
std::string Gzip(const std::string& data)
{
	z_stream stream{};
	// The window argument 31 is 15 + 16: the largest window, and a gzip wrapper instead of the
	// zlib one.
	deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
	// deflateBound is asked after deflateInit2 so that it knows the settings in use. With that
	// much room a single Z_FINISH call can write the whole stream, and the string is then cut to
	// the bytes really written.
	std::string out(deflateBound(&stream, data.size()) + 32, '\0');
	stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
	stream.avail_in = static_cast<uInt>(data.size());
	stream.next_out = reinterpret_cast<Bytef*>(out.data());
	stream.avail_out = static_cast<uInt>(out.size());
	deflate(&stream, Z_FINISH);
	out.resize(stream.total_out);
	deflateEnd(&stream);
	return out;
}

// Returns the 16 digest bytes as they are, not as text. They may hold zero bytes, so the string is
// built with an explicit length.
std::string RawMd5(const std::string& data)
{
	unsigned char digest[MD5_DIGEST_LENGTH];
	MD5_CTX context;
	MD5Init(&context);
	MD5Update(&context, reinterpret_cast<const unsigned char*>(data.data()), data.size());
	MD5Final(digest, &context);
	return std::string(reinterpret_cast<const char*>(digest), sizeof(digest));
}

std::string Hex(const std::string& raw)
{
	return IHash::toString(reinterpret_cast<const unsigned char*>(raw.data()), static_cast<int>(raw.size()));
}

void WriteFile(const std::string& path, const std::string& data)
{
	std::filesystem::create_directories(std::filesystem::path(path).parent_path());
	FILE* f = fopen(path.c_str(), "wb");
	fwrite(data.data(), 1, data.size(), f);
	fclose(f);
}

// The path is where the gzip file lies in the pool. The MD5 is the raw digest of the uncompressed
// content, the form PlainCheck compares with memcmp.
struct SPoolFile {
	std::string path;
	std::string md5;
};

/// The baseline: each file read whole, inflated in one go and MD5-ed, then compared.
bool PlainCheck(const std::vector<SPoolFile>& files, std::vector<char>& in, std::vector<unsigned char>& out)
{
	bool all = true;
	for (const SPoolFile& f : files) {
		FILE* file = fopen(f.path.c_str(), "rb");
		// One read has to take the whole file, so the input buffer must be at least as large as
		// the largest compressed file. The callers pass 4 MiB for files of about 100 KiB of
		// content or less.
		const size_t n = fread(in.data(), 1, in.size(), file);
		fclose(file);
		z_stream stream{};
		// Adding 32 to the window argument turns on detection of a zlib or gzip header, and the
		// zero that is left takes the window size from the stream.
		inflateInit2(&stream, 32);
		stream.next_in = reinterpret_cast<Bytef*>(in.data());
		stream.avail_in = static_cast<uInt>(n);
		MD5_CTX context;
		MD5Init(&context);
		int result = Z_OK;
		// The output buffer is reused in each round and only the bytes just produced are hashed. A
		// file that inflates to more than the buffer takes several rounds. A cut-off stream ends
		// the loop with an error code once inflate can make no progress.
		while (result == Z_OK) {
			stream.next_out = out.data();
			stream.avail_out = static_cast<uInt>(out.size());
			result = inflate(&stream, Z_NO_FLUSH);
			MD5Update(&context, out.data(), out.size() - stream.avail_out);
		}
		inflateEnd(&stream);
		unsigned char digest[MD5_DIGEST_LENGTH];
		MD5Final(digest, &context);
		// Both the end of the stream and the digest must be right. A bad file doesn't stop the
		// loop, so the files after it are still read and hashed.
		all = all && result == Z_STREAM_END && std::memcmp(digest, f.md5.data(), sizeof(digest)) == 0;
	}
	return all;
}

/// A write path with a pool of files, and a package whose streamer reply holds other files.
class CPoolBench {
public:
	CPoolBench()
	{
		LOG_DISABLE(true);
		// The write path is set before any pool file name is asked for, because the files of this
		// fixture have to land in the temporary directory.
		CFileSystem::GetInstance()->setWritePath(dir.Path("data"));
		// The fixed seed gives the same content, and so the same file names and package, in each
		// run with the same sizes.
		std::mt19937 rng(11);
		for (int i = 0; i < NumPoolFiles; ++i)
			pool.push_back(AddPoolFile(Content(rng, PoolContentBytes), poolBytes));
		std::string records;
		std::string covered;
		for (int i = 0; i < NumStreamedFiles; ++i) {
			const std::string content = Content(rng, StreamedContentBytes);
			const std::string gz = Gzip(content);
			const std::string md5 = RawMd5(content);
			const std::string name = "f" + std::to_string(i);
			// One package record: a length byte, the name, the 16 raw MD5 bytes and two four-byte
			// fields left at zero. Names such as "f9999" are short enough for the single length
			// byte.
			records += static_cast<char>(name.size()) + name + md5 + std::string(4, '\0') + std::string(4, '\0');
			// The package's own MD5 is taken over the MD5 of each name followed by the MD5 of its
			// content, in record order. Another order would give another package name.
			covered += RawMd5(name) + md5;
			const auto len = static_cast<uint32_t>(gz.size());
			// The compressed length goes before each file as four bytes, highest first: 60,000 is
			// 0x0000EA60 and becomes 00 00 EA 60.
			reply += std::string{static_cast<char>(len >> 24), static_cast<char>(len >> 16),
			                     static_cast<char>(len >> 8), static_cast<char>(len)};
			reply += gz;
			streamedBytes += content.size();
			// Only the path and digest are noted here. The file itself stays in the reply until
			// WriteStreamedFiles or the split puts it on disk.
			streamed.push_back({CFileSystem::GetInstance()->getPoolFilename(Hex(md5)), md5});
		}
		packageMd5 = Hex(RawMd5(covered));
		WriteFile(dir.Path("data/packages/" + packageMd5 + ".qdp"), Gzip(records));
	}
	/// The streamed files as the plain loop reads them.
	void WriteStreamedFiles()
	{
		size_t pos = 0;
		for (const SPoolFile& f : streamed) {
			// Each char is widened through uint8_t first. Where char is signed, a byte such as
			// 0xEA would otherwise extend its sign and spoil the upper bytes of the length.
			const uint32_t len = (uint32_t(uint8_t(reply[pos])) << 24) | (uint32_t(uint8_t(reply[pos + 1])) << 16) |
			                     (uint32_t(uint8_t(reply[pos + 2])) << 8) | uint32_t(uint8_t(reply[pos + 3]));
			WriteFile(f.path, reply.substr(pos + 4, len));
			pos += 4 + len;
		}
	}
	void RemoveStreamedFiles() const
	{
		// std::filesystem::remove returns false for a file that isn't there, so this may run
		// before the files were ever written.
		for (const SPoolFile& f : streamed)
			std::filesystem::remove(f.path);
	}

	CTempDir dir;
	std::vector<SPoolFile> pool;
	std::vector<SPoolFile> streamed;
	std::string reply;
	std::string packageMd5;
	uint64_t poolBytes = 0;
	uint64_t streamedBytes = 0;

private:
	SPoolFile AddPoolFile(const std::string& content, uint64_t& bytes)
	{
		const std::string md5 = RawMd5(content);
		const std::string path = CFileSystem::GetInstance()->getPoolFilename(Hex(md5));
		WriteFile(path, Gzip(content));
		// Counts uncompressed bytes, as the streamed total does, so the rates of all four
		// benchmarks refer to content and not to bytes on disk.
		bytes += content.size();
		return {path, md5};
	}
};

CPoolBench& Bench()
{
	// Built on the first call and shared by all benchmarks. Each of them calls this ahead of its
	// timed loop, so making the files isn't measured.
	static CPoolBench bench;
	return bench;
}

void BM_ValidatePool(benchmark::State& state)
{
	CPoolBench& b = Bench();
	// Other benchmarks leave streamed files in the same pool. They would be validated too, while
	// the byte count covers only the files of the fixture's pool.
	b.RemoveStreamedFiles();
	for (auto _ : state) {
		if (!CFileSystem::GetInstance()->validatePool(false))
			state.SkipWithError("the pool is not valid");
	}
	state.SetBytesProcessed(static_cast<int64_t>(b.poolBytes) * state.iterations());
}

void BM_PlainPoolCheck(benchmark::State& state)
{
	CPoolBench& b = Bench();
	std::vector<char> in(4u << 20);
	std::vector<unsigned char> out(1u << 20);
	for (auto _ : state) {
		if (!PlainCheck(b.pool, in, out))
			state.SkipWithError("a pool file is not valid");
	}
	state.SetBytesProcessed(static_cast<int64_t>(b.poolBytes) * state.iterations());
}

void BM_StreamerSplit(benchmark::State& state)
{
	CPoolBench& b = Bench();
	for (auto _ : state) {
		// Removing the files of the round before and preparing a new package object happen with
		// the clock stopped; only the split is timed.
		state.PauseTiming();
		b.RemoveStreamedFiles();
		CQdp qdp("t", b.packageMd5, "n", {}, "http://unused");
		qdp.parseOrGetDownload();
		qdp.filterDownloaded({});
		state.ResumeTiming();
		// The reply is cut at fixed steps without regard to where files begin, so a length prefix
		// or a file may be spread over two blocks. The last block may be shorter.
		for (size_t pos = 0; pos < b.reply.size(); pos += ReceiveBlockBytes) {
			const size_t n = std::min(ReceiveBlockBytes, b.reply.size() - pos);
			// The arguments follow fwrite, with an item size of 1, so a result other than n means
			// that the block was not taken whole.
			if (write_streamed_data(b.reply.data() + pos, 1, n, &qdp) != n) {
				state.SkipWithError("the reply was refused");
				break;
			}
		}
	}
	state.SetBytesProcessed(static_cast<int64_t>(b.streamedBytes) * state.iterations());
}

void BM_PlainStreamedCheck(benchmark::State& state)
{
	CPoolBench& b = Bench();
	// The files must be on disk before the loop, since they may never have been written or may
	// have been removed by another benchmark.
	b.WriteStreamedFiles();
	std::vector<char> in(4u << 20);
	std::vector<unsigned char> out(1u << 20);
	for (auto _ : state) {
		if (!PlainCheck(b.streamed, in, out))
			state.SkipWithError("a streamed file is not valid");
	}
	state.SetBytesProcessed(static_cast<int64_t>(b.streamedBytes) * state.iterations());
}
} // namespace

// UseRealTime bases the rates on elapsed time, so waiting for the disk and work on other threads
// count as well.
BENCHMARK(BM_PlainPoolCheck)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(tarnel::bench::Iterations(5));
BENCHMARK(BM_ValidatePool)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(tarnel::bench::Iterations(5));
BENCHMARK(BM_PlainStreamedCheck)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(tarnel::bench::Iterations(3));
BENCHMARK(BM_StreamerSplit)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(tarnel::bench::Iterations(3));
