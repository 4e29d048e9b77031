// One package of the package pool as a repository offers it: its descriptor
// hash, names, dependencies and repository, and the three stages that bring it
// onto the disk (descriptor, missing pool files over the streamer or one HTTP
// download each, completion). Owned by the pool downloader's list; used by the
// download thread only, the streamed transfer's callbacks included. Unsynced.
#pragma once

#include "FileSystem/FileSystem.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

class CFile;
class CQdp;
class IDownload;

/// Packages to fetch, each with the record it serves; several may share a record.
using QdpBatch = std::vector<std::pair<CQdp*, IDownload*>>;

class CQdp {
public:
	/// md5 must be a 32-digit lower-case MD5 text: it names the descriptor file.
	CQdp(std::string shortName, std::string md5, std::string name, std::vector<std::string> depends,
	     std::string baseUrl);
	CQdp(CQdp&& other) noexcept;
	CQdp& operator=(CQdp&& other) noexcept;
	CQdp(const CQdp&) = delete;
	CQdp& operator=(const CQdp&) = delete;
	~CQdp();

	const std::string& getName() const { return name; }
	const std::string& getMD5() const { return md5; }
	const std::string& getShortName() const { return shortName; }
	const std::vector<std::string>& getDepends() const { return depends; }
	const std::string& getBaseUrl() const { return baseUrl; }
	const std::vector<FileData>& getFiles() const { return files; }

	/// Parses the descriptor on disk (final name first, then ".incomplete"; one that does not
	/// parse is removed) and returns null; or, when there is none, the record that fetches it.
	std::unique_ptr<IDownload> parseOrGetDownload();
	/// Marks the entries whose MD5 text is not in present as wanted; true when any is.
	bool filterDownloaded(const std::unordered_set<std::string>& present);
	/// "<base URL>/pool/<2 hex>/<30 hex>.gz".
	std::string getPoolFileUrl(const std::string& md5) const;
	/// Fetches the wanted pool files in one streamer request; true when the transfer itself
	/// succeeded, which a reply that ends early still does.
	bool downloadStream();

	/// Descriptors, pool directories, missing pool files, completion; true when every package
	/// of the batch is complete on disk.
	static bool Download(const QdpBatch& batch);
	/// The wanted pool files of the batch, each fetched once, over HTTP.
	static bool downloadHTTP(const QdpBatch& batch);

private:
	friend size_t write_streamed_data(const void* data, size_t size, size_t count, CQdp* qdp);
	friend int progress_func(CQdp* qdp, int64_t total, int64_t now, int64_t uploadTotal, int64_t uploadNow);
	void ResetStream();
	bool OpenNextFile();
	/// False (the transfer must stop) when the bytes cannot be written or the file is broken.
	bool WriteData(const char*& data, size_t& left);
	void dump_data() const;

	IDownload* download = nullptr;
	size_t currentEntry = 0;
	std::vector<FileData> files;
	std::unique_ptr<CFile> fileHandle;
	std::string fileName;
	uint32_t filePos = 0;
	uint32_t prefixLen = 0;
	unsigned char prefixBuf[4] = {};
	std::string name;
	std::string md5;
	std::string shortName;
	std::string baseUrl;
	std::string incompletePath;
	std::string descriptorPath;
	std::vector<std::string> depends;
};

/// The streamer reply's receive callback: splits the records into pool files, checks each one.
/// Returns count * size, or the largest value to stop the transfer.
size_t write_streamed_data(const void* data, size_t size, size_t count, CQdp* qdp);
/// Adds the package's transfer to its record's progress; -1 stops the transfer.
int progress_func(CQdp* qdp, int64_t total, int64_t now, int64_t uploadTotal, int64_t uploadNow);
/// Makes root + "00/" .. root + "ff/"; root ends in "/".
bool createPoolDirs(const std::string& root);
