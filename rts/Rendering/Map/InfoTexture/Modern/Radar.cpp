/*
 * Draws radar coverage into the red channel and jamming in visible places into the green one. An
 * update uploads the two count rasters into staging textures, then one pass combines them with the
 * "los" texture, which is read as it stands at that moment and so should be updated before this
 * one. Global sight or a lack of radar data skips the pass and clears the target to a flat colour.
 * The texture units are fixed by the constructor, and the update has to bind to match them.
 */
#include "Rendering/Map/InfoTexture/Modern/Radar.h"

#include "Rendering/GL/State.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/Map/InfoTexture/IInfoTextureHandler.h"
#include "Rendering/Map/InfoTexture/Modern/Los.h"
#include "Rendering/Shaders/Shader.h"
#include "Rendering/Shaders/ShaderHandler.h"
#include "Sim/Rules/ModInfo.h"
#include "Sim/Sight/LosHandler.h"
#include "System/Exceptions.h"

#include <vector>

namespace {
// Jamming is multiplied by the line of sight, so a jammed place out of sight leaves green at 0 and
// does not reveal the jammer.
constexpr const char* RadarFragment = R"(#version 130
uniform sampler2D texLoS;
uniform sampler2D texRadar;
uniform sampler2D texJammer;
in vec2 uv;
out vec2 fragData;
void main() {
	float radar = (texture(texRadar, uv).r > 0.0) ? 1.0 : 0.0;
	float jammed = (texture(texJammer, uv).r > 0.0) ? 1.0 : 0.0;
	fragData = vec2(radar, texture(texLoS, uv).r * jammed);
}
)";

GLuint BoundTexture(GLenum unit)
{
	GLint id = 0;
	// The unit stays active after the return, and the update relies on that.
	glActiveTexture(unit);
	glGetIntegerv(GL_TEXTURE_BINDING_2D, &id);
	return GLuint(id);
}
} // namespace

CRadarTexture::CRadarTexture(IInfoTextureHandler& handler) : CModernInfoTexture("radar"), handler(handler)
{
	texSize = InfoTextureSight::Size(ILosType::LOS_TYPE_RADAR);
	texture.emplace(InfoTextureSight::MakeTexture(texSize, GL_RG8, true, GL_NEAREST));
	const bool fboValid = CreateFBO("CRadarTexture");
	const bool shaderValid =
	    CreateFullScreenShader("[CRadarTexture]", "CRadarTexture", RadarFragment, [](Shader::IProgramObject* po) {
		    // These numbers must match the units bound in the update: jammer on 0, radar on 1 and
		    // line of sight on 2.
		    po->SetUniform("texLoS", 2);
		    po->SetUniform("texRadar", 1);
		    po->SetUniform("texJammer", 0);
	    });
	radarStagingTexture.emplace(InfoTextureSight::MakeTexture(texSize, GL_R16, false, GL_NEAREST));
	jammerStagingTexture.emplace(InfoTextureSight::MakeTexture(texSize, GL_R16, false, GL_NEAREST));
	if (!fboValid || !shaderValid || radarStagingTexture->GetId() == 0 || jammerStagingTexture->GetId() == 0)
		throw opengl_error("");
}

CRadarTexture::~CRadarTexture()
{
	CShaderHandler::GetInstance()->ReleaseProgramObject("[CRadarTexture]", "CRadarTexture");
}

void CRadarTexture::Update()
{
	const int allyTeam = handler.GetViewer().allyTeam;
	const uint16_t* radar = InfoTextureSight::Raster(ILosType::LOS_TYPE_RADAR, allyTeam);
	// without separate jammers every ally team shares map 0
	const int jammerTeam = modInfo.separateJammers ? allyTeam : 0;
	const uint16_t* jammer = InfoTextureSight::Raster(ILosType::LOS_TYPE_JAMMER, jammerTeam);
	const int2 jammerSize = InfoTextureSight::Size(ILosType::LOS_TYPE_JAMMER);
	if (InfoTextureSight::HasGlobalSight(allyTeam) || radar == nullptr) {
		// Global sight wins over a missing raster: red is 1 everywhere with it and 0 without it,
		// and green stays 0, so no jamming is shown in either case.
		const float r = InfoTextureSight::HasGlobalSight(allyTeam) ? 1.0f : 0.0f;
		InfoTextureSight::ClearTarget(fbo, texSize, r, 0.0f, 0.0f, 0.0f);
		RegenerateMipmaps();
		return;
	}
	const GLuint previous0 = BoundTexture(GL_TEXTURE0);
	// Queried last, so unit 1 is still active and the radar staging texture bound next lands where
	// the shader expects it. Swapping the two queries would put it on unit 0.
	const GLuint previous1 = BoundTexture(GL_TEXTURE1);
	glBindTexture(GL_TEXTURE_2D, radarStagingTexture->GetId());
	InfoTextureUpload::Image(GL_RED, GL_UNSIGNED_SHORT, texSize.x, texSize.y, radar);
	glActiveTexture(GL_TEXTURE0);
	glBindTexture(GL_TEXTURE_2D, jammerStagingTexture->GetId());
	if (jammer != nullptr && jammerSize.x == texSize.x && jammerSize.y == texSize.y) {
		InfoTextureUpload::Image(GL_RED, GL_UNSIGNED_SHORT, texSize.x, texSize.y, jammer);
	} else {
		// a jammer grid of another size cannot be laid over the radar one texel for texel
		const std::vector<uint16_t> none(size_t(texSize.x) * size_t(texSize.y), 0);
		InfoTextureUpload::Image(GL_RED, GL_UNSIGNED_SHORT, texSize.x, texSize.y, none.data());
	}
	{
		const auto blending = GL::SubState(GL::Blending(false));
		glActiveTexture(GL_TEXTURE2);
		// Bound only after both uploads, since an upload writes into whatever texture the active
		// unit holds.
		glBindTexture(GL_TEXTURE_2D, handler.GetInfoTexture("los")->GetTexture());
		RunFullScreenPass();
		glActiveTexture(GL_TEXTURE2);
		// Unit 2 is left empty, whereas units 0 and 1 get back the textures they had before.
		glBindTexture(GL_TEXTURE_2D, 0);
		glActiveTexture(GL_TEXTURE1);
		glBindTexture(GL_TEXTURE_2D, previous1);
		glActiveTexture(GL_TEXTURE0);
		glBindTexture(GL_TEXTURE_2D, previous0);
		// Runs last with unit 0 active, so its own temporary binding is undone on that unit and
		// the restored textures stay in place.
		RegenerateMipmaps();
	}
}
