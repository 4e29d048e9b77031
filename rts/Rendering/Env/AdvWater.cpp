/*
 * Renders rippling water that mirrors the world above it. UpdateWater has to run before Draw: it
 * sums five scrolling quads of the three raw sine layers into bumpTexture, then renders the
 * mirrored scene into reflectTexture. Draw lets BuildGrid turn the view's corner rays into strips
 * on the water plane and shades them with waterFP, with the bump map on unit 1 and the reflection
 * on unit 0. Both return at once when AdvWaterVisible says no, and both rely on what InitResources
 * made.
 */
#include "Rendering/Env/AdvWater.h"

#include "Map/ReadMap.h"
#include "Map/TerrainView.h"
#include "Rendering/Env/EnvDrawHooks.h"
#include "Rendering/Env/ISky.h"
#include "Rendering/Env/MapRendering.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Exceptions.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int ReflectSize = 512;
constexpr int BumpSize = 128;
// MakeBumpLayer divides by a literal 64, so the two must change together or the waves stop tiling.
constexpr int RawBumpSize = 64;
constexpr float TwoPi = 6.2831853f;
// A strip has 21 vertex pairs, 42 vertices; at most 5 levels of 20 rows make 100 strips and 4200
// vertices, the header's limits. BuildGrid's factor of 20 on the first ray must match this count,
// or strips miss the right edge of the view.
constexpr int Columns = 20;

bool AdvWaterVisible()
{
	return waterRenderingInst->forceRendering || (readMap != nullptr && readMap->HasVisibleWater());
}

std::uint8_t Byte(int v)
{
	// a full sine crest reaches 256, which a byte would store as 0
	return static_cast<std::uint8_t>(std::clamp(v, 0, 255));
}

// Leaves the new texture bound. Without clamp it keeps GL's default GL_REPEAT, which the bump
// textures need because their coordinates run past 1.
GLuint MakeTexture(int size, bool clamp, const std::uint8_t* texels)
{
	GLuint tex = 0;
	glGenTextures(1, &tex);
	glBindTexture(GL_TEXTURE_2D, tex);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
	if (clamp) {
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
	}
	glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
	return tex;
}

// Follows dir from the camera to the plane y = 0, then sets a wave height between -0.01 and 0.11.
// dir.y must not be 0. Alpha falls as the view steepens: straight down (d.y = -1) gives (-0.7 +
// 0.8) * 255 = 25, while d.y = -0.1 gives 186.
CAdvWater::SGridVertex GridVertex(const CAdvWater::SGridInput& in, const float3& dir, float s, float t)
{
	const float3 d = dir / std::sqrt(dir.dot(dir));
	float3 p = in.camPos + d * (-in.camPos.y / d.y);
	p.y = 0.05f + 0.06f * std::sin(0.06f * float(in.frame) + 0.1f * p.z);
	CAdvWater::SGridVertex v{p, s, t, {in.rgb[0], in.rgb[1], in.rgb[2], 0}};
	v.rgba[3] = static_cast<std::uint8_t>((d.y * 0.7f + 0.8f) * 255.0f);
	return v;
}
} // namespace

void CAdvWater::SGrid::Reserve()
{
	vertices.reserve(MaxGridVertices);
	for (auto* v : {&starts, &counts, &levels})
		v->reserve(MaxStrips);
	startY.reserve(MaxStrips);
	thresholds.reserve(MaxStrips);
}

CAdvWater::CAdvWater()
{
	grid.Reserve();
}

CAdvWater::~CAdvWater()
{
	CAdvWater::FreeResources();
	reflectFBO.Kill();
	bumpFBO.Kill();
}

// Red and green hold a sine around the neutral 128, split by the wave's direction. The phase uses
// whole multiples of x and y, so a layer repeats after 64 texels without a seam.
void CAdvWater::MakeBumpLayer(int layer, std::uint8_t* texels)
{
	const float sin265 = std::sin(26.5f * TwoPi / 360.0f);
	const float cos265 = std::cos(26.5f * TwoPi / 360.0f);
	const float sin19 = std::sin(19.0f * TwoPi / 360.0f);
	const float cos19 = std::cos(19.0f * TwoPi / 360.0f);
	for (int y = 0; y < RawBumpSize; ++y) {
		for (int x = 0; x < RawBumpSize; ++x) {
			std::uint8_t* t = texels + size_t(y * RawBumpSize + x) * 4;
			if (layer == 0) {
				t[0] = 128;
				t[1] = Byte(int(128.0f * std::sin(TwoPi * float(y) / 64.0f) + 128.0f));
			} else if (layer == 1) {
				// The wave x + 2y points about 26.6 degrees off the y axis, hence the 26.5 degree
				// split. At x = 16, y = 0 the sine is 1: red is 128 + 57 = 185, green 128 + 114 =
				// 242.
				const float a = TwoPi * float(x + 2 * y) / 64.0f;
				t[0] = Byte(128 + int(128.0f * sin265 * std::sin(a)));
				t[1] = Byte(128 + int(128.0f * cos265 * std::sin(a)));
			} else {
				// The negative x term tilts this wave the other way, so red is subtracted here.
				const float a = TwoPi * float(3 * y - x) / 64.0f;
				t[0] = Byte(128 - int(128.0f * sin19 * std::sin(a)));
				t[1] = Byte(128 + int(128.0f * cos19 * std::sin(a)));
			}
			t[2] = 0;
			t[3] = 255;
		}
	}
}

// Offsets grow with the frame and are not reduced, as GL_REPEAT wraps them: at frame 1000 the
// first is 4.6, which samples like 0.6.
std::array<float, 5> CAdvWater::BumpOffsets(int frame)
{
	const float f = float(frame);
	return {f * 0.0046f, f * 0.0026f, f * 0.0012f, f * 0.0036f, f * 0.0082f};
}

// Throws content_error when framebuffers are unsupported or one is incomplete. Names go into
// members as they are made, so FreeResources can still delete them after a throw.
void CAdvWater::InitResources(bool loadShader)
{
	if (!FBO::IsSupported())
		throw content_error("Water Error: missing FBO support");
	// Sized for the largest texture and still all zero while the two render targets are made; the
	// 64 x 64 layers then overwrite its start. Made later, the targets would begin with layer
	// texels in them.
	std::vector<std::uint8_t> scratch(size_t(ReflectSize) * ReflectSize * 4, 0);
	reflectTexture = MakeTexture(ReflectSize, true, scratch.data());
	bumpTexture = MakeTexture(BumpSize, false, scratch.data());
	for (int layer = 0; layer < 3; ++layer) {
		MakeBumpLayer(layer, scratch.data());
		rawBumpTexture[size_t(layer)] = MakeTexture(RawBumpSize, false, scratch.data());
	}
	glBindTexture(GL_TEXTURE_2D, 0);
	if (loadShader)
		waterFP = LoadFragmentProgram("ARB/water.fp");
	waterSurfaceColor = waterRenderingInst->surfaceColor;

	const int depthBits = (globalRendering != nullptr) ? globalRendering->supportDepthBufferBitDepth : 24;
	reflectFBO.Bind();
	reflectFBO.AttachTexture(reflectTexture, GL_TEXTURE_2D, GL_COLOR_ATTACHMENT0);
	reflectFBO.CreateRenderBuffer(GL_DEPTH_ATTACHMENT, CGlobalRendering::DepthBitsToFormat(depthBits), ReflectSize,
	                              ReflectSize);
	// an incomplete reflection target would draw the mirror image into nothing
	const bool reflectValid = reflectFBO.CheckStatus("ADVWATER-REFLECT");
	bumpFBO.Bind();
	bumpFBO.AttachTexture(bumpTexture, GL_TEXTURE_2D, GL_COLOR_ATTACHMENT0);
	const bool bumpValid = bumpFBO.CheckStatus("ADVWATER-BUMP");
	FBO::Unbind();
	if (!reflectValid || !bumpValid)
		throw content_error("Water Error: Invalid FBO");
}

void CAdvWater::FreeResources()
{
	for (std::uint32_t* tex :
	     {&reflectTexture, &bumpTexture, &rawBumpTexture[0], &rawBumpTexture[1], &rawBumpTexture[2]}) {
		// Zeroed names let this run twice, as when the destructor follows an explicit call.
		if (*tex != 0)
			glDeleteTextures(1, tex);
		*tex = 0;
	}
	glSafeDeleteProgram(waterFP);
	waterFP = 0;
}

void CAdvWater::UpdateWater(const SEnvDrawHooks& hooks)
{
	if (!AdvWaterVisible())
		return;
	// the colour-buffer group holds the draw buffer of the framebuffer bound now, which
	// must be bound again before the group comes back
	const int previousFBO = FBO::GetCurrentBoundFBO();
	glPushAttrib(GL_FOG_BIT | GL_COLOR_BUFFER_BIT);
	glEnable(GL_TEXTURE_2D);
	glEnable(GL_BLEND);
	// Additive blending with a colour of 0.2 turns the five quads into a sum of total weight 1:
	// five neutral texels of 128 give about 5 * 25.6 = 128. The target must be cleared first, or
	// the previous sum would be added in.
	glBlendFunc(GL_ONE, GL_ONE);

	bumpFBO.Bind();
	glViewport(0, 0, BumpSize, BumpSize);
	glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
	glClear(GL_COLOR_BUFFER_BIT);
	glMatrixMode(GL_PROJECTION);
	glLoadIdentity();
	__tarnel_gluOrtho2D_noCC(0.0, 1.0, 0.0, 1.0);
	glMatrixMode(GL_MODELVIEW);
	glLoadIdentity();
	glColor3f(0.2f, 0.2f, 0.2f);
	struct SLayerQuad {
		int texture;
		float s;
		float t;
	};
	// Raw layer, then repeats in s and t. Layer 0 is drawn with 2, 4 and 8 repeats in t, so on the
	// 128-pixel target its waves are 64, 32 and 16 pixels long.
	static constexpr SLayerQuad Quads[5] = {{0, 2, 2}, {0, 2, 4}, {0, 2, 8}, {1, 1, 1}, {2, 1, 1}};
	const std::array<float, 5> offsets = BumpOffsets(gs != nullptr ? gs->frameNum : 0);
	glActiveTexture(GL_TEXTURE0);
	for (int i = 0; i < 5; ++i) {
		const SLayerQuad& q = Quads[i];
		const float o = offsets[size_t(i)];
		glBindTexture(GL_TEXTURE_2D, rawBumpTexture[size_t(q.texture)]);
		glBegin(GL_QUADS);
		glTexCoord2f(0.0f, o);
		glVertex3f(0.0f, 0.0f, 0.0f);
		glTexCoord2f(0.0f, o + q.t);
		glVertex3f(0.0f, 1.0f, 0.0f);
		glTexCoord2f(q.s, o + q.t);
		glVertex3f(1.0f, 1.0f, 0.0f);
		glTexCoord2f(q.s, o);
		glVertex3f(1.0f, 0.0f, 0.0f);
		glEnd();
	}
	glBindTexture(GL_TEXTURE_2D, 0);
	glColor4f(1.0f, 1.0f, 1.0f, 1.0f);

	reflectFBO.Bind();
	const float4 fog = (ISky::sky != nullptr) ? ISky::sky->fogColor : float4();
	glClearColor(fog.x, fog.y, fog.z, 1.0f);
	glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
	const int previous = hooks.activateCamera(EnvCameraSlot::Reflection);
	hooks.mirrorCamera(previous, ReflectSize);
	// Both planes are y = 0 with the positive side up, the half-space the mirror image shows.
	static constexpr double Planes[8] = {0.0, 1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0};
	DrawReflections(hooks, Planes, true, true);
	hooks.restoreCamera(previous);

	glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previousFBO));
	glPopAttrib();
	// Comes after the pop, which brings back the earlier blend function and would undo it.
	glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

// Walks rows from the bottom of the view towards the horizon. With the first ray scaled by 20, one
// step of dv or dh covers a twentieth of the view, so 20 unrefined rows span its height. The loop
// ends at the fifth halving or when one level has used its 20 rows.
void CAdvWater::BuildGrid(const SGridInput& in, SGrid& out)
{
	out.vertices.clear();
	out.starts.clear();
	out.counts.clear();
	out.levels.clear();
	out.startY.clear();
	out.thresholds.clear();

	float3 dv = in.topLeft - in.bottomLeft;
	const float3 dh = in.topRight - in.topLeft;
	float3 base = in.bottomLeft * 20.0f;
	float threshold = -0.1f;
	float texStep = 0.05f;
	float t = 1.0f;
	int levelsLeft = 5;
	int budget = 20;
	while (true) {
		// the row start stays a multiple of the corner rays, so that rows keep their spacing
		const float startY = base.y / std::sqrt(base.dot(base));
		// Near the horizon equal screen steps cover ever longer stretches of water, so the step is
		// halved. A row start of -0.03 fails against -0.1 and -0.05 and is accepted under -0.025,
		// as level 2 with a quarter of the first step. texStep shrinks with dv to keep t in line
		// with the screen height.
		if (startY >= threshold) {
			dv *= 0.5f;
			threshold *= 0.5f;
			texStep *= 0.5f;
			if (--levelsLeft == 0)
				break;
			budget = 20;
			continue;
		}
		out.starts.push_back(int(out.vertices.size()));
		out.levels.push_back(5 - levelsLeft);
		out.startY.push_back(startY);
		out.thresholds.push_back(threshold);
		float3 col = base;
		for (int c = 0; c <= Columns; ++c) {
			const float s = float(c) / float(Columns);
			// Upper vertex before lower gives the zigzag order a triangle strip needs.
			out.vertices.push_back(GridVertex(in, col + dv, s, t - texStep));
			out.vertices.push_back(GridVertex(in, col, s, t));
			col += dh;
		}
		out.counts.push_back(2 * (Columns + 1));
		base += dv;
		if (--budget == 0)
			break;
		t -= texStep;
	}
}

void CAdvWater::Draw(const SEnvDrawHooks& hooks, bool useBlending)
{
	if (!AdvWaterVisible())
		return;
	const std::optional<STerrainView> cam = ActiveTerrainView();
	SGridInput in;
	in.camPos = cam.has_value() ? cam->pos : float3();
	const int x0 = (globalRendering != nullptr) ? globalRendering->viewPosX : 0;
	const int w = (globalRendering != nullptr) ? globalRendering->viewSizeX : 1;
	const int h = (globalRendering != nullptr) ? globalRendering->viewSizeY : 1;
	in.bottomLeft = hooks.pixelDir(x0, h);
	in.topLeft = hooks.pixelDir(x0, 0);
	in.topRight = hooks.pixelDir(x0 + w, 0);
	in.frame = (gs != nullptr) ? gs->frameNum : 0;
	for (int i = 0; i < 3; ++i)
		in.rgb[i] = static_cast<std::uint8_t>(waterSurfaceColor[i] * 255.0f);
	BuildGrid(in, grid);

	glDisable(GL_ALPHA_TEST);
	if (useBlending)
		glEnable(GL_BLEND);
	else
		glDisable(GL_BLEND);
	// Depth writes stay off until the strips are drawn, so the surface hides nothing drawn later.
	glDepthMask(GL_FALSE);
	glActiveTexture(GL_TEXTURE1);
	glBindTexture(GL_TEXTURE_2D, bumpTexture);
	static constexpr float PlaneS[4] = {0.02f, 0.0f, 0.0f, 0.0f};
	static constexpr float PlaneT[4] = {0.0f, 0.0f, 0.02f, 0.0f};
	// GL multiplies an eye plane by the inverse of the modelview matrix current at glTexGenfv.
	// With just the view matrix there, the coordinates are 0.02 * world x and z, one bump repeat
	// every 50 units.
	glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
	glTexGenfv(GL_S, GL_EYE_PLANE, PlaneS);
	glEnable(GL_TEXTURE_GEN_S);
	glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
	glTexGenfv(GL_T, GL_EYE_PLANE, PlaneT);
	glEnable(GL_TEXTURE_GEN_T);
	glActiveTexture(GL_TEXTURE0);
	glBindTexture(GL_TEXTURE_2D, reflectTexture);
	glBindProgramARB(GL_FRAGMENT_PROGRAM_ARB, waterFP);
	glEnable(GL_FRAGMENT_PROGRAM_ARB);
	glPolygonMode(GL_FRONT_AND_BACK, wireFrameMode ? GL_LINE : GL_FILL);

	float3 f = cam.has_value() ? cam->forward : float3(0.0f, 0.0f, 1.0f);
	f.y = 0.0f;
	// Looking straight down leaves no horizontal part, and the test then avoids a division by
	// zero. The two parameters are rows of a rotation about the vertical: forward (0, 0, 1) gives
	// (1, 0) and (0, 1), the identity.
	if (f.dot(f) > 1e-12f)
		f = f / std::sqrt(f.dot(f));
	glProgramEnvParameter4fARB(GL_FRAGMENT_PROGRAM_ARB, 0, f.z, f.x, 0.0f, 0.0f);
	glProgramEnvParameter4fARB(GL_FRAGMENT_PROGRAM_ARB, 1, -f.x, f.z, 0.0f, 0.0f);

	if (!grid.starts.empty()) {
		// client-side arrays of the legacy pipeline, which the assembly program reads
		glBindVertexArray(0);
		// With a buffer bound, GL would read the pointers below as offsets into it, not as
		// addresses in grid.vertices.
		glBindBuffer(GL_ARRAY_BUFFER, 0);
		const SGridVertex* v = grid.vertices.data();
		glEnableClientState(GL_VERTEX_ARRAY);
		glEnableClientState(GL_TEXTURE_COORD_ARRAY);
		glEnableClientState(GL_COLOR_ARRAY);
		glVertexPointer(3, GL_FLOAT, sizeof(SGridVertex), &v->pos);
		glTexCoordPointer(2, GL_FLOAT, sizeof(SGridVertex), &v->s);
		glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(SGridVertex), v->rgba);
		glMultiDrawArrays(GL_TRIANGLE_STRIP, grid.starts.data(), grid.counts.data(), GLsizei(grid.starts.size()));
		glDisableClientState(GL_COLOR_ARRAY);
		glDisableClientState(GL_TEXTURE_COORD_ARRAY);
		glDisableClientState(GL_VERTEX_ARRAY);
	}

	glDepthMask(GL_TRUE);
	glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
	glDisable(GL_FRAGMENT_PROGRAM_ARB);
	// Texture generation is kept per unit, so unit 1 must be active to switch it off.
	glActiveTexture(GL_TEXTURE1);
	glDisable(GL_TEXTURE_GEN_S);
	glDisable(GL_TEXTURE_GEN_T);
	glBindTexture(GL_TEXTURE_2D, 0);
	glActiveTexture(GL_TEXTURE0);
	glBindTexture(GL_TEXTURE_2D, 0);
	if (!useBlending)
		glEnable(GL_BLEND);
}
