// Pool packages (extension "qdp"): a gzip descriptor listing name, MD5, CRC-32
// and size of each file, whose contents live deduplicated as gzip files in the
// package pool, named by their MD5. Owned by the loader's caller; any thread
// may read, without a reader limit (each read opens its own stream). Unsynced.
#pragma once

#include "System/FileSystem/Archives/BufferedArchive.h"

#include <array>

class CPoolArchive : public CBufferedArchive {
public:
	/// Throws content_error when the descriptor cannot be opened.
	explicit CPoolArchive(const std::string& archiveName);
	~CPoolArchive() override;

	uint32_t GetType() const override { return ARCHIVE_TYPE_QDP; }
	bool IsOpen() override { return isOpen; }
	uint32_t NumFiles() const override { return static_cast<uint32_t>(files.size()); }
	const std::string& FileName(uint32_t fid) const override { return files[fid].name; }
	int32_t FileSize(uint32_t fid) const override;
	SFileInfo FileInfo(uint32_t fid) const override;
	bool CalcHash(uint32_t fid, uint8_t hash[64], std::vector<uint8_t>& buffer) override;

	static std::string GetPoolRootDirectory(const std::string& path);
	static std::string GetPoolFileName(const std::array<uint8_t, 16>& md5);
	static std::string GetPoolFilePath(const std::string& poolRootDir, const std::array<uint8_t, 16>& md5);
	static std::string GetPoolFilePath(const std::string& poolRootDir, const std::string& poolFileName);

protected:
	int32_t GetFileImpl(uint32_t fid, std::vector<uint8_t>& buffer) override;

private:
	struct SPoolFile {
		std::string name;
		std::array<uint8_t, 16> md5{};
		std::array<uint8_t, 64> shasum{};
		uint32_t crc32 = 0;
		uint32_t size = 0;
		mutable uint32_t modTime = 0;
	};
	struct SFileStat {
		uint64_t fileIndex = 0;
		uint64_t readTime = 0;
	};

	bool ReadPoolFile(const std::string& path, uint32_t size, std::vector<uint8_t>& buffer, bool logFailure) const;

	std::string poolRootDir;
	bool isOpen = false;
	std::vector<SPoolFile> files;
	std::vector<SFileStat> fileStats;
};
