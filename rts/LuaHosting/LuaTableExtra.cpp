/*
 * Backs table.new, whose two size arguments are optional and clamped to zero, so a missing or
 * negative size simply reserves nothing for that part.
 */
#include "LuaHosting/LuaTableExtra.h"

#include "LuaHosting/LuaUtils.h"

#include <algorithm>

namespace {
int TableExtra_new(lua_State* L)
{
	const int narr = std::max(0, luaL_TarnelOpt<int>(L, 1, 0, "TableExtra_new"));
	const int nrec = std::max(0, luaL_TarnelOpt<int>(L, 2, 0, "TableExtra_new"));
	lua_createtable(L, narr, nrec);
	return 1;
}
} // namespace

namespace LuaTableExtra {
bool PushEntries(lua_State* L)
{
	LuaPushNamedCFunc(L, "new", TableExtra_new);
	return true;
}
} // namespace LuaTableExtra
