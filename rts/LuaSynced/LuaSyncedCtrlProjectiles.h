// The projectile functions of the synced control table: changing live
// projectiles (flags, position, velocity, target, time to live, damages,
// gravity, piece spin, effect generator), deleting them, creating weapon
// projectiles from a table, explosions in two forms, effect generators and a
// unit script's special effects. Installed only into synced environments;
// plain Lua C functions on the thread that runs the game's Lua code, each a
// part of the deterministic simulation.
#pragma once

struct lua_State;

namespace LuaSyncedCtrlProjectiles {
/// Registers the functions into the table on top of the stack.
void PushEntries(lua_State* L);
/// Registers SpawnProjectile, DeleteProjectile, SpawnExplosion, SpawnCEG and SpawnSFX
/// (LuaSyncedCtrlSpawn.cpp).
void PushSpawnEntries(lua_State* L);
} // namespace LuaSyncedCtrlProjectiles
