// Streamer replies for a package of three files, fed to the receive callback
// in blocks whose sizes the first four bytes seed, into a temporary pool.
// Whatever the reply, no temporary file may stay behind once the transfer's
// package is gone.
#include "Downloader/Download.h"
#include "Downloader/Zarvo/Qdp.h"
#include "FileSystem/FileSystem.h"
#include "FileSystem/HashMD5.h"
#include "Logger.h"

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {
// Builds one small package descriptor, then replays fuzzer bytes as the streamed answer for that
// package. PackageMd5 writes the descriptor once, through DataDir, which sets the write path
// first. Each input then gets its own CQdp, and the pool is searched and deleted after that object
// is destroyed.
std::string RawMd5(const std::string& data)
{
	HashMD5 hash;
	hash.Init();
	hash.Update(data.data(), static_cast<int>(data.size()));
	hash.Final();
	std::string raw;
	for (int i = 0; i < hash.getSize(); ++i)
		raw += static_cast<char>(hash.get(i));
	return raw;
}

std::string BigEndian(uint32_t v)
{
	// The most significant byte comes first: 1000 (0x3E8) becomes 00 00 03 E8.
	return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

/// Writes the descriptor of the package; returns its MD5 text.
std::string WriteDescriptor(const std::string& dataDir)
{
	const std::vector<std::pair<std::string, std::string>> entries = {{"a", "x"}, {"b", ""}, {"c", "abc"}};
	std::string records;
	std::string covered;
	for (const auto& [name, content] : entries) {
		// A record is one length byte, the name, the 16 raw MD5 bytes of the content, then its
		// CRC32 and size, four bytes each.
		records += static_cast<char>(name.size()) + name + RawMd5(content);
		records += BigEndian(static_cast<uint32_t>(
		    crc32(0, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size()))));
		records += BigEndian(static_cast<uint32_t>(content.size()));
		// The package's own MD5 covers the MD5 of each name and of each content, in entry order,
		// and not the record bytes.
		covered += RawMd5(name) + RawMd5(content);
	}
	const std::string md5 = IHash::toString(reinterpret_cast<const unsigned char*>(RawMd5(covered).data()), 16);
	CFileSystem::createSubdirs(dataDir + "/packages");
	gzFile out = gzopen((dataDir + "/packages/" + md5 + ".qdp").c_str(), "wb");
	if (out != nullptr) {
		gzwrite(out, records.data(), static_cast<unsigned>(records.size()));
		gzclose(out);
	}
	return md5;
}

const std::string& DataDir()
{
	static const std::string dir = [] {
		char pattern[] = "/tmp/pool-stream-fuzz-XXXXXX";
		const char* made = mkdtemp(pattern);
		const std::string path = std::string(made != nullptr ? made : "/tmp") + "/data";
		LOG_DISABLE(true);
		CFileSystem::GetInstance()->setWritePath(path);
		return path;
	}();
	return dir;
}

const std::string& PackageMd5()
{
	static const std::string md5 = WriteDescriptor(DataDir());
	return md5;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 4)
		return 0;
	const std::string md5 = PackageMd5();
	uint32_t seed = 0;
	for (int i = 0; i < 4; ++i)
		seed = (seed << 8) | data[i];
	std::minstd_rand split(seed == 0 ? 1 : seed);
	{
		// This object lives only in the inner block, so its cleanup has run before the pool is
		// searched below.
		CQdp qdp("t", md5, "n", {}, "http://unused");
		// The descriptor is already on disk, so a download handed back here means the setup
		// failed.
		if (qdp.parseOrGetDownload() != nullptr || !qdp.filterDownloaded({}))
			std::abort();
		size_t pos = 4;
		while (pos < size) {
			// A block has 1 to 64 bytes, cut to what is left, so every round moves forward.
			const size_t n = std::min<size_t>(size - pos, 1 + split() % 64);
			if (write_streamed_data(data + pos, 1, n, &qdp) != n)
				break;
			pos += n;
		}
	}
	// With an error code, a missing pool directory gives an empty walk instead of an exception.
	std::error_code error;
	for (const auto& entry : std::filesystem::recursive_directory_iterator(DataDir() + "/pool", error)) {
		if (entry.path().extension() == ".tmp")
			std::abort();
	}
	// The next input starts without pool files. The descriptor lies under packages and stays,
	// since it is written only once.
	std::filesystem::remove_all(DataDir() + "/pool", error);
	return 0;
}
