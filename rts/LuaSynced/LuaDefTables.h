// The three definition tables of every Lua state: `UnitDefs` (ids from 1),
// `WeaponDefs` (ids from 0) and `FeatureDefs` (ids from 1), each an outer
// table of proxies over the live definitions (LuaDefs.h). The definitions
// must outlive every state that holds their proxies. PushEntries runs where a
// state is built (main or game-load thread); the field maps are built once.
#pragma once

#include "LuaSynced/LuaDefs.h"

struct lua_State;

class LuaUnitDefs {
public:
	/// Fills the table on top of the stack with id -> proxy; true.
	static bool PushEntries(lua_State* L);
	static const DataElementMap& ParamMap();
	static int Pairs(lua_State* L);
	static int Next(lua_State* L);
};

class LuaWeaponDefs {
public:
	static bool PushEntries(lua_State* L);
	static const DataElementMap& ParamMap();
	static int Pairs(lua_State* L);
	static int Next(lua_State* L);
};

class LuaFeatureDefs {
public:
	static bool PushEntries(lua_State* L);
	static const DataElementMap& ParamMap();
	static int Pairs(lua_State* L);
	static int Next(lua_State* L);
};
