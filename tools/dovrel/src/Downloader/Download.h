// One download: what to fetch (mirrors or a pool package), where it goes, how
// it is checked, what it depends on, how far it got and whether it finished;
// and one search request. A record found by a search belongs to the C
// interface's result list; one run uses it at a time (its state, hashes and
// file also on the I/O worker its transfer is bound to). Unsynced.
#pragma once

#include "Downloader/DownloadEnum.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

class IHash;
class CFile;
class CQdp;

class IDownload {
public:
	enum download_type : int32_t {
		DOWNLOAD_ZARVO = 0,
		DOWNLOAD_HTTP = 1,
	};
	enum state_type : int32_t {
		STATE_INITIAL = 0,
		STATE_DOWNLOADING = 1,
		STATE_FAILED = 2,
		STATE_FINISHED = 3,
	};

	/// name: the local target path of a file, or a pool package's name.
	IDownload(std::string name, std::string originName, DownloadEnum::Category cat, download_type type);
	~IDownload();
	IDownload(const IDownload&) = delete;
	IDownload& operator=(const IDownload&) = delete;

	/// Appends the URL; it becomes the origin name while that is empty. Always true.
	bool addMirror(const std::string& url);
	/// Mirror index; index < getMirrorCount().
	std::string getMirror(unsigned int index) const;
	unsigned int getMirrorCount() const { return static_cast<unsigned int>(mirrors.size()); }
	bool addDepend(const std::string& depend);
	/// Bytes done; 0 for a record of neither type.
	uint64_t getProgress() const;
	void updateProgress(uint64_t progress);

	DownloadEnum::Category category;
	download_type downloadType;
	const std::string name;
	std::string originName;
	std::list<std::string> depends;
	bool writeMd5File = false;
	std::unique_ptr<IHash> expectedHash;
	/// Computed over the data while they are written.
	std::unique_ptr<IHash> fileHash;
	/// The open target while a transfer writes it.
	std::unique_ptr<CFile> file;
	/// Bytes; -1 unknown.
	int64_t size = -1;
	/// The record's weight in a run's total when its size is not positive.
	int64_t approxSize = 1;
	std::map<CQdp*, uint64_t> packageTotals;
	std::map<CQdp*, uint64_t> packageDone;
	int32_t state = STATE_INITIAL;
	std::string version;
	bool noCache = false;
	bool useETag = false;
	uint64_t progress = 0;
	std::vector<std::string> mirrors;
};

/// One search request and whether a back-end answered it.
struct DownloadSearchItem {
	DownloadSearchItem(DownloadEnum::Category category, const std::string& name)
	    : name(name), category(category)
	{
	}
	std::string name;
	DownloadEnum::Category category;
	bool found = false;
};
