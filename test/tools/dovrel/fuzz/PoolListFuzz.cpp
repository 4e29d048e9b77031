// Repository lists as a server may send them: the first byte picks the
// reader, the rest is the file: 0 the master list, 1 a repository's version
// list. Read below a temporary write path.
#include "Downloader/Download.h"
#include "Downloader/Zarvo/Repo.h"
#include "Downloader/Zarvo/ZarvoDownloader.h"
#include "FileSystem/FileSystem.h"
#include "Logger.h"
#include "Util.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <memory>
#include <string>

namespace {
const std::string& WorkDir()
{
	static const std::string dir = [] {
		char pattern[] = "/tmp/pool-list-fuzz-XXXXXX";
		const char* made = mkdtemp(pattern);
		const std::string path = made != nullptr ? made : "/tmp";
		LOG_DISABLE(true);
		CFileSystem::GetInstance()->setWritePath(path + "/data");
		return path;
	}();
	return dir;
}

bool WriteFile(const std::string& path, const std::string& data)
{
	FILE* f = fopen(path.c_str(), "wb");
	if (f == nullptr)
		return false;
	fwrite(data.data(), 1, data.size(), f);
	fclose(f);
	return true;
}

void MasterList(CZarvoDownloader& zarvo, const std::string& input)
{
	const std::string path = WorkDir() + "/repos.gz";
	if (!WriteFile(path, input))
		return;
	FILE* f = fopen(path.c_str(), "rb");
	if (f == nullptr)
		return;
	std::list<CRepo> repos;
	ParseFD(f, path, repos, &zarvo);
	fclose(f);
	for (const CRepo& repo : repos) {
		// every repository's folder stays below the write path
		std::string local;
		if (!urlToPath(repo.getBaseUrl(), local) || !isSafeRelativePath(local))
			std::abort();
	}
}

void VersionList(CZarvoDownloader& zarvo, const std::string& input)
{
	CRepo repo("http://fuzz/repo", "repo", &zarvo);
	std::unique_ptr<IDownload> dl = repo.getDownload();
	if (dl == nullptr || !WriteFile(dl->name, input))
		return;
	repo.parse();
	for (const CQdp& qdp : zarvo.getQdps()) {
		if (normalizeMd5Text(qdp.getMD5()) != qdp.getMD5())
			std::abort();
	}
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	WorkDir();
	if (size == 0)
		return 0;
	CZarvoDownloader zarvo;
	const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
	if (data[0] % 2 == 0)
		MasterList(zarvo, input);
	else
		VersionList(zarvo, input);
	return 0;
}
