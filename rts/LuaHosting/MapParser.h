// Runs a map's Lua configuration ("mapinfo.lua" of the map archive, else the
// map helper's "maphelper/mapinfo.lua" of the base content) with a small
// environment describing the map file, and answers questions about the table
// it returns. Built, used and destroyed by one owner on one thread; holds its
// own Lua state. Unsynced reads of map content, shared with the lobby library.
#pragma once

#include "System/FileSystem/FileSystem.h"

#include <memory>
#include <string>

class LuaParser;
class LuaTable;
struct float3;

class MapParser {
public:
	/// Chooses, sets up and runs the configuration of the map file at `mapFileName` (a VFS
	/// path). Never throws for bad content: the parser is then invalid and the error log says why.
	explicit MapParser(const std::string& mapFileName);
	~MapParser();
	MapParser(const MapParser&) = delete;
	MapParser& operator=(const MapParser&) = delete;

	/// The legacy configuration name: "dir/name.qmd" for "dir/name.qmf" (extension in any
	/// case); any other path unchanged.
	/// Inline so the lobby library's option reader shares it without linking the map code.
	static std::string GetMapConfigName(const std::string& mapFileName)
	{
		if (FileSystem::GetExtensionLowerCase(mapFileName) != "qmf")
			return mapFileName;
		return FileSystem::GetDirectory(mapFileName) + FileSystem::GetBasename(mapFileName) + ".qmd";
	}

	/// Sets pos.x and pos.z from the team's "startPos" table (each kept where the table lacks
	/// it; y never changes). False, with the error log set, when the team has no start position.
	bool GetStartPos(int team, float3& pos);

	/// Clears the error log; the configuration's root table (every key lower-cased), which
	/// answers every default when the parser is invalid.
	LuaTable GetRoot();
	bool IsValid() const;
	const std::string& GetErrorLog() const { return errorLog; }

private:
	std::unique_ptr<LuaParser> parser;
	std::string errorLog;
};
