// The readers of option files ("ModOptions.lua", "MapOptions.lua",
// "EngineOptions.lua", "AIOptions.lua", or a Lua AI's options as text): Lua
// chunks that return an array of option tables, read and validated into Option
// records. Each call runs a game-data parser of its own; any thread that may
// read the VFS. Unsynced.
#pragma once

#include "System/Option.h"

#include <set>
#include <string>
#include <vector>

class LuaTable;

/// Appends the valid options of the file (found through fileModes; its code reads through
/// accessModes). Keys already in optionsSet are refused and accepted keys are added to it;
/// null uses a set of this call's own. A bad option is logged and skipped. Throws
/// content_error when the file does not run or returns no table.
void option_parseOptions(std::vector<Option>& options, const std::string& fileName, const std::string& fileModes,
                         const std::string& accessModes, std::set<std::string>* optionsSet = nullptr);
/// The same over Lua source text, named "<Lua-Text-Chunk>" in messages.
void option_parseOptionsLuaString(std::vector<Option>& options, const std::string& luaString,
                                  const std::string& accessModes, std::set<std::string>* optionsSet = nullptr);
/// The same for a map's options file, whose code sees a table Map with the map's name,
/// fileName, fullName and configFile. Throws user_error for an empty map name and for a map
/// whose configuration file name cannot be told, before anything is read.
void option_parseMapOptions(std::vector<Option>& options, const std::string& fileName, const std::string& mapName,
                            const std::string& fileModes, const std::string& accessModes,
                            std::set<std::string>* optionsSet = nullptr);
/// Reads entry index of root into option (which holds the initial values) and adds its key to
/// optionsSet. Throws content_error naming the fault; the set is then unchanged.
void option_parseOption(const LuaTable& root, int index, Option& option, std::set<std::string>& optionsSet);
