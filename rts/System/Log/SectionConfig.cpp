/*
 * Builds one lower-case, comma-separated text from three sources, parses it into a map from
 * section to level and passes the registered sections found there to the log filter. The weakest
 * source is joined first, because a later entry overwrites an earlier one in the map. Names that
 * match no registered section have no effect.
 */
#include "System/Log/SectionConfig.h"

#include "System/Log/DefaultFilter.h"
#include "System/Log/ILog.h"
#include "System/Log/LogUtil.h"
#include "System/StringUtil.h"

#include <climits>
#include <cstdlib>
#include <map>
#include <string>

namespace {
constexpr std::string_view BuiltInSections = "Sound:35,VFS:30,";
constexpr std::string_view WhiteSpace = " \t\n\r";
constexpr int IgnoredLevel = 255;

std::string Trim(const std::string& text)
{
	const size_t first = text.find_first_not_of(WhiteSpace);
	if (first == std::string::npos)
		return {};
	const size_t last = text.find_last_not_of(WhiteSpace);
	return text.substr(first, last - first + 1);
}

// Reads like C's atoi, but a number out of range gives the nearest 32-bit
// limit instead of undefined behaviour.
int ParseLevel(const std::string& text)
{
	// Nothing after the colon means Notice, the same as an entry without a colon.
	if (text.empty())
		return LOG_LEVEL_NOTICE;
	const long long value = std::strtoll(text.c_str(), nullptr, 10);
	if (value > INT_MAX)
		return INT_MAX;
	if (value < INT_MIN)
		return INT_MIN;
	return static_cast<int>(value);
}

std::string ConfigText(std::string_view logSectionsSetting)
{
	std::string text(BuiltInSections);
	text += StringToLower(std::string(logSectionsSetting));
	// Keeps the last entry of the setting apart from the first one of the environment. Empty
	// pieces that this leaves are skipped by ParseConfig.
	text += ',';

	if (const char* env = std::getenv("TARNEL_LOG_SECTIONS"); env != nullptr) {
		const std::string envText = StringToLower(std::string(env));
		// "none" drops the setting as well as the built-in entries, so no section level is
		// changed.
		if (envText == "none")
			text.clear();
		else
			text += envText;
	}
	return Trim(StringToLower(std::string(text)));
}

std::map<std::string, int> ParseConfig(const std::string& text)
{
	std::map<std::string, int> levels;
	size_t start = 0;
	// A text ending in a comma leaves start equal to the size, where substr still gives an empty
	// piece; after the last piece start is size + 1.
	while (start <= text.size()) {
		size_t end = text.find(',', start);
		if (end == std::string::npos)
			end = text.size();
		const std::string piece = text.substr(start, end - start);
		start = end + 1;
		if (piece.empty())
			continue;

		const size_t colon = piece.find(':');
		if (colon == std::string::npos)
			levels[piece] = LOG_LEVEL_NOTICE;
		else
			levels[piece.substr(0, colon)] = ParseLevel(piece.substr(colon + 1));
	}
	return levels;
}
} // namespace

std::vector<SLogSectionLevel> ApplyLogSectionConfig(std::string_view logSectionsSetting)
{
	const std::map<std::string, int> levels = ParseConfig(ConfigText(logSectionsSetting));

	std::vector<SLogSectionLevel> enabled;
	const int numSections = log_filter_section_getNumRegisteredSections();
	for (int i = 0; i < numSections; ++i) {
		const char* section = log_filter_section_getRegisteredIndex(i);
		const auto it = levels.find(StringToLower(std::string(section)));
		// A later "sound:255" replaces the built-in 35 in the map, and the section then keeps the
		// level that the filter already had.
		if (it == levels.end() || it->second >= IgnoredLevel)
			continue;

		const int level = log_util_getNearestLevel(it->second);
		log_filter_section_setMinLevel(level, section);
		enabled.push_back({section, level});
	}
	return enabled;
}
