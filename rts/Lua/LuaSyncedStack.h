// Reads of a running C function's arguments and of its state's context straight
// from the interpreter's objects, for the synced API's hottest reads: an id or
// a coordinate costs one load instead of a type call and a conversion call. They
// read only; pushes and every other argument stay with the C interface. Include
// from .cpp files only (the interpreter's macros would leak into includers).
// Thread of the calling state.
#pragma once

#include "Lua/LuaContextData.h"
#include "Lua/LuaSyncedArgs.h"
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

/// The context of a state made with the engine's allocator (luaContextData::Get).
inline const luaContextData& Context(lua_State* L)
{
	return *static_cast<const luaContextData*>(G(L)->ud);
}
} // namespace LuaSyncedStack
