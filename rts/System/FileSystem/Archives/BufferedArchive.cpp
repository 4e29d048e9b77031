/*
 * Serves whole-file reads either from a per-file cache or through the derived kind's GetFileImpl.
 * GetFile counts a file's reads, ReadLogged turns running out of memory into a failed read, and
 * cacheMutex guards the table but is not held while a file is read or copied.
 */
#include "System/FileSystem/Archives/BufferedArchive.h"

#include "System/Log/ILog.h"

CBufferedArchive::~CBufferedArchive()
{
	const SCacheStats stats = GetCacheStats();
	LOG("[%s][name=%s] %u bytes cached in %u files, %u bytes cached in %u files", "~CBufferedArchive",
	    archiveFile.c_str(), stats.cachedBytes, stats.cachedFiles, 0u, stats.tableSize - stats.cachedFiles);
}

CBufferedArchive::SCacheStats CBufferedArchive::GetCacheStats() const
{
	std::scoped_lock lock(cacheMutex);
	SCacheStats stats;
	stats.tableSize = static_cast<uint32_t>(fileCache.size());
	for (const SCacheEntry& e : fileCache) {
		if (!e.cached)
			continue;
		// cached is set only together with data and under the same mutex, so the pointer is not
		// null here.
		stats.cachedBytes += static_cast<uint32_t>(e.data->size());
		stats.cachedFiles += 1;
	}
	return stats;
}

int32_t CBufferedArchive::ReadLogged(uint32_t fid, std::vector<uint8_t>& buffer)
{
	int32_t ret = 0;
	try {
		ret = GetFileImpl(fid, buffer);
	} catch (const std::bad_alloc&) {
		// A declared size can be large enough to exhaust memory; a failed read
		// is the right answer for one unreadable file, not a dead worker.
		ret = 0;
	}
	// GetFile reduces the code to true or false, so this line is where its value can still be
	// seen.
	if (ret != 1) {
		LOG_L(L_ERROR, "[BufferedArchive::%s(fid=%u)][noCache=%d,vfsCache=%d] name=%s ret=%d size=%llu", "GetFile", fid,
		      noCache ? 1 : 0, cacheArchiveFiles ? 1 : 0, archiveFile.c_str(), ret,
		      static_cast<unsigned long long>(buffer.size()));
	}
	return ret;
}

bool CBufferedArchive::GetFile(uint32_t fid, std::vector<uint8_t>& buffer)
{
	const SemaphoreGuard guard = AcquireSemaphoreScoped();

	// Reads that bypass the cache are not counted either.
	if (!cacheArchiveFiles || noCache)
		return ReadLogged(fid, buffer) == 1;

	uint32_t readCount = 0;
	std::shared_ptr<const std::vector<uint8_t>> cachedData;
	{
		std::scoped_lock lock(cacheMutex);
		if (fileCache.empty())
			fileCache.resize(NumFiles());
		// Indexed directly, so fid must be below NumFiles().
		SCacheEntry& entry = fileCache[fid];
		readCount = ++entry.readCount;
		if (entry.cached)
			cachedData = entry.data;
	}
	if (cachedData != nullptr) {
		// Copied outside the lock; the shared pointer keeps the bytes alive.
		buffer = *cachedData;
		return true;
	}

	const int32_t ret = ReadLogged(fid, buffer);
	// Read 1 keeps nothing, read 2 stores a copy, and later reads use it once it is there. Counts
	// are handed out under the lock, so only one of several concurrent readers stores.
	if (ret == 1 && readCount == 2) {
		auto copy = std::make_shared<const std::vector<uint8_t>>(buffer);
		std::scoped_lock lock(cacheMutex);
		SCacheEntry& entry = fileCache[fid];
		entry.data = std::move(copy);
		entry.cached = true;
	}
	return ret == 1;
}
