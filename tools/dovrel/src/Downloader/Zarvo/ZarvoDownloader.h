// The package-pool back-end, so far without repositories: it answers no search
// and has no records of its own to fetch. One instance (IDownloader); the
// download thread. Unsynced.
#pragma once

#include "Downloader/IDownloader.h"

class CZarvoDownloader : public IDownloader {
public:
	using IDownloader::download;
	/// Pool packages cannot be fetched yet: true only when the list holds none that is unfinished.
	bool download(std::list<IDownload*>& download, int max_parallel = 10) override;
	/// Finds nothing; the items stay unanswered for the HTTP back-end.
	bool search(std::list<IDownload*>& result, const std::vector<DownloadSearchItem*>& items) override;
};
