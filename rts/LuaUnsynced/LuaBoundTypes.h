// A small binding layer over the Lua C API for C++ objects that Lua holds by
// shared reference: a full userdata per value holding a std::shared_ptr, a named
// registry metatable with __gc and a methods table, argument readers with the
// layer's conversion rules, and method wrappers that turn a thrown
// std::exception into a Lua error carrying exactly its text. Main (GL) thread
// only; unsynced.
#pragma once

#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lua.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace LuaUtils {
/// Formats like printf and throws the text as a std::runtime_error; the method
/// wrapper raises it to Lua unchanged.
[[noreturn]] void SolLuaError(const char* format, ...);
} // namespace LuaUtils

namespace LuaBinding {
struct SMethod {
	const char* name;
	lua_CFunction func;
};

/// Rounds to the nearest integer, halves away from zero; NaN gives 0, values beyond 64 bits saturate.
std::int64_t Round(double value);

/// A required integer argument: a number (the usual argument error otherwise), rounded.
std::int32_t CheckInt(lua_State* L, int index);
/// A required unsigned argument: negative values are taken modulo 2^32.
std::uint32_t CheckUnsigned(lua_State* L, int index);
/// Optional arguments: nullopt when the value is absent or not of the type.
std::optional<std::int32_t> OptInt(lua_State* L, int index);
std::optional<std::uint32_t> OptUnsigned(lua_State* L, int index);
std::optional<bool> OptBool(lua_State* L, int index);

/// Creates the metatable `name` with __gc releasing the reference, __index the
/// methods, and __metatable hiding it; the metatable is left in the registry.
void RegisterType(lua_State* L, const char* name, lua_CFunction gc, const SMethod* methods, std::size_t count);

template <typename T> using Handle = std::shared_ptr<T>;

/// Pushes a new userdata holding a reference to `object`, with the metatable `name`.
template <typename T> void Push(lua_State* L, const char* name, Handle<T> object)
{
	void* block = lua_newuserdata(L, sizeof(Handle<T>));
	new (block) Handle<T>(std::move(object));
	luaL_getmetatable(L, name);
	lua_setmetatable(L, -2);
}

/// The reference held by a userdata of the type `name` at the index; null for other values.
template <typename T> Handle<T>* To(lua_State* L, int index, const char* name)
{
	if (lua_type(L, index) != LUA_TUSERDATA || lua_getmetatable(L, index) == 0)
		return nullptr;
	luaL_getmetatable(L, name);
	const bool same = lua_rawequal(L, -1, -2) != 0;
	lua_pop(L, 2);
	return same ? static_cast<Handle<T>*>(lua_touserdata(L, index)) : nullptr;
}

/// As To, but a value of another type is an argument error naming the type.
template <typename T> T& Check(lua_State* L, int index, const char* name)
{
	Handle<T>* handle = To<T>(L, index, name);
	if (handle == nullptr || *handle == nullptr)
		luaL_typerror(L, index, name);
	return **handle;
}

/// The __gc of a bound type: drops the userdata's reference.
template <typename T> int Collect(lua_State* L)
{
	if (lua_type(L, 1) == LUA_TUSERDATA)
		static_cast<Handle<T>*>(lua_touserdata(L, 1))->~Handle<T>();
	return 0;
}

/// Runs a method body; a std::exception it throws becomes a Lua error with exactly its text.
template <lua_CFunction Body> int Guarded(lua_State* L)
{
	std::string error;
	try {
		return Body(L);
	} catch (const std::exception& e) {
		error = e.what();
	}
	lua_pushlstring(L, error.data(), error.size());
	return lua_error(L);
}
} // namespace LuaBinding
