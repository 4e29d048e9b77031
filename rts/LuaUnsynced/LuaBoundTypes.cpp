/*
 * Holds the untemplated half of the binding layer: error formatting, number conversion, argument
 * readers and type registration. The readers pass numbers through Round and then cut them to 32
 * bits, so the conversion rule sits in one place.
 */
#include "LuaUnsynced/LuaBoundTypes.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <vector>

void LuaUtils::SolLuaError(const char* format, ...)
{
	va_list args;
	va_start(args, format);
	// The measuring pass uses up its va_list, so the second pass needs a copy.
	va_list again;
	va_copy(again, args);
	const int length = std::vsnprintf(nullptr, 0, format, args);
	va_end(args);
	std::vector<char> text(static_cast<std::size_t>(std::max(length, 0)) + 1);
	std::vsnprintf(text.data(), text.size(), format, again);
	va_end(again);
	throw std::runtime_error(text.data());
}

std::int64_t LuaBinding::Round(double value)
{
	if (std::isnan(value))
		return 0;
	// As a double this limit is 2^63, one past INT64_MAX, and casting it would be undefined.
	if (value >= 9223372036854775807.0)
		return INT64_MAX;
	if (value <= -9223372036854775808.0)
		return INT64_MIN;
	return static_cast<std::int64_t>(std::round(value));
}

namespace {
std::int32_t ToInt32(double value)
{
	// Wraps like the unsigned form, so both read a number the same way below 2^31.
	return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(LuaBinding::Round(value))));
}

std::uint32_t ToUint32(double value)
{
	return static_cast<std::uint32_t>(static_cast<std::uint64_t>(LuaBinding::Round(value)));
}
} // namespace

std::int32_t LuaBinding::CheckInt(lua_State* L, int index)
{
	// Tests the raw type, so the string "5" is an argument error and not converted.
	if (lua_type(L, index) != LUA_TNUMBER)
		luaL_typerror(L, index, lua_typename(L, LUA_TNUMBER));
	return ToInt32(lua_tonumber(L, index));
}

std::uint32_t LuaBinding::CheckUnsigned(lua_State* L, int index)
{
	if (lua_type(L, index) != LUA_TNUMBER)
		luaL_typerror(L, index, lua_typename(L, LUA_TNUMBER));
	return ToUint32(lua_tonumber(L, index));
}

std::optional<std::int32_t> LuaBinding::OptInt(lua_State* L, int index)
{
	if (lua_type(L, index) != LUA_TNUMBER)
		return std::nullopt;
	return ToInt32(lua_tonumber(L, index));
}

std::optional<std::uint32_t> LuaBinding::OptUnsigned(lua_State* L, int index)
{
	if (lua_type(L, index) != LUA_TNUMBER)
		return std::nullopt;
	return ToUint32(lua_tonumber(L, index));
}

std::optional<bool> LuaBinding::OptBool(lua_State* L, int index)
{
	if (lua_type(L, index) != LUA_TBOOLEAN)
		return std::nullopt;
	return lua_toboolean(L, index) != 0;
}

void LuaBinding::RegisterType(lua_State* L, const char* name, lua_CFunction gc, const SMethod* methods,
                              std::size_t count)
{
	luaL_newmetatable(L, name);
	lua_pushcfunction(L, gc);
	lua_setfield(L, -2, "__gc");
	lua_createtable(L, 0, static_cast<int>(count));
	for (std::size_t i = 0; i < count; ++i) {
		lua_pushcfunction(L, methods[i].func);
		lua_setfield(L, -2, methods[i].name);
	}
	lua_setfield(L, -2, "__index");
	// Scripts calling getmetatable get this string; lua_getmetatable in To still sees the real
	// table.
	lua_pushliteral(L, "false");
	lua_setfield(L, -2, "__metatable");
	lua_pop(L, 1);
}
