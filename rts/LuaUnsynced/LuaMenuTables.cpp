/*
 * Builds reduced API tables for Lua environments that get only part of the unsynced API. FillNamed
 * lets a slot fill a scratch table and copies over just the listed names, so an entry new to the
 * slot stays out until a list names it.
 */
#include "LuaUnsynced/LuaMenuTables.h"

#include "System/Log/ILog.h"
#include "lib/lua/include/lua.h"

namespace LuaMenuTables {

namespace {
#ifdef NDEBUG
	bool strictNames = false;
#else
	bool strictNames = true;
#endif
} // namespace

void SetStrictNames(bool strict)
{
	strictNames = strict;
}

bool FillNamed(lua_State* L, LuaFillerSlot slot, std::span<const char* const> names)
{
	lua_newtable(L);
	if (!LuaFillerRegistry::Fill(slot, L)) {
		lua_pop(L, 1);
		return false;
	}
	bool complete = true;
	for (const char* name : names) {
		lua_pushstring(L, name);
		lua_rawget(L, -2);
		if (lua_isnil(L, -1)) {
			// a list naming what the program lacks is a mistake of the list or of the program
			lua_pop(L, 1);
			if (strictNames)
				LOG_L(L_ERROR, "[LuaMenuTables] the filled table lacks the listed \"%s\"", name);
			else
				LOG_L(L_WARNING, "[LuaMenuTables] the filled table lacks the listed \"%s\"", name);
			complete = false;
			continue;
		}
		// The stack is target, scratch, value. Pushing the name and moving it below the value
		// gives target, scratch, name, value, which puts the target at -4.
		lua_pushstring(L, name);
		lua_insert(L, -2);
		lua_rawset(L, -4);
	}
	lua_pop(L, 1);
	return complete || !strictNames;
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
	// Setting nil removes a key and does nothing where the key is absent, so the names need no
	// check first.
	for (const char* name : Removed) {
		lua_pushstring(L, name);
		lua_pushnil(L);
		lua_rawset(L, -3);
	}
}

} // namespace LuaMenuTables
