// The Lua state the synced API benchmarks call into: the base library and a
// `Tarnel` of the synced control and read tables, with the rights a benchmark
// grants. Benchmark threads only.
#pragma once

#include "LuaHosting/LuaContextData.h"
#include "LuaSynced/LuaSyncedCtrl.h"
#include "LuaSynced/LuaSyncedRead.h"

#include "lib/lua/include/lua.h"
#include "lib/lua/include/lualib.h"

namespace tarnel::bench {
inline void InstallSyncedApi(lua_State* L)
{
	lua_pushcfunction(L, luaopen_base);
	lua_call(L, 0, 0);
	lua_newtable(L);
	LuaSyncedCtrl::PushEntries(L);
	LuaSyncedRead::PushEntries(L);
	lua_setglobal(L, "Tarnel");
}

/// Full control and full read.
inline void GrantAll(luaContextData& c)
{
	c.fullCtrl = true;
	c.fullRead = true;
	c.ctrlTeam = -2;
	c.readAllyTeam = -2;
}
} // namespace tarnel::bench
