// The reader of info files ("AIInfo.lua", "InterfaceInfo.lua"): Lua files whose
// chunk returns an array of {key = ..., value = ..., desc = ...} tables, read
// into string-typed InfoItem entries. Runs a game-data parser of its own per
// call; any thread that may read the VFS. Unsynced.
#pragma once

#include "System/Info.h"

#include <set>
#include <string>
#include <vector>

/// Appends the valid entries of the file (found through fileModes; its code reads through
/// accessModes) to info. Keys already in infoSet (lower case) are refused and the keys read
/// are added to it; null uses a set of this call's own. Bad entries are logged and skipped.
/// Throws content_error when the file does not run or returns no table.
void info_parseInfo(std::vector<InfoItem>& info, const std::string& fileName, const std::string& fileModes,
                    const std::string& accessModes, std::set<std::string>* infoSet = nullptr);
/// The same into a new vector.
std::vector<InfoItem> info_parseInfo(const std::string& fileName, const std::string& fileModes,
                                     const std::string& accessModes, std::set<std::string>* infoSet = nullptr);
