// A Lua handle built the way the concrete handles build theirs, for tests and
// the fuzz program: the base, table, string and math libraries, the Script
// table and loadstring, then the given script; subscribed to the call-ins the
// script defines, and closed with the Shutdown call-in when destroyed.
#pragma once

#include "LuaHosting/EventHandler.h"
#include "LuaSynced/LuaHandle.h"
#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lualib.h"

#include <string>
#include <utility>

class CScriptHandle : public CLuaHandle {
public:
	/// `prepare` runs on the state before the script, e.g. to install a hook.
	explicit CScriptHandle(const std::string& code, const std::string& name = "test", bool synced = false,
	                       int order = 2000, void (*prepare)(lua_State*) = nullptr)
	    : CLuaHandle(name, order, false, synced)
	{
		const std::pair<lua_CFunction, const char*> libs[] = {
		    {luaopen_base, ""}, {luaopen_table, "table"}, {luaopen_string, "string"}, {luaopen_math, "math"}};
		for (const auto& [open, libName] : libs) {
			lua_pushcfunction(L, open);
			lua_pushstring(L, libName);
			lua_call(L, 1, 0);
		}
		lua_pushvalue(L, LUA_GLOBALSINDEX);
		AddBasicCalls(L);
		lua_pop(L, 1);
		lua_register(L, "loadstring", CLuaHandle::LoadStringData);
		if (prepare != nullptr)
			prepare(L);
		loaded = LoadCode(L, code, "test.lua");
		eventHandler.AddClient(this);
	}
	~CScriptHandle() override { KillLua(true); }

	lua_State* State() const { return L; }
	luaContextData& Context() { return D; }

	bool loaded = false;
};
