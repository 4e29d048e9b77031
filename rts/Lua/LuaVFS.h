// The VFS table's part that does not depend on the kind of state: the VFS mode
// constants, packing numbers into byte strings and back, zlib compression and
// the MD5 and SHA-512 hashes. The file functions are added by each kind of
// state (the game-data parser adds its own). Stateless; runs on the thread of
// the calling state.
#pragma once

struct lua_State;

namespace LuaVFS {
/// Adds the mode constants and the pack, unpack, compression and hash functions to the
/// table on top of the stack.
bool PushCommon(lua_State* L);
} // namespace LuaVFS
