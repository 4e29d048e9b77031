/*
 * Renders the terrain height into a texture by looking each height up in a two-row palette. The
 * constructor builds the target, the palette and the program; height change events merely raise a
 * flag, so several changes between two updates cost one redraw. Update clears the flag and runs
 * the full-screen pass with the height map on unit 0 and the palette on unit 1.
 */
#include "Rendering/Map/InfoTexture/Modern/Height.h"

#include "LuaHosting/EventHandler.h"
#include "Rendering/Map/HeightLinePalette.h"
#include "Map/ReadMap.h"
#include "Rendering/GL/State.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/Map/MapRenderer.h"
#include "Rendering/Shaders/Shader.h"
#include "Rendering/Shaders/ShaderHandler.h"
#include "System/Config/ConfigHandler.h"
#include "System/Exceptions.h"

namespace {
// The factor 8 / 256 makes one palette cycle span 32 height units: a height of 40 gives 1.25,
// which wraps to the colour of height 8. Negative heights wrap as well.
constexpr const char* HeightFragment = R"(#version 130
uniform sampler2D texHeight;
uniform sampler2D texPalette;
uniform float paletteOffset;
in vec2 uv;
out vec4 fragData;
void main() {
	float h = texture(texHeight, uv).r;
	fragData = texture(texPalette, vec2(h * (8.0 / 256.0), paletteOffset));
}
)";
} // namespace

CHeightTexture::CHeightTexture() : CModernInfoTexture("height"), CEventClient("[CHeightTexture]", 271990, false)
{
	eventHandler.AddClient(this);
	texSize = int2(mapDims.mapxp1, mapDims.mapyp1);
	GL::TextureCreationParams params;
	params.reqNumLevels = 1;
	params.minFilter = GL_NEAREST;
	params.magFilter = GL_LINEAR;
	params.wrapModes = std::array<std::uint32_t, 3>{GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE};
	texture.emplace(texSize.x, texSize.y, GL_RGBA8, params);

	GL::TextureCreationParams paletteParams;
	paletteParams.reqNumLevels = 1;
	paletteParams.minFilter = GL_NEAREST;
	paletteParams.magFilter = GL_LINEAR;
	// the bands repeat along the palette; the two rows clamp
	paletteParams.wrapModes = std::array<std::uint32_t, 3>{GL_REPEAT, GL_CLAMP_TO_EDGE, GL_REPEAT};
	paletteTexture.emplace(256, 2, GL_RGBA8, paletteParams);
	glBindTexture(GL_TEXTURE_2D, paletteTexture->GetId());
	// Row 0 holds the coloured ramp and row 1 the grey one; paletteOffset relies on this order.
	InfoTextureUpload::Image(GL_RGBA, GL_UNSIGNED_BYTE, 256, 1, CHeightLinePalette::paletteColored.data(), 0);
	InfoTextureUpload::Image(GL_RGBA, GL_UNSIGNED_BYTE, 256, 1, CHeightLinePalette::paletteBlackAndWhite.data(), 1);
	glBindTexture(GL_TEXTURE_2D, 0);

	const bool fboValid = CreateFBO("CHeightTexture");
	const bool shaderValid =
	    CreateFullScreenShader("[CHeightTexture]", "CHeightTexture", HeightFragment, [](Shader::IProgramObject* po) {
		    // These sampler units must match the ones Update binds to.
		    po->SetUniform("texHeight", 0);
		    po->SetUniform("texPalette", 1);
		    // read once: the setting changes the ground drawer's lines, not this texture
		    const bool colored = configHandler == nullptr || configHandler->Get<bool>("ColorElev");
		    // Clamping at the edge makes 0.0 hit exactly row 0 and 1.0 exactly row 1, without
		    // mixing the two ramps. Without a config handler the coloured row is used.
		    po->SetUniform("paletteOffset", colored ? 0.0f : 1.0f);
	    });
	if (!fboValid || !shaderValid)
		throw opengl_error("");
}

CHeightTexture::~CHeightTexture()
{
	// The two names must equal those given to CreateFullScreenShader.
	CShaderHandler::GetInstance()->ReleaseProgramObject("[CHeightTexture]", "CHeightTexture");
	eventHandler.RemoveClient(this);
}

void CHeightTexture::Update()
{
	updateNeeded = false;
	// Without a map renderer the pass runs with texture 0 bound.
	const GLuint heightTex = (CMapRenderer::Get() != nullptr) ? CMapRenderer::Get()->GetHeightMapTexture() : 0;
	const auto blending = GL::SubState(GL::Blending(false));
	GLint previous1 = 0;
	glActiveTexture(GL_TEXTURE1);
	// Unit 1 gets its earlier binding back after the pass, and unit 0 is left active for the
	// textures updated next.
	glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous1);
	glBindTexture(GL_TEXTURE_2D, paletteTexture->GetId());
	glActiveTexture(GL_TEXTURE0);
	glBindTexture(GL_TEXTURE_2D, heightTex);
	RunFullScreenPass();
	glActiveTexture(GL_TEXTURE1);
	glBindTexture(GL_TEXTURE_2D, GLuint(previous1));
	glActiveTexture(GL_TEXTURE0);
}
