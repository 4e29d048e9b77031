/*
 * Carries out the downloader's public calls on two shared lists: the records of the latest search
 * and a queue of positions in them. A search replaces both, DownloadAdd queues a position, and
 * DownloadStart checks the disk space, adds dependencies, passes the records to the back-ends and
 * judges the run by each record's final state. The lists have no lock, so calls that touch them
 * must not overlap.
 */
#include "dovrel.h"

#include "Downloader/Http/HttpDownloader.h"
#include "Downloader/Zarvo/ZarvoDownloader.h"
#include "FileSystem/FileSystem.h"
#include "Hooks.h"
#include "Logger.h"
#include "Util.h"

#include "System/Base64.h"

#include <md5.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <list>
#include <set>
#include <string>

namespace {
// Owns its records: they are freed by the next search or by DownloadShutdown. Other lists of
// records borrow the pointers. New records go only to the end, so positions handed out as ids stay
// right until the next search.
std::list<IDownload*> searchres;
// Positions in searchres, in the order queued; the same one may appear twice.
std::list<int> downloads;
bool fetchDepends = true;
/// What DownloadGetConfig hands out for the write path.
std::string configWritePath;

IDownload* GetIDownloadByID(std::list<IDownload*>& dllist, int id)
{
	// An id is a position, found by walking the list; a negative or too large one matches nothing
	// and gives null.
	int i = 0;
	for (IDownload* dl : dllist) {
		if (i++ == id)
			return dl;
	}
	LOG_ERROR("%s: Couln't find dl %d", "GetIDownloadByID", id);
	return nullptr;
}

bool isEngineDownload(DownloadEnum::Category cat)
{
	// Relies on the engine categories standing together in the enum, between these two.
	return cat >= DownloadEnum::CAT_ENGINE && cat <= DownloadEnum::CAT_ENGINE_MACOSX_ARM64;
}

DownloadEnum::Category getPlatformEngineCat()
{
	return DownloadEnum::CAT_ENGINE_LINUX64;
}

/// Sorts the items to the back-ends that search their category; false for a category none searches.
bool RouteItems(std::vector<DownloadSearchItem>& items, std::vector<DownloadSearchItem*>& zarvo,
                std::vector<DownloadSearchItem*>& http)
{
	// The lists get pointers into items, so the vector must not grow while they are in use. The
	// back-ends work on the caller's own items, which lets SearchDependency read the found flag
	// afterwards.
	for (DownloadSearchItem& item : items) {
		switch (item.category) {
		case DownloadEnum::CAT_ENGINE:
			// The caller's item itself is changed to the concrete platform category.
			item.category = getPlatformEngineCat();
			http.push_back(&item);
			break;
		case DownloadEnum::CAT_NONE:
		case DownloadEnum::CAT_GAME:
		case DownloadEnum::CAT_COUNT:
			zarvo.push_back(&item);
			http.push_back(&item);
			break;
		// One such item rejects the whole batch before anything is searched.
		case DownloadEnum::CAT_VELQUIST:
		case DownloadEnum::CAT_HTTP:
			return false;
		default:
			// Categories without a case of their own, such as a concrete engine platform, go to
			// the HTTP back-end alone, provided they lie within the enum's range.
			if (item.category < DownloadEnum::CAT_NONE || item.category > DownloadEnum::CAT_COUNT) {
				LOG_ERROR("%s: type invalid", "search");
				return false;
			}
			http.push_back(&item);
		}
	}
	return true;
}

bool search(std::vector<DownloadSearchItem>& items, std::list<IDownload*>& result)
{
	std::vector<DownloadSearchItem*> zarvo;
	std::vector<DownloadSearchItem*> http;
	if (!RouteItems(items, zarvo, http))
		return false;
	// The first back-end's records come first in the result and so get the lower ids. If it fails,
	// the second is not asked, and result may already hold records, which the caller must free.
	if (!IDownloader::GetZarvoInstance()->search(result, zarvo))
		return false;
	return IDownloader::GetHttpInstance()->search(result, http);
}

// What has been dealt with so far: known has the names and origin names of records already in the
// run, searched the dependency names already looked up. Together they end cycles: if A needs B and
// B needs A, A is known from the start and is not searched again.
struct SDependencyRound {
	std::set<std::string> known;
	std::set<std::string> searched;
};

/// Searches one dependency into found; false (logged where the back-ends did not) when it
/// cannot be had. An answer that lists nothing does not resolve it.
bool SearchDependency(const std::string& name, std::list<IDownload*>& found)
{
	std::vector<DownloadSearchItem> item{DownloadSearchItem(DownloadEnum::CAT_NONE, name)};
	std::list<IDownload*> result;
	if (!search(item, result)) {
		IDownloader::freeResult(result);
		return false;
	}
	if (!item[0].found || result.empty()) {
		LOG_ERROR("Failed to find dependency %s", name.c_str());
		IDownloader::freeResult(result);
		return false;
	}
	// Splicing moves the records with their ownership and leaves result empty, so none is freed
	// twice.
	found.splice(found.end(), result);
	return true;
}

/// The dependencies of pending not yet known or searched, searched; false when one is missing.
bool SearchRound(const std::list<IDownload*>& pending, SDependencyRound& round, std::list<IDownload*>& found)
{
	for (const IDownload* dl : pending) {
		for (const std::string& depend : dl->depends) {
			if (round.searched.contains(depend) || round.known.contains(depend))
				continue;
			// Noted before the search, so a name that several records depend on is looked up once.
			round.searched.insert(depend);
			if (!SearchDependency(depend, found)) {
				// Records found earlier in this round belong to no other list yet, so they must be
				// freed here.
				IDownloader::freeResult(found);
				return false;
			}
		}
	}
	return true;
}

/// Rounds of dependencies (a dependency's dependencies are the next round) and names
/// searched in all: a repository that lists a chain or a tree without end is given up.
constexpr int MaxDependencyRounds = 16;
constexpr std::size_t MaxDependencySearches = 256;

// Works in rounds: the first looks up what the queued records need, the next what those finds
// need, until a round brings nothing new. On failure the records added by earlier rounds stay in
// searchres, which frees them later.
bool addDepends(std::list<IDownload*>& dls)
{
	SDependencyRound round;
	int rounds = 0;
	for (const IDownload* dl : dls) {
		round.known.insert(dl->name);
		round.known.insert(dl->originName);
	}
	// Copies the pointers only; the records keep their owner.
	std::list<IDownload*> pending = dls;
	while (!pending.empty()) {
		// Sixteen rounds may run; if records are still pending after that, a seventeenth is
		// refused. The number of names is tested between rounds.
		if (++rounds > MaxDependencyRounds || round.searched.size() > MaxDependencySearches) {
			LOG_ERROR("The dependencies go deeper than %d levels or past %zu names: given up", MaxDependencyRounds,
			          MaxDependencySearches);
			return false;
		}
		std::list<IDownload*> found;
		if (!SearchRound(pending, round, found))
			return false;
		pending.clear();
		for (IDownload* dl : found) {
			// A search can return a record that is already in the run. This copy is in no owning
			// list, so it is deleted instead of being downloaded twice.
			if (round.known.contains(dl->name)) {
				delete dl;
				continue;
			}
			round.known.insert(dl->name);
			round.known.insert(dl->originName);
			// A new record joins three lists: dls to be downloaded, searchres to be owned, and
			// pending to have its own dependencies looked up.
			dls.push_back(dl);
			searchres.push_back(dl);
			pending.push_back(dl);
		}
	}
	return true;
}

bool download_engine(std::list<IDownload*>& dls)
{
	std::list<IDownload*> engines;
	for (IDownload* dl : dls) {
		if (isEngineDownload(dl->category))
			engines.push_back(dl);
	}
	if (engines.empty())
		return true;
	IDownloader::GetHttpInstance()->download(engines, 10);
	bool ok = true;
	for (IDownload* dl : engines) {
		// An engine that did not arrive does not make ok false; its state already makes
		// DownloadStart report the run as incomplete.
		if (dl->state != IDownload::STATE_FINISHED)
			continue;
		if (!CFileSystem::GetInstance()->extractEngine(dl->name, dl->version, platformToString(BuildPlatform))) {
			LOG_ERROR("Failed to extract engine %s", dl->version.c_str());
			// the download is of no use unpacked in part: the run did not complete
			dl->state = IDownload::STATE_FAILED;
			ok = false;
		}
	}
	return ok;
}

/// The queued records, each once, and the bytes they need.
std::list<IDownload*> QueuedRecords(uint64_t& outNeededBytes)
{
	std::list<IDownload*> dls;
	outNeededBytes = 0;
	for (const int id : downloads) {
		IDownload* dl = GetIDownloadByID(searchres, id);
		// A record queued twice is taken once, so its size is not counted double either.
		if (dl == nullptr || std::find(dls.begin(), dls.end(), dl) != dls.end())
			continue;
		dls.push_back(dl);
		// A size of 0 or less adds nothing to the sum.
		outNeededBytes += dl->size > 0 ? static_cast<uint64_t>(dl->size) : 0;
	}
	return dls;
}
/// The transfer setting a key names.
long* TimeoutField(DownloaderHooks::STimeouts& timeouts, CONFIG key)
{
	// Callers pass only the three time-out keys, so the default stands for
	// CONFIG_TRANSFER_TIMEOUT. The pointer leads into the caller's struct, and a change takes
	// effect only once that struct goes to SetTimeouts.
	switch (key) {
	case CONFIG_LOW_SPEED_LIMIT:
		return &timeouts.lowSpeedBytesPerSecond;
	case CONFIG_LOW_SPEED_TIME:
		return &timeouts.lowSpeedSeconds;
	default:
		return &timeouts.transferSeconds;
	}
}

} // namespace

void DownloadInit()
{
	IDownloader::Initialize();
}

void DownloadShutdown()
{
	// The records go first, while the back-ends and the file system object still exist.
	IDownloader::freeResult(searchres);
	IDownloader::Shutdown();
	CFileSystem::Shutdown();
}

// The key decides what value must point to: a C string for the write path, a bool for fetching
// dependencies, a long for the time-outs. Another type would be misread, as nothing can check it.
// Null, a negative number or an unknown key gives false and changes nothing.
bool DownloadSetConfig(CONFIG key, const void* value)
{
	if (value == nullptr)
		return false;
	switch (key) {
	case CONFIG_WRITE_PATH: {
		CFileSystem* fs = CFileSystem::GetInstance();
		fs->setWritePath(static_cast<const char*>(value));
		LOG_INFO("Free disk space: %d MB", static_cast<int>(CFileSystem::getMBsFree(fs->getTarnelDir())));
		return true;
	}
	case CONFIG_FETCH_DEPENDS:
		fetchDepends = *static_cast<const bool*>(value);
		return true;
	case CONFIG_LOW_SPEED_LIMIT:
	case CONFIG_LOW_SPEED_TIME:
	case CONFIG_TRANSFER_TIMEOUT: {
		const long number = *static_cast<const long*>(value);
		if (number < 0)
			return false;
		// Reads the whole set, changes one field and writes it back, so the other settings
		// survive.
		DownloaderHooks::STimeouts timeouts = DownloaderHooks::Timeouts();
		*TimeoutField(timeouts, key) = number;
		DownloaderHooks::SetTimeouts(timeouts);
		return true;
	}
	}
	return false;
}

// The write path comes back as a pointer to text that stays valid until the path is asked for
// again. The other settings are stored in the pointer value itself and must be cast back to a
// number, never dereferenced.
bool DownloadGetConfig(CONFIG key, const void** value)
{
	if (value == nullptr)
		return false;
	switch (key) {
	case CONFIG_WRITE_PATH:
		configWritePath = CFileSystem::GetInstance()->getTarnelDir();
		*value = configWritePath.c_str();
		return true;
	case CONFIG_FETCH_DEPENDS:
		*value = reinterpret_cast<const void*>(static_cast<intptr_t>(fetchDepends ? 1 : 0));
		return true;
	case CONFIG_LOW_SPEED_LIMIT:
	case CONFIG_LOW_SPEED_TIME:
	case CONFIG_TRANSFER_TIMEOUT: {
		DownloaderHooks::STimeouts timeouts = DownloaderHooks::Timeouts();
		*value = reinterpret_cast<const void*>(static_cast<intptr_t>(*TimeoutField(timeouts, key)));
		return true;
	}
	}
	return false;
}

int DownloadSearch(std::vector<DownloadSearchItem>& items)
{
	// Frees the earlier records and empties the queue with them, since the queued positions would
	// otherwise point at unrelated new results.
	IDownloader::freeResult(searchres);
	downloads.clear();
	if (!search(items, searchres))
		return -1;
	return static_cast<int>(searchres.size());
}

int DownloadSearch(DownloadEnum::Category category, const char* name)
{
	if (name == nullptr)
		return 0;
	std::vector<DownloadSearchItem> items{DownloadSearchItem(category, name)};
	DownloadSearch(items);
	// Counts the records held instead of passing on the -1 of the other overload, so the result is
	// never negative.
	return static_cast<int>(searchres.size());
}

bool DownloadAdd(unsigned int id)
{
	if (id >= searchres.size()) {
		LOG_ERROR("%s Invalid id %d", "DownloadAdd", static_cast<int>(id));
		return false;
	}
	downloads.push_back(static_cast<int>(id));
	return true;
}

bool DownloadAddByUrl(DownloadEnum::Category category, const char* filename, const char* url)
{
	if (filename == nullptr || url == nullptr)
		return false;
	// The record joins the results but is not queued: it gets the last position, which still has
	// to go to DownloadAdd. With three results before it, that id is 3.
	auto* dl = new IDownload(filename, url, category, IDownload::DOWNLOAD_HTTP);
	dl->addMirror(url);
	searchres.push_back(dl);
	return true;
}

bool DownloadGetInfo(int id, downloadInfo& info)
{
	const IDownload* dl = GetIDownloadByID(searchres, id);
	if (dl == nullptr)
		return false;
	// A name too long for the caller's fixed buffer is cut, leaving room for the terminator.
	const size_t length = std::min(dl->name.size(), sizeof(info.filename) - 1);
	std::memcpy(info.filename, dl->name.data(), length);
	info.filename[length] = '\0';
	info.category = dl->category;
	return true;
}

// Returns 0 when each record finished, 1 when nothing was queued, 2 when something did not
// complete, 5 for too little disk space and 6 for a missing dependency.
int DownloadStart()
{
	CFileSystem* fs = CFileSystem::GetInstance();
	const std::string dir = fs->getTarnelDir();
	const uint64_t freeMB = CFileSystem::getMBsFree(dir);
	uint64_t neededBytes = 0;
	std::list<IDownload*> dls = QueuedRecords(neededBytes);
	// Whole MiB of the downloads plus 1024 MiB kept in reserve: 300000000 bytes are 286 MiB, so
	// 1310 must be free. An empty queue still needs the reserve, so a full disk gives 5 before the
	// queue is looked at.
	const uint64_t neededMB = neededBytes / 1048576 + 1024;
	if (neededMB > freeMB) {
		LOG_ERROR("Insufficient free disk space (%llu MiB) on %s: %llu MiB needed",
		          static_cast<unsigned long long>(freeMB), dir.c_str(), static_cast<unsigned long long>(neededMB));
		return 5;
	}
	if (fetchDepends && !addDepends(dls))
		return 6;
	if (dls.empty())
		return 1;
	IDownloader::GetZarvoInstance()->download(dls, 10);
	IDownloader::GetHttpInstance()->download(dls, 1);
	// Must come before the states are judged, because a failed unpacking turns a finished record
	// into a failed one.
	const bool engines = download_engine(dls);
	const bool finished = std::all_of(dls.begin(), dls.end(),
	                                  [](const IDownload* dl) { return dl->state == IDownload::STATE_FINISHED; });
	return finished && engines ? 0 : 2;
}

void SetDownloadListener(IDownloaderProcessUpdateListener listener)
{
	IDownloader::setProcessUpdateListener(listener);
}

void SetAbortDownloads(bool value)
{
	IDownloader::SetAbortDownloads(value);
}

bool DownloadZarvoValidate(bool deleteBroken)
{
	return CFileSystem::GetInstance()->validatePool(deleteBroken);
}

bool DownloadDumpQDP(const char* path)
{
	return path != nullptr && CFileSystem::GetInstance()->dumpQDP(path);
}

bool ValidateQDP(const char* path)
{
	return path != nullptr && CFileSystem::GetInstance()->validateQDP(path);
}

void DownloadDisableLogging(bool disableLogging)
{
	LOG_DISABLE(disableLogging);
}

char* CalcHash(const char* data, int size, int type)
{
	// Only type 0, MD5, is supported. Null data is accepted with size 0 and gives the hash of
	// empty input.
	if (type != 0 || size < 0 || (data == nullptr && size > 0))
		return nullptr;
	unsigned char digest[MD5_DIGEST_LENGTH];
	MD5_CTX context;
	MD5Init(&context);
	MD5Update(&context, reinterpret_cast<const unsigned char*>(data), static_cast<size_t>(size));
	MD5Final(digest, &context);
	const std::string text = base64_encode(digest, MD5_DIGEST_LENGTH);
	// The text comes from malloc, so the caller must release it with free. The extra byte holds
	// the terminator, and null is returned when memory runs out.
	char* result = static_cast<char*>(std::malloc(text.size() + 1));
	if (result != nullptr)
		std::memcpy(result, text.c_str(), text.size() + 1);
	return result;
}
