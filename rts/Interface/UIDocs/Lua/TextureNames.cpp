/*
 * Runs the name through the rendering API's own parser into a temporary, so a failed parse leaves
 * `out` at its reset value.
 */
#include "Interface/UIDocs/Lua/TextureNames.h"

#include "LuaUnsynced/LuaMatTexture.h"
#include "LuaUnsynced/LuaOpenGLUtils.h"

bool RmlGui::ParseEngineTextureName(lua_State* L, LuaTextureRef& out, const std::string& name)
{
	out = LuaTextureRef{};
	LuaMatTexture tex;
	if (!LuaOpenGLUtils::ParseTextureImage(L, tex, name))
		return false;
	const std::array<int, 3> size = tex.GetSize();
	out = {tex.GetTextureID(), size[0], size[1]};
	return true;
}
