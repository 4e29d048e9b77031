/*
 * Keeps each property in a key list and three maps, so listing by index and lookup by name reach
 * the same stored values. SetInfo updates them together; the index getters go from the key list
 * into the maps, while FindInfo first turns the asked spelling into the stored one through
 * lowerKeyToKey. GetInfo is FindInfo plus a warning.
 */
#include "ExternalAI/AIInfoProperties.h"

#include "System/Log/ILog.h"
#include "System/StringUtil.h"

namespace {
// Handed out by reference when a text is absent, so it has to outlive the calls; a local string
// would dangle.
const std::string EmptyValue;
const std::string ShortNameLower = StringToLower("shortName");
const std::string VersionLower = StringToLower("version");
constexpr const char* BarredChars = "\t _#";
} // namespace

bool CAIInfoProperties::SetInfo(const std::string& key, const std::string& value, const std::string& description)
{
	const std::string lower = StringToLower(key);
	// Checked before anything is stored, so a refusal leaves the old value in place: "SHORTNAME"
	// with "My AI" is lowered, matches, and fails on the blank.
	if ((lower == ShortNameLower || lower == VersionLower) && value.find_first_of(BarredChars) != std::string::npos) {
		if (kind == Kind::Interface)
			LOG_L(L_WARNING, "AI interface property (%s or %s)\ncontains illegal characters (%s).", "shortName",
			      "version", BarredChars);
		else
			LOG_L(L_WARNING, "Skirmish AI property (%s or %s) contains illegal characters (%s).", "shortName",
			      "version", BarredChars);
		return false;
	}
	// Tested before infoValues gains the key below, or no key would ever be listed. Setting the
	// same key again keeps its index.
	if (infoValues.find(key) == infoValues.end())
		infoKeys.push_back(key);
	lowerKeyToKey[lower] = key;
	infoValues[key] = value;
	infoDescriptions[key] = description;
	return true;
}

const std::string* CAIInfoProperties::FindInfo(const std::string& key) const
{
	const auto stored = lowerKeyToKey.find(StringToLower(key));
	if (stored == lowerKeyToKey.end())
		return nullptr;
	const auto value = infoValues.find(stored->second);
	return (value != infoValues.end()) ? &value->second : nullptr;
}

const std::string& CAIInfoProperties::GetInfo(const std::string& key) const
{
	if (const std::string* value = FindInfo(key))
		return *value;
	if (kind == Kind::Interface)
		LOG_L(L_WARNING, "AI Interface property '%s' could not be found.", key.c_str());
	else
		LOG_L(L_WARNING, "Skirmish AI property '%s' could not be found.", key.c_str());
	return EmptyValue;
}

const std::string& CAIInfoProperties::GetKeyAt(size_t index) const
{
	return (index < infoKeys.size()) ? infoKeys[index] : EmptyValue;
}

const std::string& CAIInfoProperties::GetValueAt(size_t index) const
{
	if (index >= infoKeys.size())
		return EmptyValue;
	const auto it = infoValues.find(infoKeys[index]);
	return (it != infoValues.end()) ? it->second : EmptyValue;
}

const std::string& CAIInfoProperties::GetDescriptionAt(size_t index) const
{
	if (index >= infoKeys.size())
		return EmptyValue;
	const auto it = infoDescriptions.find(infoKeys[index]);
	return (it != infoDescriptions.end()) ? it->second : EmptyValue;
}
