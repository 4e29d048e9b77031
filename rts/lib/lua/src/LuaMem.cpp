// Memory growth through the state's allocator.
#include "lib/lua/src/LuaMem.h"

#include "lib/lua/src/LuaDebug.h"
#include "lib/lua/src/LuaDo.h"
#include "lib/lua/src/LuaState.h"
#include "lib/lua/src/LuaTable.h"

constexpr int MINSIZEARRAY = 4;

void* luaM_growaux_(lua_State* L, void* block, int* size, size_t size_elems, int limit, const char* errormsg)
{
	int newsize;
	if (*size >= limit / 2) {
		if (*size >= limit)
			luaG_runerror(L, errormsg);
		newsize = limit;
	} else {
		newsize = (*size) * 2;
		if (newsize < MINSIZEARRAY)
			newsize = MINSIZEARRAY;
	}
	void* newblock = luaM_reallocv(L, block, *size, newsize, size_elems);
	*size = newsize;
	return newblock;
}

void* luaM_toobig(lua_State* L)
{
	luaG_runerror(L, "memory allocation error: block too big");
}

namespace {
[[noreturn, gnu::noinline, gnu::cold]] void OutOfMemory(lua_State* L, size_t osize, size_t nsize)
{
	global_State* g = G(L);
	g->totalbytes = (g->totalbytes - nsize) + osize; // nothing changed hands
	luaD_throw(L, LUA_ERRMEM);
}

/// A refused request again once the table blocks kept for reuse are back with the
/// allocator: they are free memory to the state, and must not make it fail sooner.
[[gnu::noinline, gnu::cold]] void* RetryAfterRelease(lua_State* L, void* block, size_t osize, size_t nsize)
{
	if (luaH_releaseblocks(L)) {
		global_State* g = G(L);
		if (void* moved = (*g->frealloc)(g->ud, block, osize, nsize))
			return moved;
	}
	OutOfMemory(L, osize, nsize);
}
} // namespace

void* luaM_realloc_(lua_State* L, void* block, size_t osize, size_t nsize)
{
	// the count moves first, so that only the failure needs the sizes after the call
	global_State* g = G(L);
	g->totalbytes = (g->totalbytes - osize) + nsize;
	void* moved = (*g->frealloc)(g->ud, block, osize, nsize);
	if (moved == nullptr && nsize > 0) [[unlikely]]
		return RetryAfterRelease(L, block, osize, nsize);
	return moved;
}
