/*
 * Builds the Lua table of action commands by walking the synced registry and then the unsynced one
 * with one running key. A static initialiser hands PushEntries to the filler registry, which puts
 * the function in place for scripts.
 */
#include "Game/Lua/LuaUICommand.h"

#include "Game/GameCommands.h"
#include "LuaSynced/LuaFillerRegistry.h"
#include "LuaUnsynced/LuaUnsyncedCtrl.h"
#include "LuaHosting/LuaUtils.h"

namespace {
const bool uiCommandRegistered = [] {
	LuaFillerRegistry::Register(LuaFillerSlot::UICommand, LuaUICommand::PushEntries);
	return true;
}();

template <class Registry> void PushCommands(lua_State* L, Registry* registry, bool synced, int& key)
{
	if (registry == nullptr)
		return;
	for (const auto& [name, executor] : registry->GetSortedActionExecutors()) {
		lua_createtable(L, 0, 4);
		LuaPushNamedString(L, "command", executor->GetCommand());
		LuaPushNamedString(L, "description", executor->GetDescription());
		LuaPushNamedBool(L, "synced", synced);
		LuaPushNamedBool(L, "cheat", executor->IsCheatRequired());
		// The key is used before it is raised, so the second registry goes on where the first
		// stopped.
		lua_rawseti(L, -2, key++);
	}
}
} // namespace

bool LuaUICommand::PushEntries(lua_State* L)
{
	LuaPushRawNamedCFunc(L, "GetUICommands", GetUICommands);
	return true;
}

int LuaUICommand::GetUICommands(lua_State* L)
{
	lua_newtable(L);
	int key = 0;
	PushCommands(L, SyncedGameCommands::GetInstance(), true, key);
	PushCommands(L, UnsyncedGameCommands::GetInstance(), false, key);
	return 1;
}
