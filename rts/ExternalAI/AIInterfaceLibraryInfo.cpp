#include "ExternalAI/AIInterfaceLibraryInfo.h"

#include "LuaHosting/InfoParser.h"
#include "System/StringUtil.h"

#include <vector>

CAIInterfaceLibraryInfo::CAIInterfaceLibraryInfo(const std::string& interfaceInfoFile)
{
	// raw modes only: an interface is described by a file in a data directory, never by an archive
	std::vector<InfoItem> items = info_parseInfo(interfaceInfoFile, "r", "r");
	for (InfoItem& item : items) {
		info_convertToStringValue(item);
		SetInfo(item.key, item.stringValue, item.desc);
	}
}

bool CAIInterfaceLibraryInfo::IsLookupSupported() const
{
	const std::string& value = GetInfo("supportsLookup");
	return !value.empty() && StringToBool(value);
}
