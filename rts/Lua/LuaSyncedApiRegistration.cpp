// Puts the synced API's two push functions into their filler slots while the
// program starts, so that every environment built afterwards gets them.
#include "Lua/LuaFillerRegistry.h"
#include "Lua/LuaSyncedCtrl.h"
#include "Lua/LuaSyncedMoveCtrl.h"
#include "Lua/LuaSyncedRead.h"

namespace {
const bool registered = [] {
	LuaFillerRegistry::Register(LuaFillerSlot::SyncedCtrl, LuaSyncedCtrl::PushEntries);
	LuaFillerRegistry::Register(LuaFillerSlot::SyncedRead, LuaSyncedRead::PushEntries);
	LuaFillerRegistry::Register(LuaFillerSlot::MoveCtrl, LuaSyncedMoveCtrl::PushMoveCtrl);
	return true;
}();
} // namespace
