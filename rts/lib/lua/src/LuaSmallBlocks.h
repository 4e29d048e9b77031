// The allocator of the states luaL_newstate makes: blocks of up to 256 bytes
// (most objects) of sixteen sizes, each size in pages of its own carved out of
// chunks the pool keeps and handed out page by page; bigger blocks from the
// heap, and blocks of a megabyte or more mapped pages of their own. Thread of
// the state only.
#pragma once

#include "lib/lua/include/lua.h"

struct SLuaBlockPool;

/// A pool for one state, or null when there is no memory for it.
SLuaBlockPool* luaM_newpool();
/// The lua_Alloc over a pool (`ud`); like every Lua allocator it relies on being
/// told each block's exact size.
void* luaM_poolalloc(void* ud, void* ptr, size_t osize, size_t nsize);
/// Called by every state `L` (its main thread) over a pool when it has freed its own
/// block: the pool goes once the state it was made for and every state it lent its
/// allocator to are closed.
void luaM_closepool(void* ud, const lua_State* L);
/// Records `L` as the state that a fresh pool was made for.
void luaM_poolowner(void* ud, const lua_State* L);
