/*
 * Turns Lua numbers into byte strings and back, compresses and hashes strings, and names the VFS
 * mode strings for scripts. PushCommon registers everything in the table on top of the stack; Lua
 * then calls a function with its arguments from index 1 up, and the returned int says how many
 * results it left on the stack. Packing goes through PackValues and ToElement, unpacking through
 * ReadElement. Unpacking answers unusable input with no result, while the compression and hash
 * functions raise a Lua error.
 */
#include "LuaHosting/LuaVFS.h"

#include "LuaHosting/LuaUtils.h"
#include "System/Sync/SHA512.h"
#include "System/ZlibUtil.h"
#include "dovrel.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
/// A Lua number toward zero as an integer of the element type; NaN gives 0 and values
/// beyond 64 bits saturate before the (modular) narrowing.
template <typename T> T ToElement(float value)
{
	if constexpr (std::is_floating_point_v<T>) {
		return value;
	} else {
		const double v = std::trunc(static_cast<double>(value));
		if (std::isnan(v))
			return 0;
		// The literal rounds to 2^63 as a double, one past INT64_MAX, so the comparison must
		// include equality: casting 2^63 to int64_t would be undefined.
		if (v >= 9223372036854775807.0)
			return static_cast<T>(INT64_MAX);
		if (v <= -9223372036854775808.0)
			return static_cast<T>(INT64_MIN);
		// Going through int64_t makes the narrowing wrap: for uint8_t, 300 becomes 44 and -1
		// becomes 255.
		return static_cast<T>(static_cast<int64_t>(v));
	}
}

// Takes its values from a table at index 1 or else from the arguments themselves. The two forms
// treat a non-number differently: a table ends there, while arguments keep their count. {1, "x",
// 3} packs one element, but (1, "x", 3) packs 1, 0, 0.
template <typename T> std::vector<T> PackValues(lua_State* L)
{
	std::vector<T> values;
	if (lua_istable(L, 1)) {
		for (int i = 1;; ++i) {
			lua_rawgeti(L, 1, i);
			// Lua also counts numeric strings such as "12" as numbers, and lua_tonumber converts
			// them.
			const bool number = lua_isnumber(L, -1) != 0;
			if (number)
				values.push_back(ToElement<T>(lua_tonumber(L, -1)));
			// Popped on the last round too, so the stack is level again when the loop ends.
			lua_pop(L, 1);
			if (!number)
				break;
		}
		return values;
	}
	// one element per argument; from the first non-number on, the elements are 0
	const int args = lua_gettop(L);
	values.assign(static_cast<size_t>(args), T{});
	for (int i = 1; i <= args && lua_isnumber(L, i) != 0; ++i)
		values[static_cast<size_t>(i - 1)] = ToElement<T>(lua_tonumber(L, i));
	return values;
}

template <typename T> int PackType(lua_State* L)
{
	const std::vector<T> values = PackValues<T>(L);
	// An empty table or a call without arguments gives no result rather than an empty string.
	if (values.empty())
		return 0;
	// the elements' bytes in the machine's little-endian order
	lua_pushlstring(L, reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T));
	return 1;
}

template <typename T> T ReadElement(const char* bytes)
{
	T value;
	// Copied because an offset may put the element at an address not aligned for T, where a direct
	// read through a T pointer would be undefined.
	std::memcpy(&value, bytes, sizeof(T));
	return value;
}

// Without a numeric third argument the result is one number; with one it is a table, even for a
// count of 1.
template <typename T> int UnpackType(lua_State* L)
{
	if (lua_isstring(L, 1) == 0)
		return 0;
	size_t length = 0;
	const char* data = lua_tolstring(L, 1, &length);
	size_t start = 0;
	if (lua_type(L, 2) == LUA_TNUMBER) {
		const int offset = lua_tointeger(L, 2);
		// Offsets count bytes from 1, as in Lua. Refusing those past the end also keeps length -
		// start below from wrapping around.
		if (offset < 1 || static_cast<size_t>(offset) > length)
			return 0;
		start = static_cast<size_t>(offset - 1);
	}
	// Only whole elements count: 10 bytes read from offset 4 as uint16_t leave 7 bytes, so 3
	// elements, and the last byte is ignored.
	const size_t whole = (length - start) / sizeof(T);
	if (whole == 0)
		return 0;
	if (lua_type(L, 3) != LUA_TNUMBER) {
		lua_pushnumber(L, static_cast<float>(ReadElement<T>(data + start)));
		return 1;
	}
	const int count = lua_tointeger(L, 3);
	// A negative count means everything left, and a count beyond the data is cut to what is there;
	// 0 gives an empty table.
	const size_t n = (count >= 0 && static_cast<size_t>(count) < whole) ? static_cast<size_t>(count) : whole;
	lua_createtable(L, static_cast<int>(n), 0);
	for (size_t i = 0; i < n; ++i) {
		lua_pushnumber(L, static_cast<float>(ReadElement<T>(data + start + i * sizeof(T))));
		lua_rawseti(L, -2, static_cast<int>(i + 1));
	}
	return 1;
}

const uint8_t* Bytes(const char* text)
{
	return reinterpret_cast<const uint8_t*>(text);
}

int ZlibCompress(lua_State* L)
{
	size_t length = 0;
	const char* data = luaL_checklstring(L, 1, &length);
	const std::vector<uint8_t> packed = zlib::deflate(Bytes(data), length);
	// An empty vector is taken as failure.
	if (packed.empty())
		luaL_error(L, "Error while compressing");
	lua_pushlstring(L, reinterpret_cast<const char*>(packed.data()), packed.size());
	return 1;
}

int ZlibDecompress(lua_State* L)
{
	size_t length = 0;
	const char* data = luaL_checklstring(L, 1, &length);
	// the helper's output limit stands: a short text must not demand gigabytes
	const std::vector<uint8_t> unpacked = zlib::inflate(Bytes(data), length);
	if (unpacked.empty())
		luaL_error(L, "Error while decompressing");
	lua_pushlstring(L, reinterpret_cast<const char*>(unpacked.data()), unpacked.size());
	return 1;
}

int CalculateHash(lua_State* L)
{
	size_t length = 0;
	const char* data = luaL_checklstring(L, 1, &length);
	switch (luaL_checkinteger(L, 2)) {
	case 0: {
		char* text = CalcHash(data, static_cast<int>(length), 0);
		if (text == nullptr)
			luaL_error(L, "[VFS::%s] out of memory", "CalculateHash");
		// Lua makes its own copy of the string, so the buffer can be freed right after.
		lua_pushstring(L, text);
		std::free(text);
		return 1;
	}
	case 1: {
		sha512::raw_digest digest;
		sha512::calc_digest(Bytes(data), length, digest.data());
		// The digest is handed to Lua as text, not as raw bytes.
		const std::string hex = sha512::dump_digest(digest);
		lua_pushlstring(L, hex.data(), hex.size());
		return 1;
	}
	default:
		luaL_error(L, "[VFS::%s] unsupported hash type", "CalculateHash");
	}
}
} // namespace

namespace LuaVFS {
bool PushCommon(lua_State* L)
{
	// The letters are tried in order, so RAW_FIRST and ZIP_FIRST differ only in where "r" stands.
	// MOD, RAW_ONLY and ZIP_ONLY repeat the values of GAME, RAW and ZIP.
	LuaPushNamedString(L, "RAW", "r");
	LuaPushNamedString(L, "GAME", "M");
	LuaPushNamedString(L, "MAP", "m");
	LuaPushNamedString(L, "BASE", "b");
	LuaPushNamedString(L, "MENU", "e");
	LuaPushNamedString(L, "ZIP", "Mmeb");
	LuaPushNamedString(L, "RAW_FIRST", "rMmeb");
	LuaPushNamedString(L, "ZIP_FIRST", "Mmebr");
	LuaPushNamedString(L, "MOD", "M");
	LuaPushNamedString(L, "RAW_ONLY", "r");
	LuaPushNamedString(L, "ZIP_ONLY", "Mmeb");

	// Each Pack function and its Unpack partner must use the same element type, or the bytes would
	// be split at other widths on the way back.
	LuaPushNamedCFunc(L, "PackU8", PackType<uint8_t>);
	LuaPushNamedCFunc(L, "PackU16", PackType<uint16_t>);
	LuaPushNamedCFunc(L, "PackU32", PackType<uint32_t>);
	LuaPushNamedCFunc(L, "PackS8", PackType<int8_t>);
	LuaPushNamedCFunc(L, "PackS16", PackType<int16_t>);
	LuaPushNamedCFunc(L, "PackS32", PackType<int32_t>);
	LuaPushNamedCFunc(L, "PackF32", PackType<float>);
	LuaPushNamedCFunc(L, "UnpackU8", UnpackType<uint8_t>);
	LuaPushNamedCFunc(L, "UnpackU16", UnpackType<uint16_t>);
	LuaPushNamedCFunc(L, "UnpackU32", UnpackType<uint32_t>);
	LuaPushNamedCFunc(L, "UnpackS8", UnpackType<int8_t>);
	LuaPushNamedCFunc(L, "UnpackS16", UnpackType<int16_t>);
	LuaPushNamedCFunc(L, "UnpackS32", UnpackType<int32_t>);
	LuaPushNamedCFunc(L, "UnpackF32", UnpackType<float>);

	LuaPushNamedCFunc(L, "ZlibCompress", ZlibCompress);
	LuaPushNamedCFunc(L, "ZlibDecompress", ZlibDecompress);
	LuaPushNamedCFunc(L, "CalculateHash", CalculateHash);
	return true;
}
} // namespace LuaVFS
