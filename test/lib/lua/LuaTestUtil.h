// Helpers shared by the interpreter's tests: a state over the plain heap,
// loading text or bytes, and reaching the prototype of a loaded chunk.
// Single-threaded test use only.
#pragma once

#include "lib/lua/include/lua.h"

#include <string>

struct Proto;

/// Owns a state created with a plain realloc/free allocator.
class CTestLuaState {
public:
	CTestLuaState();
	~CTestLuaState();
	CTestLuaState(const CTestLuaState&) = delete;
	CTestLuaState& operator=(const CTestLuaState&) = delete;

	lua_State* Get() const { return L; }
	operator lua_State*() const { return L; }

private:
	lua_State* L;
};

/// Loads `bytes` as one chunk; returns the status (the closure or message is on top).
int LoadBytes(lua_State* L, const std::string& bytes, const char* name, bool privileged = false);
/// The prototype of the Lua function on top of the stack.
const Proto* TopProto(lua_State* L);
/// The string on top of the stack, or "<not a string>".
std::string TopText(lua_State* L);
/// Compiles `source` and returns the error message; empty when it compiled.
std::string CompileError(lua_State* L, const std::string& source, const char* name = "=src");
/// Runs `code` protected and empties the stack; its results joined by tabs (booleans
/// and other non-strings by name), or "error: " and the message.
std::string EvalLua(lua_State* L, const std::string& code);
/// Dumps the function on top of the stack.
std::string DumpTop(lua_State* L);
/// What the allocator holds for L's state beyond its count of memory in use: the state block's
/// uncounted members and, of every thread's call records, what the count leaves out.
size_t UncountedBytes(lua_State* L);

#include <functional>

/// Runs `body` in a protected call; returns the status, leaving the error message (if any) on top.
int RunProtected(lua_State* L, const std::function<void()>& body);
