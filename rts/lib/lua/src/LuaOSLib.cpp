// The "os" library of the interpreter. Removing, renaming and running commands
// go only through the host's hooks; os.clock is wall time since the
// application started. Calendar conversions use the reentrant C functions,
// since states on different threads may convert at the same time.
#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lualib.h"
#include "lib/lua/src/LuaState.h"

#include "System/Misc/TarnelTime.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace {
/// Date texts are expanded one conversion at a time into this much room.
constexpr size_t DateConversionBytes = 200;

int PushResult(lua_State* L, bool ok, const char* fileName)
{
	const int en = errno; // pushing may allocate and change errno
	if (ok) {
		lua_pushboolean(L, 1);
		return 1;
	}
	lua_pushnil(L);
	lua_pushfstring(L, "%s: %s", fileName, strerror(en));
	lua_pushinteger(L, en);
	return 3;
}

int PushUnavailable(lua_State* L, const char* what)
{
	lua_pushnil(L);
	lua_pushfstring(L, "%s is not available", what);
	lua_pushinteger(L, 0);
	return 3;
}

int OsExecute(lua_State* L)
{
	const char* command = luaL_optstring(L, 1, nullptr);
	const lua_Func_system hook = G(L)->system_func;
	lua_pushinteger(L, (hook == nullptr) ? -1 : hook(L, command));
	return 1;
}

/// A file name argument; one with a zero byte inside would name a shorter one: refused.
const char* CheckFileName(lua_State* L, int arg)
{
	size_t length = 0;
	const char* name = luaL_checklstring(L, arg, &length);
	if (std::strlen(name) != length)
		luaL_argerror(L, arg, "file name holds a zero byte");
	return name;
}

int OsRemove(lua_State* L)
{
	const char* name = CheckFileName(L, 1);
	const lua_Func_remove hook = G(L)->remove_func;
	if (hook == nullptr)
		return PushUnavailable(L, "os.remove()");
	return PushResult(L, hook(L, name) == 0, name);
}

int OsRename(lua_State* L)
{
	const char* from = CheckFileName(L, 1);
	const char* to = CheckFileName(L, 2);
	const lua_Func_rename hook = G(L)->rename_func;
	if (hook == nullptr)
		return PushUnavailable(L, "os.rename()");
	return PushResult(L, hook(L, from, to) == 0, from);
}

int OsTmpName(lua_State* L)
{
	char name[] = "/tmp/lua_XXXXXX";
	const int fd = mkstemp(name);
	if (fd == -1)
		return luaL_error(L, "unable to generate a unique filename");
	close(fd);
	lua_pushstring(L, name);
	return 1;
}

int OsGetEnv(lua_State* L)
{
	lua_pushstring(L, getenv(luaL_checkstring(L, 1)));
	return 1;
}

int OsClock(lua_State* L)
{
	const std::int64_t elapsedNs = tarnel_clock::GetTicks() - tarnel_time::xs;
	lua_pushnumber(L, static_cast<lua_Number>(elapsedNs) * 1e-9f);
	return 1;
}

/// Seconds for the C library: a float outside time_t's range has no defined conversion, so it is clamped.
time_t ToTime(lua_Number n)
{
	constexpr float Limit = 9223372036854775808.0f; // 2^63
	if (n >= Limit)
		return static_cast<time_t>(INT64_MAX);
	if (n < -Limit)
		return static_cast<time_t>(INT64_MIN);
	return static_cast<time_t>(n);
}

int ClampToInt(std::int64_t v)
{
	return static_cast<int>((v > INT_MAX) ? INT_MAX : ((v < INT_MIN) ? INT_MIN : v));
}

void SetField(lua_State* L, const char* key, int value)
{
	lua_pushinteger(L, value);
	lua_setfield(L, -2, key);
}

void SetBoolField(lua_State* L, const char* key, int value)
{
	if (value < 0) // unknown
		return;
	lua_pushboolean(L, value);
	lua_setfield(L, -2, key);
}

void PushDateTable(lua_State* L, const tm& stm)
{
	lua_createtable(L, 0, 9);
	SetField(L, "sec", stm.tm_sec);
	SetField(L, "min", stm.tm_min);
	SetField(L, "hour", stm.tm_hour);
	SetField(L, "day", stm.tm_mday);
	SetField(L, "month", stm.tm_mon + 1);
	SetField(L, "year", ClampToInt(static_cast<std::int64_t>(stm.tm_year) + 1900));
	SetField(L, "wday", stm.tm_wday + 1);
	SetField(L, "yday", stm.tm_yday + 1);
	SetBoolField(L, "isdst", stm.tm_isdst);
}

void PushDateText(lua_State* L, const char* s, const tm& stm)
{
	char conv[3] = {'%', '\0', '\0'};
	luaL_Buffer b;
	luaL_buffinit(L, &b);
	for (; *s != '\0'; s++) {
		if (*s != '%' || s[1] == '\0') {
			luaL_addchar(&b, *s);
			continue;
		}
		char buff[DateConversionBytes];
		conv[1] = *(++s);
		const size_t len = strftime(buff, sizeof(buff), conv, &stm);
		luaL_addlstring(&b, buff, len);
	}
	luaL_pushresult(&b);
}

int OsDate(lua_State* L)
{
	const char* s = luaL_optstring(L, 1, "%c");
	const time_t t = lua_isnoneornil(L, 2) ? time(nullptr) : ToTime(luaL_checknumber(L, 2));
	tm stm;
	tm* ok;
	if (*s == '!') {
		ok = gmtime_r(&t, &stm);
		s++;
	} else {
		ok = localtime_r(&t, &stm);
	}
	if (ok == nullptr)
		lua_pushnil(L);
	else if (strcmp(s, "*t") == 0)
		PushDateTable(L, stm);
	else
		PushDateText(L, s, stm);
	return 1;
}

/// A date-table field as an int; `def` < 0 makes the field required.
int GetField(lua_State* L, const char* key, int def)
{
	lua_getfield(L, -1, key);
	int res = def;
	if (lua_isnumber(L, -1))
		res = lua_tointeger(L, -1);
	else if (def < 0)
		luaL_error(L, "field " LUA_QS " missing in date table", key);
	lua_pop(L, 1);
	return res;
}

int GetBoolField(lua_State* L, const char* key)
{
	lua_getfield(L, -1, key);
	const int res = lua_isnil(L, -1) ? -1 : lua_toboolean(L, -1);
	lua_pop(L, 1);
	return res;
}

int OsTime(lua_State* L)
{
	time_t t;
	if (lua_isnoneornil(L, 1)) {
		t = time(nullptr);
	} else {
		luaL_checktype(L, 1, LUA_TTABLE);
		lua_settop(L, 1);
		tm ts{};
		ts.tm_sec = GetField(L, "sec", 0);
		ts.tm_min = GetField(L, "min", 0);
		ts.tm_hour = GetField(L, "hour", 12);
		ts.tm_mday = GetField(L, "day", -1);
		// shifted in 64 bits: a field at the int limit must not overflow
		ts.tm_mon = ClampToInt(static_cast<std::int64_t>(GetField(L, "month", -1)) - 1);
		ts.tm_year = ClampToInt(static_cast<std::int64_t>(GetField(L, "year", -1)) - 1900);
		ts.tm_isdst = GetBoolField(L, "isdst");
		t = mktime(&ts);
	}
	if (t == static_cast<time_t>(-1))
		lua_pushnil(L);
	else
		lua_pushnumber(L, static_cast<lua_Number>(t));
	return 1;
}

int OsDiffTime(lua_State* L)
{
	const time_t t2 = ToTime(luaL_checknumber(L, 1));
	const time_t t1 = ToTime(luaL_optnumber(L, 2, 0));
	lua_pushnumber(L, static_cast<lua_Number>(difftime(t2, t1)));
	return 1;
}

int OsSetLocale(lua_State*)
{
	return 0; // the interpreter always runs under the C locale
}

int OsExit(lua_State* L)
{
	exit(luaL_optint(L, 1, EXIT_SUCCESS));
}

const luaL_Reg OsFunctions[] = {
    {"clock", OsClock},         {"date", OsDate},     {"difftime", OsDiffTime}, {"execute", OsExecute},
    {"exit", OsExit},           {"getenv", OsGetEnv}, {"remove", OsRemove},     {"rename", OsRename},
    {"setlocale", OsSetLocale}, {"time", OsTime},     {"tmpname", OsTmpName},   {nullptr, nullptr},
};
} // namespace

int luaopen_os(lua_State* L)
{
	luaL_register(L, LUA_OSLIBNAME, OsFunctions);
	return 1;
}
