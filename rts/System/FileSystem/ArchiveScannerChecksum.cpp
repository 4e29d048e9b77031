// Archive checksums: the per-file digests of an archive combined into one
// value, the complete checksum over an archive's dependencies and the
// comparison with the host's values.
#include "System/FileSystem/ArchiveScanner.h"

#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigVariable.h"
#include "System/Exceptions.h"
#include "System/FileSystem/ArchiveLoader.h"
#include "System/FileSystem/Archives/IArchive.h"
#include "System/FileSystem/FileFilter.h"
#include "System/FileSystem/FileSystem.h"
#include "System/Log/ILog.h"
#include "System/Platform/Watchdog.h"
#include "System/Threading/ThreadPool.h"
#include "System/Threading/ThreadSlots.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

LOG_REGISTER_SECTION_GLOBAL("Load")

CONFIG(bool, HonourHostChecksumSkip)
    .defaultValue(false)
    .description("When set, a host that sends the reserved checksum 0x80 followed by 63 zero bytes skips the "
                 "comparison of local archives with the host's. Off, every archive is compared.");

namespace {
using Digest = sha512::raw_digest;

// The value a host may send to skip the comparison; nothing computes it.
constexpr Digest SkipChecksum = [] {
	Digest d{};
	d[0] = 0x80;
	return d;
}();

char AsciiLower(char c)
{
	return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool NameLess(const std::string& a, const std::string& b)
{
	return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
		return static_cast<unsigned char>(AsciiLower(x)) < static_cast<unsigned char>(AsciiLower(y));
	});
}

void XorInto(Digest& acc, const uint8_t* bytes)
{
	for (size_t j = 0; j < acc.size(); ++j)
		acc[j] ^= bytes[j];
}

void DumpArchiveChecksum(const std::string& lcName, const Digest& checksum)
{
	// a step of a game's load: for the log, not for a player's console
	LOG_SL("Load", L_NOTICE, "[CAS::GASCB] Archive file=\"%s\" cs=\"%s\"", lcName.c_str(),
	       sha512::dump_digest(checksum).c_str());
}

bool IsZero(const Digest& d)
{
	return d == sha512::NULL_RAW_DIGEST;
}

std::atomic<bool> checksumsOnCallingThread{false};

/// for_mt, or a plain loop on the calling thread in the lobby library's way.
template <typename F> void ForEachIndex(int count, F&& f)
{
	if (!checksumsOnCallingThread.load()) {
		for_mt(0, count, std::forward<F>(f));
		return;
	}
	for (int i = 0; i < count; ++i)
		f(i);
}

using FilesInfoMap = std::unordered_map<std::string, CArchiveScanner::FileInfo>;

// One per-file entry whose digest the parallel pass may have to compute. Entries
// are nodes of the per-file table, which does not change during that pass.
struct SHashTask {
	uint32_t fid;
	CArchiveScanner::FileInfo* entry;
};

struct SListedFiles {
	/// Every counted listing, so a name listed twice is combined twice.
	std::vector<std::string> names;
	/// One per entry; a name listed twice is hashed through its first listing.
	std::vector<SHashTask> tasks;
};

// Asks every counted file's information once, in parallel: directory archives
// and pool packages fetch sizes and times from the disk on first use.
uint32_t WarmFileInfos(const IArchive& ar, const IFileFilter& ignore)
{
	std::atomic<uint32_t> counted{0};
	ForEachIndex(static_cast<int>(ar.NumFiles()), [&](int i) {
		const auto fid = static_cast<uint32_t>(i);
		if (ignore.Match(ar.FileName(fid)))
			return;
		(void)ar.FileInfo(fid);
		counted.fetch_add(1, std::memory_order_acq_rel);
	});
	return counted.load(std::memory_order_acquire);
}

// Brings the per-file table up to date with the archive's listing; a changed
// size or time drops the cached digest. Pool packages first take over what an
// earlier package learnt about the same pool file.
SListedFiles CollectFiles(const IArchive& ar, const IFileFilter& ignore, bool isPool, const FilesInfoMap& poolFilesInfo,
                          FilesInfoMap& filesInfo)
{
	const uint32_t counted = WarmFileInfos(ar, ignore);
	SListedFiles listed;
	listed.names.reserve(counted);
	listed.tasks.reserve(counted);
	filesInfo.reserve(counted);
	std::unordered_set<const CArchiveScanner::FileInfo*> claimed;
	claimed.reserve(counted);

	for (uint32_t fid = 0; fid < ar.NumFiles(); ++fid) {
		const IArchive::SFileInfo fi = ar.FileInfo(fid);
		if (ignore.Match(fi.fileName))
			continue;
		if (isPool && !poolFilesInfo.empty()) {
			if (const auto it = poolFilesInfo.find(fi.specialFileName); it != poolFilesInfo.end())
				filesInfo[fi.fileName] = it->second;
		}
		CArchiveScanner::FileInfo& entry = filesInfo[fi.fileName];
		const auto modTime = static_cast<uint32_t>(fi.modTime);
		if (entry.modTime != modTime || entry.size != fi.size) {
			entry.size = fi.size;
			entry.modTime = modTime;
			entry.checksum = sha512::NULL_RAW_DIGEST;
		}
		listed.names.push_back(fi.fileName);
		// Hashing through the index of this listing, not a lookup by name, also
		// reaches pool files listed with capital letters, which FindFile misses.
		if (claimed.insert(&entry).second)
			listed.tasks.push_back({fid, &entry});
	}
	return listed;
}

// Hashes the files without a cached digest on every pool thread; false when a
// pool file could not be read (an empty file of other kinds also hashes to
// nothing, which is not a failure).
bool HashFiles(IArchive& ar, const std::vector<SHashTask>& tasks, std::atomic<uint32_t>& numFilesHashed)
{
	std::array<std::vector<uint8_t>, ThreadPool::MaxThreadSlots> buffers;
	std::atomic<bool> unread{false};
	const bool callingThread = checksumsOnCallingThread.load();
	ForEachIndex(static_cast<int>(tasks.size()), [&](int i) {
		const SHashTask& task = tasks[static_cast<size_t>(i)];
		if (!IsZero(task.entry->checksum))
			return;
		// On the calling thread alone, buffer 0 serves every file.
		const int threadNum = callingThread ? 0 : ThreadPool::GetThreadNum();
		// Another thread's buffer would be a race: the file counts as unread instead.
		if (!ThreadPool::CheckThreadSlot(threadNum)) {
			unread.store(true, std::memory_order_release);
			return;
		}
		std::vector<uint8_t>& buffer = buffers[static_cast<size_t>(threadNum)];
		buffer.clear();
		const bool hashed = ar.CalcHash(task.fid, task.entry->checksum.data(), buffer);
		numFilesHashed.fetch_add(hashed ? 1 : 0, std::memory_order_acq_rel);
		if (!hashed)
			unread.store(true, std::memory_order_release);
	});
	return !(ar.GetType() == ARCHIVE_TYPE_QDP && unread.load(std::memory_order_acquire));
}

Digest CombineFiles(std::vector<std::string>& names, const FilesInfoMap& filesInfo)
{
	// XOR does not care about order; sorting only makes the work repeatable.
	std::stable_sort(names.begin(), names.end(), NameLess);
	Digest checksum = sha512::NULL_RAW_DIGEST;
	std::string lcName;
	Digest nameHash{};
	for (const std::string& name : names) {
		const CArchiveScanner::FileInfo& entry = filesInfo.at(name);
		lcName = name;
		std::transform(lcName.begin(), lcName.end(), lcName.begin(), AsciiLower);
		sha512::calc_digest(reinterpret_cast<const uint8_t*>(lcName.data()), lcName.size(), nameHash.data());
		XorInto(checksum, nameHash.data());
		XorInto(checksum, entry.checksum.data());
		if (!checksumsOnCallingThread.load())
			Watchdog::ClearTimer(WDT_MAIN);
	}
	return checksum;
}

// Directory-like archives keep their per-file digests between runs; they are
// only trusted while every file's size and time are known.
bool PruneDirectoryFilesInfo(const IArchive& ar, FilesInfoMap& filesInfo)
{
	for (auto it = filesInfo.begin(); it != filesInfo.end();) {
		const uint32_t fid = ar.FindFile(it->first);
		if (fid >= ar.NumFiles()) {
			it = filesInfo.erase(it);
			continue;
		}
		const IArchive::SFileInfo fi = ar.FileInfo(fid);
		if (fi.size == -1 || fi.modTime == 0) {
			filesInfo.erase(it);
			return false;
		}
		++it;
	}
	return true;
}
} // namespace

void CArchiveScanner::SetChecksumsOnCallingThread(bool onCallingThread)
{
	checksumsOnCallingThread.store(onCallingThread);
}

std::unique_ptr<IFileFilter> CArchiveScanner::CreateIgnoreFilter(IArchive* ar)
{
	std::unique_ptr<IFileFilter> ignore(IFileFilter::Create());
	ignore->AddRuleRegex("^\\..*$");

	std::vector<uint8_t> rules;
	if (ar->GetFile("tarnelignore.txt", rules) && !rules.empty())
		ignore->AddRule(std::string(rules.begin(), rules.end()));
	return ignore;
}

bool CArchiveScanner::GetArchiveChecksum(const std::string& filePath, ArchiveInfo& archiveInfo)
{
	const std::unique_ptr<IArchive> ar(CArchiveLoader::GetInstance().OpenArchive(filePath));
	if (ar == nullptr)
		return false;

	archiveInfo.checksum = sha512::NULL_RAW_DIGEST;
	const uint32_t type = ar->GetType();
	const std::unique_ptr<IFileFilter> ignore = CreateIgnoreFilter(ar.get());
	FilesInfoMap& filesInfo = archiveInfo.filesInfo;

	SListedFiles listed = CollectFiles(*ar, *ignore, type == ARCHIVE_TYPE_QDP, poolFilesInfo, filesInfo);
	const bool allRead = HashFiles(*ar, listed.tasks, numFilesHashed);
	archiveInfo.checksum = CombineFiles(listed.names, filesInfo);

	switch (type) {
	case ARCHIVE_TYPE_QDP:
		for (uint32_t fid = 0; fid < ar->NumFiles(); ++fid) {
			const IArchive::SFileInfo fi = ar->FileInfo(fid);
			if (!ignore->Match(fi.fileName))
				poolFilesInfo[fi.specialFileName] = filesInfo[fi.fileName];
		}
		filesInfo.clear();
		// A package whose pool files could not all be read stays unhashed, so
		// that a repaired download is hashed again.
		return allRead;
	case ARCHIVE_TYPE_QDZ:
	case ARCHIVE_TYPE_QD7:
		filesInfo.clear();
		return true;
	default:
		return PruneDirectoryFilesInfo(*ar, filesInfo);
	}
}

sha512::raw_digest CArchiveScanner::GetArchiveSingleChecksumBytes(const std::string& filePath)
{
	std::scoped_lock lock(scannerMutex);
	ScanArchive(filePath, true);

	std::string lcName = FileSystem::GetFilename(filePath);
	std::transform(lcName.begin(), lcName.end(), lcName.begin(), AsciiLower);
	Digest checksum = sha512::NULL_RAW_DIGEST;
	if (const auto it = archiveInfosIndex.find(lcName); it != archiveInfosIndex.end())
		checksum = archiveInfos[it->second].checksum;
	DumpArchiveChecksum(lcName, checksum);
	return checksum;
}

sha512::raw_digest CArchiveScanner::GetArchiveCompleteChecksumBytes(const std::string& name)
{
	Digest checksum = sha512::NULL_RAW_DIGEST;
	for (const std::string& used : GetAllArchivesUsedBy(name)) {
		const std::string file = ArchiveFromName(used);
		const Digest single = GetArchiveSingleChecksumBytes(GetArchivePath(file) + file);
		XorInto(checksum, single.data());
	}
	return checksum;
}

void CArchiveScanner::CheckArchive(const std::string& name, const sha512::raw_digest& serverChecksum,
                                   sha512::raw_digest& outClientChecksum)
{
	// Honouring the skip value would let any host turn the check off for
	// everyone who joins, so it takes a local decision to allow it.
	if (serverChecksum == SkipChecksum && configHandler != nullptr && configHandler->Get("HonourHostChecksumSkip"))
		return;

	outClientChecksum = GetArchiveCompleteChecksumBytes(name);
	if (outClientChecksum == serverChecksum)
		return;

	throw content_error(fmt::format(
	    "Archive {} (checksum {}) differs from the host's copy (checksum {}). This may be caused by a corrupted "
	    "download or there may even be two different versions in circulation. Make sure you and the host have "
	    "installed the chosen archive and its dependencies and consider redownloading it.",
	    name, sha512::dump_digest(outClientChecksum), sha512::dump_digest(serverChecksum)));
}
