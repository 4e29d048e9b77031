// The bump-mapped water's frame: the dynamic waves and the coast-map schedule in
// Update, the mirrored world in UpdateWater, and the surface in Draw.
#include "Rendering/Env/BumpWater.h"

#include "Map/ReadMap.h"
#include "Map/TerrainView.h"
#include "Rendering/Env/EnvDrawHooks.h"
#include "Rendering/Env/ISky.h"
#include "Rendering/Env/MapRendering.h"
#include "Rendering/GL/RenderBuffers.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/Map/InfoTexture/IInfoTextureHandler.h"
#include "Rendering/Map/MapRenderer.h"
#include "Rendering/Shaders/Shader.h"
#include "Rendering/ShadowHandler.h"
#include "Sim/World/GlobalSynced.h"
#include "System/GlobalRNG.h"

namespace {
// Without a synced state the result is -1. In Update -1 % 10 is -1, so neither coast-map step runs
// then.
int FrameNum()
{
	return (gs != nullptr) ? gs->frameNum : -1;
}
} // namespace

// Gives each cell the number of a randomly drawn source tile, redrawing while it equals the cell's
// own number. Two cells may share a source, so the table is not a permutation. Entries are bytes,
// which hold the tile numbers of grids up to 16 by 16.
void CBumpWater::ReshuffleTiles(std::vector<std::uint8_t>& table, int numTiles, CGlobalUnsyncedRNG& rng)
{
	const int count = numTiles * numTiles;
	table.resize(size_t(count));
	for (int i = 0; i < count; ++i) {
		int r = 0;
		do {
			r = int(rng.NextFloat() * float(count));
		} while (r == i);
		table[size_t(i)] = std::uint8_t(r);
	}
}

// Returns the share of the new picture in the blend. It climbs within a 60-frame cycle: frame 59
// gives 1/600, frame 0 gives 2/600 and frame 58 gives 60/600 = 0.1. Initialising returns 1, which
// replaces the old contents completely.
float CBumpWater::DynWavesWeight(int frameNum, bool initialize)
{
	if (initialize)
		return 1.0f;
	const int m = (frameNum + 1) % 60;
	return float(m + 1) / 600.0f;
}

std::size_t CBumpWater::CausticIndex(int frameNum, std::size_t count)
{
	// Avoids a division by zero; BindDrawTextures checks for an empty list before it uses the
	// index.
	if (count == 0)
		return 0;
	// The unsigned remainder keeps a negative frame in range: with 32 textures, frame -1 gives 31
	// where a signed remainder would give -1.
	return std::size_t(std::uint64_t(std::int64_t(frameNum)) % std::uint64_t(count));
}

// Adds the fraction of the current frame so that motion stays smooth between simulation frames.
// Frame 300 with an offset of 0.5 gives 300.5 / 15000, about 0.02.
float CBumpWater::FrameUniform(int frameNum, float timeOffset)
{
	return (float(frameNum) + timeOffset) / 15000.0f;
}

void CBumpWater::Update()
{
	if (!IsDrawable())
		return;
	if (opts.dynamicWaves)
		UpdateDynWaves(false);
	if (!opts.shoreWaves)
		return;
	const int frame = FrameNum();
	// Packing and blurring are set five frames apart to spread the cost: areas packed on frame 20
	// are drawn on frame 25. If Update misses that frame, the list simply waits for a later one
	// ending in 5.
	if ((frame % 10) == 0 && !heightmapUpdates.empty())
		UploadCoastline(false);
	if ((frame % 10) == 5 && !coastmapAtlasRects.empty())
		UpdateCoastmap(false);
}

// Blends rearranged tiles of normalTexture2 over what the framebuffer already holds, so the waves
// change gradually, and then rebuilds the mipmaps of normalTexture.
void CBumpWater::UpdateDynWaves(bool initialize)
{
	if (!opts.dynamicWaves || !dynWavesFBO.IsValid())
		return;
	const int n = int(waterRenderingInst->numTiles);
	const int frame = FrameNum();
	if (IsReshuffleFrame(frame))
		ReshuffleTiles(tileOffsets, n, guRNG);
	// Covers a first call outside a reshuffle frame and a changed tile count. With zeros, every
	// cell shows tile 0 until the next reshuffle.
	if (tileOffsets.size() != size_t(n) * size_t(n))
		tileOffsets.assign(size_t(n) * size_t(n), 0);

	dynWavesFBO.Bind();
	glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
	glEnable(GL_TEXTURE_2D);
	glActiveTexture(GL_TEXTURE0);
	glBindTexture(GL_TEXTURE_2D, normalTexture2);
	// The constant alpha weighs new against old: at 0.1 the result is 10 percent new tiles and 90
	// percent earlier contents.
	glBlendFunc(GL_CONSTANT_ALPHA, GL_ONE_MINUS_CONSTANT_ALPHA);
	glBlendColor(1.0f, 1.0f, 1.0f, DynWavesWeight(frame, initialize));
	glEnable(GL_BLEND);
	glDepthMask(GL_FALSE);
	glDisable(GL_DEPTH_TEST);
	glViewport(0, 0, normalTextureX, normalTextureY);
	glMatrixMode(GL_MODELVIEW);
	glPushMatrix();
	glLoadIdentity();
	glMatrixMode(GL_PROJECTION);
	glPushMatrix();
	glLoadIdentity();
	__tarnel_gluOrtho2D(0.0, 1.0, 0.0, 1.0);
	glMatrixMode(GL_TEXTURE);
	glPushMatrix();
	glLoadIdentity();

	auto& rb = RenderBuffer::GetTypedBuffer<VA_TYPE_2DTC>();
	const float b = 1.0f / float(n);
	const SColor white(255, 255, 255, 255);
	for (int j = 0; j < n; ++j) {
		for (int k = 0; k < n; ++k) {
			// The table entry splits into a source column and row. With n = 4, entry 6 is column
			// 2, row 1, so s runs from 0.5 to 0.75 and t from 0.25 to 0.5.
			const int e = tileOffsets[size_t(j * n + k)];
			const float s0 = float(e % n) * b;
			const float t0 = float(e / n) * b;
			const float s1 = float(e % n + 1) * b;
			const float t1 = float(e / n + 1) * b;
			const auto base = std::uint32_t(rb.Vertices().size());
			rb.AddVertices({{float(k) * b, float(j) * b, s0, t0, white},
			                {float(k) * b, float(j + 1) * b, s0, t1, white},
			                {float(k + 1) * b, float(j + 1) * b, s1, t1, white},
			                {float(k + 1) * b, float(j) * b, s1, t0, white}});
			rb.AddIndices({base + 3, base + 0, base + 1, base + 3, base + 1, base + 2});
		}
	}
	Shader::IProgramObject* shader = RenderBufferShader<VA_TYPE_2DTC>::GetShader();
	shader->Enable();
	rb.DrawElements(GL_TRIANGLES);
	shader->Disable();

	glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
	glMatrixMode(GL_TEXTURE);
	glPopMatrix();
	glMatrixMode(GL_PROJECTION);
	glPopMatrix();
	glMatrixMode(GL_MODELVIEW);
	glPopMatrix();
	// The viewport was set to the texture's size and is not among the pushed attributes.
	if (globalRendering != nullptr)
		globalRendering->LoadViewport();
	glPopAttrib();
	FBO::Unbind();
	glBindTexture(GL_TEXTURE_2D, normalTexture);
	glGenerateMipmap(GL_TEXTURE_2D);
	glBindTexture(GL_TEXTURE_2D, 0);
}

void CBumpWater::UpdateWater(const SEnvDrawHooks& env)
{
	if (!IsDrawable())
		return;
	glPushAttrib(GL_FOG_BIT);
	if (opts.reflection > 0)
		DrawReflection(env);
	// DrawReflection leaves its framebuffer bound, so the screen and its viewport are brought back
	// here.
	if (opts.reflection != 0 || opts.refraction != 0) {
		FBO::Unbind();
		if (globalRendering != nullptr)
			globalRendering->LoadViewport();
	}
	glPopAttrib();
}

void CBumpWater::DrawReflection(const SEnvDrawHooks& hooks)
{
	reflectFBO.Bind();
	const float4 fog = (ISky::sky != nullptr) ? ISky::sky->fogColor : float4();
	// Parts of the mirror image where nothing is drawn show the fog colour with zero alpha.
	glClearColor(fog.x, fog.y, fog.z, 0.0f);
	glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

	// The returned slot is needed twice: as the source for mirroring, and to reactivate the
	// earlier camera at the end.
	const int previous = hooks.activateCamera(EnvCameraSlot::Reflection);
	hooks.mirrorCamera(previous, opts.reflTexSize);
	// Two plane equations of four numbers each, for the heights y = -5 and y = 0.
	static constexpr double Planes[8] = {0.0, 1.0, 0.0, 5.0, 0.0, 1.0, 0.0, 0.0};
	DrawReflections(hooks, Planes, opts.reflection > 1, true);
	hooks.restoreCamera(previous);
}

// The units must agree with the sampler order in CreateWaterProgram. Units 9 and 11 are missing
// here because Draw fills them when shadows are ready. Unit 0 comes last so that it is the active
// one on return.
void CBumpWater::BindDrawTextures(std::size_t caustic)
{
	const GLuint infoTex = (infoTextureHandler != nullptr) ? infoTextureHandler->GetCurrentInfoTexture() : 0;
	struct SBinding {
		GLenum unit;
		GLenum target;
		GLuint tex;
	};
	const SBinding bindings[] = {
	    {GL_TEXTURE1, GL_TEXTURE_2D, (CMapRenderer::Get() != nullptr) ? CMapRenderer::Get()->GetShadingTexture() : 0},
	    {GL_TEXTURE2, GL_TEXTURE_2D, caustTextures.empty() ? 0 : caustTextures[caustic]},
	    {GL_TEXTURE3, GL_TEXTURE_2D, foamTexture},
	    {GL_TEXTURE4, GL_TEXTURE_2D, reflectTexture},
	    {GL_TEXTURE5, screenTextureTarget, refractTexture},
	    {GL_TEXTURE6, GL_TEXTURE_2D, coastTexture},
	    {GL_TEXTURE7, screenTextureTarget, depthTexture},
	    {GL_TEXTURE8, GL_TEXTURE_2D, waveRandTexture},
	    {GL_TEXTURE10, GL_TEXTURE_2D, infoTex},
	    {GL_TEXTURE0, GL_TEXTURE_2D, normalTexture},
	};
	for (const SBinding& b : bindings) {
		glActiveTexture(b.unit);
		glBindTexture(b.target, b.tex);
	}
}

void CBumpWater::Draw(const SEnvDrawHooks&)
{
	if (!IsDrawable())
		return;
	const int vx = (globalRendering != nullptr) ? globalRendering->viewPosX : 0;
	const int vy = (globalRendering != nullptr) ? globalRendering->viewPosY : 0;
	const int vw = (globalRendering != nullptr) ? globalRendering->viewSizeX : screenTextureX;
	const int vh = (globalRendering != nullptr) ? globalRendering->viewSizeY : screenTextureY;
	// The copies must be taken before the surface is drawn, or the water would find itself in its
	// own background.
	if (opts.refraction == 1) {
		glBindTexture(screenTextureTarget, refractTexture);
		glCopyTexSubImage2D(screenTextureTarget, 0, 0, 0, vx, vy, vw, vh);
	}
	if (opts.depthCopy) {
		glBindTexture(screenTextureTarget, depthTexture);
		glCopyTexSubImage2D(screenTextureTarget, 0, 0, 0, vx, vy, vw, vh);
	}

	glDisable(GL_ALPHA_TEST);
	// The block at the end of the method undoes these changes under the same conditions, so the
	// two have to be edited together.
	if (opts.refraction <= 1) {
		glDepthMask(GL_FALSE);
		if (opts.refraction == 1)
			glDisable(GL_BLEND);
	}
	glEnable(GL_POLYGON_OFFSET_FILL);
	// Pushes the surface slightly back in depth, so geometry at the same height wins the depth
	// test instead of flickering.
	glPolygonOffset(0.0f, 2.0f);

	const bool shadows = shadowHandler.shadowsReady;
	waterShader->GetFlags().Set("opt_shadows", shadows);
	waterShader->GetFlags().Set("opt_infotex", infoTextureHandler != nullptr && infoTextureHandler->IsEnabled());
	waterShader->Enable();
	const std::optional<STerrainView> cam = ActiveTerrainView();
	const float3 eye = cam.has_value() ? cam->pos : float3();
	waterShader->SetUniform("eyePos", eye.x, eye.y, eye.z);
	waterShader->SetUniform(
	    "frame", FrameUniform(FrameNum(), (globalRendering != nullptr) ? globalRendering->timeOffset : 0.0f));
	if (shadows) {
		const CMatrix44f m = shadowHandler.GetShadowProjectionMatrix() * shadowHandler.GetShadowViewMatrix();
		waterShader->SetUniformMatrix4x4("shadowMatrix", false, m.m);
		shadowHandler.SetupShadowTexSampler(GL_TEXTURE9);
		glActiveTexture(GL_TEXTURE11);
		glBindTexture(GL_TEXTURE_2D, shadowHandler.colorTexture);
	}
	BindDrawTextures(CausticIndex(FrameNum(), caustTextures.size()));

	glPolygonMode(GL_FRONT_AND_BACK, wireFrameMode ? GL_LINE : GL_FILL);
	// The primitive type must match the vertex order of BuildSurface: a strip for the rings,
	// separate triangles for the grid.
	waterPlaneBuffer->DrawArrays(opts.endlessOcean ? GL_TRIANGLE_STRIP : GL_TRIANGLES);
	glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
	waterShader->Disable();
	glDisable(GL_POLYGON_OFFSET_FILL);

	if (shadows) {
		glActiveTexture(GL_TEXTURE9);
		// Turns depth comparison off again, so that later readers of the shadow texture get plain
		// values.
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_NONE);
		glActiveTexture(GL_TEXTURE0);
	}
	if (opts.refraction <= 1) {
		glDepthMask(GL_TRUE);
		if (opts.refraction == 1)
			glEnable(GL_BLEND);
	}
}
