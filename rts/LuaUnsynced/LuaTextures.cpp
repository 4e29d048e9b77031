/*
 * Keeps GL textures for one Lua environment in a slot vector, with a map from name to slot and a
 * list of slots ready for reuse. Create builds the texture, then the optional framebuffer, and
 * registers a name only once both have succeeded. Free and FreeFBO give GL objects back, and
 * FreeAll empties the store. Code that binds something on the way first reads the current binding
 * and puts it back, so the caller's texture and framebuffer bindings survive. All of it needs a
 * current GL context.
 */
#include "LuaUnsynced/LuaTextures.h"

#include "LuaUnsynced/LuaFBOs.h"
#include "Rendering/GL/DebugOutput.h"
#include "Rendering/GL/FBO.h"
#include "Rendering/GL/TextureFormat.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "System/Exceptions.h"
#include "System/Log/ILog.h"

#include <algorithm>

#include <fmt/format.h>

namespace {
bool IsAcceptedTarget(std::uint32_t target)
{
	switch (target) {
	case GL_TEXTURE_1D:
	case GL_TEXTURE_2D:
	case GL_TEXTURE_3D:
	case GL_TEXTURE_CUBE_MAP:
	case GL_TEXTURE_2D_ARRAY:
	case GL_TEXTURE_2D_MULTISAMPLE:
		// A listed target also needs a binding query, because CurrentBinding hands that query to
		// glGetIntegerv to save and restore the caller's texture.
		return GL::GetBindingQueryFromTarget(target) != 0;
	default:
		return false;
	}
}

// Reads the active texture unit only, so the unit must not change between this call and the bind
// that restores the result.
GLint CurrentBinding(std::uint32_t target)
{
	GLint binding = 0;
	glGetIntegerv(GL::GetBindingQueryFromTarget(target), &binding);
	return binding;
}

// GL ignores the name 0 in these calls, so a texture without framebuffer or depth buffer needs no
// special case. The struct is const here: a caller that keeps it must zero the names itself.
void DeleteNames(const LuaTextures::Texture& tex)
{
	glDeleteTextures(1, &tex.id);
	if (!FBO::IsSupported())
		return;
	glDeleteFramebuffersEXT(1, &tex.fbo);
	glDeleteRenderbuffersEXT(1, &tex.fboDepth);
}

/// Allocates level 0 of the bound texture; false when the engine cannot have it.
bool AllocateStorage(const LuaTextures::Texture& tex)
{
	// No pixels are uploaded, yet GL still checks that data format and type suit the internal
	// format, so both are derived from it.
	const GLenum dataFormat = GL::GetDataFormatFromInternalFormat(static_cast<std::uint32_t>(tex.format));
	const GLenum dataType = GL::GetDataTypeFromInternalFormat(static_cast<std::uint32_t>(tex.format));
	switch (tex.target) {
	case GL_TEXTURE_1D:
		glTexImage1D(tex.target, 0, tex.format, tex.xsize, tex.border, dataFormat, dataType, nullptr);
		break;
	case GL_TEXTURE_2D:
		glTexImage2D(tex.target, 0, tex.format, tex.xsize, tex.ysize, tex.border, dataFormat, dataType, nullptr);
		break;
	case GL_TEXTURE_3D:
	case GL_TEXTURE_2D_ARRAY:
		glTexImage3D(tex.target, 0, tex.format, tex.xsize, tex.ysize, tex.zsize, tex.border, dataFormat, dataType,
		             nullptr);
		break;
	case GL_TEXTURE_2D_MULTISAMPLE:
		// Returns before any GL call, so this refusal logs nothing.
		if (globalRendering == nullptr || !globalRendering->supportMSAAFrameBuffer)
			return false;
		glTexImage2DMultisample(tex.target, tex.samples, static_cast<GLenum>(tex.format), tex.xsize, tex.ysize,
		                        GL_TRUE);
		break;
	default:
		// A cube map's faces are left to later calls.
		break;
	}
	// Create clears older GL errors just before calling this; otherwise an unrelated earlier error
	// would count as a failed allocation.
	const GLenum error = glGetError();
	if (error == GL_NO_ERROR)
		return true;
	LOG_L(L_ERROR,
	      "[LuaTextures::%s] glTexImage failed: target=0x%x size=%dx%d fmt=0x%x dataFmt=0x%x dataType=0x%x border=%d "
	      "glError=0x%x",
	      "Create", tex.target, tex.xsize, tex.ysize, static_cast<unsigned>(tex.format), dataFormat, dataType,
	      tex.border, error);
	return false;
}

/// Makes the framebuffer (and depth renderbuffer) of a new texture; false after deleting what it made.
bool MakeFramebuffer(LuaTextures::Texture& tex, bool wantDepth)
{
	GLint previous = 0;
	glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &previous);
	glGenFramebuffersEXT(1, &tex.fbo);
	glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, tex.fbo);
	if (wantDepth) {
		glGenRenderbuffersEXT(1, &tex.fboDepth);
		glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, tex.fboDepth);
		const int bits = globalRendering != nullptr ? globalRendering->supportDepthBufferBitDepth : 24;
		glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, CGlobalRendering::DepthBitsToFormat(bits), tex.xsize, tex.ysize);
		glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, tex.fboDepth);
	}
	bool attached = true;
	// The exception is caught here so that the code below still runs and rebinds the caller's
	// framebuffer.
	try {
		LuaFBOs::AttachObjectTexTarget("Create", GL_FRAMEBUFFER_EXT, tex.target, tex.id, GL_COLOR_ATTACHMENT0_EXT, 0);
	} catch (const opengl_error& e) {
		LOG_L(L_ERROR, "[LuaTextures::%s] %s", "Create", e.what());
		attached = false;
	}
	const bool complete = attached && glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT;
	// Rebinding comes before the delete, since deleting a bound framebuffer makes GL fall back to
	// framebuffer 0.
	glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, static_cast<GLuint>(previous));
	// Deletes the texture along with the framebuffer, so Create has nothing left to release.
	if (!complete)
		DeleteNames(tex);
	return complete;
}
} // namespace

// In the request, fbo and fboDepth are mere wishes: nonzero asks for the object, and the values
// are never used as GL names. A depth buffer is made only together with a framebuffer.
std::string LuaTextures::Create(const Texture& request)
{
	if (!IsAcceptedTarget(request.target)) {
		LOG_L(L_ERROR, "[LuaTextures::%s] texture-target %d is not supported", "Create",
		      static_cast<int>(request.target));
		return "";
	}
	Texture tex = request;
	tex.id = 0;
	tex.fbo = 0;
	tex.fboDepth = 0;
	const GLint previous = CurrentBinding(tex.target);
	glGenTextures(1, &tex.id);
	glBindTexture(tex.target, tex.id);
	glClearErrors("LuaTex", "Create", globalRendering != nullptr && globalRendering->glDebugErrors);
	if (!AllocateStorage(tex)) {
		// Deleting the bound texture resets the binding to 0, hence the rebind afterwards.
		glDeleteTextures(1, &tex.id);
		glBindTexture(tex.target, static_cast<GLuint>(previous));
		return "";
	}
	// Must run while the new texture is still bound, as ApplyParams works on the binding.
	ApplyParams(tex);
	glBindTexture(tex.target, static_cast<GLuint>(previous));

	if (request.fbo != 0) {
		if (!FBO::IsSupported()) {
			glDeleteTextures(1, &tex.id);
			return "";
		}
		if (!MakeFramebuffer(tex, request.fboDepth != 0))
			return "";
	}

	// Numbered after the last failure exit, so a failed request uses up no number. The first name
	// is "!1".
	const std::string name = fmt::format("!{}", ++lastCode);
	std::size_t index = textureVec.size();
	// The slot freed last is reused first. With "!1" in slot 0 and "!2" in slot 1, freeing "!1"
	// and creating again puts "!3" in slot 0.
	if (!freeIndices.empty()) {
		index = freeIndices.back();
		freeIndices.pop_back();
		textureVec[index] = tex;
	} else {
		textureVec.push_back(tex);
	}
	textureMap[name] = index;
	return name;
}

bool LuaTextures::Free(const std::string& name)
{
	const auto it = textureMap.find(name);
	if (it == textureMap.end())
		return false;
	Texture& tex = textureVec[it->second];
	DeleteNames(tex);
	// The slot stays (a parsed reference may still point at it), but holds no GL
	// names any more: a later delete through it cannot hit a reused name.
	tex.id = 0;
	tex.fbo = 0;
	tex.fboDepth = 0;
	freeIndices.push_back(it->second);
	textureMap.erase(it);
	return true;
}

// The texture and its name stay valid; only the render target goes. A second call finds zeros and
// still returns true.
bool LuaTextures::FreeFBO(const std::string& name)
{
	if (!FBO::IsSupported())
		return false;
	Texture* tex = GetByName(name);
	if (tex == nullptr)
		return false;
	glDeleteFramebuffersEXT(1, &tex->fbo);
	glDeleteRenderbuffersEXT(1, &tex->fboDepth);
	tex->fbo = 0;
	tex->fboDepth = 0;
	return true;
}

void LuaTextures::FreeAll()
{
	// Without loaded GL functions there is nothing to call, and only the bookkeeping is cleared.
	// Freed slots are absent from the map and need no delete. The name counter runs on, so old
	// names stay unknown.
	if (GL::fn.DeleteTextures != nullptr) {
		for (const auto& [name, index] : textureMap)
			DeleteNames(textureVec[index]);
	}
	textureMap.clear();
	textureVec.clear();
	freeIndices.clear();
}

std::size_t LuaTextures::GetIdx(const std::string& name) const
{
	const auto it = textureMap.find(name);
	return it != textureMap.end() ? it->second : NoIndex;
}

// The pointer goes stale when Create grows the vector or FreeAll clears it, so don't keep it
// across those calls.
LuaTextures::Texture* LuaTextures::GetByName(const std::string& name)
{
	const std::size_t index = GetIdx(name);
	return index != NoIndex ? &textureVec[index] : nullptr;
}

// Changes whatever texture is bound to the target on the active unit; tex.id is not looked at.
void LuaTextures::ApplyParams(const Texture& tex)
{
	glTexParameteri(tex.target, GL_TEXTURE_WRAP_S, static_cast<GLint>(tex.wrap_s));
	glTexParameteri(tex.target, GL_TEXTURE_WRAP_T, static_cast<GLint>(tex.wrap_t));
	glTexParameteri(tex.target, GL_TEXTURE_WRAP_R, static_cast<GLint>(tex.wrap_r));
	glTexParameteri(tex.target, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(tex.min_filter));
	glTexParameteri(tex.target, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(tex.mag_filter));
	if (tex.compareFunc != 0) {
		glTexParameteri(tex.target, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_R_TO_TEXTURE);
		glTexParameteri(tex.target, GL_TEXTURE_COMPARE_FUNC, static_cast<GLint>(tex.compareFunc));
	} else {
		glTexParameteri(tex.target, GL_TEXTURE_COMPARE_MODE, GL_NONE);
		glTexParameteri(tex.target, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
	}
	if (tex.lodBias != 0.0f)
		glTexParameterf(tex.target, GL_TEXTURE_LOD_BIAS, tex.lodBias);
	if (tex.aniso != 0.0f && GL::ext.EXT_texture_filter_anisotropic) {
		// The inner max keeps the upper bound at 1 or more, as clamp requires. With a limit of 8,
		// a request of 16 becomes 8 and 0.5 becomes 1.
		const float maxAniso = globalRendering != nullptr ? globalRendering->maxTexAnisoLvl : 1.0f;
		glTexParameterf(tex.target, GL_TEXTURE_MAX_ANISOTROPY_EXT,
		                std::clamp(tex.aniso, 1.0f, std::max(maxAniso, 1.0f)));
	}
}

void LuaTextures::ChangeParams(const Texture& tex)
{
	GLint unit = 0;
	glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
	const GLint previous = CurrentBinding(tex.target);
	glBindTexture(tex.target, tex.id);
	ApplyParams(tex);
	glActiveTexture(static_cast<GLenum>(unit));
	glBindTexture(tex.target, static_cast<GLuint>(previous));
}
