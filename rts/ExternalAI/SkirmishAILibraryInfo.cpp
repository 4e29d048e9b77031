/*
 * Fills the property table and the option list of one AI, either from files on disk or from a map
 * and Lua text handed over by an interface. Both ways store through SetInfo, so later lookups
 * behave alike.
 */
#include "ExternalAI/SkirmishAILibraryInfo.h"

#include "LuaHosting/InfoParser.h"
#include "LuaHosting/OptionParser.h"
#include "System/StringUtil.h"

CSkirmishAILibraryInfo::CSkirmishAILibraryInfo(const std::string& infoFile, const std::string& optionsFile)
{
	// raw modes only: an AI is described by files in a data directory, never by an archive
	std::vector<InfoItem> items = info_parseInfo(infoFile, "r", "r");
	for (InfoItem& item : items) {
		// SetInfo takes text, so the value has to be turned into stringValue first.
		info_convertToStringValue(item);
		SetInfo(item.key, item.stringValue, item.desc);
	}
	if (!optionsFile.empty())
		option_parseOptions(options, optionsFile, "r", "r");
}

CSkirmishAILibraryInfo::CSkirmishAILibraryInfo(const std::map<std::string, std::string>& info,
                                               const std::string& optionsText)
{
	for (const auto& [key, value] : info)
		SetInfo(key, value, "");
	if (!optionsText.empty())
		option_parseOptionsLuaString(options, optionsText, "r");
}

bool CSkirmishAILibraryInfo::IsLuaAI() const
{
	const std::string* value = FindInfo("isLuaAI");
	// A missing key and an empty value both count as no.
	return value != nullptr && !value->empty() && StringToBool(*value);
}
