/*
 * Brings a batch of packages onto the disk in stages: fetch and parse the descriptors, compare
 * their entries with the pool, transfer what is absent, then look at the pool again before calling
 * a package complete. The download flag of each file entry carries the choice from
 * filterDownloaded to either transfer path. A descriptor is fetched under its ".incomplete" name
 * and renamed only at the end, so an interrupted run resumes from it and asks just for the files
 * still absent. Records in a batch stay the caller's; those made here for descriptors and pool
 * files are freed here.
 */
#include "Downloader/Zarvo/Qdp.h"

#include "Downloader/Download.h"
#include "Downloader/Http/HttpDownloader.h"
#include "Downloader/IDownloader.h"
#include "FileSystem/File.h"
#include "FileSystem/HashGzip.h"
#include "FileSystem/HashMD5.h"
#include "Logger.h"
#include "Util.h"

#include <cstdio>
#include <list>

CQdp::CQdp(std::string shortName, std::string md5, std::string name, std::vector<std::string> depends,
           std::string baseUrl)
    : name(std::move(name)), md5(std::move(md5)), shortName(std::move(shortName)), baseUrl(std::move(baseUrl)),
      depends(std::move(depends))
{
	// The parameter md5 was moved from in the initializer list, so the member has to be read here;
	// the bare name would mean the moved-from parameter.
	descriptorPath = CFileSystem::GetInstance()->getTarnelDir() + "/packages/" + this->md5 + ".qdp";
	incompletePath = descriptorPath + ".incomplete";
}

CQdp::CQdp(CQdp&& other) noexcept = default;
CQdp& CQdp::operator=(CQdp&& other) noexcept = default;
CQdp::~CQdp() = default;

std::unique_ptr<IDownload> CQdp::parseOrGetDownload()
{
	CFileSystem* fs = CFileSystem::GetInstance();
	for (const std::string& path : {descriptorPath, incompletePath}) {
		if (!CFileSystem::fileExists(path))
			continue;
		if (fs->parseQdp(path, files))
			return nullptr;
		// fetched again below: a damaged copy would never get better
		CFileSystem::removeFile(path);
		files.clear();
	}
	auto dl = std::make_unique<IDownload>(incompletePath, "", DownloadEnum::CAT_NONE, IDownload::DOWNLOAD_HTTP);
	dl->addMirror(baseUrl + "/packages/" + md5 + ".qdp");
	return dl;
}

bool CQdp::filterDownloaded(const std::unordered_set<std::string>& present)
{
	bool any = false;
	for (FileData& file : files) {
		file.download = !present.contains(IHash::toString(file.md5, sizeof(file.md5)));
		any = any || file.download;
	}
	return any;
}

std::string CQdp::getPoolFileUrl(const std::string& text) const
{
	return baseUrl + "/pool/" + text.substr(0, 2) + "/" + text.substr(2) + ".gz";
}

bool createPoolDirs(const std::string& root)
{
	for (int i = 0; i < 256; ++i) {
		// Two hex digits, the slash and the terminator fill all four bytes: 10 becomes "0a/".
		char dir[4];
		std::snprintf(dir, sizeof(dir), "%02x%c", i, '/');
		const std::string path = root + dir;
		if (!CFileSystem::directoryExists(path) && !CFileSystem::createSubdirs(path)) {
			LOG_ERROR("Couldn't create %s", path.c_str());
			return false;
		}
	}
	return true;
}

bool CQdp::downloadHTTP(const QdpBatch& batch)
{
	std::list<IDownload*> dls;
	std::unordered_set<std::string> taken;
	CFileSystem* fs = CFileSystem::GetInstance();
	for (const auto& [qdp, record] : batch) {
		for (const FileData& file : qdp->files) {
			if (!file.download)
				continue;
			auto expected = std::make_unique<HashMD5>();
			expected->Set(file.md5, sizeof(file.md5));
			const std::string text = expected->toString();
			// Packages can share a pool file. The first to name an MD5 supplies the mirror; a
			// second record would write the same path.
			if (!taken.insert(text).second)
				continue;
			auto* dl = new IDownload(fs->getPoolFilename(text), "", DownloadEnum::CAT_NONE, IDownload::DOWNLOAD_HTTP);
			dl->addMirror(qdp->getPoolFileUrl(text));
			dl->approxSize = file.size;
			dl->expectedHash = std::move(expected);
			dl->fileHash = std::make_unique<HashGzip>(std::make_unique<HashMD5>());
			dls.push_back(dl);
		}
	}
	const bool ok = IDownloader::GetHttpInstance()->download(dls, 100);
	IDownloader::freeResult(dls);
	return ok;
}

namespace {
/// The descriptors of the batch on disk and parsed.
bool FetchDescriptors(const QdpBatch& batch)
{
	std::list<IDownload*> dls;
	for (const auto& pair : batch) {
		if (std::unique_ptr<IDownload> dl = pair.first->parseOrGetDownload())
			dls.push_back(dl.release());
	}
	bool ok = IDownloader::GetHttpInstance()->download(dls, 10);
	for (const auto& pair : batch) {
		// Packages whose descriptor was already on disk were parsed by the first call, so only
		// those still without entries are parsed now, from the file just fetched.
		if (!ok || !pair.first->getFiles().empty())
			continue;
		// a package of no files parses to none: only a returned record means it is still missing
		if (pair.first->parseOrGetDownload() != nullptr)
			ok = false;
	}
	IDownloader::freeResult(dls);
	return ok;
}

std::optional<std::unordered_set<std::string>> PresentPoolFiles()
{
	const std::optional<std::vector<PoolFile>> files = CFileSystem::GetInstance()->getPoolFiles();
	// No value means the pool could not be listed, which callers must not confuse with an empty
	// pool: that would request every file again.
	if (!files)
		return std::nullopt;
	std::unordered_set<std::string> present;
	present.reserve(files->size());
	for (const PoolFile& f : *files)
		present.insert(f.md5.toString());
	return present;
}

bool UseStreamer()
{
	// Only the exact text "false" selects plain HTTP; unset, "0" or "False" keep the streamer.
	const std::optional<std::string> value = getEnvVar("DVL_ZARVO_USE_STREAMER");
	return !value || *value != "false";
}

bool Transfer(const QdpBatch& toFetch)
{
	if (!UseStreamer())
		return CQdp::downloadHTTP(toFetch);
	for (const auto& [qdp, record] : toFetch) {
		if (!qdp->downloadStream()) {
			LOG_ERROR("Couldn't download files for %s", qdp->getMD5().c_str());
			return false;
		}
	}
	return true;
}
} // namespace

bool CQdp::Download(const QdpBatch& batch)
{
	if (!FetchDescriptors(batch))
		return false;
	CFileSystem* fs = CFileSystem::GetInstance();
	if (!createPoolDirs(fs->getTarnelDir() + "/pool/")) {
		LOG_ERROR("Creating pool directories failed");
		return false;
	}
	std::optional<std::unordered_set<std::string>> present = PresentPoolFiles();
	if (!present)
		return false;
	QdpBatch toFetch;
	for (const auto& pair : batch) {
		if (pair.first->filterDownloaded(*present))
			toFetch.push_back(pair);
		else
			pair.second->state = IDownload::STATE_FINISHED;
	}
	// progress_func reads this pointer during the streamed transfer, so it has to be set before
	// Transfer starts.
	for (const auto& pair : toFetch)
		pair.first->download = pair.second;
	if (!Transfer(toFetch))
		return false;
	// a reply may end before its last file: only what is on disk now counts as complete
	present = PresentPoolFiles();
	if (!present)
		return false;
	std::unordered_set<const CQdp*> incomplete;
	for (const auto& [qdp, record] : toFetch) {
		if (qdp->filterDownloaded(*present)) {
			LOG_ERROR("Couldn't download files for %s", qdp->md5.c_str());
			incomplete.insert(qdp);
		} else {
			record->state = IDownload::STATE_FINISHED;
		}
	}
	// a record that several packages share is finished only when all of them are
	for (const auto& [qdp, record] : toFetch) {
		// With A short of a file and B complete on one record, the loop above can leave it
		// finished because of B; this pass turns it to failed whatever their order.
		if (incomplete.contains(qdp))
			record->state = IDownload::STATE_FAILED;
	}
	for (const auto& [qdp, record] : batch) {
		// A complete package whose shared record failed keeps its ".incomplete" name too; a later
		// run finds the descriptor there.
		if (incomplete.contains(qdp) || record->state != IDownload::STATE_FINISHED)
			continue;
		if (CFileSystem::fileExists(qdp->incompletePath) && !fs->Rename(qdp->incompletePath, qdp->descriptorPath))
			return false;
	}
	return incomplete.empty();
}
