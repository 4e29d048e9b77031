#include "Downloader/Zarvo/ZarvoDownloader.h"

// TODO(#141): repositories, package descriptors and pool files.
bool CZarvoDownloader::download(std::list<IDownload*>& download, int)
{
	for (const IDownload* dl : download) {
		if (dl->downloadType == IDownload::DOWNLOAD_ZARVO && dl->state != IDownload::STATE_FINISHED)
			return false;
	}
	return true;
}

bool CZarvoDownloader::search(std::list<IDownload*>&, const std::vector<DownloadSearchItem*>&)
{
	return true;
}
