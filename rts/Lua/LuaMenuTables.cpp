/*
 * Builds reduced API tables for Lua menu environments, either by copying chosen entries out of a
 * fully filled scratch table or by deleting unwanted ones in place. Both work on the table at the
 * top of the stack and leave it there.
 */
#include "Lua/LuaMenuTables.h"

#include "lib/lua/include/lua.h"

namespace LuaMenuTables {

bool FillNamed(lua_State* L, LuaFillerSlot slot, std::span<const char* const> names)
{
	lua_newtable(L);
	if (!LuaFillerRegistry::Fill(slot, L)) {
		lua_pop(L, 1);
		return false;
	}
	for (const char* name : names) {
		lua_pushstring(L, name);
		lua_rawget(L, -2);
		if (lua_isnil(L, -1)) {
			// Functions of subsystems not built yet join as they land.
			lua_pop(L, 1);
			continue;
		}
		lua_pushstring(L, name);
		lua_insert(L, -2);
		// The stack now holds target, scratch table, name and value, so -4 is the caller's table.
		lua_rawset(L, -4);
	}
	lua_pop(L, 1);
	return true;
}

void RemoveSomeOpenGLFunctions(lua_State* L)
{
	static constexpr const char* Removed[] = {
	    "DrawMiniMap",
	    "SlaveMiniMap",
	    "ConfigMiniMap",
	    "Unit",
	    "UnitRaw",
	    "UnitShape",
	    "UnitMultMatrix",
	    "UnitPiece",
	    "UnitPieceMatrix",
	    "UnitPieceMultMatrix",
	    "Feature",
	    "FeatureShape",
	    "DrawListAtUnit",
	    "DrawFuncAtUnit",
	    "DrawGroundCircle",
	    "DrawGroundQuad",
	    "GetGlobalTexNames",
	    "GetGlobalTexCoords",
	    "GetShadowMapParams",
	};
	for (const char* name : Removed) {
		lua_pushstring(L, name);
		// Assigning nil deletes the key, and a name the table lacks does no harm.
		lua_pushnil(L);
		lua_rawset(L, -3);
	}
}

} // namespace LuaMenuTables
