// The VFS functions of unsynced Lua states that ask the archive catalogue and
// the global VFS about content archives: maps, games, all archives, the ones
// mapped now, an archive's info, dependencies, replacements, checksums and
// path, package tags, and the AIs available with a game and a map (none while
// the engine has no AI interface). Stateless; main thread. Unsynced.
#pragma once

struct lua_State;

namespace LuaArchive {
/// Adds the twelve query functions to the table on top of the stack.
bool PushEntries(lua_State* L);
} // namespace LuaArchive
