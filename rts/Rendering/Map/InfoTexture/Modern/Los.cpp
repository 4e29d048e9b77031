/*
 * Turns one sensor type's per-ally-team counts into a mip-mapped picture that holds 0 or 1. The
 * free functions find the sensor type, its grid size and a raster that is known to fill that grid,
 * so an update can hand the raster pointer straight to GL; the radar texture uses them too.
 * Construction fixes the texture size. Each update then either clears the target to one flat value
 * or uploads the counts, thresholds them in a full-screen pass and rebuilds the smaller mip
 * levels.
 */
#include "Rendering/Map/InfoTexture/Modern/Los.h"

#include "Rendering/GL/State.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/Map/InfoTexture/IInfoTextureHandler.h"
#include "Rendering/Shaders/Shader.h"
#include "Rendering/Shaders/ShaderHandler.h"
#include "Sim/Sight/LosHandler.h"
#include "System/Exceptions.h"

#include <algorithm>
#include <bit>

namespace {
// The staging texture is normalised 16-bit, so a count of 1 is sampled as 1/65535. Comparing with
// 0 keeps even that lowest count as seen.
constexpr const char* SightFragment = R"(#version 130
uniform sampler2D tex0;
in vec2 uv;
out float fragData;
void main() {
	fragData = (texture(tex0, uv).r > 0.0) ? 1.0 : 0.0;
}
)";
} // namespace

namespace InfoTextureSight {
const ILosType* Type(int losType)
{
	// Size and Raster both go through here, so this one test covers them when there is no handler.
	if (losHandler == nullptr)
		return nullptr;
	switch (losType) {
	case ILosType::LOS_TYPE_LOS:
		return &losHandler->los;
	case ILosType::LOS_TYPE_AIRLOS:
		return &losHandler->airLos;
	case ILosType::LOS_TYPE_RADAR:
		return &losHandler->radar;
	case ILosType::LOS_TYPE_JAMMER:
		return &losHandler->jammer;
	default:
		return nullptr;
	}
}

int2 Size(int losType)
{
	const ILosType* type = Type(losType);
	if (type == nullptr)
		return {1, 1};
	// A zero-sized grid still yields a 1 x 1 texture, so the framebuffer has something to attach.
	return {std::max(type->size.x, 1), std::max(type->size.y, 1)};
}

GL::Texture2D MakeTexture(int2 size, unsigned intFormat, bool mipChain, unsigned minFilter)
{
	GL::TextureCreationParams params;
	// The bit width of the longer side counts the levels down to 1 x 1: for 256 x 100 it is 9
	// (256, 128, ... 1).
	params.reqNumLevels = mipChain ? std::bit_width(unsigned(std::max(size.x, size.y))) : 1;
	params.minFilter = minFilter;
	params.magFilter = mipChain ? GL_LINEAR : (minFilter == GL_NEAREST ? GL_NEAREST : GL_LINEAR);
	params.wrapModes = std::array<std::uint32_t, 3>{GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE};
	return GL::Texture2D(size.x, size.y, intFormat, params);
}

const uint16_t* Raster(int losType, int allyTeam)
{
	const ILosType* type = Type(losType);
	if (type == nullptr || allyTeam < 0 || size_t(allyTeam) >= type->losMaps.size())
		return nullptr;
	const CLosMap& map = type->losMaps[allyTeam];
	// The upload reads size.x * size.y values without a check of its own, so a map of another
	// shape or with too few values counts as absent.
	if (map.size.x != type->size.x || map.size.y != type->size.y ||
	    map.losmap.size() < size_t(std::max(map.size.x, 0)) * size_t(std::max(map.size.y, 0)) || map.losmap.empty())
		return nullptr;
	return map.losmap.data();
}

bool HasGlobalSight(int allyTeam)
{
	return losHandler != nullptr && losHandler->HasGlobalLOS(allyTeam);
}

void ClearTarget(FBO& fbo, int2 size, float r, float g, float b, float a)
{
	fbo.Bind();
	glViewport(0, 0, size.x, size.y);
	glClearColor(r, g, b, a);
	glClear(GL_COLOR_BUFFER_BIT);
	if (globalRendering != nullptr)
		globalRendering->LoadViewport();
	FBO::Unbind();
}
} // namespace InfoTextureSight

CSightInfoTexture::CSightInfoTexture(IInfoTextureHandler& handler, const char* name, const char* className_,
                                     int losType)
    : CModernInfoTexture(name), handler(handler), className(className_), losType(losType)
{
	texSize = InfoTextureSight::Size(losType);
	// Must come before CreateFBO, which refuses to work while `texture` is empty.
	texture.emplace(InfoTextureSight::MakeTexture(texSize, GL_R8, true, GL_LINEAR_MIPMAP_NEAREST));
	const bool fboValid = CreateFBO(className.c_str());
	const bool shaderValid = CreateFullScreenShader("[" + className + "]", className, SightFragment,
	                                                [](Shader::IProgramObject* po) { po->SetUniform("tex0", 0); });
	stagingTexture.emplace(InfoTextureSight::MakeTexture(texSize, GL_R16, false, GL_NEAREST));
	if (!fboValid || !shaderValid || stagingTexture->GetId() == 0)
		throw opengl_error("");
}

CSightInfoTexture::~CSightInfoTexture()
{
	// The names must be the pair the program was created under, as the shader handler finds it by
	// them.
	CShaderHandler::GetInstance()->ReleaseProgramObject("[" + className + "]", className);
}

void CSightInfoTexture::Update()
{
	const int allyTeam = handler.GetViewer().allyTeam;
	const uint16_t* raster = InfoTextureSight::Raster(losType, allyTeam);
	if (InfoTextureSight::HasGlobalSight(allyTeam) || raster == nullptr) {
		// an ally team the maps do not hold sees nothing rather than reading past them
		const float v = (raster == nullptr && !InfoTextureSight::HasGlobalSight(allyTeam)) ? 0.0f : 1.0f;
		InfoTextureSight::ClearTarget(fbo, texSize, v, v, v, v);
		RegenerateMipmaps();
		return;
	}
	GLint previous = 0;
	glActiveTexture(GL_TEXTURE0);
	glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
	glBindTexture(GL_TEXTURE_2D, stagingTexture->GetId());
	InfoTextureUpload::Image(GL_RED, GL_UNSIGNED_SHORT, texSize.x, texSize.y, raster);
	{
		// With blending on, the 0 or 1 would mix with the previous picture instead of replacing
		// it.
		const auto blending = GL::SubState(GL::Blending(false));
		RunFullScreenPass();
	}
	glBindTexture(GL_TEXTURE_2D, GLuint(previous));
	// The pass writes level 0 only, so the smaller levels would still show the previous update.
	RegenerateMipmaps();
}

CLosTexture::CLosTexture(IInfoTextureHandler& handler)
    : CSightInfoTexture(handler, "los", "CLosTexture", ILosType::LOS_TYPE_LOS)
{
}

CAirLosTexture::CAirLosTexture(IInfoTextureHandler& handler)
    : CSightInfoTexture(handler, "airlos", "CAirLosTexture", ILosType::LOS_TYPE_AIRLOS)
{
}
