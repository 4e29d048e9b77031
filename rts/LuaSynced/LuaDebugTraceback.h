// The debug library's traceback function as the message handler of protected
// calls: found through the global `debug` table, or through the registry copy
// every handle stores at creation when the state has no traceback there (no
// library, or the emptied one of synced code outside developer mode). Used on
// the state's thread.
#pragma once

#include <cstddef>

struct lua_State;
struct lua_TValue;

namespace LuaUtils {
/// Pushes exactly one value, the traceback function when found; returns its
/// absolute stack index, or 0 when none was found.
int PushDebugTraceback(lua_State* L);
/// The same; rawOnly is cleared when a read missed on a table with a
/// metatable, so that a metamethod, and any code, may have run.
int PushDebugTraceback(lua_State* L, bool& rawOnly);

/// The registry reference of the handle's own copy of the traceback function:
/// the second one a handle's state takes, after its collector thread, so that
/// it is read from the registry's array without hashing a name.
constexpr int TracebackRegistryRef = 2;

/// Gives the function on top of the stack, the traceback the handle found at
/// creation, a registry reference of its own (TracebackRegistryRef when it is
/// the state's second) and remembers it as the program's traceback function;
/// leaves the stack as it was.
void KeepTracebackHandler(lua_State* L);

/// Pushes exactly one value, the handle's own traceback copy (which no script
/// can replace), else what PushDebugTraceback finds (a state saved before the
/// copy was kept has another value there); returns its absolute stack index,
/// or 0 when none was found. For call-ins run so often that the lookup by
/// names would cost as much as the call itself.
int PushTracebackHandler(lua_State* L);

/// Pushes the traceback function for the duration of a call-in and pops it
/// again; the handler must be on top of the stack when the guard ends. A Lua
/// error raised past the guard (a strict read of a call-in's answer) unwinds
/// the stack itself, so the guard then leaves the stack, and the error value
/// on top of it, alone.
class ScopedDebugTraceBack {
public:
	explicit ScopedDebugTraceBack(lua_State* L);
	/// Pushes the handler, then the function, a value the caller read in place
	/// (a global, say) and that no code may change before it is pushed, so
	/// that the function need not be looked up twice.
	ScopedDebugTraceBack(lua_State* L, const lua_TValue* function);
	~ScopedDebugTraceBack();
	ScopedDebugTraceBack(const ScopedDebugTraceBack&) = delete;
	ScopedDebugTraceBack& operator=(const ScopedDebugTraceBack&) = delete;

	/// The message-handler index for lua_pcall; 0 runs the call without one.
	int GetErrFuncIdx() const { return errFuncIdx; }
	/// False when finding the handler may have run Lua code, which may have
	/// changed the globals, a function looked up before among them.
	bool RanNoCode() const { return rawOnly; }

private:
	lua_State* L;
	bool rawOnly = true;
	int errFuncIdx = 0;
	/// The handler's (or nil's) place from the stack's start: a stack that grows moves.
	std::ptrdiff_t slot = 0;
};
} // namespace LuaUtils
