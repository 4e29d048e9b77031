// Builds a program from a Lua shader-definition file: the table the file returns
// gives the stage sources, shared definitions, texture bindings and initial
// uniform values. The file runs in a restricted unsynced parser with the
// settings readers and the unsynced VFS functions. GL thread only. Unsynced.
#pragma once

#include <string>

class LuaTable;
struct lua_State;

namespace Shader {
/// The unsynced read API's "GetLosViewColors" and "GetSelectedUnitsCount", which shader
/// files see in their "Tarnel" table; installed by that API while the program starts.
/// Null (a program without it): the colours are not given and nothing is selected.
struct SShaderFileReadHooks {
	int (*getLosViewColors)(lua_State* L) = nullptr;
	int (*getSelectedUnitsCount)(lua_State* L) = nullptr;
};

class IProgramObject;

/// Attaches the stages, links, sets the uniforms and validates; true when the program
/// linked and validated. A file that does not run leaves the program untouched.
bool LoadFromLua(IProgramObject* program, const std::string& fileName);
/// The same for a definition table already read (the fuzz programs' entry).
bool LoadFromLuaTable(IProgramObject* program, const LuaTable& root);
} // namespace Shader
