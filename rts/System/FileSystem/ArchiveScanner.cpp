/*
 * Finds the content archives below the data directories, reads their info files and keeps one
 * record per lower-case file name. ReadCache loads what earlier runs learned, then ScanAllDirs
 * builds the directory list, ScanDirs collects the archive paths and ScanArchive takes them one by
 * one. CheckCachedData decides whether a known record still fits the file; otherwise the archive
 * is opened, and the outcome is stored as a normal or a broken record. Replacements follow the
 * last archive, and the cache is written at the end. The index maps hold positions in the two
 * vectors, so a change to a vector must be matched in its map.
 */
#include "System/FileSystem/ArchiveScanner.h"

#include "System/Exceptions.h"
#include "System/FileSystem/ArchiveDirWalk.h"
#include "System/FileSystem/ArchiveLoader.h"
#include "System/FileSystem/Archives/IArchive.h"
#include "System/FileSystem/DataDirLocater.h"
#include "System/FileSystem/DataDirsAccess.h"
#include "System/FileSystem/FileSystem.h"
#include "System/FileSystem/LuaDataReader.h"
#include "System/FileSystem/ZarvoTags.h"
#include "System/Log/ILog.h"
#include "System/Platform/Watchdog.h"
#include "System/StringUtil.h"
#include "System/TimeProfiler.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>

LOG_REGISTER_SECTION_GLOBAL("ArchiveScanner")

CArchiveScanner* archiveScanner = nullptr;

std::recursive_mutex CArchiveScanner::scannerMutex;
// Static like the mutex, so it counts over all instances and Clear leaves it alone. An archive
// that cannot be opened is not counted; one rejected after reading is.
std::atomic<uint32_t> CArchiveScanner::numScannedArchives{0};

// clang-format off
const std::array<CArchiveScanner::KnownInfoTag, 12> CArchiveScanner::knownTags = {{
	{"name",        "example: Tank Battles Redux",                                       true},
	{"shortname",   "example: TBR",                                                      false},
	{"version",     "example: v2.3",                                                     false},
	{"mutator",     "example: deployment",                                               false},
	{"game",        "example: Tank Battles",                                             false},
	{"shortgame",   "example: TB",                                                       false},
	{"description", "example: Little units blowing up other little units",               false},
	{"mapfile",     "in case its a map, store location of qmf file",                     false},
	{"modtype",     "0=hidden, 1=primary, (2=unused), 3=map, 4=base, 5=menu",            true},
	{"depend",      "a table with all archives that needs to be loaded for this one",    false},
	{"replace",     "a table with archives that got replaced with this one",             false},
	{"onlyLocal",   "if true tarnel will not listen for incoming connections",           false},
}};
// clang-format on

namespace {
// Base content must never come from two places at once: mixed copies desync.
constexpr std::array<const char*, 4> BaseContentArchives = {"bitmaps.qdz", "tarnelcontent.qdz", "maphelper.qdz",
                                                            "cursors.qdz"};

// Compares exactly, so the caller passes a lower-case file name without its directory:
// "Cursors.qdz" would not match.
bool IsBaseContentArchive(const std::string& lcfn)
{
	return std::find(BaseContentArchives.begin(), BaseContentArchives.end(), lcfn) != BaseContentArchives.end();
}

bool EqualsIgnoreCase(const std::string& a, const std::string& b)
{
	return StringToLower(a) == StringToLower(b);
}
} // namespace

// Callers lower-case the key first; "Depend" as it stands would pass for an ordinary key.
bool CArchiveScanner::ArchiveData::IsReservedKey(const std::string& lowerKey)
{
	return lowerKey == "depend" || lowerKey == "replace";
}

std::string CArchiveScanner::ArchiveData::GetKeyDescription(const std::string& key)
{
	// The tag names are in mixed case themselves ("onlyLocal"), so both sides are lower-cased for
	// the comparison.
	for (const KnownInfoTag& tag : knownTags) {
		if (EqualsIgnoreCase(tag.name, key))
			return tag.desc;
	}
	return "<custom property>";
}

// The binary search works only while infoItems stays sorted by lower-case key. The pointer leads
// into that vector, so adding an item may leave it dangling.
const InfoItem* CArchiveScanner::ArchiveData::GetInfoItem(const std::string& key) const
{
	const std::string lower = StringToLower(key);
	const auto it = std::lower_bound(infoItems.begin(), infoItems.end(), lower,
	                                 [](const auto& item, const std::string& k) { return item.first < k; });
	if (it == infoItems.end() || it->first != lower)
		return nullptr;
	return &it->second;
}

// An existing item is found whatever the case of the key and keeps the spelling it was created
// with: after "modtype", a request for "modType" gives the same item. The reference holds only
// until the next item is added.
InfoItem& CArchiveScanner::ArchiveData::GetAddInfoItem(const std::string& key)
{
	const std::string lower = StringToLower(key);
	if (IsReservedKey(lower))
		throw content_error("You may not use key " + key + " in archive info, as it is reserved.");

	auto it = std::lower_bound(infoItems.begin(), infoItems.end(), lower,
	                           [](const auto& item, const std::string& k) { return item.first < k; });
	if (it != infoItems.end() && it->first == lower)
		return it->second;

	InfoItem item;
	item.key = key;
	item.valueType = InfoValueType::Integer;
	item.value.intValue = 0;
	// Inserting at the position the search gave keeps the vector sorted, which both lookups depend
	// on.
	it = infoItems.emplace(it, lower, std::move(item));
	return it->second;
}

// Like the other setters, it creates the item or overwrites it together with its type. The typed
// getters check that type, so setting a key with another type changes which getter sees the value.
void CArchiveScanner::ArchiveData::SetInfoItemValueString(const std::string& key, const std::string& value)
{
	InfoItem& item = GetAddInfoItem(key);
	item.valueType = InfoValueType::String;
	item.stringValue = value;
}

void CArchiveScanner::ArchiveData::SetInfoItemValueInteger(const std::string& key, int value)
{
	InfoItem& item = GetAddInfoItem(key);
	item.valueType = InfoValueType::Integer;
	item.value.intValue = value;
}

void CArchiveScanner::ArchiveData::SetInfoItemValueFloat(const std::string& key, float value)
{
	InfoItem& item = GetAddInfoItem(key);
	item.valueType = InfoValueType::Float;
	item.value.floatValue = value;
}

void CArchiveScanner::ArchiveData::SetInfoItemValueBool(const std::string& key, bool value)
{
	InfoItem& item = GetAddInfoItem(key);
	item.valueType = InfoValueType::Bool;
	item.value.boolValue = value;
}

std::string CArchiveScanner::ArchiveData::GetInfoValueString(const std::string& key) const
{
	const InfoItem* item = GetInfoItem(key);
	if (item == nullptr)
		return "";
	if (item->valueType == InfoValueType::String)
		return item->stringValue;
	return item->GetValueAsString(true);
}

// There is no conversion between types: a number stored as a float reads as 0 here. That is why
// the constructor stores "modtype" as an integer.
int CArchiveScanner::ArchiveData::GetInfoValueInteger(const std::string& key) const
{
	const InfoItem* item = GetInfoItem(key);
	return (item != nullptr && item->valueType == InfoValueType::Integer) ? item->value.intValue : 0;
}

float CArchiveScanner::ArchiveData::GetInfoValueFloat(const std::string& key) const
{
	const InfoItem* item = GetInfoItem(key);
	return (item != nullptr && item->valueType == InfoValueType::Float) ? item->value.floatValue : 0.0f;
}

bool CArchiveScanner::ArchiveData::GetInfoValueBool(const std::string& key) const
{
	const InfoItem* item = GetInfoItem(key);
	return (item != nullptr && item->valueType == InfoValueType::Bool) ? item->value.boolValue : false;
}

// Each item's key keeps its original spelling. The description is put into the copy only, looked
// up by the lower-case key.
std::vector<InfoItem> CArchiveScanner::ArchiveData::GetInfoItems() const
{
	std::vector<InfoItem> items;
	items.reserve(infoItems.size());
	for (const auto& [lowerKey, item] : infoItems) {
		items.push_back(item);
		items.back().desc = GetKeyDescription(lowerKey);
	}
	return items;
}

// Tests only that the required keys, "name" and "modtype", are present; neither their type nor an
// empty value matters.
bool CArchiveScanner::ArchiveData::IsValid(std::string& outError) const
{
	for (const KnownInfoTag& tag : knownTags) {
		if (!tag.required || GetInfoItem(tag.name) != nullptr)
			continue;
		outError = std::string("Missing required tag \"") + tag.name + "\".";
		return false;
	}
	return true;
}

// With name "Tank Battles" and version "v2.3", "name" becomes "Tank Battles v2.3" and "name_pure"
// becomes "Tank Battles". Applied again to that result it changes nothing, because the name now
// contains "v2.3" and "name_pure" is filled.
void CArchiveScanner::ArchiveData::ApplyVersionSuffix(bool fromCache)
{
	const std::string name = GetNameVersioned();
	const std::string version = GetInfoValueString("version");

	if (!version.empty()) {
		// The cache stores the suffixed name, so a rebuilt record must not grow a second suffix.
		if (name.find(version) == std::string::npos) {
			SetInfoItemValueString("name", name + " " + version);
		} else if (!fromCache) {
			LOG_L(L_WARNING, "[%s] version \"%s\" included in name \"%s\"", "ArchiveData", version.c_str(),
			      name.c_str());
		}
	}
	// Uses the copy of the name taken before the suffix was added; reading "name" again here would
	// bring the version into the pure name.
	if (GetName().empty())
		SetInfoItemValueString("name_pure", name);
}

namespace {
/// The strings at the integer keys 1, 2, ... of a sub-table, up to the first gap.
void ReadNameList(const ILuaDataTable& table, const char* key, std::vector<std::string>& names)
{
	// A list with entries at 1, 2 and 4 yields the first two names only.
	const std::unique_ptr<ILuaDataTable> list = table.SubTable(key);
	for (int i = 1; list->KeyExists(i); ++i)
		names.push_back(list->GetString(i, ""));
}
} // namespace

// Converts key by key, then reads the two lists, and adds the version last because that step needs
// both "name" and "version", whose order among the keys is not fixed. Keys that differ only in
// case share one item, and the later one wins.
CArchiveScanner::ArchiveData::ArchiveData(const ILuaDataTable& table, bool fromCache)
{
	std::vector<std::string> keys;
	if (!table.IsValid() || !table.GetKeys(keys))
		return;

	for (const std::string& key : keys) {
		const std::string lower = StringToLower(key);
		// Must come before the setters, since GetAddInfoItem throws for these keys.
		if (IsReservedKey(lower))
			continue;
		// The general number branch below would store a float, and GetModType would then read 0,
		// the hidden type, for every archive.
		if (lower == "modtype") {
			SetInfoItemValueInteger(key, table.GetInt(key, 0));
			continue;
		}
		switch (table.GetType(key)) {
		case ILuaDataTable::STRING:
			SetInfoItemValueString(key, table.GetString(key, ""));
			break;
		case ILuaDataTable::NUMBER:
			SetInfoItemValueFloat(key, table.GetFloat(key, 0.0f));
			break;
		case ILuaDataTable::BOOLEAN:
			SetInfoItemValueBool(key, table.GetBool(key, false));
			break;
		// Values of other kinds, such as nested tables, are dropped without an error.
		default:
			break;
		}
	}
	ReadNameList(table, "depend", dependencies);
	ReadNameList(table, "replace", replaces);
	ApplyVersionSuffix(fromCache);
}

CArchiveScanner::CArchiveScanner()
{
	Clear();
	ReadCache();
}

CArchiveScanner::CArchiveScanner(EmptyCatalogue)
{
	Clear();
}

CArchiveScanner::~CArchiveScanner()
{
	// A destructor must not throw; a failed write is logged and stays dirty.
	try {
		WriteCache();
	} catch (const std::exception& e) {
		LOG_L(L_ERROR, "[AS::%s] %s", "~CArchiveScanner", e.what());
	}
}

uint32_t CArchiveScanner::GetNumScannedArchives()
{
	return numScannedArchives.load();
}

// Emptying cachefile also turns WriteCache into a no-op until ReadCache sets the path again.
// isDirty is not touched.
void CArchiveScanner::Clear()
{
	std::scoped_lock lock(scannerMutex);
	archiveInfos.clear();
	archiveInfos.reserve(256);
	archiveInfosIndex.clear();
	archiveInfosIndex.reserve(256);
	brokenArchives.clear();
	brokenArchives.reserve(16);
	brokenArchivesIndex.clear();
	brokenArchivesIndex.reserve(16);
	poolFilesInfo.clear();
	poolFilesInfo.reserve(32768);
	cachefile.clear();
	numFilesHashed.store(0);
}

CArchiveScanner::ArchiveInfo& CArchiveScanner::GetAddArchiveInfo(const std::string& lcfn)
{
	std::scoped_lock lock(scannerMutex);
	const auto it = archiveInfosIndex.find(lcfn);
	if (it != archiveInfosIndex.end())
		return archiveInfos[it->second];

	// The size before the append is the position of the new record, so the index entry has to be
	// made first. The new record is blank; filling in origName and the rest is up to the caller.
	archiveInfosIndex.emplace(lcfn, archiveInfos.size());
	return archiveInfos.emplace_back();
}

CArchiveScanner::BrokenArchive& CArchiveScanner::GetAddBrokenArchive(const std::string& lcfn)
{
	std::scoped_lock lock(scannerMutex);
	const auto it = brokenArchivesIndex.find(lcfn);
	if (it != brokenArchivesIndex.end())
		return brokenArchives[it->second];

	brokenArchivesIndex.emplace(lcfn, brokenArchives.size());
	return brokenArchives.emplace_back();
}

// Fills the gap with the last record instead of shifting the rest: with three records, removing
// position 0 moves record 2 there, changes its index entry from 2 to 0 and leaves two records.
// Takes no lock itself; ScanArchive holds it on the way here. Positions and references taken
// earlier are no longer valid afterwards.
void CArchiveScanner::RemoveArchiveInfo(const std::string& lcfn)
{
	const auto it = archiveInfosIndex.find(lcfn);
	if (it == archiveInfosIndex.end())
		return;

	// Copied out before the erase, which invalidates the iterator.
	const size_t pos = it->second;
	const size_t last = archiveInfos.size() - 1;
	archiveInfosIndex.erase(it);

	if (pos != last) {
		// The moved record's key is not always its lower-cased origName (records
		// filled by hand), so find its entry by position.
		for (auto& entry : archiveInfosIndex) {
			if (entry.second == last) {
				entry.second = pos;
				break;
			}
		}
		archiveInfos[pos] = std::move(archiveInfos[last]);
	}
	archiveInfos.pop_back();
}

// True means "do not scan", which covers more than a current record: a known broken archive, a
// replaced one and a second file of the same name also end here. On false a stale record may
// already have been removed, so the caller has to go on and scan.
bool CArchiveScanner::CheckCachedData(const std::string& fullName, uint32_t& outModified, bool doChecksum)
{
	// In-memory archives have no file time to compare.
	if (FileSystem::GetExtensionLowerCase(fullName) == "qva") {
		// Time 0 and false make ScanArchive read an in-memory archive anew on each call.
		outModified = 0;
		return false;
	}

	outModified = FileSystem::GetFileModificationTime(fullName);
	if (outModified == 0)
		return false;

	const std::string lcfn = StringToLower(FileSystem::GetFilename(fullName));
	const std::string dir = FileSystem::GetDirectory(fullName);

	// A broken archive with the same time and directory is not tried again. Once the file changes
	// or moves, the test fails and it gets a new scan.
	const auto bit = brokenArchivesIndex.find(lcfn);
	if (bit != brokenArchivesIndex.end()) {
		BrokenArchive& ba = brokenArchives[bit->second];
		if (ba.modified == outModified && ba.path == dir) {
			ba.updated = true;
			return true;
		}
	}

	const auto ait = archiveInfosIndex.find(lcfn);
	if (ait == archiveInfosIndex.end())
		return false;

	ArchiveInfo& ai = archiveInfos[ait->second];
	// A replaced archive is never scanned; the replace pass rebuilds its placeholder.
	if (!ai.replaced.empty())
		return true;

	// For a directory archive the time of the info file inside is compared too, because editing
	// that file need not change the time of the directory.
	const bool current = ai.modified == outModified && ai.path == dir &&
	                     (ai.archiveDataPath.empty() ||
	                      FileSystem::GetFileModificationTime(ai.archiveDataPath) == ai.modifiedArchiveData);
	if (current) {
		ai.updated = true;
		// Computes a checksum that an earlier scan left out, and marks the catalogue dirty so that
		// the new digest reaches the cache file.
		if (doChecksum && !ai.hashed) {
			ai.hashed = GetArchiveChecksum(fullName, ai);
			isDirty = isDirty || ai.hashed;
		}
		return true;
	}

	// The record comes from the cache and no longer fits the file, which has changed or lies
	// elsewhere. It is dropped so that the scan can build a new one.
	if (!ai.updated) {
		RemoveArchiveInfo(lcfn);
		return false;
	}

	// A record already marked as updated is kept and the file at hand ignored, so the order in
	// which archives are scanned decides between files of the same name.
	LOG_L(L_ERROR, "[AS::%s] found a \"%s\" already in \"%s\", ignoring.", "CheckCachedData", fullName.c_str(),
	      (ai.path + ai.origName).c_str());
	// The exception leaves through ScanArchive and ScanDirs, so no replacements are applied and
	// ScanAllDirs does not reach its cache write.
	if (IsBaseContentArchive(lcfn)) {
		throw user_error("duplicate base content detected:\n\t" + ai.path + "\n\t" + dir +
		                 "\nPlease fix your configuration/installation as this can cause desyncs!");
	}
	return true;
}

namespace {
// clang-format off
const std::array<std::pair<const char*, int>, 8> MetaFileClasses = {{
	{"mapinfo.lua", 1}, {"modinfo.lua", 1}, {"modoptions.lua", 2}, {"engineoptions.lua", 2},
	{"validmaps.lua", 2}, {"luaai.lua", 2}, {"armor.txt", 2}, {"tarnelignore.txt", 2},
}};
const std::array<std::pair<const char*, int>, 5> MetaDirClasses = {{
	{"sidepics/", 2}, {"gamedata/", 2}, {"units/", 2}, {"features/", 2}, {"weapons/", 2},
}};
// clang-format on

void AddUniqueDependency(std::vector<std::string>& deps, const char* name)
{
	// A linear search that keeps the declared order; a name the archive lists itself is not added
	// twice.
	if (std::find(deps.begin(), deps.end(), name) == deps.end())
		deps.emplace_back(name);
}

/// The archive's file, or null; a kind whose opening throws (a pool descriptor
/// or directory that cannot be read) counts as not openable.
std::unique_ptr<IArchive> OpenForScan(const std::string& fullName)
{
	try {
		std::unique_ptr<IArchive> ar(CArchiveLoader::GetInstance().OpenArchive(fullName));
		if (ar != nullptr && ar->IsOpen())
			return ar;
	} catch (const std::exception& e) {
		LOG_L(L_WARNING, "[AS::%s] \"%s\": %s", "ScanArchive", fullName.c_str(), e.what());
	}
	return nullptr;
}
} // namespace

void CArchiveScanner::ReadCache()
{
	std::scoped_lock lock(scannerMutex);
	Clear();

	const std::string cacheDir = FileSystem::EnsurePathSepAtEnd(FileSystem::GetCacheDir());
	char name[32];
	std::snprintf(name, sizeof(name), "ArchiveCache%i.lua", 22);
	cachefile = cacheDir + name;

	if (!FileSystem::FileExists(cachefile)) {
		// Tries the newest older version first and stops at the first that can be read. Its info
		// is kept, which spares opening unchanged archives again.
		for (const int oldVersion : {21, 20, 19}) {
			std::snprintf(name, sizeof(name), "ArchiveCache%i.lua", oldVersion);
			if (!ReadCacheData(cacheDir + name, true))
				continue;
			// Older files computed checksums and broken reasons differently.
			brokenArchives.clear();
			brokenArchivesIndex.clear();
			// With hashed false and the per-file digests gone, no old digest can pass for a
			// current one; checksums are computed again when asked for.
			for (ArchiveInfo& ai : archiveInfos) {
				ai.checksum = sha512::NULL_RAW_DIGEST;
				ai.hashed = false;
				ai.filesInfo.clear();
			}
			poolFilesInfo.clear();
			isDirty = true;
			break;
		}
	}
	// Carries the flag across the second read, so the need to save converted records does not
	// depend on what that read does to isDirty.
	const bool wasDirty = isDirty;
	ReadCacheData(cachefile, false);
	isDirty = isDirty || wasDirty;
	ScanAllDirs();
}

// Writing first saves what ReadCache is about to clear. The lock is held over both steps, so no
// other thread that takes it sees the catalogue half filled.
void CArchiveScanner::Reload()
{
	std::scoped_lock lock(scannerMutex);
	WriteCache();
	ReadCache();
}

void CArchiveScanner::WriteCache()
{
	std::scoped_lock lock(scannerMutex);
	// A catalogue that never read a cache (an empty one) has no file to write.
	if (isDirty && !cachefile.empty())
		WriteCacheData(cachefile);
}

void CArchiveScanner::ScanAllDirs()
{
	std::scoped_lock lock(scannerMutex);
	const DataDirLocater* locater = DataDirLocater::GetInstance();
	const std::vector<std::string> paths = locater->GetDataDirPaths();
	const std::vector<std::string> roots = locater->GetDataDirRoots();

	std::vector<std::string> scanDirs;
	scanDirs.reserve(paths.size() * roots.size());
	// Goes backwards because the walk puts its finds at the front of the list, so what is walked
	// last is scanned first. With data directories A and B, B is walked before A, the archives of
	// A then lead the list, and A's copy wins over a file of the same name in B.
	for (auto it = paths.rbegin(); it != paths.rend(); ++it) {
		for (const std::string& root : roots) {
			if (!root.empty())
				scanDirs.push_back(*it + root);
		}
	}

	const ScopedOnceTimer timer("CArchiveScanner::ScanAllDirs", "[%s][%s] %ims");
	ScanDirs(scanDirs);
	WriteCache();
}

void CArchiveScanner::ScanDirs(const std::vector<std::string>& dirs)
{
	std::scoped_lock lock(scannerMutex);
	// Set even if no archive turns out to be new: a deleted archive gives no sign of its own, and
	// its record is dropped only by a cache write, which needs the flag.
	isDirty = true;

	// One walk for every root, so that nothing is found twice through links between them.
	CArchiveDirWalk walk(dirs, DataDirLocater::GetInstance()->GetDataDirPaths());
	std::deque<std::string> found;
	for (const std::string& dir : dirs) {
		if (!FileSystem::DirExists(dir))
			continue;
		LOG_L(L_NOTICE, "Scanning: %s", dir.c_str());
		walk.Walk(dir, found);
	}
	for (const std::string& archive : found) {
		ScanArchive(archive, false);
		// Cleared after each archive, since the whole scan takes longer the more archives there
		// are.
		Watchdog::ClearTimer(static_cast<const Threading::NativeThreadId*>(nullptr));
	}
	// Has to wait for the last archive: a replaced archive may be found before or after the one
	// that replaces it.
	ApplyReplacements();
}

void CArchiveScanner::ApplyReplacements()
{
	// By position over the records present now: placeholders appended below may
	// move the vector, so nothing holds a reference across GetAddArchiveInfo.
	const size_t count = archiveInfos.size();
	for (size_t i = 0; i < count; ++i) {
		// A copy, because GetAddArchiveInfo below may move the records while this loop still runs.
		const std::vector<std::string> replaces = archiveInfos[i].archiveData.GetReplaces();
		const std::string replacer = StringToLower(archiveInfos[i].origName);
		for (const std::string& replaced : replaces) {
			const std::string lcReplaced = StringToLower(replaced);
			// An archive that retired itself would vanish from every list.
			if (lcReplaced == replacer)
				continue;
			if (IsBaseContentArchive(lcReplaced)) {
				LOG_L(L_WARNING, "[AS::%s] \"%s\" may not replace the base content archive \"%s\"", "ScanDirs",
				      archiveInfos[i].origName.c_str(), replaced.c_str());
				continue;
			}
			// If "New.qdz" declares that it replaces "Old.qdz", the record "old.qdz" is created
			// or, when that file was scanned, stripped of its path and info. It then carries
			// "new.qdz" in replaced.
			ArchiveInfo& placeholder = GetAddArchiveInfo(lcReplaced);
			placeholder.path.clear();
			placeholder.origName = replaced;
			placeholder.modified = 1;
			placeholder.archiveData = ArchiveData();
			// Marks the placeholder as confirmed; the cache write drops records without this mark.
			placeholder.updated = true;
			placeholder.replaced = replacer;
		}
	}
}

void CArchiveScanner::ScanDir(const std::string& startDir, std::deque<std::string>& found)
{
	CArchiveDirWalk({startDir}, DataDirLocater::GetInstance()->GetDataDirPaths()).Walk(startDir, found);
}

// The time and directory stored here are what CheckCachedData compares later to skip the archive
// until it changes. A second failure overwrites the earlier reason.
void CArchiveScanner::AddBroken(const std::string& lcfn, const std::string& dir, uint32_t modified,
                                const std::string& problem)
{
	BrokenArchive& ba = GetAddBrokenArchive(lcfn);
	ba.name = lcfn;
	ba.path = dir;
	ba.modified = modified;
	ba.updated = true;
	ba.problem = problem;
}

// Builds the record in a local variable and stores it only at the end, so an archive that fails on
// the way leaves no half-filled entry.
void CArchiveScanner::ScanArchive(const std::string& fullName, bool doChecksum)
{
	std::scoped_lock lock(scannerMutex);
	uint32_t modified = 0;
	if (CheckCachedData(fullName, modified, doChecksum))
		return;

	isDirty = true;
	const std::string fileName = FileSystem::GetFilename(fullName);
	const std::string dir = FileSystem::GetDirectory(fullName);
	const std::string lcfn = StringToLower(fileName);

	const std::unique_ptr<IArchive> ar = OpenForScan(fullName);
	if (ar == nullptr) {
		LOG_L(L_WARNING, "[AS::%s] unable to open archive \"%s\"", "ScanArchive", fullName.c_str());
		AddBroken(lcfn, dir, modified, "Unable to open archive");
		return;
	}

	// FindFile gives an index, and one not below NumFiles means that the file is absent.
	const bool hasModinfo = ar->FindFile("modinfo.lua") < ar->NumFiles();
	const bool hasMapinfo = ar->FindFile("mapinfo.lua") < ar->NumFiles();
	const bool isVirtual = ar->GetType() == ARCHIVE_TYPE_QVA;

	ArchiveInfo ai;
	std::string error;
	std::string mapfile;
	std::string infoMapFile;
	std::string infoFile;
	bool runaway = false;

	// "mapinfo.lua" comes first, so an archive with both info files counts as a map. If the file
	// cannot be executed the info stays empty, and the search below still supplies a map file and,
	// from it, a name.
	if (hasMapinfo) {
		infoFile = "mapinfo.lua";
		ReadInfoFile(ar.get(), infoFile, ai, error, runaway);
		infoMapFile = ai.archiveData.GetInfoValueString("mapFile");
		// Without the key the archive's file list has to be searched for the map file.
		if (infoMapFile.empty()) {
			if (!isVirtual) {
				LOG_L(L_WARNING, "[AS::%s] set the 'mapfile' key in mapinfo.lua of archive \"%s\" for faster loading!",
				      "ScanArchive", fullName.c_str());
			}
			mapfile = SearchMapFile(ar.get(), error);
		}
	} else if (hasModinfo) {
		infoFile = "modinfo.lua";
		ReadInfoFile(ar.get(), infoFile, ai, error, runaway);
	} else {
		mapfile = SearchMapFile(ar.get(), error);
	}

	// An info file that never ends would stall every later start as well.
	if (runaway || !CheckCompression(ar.get(), fullName, error)) {
		LOG_L(L_WARNING, "[AS::%s] failed to scan \"%s\" (%s)", "ScanArchive", fullName.c_str(), error.c_str());
		AddBroken(lcfn, dir, modified, error);
		numScannedArchives.fetch_add(1);
		return;
	}

	ArchiveData& ad = ai.archiveData;
	// A map file alone is enough: an archive without any info file but with a "qmf" file becomes a
	// map named after that file.
	if (hasMapinfo || !mapfile.empty()) {
		if (ad.GetName().empty()) {
			const std::string base = FileSystem::GetBasename(mapfile);
			ad.SetInfoItemValueString("name_pure", base);
			ad.SetInfoItemValueString("name", base);
		}
		if (infoMapFile.empty())
			ad.SetInfoItemValueString("mapfile", mapfile);
		AddUniqueDependency(ad.GetDependencies(), "Map Helper v1");
		// Overrides any type that "mapinfo.lua" declared. The key finds the item whatever its
		// spelling there.
		ad.SetInfoItemValueInteger("modType", ModTypeMap);
		LOG_SL("ArchiveScanner", L_INFO, "Found new map: %s", ad.GetNameVersioned().c_str());
	} else if (!hasModinfo) {
		// The archive is still stored, with empty info, so it is not opened again at every start.
		LOG_SL("ArchiveScanner", L_INFO, "missing modinfo.lua/mapinfo.lua");
	} else {
		// Types 2, 3 and 4 get no added dependency. A missing or unreadable type reads as 0 and is
		// treated as hidden.
		const int modType = ad.GetModType();
		if (modType == ModTypeHidden || modType == ModTypePrimary || modType == ModTypeMenu)
			AddUniqueDependency(ad.GetDependencies(), "Tarnel content v1");
		LOG_SL("ArchiveScanner", L_INFO, "Found new game: %s", ad.GetNameVersioned().c_str());
	}

	ai.path = dir;
	ai.modified = modified;
	// Remembers the info file's own time for the comparison in CheckCachedData. The path uses the
	// name as the archive lists it, since a case-sensitive file system would not find another
	// spelling.
	if (ar->GetType() == ARCHIVE_TYPE_QDD && !infoFile.empty()) {
		ai.archiveDataPath = ar->GetArchiveFile() + "/" + ar->FileName(ar->FindFile(infoFile));
		ai.modifiedArchiveData = FileSystem::GetFileModificationTime(ai.archiveDataPath);
	}
	ai.origName = fileName;
	ai.updated = true;
	ai.hashed = doChecksum && GetArchiveChecksum(fullName, ai);

	// A record can still exist here, for example that of an in-memory archive, which is scanned
	// each time. Overwriting it in place keeps its index entry valid and avoids a duplicate.
	if (const auto it = archiveInfosIndex.find(lcfn); it != archiveInfosIndex.end()) {
		archiveInfos[it->second] = std::move(ai);
	} else {
		archiveInfosIndex.emplace(lcfn, archiveInfos.size());
		archiveInfos.push_back(std::move(ai));
	}
	numScannedArchives.fetch_add(1);
}

bool CArchiveScanner::ScanArchiveLua(IArchive* ar, const std::string& fileName, ArchiveInfo& ai, std::string& outError)
{
	bool runaway = false;
	return ReadInfoFile(ar, fileName, ai, outError, runaway);
}

// Reads the file, runs it as Lua, converts the result and checks the required keys, stopping at
// the first step that fails. Only a script that hits the instruction limit sets outRunaway, on
// which ScanArchive records the archive as broken; after other failures the scan goes on.
bool CArchiveScanner::ReadInfoFile(IArchive* ar, const std::string& fileName, ArchiveInfo& ai, std::string& outError,
                                   bool& outRunaway)
{
	outRunaway = false;
	std::vector<uint8_t> buffer;
	if (!ar->GetFile(fileName, buffer) || buffer.empty()) {
		outError = "Error reading " + fileName;
		if (ar->GetArchiveFile().find(".qdp") != std::string::npos) {
			outError +=
			    " (archive's zarvo tag: " + GetZarvoTagFromPackage(FileSystem::GetBasename(ar->GetArchiveFile())) + ")";
		}
		return false;
	}

	const std::unique_ptr<ILuaDataReader> reader =
	    LuaDataReader::FromText(std::string(buffer.begin(), buffer.end()), "Mmeb");
	if (reader == nullptr) {
		outError = "Error in " + fileName + ": no Lua data reader in this program";
		return false;
	}
	if (!reader->Execute()) {
		outError = "Error in " + fileName + ": " + reader->GetErrorLog();
		outRunaway = reader->InstructionLimitReached();
		return false;
	}

	// The new info is complete before it is assigned, so an exception leaves the record's info as
	// it was.
	try {
		ai.archiveData = ArchiveData(*reader->GetRoot(), false);
	} catch (const content_error& e) {
		outError = "Error in " + fileName + ": " + e.what();
		return false;
	}
	std::string invalid;
	// On this failure the incomplete info stays in the record, unlike after the earlier ones.
	if (!ai.archiveData.IsValid(invalid)) {
		outError = "Error in " + fileName + ": " + invalid;
		return false;
	}
	return true;
}

std::string CArchiveScanner::SearchMapFile(const IArchive* ar, std::string& /*outError*/) const
{
	for (uint32_t fid = 0; fid < ar->NumFiles(); ++fid) {
		const std::string& name = ar->FileName(fid);
		if (FileSystem::GetExtensionLowerCase(name) == "qmf")
			return name;
	}
	return "";
}

// In a solid archive, reaching one file can mean unpacking those before it. An expensive
// "modinfo.lua" gives false, while an expensive "units/tank.lua" only logs a warning and the
// result stays true.
bool CArchiveScanner::CheckCompression(const IArchive* ar, const std::string& fullName, std::string& outError)
{
	if (!ar->CheckForSolid())
		return true;

	for (uint32_t fid = 0; fid < ar->NumFiles(); ++fid) {
		if (ar->HasLowReadingCost(fid))
			continue;
		const std::string& name = ar->FileName(fid);
		switch (GetMetaFileClass(StringToLower(name))) {
		case 1:
			// Appends, because the string may already hold the reason why the info file could not
			// be read.
			outError += "reading primary meta-file " + name + " too expensive; ";
			outError += "please repack this archive with non-solid compression";
			return false;
		case 2:
			LOG_SL("ArchiveScanner", L_WARNING, "Archive %s: reading secondary meta-file %s too expensive",
			       fullName.c_str(), name.c_str());
			break;
		default:
			break;
		}
	}
	return true;
}

// Compares the whole path, not just the file name: "ModInfo.lua" gives 1, "Units/Tank.lua" gives 2
// through its directory prefix, and "maps/mapinfo.lua" gives 0.
int CArchiveScanner::GetMetaFileClass(const std::string& filePath)
{
	const std::string lower = StringToLower(filePath);
	for (const auto& [name, cls] : MetaFileClasses) {
		if (lower == name)
			return cls;
	}
	for (const auto& [prefix, cls] : MetaDirClasses) {
		if (StringStartsWith(lower, prefix))
			return cls;
	}
	return 0;
}
