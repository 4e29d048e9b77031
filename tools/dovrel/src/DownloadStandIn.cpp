// The download functions while the downloader has no back-ends: nothing is
// ever found, so nothing can be queued or downloaded.
#include "dovrel.h"

void DownloadInit() {}

void DownloadShutdown() {}

bool DownloadSetConfig(CONFIG key, const void*)
{
	return key == CONFIG_WRITE_PATH || key == CONFIG_FETCH_DEPENDS;
}

int DownloadSearch(DownloadEnum::Category, const char*)
{
	return 0;
}

bool DownloadAdd(unsigned int)
{
	return false;
}

bool DownloadGetInfo(int, downloadInfo&)
{
	return false;
}

int DownloadStart()
{
	return 1;
}

void SetDownloadListener(IDownloaderProcessUpdateListener) {}

void SetAbortDownloads(bool) {}
