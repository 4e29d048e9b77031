// The rules for file paths that Lua code may name, and the replacements of the
// C library's fopen, system, remove and rename that the interpreter calls for
// the io and os libraries of unsynced states. Stateless; any thread. Refusals
// set errno and return the C library's failure value; only system raises a Lua error.
#pragma once

#include <cstdio>
#include <string>

struct lua_State;

namespace LuaIO {
/// Relative and harmless: no leading "/" or "\", no drive letter, no ".." anywhere; "" passes.
bool IsSimplePath(const std::string& path);
/// No executable or library extension, and inside the writable data directory.
bool SafeWritePath(const std::string& path);

/// Mode letters from "abrtw+" only (else EINVAL); the path must be simple and name no
/// settings file, and a mode that writes, appends or updates needs a safe write path (else EPERM).
FILE* fopen(lua_State* L, const char* path, const char* mode);
/// Raises "the system() call is not available"; runs nothing.
int system(lua_State* L, const char* command);
int remove(lua_State* L, const char* path);
int rename(lua_State* L, const char* from, const char* to);
} // namespace LuaIO
