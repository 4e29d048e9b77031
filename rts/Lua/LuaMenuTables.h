// What the loading screen's and the main menu's Lua environments share: the
// named subsets of the unsynced API tables they get, and the removal of the
// `gl` functions that need a game. Called while a handle builds its state, on
// that handle's thread. Unsynced.
#pragma once

#include "Lua/LuaFillerRegistry.h"

#include <span>

struct lua_State;

namespace LuaMenuTables {
/// Fills the table on top of the stack with only the named entries of what the slot would put there.
bool FillNamed(lua_State* L, LuaFillerSlot slot, std::span<const char* const> names);
/// The `gl` table on top of the stack loses the functions that draw game objects or the minimap.
void RemoveSomeOpenGLFunctions(lua_State* L);

/// As FillNamed, in the form the table steps take.
template <LuaFillerSlot Slot, const auto& Names> bool Filler(lua_State* L)
{
	return FillNamed(L, Slot, Names);
}
} // namespace LuaMenuTables
