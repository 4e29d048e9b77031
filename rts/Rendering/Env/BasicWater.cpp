/*
 * Draws the water as a flat textured sheet of 16 x 16 quads at y = 0. InitResources loads the
 * texture first, because its width and height feed TextureRepeats, and then builds a static quad
 * buffer with the resulting coordinates. Draw binds that texture, sets a tint and draws the
 * buffer.
 */
#include "Rendering/Env/BasicWater.h"

#include "Map/ReadMap.h"
#include "Rendering/Env/ISky.h"
#include "Rendering/Env/MapRendering.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/Shaders/Shader.h"
#include "Rendering/Textures/Bitmap.h"
#include "System/Log/ILog.h"

namespace {
constexpr int QuadsPerSide = 16;
constexpr std::size_t NumVertices = QuadsPerSide * QuadsPerSide * 4;
constexpr std::size_t NumIndices = QuadsPerSide * QuadsPerSide * 6;

bool WaterVisible()
{
	return waterRenderingInst->forceRendering || (readMap != nullptr && readMap->HasVisibleWater());
}
} // namespace

CBasicWater::CBasicWater() = default;

CBasicWater::~CBasicWater()
{
	FreeResources();
}

void CBasicWater::InitResources(bool)
{
	CBitmap bitmap;
	const std::string& file = waterRenderingInst->texture;
	if (!bitmap.Load(file, 1.0f, 4, GL_UNSIGNED_BYTE, false)) {
		LOG_L(L_WARNING, "[%s] could not read water texture from file \"%s\"", "InitResources", file.c_str());
		bitmap.AllocDummy(SColor(0.0f, 0.0f, 1.0f, 1.0f));
	}
	waterTexture = bitmap.CreateMipMapTexture(0.0f, 0.0f, 0, 0);
	waterTextureSizeX = bitmap.width;
	waterTextureSizeY = bitmap.height;
	GenWaterQuadsRB();
}

// Frees the texture alone; the quad buffer lives until GenWaterQuadsRB replaces it or the object
// is destroyed.
void CBasicWater::FreeResources()
{
	if (waterTexture != 0)
		glDeleteTextures(1, &waterTexture);
	waterTexture = 0;
}

// A map 512 squares wide gets 65536 / 512 = 128 repeats across, or 32 with the quarter for the
// ocean texture. The width-to-height factor keeps the picture's proportions on a square map. A
// non-zero repeatX or repeatY replaces the computed value outright, quarter included.
std::pair<float, float> CBasicWater::TextureRepeats(int textureWidth, int textureHeight)
{
	float rx = 65536.0f / float(mapDims.mapx);
	float rz = (65536.0f / float(mapDims.mapy)) * float(textureWidth) / float(textureHeight);
	if (waterRenderingInst->texture == "bitmaps/ocean.jpg") {
		rx *= 0.25f;
		rz *= 0.25f;
	}
	if (waterRenderingInst->repeatX != 0.0f)
		rx = waterRenderingInst->repeatX;
	if (waterRenderingInst->repeatY != 0.0f)
		rz = waterRenderingInst->repeatY;
	return {rx, rz};
}

void CBasicWater::GenWaterQuadsRB()
{
	const std::pair<float, float> repeats = TextureRepeats(waterTextureSizeX, waterTextureSizeY);
	const float rx = repeats.first;
	const float rz = repeats.second;
	// A map square is 8 units wide: 512 squares give 4096 units, so a quad is 256 across.
	const float w = float(mapDims.mapx) * 8.0f;
	const float h = float(mapDims.mapy) * 8.0f;
	waterQuadsRB = std::make_unique<TypedRenderBuffer<VA_TYPE_T>>(NumVertices, NumIndices,
	                                                              IStreamBufferConcept::SB_BUFFERDATA, false);
	const auto vertex = [&](int j, int i) {
		return VA_TYPE_T{float3(float(j) * w / QuadsPerSide, 0.0f, float(i) * h / QuadsPerSide),
		                 float(j) * rx / QuadsPerSide, float(i) * rz / QuadsPerSide};
	};
	for (int i = 0; i < QuadsPerSide; ++i) {
		for (int j = 0; j < QuadsPerSide; ++j) {
			// Has to be read before the vertices are added, as it is the index of this quad's
			// first corner: 0, then 4, then 8.
			const auto first = std::uint32_t(waterQuadsRB->SumElems());
			waterQuadsRB->AddVertices({vertex(j, i), vertex(j, i + 1), vertex(j + 1, i + 1), vertex(j + 1, i)});
			waterQuadsRB->AddIndices({first + 3, first + 0, first + 1, first + 3, first + 1, first + 2});
		}
	}
	waterQuadsRB->frozen = true;
}

void CBasicWater::Draw(const SEnvDrawHooks&)
{
	if (!WaterVisible())
		return;
	// Saves the enables, fog and polygon mode that are changed below.
	glPushAttrib(GL_ENABLE_BIT | GL_FOG_BIT | GL_POLYGON_BIT);
	glDisable(GL_ALPHA_TEST);
	glDepthMask(GL_FALSE);
	glEnable(GL_TEXTURE_2D);
	if (ISky::sky != nullptr)
		ISky::sky->SetupFog();
	glPolygonMode(GL_FRONT_AND_BACK, wireFrameMode ? GL_LINE : GL_FILL);
	glActiveTexture(GL_TEXTURE0);
	glBindTexture(GL_TEXTURE_2D, waterTexture);

	Shader::IProgramObject* shader = RenderBufferShader<VA_TYPE_T>::GetShader();
	shader->Enable();
	shader->SetUniform("ucolor", 0.7f, 0.7f, 0.7f, 0.5f);
	if (waterQuadsRB != nullptr)
		waterQuadsRB->DrawElements(GL_TRIANGLES);
	// The shader is fetched by vertex type rather than owned here, and a uniform keeps its value,
	// so the tint returns to white while the program is still enabled.
	shader->SetUniform("ucolor", 1.0f, 1.0f, 1.0f, 1.0f);
	shader->Disable();
	glBindTexture(GL_TEXTURE_2D, 0);
	glPopAttrib();
}
