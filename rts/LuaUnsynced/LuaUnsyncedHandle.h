// The unsynced half of a split handle lives above drawing; whoever builds a split
// handle (the game while it loads its Lua, or a command that reloads one) hands it
// this maker.
#pragma once

#include "LuaSynced/LuaHandleSynced.h"

#include <memory>
#include <string>

namespace LuaUnsyncedHalf {
/// A new unsynced half of `base`, with its name and event order; not yet loaded.
std::unique_ptr<CUnsyncedLuaHandle> Make(CSplitLuaHandle* base, const std::string& name, int order);
} // namespace LuaUnsyncedHalf
