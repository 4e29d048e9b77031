// Argument readers the synced API's control and read functions share beyond
// the hosting helpers: required finite numbers and the caller's access data.
// Stateless; run on the thread of the calling state.
#pragma once

#include "Lua/LuaContextData.h"
#include "Lua/LuaUtils.h"

namespace LuaSyncedArgs {
/// A required number that must be finite: positions, radii and plane terms feed sums and
/// grid lookups, where an infinite or NaN value would select nonsense.
inline float CheckFloat(lua_State* L, int index)
{
	luaL_checknumber(L, index);
	return lua_tofloat(L, index);
}

inline const luaContextData& Access(lua_State* L)
{
	return *luaContextData::Get(L);
}
} // namespace LuaSyncedArgs
