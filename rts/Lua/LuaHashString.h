// A Lua name (call-in or key) with its precomputed string hash, so that the
// name is pushed pre-hashed and lookups skip hashing. Call-ins keep one in a
// function-local static; XCall builds one per call. Immutable after
// construction; any thread may read it, pushes run on the state's thread.
#pragma once

#include "lib/lua/include/lua.h"

#include <cstdint>
#include <string>

class LuaHashString {
public:
	explicit LuaHashString(const char* text) : name(text), hash(lua_calchash(name.data(), name.size())) {}

	const std::string& GetString() const { return name; }
	std::uint32_t GetHash() const { return hash; }

	void Push(lua_State* L) const { lua_pushhstring(L, hash, name.data(), name.size()); }
	/// Pushes the raw global of this name (no metamethods); true when it is a
	/// function, otherwise the value is popped again.
	bool GetGlobalFunc(lua_State* L) const
	{
		Push(L);
		lua_rawget(L, LUA_GLOBALSINDEX);
		if (lua_isfunction(L, -1))
			return true;
		lua_pop(L, 1);
		return false;
	}
	/// Pushes the raw registry entry of this name.
	void GetRegistry(lua_State* L) const
	{
		Push(L);
		lua_rawget(L, LUA_REGISTRYINDEX);
	}

private:
	// The whole name, whatever its length: the hash covers all of it, so the
	// pushed text must too.
	std::string name;
	std::uint32_t hash;
};
