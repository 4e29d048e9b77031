// The HTTP back-end: searches the JSON search service for content by name and
// fetches whole files from their mirrors, many at once, verified by MD5, into
// their target paths. Keeps no state of its own; one call at a time on the
// download thread (file steps of a run on its I/O workers). Unsynced.
#pragma once

#include "Downloader/IDownloader.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <vector>

class CHttpDownloader : public IDownloader {
public:
	using IDownloader::download;
	/// Fetches the unfinished HTTP records of the list, at most max_parallel at once; true when
	/// every record taken finished.
	bool download(std::list<IDownload*>& download, int max_parallel = 10) override;
	/// One request per item not yet found; false at the first request that fails.
	bool search(std::list<IDownload*>& result, const std::vector<DownloadSearchItem*>& items) override;

	/// One blocking GET appended to outString; false on any transfer error.
	static bool DownloadUrl(const std::string& url, std::string& outString);
	/// Appends one record per element of the JSON reply; false, logged, at the first bad element.
	static bool ParseResult(const std::string& name, const std::string& json, std::list<IDownload*>& res);
};

/// I/O workers of a run over a list of that many records: one up to 9, else one per
/// hardware thread, at most 16.
uint32_t ioWorkerCount(size_t records);

/// The most a search reply may hold; a longer one fails the search.
constexpr size_t MaxSearchReplyBytes = 16u << 20;
/// The sub-directory of the write path that takes files of an unknown category or with an unusable name.
constexpr const char* QuarantineDir = "quarantine";
