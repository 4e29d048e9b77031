#include "Downloader/Zarvo/Repo.h"

#include "Downloader/Download.h"
#include "Downloader/Zarvo/Qdp.h"
#include "Downloader/Zarvo/ZarvoDownloader.h"
#include "FileSystem/FileSystem.h"
#include "Logger.h"
#include "Util.h"

#include <unistd.h>
#include <zlib.h>

CRepo::CRepo(std::string baseUrl, std::string name, CZarvoDownloader* owner)
    : baseUrl(std::move(baseUrl)), owner(owner), name(std::move(name))
{
}

std::unique_ptr<IDownload> CRepo::getDownload()
{
	std::string path;
	urlToPath(baseUrl, path);
	CFileSystem* fs = CFileSystem::GetInstance();
	localFile = fs->getTarnelDir() + "/zarvo/" + path + "/versions.gz";
	CFileSystem::createSubdirs(CFileSystem::DirName(localFile));
	// a limit of 0 is always older: the list is asked for every time, and the entity tag lets
	// the server answer without sending an unchanged one
	if (CFileSystem::fileExists(localFile) && !fs->isOlder(localFile, 0))
		return nullptr;
	auto dl = std::make_unique<IDownload>(localFile, "", DownloadEnum::CAT_NONE, IDownload::DOWNLOAD_HTTP);
	dl->noCache = true;
	dl->useETag = true;
	dl->addMirror(baseUrl + "/versions.gz");
	return dl;
}

namespace {
std::vector<std::string> Dependencies(const std::string& field)
{
	if (field.empty())
		return {};
	return tokenizeString(field, '|');
}

/// One package per line; false at a line of fewer than four fields.
bool ReadLines(gzFile in, const std::string& baseUrl, CZarvoDownloader* owner)
{
	char buf[4096];
	while (gzgets(in, buf, sizeof(buf)) != nullptr) {
		std::string line = buf;
		if (const size_t end = line.find('\n'); end != std::string::npos)
			line.resize(end);
		std::vector<std::string> fields = tokenizeString(line, ',');
		if (fields.size() < 4) {
			LOG_ERROR("Invalid line: %s", line.c_str());
			return false;
		}
		// the hash names the descriptor's file: nothing but an MD5 text may become a path
		std::string md5 = normalizeMd5Text(fields[1]);
		if (md5.empty()) {
			LOG_WARN("Invalid package hash, ignoring line: %s", line.c_str());
			continue;
		}
		owner->addRemoteQdp(
		    CQdp(std::move(fields[0]), std::move(md5), std::move(fields[3]), Dependencies(fields[2]), baseUrl));
	}
	return true;
}
} // namespace

bool CRepo::parse()
{
	if (localFile.empty())
		return false;
	FILE* f = CFileSystem::propen(localFile, "rb");
	if (f == nullptr) {
		LOG_ERROR("Could not open %s", localFile.c_str());
		return false;
	}
	const int fd = CFileSystem::dupFileFD(f);
	if (fd < 0) {
		fclose(f);
		return false;
	}
	gzFile in = gzdopen(fd, "rb");
	if (in == nullptr) {
		close(fd);
		fclose(f);
		LOG_ERROR("Could not gzdopen %s", localFile.c_str());
		return false;
	}
	// a list read again replaces what it gave before
	owner->removeRemoteQdps(baseUrl);
	bool ok = ReadLines(in, baseUrl, owner);
	if (ok) {
		int code = Z_OK;
		const char* text = gzerror(in, &code);
		if (code != Z_OK && code != Z_STREAM_END) {
			LOG_ERROR("%d %s\n", code, text);
			ok = false;
		}
	}
	gzclose(in);
	fclose(f);
	return ok;
}

bool CRepo::deleteRepoFile()
{
	return CFileSystem::removeFile(localFile);
}
