/*
 * Keeps the record of one download: its mirrors and dependencies in the order added, and a
 * progress count that is overwritten, not summed.
 */
#include "Downloader/Download.h"

#include "FileSystem/File.h"
#include "FileSystem/IHash.h"

IDownload::IDownload(std::string name, std::string originName, DownloadEnum::Category cat, download_type type)
    : category(cat), downloadType(type), name(std::move(name)), originName(std::move(originName))
{
}

// Defined here because the unique_ptr members need the full IHash and CFile types to delete them.
IDownload::~IDownload() = default;

bool IDownload::addMirror(const std::string& url)
{
	if (originName.empty())
		originName = url;
	mirrors.push_back(url);
	return true;
}

std::string IDownload::getMirror(unsigned int index) const
{
	return mirrors[index];
}

bool IDownload::addDepend(const std::string& depend)
{
	depends.push_back(depend);
	return true;
}

uint64_t IDownload::getProgress() const
{
	if (downloadType == DOWNLOAD_ZARVO || downloadType == DOWNLOAD_HTTP)
		return progress;
	return 0;
}

void IDownload::updateProgress(uint64_t value)
{
	progress = value;
}
