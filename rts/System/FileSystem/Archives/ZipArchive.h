// Zip archives (extension "qdz", and any file opened with that type) read
// through minizip: listed once under a process-wide lock, then read through up
// to 32 independent handles, one per concurrent reader. The listing leaves out
// members whose data overlaps another's or that declare more bytes than their
// compressed data can give, so reading everything never inflates more than the
// archive's own size allows. Owned by the loader's caller; any thread may read. Unsynced.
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
	/// The Unix permission bits the archiver recorded for the file; 0644 when it recorded none.
	uint32_t FileMode(uint32_t fid) const { return fileEntries[fid].mode; }

protected:
	int32_t GetFileImpl(uint32_t fid, std::vector<uint8_t>& buffer) override;

private:
	struct SZipFileEntry {
		uint64_t posInCentralDir = 0;
		uint64_t numFile = 0;
		/// Inflated bytes, from the 64-bit field where the 32-bit one says "see there".
		uint64_t size = 0;
		std::string origName;
		int32_t modTime = 0;
		uint32_t crc = 0;
		/// minizip takes the 32-bit placeholders for the sizes of a zip64 member and cannot
		/// read it: such a member is read from these, found by the listing.
		bool zip64 = false;
		uint64_t dataStart = 0;
		uint64_t compressedSize = 0;
		int method = 0;
		uint32_t mode = 0644;
	};

	void ListEntries(void* handle);
	int32_t ReadZip64Member(const SZipFileEntry& e, std::vector<uint8_t>& buffer) const;

	std::array<void*, 32> zipHandles{};
	std::atomic<uint32_t> inUseMask{0};
	std::vector<SZipFileEntry> fileEntries;

	static std::mutex archiveLock;
};
