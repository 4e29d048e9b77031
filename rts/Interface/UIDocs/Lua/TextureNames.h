// What documents' images and texture elements name: the texture-name language of the
// Lua rendering API, so that a file is read from the VFS through the engine's bitmap
// loader and kept by the named-texture store, "#id" is a unit's build picture and a
// "$" name an engine texture. Main (GL) thread only.
#pragma once

#include "Interface/UIDocs/TextureElement.h"

namespace RmlGui {
/// Resets `out`, then fills it with the texture the name names; false when it names none.
bool ParseEngineTextureName(lua_State* L, LuaTextureRef& out, const std::string& name);
} // namespace RmlGui
