/*
 * Draws water whose waves are held in textures, using ARB programs and offscreen targets.
 * InitResources has to come first and throws content_error when framebuffers or shape bitmaps are
 * unusable. In a frame, UpdateWater copies the wave heights around the camera and renders the
 * refraction and reflection textures; on the way it stores the camera cell and the axes of both
 * views. Draw hands these to the water programs, so it relies on an earlier UpdateWater.
 * AddExplosion feeds a bounded queue between frames, and FreeResources can be called repeatedly
 * because it zeroes the names it deletes.
 */
#include "Rendering/Env/DynWater.h"

#include "Map/ReadMap.h"
#include "Map/TerrainView.h"
#include "Rendering/Env/EnvDrawHooks.h"
#include "Rendering/Env/ISky.h"
#include "Rendering/Env/MapRendering.h"
#include "Rendering/Env/SkyLight.h"
#include "Rendering/GL/DebugOutput.h"
#include "Rendering/GL/VertexArray.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/Map/MapRenderer.h"
#include "Rendering/ShadowHandler.h"
#include "Rendering/Textures/Bitmap.h"
#include "System/Exceptions.h"
#include "System/Log/ILog.h"

#include <algorithm>
#include <bit>
#include <cmath>

LOG_REGISTER_SECTION_GLOBAL("DynWater")

namespace {
constexpr int DynReflectSize = 512;
// RawBumpTexel has the half and quarter points of this size (32, 16 and 48) written in, so they
// must change together.
constexpr int DynRawBumpSize = 64;
constexpr int DetailSize = 256;
// DrawHeightTex and Draw rely on 256 as well: the quad there is 240 texels wide, and Draw scales
// by 1 / 1280 = 1 / (5 * 256).
constexpr int HeightSize = 256;
// SplashTexel's centre of 31.5 and radius of 30 belong to this size.
constexpr int SplashSize = 64;

// Leaves the new texture bound to the active unit, which the glGenerateMipmap call in
// CreateTextures depends on. Null data just reserves storage; other data must be RGBA in the given
// type. Without clamp the GL default of repeating applies.
GLuint MakeTexture(int w, int h, GLint internalFormat, GLenum type, const void* data, GLint minFilter, GLint magFilter,
                   bool clamp)
{
	GLuint tex = 0;
	glGenTextures(1, &tex);
	glBindTexture(GL_TEXTURE_2D, tex);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter);
	if (clamp) {
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
	}
	glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, w, h, 0, GL_RGBA, type, data);
	return tex;
}

// Loads four bytes per pixel and copies red into blue and alpha; green stays as loaded. Failure
// throws, so water without these shapes does not start.
GLuint LoadShape(const char* file)
{
	CBitmap bm;
	if (!bm.Load(file, 1.0f, 4, GL_UNSIGNED_BYTE, false))
		throw content_error(std::string("Could not load ") +
		                    (std::string(file).find("boat") != std::string::npos ? "boatshape" : "hovershape") +
		                    " from file " + file);
	std::uint8_t* p = bm.GetRawMem();
	for (int i = 0; i < bm.width * bm.height; ++i) {
		p[i * 4 + 2] = p[i * 4 + 0];
		p[i * 4 + 3] = p[i * 4 + 0];
	}
	return bm.CreateMipMapTexture(0.0f, 0.0f, 0, 0);
}

/// The camera's right, up and forward axes and its tangent of half the vertical field of view.
struct SCameraAxes {
	float3 pos;
	float3 right = {1.0f, 0.0f, 0.0f};
	float3 up = {0.0f, 1.0f, 0.0f};
	float3 forward = {0.0f, 0.0f, 1.0f};
	float tanHalfFov = 1.0f;
};

// The upper 3x3 part of the column-major view matrix holds the camera axes in its rows, hence the
// index steps of 4. Forward is negated because the view looks along -z. Without an active view the
// struct's defaults are used.
SCameraAxes ActiveAxes()
{
	SCameraAxes a;
	const std::optional<STerrainView> v = ActiveTerrainView();
	if (!v.has_value())
		return a;
	const float* m = v->viewMatrix.m;
	a.pos = v->pos;
	a.right = float3(m[0], m[4], m[8]);
	a.up = float3(m[1], m[5], m[9]);
	a.forward = float3(-m[2], -m[6], -m[10]);
	// Element 5 of a perspective matrix is 1 / tan(half the field of view): 1.732 for 60 degrees
	// gives 0.577. The test avoids dividing by zero.
	if (v->projectionMatrix.m[5] != 0.0f)
		a.tanHalfFov = 1.0f / v->projectionMatrix.m[5];
	return a;
}

// Sets w to 0; parameters that need another w are set directly in Draw.
void FragmentParam(int index, const float3& v)
{
	glProgramEnvParameter4fARB(GL_FRAGMENT_PROGRAM_ARB, GLuint(index), v.x, v.y, v.z, 0.0f);
}
} // namespace

CDynWater::CDynWater() = default;

// FreeResources leaves the two FBO objects alone, so they are killed separately here, after the
// textures they had attached.
CDynWater::~CDynWater()
{
	CDynWater::FreeResources();
	explosions.clear();
	refractFBO.Kill();
	reflectFBO.Kill();
}

bool CDynWater::IsDrawable() const
{
	return waterRenderingInst->forceRendering || (readMap != nullptr && readMap->HasVisibleWater());
}

// One sine period over the 64 columns, the same in every row. The ramp added to the third channel
// runs from 0.3 at j = 0 to -0.3 at j = 32 and back, so it joins up where the texture repeats: j =
// 0 gives (-0.3, -0.3, 1.3), and j = 16 gives (0.7, 0.7, 0).
std::array<float, 4> CDynWater::RawBumpTexel(int j)
{
	const float a = 2.0f * 3.1415927f * float(j) / float(DynRawBumpSize);
	const float s = std::sin(a);
	const float c = std::cos(a);
	if (j < 32)
		return {s - 0.3f, s - 0.3f, c + float(16 - j) * 0.0625f * 0.3f, 0.0f};
	return {s + 0.3f, s + 0.3f, c + float(j - 48) * 0.0625f * 0.3f, 0.0f};
}

// A round bump that falls to 0 at 30 texels from the centre. The outermost texels are at least
// 31.5 away and therefore 0, so clamping at the border spreads nothing. Halfway out, at 15 texels,
// v = 0.5 gives (0.25, 0.5, 0.25).
std::array<float, 4> CDynWater::SplashTexel(int i, int j)
{
	const float dj = float(j) - 31.5f;
	const float di = float(i) - 31.5f;
	const float v = std::max(1.0f - std::sqrt(dj * dj + di * di) / 30.0f, 0.0f);
	return {v * v, v, v * v, 0.0f};
}

void CDynWater::InitResources(bool)
{
	if (!FBO::IsSupported())
		throw content_error("DynWater Error: missing FBO support");
	camPosBig = float3(2048.0f, 0.0f, 2048.0f);
	// Must be set before CreateTextures, and the depth buffer in SetupFramebuffers uses the same
	// size.
	refractSize = (globalRendering != nullptr && globalRendering->viewSizeY >= 1024) ? 1024 : 512;

	// One staging buffer serves all textures filled from floats. The smaller ones use its front
	// part, so WindowTexels must not drop below HeightSize or the bump and splash sizes.
	std::vector<float> scratch(size_t(WindowTexels) * WindowTexels * 4, 0.0f);
	CreateTextures(scratch);
	LoadPrograms();
	SetupFramebuffers();
}

void CDynWater::CreateTextures(std::vector<float>& scratch)
{
	reflectTexture =
	    MakeTexture(DynReflectSize, DynReflectSize, GL_RGBA8, GL_UNSIGNED_BYTE, nullptr, GL_LINEAR, GL_LINEAR, true);
	refractTexture =
	    MakeTexture(refractSize, refractSize, GL_RGBA8, GL_UNSIGNED_BYTE, nullptr, GL_LINEAR, GL_LINEAR, true);
	detailNormalTex =
	    MakeTexture(DetailSize, DetailSize, GL_RGBA16F, GL_FLOAT, nullptr, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR, false);
	// The minification filter chosen above needs a full mipmap chain; without one the texture
	// would be incomplete. The contents come later from DrawDetailNormalTex.
	glGenerateMipmap(GL_TEXTURE_2D);

	for (int i = 0; i < DynRawBumpSize; ++i)
		for (int j = 0; j < DynRawBumpSize; ++j)
			std::copy_n(RawBumpTexel(j).data(), 4, scratch.data() + size_t(i * DynRawBumpSize + j) * 4);
	rawBumpTexture =
	    MakeTexture(DynRawBumpSize, DynRawBumpSize, GL_RGBA16F, GL_FLOAT, scratch.data(), GL_LINEAR, GL_LINEAR, false);

	CBitmap foam;
	// Missing foam is not fatal, unlike a missing shape: a warning is logged and an empty bitmap
	// is used.
	if (!foam.LoadGrayscale(waterRenderingInst->foamTexture)) {
		LOG_SL("DynWater", L_WARNING, "[%s] could not load grayscale foam-texture %s\n", "InitResources",
		       waterRenderingInst->foamTexture.c_str());
		foam = CBitmap();
	}
	// Rounds up to a power of two: 300 becomes 512. The lower limit of 1 covers sizes of 0.
	const auto pow2 = [](int v) { return int(std::bit_ceil(unsigned(std::max(v, 1)))); };
	if (!foam.Empty() && (pow2(foam.width) != foam.width || pow2(foam.height) != foam.height))
		foam = foam.CreateRescaled(pow2(foam.width), pow2(foam.height));
	foamTex = foam.CreateMipMapTexture(0.0f, 0.0f, 0, 0);

	// The bump pattern still fills the front of the buffer, and the waves have to start flat.
	std::fill(scratch.begin(), scratch.end(), 0.0f);
	waveHeightTex =
	    MakeTexture(HeightSize, HeightSize, GL_RGBA32F, GL_FLOAT, scratch.data(), GL_NEAREST, GL_NEAREST, true);
	waveTex1 =
	    MakeTexture(WindowTexels, WindowTexels, GL_RGBA16F, GL_FLOAT, scratch.data(), GL_NEAREST, GL_NEAREST, false);
	waveTex2 =
	    MakeTexture(WindowTexels, WindowTexels, GL_RGBA16F, GL_FLOAT, scratch.data(), GL_NEAREST, GL_NEAREST, false);
	// Green 1 with zeros elsewhere is the same texel as fixedUpTex, which takes the place of
	// waveTex3 when the outer surface is drawn.
	for (size_t i = 0; i < scratch.size(); i += 4)
		scratch[i + 1] = 1.0f;
	waveTex3 =
	    MakeTexture(WindowTexels, WindowTexels, GL_RGBA16F, GL_FLOAT, scratch.data(), GL_NEAREST, GL_NEAREST, false);

	for (int i = 0; i < SplashSize; ++i)
		for (int j = 0; j < SplashSize; ++j)
			std::copy_n(SplashTexel(i, j).data(), 4, scratch.data() + size_t(i * SplashSize + j) * 4);
	splashTex = MakeTexture(SplashSize, SplashSize, GL_RGBA16F, GL_FLOAT, scratch.data(), GL_LINEAR, GL_LINEAR, true);

	static constexpr std::uint8_t Zero[4] = {0, 0, 0, 0};
	static constexpr std::uint8_t Up[4] = {0, 255, 0, 0};
	zeroTex = MakeTexture(1, 1, GL_RGBA8, GL_UNSIGNED_BYTE, Zero, GL_LINEAR, GL_LINEAR, false);
	fixedUpTex = MakeTexture(1, 1, GL_RGBA8, GL_UNSIGNED_BYTE, Up, GL_LINEAR, GL_LINEAR, false);
	glBindTexture(GL_TEXTURE_2D, 0);

	boatShape = LoadShape("bitmaps/boatshape.bmp");
	hoverShape = LoadShape("bitmaps/hovershape.bmp");
}

void CDynWater::LoadPrograms()
{
	// without vertex texture fetch the surface cannot be lifted and the plain program draws it
	// flat; a driver without the option would only log the refused probe as an error
	const bool lifted = GL::ext.NV_vertex_program3 && ProgramStringIsNative(GL_VERTEX_PROGRAM_ARB, "ARB/waterDyn.vp");
	// a refused probe leaves its parse error behind, which is no error of the passes that follow
	glClearErrors("DynWater", "InitResources", false);
	waterVP = lifted ? LoadVertexProgram("ARB/waterDyn.vp") : LoadVertexProgram("ARB/waterDynNT.vp");
	waterFP = LoadFragmentProgram("ARB/waterDyn.fp");
	waveFP = LoadFragmentProgram("ARB/waterDynWave.fp");
	waveVP = LoadVertexProgram("ARB/waterDynWave.vp");
	waveFP2 = LoadFragmentProgram("ARB/waterDynWave2.fp");
	waveVP2 = LoadVertexProgram("ARB/waterDynWave2.vp");
	waveNormalFP = LoadFragmentProgram("ARB/waterDynNormal.fp");
	waveNormalVP = LoadVertexProgram("ARB/waterDynNormal.vp");
	waveCopyHeightFP = LoadFragmentProgram("ARB/waterDynWave3.fp");
	waveCopyHeightVP = LoadVertexProgram("ARB/waterDynWave3.vp");
	dwDetailNormalFP = LoadFragmentProgram("ARB/dwDetailNormal.fp");
	dwDetailNormalVP = LoadVertexProgram("ARB/dwDetailNormal.vp");
	dwAddSplashFP = LoadFragmentProgram("ARB/dwAddSplash.fp");
	dwAddSplashVP = LoadVertexProgram("ARB/dwAddSplash.vp");
}

// Runs after CreateTextures, since it attaches the reflection and refraction textures. Each depth
// buffer matches the size of its colour texture.
void CDynWater::SetupFramebuffers()
{
	glGenFramebuffers(1, &frameBuffer);
	const int bits = (globalRendering != nullptr) ? globalRendering->supportDepthBufferBitDepth : 24;
	const GLenum depthFormat = CGlobalRendering::DepthBitsToFormat(bits);
	reflectFBO.Bind();
	reflectFBO.AttachTexture(reflectTexture, GL_TEXTURE_2D, GL_COLOR_ATTACHMENT0);
	reflectFBO.CreateRenderBuffer(GL_DEPTH_ATTACHMENT, depthFormat, DynReflectSize, DynReflectSize);
	// an incomplete target would take the pass's drawing nowhere
	const bool reflectOk = reflectFBO.CheckStatus("DYNWATER(reflection)");
	refractFBO.Bind();
	refractFBO.AttachTexture(refractTexture, GL_TEXTURE_2D, GL_COLOR_ATTACHMENT0);
	refractFBO.CreateRenderBuffer(GL_DEPTH_ATTACHMENT, depthFormat, refractSize, refractSize);
	const bool refractOk = refractFBO.CheckStatus("DYNWATER(refraction)");
	// The default framebuffer is bound again before the check, so a throw does not leave an
	// offscreen target active.
	FBO::Unbind();
	if (!reflectOk || !refractOk || !reflectFBO.IsValid() || !refractFBO.IsValid())
		throw content_error("DynWater Error: Invalid FBO");
}

// Zeroing every name makes a second call, such as the one from the destructor, do nothing. A new
// texture or program member has to be added to these lists to be released.
void CDynWater::FreeResources()
{
	for (std::uint32_t* tex :
	     {&reflectTexture, &refractTexture, &rawBumpTexture, &detailNormalTex, &waveTex1, &waveTex2, &waveTex3,
	      &waveHeightTex, &splashTex, &foamTex, &boatShape, &hoverShape, &zeroTex, &fixedUpTex}) {
		if (*tex != 0)
			glDeleteTextures(1, tex);
		*tex = 0;
	}
	for (std::uint32_t* prog :
	     {&waterFP, &waterVP, &waveFP, &waveVP, &waveFP2, &waveVP2, &waveNormalFP, &waveNormalVP, &waveCopyHeightFP,
	      &waveCopyHeightVP, &dwDetailNormalFP, &dwDetailNormalVP, &dwAddSplashFP, &dwAddSplashVP}) {
		glSafeDeleteProgram(*prog);
		*prog = 0;
	}
	if (frameBuffer != 0)
		glDeleteFramebuffers(1, &frameBuffer);
	frameBuffer = 0;
}

void CDynWater::AddExplosion(const float3& pos, float strength, float radius)
{
	// Water lies at height 0, so a blast whose centre is higher than its radius does not reach it.
	// Radii under 8 are ignored.
	if (pos.y > radius || radius < 8.0f)
		return;
	// only a running wave step empties the queue: on a map whose water is not drawn it never runs
	if (!IsDrawable() || explosions.size() >= MaxQueuedExplosions)
		return;
	// Strength is capped in proportion to size: radius 10 with strength 500 is stored as 200.
	explosions.push_back({pos, std::min(strength, 20.0f * radius), radius});
}

// The flat texture passes run first with depth, blending and alpha test off; depth is turned back
// on for the two passes that render the scene. The attribute stack restores these switches and the
// depth mask for the caller.
void CDynWater::UpdateWater(const SEnvDrawHooks& env)
{
	if (!IsDrawable())
		return;
	glPushAttrib(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_FOG_BIT);
	glDisable(GL_DEPTH_TEST);
	glDepthMask(GL_FALSE);
	glDisable(GL_BLEND);
	glDisable(GL_ALPHA_TEST);
	DrawHeightTex();
	// The detail normals are rendered once, on the first update that finds water to draw.
	if (firstDraw) {
		firstDraw = false;
		DrawDetailNormalTex();
	}
	glEnable(GL_DEPTH_TEST);
	glDepthMask(GL_TRUE);
	DrawRefraction(env);
	DrawReflection(env);
	FBO::Unbind();
	glPopAttrib();
}

// Copies the part of waveTex1 around the camera into waveHeightTex, which Draw binds for the
// surface. It also sets camPosX and camPosZ, from which Draw derives its lookup offset.
void CDynWater::DrawHeightTex()
{
	glMatrixMode(GL_PROJECTION);
	glLoadIdentity();
	__tarnel_gluOrtho2D(0.0, 1.0, 0.0, 1.0);
	glMatrixMode(GL_MODELVIEW);
	glLoadIdentity();

	glActiveTexture(GL_TEXTURE0);
	glBindTexture(GL_TEXTURE_2D, waveTex1);
	// The copied area need not line up with the texel grid, so the source is filtered linearly
	// here and set back to nearest after the quad.
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
	BindTarget(waveHeightTex, "[DynWater::%s] FBO not ready", "DrawHeightTex");
	glViewport(0, 0, HeightSize, HeightSize);
	glBindProgramARB(GL_FRAGMENT_PROGRAM_ARB, waveCopyHeightFP);
	glEnable(GL_FRAGMENT_PROGRAM_ARB);
	glBindProgramARB(GL_VERTEX_PROGRAM_ARB, waveCopyHeightVP);
	glEnable(GL_VERTEX_PROGRAM_ARB);

	const SCameraAxes cam = ActiveAxes();
	// The camera position in cells of 5 world units, truncated: x = 1003 gives 200.
	camPosX = int(cam.pos.x / 5.0f);
	camPosZ = int(cam.pos.z / 5.0f);
	const float ox = (camPosBig.x - float(HalfWindow)) / float(WindowSize);
	const float oz = (camPosBig.z - float(HalfWindow)) / float(WindowSize);
	// Spans 120 cells on both sides of the camera, or columns 80 to 320 before the window offset
	// when camPosX is 200. The quad from 1/32 to 31/32 of 256 texels is also 240 wide, so one
	// texel maps to one cell and a border of 8 texels stays undrawn.
	const float uLow = float(camPosX - 120) / float(WindowTexels) - ox;
	const float uHigh = float(camPosX + 120) / float(WindowTexels) - ox;
	const float vLow = float(camPosZ - 120) / float(WindowTexels) - oz;
	const float vHigh = float(camPosZ + 120) / float(WindowTexels) - oz;
	glBegin(GL_QUADS);
	glTexCoord2f(uLow, vLow);
	glVertex3f(1.0f / 32.0f, 1.0f / 32.0f, 0.0f);
	glTexCoord2f(uLow, vHigh);
	glVertex3f(1.0f / 32.0f, 31.0f / 32.0f, 0.0f);
	glTexCoord2f(uHigh, vHigh);
	glVertex3f(31.0f / 32.0f, 31.0f / 32.0f, 0.0f);
	glTexCoord2f(uHigh, vLow);
	glVertex3f(31.0f / 32.0f, 1.0f / 32.0f, 0.0f);
	glEnd();

	glBindTexture(GL_TEXTURE_2D, waveTex1);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
	glDisable(GL_VERTEX_PROGRAM_ARB);
	glDisable(GL_FRAGMENT_PROGRAM_ARB);
	glBindFramebuffer(GL_FRAMEBUFFER, 0);
	glFlush();
}

void CDynWater::DrawRefraction(const SEnvDrawHooks& env)
{
	// Kept for Draw, whose program needs the axes this texture was rendered with.
	const SCameraAxes cam = ActiveAxes();
	refractRight = cam.right;
	refractUp = cam.up;
	refractForward = cam.forward;

	refractFBO.Bind();
	glViewport(0, 0, refractSize, refractSize);
	const float4 fog = (ISky::sky != nullptr) ? ISky::sky->fogColor : float4();
	glClearColor(fog.x, fog.y, fog.z, 1.0f);
	glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

	// what lies under the water takes its colour from it
	const float4 ambient = sunLightingInst->modelAmbientColor;
	const float4 diffuse = sunLightingInst->modelDiffuseColor;
	// The lighting object is shared, so its colours are darkened towards blue just for this pass
	// and put back at the end.
	sunLightingInst->modelAmbientColor = float4(ambient.x * 0.6f, ambient.y * 0.8f, ambient.z, 0.0f);
	sunLightingInst->modelDiffuseColor = float4(diffuse.x * 0.5f, diffuse.y * 0.7f, diffuse.z * 0.9f, 0.0f);
	// Read as GL clip planes, the first keeps y <= 5 and the second y <= 0; a point at y = 3
	// passes only the first. DrawReflection uses the opposite side, y >= -5 and y >= 0.
	static constexpr double Planes[8] = {0.0, -1.0, 0.0, 5.0, 0.0, -1.0, 0.0, 0.0};
	DrawRefractions(env, Planes, true, true);
	// Undoes the smaller viewport set for the refraction texture.
	if (globalRendering != nullptr)
		globalRendering->LoadViewport();
	glClearColor(fog.x, fog.y, fog.z, 1.0f);
	sunLightingInst->modelAmbientColor = ambient;
	sunLightingInst->modelDiffuseColor = diffuse;
}

void CDynWater::DrawReflection(const SEnvDrawHooks& hooks)
{
	reflectFBO.Bind();
	const float4 fog = (ISky::sky != nullptr) ? ISky::sky->fogColor : float4();
	glClearColor(fog.x, fog.y, fog.z, 1.0f);
	glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

	// The returned slot is what restoreCamera needs at the end. The axes must be read between
	// mirroring and restoring, because ActiveAxes looks at whichever view is active.
	const int previous = hooks.activateCamera(EnvCameraSlot::Reflection);
	hooks.mirrorCamera(previous, DynReflectSize);
	const SCameraAxes mirrored = ActiveAxes();
	reflectRight = mirrored.right;
	reflectUp = mirrored.up;
	reflectForward = mirrored.forward;
	static constexpr double Planes[8] = {0.0, 1.0, 0.0, 5.0, 0.0, 1.0, 0.0, 0.0};
	DrawReflections(hooks, Planes, true, true);
	hooks.restoreCamera(previous);
}

void CDynWater::Draw(const SEnvDrawHooks&)
{
	if (!IsDrawable())
		return;
	// Covers the enable switches but not the polygon mode, which is why that is set back to fill
	// by hand below.
	glPushAttrib(GL_ENABLE_BIT);
	glEnable(GL_BLEND);
	glDisable(GL_ALPHA_TEST);
	glEnable(GL_FOG);

	const std::pair<GLenum, GLuint> units[] = {
	    {GL_TEXTURE1, reflectTexture},
	    {GL_TEXTURE2, waveHeightTex},
	    {GL_TEXTURE3, refractTexture},
	    {GL_TEXTURE4, (CMapRenderer::Get() != nullptr) ? CMapRenderer::Get()->GetShadingTexture() : 0},
	    {GL_TEXTURE5, foamTex},
	    {GL_TEXTURE6, detailNormalTex}};
	for (const auto& [unit, tex] : units) {
		glActiveTexture(unit);
		glBindTexture(GL_TEXTURE_2D, tex);
	}
	if (shadowHandler.shadowsReady)
		shadowHandler.SetupShadowTexSampler(GL_TEXTURE7);
	// Unit 0 comes last and stays active, so the later glBindTexture to fixedUpTex replaces
	// waveTex3 and not one of the others.
	glActiveTexture(GL_TEXTURE0);
	glBindTexture(GL_TEXTURE_2D, waveTex3);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
	glColor4f(1.0f, 1.0f, 1.0f, 0.5f);

	glBindProgramARB(GL_FRAGMENT_PROGRAM_ARB, waterFP);
	glEnable(GL_FRAGMENT_PROGRAM_ARB);
	glBindProgramARB(GL_VERTEX_PROGRAM_ARB, waterVP);
	glEnable(GL_VERTEX_PROGRAM_ARB);
	glPolygonMode(GL_FRONT_AND_BACK, wireFrameMode ? GL_LINE : GL_FILL);

	const float mx = float(mapDims.mapx + 1) * 8.0f;
	const float my = float(mapDims.mapy + 1) * 8.0f;
	// Parameters 10 and 11 turn a world position into a waveHeightTex coordinate. With camPosX =
	// 200 the offset is 0.5 - 0.78125, and world x = 1000 scales to 0.78125, so the camera's cell
	// lands on 0.5, the middle of the quad drawn by DrawHeightTex.
	glProgramEnvParameter4fARB(GL_VERTEX_PROGRAM_ARB, 10, 1.0f / 1280.0f, 1.0f / 1280.0f, 0.0f, 0.0f);
	glProgramEnvParameter4fARB(GL_VERTEX_PROGRAM_ARB, 11, 0.5f - float(camPosX) / 256.0f,
	                           0.5f - float(camPosZ) / 256.0f, 0.0f, 0.0f);
	// Parameters 12 and 13 do the same for the wave window: camPosBig.x - HalfWindow maps to 0 and
	// a distance of WindowSize to 1.
	glProgramEnvParameter4fARB(GL_VERTEX_PROGRAM_ARB, 12, 1.0f / float(WindowSize), 1.0f / float(WindowSize), 0.0f,
	                           0.0f);
	glProgramEnvParameter4fARB(GL_VERTEX_PROGRAM_ARB, 13, -(camPosBig.x - float(HalfWindow)) / float(WindowSize),
	                           -(camPosBig.z - float(HalfWindow)) / float(WindowSize), 0.0f, 0.0f);
	glProgramEnvParameter4fARB(GL_VERTEX_PROGRAM_ARB, 14, 1.0f / mx, 1.0f / my, 0.0f, 0.0f);

	const SCameraAxes cam = ActiveAxes();
	const float aspect = (globalRendering != nullptr && globalRendering->viewSizeY > 0)
	                         ? float(globalRendering->viewSizeX) / float(globalRendering->viewSizeY)
	                         : 1.0f;
	// Scales view directions so that the screen edges fall at -0.5 and 0.5. Aspect 2 with a
	// half-angle tangent of 0.5 gives 0.5 for x and 1 for y.
	const float3 proj(0.5f / (aspect * cam.tanHalfFov), 0.5f / cam.tanHalfFov, 1.0f);
	// The indices have to match the parameters the fragment program reads. The position is that of
	// the current camera, while the reflection and refraction axes were saved by UpdateWater.
	FragmentParam(1, cam.pos);
	FragmentParam(2, reflectRight);
	FragmentParam(3, reflectUp);
	glProgramEnvParameter4fARB(GL_FRAGMENT_PROGRAM_ARB, 4, proj.x, proj.y, 1.0f, 1.0f);
	FragmentParam(5, reflectForward);
	FragmentParam(6, float3(0.05f, 0.95f, 0.0f));
	FragmentParam(7, float3(0.2f, 0.0f, 0.0f));
	FragmentParam(8, float3(0.5f, 0.6f, 0.8f));
	// Without a sky or its light, the sun is taken to stand straight overhead.
	const float4 sun = (ISky::sky != nullptr && ISky::sky->GetLight() != nullptr) ? ISky::sky->GetLight()->GetLightDir()
	                                                                              : float4(0.0f, 1.0f, 0.0f, 1.0f);
	FragmentParam(9, float3(sun.x, sun.y, sun.z));
	const float4& gd = sunLightingInst->groundDiffuseColor;
	const float4& ga = sunLightingInst->groundAmbientColor;
	FragmentParam(10, float3(gd.x, gd.y, gd.z));
	FragmentParam(11, float3(ga.x, ga.y, ga.z));
	FragmentParam(12, refractRight);
	FragmentParam(13, refractUp);
	glProgramEnvParameter4fARB(GL_FRAGMENT_PROGRAM_ARB, 14, proj.x, proj.y, 1.0f, 1.0f);
	FragmentParam(15, refractForward);

	DrawWaterSurface();
	glBindTexture(GL_TEXTURE_2D, fixedUpTex);
	DrawOuterSurface();

	glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
	glDisable(GL_FRAGMENT_PROGRAM_ARB);
	glDisable(GL_VERTEX_PROGRAM_ARB);
	glPopAttrib();
}

// Remembers the centre BuildSurface chose, because DrawOuterSurface builds around it and has to
// follow this call. Without an active view the origin is used.
void CDynWater::DrawWaterSurface()
{
	const std::optional<STerrainView> v = ActiveTerrainView();
	CVertexArray* va = GetVertexArray();
	drawCamPosBig = BuildSurface(*va, v.has_value() ? v->pos : float3(), mapDims.mapx, mapDims.mapy);
	va->DrawArray0(GL_TRIANGLE_STRIP);
}

void CDynWater::DrawOuterSurface()
{
	CVertexArray* va = GetVertexArray();
	BuildOuterSurface(*va, drawCamPosBig);
	va->DrawArray0(GL_QUADS);
}
