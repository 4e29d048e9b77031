// Base of the archive kinds that decompress (zip, 7z, pool): wraps the kind's
// whole-file read in the reader semaphore and a per-file content cache that
// keeps a copy of a file from its second successful read on. Owned like any
// archive; any thread may read, and concurrent reads of one file id are safe
// (the cache entry is guarded by the archive's cache mutex). Unsynced.
#pragma once

#include "System/FileSystem/Archives/IArchive.h"

#include <atomic>
#include <memory>
#include <mutex>

class CBufferedArchive : public IArchive {
public:
	explicit CBufferedArchive(const std::string& name, bool cache = true) : IArchive(name), noCache(!cache) {}
	~CBufferedArchive() override;

	uint32_t GetType() const override { return ARCHIVE_TYPE_BUF; }
	bool GetFile(uint32_t fid, std::vector<uint8_t>& buffer) override;
	using IArchive::GetFile;

	/// The global archive-file caching switch (setting VFSCacheArchiveFiles), read at start-up.
	static void SetCacheArchiveFiles(bool enabled) { cacheArchiveFiles = enabled; }
	static bool GetCacheArchiveFiles() { return cacheArchiveFiles; }

	/// Bytes and entry counts of the cache, for its closing log line and for tests.
	struct SCacheStats {
		uint32_t cachedBytes = 0;
		uint32_t cachedFiles = 0;
		uint32_t tableSize = 0;
	};
	SCacheStats GetCacheStats() const;

protected:
	/// The kind's read of the whole file: 1 on success, 0 or negative failure codes otherwise.
	virtual int32_t GetFileImpl(uint32_t fid, std::vector<uint8_t>& buffer) = 0;

	bool noCache = false;

private:
	struct SCacheEntry {
		uint32_t readCount = 0;
		bool cached = false;
		std::shared_ptr<const std::vector<uint8_t>> data;
	};

	int32_t ReadLogged(uint32_t fid, std::vector<uint8_t>& buffer);

	std::vector<SCacheEntry> fileCache;
	mutable std::mutex cacheMutex;

	static inline std::atomic<bool> cacheArchiveFiles{true};
};
