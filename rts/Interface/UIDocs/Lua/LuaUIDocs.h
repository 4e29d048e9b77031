// The documents' Lua side as LuaUI takes it: whoever builds LuaUI hands it these, so
// that its state gets the documents' table and lets go of its documents as it closes.
#pragma once

#include "LuaSynced/LuaUIHooks.h"

namespace RmlGui {
/// The same record for every caller; it lives as long as the program.
const SLuaUIDocs& LuaUIDocs();
} // namespace RmlGui
