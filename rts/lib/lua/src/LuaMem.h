// Memory growth of the interpreter: every byte goes through the state's
// allocator, and failures raise Lua memory errors. Thread of the state only.
#pragma once

#include "lib/lua/src/LuaConf.h"

#if defined(__SANITIZE_ADDRESS__)
#define LUA_POOL_POISON 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUA_POOL_POISON 1
#endif
#endif
#if defined(LUA_POOL_POISON)
#include <sanitizer/asan_interface.h>
#endif

#define MEMERRMSG "not enough memory"

/// Under the address checker, marks bytes that no one may touch (a free block kept for
/// reuse); elsewhere nothing.
inline void luaM_poison(const void* p, size_t n)
{
#if defined(LUA_POOL_POISON)
	ASAN_POISON_MEMORY_REGION(p, n);
#else
	(void)p;
	(void)n;
#endif
}

inline void luaM_unpoison(const void* p, size_t n)
{
#if defined(LUA_POOL_POISON)
	ASAN_UNPOISON_MEMORY_REGION(p, n);
#else
	(void)p;
	(void)n;
#endif
}

void* luaM_realloc_(lua_State* L, void* block, size_t oldsize, size_t size);
[[noreturn]] void* luaM_toobig(lua_State* L);
void* luaM_growaux_(lua_State* L, void* block, int* size, size_t size_elem, int limit, const char* errormsg);

#define luaM_reallocv(L, b, on, n, e)                                                                                  \
	((cast(size_t, (n)) + 1 <= MAX_SIZET / (e)) ? luaM_realloc_(L, (b), (on) * (e), (n) * (e)) : luaM_toobig(L))

#define luaM_freemem(L, b, s) luaM_realloc_(L, (b), (s), 0)
#define luaM_free(L, b) luaM_realloc_(L, (b), sizeof(*(b)), 0)
#define luaM_freearray(L, b, n, t) luaM_reallocv(L, (b), n, 0, sizeof(t))

#define luaM_malloc(L, t) luaM_realloc_(L, nullptr, 0, (t))
#define luaM_new(L, t) cast(t*, luaM_malloc(L, sizeof(t)))
#define luaM_newvector(L, n, t) cast(t*, luaM_reallocv(L, nullptr, 0, n, sizeof(t)))

#define luaM_growvector(L, v, nelems, size, t, limit, e)                                                               \
	if ((nelems) + 1 > (size))                                                                                         \
	((v) = cast(t*, luaM_growaux_(L, v, &(size), sizeof(t), limit, e)))

#define luaM_reallocvector(L, v, oldn, n, t) ((v) = cast(t*, luaM_reallocv(L, v, oldn, n, sizeof(t))))
