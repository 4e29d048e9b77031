// The "os" library of the interpreter.
#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lualib.h"

namespace {
const luaL_Reg Functions[] = {
    {nullptr, nullptr},
};
} // namespace

int luaopen_os(lua_State* L)
{
	luaL_register(L, LUA_OSLIBNAME, Functions);
	return 1;
}
