// The helper layer every Lua state of the engine shares: pre-hashed named
// pushes that fill engine tables, optional-argument readers that are strict
// inside a protected call and lenient outside one, Tarnel.Echo and Tarnel.Log
// with the LOG table, copies between states, key lower-casing, NaN reports,
// the engine version test, the profiler-call filter for source text, and the
// array readers. Stateless; each function runs on the thread of the state it
// is given. Lua errors raised here unwind to the state's protected call.
#pragma once

#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lua.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct float4;
class Command;

/// The interpreter's string hash of a literal (lua_calchash of its text without the terminator).
template <size_t N> constexpr uint32_t CompileTimeHash(const char (&text)[N])
{
	const size_t length = N - 1;
	uint32_t h = static_cast<uint32_t>(length);
	const size_t step = (length >> 5) + 1;
	for (size_t i = length; i >= step; i -= step)
		h ^= (h << 5) + (h >> 2) + static_cast<unsigned char>(text[i - 1]);
	return h;
}

/// The 32-bit djb2 hash (h = 5381; h = h * 33 + byte) that option and key names are matched by.
constexpr uint32_t Djb2Hash(const char* text, size_t length)
{
	uint32_t h = 5381;
	for (size_t i = 0; i < length; ++i)
		h = h * 33 + static_cast<unsigned char>(text[i]);
	return h;
}

/// An accepted key name with its djb2 hash computed while compiling. A hash hit is confirmed
/// by the text, so a key that only collides with a name matches nothing.
struct SDjb2Key {
	template <size_t N>
	consteval SDjb2Key(const char (&key)[N]) : text(key), length(N - 1), hash(Djb2Hash(key, N - 1))
	{
	}
	bool Matches(uint32_t keyHash, const char* key, size_t keyLength) const
	{
		if (keyHash != hash || keyLength != length)
			return false;
		for (size_t i = 0; i < length; ++i) {
			if (key[i] != text[i])
				return false;
		}
		return true;
	}
	const char* text;
	size_t length;
	uint32_t hash;
};

/// A literal key whose hash is computed while compiling.
struct SLuaHashedKey {
	template <size_t N>
	consteval SLuaHashedKey(const char (&key)[N]) : text(key), length(N - 1), hash(CompileTimeHash(key))
	{
	}
	const char* text;
	size_t length;
	uint32_t hash;
};

// Each stores key = value into the table on top of the stack with a raw set.
inline void LuaPushNamedNumber(lua_State* L, SLuaHashedKey key, float value)
{
	lua_pushhstring(L, key.hash, key.text, key.length);
	lua_pushnumber(L, value);
	lua_rawset(L, -3);
}
inline void LuaPushNamedBool(lua_State* L, SLuaHashedKey key, bool value)
{
	lua_pushhstring(L, key.hash, key.text, key.length);
	lua_pushboolean(L, value ? 1 : 0);
	lua_rawset(L, -3);
}
/// The value with all its bytes, zeros included.
inline void LuaPushNamedString(lua_State* L, SLuaHashedKey key, const std::string& value)
{
	lua_pushhstring(L, key.hash, key.text, key.length);
	lua_pushlstring(L, value.data(), value.size());
	lua_rawset(L, -3);
}
template <size_t M> void LuaPushNamedString(lua_State* L, SLuaHashedKey key, const char (&value)[M])
{
	lua_pushhstring(L, key.hash, key.text, key.length);
	lua_pushhstring(L, CompileTimeHash(value), value, M - 1);
	lua_rawset(L, -3);
}
inline void LuaPushNamedCFunc(lua_State* L, SLuaHashedKey key, lua_CFunction func)
{
	lua_pushhstring(L, key.hash, key.text, key.length);
	lua_pushcclosure(L, func, 0);
	lua_rawset(L, -3);
}

/// The bytes of a string or number with their length; "" for other values.
std::string luaL_tosstring(lua_State* L, int index);
std::string luaL_checksstring(lua_State* L, int index);
std::string luaL_optsstring(lua_State* L, int index, const std::string& def);
/// nil or none gives def; a non-boolean raises the type error.
bool luaL_optboolean(lua_State* L, int index, bool def);
float luaL_optfloat(lua_State* L, int index, float def);
/// lua_tonumber, raising the argument error for an infinite or NaN result.
float lua_tofloat(lua_State* L, int index);

/// An optional argument (or call-in result): inside a protected call read strictly (a wrong
/// type raises the usual type error), outside one leniently (converted, else the default with
/// a logged warning naming `caller`). Instances for bool, int and float.
template <typename T> T luaL_TarnelOpt(lua_State* L, int index, T def, const char* caller);
std::string luaL_TarnelOptString(lua_State* L, int index, const std::string& def, const char* caller);
/// The text stays owned by the state (or is def); its length goes to outLength when given.
const char* luaL_TarnelOptCString(lua_State* L, int index, const char* def, size_t* outLength, const char* caller);

namespace LuaUtils {
/// Applies a table of named sight bits (los, radar, prevLos, contRadar = boolean) to the
/// low four bits of `bits`; other keys are ignored. Raises "ERROR: expected number or table"
/// for a non-table, "bad key type" and "bad value type" for a non-string key or non-boolean value.
unsigned char ParseLosBits(lua_State* L, int index, unsigned char bits);
// While walking a table with its current value on top of the stack: false and `out` left
// alone when key differs from name; else the value is stored (true) or, for a value of the
// wrong kind, "bad <name> argument" is raised.
bool ParseNamedBool(lua_State* L, const std::string& key, const char* name, bool& out);
/// Numbers and numeric strings, truncated toward zero.
bool ParseNamedInt(lua_State* L, const std::string& key, const char* name, int& out);
/// Strings and numbers, up to the first zero byte.
bool ParseNamedString(lua_State* L, const std::string& key, const char* name, std::string& out);

/// Tarnel.Echo: logs the arguments at Notice in the default section.
int Echo(lua_State* L);
/// Tarnel.Log(section, level, ...): logs at the level (Info and above) in the named section.
int Log(lua_State* L);
/// A log level from a number or a level name; -1 when none.
int ParseLogLevel(lua_State* L, int index);
/// Fills the table on top of the stack with the LOG level constants.
bool PushLogEntries(lua_State* L);

/// Pushes onto dst copies of the top `count` values of src (tables deeply, sharing and
/// cycles kept, 17 levels deep at most); functions, userdata and threads become nil, and
/// table entries whose key has no copy are left out. Returns the number pushed.
int CopyData(lua_State* dst, lua_State* src, int count);
/// Lower-cases the string keys of the table at index and its nested tables; false for a non-table.
/// May raise a stack-overflow error for very deep tables.
bool LowerKeys(lua_State* L, int index);
/// Logs a warning for every infinite or NaN number in the table tree (each table visited once);
/// true when one was found. May raise a stack-overflow error for very deep tables.
bool CheckTableForNaNs(lua_State* L, int index, const std::string& name);
/// Script.IsEngineMinVersion(major [, minor [, commits]]).
int IsEngineMinVersion(lua_State* L);
/// The version test itself, on (major, minor, commits) of the engine and of the request.
bool IsEngineMinVersion(int engineMajor, int engineMinor, int engineCommits, int major, int minor, int commits);
/// Blanks profiler calls in a zero-terminated text in place; the length and columns stay.
void TracyRemoveAlsoExtras(char* text);

/// Pushes the environment table of the Lua function that called the running C function.
void PushCurrentFuncEnv(lua_State* L, const char* caller);

/// Pushes an array table of the strings, in order, each with its full length.
void PushStringVector(lua_State* L, const std::vector<std::string>& values);

// Readers of the array table at index (raw reads from element 1 on), stopping at the first
// element of the wrong kind. The results count the values stored, or are -1 for a non-table.
int ParseIntArray(lua_State* L, int index, int* array, int size);
int ParseFloatArray(lua_State* L, int index, float* array, int size);
int ParseStringArray(lua_State* L, int index, std::string* array, int size);
int ParseIntVector(lua_State* L, int index, std::vector<int>& vec);
int ParseFloatVector(lua_State* L, int index, std::vector<float>& vec);
int ParseStringVector(lua_State* L, int index, std::vector<std::string>& vec);
/// Groups of four numbers; -1 (vector untouched) when the length is no multiple of 4;
/// otherwise the number of elements consumed.
int ParseFloat4Vector(lua_State* L, int index, std::vector<float4>& vec);

// Commands from Lua values: an id, parameters (a number, or the numbers at the number keys of a
// table), options (a number for the option byte, or a table of option words) and a time-out.
// Bad values raise Lua errors naming the caller.
/// From the arguments at idIndex .. idIndex + 3.
Command ParseCommand(lua_State* L, const char* caller, int idIndex);
/// From the elements 1 to 4 of the table at tableIndex; the stack is left as found.
Command ParseCommandTable(lua_State* L, const char* caller, int tableIndex);
/// Appends one command per entry of the table at tableIndex that is itself a table.
void ParseCommandArray(lua_State* L, const char* caller, int tableIndex, std::vector<Command>& commands);
/// The parameter array; with asField, stored as "params" into the table on top of the stack.
void PushCommandParamsTable(lua_State* L, const Command& cmd, bool asField);
/// "coded" and the option flags; with asField, stored as "options" into the table on top of the stack.
void PushCommandOptionsTable(lua_State* L, const Command& cmd, bool asField);

/// A facing 0..3 (south, east, north, west) from a number (clamped) or a direction word.
int ParseFacing(lua_State* L, const char* caller, int index);
/// A palette id below 1792, from the low 16 bits of the integer argument.
int ParsePalette(lua_State* L, int index);
} // namespace LuaUtils
