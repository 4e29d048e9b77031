#include "Lua/LuaDebugTraceback.h"

#include "Lua/LuaHashString.h"
#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lua.h"

#include <atomic>
#include <exception>

namespace LuaUtils {
namespace {
	/// The debug library's traceback: one C function for every state of the program.
	std::atomic<lua_CFunction> ownTraceback{nullptr};
} // namespace

namespace {
	/// The field of the table at idx (absolute or pseudo) as lua_gettable reads it.
	int ReadField(lua_State* L, int idx, const LuaHashString& name, bool& rawOnly)
	{
		const int type = name.GetRaw(L, idx);
		if (type != LUA_TNIL || lua_getmetatable(L, idx) == 0)
			return type;
		lua_pop(L, 2);
		rawOnly = false;
		return name.Get(L, idx);
	}
} // namespace

int PushDebugTraceback(lua_State* L)
{
	bool rawOnly = true;
	return PushDebugTraceback(L, rawOnly);
}

int PushDebugTraceback(lua_State* L, bool& rawOnly)
{
	// Pre-hashed: every call-in with a traceback comes through here.
	static const LuaHashString debugName("debug");
	static const LuaHashString tracebackName("traceback");
	if (ReadField(L, LUA_GLOBALSINDEX, debugName, rawOnly) == LUA_TTABLE) {
		ReadField(L, lua_gettop(L), tracebackName, rawOnly);
		lua_remove(L, -2);
		if (lua_isfunction(L, -1))
			return lua_gettop(L);
	}
	// No library, or one emptied outside developer mode: the registry keeps a copy.
	lua_pop(L, 1);

	tracebackName.GetRegistry(L);
	if (lua_isfunction(L, -1))
		return lua_gettop(L);
	lua_pop(L, 1);
	lua_pushnil(L);
	return 0;
}

void KeepTracebackHandler(lua_State* L)
{
	ownTraceback.store(lua_tocfunction(L, -1), std::memory_order_relaxed);
	lua_pushvalue(L, -1);
	luaL_ref(L, LUA_REGISTRYINDEX);
}

int PushTracebackHandler(lua_State* L)
{
	lua_rawgeti(L, LUA_REGISTRYINDEX, TracebackRegistryRef);
	const lua_CFunction own = ownTraceback.load(std::memory_order_relaxed);
	if (own != nullptr && lua_tocfunction(L, -1) == own)
		return lua_gettop(L);
	lua_pop(L, 1);
	return PushDebugTraceback(L);
}

ScopedDebugTraceBack::ScopedDebugTraceBack(lua_State* L)
    : L(L), errFuncIdx(PushDebugTraceback(L)), uncaughtExceptions(std::uncaught_exceptions())
{
}

ScopedDebugTraceBack::ScopedDebugTraceBack(lua_State* L, BelowTop)
    : L(L), errFuncIdx(PushDebugTraceback(L, rawOnly)), uncaughtExceptions(std::uncaught_exceptions())
{
	lua_insert(L, -2);
	if (errFuncIdx != 0)
		--errFuncIdx;
}

ScopedDebugTraceBack::~ScopedDebugTraceBack()
{
	if (std::uncaught_exceptions() > uncaughtExceptions)
		return;
	lua_settop(L, -2);
}
} // namespace LuaUtils
