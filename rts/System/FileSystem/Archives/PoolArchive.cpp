/*
 * Reads a gzip descriptor into a file table once, then serves each file from its own gzip file in
 * a pool directory, found through the MD5 in its record. The constructor fills files and fileStats
 * side by side, so one id indexes both. A read retries until the declared number of bytes has
 * arrived, then stores its duration in fileStats and the SHA-512 of the content in the file's
 * record. CalcHash reuses that stored digest, and the destructor logs the totals and the slowest
 * reads.
 */
#include "System/FileSystem/Archives/PoolArchive.h"

#include "System/Exceptions.h"
#include "System/FileSystem/FileSystem.h"
#include "System/Log/ILog.h"
#include "System/Misc/TarnelTime.h"
#include "System/Sync/SHA512.h"
#include "System/ZlibUtil.h"

#include <fmt/format.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <thread>
#include <time.h>

namespace {
constexpr int MaxReadAttempts = 1000;
// Declared sizes come from strangers: allocate at most this much up front.
constexpr size_t PoolInitialReadBytes = 16u << 20;

// Most significant byte first: the bytes 00 01 00 02 give 65538.
uint32_t ReadBigEndian(const uint8_t b[4])
{
	return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
}

// A short read and the -1 that gzread returns on error both fail the comparison; a count of zero
// succeeds without touching the stream.
bool ReadExactly(gzFile in, void* out, unsigned count)
{
	return count == 0 || gzread(in, out, count) == static_cast<int>(count);
}

// Pauses about 0.1 ms between read attempts. An interrupted nanosleep writes the remaining time
// back into wait, so a signal neither shortens nor restarts the pause.
void SleepBriefly()
{
	std::this_thread::yield();
	timespec wait{0, 100000};
	while (nanosleep(&wait, &wait) == -1 && errno == EINTR) {
	}
}
} // namespace

CPoolArchive::CPoolArchive(const std::string& archiveName) : CBufferedArchive(archiveName)
{
	gzFile in = zlib::OpenRegularGzFile(archiveName);
	if (in == nullptr)
		throw content_error("[CPoolArchive] could not open " + archiveName);

	files.reserve(1024);
	poolRootDir = GetPoolRootDirectory(archiveName);

	// A record is one length byte, the name, 16 bytes of MD5, 4 of CRC-32 and 4 of size, so a
	// 10-character name takes 35 bytes. The first read that comes up short ends the list, and a
	// record cut off in the middle is dropped.
	for (;;) {
		uint8_t length = 0;
		SPoolFile f;
		uint8_t crc[4];
		uint8_t size[4];
		if (!ReadExactly(in, &length, 1))
			break;
		f.name.resize(length);
		if (!ReadExactly(in, f.name.data(), length) || !ReadExactly(in, f.md5.data(), 16) || !ReadExactly(in, crc, 4) ||
		    !ReadExactly(in, size, 4))
			break;
		f.crc32 = ReadBigEndian(crc);
		f.size = ReadBigEndian(size);
		const auto fid = static_cast<uint32_t>(files.size());
		lcNameIndex.insert_or_assign(f.name, fid);
		files.push_back(std::move(f));
		// Keeps the id with the timing, because the destructor reorders fileStats and must still
		// find the file.
		fileStats.push_back({fid, 0});
	}
	// Must be asked before gzclose frees the stream. A list ended by a read error rather than by
	// the end of the data leaves the archive not open.
	isOpen = gzeof(in) != 0;
	gzclose(in);
}

CPoolArchive::~CPoolArchive()
{
	uint64_t sumSize = 0;
	uint64_t sumTime = 0;
	for (const SPoolFile& f : files)
		sumSize += f.size;
	for (const SFileStat& s : fileStats)
		sumTime += s.readTime;
	LOG("[%s] archiveFile=\"%s\" numZipFiles=%lu sumInflSize=%lukb sumReadTime=%lums", "~CPoolArchive",
	    archiveFile.c_str(), static_cast<unsigned long>(files.size()), static_cast<unsigned long>(sumSize / 1024),
	    static_cast<unsigned long>(sumTime / 1000000));

	// Sorts just the ten slowest entries to the front, or fewer in a small archive. From here on a
	// position in fileStats is no longer a file id.
	const size_t top = std::min<size_t>(10, fileStats.size());
	std::partial_sort(fileStats.begin(), fileStats.begin() + top, fileStats.end(),
	                  [](const SFileStat& a, const SFileStat& b) { return a.readTime > b.readTime; });
	for (size_t i = 0; i < top; ++i) {
		const SFileStat& s = fileStats[i];
		const SPoolFile& f = files[s.fileIndex];
		LOG("\tfile=\"%s\" indx=%lu inflSize=%ukb readTime=%lums", f.name.c_str(),
		    static_cast<unsigned long>(s.fileIndex), f.size / 1024, static_cast<unsigned long>(s.readTime / 1000000));
	}
}

int32_t CPoolArchive::FileSize(uint32_t fid) const
{
	return files[fid].size > INT32_MAX ? -1 : static_cast<int32_t>(files[fid].size);
}

std::string CPoolArchive::GetPoolRootDirectory(const std::string& path)
{
	return FileSystem::GetParent(FileSystem::GetDirectory(path));
}

// The first MD5 byte names the subdirectory and the other 15 the file: a digest starting 3f a0
// gives "3f/a0", 28 more digits and ".gz".
std::string CPoolArchive::GetPoolFileName(const std::array<uint8_t, 16>& md5)
{
	static constexpr char Digits[] = "0123456789abcdef";
	std::string hex;
	for (uint8_t b : md5) {
		hex += Digits[b >> 4];
		hex += Digits[b & 15];
	}
	return fmt::format("{}/{}.gz", hex.substr(0, 2), hex.substr(2));
}

std::string CPoolArchive::GetPoolFilePath(const std::string& poolRootDir, const std::array<uint8_t, 16>& md5)
{
	return GetPoolFilePath(poolRootDir, GetPoolFileName(md5));
}

std::string CPoolArchive::GetPoolFilePath(const std::string& poolRootDir, const std::string& poolFileName)
{
	return FileSystem::Concatenate({poolRootDir, "pool", poolFileName});
}

// Succeeds once exactly size bytes have been read; a size of zero needs just the open. After a
// failure the buffer may hold partial data, which GetFileImpl clears when it gives up.
bool CPoolArchive::ReadPoolFile(const std::string& path, uint32_t size, std::vector<uint8_t>& buffer,
                                bool logFailure) const
{
	gzFile in = zlib::OpenRegularGzFile(path);
	if (in == nullptr)
		return false;
	buffer.assign(std::min<size_t>(size, PoolInitialReadBytes), 0);
	size_t got = 0;
	int n = 0;
	while (got < size) {
		// The buffer doubles when full, capped at the declared size: for 40 MiB it grows from 16
		// to 32 to 40 MiB, and only as data really arrives.
		if (got == buffer.size())
			buffer.resize(std::min<size_t>(size, buffer.size() * 2));
		n = gzread(in, buffer.data() + got, static_cast<unsigned>(buffer.size() - got));
		if (n <= 0)
			break;
		got += static_cast<size_t>(n);
	}
	if (n < 0 && logFailure) {
		int zerr = 0;
		LOG_L(L_ERROR,
		      "[PoolArchive::%s] could not read file GZIP reason: \"%s\", SYSTEM reason: \"%s\" (bytesRead=%d "
		      "fileSize=%u)",
		      "operator()", gzerror(in, &zerr), std::strerror(errno), n, size);
	}
	// Comes after the log above, since gzerror needs the open stream.
	gzclose(in);
	return got == size;
}

int32_t CPoolArchive::GetFileImpl(uint32_t fid, std::vector<uint8_t>& buffer)
{
	SPoolFile& f = files[fid];
	const std::string path = GetPoolFilePath(poolRootDir, f.md5);
	// Larger sizes do not fit the int32_t of FileSize, which reports -1 for them.
	if (f.size > INT32_MAX) {
		LOG_L(L_ERROR, "[PoolArchive::%s] \"%s\" declares %u bytes, the limit is %d", "GetFileImpl", path.c_str(),
		      f.size, INT32_MAX);
		buffer.clear();
		return 0;
	}
	const int64_t start = tarnel_clock::GetTicks();
	int attempt = 0;
	bool ok = false;
	for (; attempt < MaxReadAttempts && !ok; ++attempt) {
		// Read errors are logged on the first attempt alone, so up to 1000 retries do not flood
		// the log.
		ok = ReadPoolFile(path, f.size, buffer, attempt == 0);
		if (!ok)
			SleepBriefly();
	}
	// Covers the retries and pauses too, and replaces the time of an earlier read of the same
	// file.
	fileStats[fid].readTime = static_cast<uint64_t>(tarnel_clock::GetTicks() - start);

	if (!ok) {
		LOG_L(L_ERROR, "[PoolArchive::%s] failed to read file \"%s\" after %d tries", "GetFileImpl", path.c_str(),
		      MaxReadAttempts);
		buffer.clear();
		return 0;
	}
	if (attempt - 1 > 0)
		LOG_L(L_WARNING, "[PoolArchive::%s] could read file \"%s\" only after %d tries", "GetFileImpl", path.c_str(),
		      attempt - 1);
	sha512::calc_digest(buffer.data(), buffer.size(), f.shasum.data());
	return 1;
}

bool CPoolArchive::CalcHash(uint32_t fid, uint8_t hash[64], std::vector<uint8_t>& buffer)
{
	SPoolFile& f = files[fid];
	const std::array<uint8_t, 64> zero{};
	// An all-zero shasum means no read has succeeded yet. In that case the file is read now, and
	// GetFileImpl stores the digest as a side effect; otherwise buffer stays as it was.
	if (f.shasum == zero)
		GetFileImpl(fid, buffer);
	std::copy(f.shasum.begin(), f.shasum.end(), hash);
	return f.shasum != zero;
}

IArchive::SFileInfo CPoolArchive::FileInfo(uint32_t fid) const
{
	const SPoolFile& f = files[fid];
	// Zero stands for a time not fetched yet, so the disk is asked on the first query and the
	// answer is kept in the record.
	if (f.modTime == 0) {
		const SemaphoreGuard guard = AcquireSemaphoreScoped();
		f.modTime = FileSystem::GetFileModificationTime(GetPoolFilePath(poolRootDir, f.md5));
	}
	return {f.name, GetPoolFileName(f.md5), FileSize(fid), static_cast<int32_t>(f.modTime)};
}
