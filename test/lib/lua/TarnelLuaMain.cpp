// tarnel-lua FILE: runs a Lua file in a fresh state with the interpreter's
// libraries; print goes to standard output, an uncaught error to standard
// error with a non-zero exit. A development tool for the Lua test suites.
#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lualib.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

int main(int argc, char** argv)
{
	// An option is never a file name: "--help" would otherwise be opened as one.
	if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
		printf("usage: %s FILE\nRuns the Lua file FILE with the interpreter's libraries.\n", argv[0]);
		return 0;
	}
	if (argc != 2 || argv[1][0] == '-') {
		fprintf(stderr, "usage: %s FILE\n", argv[0]);
		return 2;
	}
	lua_State* L = luaL_newstate();
	if (L == nullptr) {
		fprintf(stderr, "%s: cannot create a state\n", argv[0]);
		return 1;
	}
	for (lua_CFunction open :
	     {luaopen_base, luaopen_table, luaopen_string, luaopen_math, luaopen_io, luaopen_os, luaopen_debug}) {
		lua_pushcfunction(L, open);
		lua_call(L, 0, 0);
	}
	int status = luaL_loadfile(L, argv[1]);
	if (status == 0)
		status = lua_pcall(L, 0, 0, 0);
	if (status != 0) {
		const char* msg = lua_tostring(L, -1);
		fprintf(stderr, "%s: %s\n", argv[0], (msg != nullptr) ? msg : "(error object is not a string)");
	}
	fflush(stdout);
	lua_close(L);
	return (status == 0) ? 0 : 1;
}
