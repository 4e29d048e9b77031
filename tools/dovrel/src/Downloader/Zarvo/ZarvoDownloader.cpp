/*
 * Turns search patterns into package records and records into transfers. A search refreshes the
 * master list, has the selected repositories fetch and parse their version lists into the shared
 * package list, then sorts that list and matches every open item against it. A download only
 * consults the package list a search has filled, and hands the matches to CQdp as one batch
 * holding pointers into it. The repository and package lists are linked lists, so such pointers
 * survive sorting and appending, but not a new parse that replaces the elements they point to.
 */
#include "Downloader/Zarvo/ZarvoDownloader.h"

#include "Downloader/Download.h"
#include "Downloader/Http/HttpDownloader.h"
#include "FileSystem/FileSystem.h"
#include "Logger.h"
#include "Util.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

namespace {
constexpr const char* DefaultMasterUrl = "https://repos.tarnel.net/repos.gz";
constexpr std::string_view ZarvoPrefix = "zarvo://";

/// Repositories of the master list; false at a line of fewer than three fields.
bool ReadRepoLines(gzFile in, const std::string& path, std::list<CRepo>& repos, CZarvoDownloader* zarvo, int& outLines)
{
	char buf[4096];
	while (gzgets(in, buf, sizeof(buf)) != nullptr) {
		const std::string line = buf;
		// The newline stays in the last field; with three fields or more that is neither the name
		// nor the URL.
		std::vector<std::string> fields = tokenizeString(line, ',');
		if (fields.size() < 3) {
			LOG_ERROR("Parse Error %s, Line %d: %s", path.c_str(), outLines, line.c_str());
			return false;
		}
		// the URL becomes a folder below the write path: it must stay below it
		std::string local;
		if (!urlToPath(fields[1], local) || !isSafeRelativePath(local)) {
			LOG_ERROR("Invalid repository url, ignoring: %s", fields[1].c_str());
			continue;
		}
		repos.emplace_back(std::move(fields[1]), std::move(fields[0]), zarvo);
		// Counts accepted repositories only, so a list whose URLs were all ignored ends at zero
		// and is refused as broken.
		++outLines;
	}
	return true;
}
} // namespace

bool ParseFD(FILE* f, const std::string& path, std::list<CRepo>& repos, CZarvoDownloader* zarvo)
{
	repos.clear();
	// gzclose closes the descriptor it was given. Working on a duplicate leaves f open, and it
	// stays the caller's to close.
	const int fd = CFileSystem::dupFileFD(f);
	if (fd < 0)
		return false;
	gzFile in = gzdopen(fd, "rb");
	if (in == nullptr) {
		close(fd);
		LOG_ERROR("Could not open %s", path.c_str());
		return false;
	}
	int lines = 0;
	if (!ReadRepoLines(in, path, repos, zarvo, lines)) {
		gzclose(in);
		return false;
	}
	// gzgets returns null at the end of the data and on an error alike; only gzerror tells a
	// damaged file from a finished one.
	int code = Z_OK;
	const char* text = gzerror(in, &code);
	if (code != Z_OK && code != Z_STREAM_END) {
		LOG_ERROR("Decompression error: %d %s\n", code, text);
		gzclose(in);
		return false;
	}
	gzclose(in);
	if (lines == 0) {
		LOG_ERROR("Broken %s: %d", path.c_str(), 0);
		return false;
	}
	LOG_INFO("Found %d repos in %s", lines, path.c_str());
	return true;
}

std::string_view stripZarvoUri(std::string_view uri)
{
	return uri.starts_with(ZarvoPrefix) ? uri.substr(ZarvoPrefix.size()) : uri;
}

CZarvoDownloader::CZarvoDownloader() : url(getEnvVar("DVL_ZARVO_REPO_MASTER").value_or(DefaultMasterUrl)) {}

CZarvoDownloader::~CZarvoDownloader() = default;

bool CZarvoDownloader::setOption(const std::string& key, const std::string& value)
{
	LOG_INFO("setOption %s = %s", key.c_str(), value.c_str());
	if (key == "masterurl") {
		url = value;
		return true;
	}
	return IDownloader::setOption(key, value);
}

bool CZarvoDownloader::UpdateReposGZ()
{
	std::string local;
	if (!urlToPath(url, local) || !isSafeRelativePath(local)) {
		LOG_ERROR("Invalid path: %s", local.c_str());
		return false;
	}
	CFileSystem* fs = CFileSystem::GetInstance();
	path = fs->getTarnelDir() + "/zarvo/" + local;
	CFileSystem::createSubdirs(CFileSystem::DirName(path));
	// A recent copy that parses saves the download. One that does not is removed by parse, and
	// control falls through to fetch it anew.
	if (CFileSystem::fileExists(path) && !fs->isOlder(path, 86400) && parse())
		return true;
	IDownload dl(path, "", DownloadEnum::CAT_NONE, IDownload::DOWNLOAD_HTTP);
	dl.noCache = true;
	dl.addMirror(url);
	if (!IDownloader::GetHttpInstance()->download(&dl, 10))
		return false;
	return parse();
}

bool CZarvoDownloader::parse()
{
	FILE* f = CFileSystem::propen(path, "rb");
	if (f == nullptr)
		return false;
	const bool ok = ParseFD(f, path, repos, this);
	fclose(f);
	if (!ok)
		CFileSystem::removeFile(path);
	return ok;
}

bool CZarvoDownloader::updateRepos(const std::vector<std::string>& searchstrs)
{
	if (!UpdateReposGZ())
		return false;
	std::set<const CRepo*> selected;
	std::vector<CRepo*> toRead;
	std::list<IDownload*> dls;
	for (const std::string& str : searchstrs) {
		const size_t colon = str.find(':');
		// "abc:stable" limits the search to the repository named "abc"; with no colon, or a
		// leading one, the selector is empty and every repository is asked.
		const std::string selector = colon == std::string::npos ? "" : str.substr(0, colon);
		for (CRepo& repo : repos) {
			if ((!selector.empty() && repo.getName() != selector) || selected.contains(&repo))
				continue;
			if (std::unique_ptr<IDownload> dl = repo.getDownload()) {
				selected.insert(&repo);
				toRead.push_back(&repo);
				dls.push_back(dl.release());
			}
		}
	}
	bool ok = IDownloader::GetHttpInstance()->download(dls, 10);
	for (CRepo* repo : toRead) {
		if (!ok)
			break;
		// A list that does not parse is deleted so its bad copy is not kept for the next search,
		// and the remaining lists are skipped.
		if (!repo->parse()) {
			repo->deleteRepoFile();
			ok = false;
		}
	}
	IDownloader::freeResult(dls);
	return ok;
}

void CZarvoDownloader::addRemoteQdp(CQdp&& qdp)
{
	qdps.push_back(std::move(qdp));
	++qdpCount;
}

void CZarvoDownloader::removeRemoteQdps(const std::string& baseUrl)
{
	qdpCount -= qdps.remove_if([&](const CQdp& q) { return q.getBaseUrl() == baseUrl; });
}

bool CZarvoDownloader::match_download_name(const std::string& str1, const std::string& str2)
{
	return str2.empty() || str2 == "*" || str1 == str2;
}

// Orders by short name without regard to case, the shorter first when one begins the other: "ab",
// "ABC", "b". Names differing only in case compare equal, and the list's stable sort keeps their
// order.
bool CZarvoDownloader::list_compare(const CQdp& first, const CQdp& second)
{
	const std::string& a = first.getShortName();
	const std::string& b = second.getShortName();
	const size_t n = std::min(a.size(), b.size());
	for (size_t i = 0; i < n; ++i) {
		// signed bytes: 0x80 and above sort before every ASCII letter
		const auto ca = static_cast<signed char>(tolower(static_cast<unsigned char>(a[i])) & 0xff);
		const auto cb = static_cast<signed char>(tolower(static_cast<unsigned char>(b[i])) & 0xff);
		if (ca != cb)
			return ca < cb;
	}
	return a.size() < b.size();
}

bool CZarvoDownloader::search(std::list<IDownload*>& result, const std::vector<DownloadSearchItem*>& items)
{
	std::vector<std::string> searchstrs;
	for (const DownloadSearchItem* item : items) {
		if (!item->found)
			searchstrs.emplace_back(stripZarvoUri(item->name));
	}
	if (!updateRepos(searchstrs))
		return false;
	qdps.sort(list_compare);
	for (DownloadSearchItem* item : items) {
		if (item->found)
			continue;
		const std::string pattern(stripZarvoUri(item->name));
		for (const CQdp& qdp : qdps) {
			if (!match_download_name(qdp.getShortName(), pattern) && !match_download_name(qdp.getName(), pattern))
				continue;
			item->found = true;
			const std::string origin =
			    item->name.starts_with(ZarvoPrefix) ? item->name : std::string(ZarvoPrefix) + item->name;
			auto* dl = new IDownload(qdp.getName(), origin, item->category, IDownload::DOWNLOAD_ZARVO);
			for (const std::string& depend : qdp.getDepends())
				dl->addDepend(depend);
			result.push_back(dl);
		}
	}
	return true;
}

bool CZarvoDownloader::download(std::list<IDownload*>& download, int)
{
	std::list<IDownload*> dls;
	for (IDownload* dl : download) {
		if (dl->downloadType == IDownload::DOWNLOAD_ZARVO)
			dls.push_back(dl);
	}
	if (dls.empty())
		return true;
	return download_name(dls);
}

bool CZarvoDownloader::download_name(const std::list<IDownload*>& download)
{
	std::map<std::string, IDownload*> byMd5;
	std::map<IDownload*, IDownload*> duplicates;
	QdpBatch batch;
	for (IDownload* dl : download) {
		for (CQdp& qdp : qdps) {
			// Only the full name is compared: search gave the record that name, not the short one
			// the pattern may have used.
			if (!match_download_name(qdp.getName(), dl->name))
				continue;
			const auto [it, inserted] = byMd5.emplace(qdp.getMD5(), dl);
			if (inserted) {
				LOG_INFO("[Download] %s", qdp.getName().c_str());
				batch.emplace_back(&qdp, dl);
			} else if (it->second != dl) {
				// Two records can ask for one package. The first goes into the batch; the second
				// merely takes over its state afterwards. The same hash found again for the same
				// record, say from two repositories, needs nothing.
				duplicates[dl] = it->second;
			}
		}
	}
	const bool ok = CQdp::Download(batch);
	for (const auto& [duplicate, first] : duplicates)
		duplicate->state = first->state;
	return ok;
}
