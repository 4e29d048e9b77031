// A plain directory presented as an archive: every regular file below it, at
// any depth, is one file named by its path relative to the directory. Reads
// go straight to the disk (no content cache); size and time are fetched on
// first request. Owned by the loader's caller; any thread may read, bounded
// by the archive's semaphore. Unsynced.
#pragma once

#include "System/FileSystem/Archives/IArchive.h"

#include <atomic>

class CDirArchive : public IArchive {
public:
	explicit CDirArchive(const std::string& archiveName);

	uint32_t GetType() const override { return ARCHIVE_TYPE_QDD; }
	/// False when the name is no directory (a file, or nothing) in any data directory.
	bool IsOpen() override { return isOpen; }
	uint32_t NumFiles() const override { return static_cast<uint32_t>(files.size()); }
	bool GetFile(uint32_t fid, std::vector<uint8_t>& buffer) override;
	using IArchive::GetFile;
	const std::string& FileName(uint32_t fid) const override { return files[fid].fileName; }
	int32_t FileSize(uint32_t fid) const override;
	SFileInfo FileInfo(uint32_t fid) const override;

private:
	bool isOpen = false;

	struct SDirEntry {
		std::string fileName;
		std::string rawFileName;
		// Filled lazily by the querying thread; concurrent queries store equal values.
		mutable std::atomic<int32_t> size{-1};
		mutable std::atomic<int32_t> modTime{0};

		SDirEntry(std::string name, std::string raw) : fileName(std::move(name)), rawFileName(std::move(raw)) {}
		SDirEntry(SDirEntry&& o) noexcept
		    : fileName(std::move(o.fileName)), rawFileName(std::move(o.rawFileName)), size(o.size.load()),
		      modTime(o.modTime.load())
		{
		}
	};

	const std::string dirName;
	std::vector<SDirEntry> files;
};
