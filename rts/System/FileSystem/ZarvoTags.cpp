/*
 * Finds the version lists in the data directories and scans them line by line, either for a tag to
 * give an archive name or for a package to give its tag. Each public lookup first builds a list of
 * files, from the directories passed in or from the process's own, and then hands it to the shared
 * PackageFromTag or TagFromPackage. Both read the lists through GetZarvoEntry, which parses a line
 * and lets a predicate decide. The order of the file list matters, since it settles ties between
 * tags and decides which package match comes first.
 */
#include "System/FileSystem/ZarvoTags.h"

#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigVariable.h"
#include "System/FileSystem/DataDirsAccess.h"
#include "System/FileSystem/FileSystem.h"
#include "System/Log/ILog.h"
#include "System/ZlibUtil.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <optional>

CONFIG(std::string, ZarvoTagResolutionOrder)
    .defaultValue("")
    .description("';' separated list of domains, preference order for resolving package from zarvo tags");

namespace {
struct SListFile {
	std::string fullPath;
	std::string relPath; // relative to its data directory, e.g. "zarvo/host/repo/versions.gz"
};

// DOMAIN of "zarvo/DOMAIN/REPOSITORY/versions.gz": the directory two levels above the file.
std::string DomainOf(const std::string& relPath)
{
	// For "zarvo/host/repo/versions.gz" the parts are "zarvo", "host" and "repo", so the second
	// from the end is "host". The file name has no slash after it and is never added.
	std::vector<std::string> parts;
	size_t begin = 0;
	for (size_t end; (end = relPath.find('/', begin)) != std::string::npos; begin = end + 1)
		parts.push_back(relPath.substr(begin, end - begin));
	// parts holds the directories: "zarvo", DOMAIN, REPOSITORY.
	return parts.size() >= 3 ? parts[parts.size() - 2] : std::string();
}

// Every list below "zarvo" in every data directory, lowest priority first (as the
// data-directory search lists them), each paired with the first data directory
// that holds that relative path.
std::vector<SListFile> FindLists(const std::vector<std::string>& dataDirs)
{
	std::vector<std::string> rel;
	const std::string regex = FileSystem::ConvertGlobToRegex("versions.gz");
	// Reverse order because dataDirs starts with the highest priority, while callers expect the
	// lowest first.
	for (auto it = dataDirs.rbegin(); it != dataDirs.rend(); ++it) {
		if (FileSystem::DirExists(*it + "zarvo"))
			FileSystem::FindFiles(rel, *it, "zarvo/", regex, FileSystem::FIND_RECURSE);
	}
	std::vector<SListFile> lists;
	for (const std::string& r : rel) {
		const auto holder = std::find_if(dataDirs.begin(), dataDirs.end(),
		                                 [&](const std::string& d) { return FileSystem::IsReadableFile(d + r); });
		// If no directory has a readable copy, the bare relative path is kept and opening it
		// decides the outcome.
		lists.push_back({(holder != dataDirs.end() ? *holder : std::string()) + r, r});
	}
	return lists;
}

// The same search through the process's data directories.
std::vector<SListFile> FindListsInDataDirs()
{
	std::vector<SListFile> lists;
	for (std::string& rel : dataDirsAccess.FindFiles("zarvo", "versions.gz", FileSystem::FIND_RECURSE)) {
		// The full path must be located before rel is moved from in the next statement.
		std::string full = dataDirsAccess.LocateFile(rel);
		lists.push_back({std::move(full), std::move(rel)});
	}
	return lists;
}

std::string ResolutionOrderSetting()
{
	// Tools and tests may look tags up before any settings exist.
	if (configHandler == nullptr)
		return cfgdataZarvoTagResolutionOrder.defaultValue.Get();
	return configHandler->GetString("ZarvoTagResolutionOrder");
}

std::string PackageFromTag(const std::string& tag, const std::vector<SListFile>& lists,
                           const std::string& resolutionOrder)
{
	const std::vector<std::string> order = ParseZarvoTagResolutionOrder(resolutionOrder);
	// Smaller is better: listed positions, then unlisted domains, then nothing found.
	const int unlisted = static_cast<int>(order.size());
	// Larger than any real preference, so the first match is always taken and never counts as a
	// tie.
	int best = INT_MAX;
	std::string result = tag;

	for (const SListFile& list : lists) {
		ZarvoEntry entry;
		// A list without the tag and a list that cannot be opened are both passed over.
		if (!GetZarvoEntry(list.fullPath, entry, [&](const ZarvoEntry& e) { return e.tag == tag; }))
			continue;
		const auto it = std::find(order.begin(), order.end(), DomainOf(list.relPath));
		// With the order "a;b" the default domain is appended, so a ranks 0, b 1, the default 2
		// and every unlisted domain 3.
		const int pref = it != order.end() ? static_cast<int>(it - order.begin()) : unlisted;
		if (pref == best)
			LOG_L(L_WARNING, "Zarvo tag %s resolves to multiple versions with the same preference, picking from %s",
			      tag.c_str(), list.fullPath.c_str());
		// Equality also replaces the result, so among equal domains the later list wins, which is
		// the one of higher priority.
		if (pref <= best) {
			result = entry.name;
			best = pref;
		}
	}
	return result;
}

std::string TagFromPackage(const std::string& package, const std::vector<SListFile>& lists)
{
	// Domain preference plays no part here; the first list with a match ends the search.
	for (const SListFile& list : lists) {
		ZarvoEntry entry;
		if (GetZarvoEntry(list.fullPath, entry, [&](const ZarvoEntry& e) { return e.package == package; }))
			return entry.tag;
	}
	return "zarvo_tag_unknown";
}

} // namespace

ZarvoEntry::ZarvoEntry(const std::string& line)
{
	std::string* fields[] = {&tag, &package, &dependencies, &name};
	size_t pos = 0;
	for (std::string* field : fields) {
		// "a,b" sets tag and package, then pos is 4, past the size 3, and the other fields stay
		// empty. Text after a fourth comma is dropped.
		if (pos > line.size())
			break;
		const size_t comma = std::min(line.find(',', pos), line.size());
		*field = line.substr(pos, comma - pos);
		pos = comma + 1;
	}
}

const std::string& GetZarvoDefaultDomain()
{
	static const std::string domain = "repos.tarnel.net";
	return domain;
}

std::vector<std::string> ParseZarvoTagResolutionOrder(const std::string& setting)
{
	std::vector<std::string> order;
	size_t begin = 0;
	for (size_t end; (end = setting.find(';', begin)) != std::string::npos; begin = end + 1)
		order.push_back(setting.substr(begin, end - begin));
	// The piece after the last separator, or the whole setting when it has none.
	order.push_back(setting.substr(begin));
	if (std::find(order.begin(), order.end(), GetZarvoDefaultDomain()) == order.end())
		order.push_back(GetZarvoDefaultDomain());
	return order;
}

bool GetZarvoEntry(const std::string& path, ZarvoEntry& outEntry, const std::function<bool(const ZarvoEntry&)>& pred)
{
	gzFile in = zlib::OpenRegularGzFile(path);
	if (in == nullptr) {
		LOG_L(L_ERROR, "couldn't open %s", path.c_str());
		return false;
	}
	std::array<char, 4096> buf;
	while (gzgets(in, buf.data(), static_cast<int>(buf.size())) != nullptr) {
		std::string line(buf.data());
		// The length still includes the line ending, so blank lines are skipped whether they end
		// in "\n" or "\r\n".
		if (line.size() < 3)
			continue;
		if (!line.empty() && line.back() == '\n')
			line.pop_back();
		if (!line.empty() && line.back() == '\r')
			line.pop_back();
		ZarvoEntry entry(line);
		if (pred(entry)) {
			// Both ways out of the loop must close the file; outEntry is written only on a match.
			gzclose(in);
			outEntry = std::move(entry);
			return true;
		}
	}
	gzclose(in);
	return false;
}

std::string GetZarvoPackageFromTag(const std::string& tag, const std::vector<std::string>& dataDirs,
                                   const std::string& resolutionOrder)
{
	return PackageFromTag(tag, FindLists(dataDirs), resolutionOrder);
}

std::string GetZarvoTagFromPackage(const std::string& package, const std::vector<std::string>& dataDirs)
{
	return TagFromPackage(package, FindLists(dataDirs));
}

std::string GetZarvoPackageFromTag(const std::string& tag)
{
	return PackageFromTag(tag, FindListsInDataDirs(), ResolutionOrderSetting());
}

std::string GetZarvoTagFromPackage(const std::string& package)
{
	return TagFromPackage(package, FindListsInDataDirs());
}
