// The `Script` table every handle offers its Lua code, and `loadstring`. The
// functions act on the context of the state that calls them, so the two
// halves of a split handle answer for themselves.
#include "LuaSynced/LuaHandle.h"

#include "LuaHosting/EventHandler.h"
#include "LuaHosting/LuaTableExtra.h"
#include "LuaHosting/LuaUtils.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Log/LogBudget.h"
#include "lib/lua/include/lauxlib.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>

// Supplies the C functions behind the `Script` table and puts that table, the extra `table`
// functions and `print` into the table the caller left on top of the stack. The getters look up
// their context or handle from the calling `lua_State` on every call, so nothing is cached here.
// `DelayByFrames` is the one that leaves work behind: it parks a function and its arguments in the
// registry and queues their references on the handle by target frame.
struct LuaHandleScript {
	static int UpdateCallIn(lua_State* L)
	{
		const std::string name = luaL_checkstring(L, 1);
		CLuaHandle::GetHandle(L)->UpdateCallIn(L, name);
		return 0;
	}
	static int GetName(lua_State* L)
	{
		const std::string& name = CLuaHandle::GetHandle(L)->GetName();
		lua_pushlstring(L, name.data(), name.size());
		return 1;
	}
	static int GetSynced(lua_State* L) { return PushBool(L, CLuaHandle::GetLuaContextData(L)->synced); }
	static int GetFullCtrl(lua_State* L) { return PushBool(L, CLuaHandle::GetLuaContextData(L)->fullCtrl); }
	static int GetFullRead(lua_State* L) { return PushBool(L, CLuaHandle::GetLuaContextData(L)->fullRead); }
	static int GetCtrlTeam(lua_State* L) { return PushInt(L, CLuaHandle::GetLuaContextData(L)->ctrlTeam); }
	static int GetReadTeam(lua_State* L) { return PushInt(L, CLuaHandle::GetLuaContextData(L)->readTeam); }
	static int GetReadAllyTeam(lua_State* L) { return PushInt(L, CLuaHandle::GetLuaContextData(L)->readAllyTeam); }
	static int GetSelectTeam(lua_State* L) { return PushInt(L, CLuaHandle::GetLuaContextData(L)->selectTeam); }
	static int GetGlobal(lua_State* L) { return PushDevModeTable(L, LUA_GLOBALSINDEX); }
	static int GetRegistry(lua_State* L) { return PushDevModeTable(L, LUA_REGISTRYINDEX); }
	static int GetCallInList(lua_State* L);
	static int DelayByFrames(lua_State* L);

	static int PushBool(lua_State* L, bool value)
	{
		lua_pushboolean(L, value ? 1 : 0);
		return 1;
	}
	static int PushInt(lua_State* L, int value)
	{
		lua_pushnumber(L, static_cast<lua_Number>(value));
		return 1;
	}
	// Outside developer mode this returns zero results, which a script assigning the call sees as
	// nil. Otherwise the script gets the live table, not a copy, so its writes take effect
	// directly.
	static int PushDevModeTable(lua_State* L, int pseudoIndex)
	{
		if (!CLuaHandle::devMode)
			return 0;
		lua_pushvalue(L, pseudoIndex);
		return 1;
	}
	static bool PushEntries(lua_State* L);
};

int LuaHandleScript::GetCallInList(lua_State* L)
{
	std::vector<std::string> names;
	eventHandler.GetEventList(names);
	lua_createtable(L, 0, static_cast<int>(names.size()));
	for (const std::string& name : names) {
		lua_pushlstring(L, name.data(), name.size());
		lua_createtable(L, 0, 2);
		LuaPushNamedBool(L, "unsynced", eventHandler.IsUnsynced(name));
		LuaPushNamedBool(L, "controller", eventHandler.IsController(name));
		// The name and its info table lie above the result table, hence index -3; the call pops
		// both, leaving the result on top for the next name.
		lua_rawset(L, -3);
	}
	return 1;
}

int LuaHandleScript::DelayByFrames(lua_State* L)
{
	const int args = lua_gettop(L);
	// A negative frame number counts as frame 0, so a delay of 1 then targets frame 1.
	const int baseFrame = std::max(gs->frameNum, 0);
	const bool shapeOk = (args >= 2 && lua_isnumber(L, 1) && lua_isfunction(L, 2));
	const lua_Number delay = shapeOk ? lua_tonumber(L, 1) : 0;
	// The upper bound keeps the target frame an int; no game runs that long.
	const bool delayOk = (delay > 0 && delay == std::floor(delay) && delay <= static_cast<lua_Number>(INT_MAX / 2));
	// Zero, negative, fractional and NaN delays all fail `delayOk`. `luaL_error` does not return,
	// so nothing has been popped or referenced when an argument is refused.
	if (!shapeOk || !delayOk || baseFrame > INT_MAX / 2)
		luaL_error(L, "Incorrect arguments to DelayByFrames(positive number frameDelay, func[, args])");

	CLuaHandle::SDelayedCall call;
	call.argRefs.resize(static_cast<size_t>(args - 2));
	// `luaL_ref` pops the top value, so the arguments are taken last to first. With four values on
	// the stack, i = 1 takes the fourth and i = 0 the third, which leaves the function on top for
	// `funcRef`.
	for (int i = args - 3; i >= 0; --i)
		call.argRefs[static_cast<size_t>(i)] = luaL_ref(L, LUA_REGISTRYINDEX);
	call.funcRef = luaL_ref(L, LUA_REGISTRYINDEX);

	const int targetFrame = baseFrame + static_cast<int>(delay);
	// Calls made for the same frame are kept in the order they were requested: a delay of 30 at
	// frame 100 appends to the list for frame 130.
	CLuaHandle::GetHandle(L)->delayedCallsByFrame[targetFrame].push_back(std::move(call));
	return 0;
}

bool LuaHandleScript::PushEntries(lua_State* L)
{
	LuaPushNamedCFunc(L, "Kill", CLuaHandle::KillActiveHandle);
	LuaPushNamedCFunc(L, "UpdateCallIn", UpdateCallIn);
	LuaPushNamedCFunc(L, "GetName", GetName);
	LuaPushNamedCFunc(L, "GetSynced", GetSynced);
	LuaPushNamedCFunc(L, "GetFullCtrl", GetFullCtrl);
	LuaPushNamedCFunc(L, "GetFullRead", GetFullRead);
	LuaPushNamedCFunc(L, "GetCtrlTeam", GetCtrlTeam);
	LuaPushNamedCFunc(L, "GetReadTeam", GetReadTeam);
	LuaPushNamedCFunc(L, "GetReadAllyTeam", GetReadAllyTeam);
	LuaPushNamedCFunc(L, "GetSelectTeam", GetSelectTeam);
	LuaPushNamedCFunc(L, "GetGlobal", GetGlobal);
	LuaPushNamedCFunc(L, "GetRegistry", GetRegistry);
	LuaPushNamedCFunc(L, "GetCallInList", GetCallInList);
	LuaPushNamedCFunc(L, "DelayByFrames", DelayByFrames);
	LuaPushNamedCFunc(L, "IsEngineMinVersion", LuaUtils::IsEngineMinVersion);
	LuaPushNamedNumber(L, "NO_ACCESS_TEAM", CEventClient::NoAccessTeam);
	LuaPushNamedNumber(L, "ALL_ACCESS_TEAM", CEventClient::AllAccessTeam);
	return true;
}

bool CLuaHandle::AddBasicCalls(lua_State* L)
{
	lua_pushliteral(L, "Script");
	// The 17 only presizes the hash part for the entries `PushEntries` adds; a wrong count would
	// cost a rehash, not an entry.
	lua_createtable(L, 0, 17);
	LuaHandleScript::PushEntries(L);
	lua_rawset(L, -3);

	lua_getglobal(L, "table");
	if (lua_istable(L, -1))
		LuaTableExtra::PushEntries(L);
	// Popped whether or not `table` exists, because the `print` store below needs the caller's
	// table back at -3.
	lua_pop(L, 1);

	lua_pushliteral(L, "print");
	lua_pushcfunction(L, Print);
	lua_rawset(L, -3);
	return true;
}

int CLuaHandle::Print(lua_State* L)
{
	const int count = lua_gettop(L);
	std::string line;
	// Looked up on each call, so a script that replaces the global `tostring` changes what is
	// printed.
	lua_getglobal(L, "tostring");
	for (int i = 1; i <= count; ++i) {
		lua_pushvalue(L, -1);
		lua_pushvalue(L, i);
		lua_call(L, 1, 1);
		size_t length = 0;
		const char* text = lua_tolstring(L, -1, &length);
		if (text == nullptr)
			return luaL_error(L, LUA_QL("tostring") " must return a string to " LUA_QL("print"));
		if (i > 1)
			line += '\t';
		line.append(text, length);
		lua_pop(L, 1);
	}
	// `print(1, nil)` builds "1", a tab, "nil" and this newline, so 6 bytes are charged to the
	// budget.
	line += '\n';
	// Printed lines go to the console, which a flood would fill as it would the log.
	if (GetLuaContextData(L)->logBudget.Admit(line.size(), CLogBudget::Now()))
		std::fwrite(line.data(), 1, line.size(), stdout);
	return 0;
}

int CLuaHandle::LoadStringData(lua_State* L)
{
	size_t length = 0;
	const char* code = luaL_checklstring(L, 1, &length);
	const char* chunkName = luaL_optstring(L, 2, code);
	// Precompiled chunks bypass the compiler's checks; only developer mode takes them.
	if (luaL_loadbuffer_privileged(L, code, length, chunkName, devMode) != 0) {
		lua_pushnil(L);
		// Moves nil below the error message, giving the script the usual `nil, message` pair.
		lua_insert(L, -2);
		return 2;
	}
	// With just two arguments the compiled chunk itself sits at index 3; being a function, it
	// fails this test and the fallback environment is used.
	if (lua_istable(L, 3))
		lua_pushvalue(L, 3);
	else
		LuaUtils::PushCurrentFuncEnv(L, "LoadStringData");
	// Pops the environment and leaves the chunk on top as the single result.
	if (lua_setfenv(L, -2) == 0)
		luaL_error(L, "[%s] error with setfenv", "LoadStringData");
	return 1;
}
