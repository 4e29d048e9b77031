// What the lobby library's map functions share with its option and game
// functions: the map-file lookup by name, the scoped mounting of a map's
// archives for the length of one call, and the Lua functions offered to a
// game's "ValidMaps.lua". Same single calling thread as the whole interface.
#pragma once

#include <string>

class CVFSHandler;
struct lua_State;

namespace marovine {
/// The map file's path inside its archive. Throws std::invalid_argument
/// "Could not find a map named \"name\"" when no scanned map has that name.
std::string GetMapFile(const std::string& mapName);

/// Makes the map and its dependencies reachable through the VFS while it lives,
/// when they are not already: a temporary VFS holding only them becomes the
/// global one, and the previous one comes back at the end, on every path.
/// Does nothing while the setting MarovineAutoUnLoadMaps is off.
class ScopedMapLoader {
public:
	ScopedMapLoader(const std::string& mapName, const std::string& mapFile);
	~ScopedMapLoader();
	ScopedMapLoader(const ScopedMapLoader&) = delete;
	ScopedMapLoader& operator=(const ScopedMapLoader&) = delete;

private:
	CVFSHandler* oldHandler;
};

/// Lua: a table of the sorted map names, 1-based.
int LuaGetMapList(lua_State* L);
/// Lua: the summary of the map named by argument 1 as a table; nothing when it cannot be read.
int LuaGetMapInfo(lua_State* L);
} // namespace marovine
