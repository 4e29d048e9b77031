// 7z archives (extension "qd7") read through our own container reader over
// liblzma. Listed once under a process-wide lock; reads go through up to 32
// reader slots, each with its own file handle and the last decoded block, so
// neighbouring files of a solid block are not decoded again. Owned by the
// loader's caller; any thread may read (one at a time when solid). Unsynced.
#pragma once

#include "System/FileSystem/Archives/BufferedArchive.h"
#include "System/FileSystem/Archives/SevenZipDb.h"

#include <array>
#include <atomic>
#include <mutex>
#include <optional>

/// One reader's file handle and the block it decoded last.
struct SSevenZipReaderSlot {
	FILE* file = nullptr;
	uint32_t blockIndex = UINT32_MAX;
	std::vector<uint8_t> block;
};

class CSevenZipArchive : public CBufferedArchive {
public:
	explicit CSevenZipArchive(const std::string& archiveName);
	~CSevenZipArchive() override;

	uint32_t GetType() const override { return ARCHIVE_TYPE_QD7; }
	bool IsOpen() override { return (openMask & 1u) != 0; }
	uint32_t NumFiles() const override { return static_cast<uint32_t>(fileEntries.size()); }
	const std::string& FileName(uint32_t fid) const override { return fileEntries[fid].origName; }
	int32_t FileSize(uint32_t fid) const override;
	SFileInfo FileInfo(uint32_t fid) const override;
	bool CheckForSolid() const override { return isSolid; }
	/// The Unix permission bits the archiver recorded for the file; 0644 when it recorded none.
	uint32_t FileMode(uint32_t fid) const;

	/// Solid when there is one block, or more files than blocks and fewer blocks than reader threads.
	static bool IsSolid(uint64_t numFolders, uint64_t numFiles, uint64_t numThreads);
	/// UTF-16 name to UTF-8; empty when the name is malformed or 2048 units or longer.
	static std::optional<std::string> ConvertName(const std::u16string& name);

protected:
	int32_t GetFileImpl(uint32_t fid, std::vector<uint8_t>& buffer) override;

private:
	struct SSevenZipEntry {
		uint32_t fp = 0;
		uint64_t size = 0;
		int32_t modTime = 0;
		std::string origName;
		uint32_t mode = 0644;
	};
	bool OpenSlot(unsigned slot);

	std::vector<SSevenZipEntry> fileEntries;
	sevenzip::SDatabase db;
	std::array<std::optional<SSevenZipReaderSlot>, 32> slots;
	std::atomic<uint32_t> inUseMask{0};
	// Each bit is written only by the reader that owns the slot; slot 0's by the constructor.
	std::atomic<uint64_t> openMask{0};
	bool isSolid = false;

	static std::mutex archiveLock;
};
