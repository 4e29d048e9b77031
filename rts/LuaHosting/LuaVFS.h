// The `VFS` table of the Lua states: the part every kind of state shares (the
// VFS mode constants, packing numbers into byte strings and back, zlib
// compression, the MD5 and SHA-512 hashes), the file functions in their synced
// and unsynced forms, and the unsynced-only functions (absolute paths, the
// archive of a file, running a function over one archive, compressing a
// folder). Stateless; runs on the thread of the calling state.
#pragma once

#include <string>

struct lua_State;

namespace LuaVFS {
/// Adds the mode constants and the pack, unpack, compression and hash functions to the
/// table on top of the stack.
bool PushCommon(lua_State* L);
/// PushCommon, then Include, LoadFile, FileExists, DirList and SubDirs under the synced mode rule.
bool PushSynced(lua_State* L);
/// PushCommon, the five file functions under the unsynced mode rule, then GetFileAbsolutePath,
/// GetArchiveContainingFile, UseArchive and CompressFolder.
bool PushUnsynced(lua_State* L);

/// The mode string for the optional mode argument at index. Synced code outside developer mode
/// defaults to "Mmeb" and loses "r" and "e"; synced code never keeps "p" (the program's start
/// directory differs between machines); everything else defaults to "rMmeb". May be empty.
std::string GetModes(lua_State* L, int index, bool synced);
} // namespace LuaVFS
