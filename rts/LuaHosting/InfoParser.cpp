/*
 * Turns a Lua file's array of tables into InfoItem entries. Each info_parseInfo call builds its
 * own parser and gives ParseLuaEntryList a callback, through which ParseInfoItem appends to info
 * and records the key.
 */
#include "LuaHosting/InfoParser.h"

#include "LuaHosting/LuaEntryList.h"
#include "LuaHosting/LuaParser.h"
#include "LuaHosting/LuaTable.h"
#include "System/Log/ILog.h"
#include "System/StringUtil.h"

namespace {
bool IsValidInfoKey(const std::string& key)
{
	// Whitespace, ';' and '=' are refused at any position, so "my key" fails as a whole.
	return !key.empty() && key.find_first_of(" \t\n\r;=") == std::string::npos;
}

/// Appends entry index of the root when it is a valid entry with a new key.
void ParseInfoItem(const LuaTable& root, int index, std::vector<InfoItem>& info, std::set<std::string>& keys)
{
	const LuaTable entry = root.SubTable(index);
	if (!entry.IsValid()) {
		LOG_L(L_WARNING, "parseInfoItem: subtable %d invalid", index);
		return;
	}
	InfoItem item;
	item.key = entry.Get("key", std::string());
	if (!IsValidInfoKey(item.key)) {
		LOG_L(L_WARNING, "parseInfoItem: empty key or key contains bad characters");
		return;
	}
	// Comparison is in lower case: "Name" after "name" is refused, though an accepted item keeps
	// its own spelling.
	std::string lowerKey = StringToLower(item.key);
	if (keys.count(lowerKey) != 0) {
		LOG_L(L_WARNING, "parseInfoItem: key toLowerCase(%s) exists already", item.key.c_str());
		return;
	}
	item.stringValue = entry.Get("value", std::string());
	// A missing value reads as the empty default and is refused too. The key is not yet recorded,
	// so a later entry may still use it.
	if (item.stringValue.empty()) {
		LOG_L(L_WARNING, "parseInfoItem: %s: empty value", item.key.c_str());
		return;
	}
	item.desc = entry.Get("desc", std::string());
	item.valueType = InfoValueType::String;
	// Recorded only once nothing can refuse the entry any more.
	keys.insert(std::move(lowerKey));
	info.push_back(std::move(item));
}
} // namespace

void info_parseInfo(std::vector<InfoItem>& info, const std::string& fileName, const std::string& fileModes,
                    const std::string& accessModes, std::set<std::string>* infoSet)
{
	LuaParser parser(fileName, fileModes, accessModes, false, true);
	ParseLuaEntryList(parser, infoSet, [&](const LuaTable& root, int index, std::set<std::string>& keys) {
		ParseInfoItem(root, index, info, keys);
	});
}

std::vector<InfoItem> info_parseInfo(const std::string& fileName, const std::string& fileModes,
                                     const std::string& accessModes, std::set<std::string>* infoSet)
{
	std::vector<InfoItem> info;
	info_parseInfo(info, fileName, fileModes, accessModes, infoSet);
	return info;
}
