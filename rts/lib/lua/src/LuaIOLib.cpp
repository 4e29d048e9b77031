// The "io" library of the interpreter.
#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lualib.h"

namespace {
const luaL_Reg Functions[] = {
    {nullptr, nullptr},
};
} // namespace

int luaopen_io(lua_State* L)
{
	luaL_register(L, LUA_IOLIBNAME, Functions);
	return 1;
}
