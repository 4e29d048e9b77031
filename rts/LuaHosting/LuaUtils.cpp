/*
 * Moves values between the Lua stack and C++ types for functions callable from Lua, and holds the
 * logging, version test and environment lookup those functions use. The luaL_TarnelOpt family
 * works in two modes: when lua_isprotected holds, a wrong type raises a Lua error through the
 * auxlib checks, otherwise it is logged and the default returned. The array and vector readers run
 * through ReadElements, which keeps the stack balanced and stops at the first element its test
 * refuses.
 */
#include "LuaHosting/LuaUtils.h"

#include "System/GameVersion/TarnelVersion.h"
#include "System/Log/DefaultFilter.h"
#include "System/Log/ILog.h"
#include "System/float4.h"
#include "lib/lua/include/LuaUser.h"

#include <cmath>
#include <sstream>

namespace {
/// A relative index as an absolute stack position; pseudo-indices stay as they are.
int AbsIndex(lua_State* L, int index)
{
	// With five values on the stack, -1 becomes 5 - 1 + 1 = 5. Callers that push before reading
	// need this, because each push shifts what a relative index refers to.
	return (index < 0 && index > LUA_REGISTRYINDEX) ? lua_gettop(L) + index + 1 : index;
}

bool IsPresent(lua_State* L, int index)
{
	// LUA_TNONE lies below LUA_TNIL, so a missing argument and an explicit nil both count as
	// absent and take the default without a warning.
	return lua_type(L, index) > LUA_TNIL;
}

void WarnWrongType(lua_State* L, int index, const char* caller, const char* expected)
{
	LOG_L(L_WARNING, "[%s] wrong type for return argument %d in \"%s::%s\" (%s expected, got %s)", "luaL_TarnelOpt",
	      AbsIndex(L, index), tarnel_lua_get_handle_name(L), caller, expected, luaL_typename(L, index));
}

void WarnWrongStringType(lua_State* L, int index, const char* reader, const char* def, const char* caller)
{
	LOG_L(L_WARNING, "[%s(def=%s)] wrong type for return argument %d in \"%s::%s\" (%s expected, got %s)", reader, def,
	      AbsIndex(L, index), tarnel_lua_get_handle_name(L), caller, "string", luaL_typename(L, index));
}

/// The text of the value at an absolute index through the tostring function at another,
/// called protected: an error in a __tostring metamethod gives its message.
std::string ToStringText(lua_State* L, int funcIndex, int valueIndex)
{
	lua_pushvalue(L, funcIndex);
	lua_pushvalue(L, valueIndex);
	// Success and failure both leave exactly one value in place of the function and its argument,
	// so the status needs no test and one pop restores the stack.
	lua_pcall(L, 1, 1, 0);
	size_t length = 0;
	const char* text = lua_tolstring(L, -1, &length);
	std::string result = (text != nullptr) ? std::string(text, length) : std::string();
	lua_pop(L, 1);
	return result;
}

/// Echo and Log: the arguments from argIndex on as one line; section null for Echo.
void LogMsg(lua_State* L, const char* section, int level, int argIndex)
{
	const int top = lua_gettop(L);
	lua_getglobal(L, "tostring");
	const int func = top + 1;
	std::string text;
	// The table form applies only when the table is the sole message argument. A table holding 10,
	// 20 and x = 5 gives "TABLE: 10, 20", since entries without a number key are skipped; beside
	// other arguments a table goes through tostring like the rest.
	if (argIndex == top && lua_istable(L, top)) {
		text = "TABLE: ";
		const char* separator = "";
		for (lua_pushnil(L); lua_next(L, top) != 0; lua_pop(L, 1)) {
			if (lua_type(L, -2) != LUA_TNUMBER)
				continue;
			// ToStringText works on a pushed copy, so the key below stays unconverted, as lua_next
			// requires.
			text += separator + ToStringText(L, func, lua_gettop(L));
			separator = ", ";
		}
	} else {
		for (int i = argIndex; i <= top; ++i)
			text += (i == argIndex ? "" : ", ") + ToStringText(L, func, i);
	}
	// Drops the tostring function fetched above and leaves the caller's arguments as they were.
	lua_settop(L, top);

	if (section == nullptr) {
		LOG_L(L_NOTICE, "%s", text.c_str());
		return;
	}
	// Debug lines from game code would flood the log; they are dropped.
	if (level < LOG_LEVEL_INFO)
		return;
	log_frontend_register_runtime_section(level, section);
	log_frontend_record(level, log_filter_section_getSectionCString(section), "%s", text.c_str());
}

int VersionNumber(const std::string& text)
{
	std::istringstream stream(text);
	int value = 0;
	// Reads the leading integer only: "105.1" gives 105, while text without a leading number, or
	// one too large for int, gives 0.
	if (!(stream >> value))
		return 0;
	return value;
}
} // namespace

std::string luaL_tosstring(lua_State* L, int index)
{
	size_t length = 0;
	const char* text = lua_tolstring(L, index, &length);
	return (text != nullptr) ? std::string(text, length) : std::string();
}

std::string luaL_checksstring(lua_State* L, int index)
{
	size_t length = 0;
	const char* text = luaL_checklstring(L, index, &length);
	return std::string(text, length);
}

std::string luaL_optsstring(lua_State* L, int index, const std::string& def)
{
	return lua_isnoneornil(L, index) ? def : luaL_checksstring(L, index);
}

bool luaL_optboolean(lua_State* L, int index, bool def)
{
	if (lua_isnoneornil(L, index))
		return def;
	// Strict on purpose of type: a number or string raises an error here instead of being judged
	// by Lua truthiness.
	luaL_checktype(L, index, LUA_TBOOLEAN);
	return lua_toboolean(L, index) != 0;
}

float luaL_optfloat(lua_State* L, int index, float def)
{
	return luaL_optnumber(L, index, def);
}

float lua_tofloat(lua_State* L, int index)
{
	// A value that is no number converts to 0 and passes. Infinity and NaN raise a Lua error, so a
	// returned value is finite.
	const float value = lua_tonumber(L, index);
	if (std::isinf(value))
		luaL_argerror(L, index, "number expected, got +-Inf (check your code for div0)");
	if (std::isnan(value))
		luaL_argerror(L, index, "number expected, got +-NaN (check your code for div0)");
	return value;
}

template <> bool luaL_TarnelOpt<bool>(lua_State* L, int index, bool def, const char* caller)
{
	if (lua_isprotected(L))
		return luaL_optboolean(L, index, def);
	// Lua truthiness applies in this mode: 0 and "no" both read as true. The type test below keeps
	// an explicit false from being replaced by the default.
	const bool value = lua_toboolean(L, index) != 0;
	if (value || lua_type(L, index) == LUA_TBOOLEAN)
		return value;
	if (IsPresent(L, index))
		WarnWrongType(L, index, caller, lua_typename(L, LUA_TBOOLEAN));
	return def;
}

template <> int luaL_TarnelOpt<int>(lua_State* L, int index, int def, const char* caller)
{
	if (lua_isprotected(L))
		return luaL_optinteger(L, index, def);
	const int value = lua_tointeger(L, index);
	// A result of 0 is ambiguous, as lua_tointeger also gives it for values it cannot convert. The
	// type test keeps a real 0, while "abc" is warned about and yields the default; "7" is
	// accepted as 7.
	if (value != 0 || lua_type(L, index) == LUA_TNUMBER)
		return value;
	if (IsPresent(L, index))
		WarnWrongType(L, index, caller, lua_typename(L, LUA_TNUMBER));
	return def;
}

template <> float luaL_TarnelOpt<float>(lua_State* L, int index, float def, const char* caller)
{
	if (lua_isprotected(L))
		return luaL_optnumber(L, index, def);
	const float value = lua_tofloat(L, index);
	if (value != 0.0f || lua_type(L, index) == LUA_TNUMBER)
		return value;
	if (IsPresent(L, index))
		WarnWrongType(L, index, caller, lua_typename(L, LUA_TNUMBER));
	return def;
}

std::string luaL_TarnelOptString(lua_State* L, int index, const std::string& def, const char* caller)
{
	if (lua_isprotected(L))
		return luaL_optsstring(L, index, def);
	std::string value = luaL_tosstring(L, index);
	// An empty string is a legitimate value and is kept. Numbers convert too, so 12 reads as "12";
	// a table or boolean leaves the text empty and falls through to the default.
	if (!value.empty() || lua_type(L, index) == LUA_TSTRING)
		return value;
	if (IsPresent(L, index))
		WarnWrongStringType(L, index, "luaL_TarnelOptString", def.c_str(), caller);
	return def;
}

const char* luaL_TarnelOptCString(lua_State* L, int index, const char* def, size_t* outLength, const char* caller)
{
	if (lua_isprotected(L))
		return luaL_optlstring(L, index, def, outLength);
	// The returned pointer belongs to Lua and holds only while the string is still referenced
	// there, so the caller must copy it before dropping the value.
	const char* value = lua_tolstring(L, index, outLength);
	if (value != nullptr)
		return value;
	if (IsPresent(L, index))
		WarnWrongStringType(L, index, "luaL_TarnelOptCString", def, caller);
	// The failed conversion has set the length to 0, so it must be replaced by that of the
	// default; a null default counts as length 0.
	if (outLength != nullptr)
		*outLength = (def != nullptr) ? std::char_traits<char>::length(def) : 0;
	return def;
}

namespace LuaUtils {
int Echo(lua_State* L)
{
	LogMsg(L, nullptr, -1, 1);
	return 0;
}

int Log(lua_State* L)
{
	// At least one message argument must follow the section and the level.
	if (lua_gettop(L) <= 2)
		luaL_error(L, "Incorrect arguments to Tarnel.Log(logsection, loglevel, ...)");
	const char* section = luaL_checklstring(L, 1, nullptr);
	const int level = ParseLogLevel(L, 2);
	if (level < 0)
		luaL_error(L, "Incorrect arguments to Tarnel.Log(logsection, loglevel, ...)");
	LogMsg(L, section, level, 3);
	return 0;
}

int ParseLogLevel(lua_State* L, int index)
{
	// A number passes through unchanged, and Log then refuses a negative one. The type is compared
	// exactly, so a numeric string is treated as a name below.
	if (lua_type(L, index) == LUA_TNUMBER)
		return lua_tointeger(L, index);
	if (lua_type(L, index) != LUA_TSTRING)
		return -1;
	size_t length = 0;
	const char* text = lua_tolstring(L, index, &length);
	if (length == 0)
		return -1;
	// The first letter decides, in either case, so "warn" and "Warning" mean the same level.
	switch (text[0]) {
	case 'D':
	case 'd':
		// The third letter separates "deprecated" from "debug". The length test comes first, so
		// "d" or "de" reads as debug.
		return (length >= 3 && (text[2] == 'P' || text[2] == 'p')) ? LOG_LEVEL_DEPRECATED : LOG_LEVEL_DEBUG;
	case 'E':
	case 'e':
		return LOG_LEVEL_ERROR;
	case 'F':
	case 'f':
		return LOG_LEVEL_FATAL;
	case 'I':
	case 'i':
		return LOG_LEVEL_INFO;
	case 'N':
	case 'n':
		return LOG_LEVEL_NOTICE;
	case 'W':
	case 'w':
		return LOG_LEVEL_WARNING;
	default:
		return -1;
	}
}

bool PushLogEntries(lua_State* L)
{
	LuaPushNamedNumber(L, "DEBUG", LOG_LEVEL_DEBUG);
	LuaPushNamedNumber(L, "INFO", LOG_LEVEL_INFO);
	LuaPushNamedNumber(L, "NOTICE", LOG_LEVEL_NOTICE);
	LuaPushNamedNumber(L, "DEPRECATED", LOG_LEVEL_DEPRECATED);
	LuaPushNamedNumber(L, "WARNING", LOG_LEVEL_WARNING);
	LuaPushNamedNumber(L, "ERROR", LOG_LEVEL_ERROR);
	LuaPushNamedNumber(L, "FATAL", LOG_LEVEL_FATAL);
	return true;
}

bool IsEngineMinVersion(int engineMajor, int engineMinor, int engineCommits, int major, int minor, int commits)
{
	// The first differing part decides: engine 105.2.10 satisfies a minimum of 105.1.500, because
	// 2 > 1 settles it before the commits are compared.
	if (engineMajor != major)
		return engineMajor > major;
	if (engineMinor != minor)
		return engineMinor > minor;
	return engineCommits >= commits;
}

int IsEngineMinVersion(lua_State* L)
{
	const int major = luaL_checkinteger(L, 1);
	// Left-out parts count as 0, so a script that passes only the major number accepts every minor
	// and commit count of it.
	const int minor = luaL_TarnelOpt<int>(L, 2, 0, "IsEngineMinVersion");
	const int commits = luaL_TarnelOpt<int>(L, 3, 0, "IsEngineMinVersion");
	lua_pushboolean(L, IsEngineMinVersion(VersionNumber(TarnelVersion::GetMajor()),
	                                      VersionNumber(TarnelVersion::GetMinor()),
	                                      VersionNumber(TarnelVersion::GetCommits()), major, minor, commits));
	return 1;
}

void PushCurrentFuncEnv(lua_State* L, const char* caller)
{
	lua_Debug ar;
	// Level 0 is the running C function itself; level 1 is the function that called it, whose
	// environment is wanted.
	if (lua_getstack(L, 1, &ar) == 0)
		luaL_error(L, "%s() lua_getstack() error", caller);
	if (lua_getinfo(L, "f", &ar) == 0)
		luaL_error(L, "%s() lua_getinfo() error", caller);
	if (!lua_isfunction(L, -1))
		luaL_error(L, "%s() invalid current function", caller);
	lua_getfenv(L, -1);
	if (lua_istable(L, -1)) {
		// sandbox proxies keep the real environment under this key
		lua_pushliteral(L, "__fenv");
		// Raw access keeps a proxy's metamethods out of the lookup. The stack now holds the
		// function, its environment and the result; a nil is popped, anything else takes the
		// environment's slot.
		lua_rawget(L, -2);
		if (lua_isnil(L, -1))
			lua_pop(L, 1);
		else
			lua_replace(L, -2);
	}
	// Also catches a "__fenv" entry that is not a table.
	if (!lua_istable(L, -1))
		luaL_error(L, "%s() invalid fenv", caller);
	// Removes the function from beneath, so the net effect is one pushed table.
	lua_remove(L, -2);
}

void PushStringVector(lua_State* L, const std::vector<std::string>& values)
{
	lua_createtable(L, static_cast<int>(values.size()), 0);
	for (size_t i = 0; i < values.size(); ++i) {
		// The explicit length preserves embedded zero bytes.
		lua_pushlstring(L, values[i].data(), values[i].size());
		lua_rawseti(L, -2, static_cast<int>(i + 1));
	}
}

namespace {
	/// Calls read(state, -1) with elements first, first + 1, ... of the table (at most limit of
	/// them) while accept holds for the element; the number read.
	template <typename Accept, typename Read>
	int ReadElements(lua_State* L, int index, int first, int limit, Accept accept, Read read)
	{
		const int table = AbsIndex(L, index);
		int count = 0;
		for (; count < limit; ++count) {
			lua_rawgeti(L, table, first + count);
			// The nil past the end fails the test as well, so no length is needed: reading
			// integers from {1, 2, "x", 4} stops at "x" and returns 2.
			if (!accept(L, -1)) {
				lua_pop(L, 1);
				break;
			}
			read(L, -1);
			lua_pop(L, 1);
		}
		return count;
	}
	constexpr int NoLimit = 0x7fffffff;
	bool IsNumber(lua_State* L, int index)
	{
		// Numeric strings such as "12" pass too.
		return lua_isnumber(L, index) != 0;
	}
	bool IsString(lua_State* L, int index)
	{
		// Numbers pass too; converting one to text changes the pushed copy, not the table's
		// element.
		return lua_isstring(L, index) != 0;
	}
} // namespace

int ParseIntArray(lua_State* L, int index, int* array, int size)
{
	// -1 means no table, as distinct from 0 for a table whose first element does not fit. Entries
	// of the array beyond the returned count keep their old values.
	if (!lua_istable(L, index))
		return -1;
	int i = 0;
	return ReadElements(L, index, 1, size, IsNumber, [&](lua_State* S, int v) { array[i++] = lua_tointeger(S, v); });
}

int ParseFloatArray(lua_State* L, int index, float* array, int size)
{
	if (!lua_istable(L, index))
		return -1;
	int i = 0;
	// An infinite or NaN element does not end the read quietly: lua_tofloat raises a Lua error for
	// it.
	return ReadElements(L, index, 1, size, IsNumber, [&](lua_State* S, int v) { array[i++] = lua_tofloat(S, v); });
}

int ParseStringArray(lua_State* L, int index, std::string* array, int size)
{
	if (!lua_istable(L, index))
		return -1;
	int i = 0;
	// The text is copied before ReadElements pops the value that owns it.
	return ReadElements(L, index, 1, size, IsString, [&](lua_State* S, int v) { array[i++] = lua_tostring(S, v); });
}

int ParseIntVector(lua_State* L, int index, std::vector<int>& vec)
{
	if (!lua_istable(L, index))
		return -1;
	// Cleared only after the table test, so a result of -1 leaves the caller's vector intact.
	vec.clear();
	return ReadElements(L, index, 1, NoLimit, IsNumber,
	                    [&](lua_State* S, int v) { vec.push_back(lua_tointeger(S, v)); });
}

int ParseFloatVector(lua_State* L, int index, std::vector<float>& vec)
{
	if (!lua_istable(L, index))
		return -1;
	vec.clear();
	return ReadElements(L, index, 1, NoLimit, IsNumber, [&](lua_State* S, int v) { vec.push_back(lua_tofloat(S, v)); });
}

int ParseStringVector(lua_State* L, int index, std::vector<std::string>& vec)
{
	if (!lua_istable(L, index))
		return -1;
	vec.clear();
	return ReadElements(L, index, 1, NoLimit, IsString,
	                    [&](lua_State* S, int v) { vec.emplace_back(lua_tostring(S, v)); });
}

int ParseFloat4Vector(lua_State* L, int index, std::vector<float4>& vec)
{
	if (!lua_istable(L, index))
		return -1;
	const int table = AbsIndex(L, index);
	const int length = static_cast<int>(lua_objlen(L, table));
	// A length that does not divide into groups of four is refused before the vector is touched.
	if (length % 4 != 0)
		return -1;
	vec.clear();
	int consumed = 0;
	for (; consumed < length; consumed += 4) {
		float v[4];
		int k = 0;
		// A group is added only when complete. With 8 elements and the sixth not a number, the
		// first group is stored, the second yields 1 and is dropped, and the result is 4.
		if (ReadElements(L, table, consumed + 1, 4, IsNumber,
		                 [&](lua_State* S, int i) { v[k++] = lua_tofloat(S, i); }) < 4)
			break;
		vec.emplace_back(v[0], v[1], v[2], v[3]);
	}
	// Counts numbers, not vectors: two stored float4 give 8.
	return consumed;
}
} // namespace LuaUtils
