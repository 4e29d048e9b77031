// The "debug" library of the interpreter: introspection of stack levels,
// locals and upvalues, environments and metatables, Lua hook functions and
// tracebacks. Hook functions are kept per thread in a private registry table.
#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lualib.h"

#include <cstdio>
#include <cstring>

namespace {
/// Its address is the registry key of the hook table.
const char HookKey = 'h';

/// Traceback lengths: levels shown before the gap, and levels shown after it.
constexpr int TracebackHead = 12;
constexpr int TracebackTail = 10;

int DbGetRegistry(lua_State* L)
{
	lua_pushvalue(L, LUA_REGISTRYINDEX);
	return 1;
}

int DbGetMetatable(lua_State* L)
{
	luaL_checkany(L, 1);
	if (!lua_getmetatable(L, 1))
		lua_pushnil(L);
	return 1;
}

int DbSetMetatable(lua_State* L)
{
	const int t = lua_type(L, 2);
	luaL_argcheck(L, t == LUA_TNIL || t == LUA_TTABLE, 2, "nil or table expected");
	lua_settop(L, 2);
	lua_pushboolean(L, lua_setmetatable(L, 1));
	return 1;
}

int DbGetFenv(lua_State* L)
{
	luaL_checkany(L, 1);
	lua_getfenv(L, 1);
	return 1;
}

int DbSetFenv(lua_State* L)
{
	luaL_checktype(L, 2, LUA_TTABLE);
	lua_settop(L, 2);
	if (lua_setfenv(L, 1) == 0)
		luaL_error(L, LUA_QL("setfenv") " cannot change environment of given object");
	return 1;
}

void SetStringField(lua_State* L, const char* key, const char* value)
{
	lua_pushstring(L, value);
	lua_setfield(L, -2, key);
}

void SetIntField(lua_State* L, const char* key, int value)
{
	lua_pushinteger(L, value);
	lua_setfield(L, -2, key);
}

/// The thread the call is about: the first argument when it is a thread (`outArg` 1), else the caller's (0).
lua_State* GetThread(lua_State* L, int* outArg)
{
	if (lua_isthread(L, 1)) {
		*outArg = 1;
		return lua_tothread(L, 1);
	}
	*outArg = 0;
	return L;
}

/// Moves the value that lua_getinfo pushed (on L1) into field `name` of the result table.
void TreatStackOption(lua_State* L, lua_State* L1, const char* name)
{
	if (L == L1) {
		lua_pushvalue(L, -2);
		lua_remove(L, -3);
	} else {
		lua_xmove(L1, L, 1);
	}
	lua_setfield(L, -2, name);
}

void FillInfoTable(lua_State* L, lua_State* L1, const char* options, const lua_Debug& ar)
{
	lua_createtable(L, 0, 2);
	if (strchr(options, 'S')) {
		SetStringField(L, "source", ar.source);
		SetStringField(L, "short_src", ar.short_src);
		SetIntField(L, "linedefined", ar.linedefined);
		SetIntField(L, "lastlinedefined", ar.lastlinedefined);
		SetStringField(L, "what", ar.what);
	}
	if (strchr(options, 'l'))
		SetIntField(L, "currentline", ar.currentline);
	if (strchr(options, 'u'))
		SetIntField(L, "nups", ar.nups);
	if (strchr(options, 'n')) {
		SetStringField(L, "name", ar.name);
		SetStringField(L, "namewhat", ar.namewhat);
	}
	if (strchr(options, 'L'))
		TreatStackOption(L, L1, "activelines");
	if (strchr(options, 'f'))
		TreatStackOption(L, L1, "func");
}

int DbGetInfo(lua_State* L)
{
	lua_Debug ar;
	int arg;
	lua_State* L1 = GetThread(L, &arg);
	const char* options = luaL_optstring(L, arg + 2, "flnSu");
	// a leading '>' would make the core take whatever is on top of the stack as the function
	luaL_argcheck(L, options[0] != '>', arg + 2, "invalid option");
	if (lua_isnumber(L, arg + 1)) {
		if (!lua_getstack(L1, lua_tointeger(L, arg + 1), &ar)) {
			lua_pushnil(L); // level out of range
			return 1;
		}
	} else if (lua_isfunction(L, arg + 1)) {
		lua_pushfstring(L, ">%s", options);
		options = lua_tostring(L, -1);
		lua_pushvalue(L, arg + 1);
		lua_xmove(L, L1, 1);
	} else {
		return luaL_argerror(L, arg + 1, "function or level expected");
	}
	if (!lua_getinfo(L1, options, &ar))
		return luaL_argerror(L, arg + 2, "invalid option");
	FillInfoTable(L, L1, options, ar);
	return 1;
}

int DbGetLocal(lua_State* L)
{
	int arg;
	lua_State* L1 = GetThread(L, &arg);
	lua_Debug ar;
	if (!lua_getstack(L1, luaL_checkint(L, arg + 1), &ar))
		return luaL_argerror(L, arg + 1, "level out of range");
	const char* name = lua_getlocal(L1, &ar, luaL_checkint(L, arg + 2));
	if (name == nullptr) {
		lua_pushnil(L);
		return 1;
	}
	lua_xmove(L1, L, 1);
	lua_pushstring(L, name);
	lua_pushvalue(L, -2);
	return 2;
}

int DbSetLocal(lua_State* L)
{
	int arg;
	lua_State* L1 = GetThread(L, &arg);
	lua_Debug ar;
	if (!lua_getstack(L1, luaL_checkint(L, arg + 1), &ar))
		return luaL_argerror(L, arg + 1, "level out of range");
	luaL_checkany(L, arg + 3);
	lua_settop(L, arg + 3);
	lua_xmove(L, L1, 1);
	lua_pushstring(L, lua_setlocal(L1, &ar, luaL_checkint(L, arg + 2)));
	return 1;
}

int AuxUpvalue(lua_State* L, bool get)
{
	const int n = luaL_checkint(L, 2);
	luaL_checktype(L, 1, LUA_TFUNCTION);
	if (lua_iscfunction(L, 1))
		return 0; // upvalues of C functions are not for Lua code
	const char* name = get ? lua_getupvalue(L, 1, n) : lua_setupvalue(L, 1, n);
	if (name == nullptr)
		return 0;
	lua_pushstring(L, name);
	lua_insert(L, get ? -2 : -1);
	return get ? 2 : 1;
}

int DbGetUpvalue(lua_State* L)
{
	return AuxUpvalue(L, true);
}

int DbSetUpvalue(lua_State* L)
{
	luaL_checkany(L, 3);
	return AuxUpvalue(L, false);
}

void PushHookTable(lua_State* L)
{
	lua_pushlightuserdata(L, const_cast<char*>(&HookKey));
	lua_rawget(L, LUA_REGISTRYINDEX);
	if (lua_istable(L, -1))
		return;
	lua_pop(L, 1);
	lua_createtable(L, 0, 1);
	lua_pushlightuserdata(L, const_cast<char*>(&HookKey));
	lua_pushvalue(L, -2);
	lua_rawset(L, LUA_REGISTRYINDEX);
}

void HookFunction(lua_State* L, lua_Debug* ar)
{
	static const char* const eventNames[] = {"call", "return", "line", "count", "tail return"};
	lua_pushlightuserdata(L, const_cast<char*>(&HookKey));
	lua_rawget(L, LUA_REGISTRYINDEX);
	if (!lua_istable(L, -1)) // Lua code can reach the registry and drop the table
		return;
	lua_pushlightuserdata(L, L);
	lua_rawget(L, -2);
	if (!lua_isfunction(L, -1))
		return;
	lua_pushstring(L, eventNames[ar->event]);
	if (ar->currentline >= 0)
		lua_pushinteger(L, ar->currentline);
	else
		lua_pushnil(L);
	lua_call(L, 2, 0);
}

int MakeMask(const char* smask, int count)
{
	int mask = 0;
	if (strchr(smask, 'c'))
		mask |= LUA_MASKCALL;
	if (strchr(smask, 'r'))
		mask |= LUA_MASKRET;
	if (strchr(smask, 'l'))
		mask |= LUA_MASKLINE;
	if (count > 0)
		mask |= LUA_MASKCOUNT;
	return mask;
}

int DbSetHook(lua_State* L)
{
	int arg;
	lua_State* L1 = GetThread(L, &arg);
	lua_Hook func = nullptr;
	int mask = 0;
	int count = 0;
	if (lua_isnoneornil(L, arg + 1)) {
		lua_settop(L, arg + 1);
	} else {
		const char* smask = luaL_checkstring(L, arg + 2);
		luaL_checktype(L, arg + 1, LUA_TFUNCTION);
		count = luaL_optint(L, arg + 3, 0);
		func = HookFunction;
		mask = MakeMask(smask, count);
	}
	PushHookTable(L);
	lua_pushlightuserdata(L, L1);
	lua_pushvalue(L, arg + 1);
	lua_rawset(L, -3);
	lua_pop(L, 1);
	lua_sethook(L1, func, mask, count);
	return 0;
}

int DbGetHook(lua_State* L)
{
	int arg;
	lua_State* L1 = GetThread(L, &arg);
	const int mask = lua_gethookmask(L1);
	const lua_Hook hook = lua_gethook(L1);
	if (hook != nullptr && hook != HookFunction) {
		lua_pushliteral(L, "external hook");
	} else {
		PushHookTable(L);
		lua_pushlightuserdata(L, L1);
		lua_rawget(L, -2);
		lua_remove(L, -2);
	}
	char smask[4];
	int i = 0;
	if (mask & LUA_MASKCALL)
		smask[i++] = 'c';
	if (mask & LUA_MASKRET)
		smask[i++] = 'r';
	if (mask & LUA_MASKLINE)
		smask[i++] = 'l';
	smask[i] = '\0';
	lua_pushstring(L, smask);
	lua_pushinteger(L, lua_gethookcount(L1));
	return 3;
}

int DbDebug(lua_State* L)
{
	for (;;) {
		char buffer[250];
		fputs("lua_debug> ", stderr);
		if (fgets(buffer, sizeof(buffer), stdin) == nullptr || strcmp(buffer, "cont\n") == 0)
			return 0;
		if (luaL_loadbuffer(L, buffer, strlen(buffer), "=(debug command)") != 0 || lua_pcall(L, 0, 0, 0) != 0) {
			const char* msg = lua_tostring(L, -1);
			fputs((msg != nullptr) ? msg : "(error object is not a string)", stderr);
			fputs("\n", stderr);
		}
		lua_settop(L, 0);
	}
}

/// Pushes the text of one traceback line for the level in `ar`.
void PushTracebackLine(lua_State* L, lua_State* L1, lua_Debug* ar)
{
	lua_pushliteral(L, "\n\t");
	lua_getinfo(L1, "Snl", ar);
	lua_pushfstring(L, "%s:", ar->short_src);
	if (ar->currentline > 0)
		lua_pushfstring(L, "%d:", ar->currentline);
	if (*ar->namewhat != '\0')
		lua_pushfstring(L, " in function " LUA_QS, ar->name);
	else if (*ar->what == 'm')
		lua_pushliteral(L, " in main chunk");
	else if (*ar->what == 'C' || *ar->what == 't')
		lua_pushliteral(L, " ?"); // a C function or a lost tail call
	else
		lua_pushfstring(L, " in function <%s:%d>", ar->short_src, ar->linedefined);
}

int DbTraceback(lua_State* L)
{
	int arg;
	lua_State* L1 = GetThread(L, &arg);
	int level;
	if (lua_isnumber(L, arg + 2)) {
		level = lua_tointeger(L, arg + 2);
		lua_pop(L, 1);
	} else {
		level = (L == L1) ? 1 : 0; // level 0 of the own thread is traceback itself
	}
	if (lua_gettop(L) == arg)
		lua_pushliteral(L, "");
	else if (!lua_isstring(L, arg + 1))
		return 1; // a message that is not text is passed on untouched
	else
		lua_pushliteral(L, "\n");
	lua_pushliteral(L, "stack traceback:");
	lua_Debug ar;
	bool firstPart = true;
	for (; lua_getstack(L1, level, &ar); level++) {
		// past the head, skip to the last levels when more than the tail remain
		if (level + 1 > TracebackHead && firstPart) {
			firstPart = false;
			if (lua_getstack(L1, level + 1 + TracebackTail, &ar)) {
				lua_pushliteral(L, "\n\t...");
				while (lua_getstack(L1, level + 1 + TracebackTail, &ar))
					level++;
				continue;
			}
			lua_getstack(L1, level, &ar);
		}
		PushTracebackLine(L, L1, &ar);
		lua_concat(L, lua_gettop(L) - arg);
	}
	lua_concat(L, lua_gettop(L) - arg);
	return 1;
}

const luaL_Reg DebugFunctions[] = {
    {"debug", DbDebug},
    {"getfenv", DbGetFenv},
    {"gethook", DbGetHook},
    {"getinfo", DbGetInfo},
    {"getlocal", DbGetLocal},
    {"getregistry", DbGetRegistry},
    {"getmetatable", DbGetMetatable},
    {"getupvalue", DbGetUpvalue},
    {"setfenv", DbSetFenv},
    {"sethook", DbSetHook},
    {"setlocal", DbSetLocal},
    {"setmetatable", DbSetMetatable},
    {"setupvalue", DbSetUpvalue},
    {"traceback", DbTraceback},
    {nullptr, nullptr},
};
} // namespace

int luaopen_debug(lua_State* L)
{
	luaL_register(L, LUA_DBLIBNAME, DebugFunctions);
	return 1;
}
