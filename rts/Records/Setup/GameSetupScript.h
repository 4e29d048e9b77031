// Reading helpers of the start-script reader: sections of the GAME section found
// by their lower-case names, values read the way the format defines (stream
// conversions in the C locale, whatever the program's locale), and a section's
// pairs in key order so every client applies them alike. Pure functions over a
// parsed text; any thread.
#pragma once

#include "System/TdfParser.h"

#include <locale>
#include <map>
#include <sstream>
#include <string>

namespace GameSetupScript {
using Section = TdfParser::TdfSection;

/// The named subsection (lower-case name), or null.
inline const Section* Sub(const Section* parent, const std::string& name)
{
	if (parent == nullptr)
		return nullptr;
	const auto it = parent->sections.find(name);
	return (it != parent->sections.end()) ? it->second.get() : nullptr;
}

/// The value of the lower-case key, or the default.
inline std::string Get(const Section* section, const std::string& key, const std::string& def = {})
{
	if (section == nullptr)
		return def;
	const auto it = section->values.find(key);
	return (it != section->values.end()) ? it->second : def;
}

inline bool Has(const Section* section, const std::string& key)
{
	return section != nullptr && section->values.find(key) != section->values.end();
}

/// Formatted stream extraction of the text in the C locale; 0 when it reads nothing.
template <typename T> T Read(const std::string& text)
{
	std::istringstream stream(text);
	stream.imbue(std::locale::classic());
	T value{};
	stream >> value;
	return value;
}

/// A number read as an integer: 0 false, any other number true, no number false.
inline bool ReadBool(const std::string& text)
{
	return Read<long long>(text) != 0;
}

/// The section's pairs in key order.
inline std::map<std::string, std::string> SortedValues(const Section& section)
{
	return std::map<std::string, std::string>(section.values.begin(), section.values.end());
}
} // namespace GameSetupScript
