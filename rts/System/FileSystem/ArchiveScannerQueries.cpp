/*
 * Answers questions about names, paths and metadata from the scanner's in-memory catalogue, and
 * flattens an archive's dependencies into one visit order. Lookups by file name fold the name to
 * lower case and go through archiveInfosIndex to a position in archiveInfos. Lookups by versioned
 * name walk archiveInfos instead and take the first exact match. The catalogue is read under
 * scannerMutex and results are returned by value, so callers hold nothing that points into it.
 */
#include "System/Exceptions.h"
#include "System/FileSystem/ArchiveNameResolver.h"
#include "System/FileSystem/ArchiveScanner.h"
#include "System/FileSystem/FileSystem.h"
#include "System/Log/ILog.h"
#include "System/StringUtil.h"

#include <algorithm>
#include <deque>
#include <unordered_set>

namespace {
// Byte order, so capitals come first: "Zed" sorts before "alpha". Entries with equal names keep
// their catalogue order.
void sortByName(std::vector<CArchiveScanner::ArchiveData>& archives)
{
	std::stable_sort(archives.begin(), archives.end(),
	                 [](const auto& a, const auto& b) { return a.GetNameVersioned() < b.GetNameVersioned(); });
}

// The type must equal one of the listed values; they are not tested as bit flags. An entry without
// a name is refused whatever its type.
bool IsNamedWithModType(const CArchiveScanner::ArchiveData& ad, std::initializer_list<int> modTypes)
{
	if (ad.GetName().empty())
		return false;
	return std::find(modTypes.begin(), modTypes.end(), ad.GetModType()) != modTypes.end();
}

/// Puts name at the front; an older pending copy would only be skipped as
/// visited when reached, so dropping it keeps the visit order.
void PushFront(std::deque<std::string>& queue, const std::string& name)
{
	// One search is enough: the queue starts with a single name and grows only through here, so it
	// never holds a name twice.
	const auto it = std::find(queue.begin(), queue.end(), name);
	if (it != queue.end())
		queue.erase(it);
	queue.push_front(name);
}
} // namespace

// Depth-first walk from root, which comes first in the result. Throws content_error when a name or
// replacement is not in the catalogue, so a returned list is complete.
std::vector<std::string> CArchiveScanner::GetAllArchivesUsedBy(const std::string& root) const
{
	LOG_SL("ArchiveScanner", L_INFO, "GetArchives: %s", root.c_str());
	// Held for the whole walk, because ai points into archiveInfos. ArchiveFromName locks the
	// mutex again on this thread, so it has to be a recursive one.
	std::scoped_lock lock(scannerMutex);

	std::vector<std::string> visits;
	std::unordered_set<std::string> visited;
	std::deque<std::string> queue = {root};
	visits.reserve(8);

	while (!queue.empty()) {
		// The walk cannot need more pending names than there are archives; more
		// means aliases or loops that would otherwise drop dependencies unseen.
		if (queue.size() > std::max<size_t>(archiveInfos.size(), 1)) {
			// On an empty catalogue the limit is 1, so a lone root passes this check and ends in
			// the "not found" error below.
			throw content_error(
			    "Dependencies of archive \"" + root + "\" cannot be resolved: " + std::to_string(queue.size()) +
			    " pending names exceed the " + std::to_string(archiveInfos.size()) + " archives of the catalogue");
		}
		const std::string resolved = ArchiveNameResolver::GetGame(queue.front());
		queue.pop_front();

		// ArchiveFromName hands back a name it does not know, so a dependency may be given as a
		// versioned name or as an archive's file name.
		const std::string lcfn = StringToLower(ArchiveFromName(resolved));
		const auto it = archiveInfosIndex.find(lcfn);
		if (it == archiveInfosIndex.end())
			throw content_error("Dependent archive \"" + lcfn + "\" (resolved to \"" + resolved + "\") not found");

		const ArchiveInfo* ai = &archiveInfos[it->second];
		// Each hop leads to another record, so a chain longer than the catalogue loops.
		for (size_t hops = 0; !ai->replaced.empty(); hops++) {
			// Looked up without folding the case, so replaced must already be in the lower-case
			// form of the index keys.
			const auto rit = archiveInfosIndex.find(ai->replaced);
			if (rit == archiveInfosIndex.end())
				throw content_error("Replacement \"" + ai->replaced + "\" for archive \"" + resolved + "\" not found");
			// With two records replacing each other, hops 0 and 1 go there and back, and the third
			// attempt, at hops 2, throws.
			if (hops >= archiveInfos.size())
				throw content_error("Replacements of archive \"" + resolved + "\" form a loop");
			ai = &archiveInfos[rit->second];
		}

		// Visits are recorded under the final record's name, so an archive reached by file name,
		// versioned name or replacement counts once. This is also what ends a dependency cycle.
		const std::string name = ai->archiveData.GetNameVersioned();
		if (!visited.insert(name).second)
			continue;

		visits.push_back(name);
		// Each dependency goes to the front, so the last one listed is visited first: a root
		// needing A and B, where B needs C, gives root, B, C, A.
		for (const std::string& dep : ai->archiveData.GetDependencies())
			PushFront(queue, dep);
	}
	return visits;
}

// The match is case-sensitive. A miss returns the argument unchanged, so callers cannot tell it
// from a hit by the result alone.
std::string CArchiveScanner::ArchiveFromName(const std::string& versionedName) const
{
	std::scoped_lock lock(scannerMutex);
	for (const ArchiveInfo& ai : archiveInfos) {
		if (ai.archiveData.GetNameVersioned() == versionedName)
			return ai.origName;
	}
	return versionedName;
}

std::string CArchiveScanner::NameFromArchive(const std::string& archiveName) const
{
	std::scoped_lock lock(scannerMutex);
	const auto it = archiveInfosIndex.find(StringToLower(archiveName));
	if (it == archiveInfosIndex.end())
		return archiveName;
	return archiveInfos[it->second].archiveData.GetNameVersioned();
}

// An unknown archive name reaches the resolver as given. The lock is already released by then, as
// NameFromArchive takes it only for its own lookup.
std::string CArchiveScanner::GameHumanNameFromArchive(const std::string& archiveName) const
{
	return ArchiveNameResolver::GetGame(NameFromArchive(archiveName));
}

std::string CArchiveScanner::MapHumanNameFromArchive(const std::string& archiveName) const
{
	return ArchiveNameResolver::GetMap(NameFromArchive(archiveName));
}

// Accepts a name with or without directories. The checksum code puts the result directly before
// the file name, so a stored path has to end in a separator.
std::string CArchiveScanner::GetArchivePath(const std::string& archiveName) const
{
	std::scoped_lock lock(scannerMutex);
	const auto it = archiveInfosIndex.find(StringToLower(FileSystem::GetFilename(archiveName)));
	if (it == archiveInfosIndex.end())
		return "";
	return archiveInfos[it->second].path;
}

// Only a missing archive gives the argument back; a matching one returns its "mapfile" value,
// whatever that is.
std::string CArchiveScanner::MapNameToMapFile(const std::string& versionedMapName) const
{
	std::scoped_lock lock(scannerMutex);
	for (const ArchiveInfo& ai : archiveInfos) {
		if (ai.archiveData.GetNameVersioned() == versionedMapName)
			return ai.archiveData.GetInfoValueString("mapfile");
	}
	LOG_SL("ArchiveScanner", L_WARNING, "map file of %s not found", versionedMapName.c_str());
	return versionedMapName;
}

CArchiveScanner::ArchiveData CArchiveScanner::GetArchiveData(const std::string& versionedName) const
{
	std::scoped_lock lock(scannerMutex);
	for (const ArchiveInfo& ai : archiveInfos) {
		if (ai.archiveData.GetNameVersioned() == versionedName)
			return ai.archiveData;
	}
	return {};
}

// Only the case is folded here. Unlike in GetArchivePath a directory part is not stripped, so pass
// the bare file name.
CArchiveScanner::ArchiveData CArchiveScanner::GetArchiveDataByArchive(const std::string& archive) const
{
	std::scoped_lock lock(scannerMutex);
	const auto it = archiveInfosIndex.find(StringToLower(archive));
	if (it == archiveInfosIndex.end())
		return {};
	return archiveInfos[it->second].archiveData;
}

// Names come in catalogue order, not sorted as in the mod lists.
std::vector<std::string> CArchiveScanner::GetMaps() const
{
	std::scoped_lock lock(scannerMutex);
	std::vector<std::string> maps;
	for (const ArchiveInfo& ai : archiveInfos) {
		if (IsNamedWithModType(ai.archiveData, {ModTypeMap}))
			maps.push_back(ai.archiveData.GetNameVersioned());
	}
	return maps;
}

namespace {
// Takes no lock itself: the caller must hold scannerMutex, since infos is the live catalogue.
template <typename Pred>
std::vector<CArchiveScanner::ArchiveData> CollectSorted(const std::vector<CArchiveScanner::ArchiveInfo>& infos,
                                                        Pred pick)
{
	std::vector<CArchiveScanner::ArchiveData> result;
	result.reserve(infos.size());
	for (const CArchiveScanner::ArchiveInfo& ai : infos) {
		if (!pick(ai.archiveData))
			continue;
		result.push_back(ai.archiveData);
		// Changes the copy in result, not the catalogue. The archive's own file goes first, so
		// dependencies X and Y of a.sdz become a.sdz, X, Y.
		std::vector<std::string>& deps = result.back().GetDependencies();
		deps.insert(deps.begin(), ai.origName);
	}
	sortByName(result);
	return result;
}
} // namespace

std::vector<CArchiveScanner::ArchiveData> CArchiveScanner::GetPrimaryMods() const
{
	std::scoped_lock lock(scannerMutex);
	return CollectSorted(archiveInfos, [](const ArchiveData& ad) { return IsNamedWithModType(ad, {ModTypePrimary}); });
}

std::vector<CArchiveScanner::ArchiveData> CArchiveScanner::GetAllMods() const
{
	std::scoped_lock lock(scannerMutex);
	return CollectSorted(archiveInfos, [](const ArchiveData& ad) {
		return IsNamedWithModType(ad, {ModTypeHidden, ModTypePrimary});
	});
}

// Unlike the mod lists, this one also keeps maps and entries without a name.
std::vector<CArchiveScanner::ArchiveData> CArchiveScanner::GetAllArchives() const
{
	std::scoped_lock lock(scannerMutex);
	return CollectSorted(archiveInfos, [](const ArchiveData&) { return true; });
}
