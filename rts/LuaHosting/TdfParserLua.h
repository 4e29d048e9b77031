// The Lua half of the TDF parser: runs the base content's "gamedata/parse_tdf.lua"
// in a game-data parser that reads the base archives only, and converts the table
// it returns into a TdfParser section tree. Both builds of the parser install it
// as TdfParser's script runner while the program starts. Same thread as the
// TdfParser that calls it. Unsynced.
#pragma once

#include "System/TdfParser.h"

class LuaTable;

namespace TdfParserLua {
/// Sections nested deeper below the root are refused.
constexpr int MaxSectionDepth = 32;

/// Adds the table's string-keyed entries to the section, in key order: strings as they
/// are, numbers in six significant digits, booleans as "1" or "0", tables as subsections
/// (merged with one of the same lower-case name). Keys are taken as the parser leaves
/// them (lower case). Throws content_error for any other value type and for tables
/// nested deeper than MaxSectionDepth; what was converted before stays.
void ParseLuaTable(const LuaTable& table, TdfParser::TdfSection& section);
} // namespace TdfParserLua
