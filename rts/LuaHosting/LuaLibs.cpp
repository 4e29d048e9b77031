#include "LuaHosting/LuaLibs.h"

#include "LuaHosting/LuaIO.h"
#include "lib/lua/include/lua.h"
#include "lib/lua/include/lualib.h"

#include <cstdio>
#include <initializer_list>

namespace {
void OpenLibrary(lua_State* L, lua_CFunction opener)
{
	lua_pushcfunction(L, opener);
	lua_pcall(L, 0, 0, 0);
}

void RemoveMethods(lua_State* L, const char* table, std::initializer_list<const char*> names)
{
	lua_getglobal(L, table);
	if (lua_istable(L, -1)) {
		for (const char* name : names) {
			lua_pushstring(L, name);
			lua_pushnil(L);
			lua_rawset(L, -3);
		}
	}
	lua_pop(L, 1);
}
} // namespace

namespace LuaLibs {
void OpenSynced(lua_State* L, bool)
{
	for (const lua_CFunction opener : {luaopen_base, luaopen_math, luaopen_table, luaopen_string})
		OpenLibrary(L, opener);
}

void OpenUnsynced(lua_State* L)
{
	OpenSynced(L);
	for (const lua_CFunction opener : {luaopen_io, luaopen_os, luaopen_debug})
		OpenLibrary(L, opener);

	lua_set_fopen(L, LuaIO::fopen);
	lua_set_system(L, LuaIO::system);
	lua_set_remove(L, LuaIO::remove);
	lua_set_rename(L, LuaIO::rename);

	RemoveMethods(L, "io", {"popen"});
	RemoveMethods(L, "os", {"exit", "execute", "tmpname", "getenv"});
	// The process's standard input belongs to whoever started it: a read of it (io.read,
	// io.lines(), io.stdin, the debug prompt) would hold the game until a line came.
	RemoveMethods(L, "debug", {"debug"});
	lua_getglobal(L, "io");
	lua_getfield(L, -1, "stdin");
	if (FILE** input = static_cast<FILE**>(lua_touserdata(L, -1)); input != nullptr)
		*input = nullptr; // a closed file to every reader: the default input is the same object
	lua_pop(L, 2);
}
} // namespace LuaLibs
