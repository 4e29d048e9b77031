// Zip archives (extension "qdz", and any file opened with that type) read
// through minizip: listed once under a process-wide lock, then read through up
// to 32 independent handles, one per concurrent reader. Owned by the loader's
// caller; any thread may read. Unsynced.
#pragma once

#include "System/FileSystem/Archives/BufferedArchive.h"

#include <array>
#include <atomic>
#include <mutex>

class CZipArchive : public CBufferedArchive {
public:
	explicit CZipArchive(const std::string& archiveName);
	~CZipArchive() override;

	uint32_t GetType() const override { return ARCHIVE_TYPE_QDZ; }
	bool IsOpen() override { return zipHandles[0] != nullptr; }
	uint32_t NumFiles() const override { return static_cast<uint32_t>(fileEntries.size()); }
	const std::string& FileName(uint32_t fid) const override { return fileEntries[fid].origName; }
	int32_t FileSize(uint32_t fid) const override;
	SFileInfo FileInfo(uint32_t fid) const override;

protected:
	int32_t GetFileImpl(uint32_t fid, std::vector<uint8_t>& buffer) override;

private:
	struct SZipFileEntry {
		uint64_t posInCentralDir = 0;
		uint64_t numFile = 0;
		uint64_t size = 0;
		std::string origName;
		int32_t modTime = 0;
	};

	void ListEntries(void* handle);

	std::array<void*, 32> zipHandles{};
	std::atomic<uint32_t> inUseMask{0};
	std::vector<SZipFileEntry> fileEntries;

	static std::mutex archiveLock;
};
