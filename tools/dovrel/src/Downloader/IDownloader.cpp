/*
 * Keeps the process-wide half of the downloaders: the back-end instances, the progress listener
 * and the abort flag. A getter builds its instance on first use, and after Shutdown the pointers
 * are null again, so a later getter call would build a fresh one. Initialize sets up the HTTP
 * library and belongs before the first transfer.
 */
#include "Downloader/IDownloader.h"

#include "Downloader/CurlWrapper.h"
#include "Downloader/Http/HttpDownloader.h"
#include "Downloader/Zarvo/ZarvoDownloader.h"
#include "Logger.h"

#include <atomic>

namespace {
std::atomic<bool> abortDownloads{false};
}

IDownloaderProcessUpdateListener IDownloader::listener = nullptr;
CHttpDownloader* IDownloader::httpdl = nullptr;
CZarvoDownloader* IDownloader::zarvodl = nullptr;

bool IDownloader::download(IDownload* dl, int max_parallel)
{
	std::list<IDownload*> dls{dl};
	return download(dls, max_parallel);
}

bool IDownloader::setOption(const std::string& key, const std::string& value)
{
	LOG_ERROR("Invalid option: %s=%s", key.c_str(), value.c_str());
	return false;
}

void IDownloader::Initialize()
{
	CurlWrapper::InitCurl();
}

void IDownloader::Shutdown()
{
	delete httpdl;
	httpdl = nullptr;
	delete zarvodl;
	zarvodl = nullptr;
	CurlWrapper::KillCurl();
}

CHttpDownloader* IDownloader::GetHttpInstance()
{
	if (httpdl == nullptr)
		httpdl = new CHttpDownloader();
	return httpdl;
}

CZarvoDownloader* IDownloader::GetZarvoInstance()
{
	if (zarvodl == nullptr)
		zarvodl = new CZarvoDownloader();
	return zarvodl;
}

void IDownloader::freeResult(std::list<IDownload*>& list)
{
	for (IDownload* dl : list)
		delete dl;
	list.clear();
}

void IDownloader::SetAbortDownloads(bool value)
{
	// Relaxed order suffices because the flag publishes no other data; readers only poll its
	// value.
	abortDownloads.store(value, std::memory_order_relaxed);
}

bool IDownloader::AbortDownloads()
{
	return abortDownloads.load(std::memory_order_relaxed);
}
