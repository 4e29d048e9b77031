/*
 * Gives the derived info textures their shared drawing steps. A derived constructor first makes
 * `texture`, then attaches it with CreateFBO and builds its program; from then on an update sets
 * the blending and the sampled textures itself, calls RunFullScreenPass and, if it has a mip
 * chain, RegenerateMipmaps.
 */
#include "Rendering/Map/InfoTexture/Modern/ModernInfoTexture.h"

#include "Rendering/GL/State.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/Shaders/Shader.h"
#include "Rendering/Shaders/ShaderHandler.h"
#include "System/Log/ILog.h"

CModernInfoTexture::CModernInfoTexture(std::string name) : CInfoTexture(std::move(name), std::nullopt, int2(0, 0))
{
	if (VAO::IsSupported())
		vao.Generate();
}

CModernInfoTexture::~CModernInfoTexture()
{
	vao.Delete();
}

bool CModernInfoTexture::CreateFBO(const char* fboName)
{
	if (!FBO::IsSupported() || !texture.has_value())
		return false;
	fbo.Bind();
	fbo.AttachTexture(texture->GetId(), GL_TEXTURE_2D, GL_COLOR_ATTACHMENT0, 0);
	const bool status = fbo.CheckStatus(fboName);
	// Unbound even when the check fails, so that later drawing does not land in this texture.
	FBO::Unbind();
	return status;
}

void CModernInfoTexture::RegenerateMipmaps()
{
	// mipmaps are made for the bound texture
	GLint previous = 0;
	glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
	glBindTexture(GL_TEXTURE_2D, texture->GetId());
	texture->ProduceMipmaps();
	glBindTexture(GL_TEXTURE_2D, GLuint(previous));
}

void CModernInfoTexture::RunFullScreenPass()
{
	fbo.Bind();
	glViewport(0, 0, texSize.x, texSize.y);
	shader->Enable();
	vao.Bind();
	// No vertex attributes are supplied, so the vertex stage has to work out the three corners by
	// itself.
	glDrawArrays(GL_TRIANGLES, 0, 3);
	vao.Unbind();
	shader->Disable();
	FBO::Unbind();
	if (globalRendering != nullptr)
		globalRendering->LoadViewport();
}

bool CModernInfoTexture::CreateFullScreenShader(const std::string& poClass, const std::string& poName,
                                                const char* fragmentText,
                                                void (*setUniforms)(Shader::IProgramObject* po))
{
	shader = CShaderHandler::GetInstance()->CreateProgramObject(poClass, poName);
	shader->AttachShaderObject(
	    CShaderHandler::CreateShaderObject("GLSL/FullscreenTriangleVS.glsl", "", GL_VERTEX_SHADER));
	shader->AttachShaderObject(CShaderHandler::CreateShaderObject(fragmentText, "", GL_FRAGMENT_SHADER));
	shader->Link();
	if (!shader->IsValid()) {
		LOG_L(L_ERROR, "%s-shader compilation error: %s", shader->GetName().c_str(), shader->GetLog().c_str());
		return false;
	}
	shader->Enable();
	// Uniforms are set on the program in use, so this must stay between Enable and Disable.
	setUniforms(shader);
	shader->Disable();
	if (!shader->Validate())
		LOG_L(L_ERROR, "%s-shader validation error: %s", shader->GetName().c_str(), shader->GetLog().c_str());
	return shader->IsValid();
}

namespace InfoTextureUpload {
void Image(unsigned format, unsigned type, int width, int height, const void* data, int yOffset)
{
	// With GL's default alignment of 4, an 8-bit row 3 texels wide would be read as 4 bytes, and
	// each following row would start one byte further off.
	const auto alignment = GL::SubState(GL::UnpackAlignment(1));
	glTexSubImage2D(GL_TEXTURE_2D, 0, 0, yOffset, width, height, format, type, data);
}
} // namespace InfoTextureUpload
