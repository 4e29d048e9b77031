/*
 * Turns a loosely written game or map name into a full one. GetGame and GetMap each try a series
 * of readings, beginning with the exact name, and the first that fits wins. The words "random" and
 * "last" come after the searches, so a real match takes precedence over them. A name that nothing
 * matches is returned unchanged, so a caller cannot tell from the result alone that the lookup
 * failed.
 */
#include "System/FileSystem/ArchiveNameResolver.h"

#include "System/Config/ConfigHandler.h"
#include "System/FileSystem/ArchiveScanner.h"
#include "System/FileSystem/DataDirLocater.h"
#include "System/FileSystem/ZarvoTags.h"
#include "System/GlobalRNG.h"
#include "System/StringUtil.h"
#include "System/UriParser.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <sstream>
#include <vector>

namespace {
/// Empty when there is no handler or the owning subsystem did not declare the key.
std::string ReadSetting(const std::string& key)
{
	if (configHandler == nullptr || !configHandler->IsSet(key))
		return "";
	return configHandler->GetString(key);
}

bool IsVersionDigit(char c)
{
	return c >= '0' && c <= '9';
}

bool IsVersionBlank(char c)
{
	return std::isspace(static_cast<unsigned char>(c)) != 0;
}

/// Magnitude of the signed 32-bit integer at text[pos], as formatted input reads it;
/// a number beyond the range counts as the range's limit instead of failing.
uint64_t ReadMagnitude(const std::string& text, size_t& pos)
{
	// VersionNumber calls this only at a digit or at a sign followed by one. Afterwards `pos`
	// stands on the first character past the digits.
	const bool negative = text[pos] == '-';
	if (text[pos] == '-' || text[pos] == '+')
		pos++;
	const uint64_t limit = negative ? 2147483648u : 2147483647u;
	uint64_t n = 0;
	// Clamping at each digit keeps `n` small enough that the next multiplication cannot overflow,
	// while the remaining digits are still consumed.
	for (; pos < text.size() && IsVersionDigit(text[pos]); pos++)
		n = std::min<uint64_t>(n * 10 + static_cast<uint64_t>(text[pos] - '0'), limit);
	return n;
}

/// Each integer of the text, in order, gives v = v * 1000 + |n| (wrapping);
/// characters that cannot start an integer are skipped.
uint64_t VersionNumber(const std::string& version)
{
	// "v1.10" gives 1, then 1 * 1000 + 10 = 1010, which ranks above "1.9" with 1009. Each further
	// number multiplies again, so "1.0.0" gives 1000000 and ranks above "2.0" with 2000.
	uint64_t v = 0;
	size_t pos = 0;
	while (pos < version.size()) {
		while (pos < version.size() && IsVersionBlank(version[pos]))
			pos++;
		if (pos >= version.size())
			break;
		// A sign without a digit after it is skipped like other text, while in "1-2" the sign
		// belongs to the second number and the result is 1002.
		const bool signedNumber =
		    (version[pos] == '-' || version[pos] == '+') && pos + 1 < version.size() && IsVersionDigit(version[pos + 1]);
		if (IsVersionDigit(version[pos]) || signedNumber)
			v = v * 1000 + ReadMagnitude(version, pos);
		else
			pos++;
	}
	return v;
}

bool IsKnownWithModType(const std::string& name, std::initializer_list<int> modTypes)
{
	if (archiveScanner == nullptr)
		return false;
	const CArchiveScanner::ArchiveData ad = archiveScanner->GetArchiveData(name);
	std::string error;
	// Data that is not valid counts as an unknown name; the error text is dropped because the
	// caller goes on to other readings.
	if (!ad.IsValid(error))
		return false;
	const int modType = ad.GetInfoValueInteger("modType");
	return std::find(modTypes.begin(), modTypes.end(), modType) != modTypes.end();
}

std::vector<std::string> MapWords(const std::string& name)
{
	std::istringstream in(StringToLower(name));
	std::vector<std::string> words;
	for (std::string word; in >> word;)
		words.push_back(word);
	return words;
}
} // namespace

bool ArchiveNameResolver::GetGameByShortName(const std::string& lazyName, std::string& outName)
{
	if (archiveScanner == nullptr)
		return false;

	const std::string wanted = StringToLower(lazyName);
	uint64_t best = 0;
	std::string bestName;
	std::string bestVersion;

	for (const CArchiveScanner::ArchiveData& game : archiveScanner->GetPrimaryMods()) {
		if (StringToLower(game.GetInfoValueString("shortName")) != wanted)
			continue;
		const std::string version = game.GetInfoValueString("version");
		const uint64_t v = VersionNumber(version);
		// Equal numbers are decided by comparing the texts: "1.2" and "v1.2" both give 1002, and
		// "v1.2" wins as the greater string. If the texts are equal too, the later game wins. A
		// version without digits gives 0 and can still be chosen, because `bestVersion` starts
		// empty.
		if (v > best || (v == best && !(bestVersion > version))) {
			bestName = game.GetInfoValueString("name");
			bestVersion = version;
			best = v;
		}
	}
	// On failure `outName` keeps its old value. A match whose name is empty counts as a failure
	// too.
	if (bestName.empty())
		return false;
	outName = bestName;
	return true;
}

std::string ArchiveNameResolver::GetGame(const std::string& lazyName)
{
	if (IsKnownWithModType(lazyName, {CArchiveScanner::ModTypeHidden, CArchiveScanner::ModTypePrimary}))
		return lazyName;

	std::string name;
	if (GetGameByShortName(lazyName, name))
		return name;

	std::string tag;
	// A tag that yields no package falls through, and the URI is finally returned as it came.
	if (ParseZarvoUri(lazyName, tag)) {
		const std::vector<std::string> dataDirs = DataDirLocater::GetInstance()->GetDataDirPaths();
		name = GetZarvoPackageFromTag(tag, dataDirs, ReadSetting("ZarvoTagResolutionOrder"));
		if (!name.empty())
			return name;
	}

	if (lazyName == "random" && archiveScanner != nullptr) {
		const std::vector<CArchiveScanner::ArchiveData> games = archiveScanner->GetPrimaryMods();
		if (!games.empty())
			return games[guRNG.NextInt(static_cast<uint32_t>(games.size()))].GetInfoValueString("name");
	}
	// This is empty when the setting is not set; the word "last" itself is not handed back.
	if (lazyName == "last")
		return ReadSetting("LastSelectedMod");
	return lazyName;
}

std::string ArchiveNameResolver::GetMap(const std::string& lazyName)
{
	if (IsKnownWithModType(lazyName, {CArchiveScanner::ModTypeMap}))
		return lazyName;

	const std::vector<std::string> maps =
	    archiveScanner != nullptr ? archiveScanner->GetMaps() : std::vector<std::string>{};
	const std::vector<std::string> words = MapWords(lazyName);

	const std::string* shortest = nullptr;
	size_t shortestLength = 1000000;
	for (const std::string& map : maps) {
		const std::string lowerMap = StringToLower(map);
		// Words match in any order and also inside longer words. An empty name has no words and so
		// matches every map.
		const bool matches = std::all_of(words.begin(), words.end(),
		                                 [&](const std::string& w) { return lowerMap.find(w) != std::string::npos; });
		// The shortest name has the least text beyond the words asked for: "delta" prefers "Delta
		// Dry" to "Delta Siege Dry". Among equal lengths the first in the list stays.
		if (matches && map.size() < shortestLength) {
			shortest = &map;
			shortestLength = map.size();
		}
	}
	if (shortest != nullptr)
		return *shortest;

	// Reached only when no map name contains "random". With no maps at all the word is returned
	// unchanged.
	if (lazyName == "random" && !maps.empty())
		return maps[guRNG.NextInt(static_cast<uint32_t>(maps.size()))];
	if (lazyName == "last")
		return ReadSetting("LastSelectedMap");
	return lazyName;
}
