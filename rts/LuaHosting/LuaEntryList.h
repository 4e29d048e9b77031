// The walk shared by the info and option readers: a data chunk returns an array
// of entry tables whose keys must be unique across a set the caller may share
// between files. Same thread as the parser. Unsynced.
#pragma once

#include "LuaHosting/LuaParser.h"
#include "LuaHosting/LuaTable.h"
#include "System/Exceptions.h"

#include <set>
#include <string>

/// Runs the parser and calls parseEntry(root, index, keys) for index 1, 2, ... up to the
/// first missing one. keys is *keySet, or a set of this call's own when that is null.
/// Throws content_error when the chunk does not run or returns no table.
template <typename ParseEntry>
void ParseLuaEntryList(LuaParser& parser, std::set<std::string>* keySet, ParseEntry parseEntry)
{
	if (!parser.Execute())
		throw content_error("luaParser.Execute() failed: " + parser.GetErrorLog());
	const LuaTable root = parser.GetRoot();
	// Execute stands in an empty table, with a notice, for a chunk that returns none.
	if (!root.IsValid() || !parser.GetErrorLog().empty())
		throw content_error("root table invalid");

	std::set<std::string> ownKeys;
	std::set<std::string>& keys = (keySet != nullptr) ? *keySet : ownKeys;
	for (int index = 1; root.KeyExists(index); ++index)
		parseEntry(root, index, keys);
}
