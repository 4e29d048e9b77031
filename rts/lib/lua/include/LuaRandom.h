// The unsynced random numbers behind math.random and math.randomseed. One
// generator (lguRNG) serves every Lua state of the process, and states run on
// different threads, so every draw and every seeding goes through this unit
// under its one lock. Unsynced: sequences differ between runs and machines.
#pragma once

#include "lib/lua/include/lua.h"

#include <cstdint>

/// math.random: () -> [0, 1); (m) -> integer in [1, m]; (l, h) -> integer in [l, h].
/// Draws once before it looks at its arguments, so a refused call still advances the generator.
int tarnel_lua_unsynced_rand(lua_State* L);
/// math.randomseed (x); with a null state gives the generator a start seed taken
/// from a stack address, as the application does once at construction.
int tarnel_lua_unsynced_srand(lua_State* L);

namespace LuaRandom {
/// One draw: a uniform integer in [0, 2^24) scaled by 2^-24 into [0, 1).
float NextUnit();
/// Reseeds; the stream comes from the generator's address, so a seed repeats a sequence only within one run.
void Seed(uint64_t seed, bool initial);
} // namespace LuaRandom
