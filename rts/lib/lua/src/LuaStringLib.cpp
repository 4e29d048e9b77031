// The "string" library of the interpreter.
#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lualib.h"

namespace {
const luaL_Reg Functions[] = {
    {nullptr, nullptr},
};
} // namespace

int luaopen_string(lua_State* L)
{
	luaL_register(L, LUA_STRLIBNAME, Functions);
	return 1;
}
