// Reads of a running C function's arguments and of its state's context straight
// from the interpreter's objects, for the synced API's hottest reads: an id or
// a coordinate costs one load instead of a type call and a conversion call. Beyond
// reading they push numbers and fill a table made a moment ago; everything else
// stays with the C interface. Include from .cpp files only (the interpreter's
// macros would leak into includers).
// Thread of the calling state.
#pragma once

#include "LuaHosting/LuaContextData.h"
#include "LuaSynced/LuaSyncedArgs.h"
#include "lib/lua/src/LuaApi.h"
#include "lib/lua/src/LuaTable.h"

#include <cmath>
#include <string_view>

namespace LuaSyncedStack {
/// The argument at a positive index when it is a plain number (a numeric string is not),
/// else null.
inline const lua_Number* PlainNumber(lua_State* L, int index)
{
	const TValue* o = L->base + (index - 1);
	return (o < L->top && ttisnumber(o)) ? &nvalue(o) : nullptr;
}

/// LuaSyncedArgs::CheckFloat, with a finite plain number read in place.
inline float CheckFloat(lua_State* L, int index)
{
	const lua_Number* value = PlainNumber(L, index);
	return (value != nullptr && std::isfinite(*value)) ? *value : LuaSyncedArgs::CheckFloat(L, index);
}

/// The number of arguments (lua_gettop).
inline int ArgCount(lua_State* L)
{
	return static_cast<int>(L->top - L->base);
}

/// Calls visit(key, value) with each string key's text and its value, in the order a
/// lua_next walk meets them, for the table argument at a positive index (the caller checked
/// it is one). visit must not store into the table; other keys (the array part among them)
/// are passed over.
template <typename Visit> void ForEachStringKey(lua_State* L, int index, Visit&& visit)
{
	const Table* table = hvalue(L->base + (index - 1));
	const int size = sizenode(table);
	for (int i = 0; i < size; ++i) {
		const Node* node = gnode(table, i);
		const TValue* key = key2tval(node);
		if (ttisnil(gval(node)) || !ttisstring(key))
			continue;
		const TString* text = rawtsvalue(key);
		visit(std::string_view(getstr(text), text->tsv.len), static_cast<const TValue*>(gval(node)));
	}
}

/// Three lua_pushnumber written in place, with one test of the room and one move of the top:
/// a C function starts with LUA_MINSTACK free slots, and near the stack's end the C
/// interface grows the stack as before.
inline void PushNumbers(lua_State* L, lua_Number a, lua_Number b, lua_Number c)
{
	TValue* top = L->top;
	if (top + 3 >= L->stack_last) {
		lua_pushnumber(L, a);
		lua_pushnumber(L, b);
		lua_pushnumber(L, c);
		return;
	}
	setnvalue(top, a);
	setnvalue(top + 1, b);
	setnvalue(top + 2, c);
	L->top = top + 3;
}

/// The array part of the table that lua_createtable(L, n, 0) just left on top, whose first n
/// entries the caller stores in place. No collector step has seen the table yet, so it is
/// white and a store into it is due no write barrier: store before anything else runs on
/// the state (a collector step may move the stack, so take stack slots afresh each time).
inline TValue* FreshArray(lua_State* L)
{
	return hvalue(L->top - 1)->array;
}

/// The value at a positive stack index of the running C function.
inline const TValue* Slot(lua_State* L, int index)
{
	return L->base + (index - 1);
}

/// The context of a state made with the engine's allocator (luaContextData::Get).
inline const luaContextData& Context(lua_State* L)
{
	return *static_cast<const luaContextData*>(G(L)->ud);
}
} // namespace LuaSyncedStack
