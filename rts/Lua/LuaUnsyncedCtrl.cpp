#include "Lua/LuaUnsyncedCtrl.h"

#include "Lua/LuaFillerRegistry.h"
#include "Lua/LuaUtils.h"

namespace {
const bool registered = [] {
	LuaFillerRegistry::Register(LuaFillerSlot::UnsyncedCtrl, LuaUnsyncedCtrl::PushEntries);
	LuaFillerRegistry::Register(LuaFillerSlot::UnsyncedCtrlForSynced, LuaUnsyncedCtrl::PushEntries);
	return true;
}();
} // namespace

bool LuaUnsyncedCtrl::PushEntries(lua_State* L)
{
	LuaPushNamedCFunc(L, "Echo", LuaUtils::Echo);
	LuaPushNamedCFunc(L, "Log", LuaUtils::Log);
	return true;
}
