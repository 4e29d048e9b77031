// The decal program, its textures and the one instanced draw of every decal.
#include "Rendering/Env/Decals/GroundDecalHandler.h"

#include "Rendering/Map/QMF/QMFGroundDrawer.h"
#include "Rendering/Map/QMF/QMFMapTextureKinds.h"
#include "Map/ReadMap.h"
#include "Rendering/DepthBufferCopy.h"
#include "Rendering/Env/ISky.h"
#include "Rendering/Env/SunLighting.h"
#include "Rendering/Env/WaterRendering.h"
#include "Rendering/GL/State.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/Map/InfoTexture/IInfoTextureHandler.h"
#include "Rendering/Map/MapRenderer.h"
#include "Rendering/Shaders/Shader.h"
#include "Rendering/Shaders/ShaderHandler.h"
#include "Rendering/ShadowHandler.h"
#include "Rendering/Textures/TextureRenderAtlas.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Matrix44f.h"

#include <algorithm>

namespace {
constexpr const char* DecalShaderOwner = "[GroundDecalHandler]";
constexpr GLsizeiptr DecalBytes = sizeof(GroundDecal);

// Texture binding, unbinding, the HAVE_SHADOWS flag and the shadow matrix all ask this one
// function, so within a draw they agree on whether units 6 and 7 are in use.
bool ShadowsLoaded()
{
	return shadowHandler.shadowsReady;
}

// A true result also means infoTextureHandler is not null, which BindTextures relies on when it
// fetches the texture.
bool InfoTexEnabled()
{
	return infoTextureHandler != nullptr && infoTextureHandler->IsEnabled();
}

// Simulation frame plus the fraction drawn since: frameNum 120 with timeOffset 0.5 gives 120.5. A
// negative frameNum counts as 0, so decal ages are never measured from before the first frame.
float AdjustedFrame()
{
	const float offset = (globalRendering != nullptr) ? globalRendering->timeOffset : 0.0f;
	return static_cast<float>(std::max(gs->frameNum, 0)) + offset;
}

void BindTexture(GLenum unit, GLenum target, GLuint tex)
{
	glActiveTexture(unit);
	glBindTexture(target, tex);
}
} // namespace

// The target follows highQuality and must match the kind of texture that depthBufferCopy returns
// for the same flag; a multisampled texture cannot be bound to GL_TEXTURE_2D.
unsigned CGroundDecalHandler::GetDepthBufferTextureTarget() const
{
	return highQuality ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D;
}

// Builds the program anew under the owner's name and gives it the uniforms that stay fixed or need
// a starting value. Draw later overwrites those that vary by frame, SunChanged the light colours
// and ViewResize the screen size. The result is that of Validate, or false if no program object
// could be created.
bool CGroundDecalHandler::ReloadDecalShaders()
{
	CShaderHandler* handler = CShaderHandler::GetInstance();
	// Releasing by owner name destroys the old program, so the pointer is dropped before a new one
	// is requested.
	if (handler->ReleaseProgramObjects(DecalShaderOwner))
		decalShader = nullptr;
	decalShader = handler->CreateProgramObject(DecalShaderOwner, "DecalShaderGLSL");
	if (decalShader == nullptr)
		return false;

	const bool clip01 = globalRendering != nullptr && globalRendering->supportClipSpaceControl;
	const bool textureArray = atlasTex != nullptr && atlasTex->GetTexTarget() == GL_TEXTURE_2D_ARRAY;
	decalShader->flags.Set("DEPTH_CLIP01", clip01);
	decalShader->flags.Set("HAVE_SHADOWS", true);
	decalShader->flags.Set("HIGH_QUALITY", highQuality);
	decalShader->flags.Set("HAVE_INFOTEX", true);
	decalShader->flags.Set("QMF_WATER_ABSORPTION", true);
	decalShader->flags.Set("USE_TEXTURE_ARRAY", textureArray);
	// Attribute locations take effect only when a program is linked, so they are bound before
	// LoadFromLua. They must equal the indices BindVertexAttributes uses, since both read
	// GroundDecal::attributeDefs.
	for (const AttributeDef& attr : GroundDecal::attributeDefs)
		decalShader->BindAttribLocation(attr.name, attr.index);
	// Links and enables once; the build's uniforms follow.
	(void)decalShader->LoadFromLua("shaders/GLSL/groundDecals.lua");

	decalShader->Enable();
	// With mapx 512, mx is 4096 and the uniform carries 1/4096 as its inverse. A zero dimension
	// gets an inverse of 0 instead of infinity.
	const float mx = static_cast<float>(mapDims.mapx * 8);
	const float my = static_cast<float>(mapDims.mapy * 8);
	const float px = static_cast<float>(mapDims.pwr2mapx * 8);
	const float py = static_cast<float>(mapDims.pwr2mapy * 8);
	const auto inv = [](float v) { return (v != 0.0f) ? 1.0f / v : 0.0f; };
	decalShader->SetUniform("mapDims", mx, my, inv(mx), inv(my));
	decalShader->SetUniform("mapDimsPO2", px, py, inv(px), inv(py));
	// Sampler values are texture unit numbers and must match the GL_TEXTUREn units in
	// BindTextures; unit 1 stays free.
	decalShader->SetUniform("atlasTex", 0);
	decalShader->SetUniform("miniMapTex", 2);
	decalShader->SetUniform("heightTex", 3);
	decalShader->SetUniform("depthTex", 4);
	decalShader->SetUniform("groundNormalTex", 5);
	decalShader->SetUniform("shadowTex", 6);
	decalShader->SetUniform("shadowColorTex", 7);
	decalShader->SetUniform("infoTex", 8);
	decalShader->SetUniform("waterMinColor", 0.0f, 0.0f, 0.0f);
	decalShader->SetUniform("waterBaseColor", 0.0f, 0.0f, 0.0f);
	decalShader->SetUniform("waterAbsorbColor", 0.0f, 0.0f, 0.0f);
	decalShader->SetUniform("curAdjustedFrame", AdjustedFrame());
	if (globalRendering != nullptr)
		decalShader->SetUniform("screenSizeInverse", inv(static_cast<float>(globalRendering->viewSizeX)),
		                        inv(static_cast<float>(globalRendering->viewSizeY)));
	// A defined matrix until the first draw with shadows ready supplies the real one.
	const CMatrix44f identity;
	decalShader->SetUniformMatrix4x4("shadowMatrix", false, identity.m);
	decalShader->Disable();

	// SunChanged enables and disables the program itself, so it runs after Disable. A new program
	// has no light values yet, and without this call they would be missing until the next sun
	// event.
	SunChanged();
	return decalShader->Validate();
}

// Runs on the sun event and at the end of each shader build. The fourth component of the ambient
// colour carries the shadow density. Without a sky or a light the sun stands straight overhead, at
// (0, 1, 0).
void CGroundDecalHandler::SunChanged()
{
	if (decalShader == nullptr)
		return;
	Shader::ShaderEnabledToken token(decalShader);
	const CSunLighting& sun = *sunLightingInst;
	decalShader->SetUniform("groundAmbientColor", sun.groundAmbientColor.x, sun.groundAmbientColor.y,
	                        sun.groundAmbientColor.z, sun.groundShadowDensity);
	decalShader->SetUniform("groundDiffuseColor", sun.groundDiffuseColor.x, sun.groundDiffuseColor.y,
	                        sun.groundDiffuseColor.z);
	const ISkyLight* light = (ISky::sky != nullptr) ? ISky::sky->GetLight() : nullptr;
	const float4 dir = (light != nullptr) ? light->GetLightDir() : float4(0.0f, 1.0f, 0.0f, 1.0f);
	decalShader->SetUniform("sunDir", dir.x, dir.y, dir.z);
}

// Sizes are clamped to 1 before the division, so a window of zero width gives 1 and not infinity.
// At 1920 by 1080 the uniform is (1/1920, 1/1080).
void CGroundDecalHandler::ViewResize()
{
	if (decalShader == nullptr || globalRendering == nullptr)
		return;
	Shader::ShaderEnabledToken token(decalShader);
	const float w = static_cast<float>(std::max(globalRendering->viewSizeX, 1));
	const float h = static_cast<float>(std::max(globalRendering->viewSizeY, 1));
	decalShader->SetUniform("screenSizeInverse", 1.0f / w, 1.0f / h);
}

// Describes one GroundDecal record to the bound vertex array. The instance buffer must be bound to
// GL_ARRAY_BUFFER during the call, because each pointer call records the buffer bound at that
// moment.
void CGroundDecalHandler::BindVertexAttributes()
{
	for (const AttributeDef& attr : GroundDecal::attributeDefs) {
		glEnableVertexAttribArray(attr.index);
		// A divisor of 1 advances the attribute once per instance, so all vertices of a decal read
		// the same record.
		glVertexAttribDivisor(attr.index, 1);
		if (attr.type == GL_FLOAT || attr.normalize)
			glVertexAttribPointer(attr.index, static_cast<GLint>(attr.count), attr.type,
			                      attr.normalize ? GL_TRUE : GL_FALSE, static_cast<GLsizei>(attr.stride),
			                      attr.OffsetPointer());
		else
			glVertexAttribIPointer(attr.index, static_cast<GLint>(attr.count), attr.type,
			                       static_cast<GLsizei>(attr.stride), attr.OffsetPointer());
	}
}

void CGroundDecalHandler::UnbindVertexAttributes()
{
	for (const AttributeDef& attr : GroundDecal::attributeDefs) {
		glDisableVertexAttribArray(attr.index);
		glVertexAttribDivisor(attr.index, 0);
	}
}

// Needs a non-null atlasTex, which Draw checks first. Where a source is absent, name 0 is bound,
// so its unit does not keep a texture left by an earlier pass.
void CGroundDecalHandler::BindTextures()
{
	const CMapRenderer* map = CMapRenderer::Get();
	BindTexture(GL_TEXTURE0, atlasTex->GetTexTarget(), atlasTex->GetTexID());
	BindTexture(GL_TEXTURE2, GL_TEXTURE_2D, (map != nullptr) ? map->GetMiniMapTexture() : 0);
	BindTexture(GL_TEXTURE3, GL_TEXTURE_2D, (map != nullptr) ? map->GetHeightMapTexture() : 0);
	const GLuint depth = (depthBufferCopy != nullptr) ? depthBufferCopy->GetDepthBufferTexture(highQuality) : 0;
	BindTexture(GL_TEXTURE4, GetDepthBufferTextureTarget(), depth);
	BindTexture(GL_TEXTURE5, GL_TEXTURE_2D, (map != nullptr) ? map->GetTexture(QMFTex::Normals, 0) : 0);
	if (ShadowsLoaded()) {
		shadowHandler.SetupShadowTexSampler(GL_TEXTURE6, true);
		BindTexture(GL_TEXTURE7, GL_TEXTURE_2D, shadowHandler.colorTexture);
	}
	BindTexture(GL_TEXTURE8, GL_TEXTURE_2D, InfoTexEnabled() ? infoTextureHandler->GetCurrentInfoTexture() : 0);
	// Unit 0 is made active again so that later code binding a texture without choosing a unit
	// does not hit unit 8.
	glActiveTexture(GL_TEXTURE0);
}

// Mirrors BindTextures unit by unit. The depth target depends on highQuality, so that flag must
// not change between the two calls.
void CGroundDecalHandler::UnbindTextures()
{
	BindTexture(GL_TEXTURE0, atlasTex->GetTexTarget(), 0);
	BindTexture(GL_TEXTURE2, GL_TEXTURE_2D, 0);
	BindTexture(GL_TEXTURE3, GL_TEXTURE_2D, 0);
	BindTexture(GL_TEXTURE4, GetDepthBufferTextureTarget(), 0);
	BindTexture(GL_TEXTURE5, GL_TEXTURE_2D, 0);
	if (ShadowsLoaded()) {
		shadowHandler.ResetShadowTexSampler(GL_TEXTURE6, true);
		BindTexture(GL_TEXTURE7, GL_TEXTURE_2D, 0);
	}
	BindTexture(GL_TEXTURE8, GL_TEXTURE_2D, 0);
	glActiveTexture(GL_TEXTURE0);
}

bool CGroundDecalHandler::CreateAtlasTexture()
{
	// Composing the atlas draws through framebuffers of its own; the world's target and
	// viewport must be the ones the decals are drawn into afterwards.
	GLint drawFbo = 0;
	GLint readFbo = 0;
	GLint viewport[4] = {};
	glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFbo);
	glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFbo);
	glGetIntegerv(GL_VIEWPORT, viewport);
	const bool created = atlasTex->CreateAtlasTexture();
	// Draw and read bindings can differ, so each is restored by itself. This happens before the
	// result is returned, so a failed build leaves the world's target in place too.
	glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFbo));
	glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFbo));
	glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
	return created;
}

// Brings the GPU copy of `decals` up to date. Record i of the list lies at byte i * DecalBytes, so
// list order is instance order. The buffer is remade only when the list outgrows it; otherwise
// just the marked runs are written.
void CGroundDecalHandler::UploadInstances()
{
	const GLsizeiptr listBytes = static_cast<GLsizeiptr>(decals.size()) * DecalBytes;
	if (listBytes > instVBO.byteSize) {
		vao.Generate();
		vao.Bind();
		instVBO.Bind();
		// Sized by capacity, not by size, so single additions do not reallocate. With a capacity
		// of 65536 the first decal makes room for 65536 records, and the buffer is next replaced
		// at decal 65537.
		instVBO.New(static_cast<GLsizeiptr>(decals.capacity()) * DecalBytes, GL_STREAM_DRAW);
		BindVertexAttributes();
		vao.Unbind();
		instVBO.Unbind();
		// The new buffer holds no data yet, so every record has to be sent again, not only those
		// marked before.
		decalsUpdateList.SetNeedUpdateAll();
	}

	if (decalsUpdateList.NeedUpdate()) {
		instVBO.Bind();
		for (auto run = decalsUpdateList.GetNext(); run; run = decalsUpdateList.GetNext(run)) {
			const auto [first, count] = decalsUpdateList.GetOffsetAndSize(*run);
			// A run with first 10 and count 3 writes decals 10 to 12, starting at byte 10 *
			// DecalBytes.
			instVBO.SetBufferSubData(static_cast<GLintptr>(first) * DecalBytes,
			                         static_cast<GLsizeiptr>(count) * DecalBytes, &decals[first]);
		}
		instVBO.Unbind();
		decalsUpdateList.ResetNeedUpdateAll();
	}
}

void CGroundDecalHandler::Draw()
{
	if (!IGroundDecalDrawer::hasDecals || qmfDrawer == nullptr || !qmfDrawer->UseAdvShading() || decals.empty())
		return;
	if (atlasTex == nullptr || decalShader == nullptr)
		return;
	// The atlas is composed on the first draw that needs it. If that fails, nothing is drawn and
	// the next draw tries again.
	if (!atlasTex->IsValid() && !CreateAtlasTexture())
		return;

	// Runs before the upload, so records it changes and marks reach the GPU within this same draw.
	UpdateDecalsVisibility(LocalViewer(), AdjustedFrame());

	UploadInstances();

	// Decals blend over the finished ground and leave the depth buffer untouched. Sample shading
	// at a rate of 1.0 runs the shader for each sample, and only in high quality, where depth is
	// multisampled.
	auto state = GL::SubState(GL::SampleShading(highQuality), GL::MinSampleShading(1.0f), GL::Blending(true),
	                          GL::BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA), GL::DepthMask(false),
	                          GL::DepthTest(false), GL::CullFace(true), GL::CullFaceMode(GL_BACK));
	BindTextures();
	const bool visibleWater = readMap != nullptr && readMap->HasVisibleWater();

	bool reloaded = false;
	for (const Shader::IShaderObject* so : decalShader->GetShaderObjs())
		reloaded = reloaded || so->IsReloadRequested();
	if (reloaded) {
		ReloadDecalShaders();
		for (Shader::IShaderObject* so : decalShader->GetShaderObjs())
			so->ClearReloadRequested();
	}

	// The atlas texture exists only from the first draw on: its target is known here, not at build.
	decalShader->flags.Set("USE_TEXTURE_ARRAY", atlasTex->GetTexTarget() == GL_TEXTURE_2D_ARRAY);
	// The build sets these three flags to true; here they follow the current state, since shadows,
	// the info texture and visible water can come and go between draws.
	decalShader->flags.Set("HAVE_SHADOWS", ShadowsLoaded());
	decalShader->flags.Set("HAVE_INFOTEX", InfoTexEnabled());
	decalShader->flags.Set("QMF_WATER_ABSORPTION", visibleWater);
	decalShader->Enable();
	if (visibleWater) {
		const CWaterRendering& water = *waterRenderingInst;
		decalShader->SetUniform("waterMinColor", water.minColor.x, water.minColor.y, water.minColor.z);
		decalShader->SetUniform("waterBaseColor", water.baseColor.x, water.baseColor.y, water.baseColor.z);
		decalShader->SetUniform("waterAbsorbColor", water.absorb.x, water.absorb.y, water.absorb.z);
	}
	const bool metal = infoTextureHandler != nullptr && infoTextureHandler->InMetalMode();
	decalShader->SetUniform("infoTexIntensityMul", metal ? 2.0f : 1.0f);
	decalShader->SetUniform("curAdjustedFrame", AdjustedFrame());
	// Without shadows the uniform keeps its last value, which the shader variant without
	// HAVE_SHADOWS has no need of.
	if (ShadowsLoaded())
		decalShader->SetUniformMatrix4x4("shadowMatrix", false,
		                                 shadowHandler.GetShadowViewMatrix(CShadowHandler::MATRIX_DRAW).m);

	vao.Bind();
	// All attributes advance per instance, so the 36 vertices of a decal differ only by their
	// vertex number. Three decals make 108 vertices in one call. Instances blend in list order, so
	// with the depth test off later decals cover earlier ones.
	glDrawArraysInstanced(GL_TRIANGLES, 0, 36, static_cast<GLsizei>(decals.size()));
	vao.Unbind();

	decalShader->Disable();
	UnbindTextures();
	state.pop();
}
