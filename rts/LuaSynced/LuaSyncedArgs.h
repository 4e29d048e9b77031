// Argument readers the synced API's control and read functions share beyond
// the hosting helpers: finite numbers, the caller's access data, and the
// registration of a family of functions into a table.
// Stateless; run on the thread of the calling state.
#pragma once

#include "LuaHosting/LuaContextData.h"
#include "LuaHosting/LuaUtils.h"

#include <cmath>
#include <span>

namespace LuaSyncedArgs {
/// A required number that must be finite: positions, radii and plane terms feed sums and
/// grid lookups, where an infinite or NaN value would select nonsense.
inline float CheckFloat(lua_State* L, int index)
{
	// A finite number, by far the most common argument, is read once; anything else
	// takes the checks that raise the type or div0 texts.
	if (lua_type(L, index) == LUA_TNUMBER) {
		const float value = lua_tonumber(L, index);
		if (std::isfinite(value))
			return value;
	}
	luaL_checknumber(L, index);
	return lua_tofloat(L, index);
}

/// An optional number read as luaL_TarnelOpt does that must be finite: an infinite or NaN
/// one raises lua_tofloat's argument error before it reaches a grid lookup.
inline float OptFiniteFloat(lua_State* L, int index, float def, const char* caller)
{
	const float value = luaL_TarnelOpt<float>(L, index, def, caller);
	return std::isfinite(value) ? value : lua_tofloat(L, index);
}

/// A required boolean: anything else raises the type error.
inline bool CheckBool(lua_State* L, int index)
{
	luaL_checktype(L, index, LUA_TBOOLEAN);
	return lua_toboolean(L, index) != 0;
}

inline const luaContextData& Access(lua_State* L)
{
	return *luaContextData::Get(L);
}

struct SFunction {
	const char* name;
	lua_CFunction func;
};
/// Stores each function under its name into the table on top of the stack; a later entry of
/// a name replaces an earlier one.
inline void RegisterFunctions(lua_State* L, std::span<const SFunction> functions)
{
	for (const SFunction& f : functions) {
		lua_pushstring(L, f.name);
		lua_pushcfunction(L, f.func);
		lua_rawset(L, -3);
	}
}
} // namespace LuaSyncedArgs
