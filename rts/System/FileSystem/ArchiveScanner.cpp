#include "System/FileSystem/ArchiveScanner.h"

#include "System/Exceptions.h"
#include "System/FileSystem/FileSystem.h"
#include "System/Log/ILog.h"
#include "System/StringUtil.h"

#include <algorithm>
#include <array>
#include <cctype>

LOG_REGISTER_SECTION_GLOBAL("ArchiveScanner")

CArchiveScanner* archiveScanner = nullptr;

std::recursive_mutex CArchiveScanner::scannerMutex;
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

bool EqualsIgnoreCase(const std::string& a, const std::string& b)
{
	return StringToLower(a) == StringToLower(b);
}
} // namespace

bool CArchiveScanner::ArchiveData::IsReservedKey(const std::string& lowerKey)
{
	return lowerKey == "depend" || lowerKey == "replace";
}

std::string CArchiveScanner::ArchiveData::GetKeyDescription(const std::string& key)
{
	for (const KnownInfoTag& tag : knownTags) {
		if (EqualsIgnoreCase(tag.name, key))
			return tag.desc;
	}
	return "<custom property>";
}

const InfoItem* CArchiveScanner::ArchiveData::GetInfoItem(const std::string& key) const
{
	const std::string lower = StringToLower(key);
	const auto it = std::lower_bound(infoItems.begin(), infoItems.end(), lower,
	                                 [](const auto& item, const std::string& k) { return item.first < k; });
	if (it == infoItems.end() || it->first != lower)
		return nullptr;
	return &it->second;
}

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
	it = infoItems.emplace(it, lower, std::move(item));
	return it->second;
}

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
	if (GetName().empty())
		SetInfoItemValueString("name_pure", name);
}

CArchiveScanner::CArchiveScanner()
{
	Clear();
}

CArchiveScanner::~CArchiveScanner() = default;

uint32_t CArchiveScanner::GetNumScannedArchives()
{
	return numScannedArchives.load();
}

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

void CArchiveScanner::RemoveArchiveInfo(const std::string& lcfn)
{
	const auto it = archiveInfosIndex.find(lcfn);
	if (it == archiveInfosIndex.end())
		return;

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

bool CArchiveScanner::CheckCachedData(const std::string& fullName, uint32_t& outModified, bool doChecksum)
{
	// In-memory archives have no file time to compare.
	if (FileSystem::GetExtensionLowerCase(fullName) == "qva")
		return false;

	outModified = FileSystem::GetFileModificationTime(fullName);
	if (outModified == 0)
		return false;

	const std::string lcfn = StringToLower(FileSystem::GetFilename(fullName));
	const std::string dir = FileSystem::GetDirectory(fullName);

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

	const bool current = ai.modified == outModified && ai.path == dir &&
	                     (ai.archiveDataPath.empty() ||
	                      FileSystem::GetFileModificationTime(ai.archiveDataPath) == ai.modifiedArchiveData);
	if (current) {
		ai.updated = true;
		if (doChecksum && !ai.hashed) {
			ai.hashed = GetArchiveChecksum(fullName, ai);
			isDirty = isDirty || ai.hashed;
		}
		return true;
	}

	if (!ai.updated) {
		RemoveArchiveInfo(lcfn);
		return false;
	}

	LOG_L(L_ERROR, "[AS::%s] found a \"%s\" already in \"%s\", ignoring.", "CheckCachedData", fullName.c_str(),
	      (ai.path + ai.origName).c_str());
	if (std::find(BaseContentArchives.begin(), BaseContentArchives.end(), lcfn) != BaseContentArchives.end()) {
		throw user_error("duplicate base content detected:\n\t" + ai.path + "\n\t" + dir +
		                 "\nPlease fix your configuration/installation as this can cause desyncs!");
	}
	return true;
}

void CArchiveScanner::ScanArchive(const std::string& fullName, bool doChecksum)
{
	std::scoped_lock lock(scannerMutex);
	uint32_t modified = 0;
	// Archives without a current record stay out of the catalogue until their
	// info files can be read; records added through GetAddArchiveInfo are served.
	(void)CheckCachedData(fullName, modified, doChecksum);
}
