// The locked access to the interpreter's unsynced generator and the two Lua
// functions drawing from it.
#include "lib/lua/include/LuaRandom.h"

#include "lib/lua/include/LuaUser.h"
#include "lib/lua/include/lauxlib.h"
#include "streflop/streflop_math.h"

#include <mutex>

namespace {
// lguRNG's 128 bits of state are read and written by every draw: without the
// lock two threads can draw the same number or tear the state between them.
std::mutex rngMutex;
} // namespace

float LuaRandom::NextUnit()
{
	const std::scoped_lock lock(rngMutex);
	return lguRNG.NextFloat();
}

void LuaRandom::Seed(uint64_t seed, bool initial)
{
	const std::scoped_lock lock(rngMutex);
	lguRNG.SetSeed(seed, initial);
}

int tarnel_lua_unsynced_rand(lua_State* L)
{
	const float u = LuaRandom::NextUnit();
	switch (lua_gettop(L)) {
	case 0:
		lua_pushnumber(L, u);
		return 1;
	case 1: {
		const int upper = luaL_checkint(L, 1);
		luaL_argcheck(L, upper >= 1, 1, "[tarnel_lua_unsynced_rand(1, upper)] empty interval");
		lua_pushnumber(L, math::floor(static_cast<float>(upper) * u) + 1.0f);
		return 1;
	}
	case 2: {
		const int lower = luaL_checkint(L, 1);
		const int upper = luaL_checkint(L, 2);
		luaL_argcheck(L, lower <= upper, 2, "[tarnel_lua_unsynced_rand(lower, upper)] empty interval");
		// in 32 bits the width of a range wider than half the integers would overflow
		const int64_t width = static_cast<int64_t>(upper) - static_cast<int64_t>(lower) + 1;
		lua_pushnumber(L, static_cast<float>(lower) + math::floor(static_cast<float>(width) * u));
		return 1;
	}
	default:
		return luaL_error(L, "[tarnel_lua_unsynced_rand] wrong number of arguments");
	}
}

int tarnel_lua_unsynced_srand(lua_State* L)
{
	if (L == nullptr) {
		// any address of this frame varies between runs, which is all a start seed needs
		const int slot = 0;
		LuaRandom::Seed(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&slot)), true);
		return 0;
	}
	const int seed = luaL_checkint(L, 1);
	LuaRandom::Seed(static_cast<uint64_t>(static_cast<int64_t>(seed)), false);
	return 0;
}
