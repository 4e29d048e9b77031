// The package-pool back-end: the repository master list "repos.gz", the
// repositories' version lists, searches by package tag or name, and the
// download of the packages that queued records name. One instance
// (IDownloader); its operations must not overlap: the download thread calls
// them one at a time. Unsynced.
#pragma once

#include "Downloader/IDownloader.h"
#include "Downloader/Zarvo/Qdp.h"
#include "Downloader/Zarvo/Repo.h"

#include <cstdio>
#include <list>
#include <string>
#include <string_view>
#include <vector>

class CZarvoDownloader : public IDownloader {
public:
	/// The master list's URL from DVL_ZARVO_REPO_MASTER (an empty value taken as it is), else the default.
	CZarvoDownloader();
	~CZarvoDownloader() override;
	using IDownloader::download;
	/// Downloads the packages the pool records of the list name; other records are left alone.
	bool download(std::list<IDownload*>& download, int max_parallel = 10) override;
	/// One record per package whose tag or name equals an unanswered item's name; false when
	/// the lists could not be refreshed.
	bool search(std::list<IDownload*>& result, const std::vector<DownloadSearchItem*>& items) override;
	/// Takes "masterurl" only.
	bool setOption(const std::string& key, const std::string& value) override;

	/// Refreshes the master list and the version lists the search strings select ("repo:..."
	/// selects that repository, anything else all).
	bool updateRepos(const std::vector<std::string>& searchstrs);
	/// The master list, fetched again when older than a day, missing or unreadable.
	bool UpdateReposGZ();
	/// Appends one package read from a version list.
	void addRemoteQdp(CQdp&& qdp);
	/// Drops the packages read earlier from the repository at baseUrl.
	void removeRemoteQdps(const std::string& baseUrl);

	/// An empty or "*" pattern matches everything; otherwise the texts are equal byte for byte.
	static bool match_download_name(const std::string& str1, const std::string& str2);
	/// Case-folded bytes, then shorter first: a strict weak order of package tags.
	static bool list_compare(const CQdp& first, const CQdp& second);

	const std::list<CRepo>& getRepos() const { return repos; }
	const std::list<CQdp>& getQdps() const { return qdps; }

private:
	bool parse();
	bool download_name(const std::list<IDownload*>& download);

	std::string path;
	std::string url;
	std::list<CRepo> repos;
	std::list<CQdp> qdps;
	size_t qdpCount = 0;
};

/// Reads an open master list into repos (emptied first); path is for the messages.
bool ParseFD(FILE* f, const std::string& path, std::list<CRepo>& repos, CZarvoDownloader* zarvo);
/// The text after a leading "zarvo://", else the text.
std::string_view stripZarvoUri(std::string_view uri);
