#include "LuaSynced/LuaDebugTraceback.h"

#include "LuaHosting/LuaHashString.h"
#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lua.h"
#include "lib/lua/src/LuaState.h"
#include "lib/lua/src/LuaTable.h"

#include <atomic>
#include <cstddef>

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

	// Pre-hashed: every call-in with a traceback comes through here.
	constexpr char DebugText[] = "debug";
	constexpr char TracebackText[] = "traceback";
	const LuaHashString debugName(DebugText);
	const LuaHashString tracebackName(TracebackText);

	/// The raw field of a name given by its text too, so that the text's length is known
	/// when compiling and the key comparison needs no loop.
	template <std::size_t N> const TValue* RawField(Table* t, const LuaHashString& name, const char (&text)[N])
	{
		return luaH_gethstr(t, name.GetHash(), text, N - 1);
	}

	/// What PushDebugTraceback pushes, read in place where that runs no metamethod: null
	/// when a read missed on a table with a metatable, so the reads through the C
	/// interface must decide.
	const TValue* FindTracebackRaw(lua_State* L)
	{
		Table* globals = hvalue(gt(L));
		const TValue* debug = RawField(globals, debugName, DebugText);
		if (ttisnil(debug) && globals->metatable != nullptr)
			return nullptr;
		if (ttistable(debug)) {
			Table* lib = hvalue(debug);
			const TValue* traceback = RawField(lib, tracebackName, TracebackText);
			if (ttisnil(traceback) && lib->metatable != nullptr)
				return nullptr;
			if (ttisfunction(traceback))
				return traceback;
		}
		const TValue* copy = RawField(hvalue(registry(L)), tracebackName, TracebackText);
		return ttisfunction(copy) ? copy : luaO_nilobject;
	}
} // namespace

int PushDebugTraceback(lua_State* L)
{
	bool rawOnly = true;
	return PushDebugTraceback(L, rawOnly);
}

int PushDebugTraceback(lua_State* L, bool& rawOnly)
{
	if (const TValue* handler = FindTracebackRaw(L)) {
		setobj2s(L, L->top, handler);
		++L->top;
		return ttisnil(handler) ? 0 : static_cast<int>(L->top - L->base);
	}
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

ScopedDebugTraceBack::ScopedDebugTraceBack(lua_State* L) : L(L), errFuncIdx(PushDebugTraceback(L))
{
	slot = L->top - 1 - L->stack;
}

ScopedDebugTraceBack::ScopedDebugTraceBack(lua_State* L, const TValue* function) : L(L)
{
	if (const TValue* handler = FindTracebackRaw(L)) {
		setobj2s(L, L->top, handler);
		setobj2s(L, L->top + 1, function);
		L->top += 2;
		slot = L->top - 2 - L->stack;
		errFuncIdx = ttisnil(handler) ? 0 : static_cast<int>(L->top - 1 - L->base);
		return;
	}
	// The reads through the C interface may run code: the function goes first, so
	// that the value is safe on the stack whatever that code changes.
	setobj2s(L, L->top, function);
	++L->top;
	errFuncIdx = PushDebugTraceback(L, rawOnly);
	// The handler and the function below it change places.
	TValue moved;
	setobj(L, &moved, L->top - 2);
	setobj2s(L, L->top - 2, L->top - 1);
	setobj2s(L, L->top - 1, &moved);
	if (errFuncIdx != 0)
		--errFuncIdx;
	slot = L->top - 2 - L->stack;
}

ScopedDebugTraceBack::~ScopedDebugTraceBack()
{
	// Only a Lua error unwinding past the guard leaves more on the stack: its value
	// is on top and the protected call that catches it resets the stack.
	if (L->top - L->stack == slot + 1)
		--L->top;
}
} // namespace LuaUtils
