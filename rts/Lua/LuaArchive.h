// The VFS functions of unsynced Lua states that ask the archive catalogue and
// the global VFS about content archives: maps, games, all archives, the ones
// mapped now, an archive's info, dependencies, replacements, checksums and
// path, package tags, and the AIs available with a game and a map. Stateless
// apart from the AI hooks; main thread. Unsynced.
#pragma once

#include "System/Info.h"

#include <string>
#include <utility>
#include <vector>

struct lua_State;

namespace LuaArchive {
/// Adds the twelve query functions to the table on top of the stack.
bool PushEntries(lua_State* L);
} // namespace LuaArchive

/// The AI lists behind VFS.GetAvailableAIs, installed by the skirmish AI interface at
/// start-up; an empty entry lists no AI. Both run while only the base archives and the
/// queried game and map are mapped.
struct SLuaArchiveAIHooks {
	/// Per Lua AI the game declares, its info items ("shortName" and "version" among them).
	std::vector<std::vector<InfoItem>> (*loadLuaAIInfoItems)() = nullptr;
	/// The installed native skirmish AIs as (short name, version), in the order of their keys.
	std::vector<std::pair<std::string, std::string>> (*skirmishAIKeys)() = nullptr;
};

extern SLuaArchiveAIHooks luaArchiveAIHooks;
