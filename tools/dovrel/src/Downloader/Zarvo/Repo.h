// One package repository named by the master list: where its version list
// lives on the server and on disk, the record that fetches the list, and the
// reading of the list into packages for its back-end. Owned by the back-end's
// repository list; the download thread only. Unsynced.
#pragma once

#include <memory>
#include <string>

class CZarvoDownloader;
class IDownload;

class CRepo {
public:
	CRepo(std::string baseUrl, std::string name, CZarvoDownloader* owner);

	/// The record that fetches the version list (owned by the caller); sets the local path.
	std::unique_ptr<IDownload> getDownload();
	/// Reads the local list and hands its packages to the owner, after its earlier ones; false
	/// on an unreadable list or a line of fewer than four fields.
	bool parse();
	bool deleteRepoFile();
	const std::string& getName() const { return name; }
	const std::string& getBaseUrl() const { return baseUrl; }

private:
	std::string baseUrl;
	CZarvoDownloader* owner;
	std::string localFile;
	std::string name;
};
