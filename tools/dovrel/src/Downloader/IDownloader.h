// The interface of the downloader's back-ends and its process-wide state: one
// instance of each back-end, the abort flag and the progress listener.
// Instances and listener: one thread at a time (the download thread); the
// abort flag may be set from any thread while transfers run. Unsynced.
#pragma once

#include "Downloader/Download.h"

#include <list>
#include <string>
#include <vector>

class CHttpDownloader;
class CZarvoDownloader;

/// Receives (bytes done, bytes total) on the thread that drives the transfers.
using IDownloaderProcessUpdateListener = void (*)(int done, int total);

class IDownloader {
public:
	virtual ~IDownloader() = default;
	/// One record: the list form on a list of it.
	virtual bool download(IDownload* dl, int max_parallel = 10);
	/// Every back-end fetches its own records; true when all that it took finished.
	virtual bool download(std::list<IDownload*>& download, int max_parallel = 10) = 0;
	/// Appends one record per answer and sets the found flag of the items answered.
	virtual bool search(std::list<IDownload*>& result, const std::vector<DownloadSearchItem*>& items) = 0;
	/// No option is known here: false, logged.
	virtual bool setOption(const std::string& key, const std::string& value);

	static void Initialize();
	/// Destroys both instances, then releases the HTTP library.
	static void Shutdown();
	static CHttpDownloader* GetHttpInstance();
	static CZarvoDownloader* GetZarvoInstance();
	/// Destroys every record of the list (null entries skipped) and empties it.
	static void freeResult(std::list<IDownload*>& list);
	static void setProcessUpdateListener(IDownloaderProcessUpdateListener l) { listener = l; }
	static void SetAbortDownloads(bool value);
	static bool AbortDownloads();

	static IDownloaderProcessUpdateListener listener;

private:
	static CHttpDownloader* httpdl;
	static CZarvoDownloader* zarvodl;
};
