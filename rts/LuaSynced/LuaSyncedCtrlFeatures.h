// The feature functions of the synced control table: creating, destroying,
// transferring and wrecking features, their visibility, health, reclaim,
// resources, resurrection, scripted motion, burning and smoking, damage, and
// the placement, physics, collision and piece setters they share with units.
// Installed only into synced environments; plain Lua C functions on the
// thread that runs the game's Lua code. Creation and destruction may re-enter
// Lua through call-ins, bounded by the depth counters of LuaSyncedCtrlState.
#pragma once

struct lua_State;

namespace LuaSyncedCtrlFeatures {
/// Registers the functions into the table on top of the stack.
void PushEntries(lua_State* L);
/// Registers the placement and shape setters (LuaSyncedCtrlFeaturePlacement.cpp).
void PushPlacementEntries(lua_State* L);
} // namespace LuaSyncedCtrlFeatures
