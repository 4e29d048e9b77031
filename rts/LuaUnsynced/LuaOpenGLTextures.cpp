// The texture and atlas functions of the `gl` table: Lua textures (create, bind,
// copy and render into, re-parameterise, mip-map, image units, delete), texture
// atlases, and the texture names both share.
#include "LuaUnsynced/LuaOpenGL.h"

#include "LuaUnsynced/LuaAtlasTextures.h"
#include "LuaUnsynced/LuaMatTexture.h"
#include "LuaUnsynced/LuaOpenGLStores.h"
#include "LuaUnsynced/LuaOpenGLSizes.h"
#include "LuaUnsynced/LuaOpenGLUtils.h"
#include "LuaUnsynced/LuaTextures.h"
#include "LuaHosting/LuaUtils.h"
#include "Rendering/GL/TextureFormat.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/Textures/3DOTextureHandler.h"
#include "Rendering/Textures/NamedTextures.h"
#include "Rendering/Textures/TextureAtlas.h"
#include "System/Config/ConfigHandler.h"
#include "System/InstalledHooks.h"
#include "System/Log/ILog.h"
#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lua.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {
constexpr int MinAtlasSide = 256;

// Null for a state without context data, so callers must test the result. The object belongs to
// the environment's stores and must not be deleted by the caller.
LuaTextures* TexturesOf(lua_State* L)
{
	CLuaGLStores* stores = CLuaGLStores::Of(L);
	return stores != nullptr ? &stores->textures : nullptr;
}

LuaAtlasTextures* AtlasesOf(lua_State* L)
{
	CLuaGLStores* stores = CLuaGLStores::Of(L);
	return stores != nullptr ? &stores->atlases : nullptr;
}

/// The common option keys with numeric values; true when the key was one of them.
bool ApplyCommonKey(LuaTextures::Texture& tex, const char* key, lua_Number value)
{
	// Called only by the branches for enum values; lodBias and aniso take the number itself,
	// because their fractions matter.
	const auto asEnum = [value] { return LuaOpenGLUtils::ToUnsigned(value); };
	if (std::strcmp(key, "target") == 0)
		tex.target = asEnum();
	else if (std::strcmp(key, "format") == 0)
		tex.format = static_cast<std::int32_t>(asEnum());
	else if (std::strcmp(key, "min_filter") == 0)
		tex.min_filter = asEnum();
	else if (std::strcmp(key, "mag_filter") == 0)
		tex.mag_filter = asEnum();
	else if (std::strcmp(key, "wrap_s") == 0)
		tex.wrap_s = asEnum();
	else if (std::strcmp(key, "wrap_t") == 0)
		tex.wrap_t = asEnum();
	else if (std::strcmp(key, "wrap_r") == 0)
		tex.wrap_r = asEnum();
	else if (std::strcmp(key, "compareFunc") == 0)
		tex.compareFunc = asEnum();
	else if (std::strcmp(key, "lodBias") == 0)
		tex.lodBias = value;
	else if (std::strcmp(key, "aniso") == 0)
		tex.aniso = value;
	else
		return false;
	return true;
}

void ReadCreateOptions(lua_State* L, int table, LuaTextures::Texture& tex)
{
	// `table` has to be an absolute stack index, because the key pushed here would shift a
	// relative one. The pop in the loop header removes the value and keeps the key for lua_next,
	// on `continue` as well.
	for (lua_pushnil(L); lua_next(L, table) != 0; lua_pop(L, 1)) {
		// Must come before lua_tostring: that call converts a numeric key in place, which would
		// confuse the next lua_next.
		if (lua_type(L, -2) != LUA_TSTRING)
			continue;
		const char* key = lua_tostring(L, -2);
		if (lua_type(L, -1) == LUA_TNUMBER) {
			// The number given for "samples" serves only as a request; the engine's own level is
			// used. Asking for 8 while msaaLevel is 4 gives 4.
			if (!ApplyCommonKey(tex, key, lua_tonumber(L, -1)) && std::strcmp(key, "samples") == 0)
				tex.samples = globalRendering != nullptr ? globalRendering->msaaLevel : 0;
		} else if (lua_isboolean(L, -1)) {
			// These keys take booleans only, so `fbo = 1` is ignored. At this point fbo is a plain
			// 0 or 1 request, while RenderToTexture later binds the stored record's fbo as a
			// framebuffer.
			const int on = lua_toboolean(L, -1) != 0 ? 1 : 0;
			if (std::strcmp(key, "fbo") == 0)
				tex.fbo = on;
			else if (std::strcmp(key, "fboDepth") == 0)
				tex.fboDepth = on;
			else if (std::strcmp(key, "border") == 0)
				tex.border = on;
		}
	}
}

/// The sides (and layers) against the driver's limits of the texture's target, and of the
/// depth renderbuffer its framebuffer gets, before anything reaches the driver: a driver
/// asked for far too much may take the window down instead of failing the call.
void CheckCreateSizes(lua_State* L, const LuaTextures::Texture& tex)
{
	using LuaOpenGLSizes::CheckSize;
	const char* caller = "CreateTexture";
	std::uint32_t sideLimit = GL_MAX_TEXTURE_SIZE;
	const char* sideName = "GL_MAX_TEXTURE_SIZE";
	// The target picks the limit for the sides: where the driver allows 16384 for 2D but 2048 for
	// 3D textures, a width of 4096 passes for the first and is refused for the second.
	if (tex.target == GL_TEXTURE_3D) {
		sideLimit = GL_MAX_3D_TEXTURE_SIZE;
		sideName = "GL_MAX_3D_TEXTURE_SIZE";
	} else if (tex.target == GL_TEXTURE_CUBE_MAP) {
		sideLimit = GL_MAX_CUBE_MAP_TEXTURE_SIZE;
		sideName = "GL_MAX_CUBE_MAP_TEXTURE_SIZE";
	}
	CheckSize(L, caller, "width", tex.xsize, sideLimit, sideName);
	// The height of a 1D texture is not held to the limit, as GL gives such a texture no height.
	if (tex.target != GL_TEXTURE_1D)
		CheckSize(L, caller, "height", tex.ysize, sideLimit, sideName);
	// zsize means depth for a 3D texture and number of layers for an array, and each has its own
	// limit.
	if (tex.target == GL_TEXTURE_3D)
		CheckSize(L, caller, "depth", tex.zsize, sideLimit, sideName);
	else if (tex.target == GL_TEXTURE_2D_ARRAY)
		CheckSize(L, caller, "layer count", tex.zsize, GL_MAX_ARRAY_TEXTURE_LAYERS, "GL_MAX_ARRAY_TEXTURE_LAYERS");
	// A count of 0, as when multisampling is off, must skip this check, because CheckSize refuses
	// values below 1.
	if (tex.target == GL_TEXTURE_2D_MULTISAMPLE && tex.samples > 0)
		CheckSize(L, caller, "sample count", tex.samples, GL_MAX_SAMPLES, "GL_MAX_SAMPLES");
	// The depth buffer is a renderbuffer, whose limit can differ from that of the texture, so the
	// same sides are checked a second time.
	if (tex.fbo != 0 && tex.fboDepth != 0) {
		CheckSize(L, caller, "depth buffer width", tex.xsize, GL_MAX_RENDERBUFFER_SIZE, "GL_MAX_RENDERBUFFER_SIZE");
		CheckSize(L, caller, "depth buffer height", tex.ysize, GL_MAX_RENDERBUFFER_SIZE, "GL_MAX_RENDERBUFFER_SIZE");
	}
}

/// The bytes the texture's level 0 takes (each face of a cube map, each sample of a
/// multisampled one), with the depth buffer of its framebuffer. A format whose texel size
/// the tables do not know counts as four bytes a texel.
std::uint64_t TextureBytes(const LuaTextures::Texture& tex)
{
	// A 1024 by 1024 texture with four bytes a texel comes to 4194304 bytes; a framebuffer with
	// depth doubles that to 8388608.
	const auto format = static_cast<std::uint32_t>(tex.format);
	std::uint64_t texel = std::uint64_t(GL::GetNumChannelsFromInternalFormat(format)) *
	                      GL::GetDataTypeSize(GL::GetDataTypeFromInternalFormat(format));
	if (texel == 0)
		texel = 4;
	// Widened before multiplying: 32768 by 32768 texels of four bytes are already 2 to the power
	// of 32. An unset size counts as 1, so that it does not turn the product into 0.
	std::uint64_t texels = std::uint64_t(std::max(tex.xsize, 1)) * std::uint64_t(std::max(tex.ysize, 1));
	if (tex.target == GL_TEXTURE_3D || tex.target == GL_TEXTURE_2D_ARRAY)
		texels *= std::uint64_t(std::max(tex.zsize, 1));
	if (tex.target == GL_TEXTURE_CUBE_MAP)
		texels *= 6;
	if (tex.target == GL_TEXTURE_2D_MULTISAMPLE)
		texels *= std::uint64_t(std::max(tex.samples, 1));
	// Counted at four bytes a pixel, and once, whatever the number of layers, faces or samples.
	const std::uint64_t depth =
	    (tex.fbo != 0 && tex.fboDepth != 0) ? std::uint64_t(tex.xsize) * std::uint64_t(tex.ysize) * 4 : 0;
	return texels * texel + depth;
}

/// Parses the texture name at the index (a string, or a number taken as its text).
bool ParseName(lua_State* L, int index, LuaMatTexture& tex)
{
	// Gives null for values that are neither string nor number, and the parser is then not called.
	// A number is converted to a string in its stack slot.
	size_t length = 0;
	const char* text = lua_tolstring(L, index, &length);
	return text != nullptr && LuaOpenGLUtils::ParseTextureImage(L, tex, std::string(text, length));
}

void CheckUnit(lua_State* L, int unit, const char* func)
{
	if (unit < 0 || unit > 31)
		luaL_error(L, "Bad texture unit(%d) given to gl.%s()", unit, func);
}

// Atlas ids start with '*'. Callers may use the result without a test, because luaL_error does not
// return and so a null never leaves this function.
CTextureAtlas* CheckAtlas(lua_State* L, const char* func)
{
	const char* id = luaL_checkstring(L, 1);
	LuaAtlasTextures* atlases = AtlasesOf(L);
	CTextureAtlas* atlas = (id[0] == '*' && atlases != nullptr) ? atlases->GetAtlasById(id) : nullptr;
	if (atlas == nullptr)
		luaL_error(L, "gl.%s() Invalid atlas id specified %s", func, id);
	return atlas;
}
} // namespace

int LuaOpenGL::CreateTexture(lua_State* L)
{
	// The order matters: the options are read before the size check because the target decides the
	// limits, and the budget is charged before the texture is created, so that memory is accounted
	// for before the driver is asked for it.
	LuaTextures::Texture tex;
	tex.xsize = LuaOpenGLUtils::ToIntSaturated(luaL_checknumber(L, 1));
	tex.ysize = LuaOpenGLUtils::ToIntSaturated(luaL_checknumber(L, 2));
	if (tex.xsize <= 0)
		luaL_argerror(L, 1, "Texture Size must be greater than zero!");
	if (tex.ysize <= 0)
		luaL_argerror(L, 2, "Texture Size must be greater than zero!");
	// The depth is optional and moves the options along: (64, 64, {...}) has its table at 3, (64,
	// 64, 8, {...}) at 4. Only a real number counts as depth, not a string that reads as one.
	int optionsIndex = 3;
	if (lua_type(L, 3) == LUA_TNUMBER) {
		tex.zsize = LuaOpenGLUtils::ToIntSaturated(lua_tonumber(L, 3));
		if (tex.zsize <= 0)
			luaL_argerror(L, 3, "Texture Size must be greater than zero!");
		optionsIndex = 4;
	}
	if (lua_istable(L, optionsIndex))
		ReadCreateOptions(L, optionsIndex, tex);
	CheckCreateSizes(L, tex);
	CLuaGLStores* stores = CLuaGLStores::Of(L);
	if (stores == nullptr)
		return 0;
	// Kept in the record as well, so that DeleteTexture can give back exactly what was charged
	// here.
	tex.chargedBytes = TextureBytes(tex);
	stores->budget.Charge(L, "CreateTexture", tex.chargedBytes);
	const std::string name = stores->textures.Create(tex);
	// An empty name means that the creation failed; the charge is returned at once, since no
	// record is left to release it later.
	if (name.empty()) {
		stores->budget.Release(tex.chargedBytes);
		return 0;
	}
	lua_pushlstring(L, name.data(), name.size());
	return 1;
}

int LuaOpenGL::ChangeTextureParams(lua_State* L)
{
	// Wrong argument types and unknown names are ignored without an error.
	if (lua_type(L, 1) != LUA_TSTRING || !lua_istable(L, 2))
		return 0;
	LuaTextures* textures = TexturesOf(L);
	LuaTextures::Texture* tex = textures != nullptr ? textures->GetByName(lua_tostring(L, 1)) : nullptr;
	if (tex == nullptr)
		return 0;
	// "target" and "format" describe the storage made at creation: taking them here
	// would make the record lie about the GL texture and bind it to another target.
	LuaTextures::Texture changed = *tex;
	// Only numeric values under string keys are taken. The key's type is tested before
	// lua_tostring, which would otherwise convert a numeric key and upset lua_next.
	for (lua_pushnil(L); lua_next(L, 2) != 0; lua_pop(L, 1)) {
		if (lua_type(L, -2) == LUA_TSTRING && lua_type(L, -1) == LUA_TNUMBER)
			ApplyCommonKey(changed, lua_tostring(L, -2), lua_tonumber(L, -1));
	}
	// Puts back the two fields that ApplyCommonKey may have overwritten in the copy.
	changed.target = tex->target;
	changed.format = tex->format;
	*tex = changed;
	// Works on the stored record, so the merged values have to be written back before this call.
	LuaTextures::ChangeParams(*tex);
	return 0;
}

int LuaOpenGL::DeleteTexture(lua_State* L)
{
	// An explicit nil is accepted and returns nothing, while a missing argument reaches
	// luaL_checkstring and raises an error.
	if (lua_isnil(L, 1))
		return 0;
	const std::string name = luaL_checkstring(L, 1);
	bool deleted = false;
	// A leading '!' marks a texture of this Lua environment; other names go to the engine's named
	// textures, which are not charged to the budget here.
	if (name[0] == '!') {
		CLuaGLStores* stores = CLuaGLStores::Of(L);
		const LuaTextures::Texture* tex = (stores != nullptr) ? stores->textures.GetByName(name) : nullptr;
		// Read before Free, since the record must not be used once the texture is gone.
		const std::uint64_t charged = (tex != nullptr) ? tex->chargedBytes : 0;
		deleted = stores != nullptr && stores->textures.Free(name);
		if (deleted)
			stores->budget.Release(charged);
	} else {
		deleted = CNamedTextures::Free(name);
	}
	lua_pushboolean(L, deleted);
	return 1;
}

int LuaOpenGL::DeleteTextureFBO(lua_State* L)
{
	// A number is not converted to a name here; the call then returns nothing, not false.
	if (lua_type(L, 1) != LUA_TSTRING)
		return 0;
	LuaTextures* textures = TexturesOf(L);
	lua_pushboolean(L, textures != nullptr && textures->FreeFBO(lua_tostring(L, 1)));
	return 1;
}

int LuaOpenGL::Texture(lua_State* L)
{
	CheckDrawingEnabled(L, __func__);
	if (lua_gettop(L) < 1)
		luaL_error(L, "Incorrect [number of] arguments to gl.Texture()");
	int index = 1;
	int unit = 0;
	if (lua_type(L, 1) == LUA_TNUMBER) {
		// Negative units become 0, while units above 31 raise an error.
		unit = std::max(LuaOpenGLUtils::ToIntSaturated(lua_tonumber(L, 1)), 0);
		if (unit > 31)
			luaL_error(L, "Bad texture unit(%d) given to gl.%s()", unit, "Texture");
		index = 2;
	}
	// Unit 0 is taken to be the active one between calls, so it needs no switch. The paths below
	// that selected another unit go back to 0 before they leave.
	if (unit != 0)
		glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
	bool result = true;
	// A boolean only switches 2D texturing on the unit and leaves the bound texture alone.
	if (lua_isboolean(L, index)) {
		lua_toboolean(L, index) != 0 ? glEnable(GL_TEXTURE_2D) : glDisable(GL_TEXTURE_2D);
	} else if (lua_type(L, index) == LUA_TSTRING || lua_type(L, index) == LUA_TNUMBER) {
		LuaMatTexture tex;
		// A name that cannot be resolved is no error: nothing is bound and Lua receives false.
		result = ParseName(L, index, tex);
		if (result) {
			tex.enable = true;
			tex.Bind();
		}
	} else {
		// Has to come before luaL_error, which does not return and would leave the other unit
		// active.
		if (unit != 0)
			glActiveTexture(GL_TEXTURE0);
		luaL_error(L, "Incorrect arguments to gl.Texture()");
	}
	if (unit != 0)
		glActiveTexture(GL_TEXTURE0);
	lua_pushboolean(L, result);
	return 1;
}

int LuaOpenGL::ActiveTexture(lua_State* L)
{
	CheckDrawingEnabled(L, __func__);
	if (lua_gettop(L) < 2 || lua_type(L, 1) != LUA_TNUMBER || !lua_isfunction(L, 2))
		luaL_error(L, "Incorrect arguments to gl.ActiveTexture(number, func, ...)");
	const int unit = LuaOpenGLUtils::ToIntSaturated(lua_tonumber(L, 1));
	// Unlike in gl.Texture, a negative unit is an error here.
	CheckUnit(L, unit, "ActiveTexture");
	glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
	// Everything after the unit and the function is passed to the function, hence the minus 2. The
	// protected call lets the unit be reset even when the function fails.
	const int error = lua_pcall(L, lua_gettop(L) - 2, 0, 0);
	glActiveTexture(GL_TEXTURE0);
	if (error != 0) {
		LOG_L(L_ERROR, "gl.ActiveTexture: error(%i) = %s", error, LuaOpenGLUtils::ErrorText(L));
		// Raises the same error again: the message that lua_pcall left on top of the stack is the
		// value lua_error takes.
		lua_error(L);
	}
	return 0;
}

int LuaOpenGL::TextureInfo(lua_State* L)
{
	// Used for its error on a missing or wrongly typed argument; an unknown name gets past it and
	// returns nothing below.
	luaL_checkstring(L, 1);
	LuaMatTexture tex;
	if (!ParseName(L, 1, tex))
		return 0;
	const std::array<int, 3> size = tex.GetSize();
	lua_createtable(L, 0, 5);
	LuaPushNamedNumber(L, "xsize", static_cast<float>(size[0]));
	LuaPushNamedNumber(L, "ysize", static_cast<float>(size[1]));
	LuaPushNamedNumber(L, "zsize", static_cast<float>(size[2]));
	LuaPushNamedNumber(L, "id", static_cast<float>(tex.GetTextureID()));
	LuaPushNamedNumber(L, "target", static_cast<float>(tex.GetTextureTarget()));
	return 1;
}

int LuaOpenGL::CopyToTexture(lua_State* L)
{
	CheckDrawingEnabled(L, __func__);
	const std::string name = luaL_checkstring(L, 1);
	if (name[0] != '!')
		luaL_error(L, "gl.CopyToTexture() can only write to lua textures");
	LuaTextures* textures = TexturesOf(L);
	const LuaTextures::Texture* tex = textures != nullptr ? textures->GetByName(name) : nullptr;
	if (tex == nullptr)
		return 0;
	// Offsets and extent stay inside the texture, the source corner inside what a
	// framebuffer can be: nothing reaches the driver that it must clip from far away.
	static constexpr const char* Names[6] = {"x offset", "y offset", "source x", "source y", "width", "height"};
	const int sides[2] = {tex->xsize, tex->ysize};
	int v[6];
	// The values follow the name, so entry 0 comes from argument 2. Only the source corner,
	// entries 2 and 3, may be negative, as a framebuffer can be read from outside its edge.
	for (int i = 0; i < 6; ++i) {
		const double value = luaL_checknumber(L, i + 2);
		v[i] = LuaOpenGLSizes::CheckCoordinate(L, "CopyToTexture", Names[i], value, GL_MAX_TEXTURE_SIZE,
		                                       "GL_MAX_TEXTURE_SIZE", i == 2 || i == 3);
	}
	// Pairs x offset with width and y offset with height, which lie four entries apart. In a
	// texture 256 wide, offset 200 with width 56 fits, and width 57 raises the error.
	for (int axis = 0; axis < 2; ++axis) {
		if (static_cast<std::int64_t>(v[axis]) + v[axis + 4] > sides[axis])
			luaL_error(L, "gl.CopyToTexture: %s %d plus %s %d is past the texture's %d", Names[axis], v[axis],
			           Names[axis + 4], v[axis + 4], sides[axis]);
	}
	// May differ from the target the texture is bound to: for a cube map, GL expects one of the
	// six face targets in the copy call.
	const GLenum target = static_cast<GLenum>(luaL_TarnelOpt(L, 8, static_cast<int>(tex->target), "CopyToTexture"));
	const int level = luaL_TarnelOpt(L, 9, 0, "CopyToTexture");
	// The texture stays bound on the active unit after the call.
	glBindTexture(tex->target, tex->id);
	glEnable(tex->target);
	glCopyTexSubImage2D(target, level, v[0], v[1], v[2], v[3], v[4], v[5]);
	// 2D texturing stays enabled afterwards; other targets are switched off again.
	if (tex->target != GL_TEXTURE_2D)
		glDisable(tex->target);
	return 0;
}

int LuaOpenGL::RenderToTexture(lua_State* L)
{
	CheckDrawingEnabled(L, __func__);
	const std::string name = luaL_checkstring(L, 1);
	if (name[0] != '!')
		luaL_error(L, "gl.RenderToTexture() can only write to fbo textures");
	if (!lua_isfunction(L, 2))
		luaL_error(L, "Incorrect arguments to gl.RenderToTexture()");
	LuaTextures* textures = TexturesOf(L);
	const LuaTextures::Texture* found = textures != nullptr ? textures->GetByName(name) : nullptr;
	if (found == nullptr || found->fbo == 0)
		return 0;
	// A copy: the function may delete or create textures, which moves the records.
	const LuaTextures::Texture tex = *found;
	// In the shadow pass the current framebuffer is looked up and bound again afterwards. In the
	// other draw modes this stays 0, so drawing returns to the default framebuffer.
	GLint returnTo = 0;
	if (drawMode == DRAW_WORLD_SHADOW)
		glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &returnTo);
	glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, tex.fbo);
	// Saves the viewport, which the next line sets to the full size of the texture.
	glPushAttrib(GL_VIEWPORT_BIT);
	glViewport(0, 0, tex.xsize, tex.ysize);
	glMatrixMode(GL_PROJECTION);
	glPushMatrix();
	// With identity matrices on both stacks, the function draws in coordinates from -1 to 1 across
	// the whole texture.
	glLoadIdentity();
	glMatrixMode(GL_MODELVIEW);
	glPushMatrix();
	glLoadIdentity();
	// Protected, so that the matrices, the viewport and the framebuffer are restored below before
	// an error is raised again.
	const int error = lua_pcall(L, lua_gettop(L) - 2, 0, 0);
	// Undoes the setup on each stack and ends in model-view mode, whichever mode the called
	// function left active.
	glMatrixMode(GL_PROJECTION);
	glPopMatrix();
	glMatrixMode(GL_MODELVIEW);
	glPopMatrix();
	glPopAttrib();
	glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, static_cast<GLuint>(returnTo));
	if (error != 0) {
		LOG_L(L_ERROR, "gl.RenderToTexture: error(%i) = %s", error, LuaOpenGLUtils::ErrorText(L));
		lua_error(L);
	}
	return 0;
}

int LuaOpenGL::GenerateMipmap(lua_State* L)
{
	const std::string name = luaL_checkstring(L, 1);
	// Other names are ignored without an error, unlike in CopyToTexture and RenderToTexture.
	if (name[0] != '!')
		return 0;
	LuaTextures* textures = TexturesOf(L);
	const LuaTextures::Texture* tex = textures != nullptr ? textures->GetByName(name) : nullptr;
	if (tex == nullptr)
		return 0;
	// The texture has to be bound for the mip-map call, so the binding of the same target is noted
	// first and put back at the end; callers see no change in what is bound.
	GLint unit = 0;
	GLint previous = 0;
	glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
	glGetIntegerv(GL::GetBindingQueryFromTarget(tex->target), &previous);
	glBindTexture(tex->target, tex->id);
	glGenerateMipmapEXT(tex->target);
	glActiveTexture(static_cast<GLenum>(unit));
	glBindTexture(tex->target, static_cast<GLuint>(previous));
	return 0;
}

int LuaOpenGL::BindImageTexture(lua_State* L)
{
	CheckDrawingEnabled(L, __func__);
	const int unit = std::max(LuaOpenGLUtils::ToIntSaturated(luaL_checknumber(L, 1)), 0);
	GLint maxUnits = 0;
	glGetIntegerv(GL_MAX_IMAGE_UNITS, &maxUnits);
	// Units count from 0: with 8 units, 7 is the last one accepted.
	if (unit >= maxUnits)
		luaL_error(L, "%s Invalid image unit specified %d. The level must be >=0 and <= %d (spec. guaranteed 8)",
		           "BindImageTexture", unit, maxUnits - 1);
	// Without a texture name, id 0 is bound, which detaches what the unit held, and only level 0
	// is accepted.
	GLuint id = 0;
	int levels = 0;
	if (!lua_isnoneornil(L, 2)) {
		LuaMatTexture tex;
		if (!ParseName(L, 2, tex))
			luaL_error(L, "%s Failed to find a Lua texture %s", "BindImageTexture", luaL_optstring(L, 2, ""));
		id = tex.GetTextureID();
		const std::array<int, 3> size = tex.GetSize();
		const int largest = std::max({size[0], size[1], size[2], 1});
		// The length of a full mip chain: 1024 by 512 gives log2(1024) = 10, plus 1 = 11 levels.
		// The 1 in the list of sizes keeps the logarithm away from 0.
		levels = static_cast<int>(std::floor(std::log2(static_cast<double>(largest)))) + 1;
	}
	const int level = luaL_TarnelOpt(L, 3, 0, __func__);
	if (level < 0 || level > levels)
		luaL_error(L, "%s Invalid level specified %d. The level must be >=0 and <= %d", "BindImageTexture", level,
		           levels);
	// Only an explicit nil as fourth argument binds all layers at once; leaving the argument out
	// binds layer 0 alone.
	const bool layered = lua_gettop(L) >= 4 && lua_isnil(L, 4);
	const int layer = layered ? 0 : luaL_TarnelOpt(L, 4, 0, __func__);
	const int access = luaL_TarnelOpt(L, 5, static_cast<int>(GL_READ_WRITE), __func__);
	if (access != GL_READ_ONLY && access != GL_WRITE_ONLY && access != GL_READ_WRITE)
		luaL_error(L,
		           "%s Invalid access specified %d. The access must be GL_READ_ONLY or GL_WRITE_ONLY or GL_READ_WRITE.",
		           "BindImageTexture", access);
	// The default of 0 is not in the list below, so leaving the format out raises the error.
	const int format = luaL_TarnelOpt(L, 6, 0, __func__);
	static constexpr GLenum Formats[] = {
	    GL_RGBA32F,   GL_RGBA16F,   GL_RG32F,    GL_RG16F,        GL_R11F_G11F_B10F, GL_R32F,
	    GL_R16F,      GL_RGBA32UI,  GL_RGBA16UI, GL_RGB10_A2UI,   GL_RGBA8UI,        GL_RG32UI,
	    GL_RG16UI,    GL_RG8UI,     GL_R32UI,    GL_R16UI,        GL_R8UI,           GL_RGBA32I,
	    GL_RGBA16I,   GL_RGBA8I,    GL_RG32I,    GL_RG16I,        GL_RG8I,           GL_R32I,
	    GL_R16I,      GL_R8I,       GL_RGBA16,   GL_RGB10_A2,     GL_RGBA8,          GL_RG16,
	    GL_RG8,       GL_R16,       GL_R8,       GL_RGBA16_SNORM, GL_RGBA8_SNORM,    GL_RG16_SNORM,
	    GL_RG8_SNORM, GL_R16_SNORM, GL_R8_SNORM,
	};
	if (std::find(std::begin(Formats), std::end(Formats), static_cast<GLenum>(format)) == std::end(Formats))
		luaL_error(L, "%s Invalid format specified %d", "BindImageTexture", format);
	// Tested last, so that wrong arguments raise their errors even where the driver lacks the
	// function.
	if (GL::fn.BindImageTexture != nullptr)
		glBindImageTexture(static_cast<GLuint>(unit), id, level, layered ? GL_TRUE : GL_FALSE, layer,
		                   static_cast<GLenum>(access), static_cast<GLenum>(format));
	return 0;
}

int LuaOpenGL::GetGlobalTexNames(lua_State* L)
{
	CondWarnDeprecatedGL(L, __func__);
	lua_newtable(L);
	int n = 0;
	for (const auto& entry : textureHandler3DO.GetTextures()) {
		lua_pushlstring(L, entry.first.data(), entry.first.size());
		lua_rawseti(L, -2, ++n);
	}
	return 1;
}

int LuaOpenGL::GetGlobalTexCoords(lua_State* L)
{
	CondWarnDeprecatedGL(L, __func__);
	const float4* rect = textureHandler3DO.Get3DOTexture(luaL_checkstring(L, 1));
	if (rect == nullptr)
		return 0;
	lua_pushnumber(L, rect->x);
	lua_pushnumber(L, rect->y);
	lua_pushnumber(L, rect->z);
	lua_pushnumber(L, rect->w);
	return 4;
}

int LuaOpenGL::CreateTextureAtlas(lua_State* L)
{
	// The configured maxima apply, or 2048 a side when there is no configuration.
	const int maxX = configHandler != nullptr ? configHandler->Get<int>("MaxTextureAtlasSizeX") : 2048;
	const int maxY = configHandler != nullptr ? configHandler->Get<int>("MaxTextureAtlasSizeY") : 2048;
	const int xsize = static_cast<int>(luaL_checkinteger(L, 1));
	const int ysize = static_cast<int>(luaL_checkinteger(L, 2));
	// The smaller side decides: 4096 by 128 is refused because of the 128.
	if (std::min(xsize, ysize) < MinAtlasSide)
		luaL_error(L, "gl.%s() The specified atlas dimensions (%d, %d) are too small. The minimum side size is %d",
		           "CreateTextureAtlas", xsize, ysize, MinAtlasSide);
	if (xsize > maxX || ysize > maxY)
		luaL_error(L,
		           "gl.%s() The specified atlas dimensions (%d, %d) are too large. The maximum side sizes are (%d, %d)",
		           "CreateTextureAtlas", xsize, ysize, maxX, maxY);
	// Values out of range are clamped, not refused: 5 becomes 2 and -1 becomes 0.
	const int allocType = std::clamp(luaL_TarnelOpt(L, 3, 0, __func__), 0, 2);
	LuaAtlasTextures* atlases = AtlasesOf(L);
	if (atlases == nullptr)
		return 0;
	const std::string id = atlases->Create(xsize, ysize, static_cast<std::uint32_t>(allocType));
	lua_pushlstring(L, id.data(), id.size());
	return 1;
}

int LuaOpenGL::FinalizeTextureAtlas(lua_State* L)
{
	CTextureAtlas* atlas = CheckAtlas(L, "FinalizeTextureAtlas");
	// An atlas already finalized gives true without being finalized a second time.
	lua_pushboolean(L, atlas->IsFinalized() || atlas->Finalize());
	return 1;
}

int LuaOpenGL::DeleteTextureAtlas(lua_State* L)
{
	const char* id = luaL_checkstring(L, 1);
	if (id[0] != '*')
		luaL_error(
		    L,
		    "gl.%s() Call is only suitable for destroying Texture Atlases. Use gl.DeleteTexture/gl.DeleteTextureFBO "
		    "for other texture types",
		    "DeleteTextureAtlas");
	LuaAtlasTextures* atlases = AtlasesOf(L);
	lua_pushboolean(L, atlases != nullptr && atlases->Delete(id));
	return 1;
}

// Copies a texture into an atlas by way of main memory: the name is resolved, the texels are read
// back from GL as RGBA bytes, and the atlas is given that buffer under the sub-texture's name.
int LuaOpenGL::AddAtlasTexture(lua_State* L)
{
	CTextureAtlas* atlas = CheckAtlas(L, "AddAtlasTexture");
	const std::string texName = luaL_checkstring(L, 2);
	LuaMatTexture tex;
	if (!LuaOpenGLUtils::ParseTextureImage(L, tex, texName))
		luaL_error(L, "gl.%s() Failed to find a Lua texture %s", "AddAtlasTexture", texName.c_str());
	if (tex.GetTextureTarget() != GL_TEXTURE_2D)
		luaL_error(L, "gl.%s() Atlas can only be of type GL_TEXTURE_2D", "AddAtlasTexture");
	const std::array<int, 3> size = tex.GetSize();
	const GLuint id = tex.GetTextureID();
	// A read-back buffer of a hostile size would take all memory: 16384 is beyond any atlas.
	if (id == 0 || size[0] < 1 || size[1] < 1 || size[0] > 16384 || size[1] > 16384)
		luaL_error(L, "gl.%s() Requested Lua texture %s has invalid size {%d,%d}", "AddAtlasTexture", texName.c_str(),
		           size[0], size[1]);
	// The 2D binding is noted because the texture must be bound for reading; it is put back after
	// Unbind, so that Unbind does not undo the restore.
	GLint previous = 0;
	glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
	tex.Bind();
	// Four bytes a texel, matching the format of the read below: 256 by 128 needs 131072 bytes.
	std::vector<std::uint8_t> pixels(std::size_t(size[0]) * std::size_t(size[1]) * 4, 0);
	glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
	// Without a third argument the entry goes by the texture's own name, which GetAtlasTexture
	// then has to be given.
	const char* subName = luaL_TarnelOptCString(L, 3, texName.c_str(), nullptr, __func__);
	atlas->AddTexFromMem(subName, size[0], size[1], CTextureAtlas::PixelRGBA8, pixels.data());
	tex.Unbind();
	glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
	return 0;
}

int LuaOpenGL::GetAtlasTexture(lua_State* L)
{
	CTextureAtlas* atlas = CheckAtlas(L, "GetAtlasTexture");
	const std::string subName = luaL_checkstring(L, 2);
	const AtlasedTexture* entry = atlas->GetTexture(subName);
	if (entry == nullptr || entry == &AtlasedTexture::DefaultAtlasTexture)
		luaL_error(L, "gl.%s() Invalid atlas named texture specified %s", "GetAtlasTexture", subName.c_str());
	// The order is x, z, y, w and not that of the fields; GetEngineAtlasTextures uses the same
	// order, so the two must change together.
	lua_pushnumber(L, entry->x);
	lua_pushnumber(L, entry->z);
	lua_pushnumber(L, entry->y);
	lua_pushnumber(L, entry->w);
	lua_pushnumber(L, static_cast<lua_Number>(entry->pageNum));
	return 5;
}

int LuaOpenGL::GetEngineAtlasTextures(lua_State* L)
{
	const std::string name = luaL_checkstring(L, 1);
	if (name != "$explosions" && name != "$groundfx")
		luaL_error(L, "[%s] Invalid engine atlas (%s) is specified (only $explosions and $groundfx are supported)",
		           "GetEngineAtlasTextures", name.c_str());
	// Pushed before the atlas is looked up, so a missing atlas gives Lua an empty table and not
	// nil.
	lua_newtable(L);
	CTextureAtlas* atlas = InstalledHooks<SLuaEngineTextureHooks>().effectAtlas(name == "$groundfx");
	if (atlas == nullptr)
		return 1;
	for (const auto& entry : atlas->GetTextures()) {
		const AtlasedTexture* tex = atlas->GetTexture(entry.first);
		lua_pushlstring(L, entry.first.data(), entry.first.size());
		lua_createtable(L, 4, 0);
		const float coords[4] = {tex->x, tex->z, tex->y, tex->w};
		for (int i = 0; i < 4; ++i) {
			lua_pushnumber(L, coords[i]);
			lua_rawseti(L, -2, i + 1);
		}
		// Takes the name and the coordinate array off the stack, leaving the result table on top
		// for the next entry.
		lua_rawset(L, -3);
	}
	return 1;
}
