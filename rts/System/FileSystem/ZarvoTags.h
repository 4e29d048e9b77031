// Resolution of package tags through the package downloader's version lists
// ("zarvo/DOMAIN/REPOSITORY/versions.gz" in the data directories): tag to
// archive name and package identifier to tag. Stateless apart from the
// default-domain constant; every lookup re-reads the lists; any thread. Unsynced.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct ZarvoEntry {
	ZarvoEntry() = default;
	/// Splits a line into its four comma-separated fields; missing fields stay empty.
	explicit ZarvoEntry(const std::string& line);

	std::string tag;
	std::string package;
	std::string dependencies;
	std::string name;
};

/// The built-in domain that is always part of the resolution order.
const std::string& GetZarvoDefaultDomain();
/// The setting's domains in order, with the default domain appended when missing.
std::vector<std::string> ParseZarvoTagResolutionOrder(const std::string& setting);

/// Reads one list and stops at the first entry the predicate accepts; false when none does or it cannot be opened.
bool GetZarvoEntry(const std::string& path, ZarvoEntry& outEntry, const std::function<bool(const ZarvoEntry&)>& pred);

/// The archive name a tag resolves to, or the tag itself. dataDirs are in priority order,
/// each ending in "/"; resolutionOrder is the value of ZarvoTagResolutionOrder.
std::string GetZarvoPackageFromTag(const std::string& tag, const std::vector<std::string>& dataDirs,
                                   const std::string& resolutionOrder);
/// The tag of the first line naming the package, or "zarvo_tag_unknown".
std::string GetZarvoTagFromPackage(const std::string& package, const std::vector<std::string>& dataDirs);

/// As above, over the process's data directories and with the ZarvoTagResolutionOrder setting
/// (its default while no configuration handler exists).
std::string GetZarvoPackageFromTag(const std::string& tag);
std::string GetZarvoTagFromPackage(const std::string& package);
