/*
 * Fills two half-resolution map textures from the metal map's arrays. The first is a plain upload,
 * repeated only after a change event has set its flag. The second uploads the extraction depths
 * into its own target and then multiplies them in place with a blended pass that samples the "los"
 * texture, so that texture has to be registered with the handler and its content decides what
 * shows. Both replace an array that does not fit the texture with zeros.
 */
#include "Rendering/Map/InfoTexture/Modern/Metal.h"

#include "LuaHosting/EventHandler.h"
#include "Map/MetalMap.h"
#include "Map/ReadMap.h"
#include "Rendering/GL/State.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/Map/InfoTexture/IInfoTextureHandler.h"
#include "Rendering/Shaders/Shader.h"
#include "Rendering/Shaders/ShaderHandler.h"
#include "System/Exceptions.h"

#include <vector>

namespace {
// This is a blend factor, not a final colour: 800 where the line of sight is 1, and 0 where it is
// 0.
constexpr const char* ExtractionFragment = R"(#version 130
uniform sampler2D tex0;
in vec2 uv;
out vec4 fragData;
void main() {
	fragData = texture(tex0, uv) * 800.0;
}
)";

GL::Texture2D MakeMetalTexture(int2 size, unsigned intFormat, unsigned minFilter)
{
	GL::TextureCreationParams params;
	params.reqNumLevels = 1;
	params.minFilter = minFilter;
	params.magFilter = GL_LINEAR;
	params.wrapModes = std::array<std::uint32_t, 3>{GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE};
	return GL::Texture2D(size.x, size.y, intFormat, params);
}

/// Whether the metal map's arrays cover the texture, so that an upload reads inside them.
template <typename T> bool Covers(const std::vector<T>& values, int2 size)
{
	// The count alone is not enough: 4 x 6 and 6 x 4 both hold 24 values, but the rows would be
	// cut at the wrong places.
	return size.x > 0 && size.y > 0 && values.size() >= size_t(size.x) * size_t(size.y) &&
	       metalMap.GetSizeX() == size.x && metalMap.GetSizeZ() == size.y;
}
} // namespace

CMetalTexture::CMetalTexture() : CModernInfoTexture("metal"), CEventClient("[CMetalTexture]", 271990, false)
{
	SetReadAllyTeam(AllAccessTeam);
	eventHandler.AddClient(this);
	texSize = int2(mapDims.hmapx, mapDims.hmapy);
	texture.emplace(MakeMetalTexture(texSize, GL_R8, GL_LINEAR));
}

CMetalTexture::~CMetalTexture()
{
	// The event handler was given this object's address, so it has to drop it before the object is
	// gone.
	eventHandler.RemoveClient(this);
}

void CMetalTexture::Update()
{
	// The flag starts out true, which gives the first upload; after that MetalMapChanged sets it
	// again, and any number of changes between two updates cost one full upload.
	updateNeeded = false;
	const std::vector<uint8_t>& amounts = metalMap.GetDistributionMap();
	GLint previous = 0;
	glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
	glBindTexture(GL_TEXTURE_2D, texture->GetId());
	if (Covers(amounts, texSize)) {
		InfoTextureUpload::Image(GL_RED, GL_UNSIGNED_BYTE, texSize.x, texSize.y, amounts.data());
	} else {
		// no metal map (or one of another size): no metal anywhere
		const std::vector<uint8_t> none(size_t(texSize.x) * size_t(texSize.y), 0);
		InfoTextureUpload::Image(GL_RED, GL_UNSIGNED_BYTE, texSize.x, texSize.y, none.data());
	}
	glBindTexture(GL_TEXTURE_2D, GLuint(previous));
}

CMetalExtractionTexture::CMetalExtractionTexture(IInfoTextureHandler& handler)
    : CModernInfoTexture("metalextraction"), handler(handler)
{
	texSize = int2(mapDims.hmapx, mapDims.hmapy);
	// A float format is needed because blending into a fixed-point target would clamp the factor
	// of 800 to 1.
	texture.emplace(MakeMetalTexture(texSize, GL_R32F, GL_NEAREST));
	const bool fboValid = CreateFBO("CMetalExtractionTexture");
	const bool shaderValid =
	    CreateFullScreenShader("[CMetalExtractionTexture]", "CMetalExtractionTexture", ExtractionFragment,
	                           [](Shader::IProgramObject* po) { po->SetUniform("tex0", 0); });
	if (!fboValid || !shaderValid)
		throw opengl_error("");
}

CMetalExtractionTexture::~CMetalExtractionTexture()
{
	CShaderHandler::GetInstance()->ReleaseProgramObject("[CMetalExtractionTexture]", "CMetalExtractionTexture");
}

void CMetalExtractionTexture::Update()
{
	if (!fbo.IsValid() || shader == nullptr || !shader->IsValid())
		return;
	CInfoTexture* los = handler.GetInfoTexture("los");
	const std::vector<float>& depths = metalMap.GetExtractionMap();
	GLint previous = 0;
	glActiveTexture(GL_TEXTURE0);
	glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
	// The depths are uploaded afresh on each run. The pass multiplies in place, so running it
	// twice on one upload would apply the factor twice.
	glBindTexture(GL_TEXTURE_2D, texture->GetId());
	if (Covers(depths, texSize)) {
		InfoTextureUpload::Image(GL_RED, GL_FLOAT, texSize.x, texSize.y, depths.data());
	} else {
		const std::vector<float> none(size_t(texSize.x) * size_t(texSize.y), 0.0f);
		InfoTextureUpload::Image(GL_RED, GL_FLOAT, texSize.x, texSize.y, none.data());
	}
	glBindTexture(GL_TEXTURE_2D, GLuint(previous));
	{
		// the pass multiplies what was uploaded by 800 × the line of sight there
		const auto blending = GL::SubState(GL::Blending(true), GL::BlendFunc(GL_ZERO, GL_SRC_COLOR));
		// The blend gives target * source: a depth of 0.001 becomes 0.8 in sight and 0 out of
		// sight. The sampled texture must not be the target itself, hence the change of binding
		// after the upload.
		glBindTexture(GL_TEXTURE_2D, los->GetTexture());
		RunFullScreenPass();
		glBindTexture(GL_TEXTURE_2D, 0);
	}
}
