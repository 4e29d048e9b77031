// The read functions of features: which exist and are seen (all, or in an
// area), their definition, owner, health, place, turn, speed, resources,
// resurrection, blocking, collision volumes, burning and smoking times,
// separations and model pieces. Installed with the rest of the read table;
// plain Lua C functions on the thread that runs the game's Lua code; they
// change nothing.
#pragma once

struct lua_State;

namespace LuaSyncedReadFeatures {
/// Registers the functions into the table on top of the stack.
void PushEntries(lua_State* L);
} // namespace LuaSyncedReadFeatures
