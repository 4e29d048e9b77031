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
		if (GetRaw(L, LUA_GLOBALSINDEX) == LUA_TFUNCTION)
			return true;
		lua_pop(L, 1);
		return false;
	}
	/// Pushes the raw registry entry of this name.
	void GetRegistry(lua_State* L) const { GetRaw(L, LUA_REGISTRYINDEX); }
	/// Pushes the raw field of this name of the table at idx and returns its
	/// type. Read by text and hash: a name the state never saw stays unmade.
	int GetRaw(lua_State* L, int idx) const { return lua_rawgethstr(L, idx, hash, name.data(), name.size()); }

	/// Pushes the field of this name of the value at idx, metamethods included,
	/// and returns its type.
	int Get(lua_State* L, int idx) const { return lua_gethstr(L, idx, hash, name.data(), name.size()); }

private:
	// The whole name, whatever its length: the hash covers all of it, so the
	// pushed text must too.
	std::string name;
	std::uint32_t hash;
};
