// `Tarnel.UnitRendering` and `Tarnel.FeatureRendering` of the rules environment's
// unsynced half: LOD counts and lengths, materials in LOD slots, display lists
// per LOD and piece, per-object uniforms, and handing single objects' drawing
// to Lua call-ins. Both tables hold the same functions; each acts on its own
// object kind, which the function's instance carries (nothing is kept between
// calls, so a Lua error inside one cannot leave state behind). Main thread;
// unsynced.
#pragma once

#include "LuaHosting/LuaObjectMaterial.h"

#include <cstdint>

struct lua_State;
struct LuaMatShader;
class LuaMatTexture;

namespace LuaObjectRenderingImpl {
/// Fills the table on top of the stack with the functions of that kind; the
/// "MatRef" metatable is made first.
bool PushEntries(lua_State* L, LuaObjType objType);
void CreateMatRefMetatable(lua_State* L);
/// The material type of a name, or -1 (logged).
int ParseMaterialType(const char* name);

// The readers of material values the material parser is handed.
void ParseShader(lua_State* L, int index, LuaMatShader& shader);
void ParseTexture(lua_State* L, int index, LuaMatTexture& texture);
std::uint32_t ParseDisplayList(lua_State* L, int index);
} // namespace LuaObjectRenderingImpl
