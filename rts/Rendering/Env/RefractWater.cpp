/*
 * Draws water that is shaded with a snapshot of the scene behind it. InitResources lets the
 * reflective base class set itself up without its shader, then LoadGfx makes a texture of the
 * view's size and loads the fragment program. Draw copies the framebuffer into that texture on
 * unit 2, puts the map's shading texture on unit 3, runs the base class's drawing and switches
 * both units off again, so LoadGfx has to come first.
 */
#include "Rendering/Env/RefractWater.h"

#include "Map/ReadMap.h"
#include "Rendering/Env/MapRendering.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/Map/MapRenderer.h"

CRefractWater::~CRefractWater()
{
	if (refractTexture != 0)
		glDeleteTextures(1, &refractTexture);
	refractTexture = 0;
}

void CRefractWater::InitResources(bool)
{
	CAdvWater::InitResources(false);
	LoadGfx();
}

void CRefractWater::FreeResources()
{
	if (refractTexture != 0)
		glDeleteTextures(1, &refractTexture);
	refractTexture = 0;
}

void CRefractWater::LoadGfx()
{
	refractTarget = GL_TEXTURE_RECTANGLE_ARB;
	const int w = (globalRendering != nullptr) ? globalRendering->viewSizeX : 1;
	const int h = (globalRendering != nullptr) ? globalRendering->viewSizeY : 1;
	glGenTextures(1, &refractTexture);
	glBindTexture(refractTarget, refractTexture);
	glTexParameteri(refractTarget, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
	glTexParameteri(refractTarget, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
	glTexImage2D(refractTarget, 0, 3, w, h, 0, GL_RGB, GL_INT, nullptr);
	glBindTexture(refractTarget, 0);
	waterFP = LoadFragmentProgram("ARB/waterRefractTR.fp");
}

void CRefractWater::SetupWaterDepthTex()
{
	glActiveTexture(GL_TEXTURE3);
	glEnable(GL_TEXTURE_2D);
	glBindTexture(GL_TEXTURE_2D, (CMapRenderer::Get() != nullptr) ? CMapRenderer::Get()->GetShadingTexture() : 0);
	// The coordinates follow from the vertex position: s = x / (mapxp1 * 8) and t = z / (mapyp1 *
	// 8). With mapxp1 at 513 the divisor is 4104, so x = 2052 gives s = 0.5.
	const float planeS[4] = {1.0f / float(mapDims.mapxp1 * 8), 0.0f, 0.0f, 0.0f};
	const float planeT[4] = {0.0f, 0.0f, 1.0f / float(mapDims.mapyp1 * 8), 0.0f};
	glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
	glTexGenfv(GL_S, GL_OBJECT_PLANE, planeS);
	glEnable(GL_TEXTURE_GEN_S);
	glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
	glTexGenfv(GL_T, GL_OBJECT_PLANE, planeT);
	glEnable(GL_TEXTURE_GEN_T);
}

void CRefractWater::Draw(const SEnvDrawHooks& env)
{
	if (!waterRenderingInst->forceRendering && (readMap == nullptr || !readMap->HasVisibleWater()))
		return;
	const int x = (globalRendering != nullptr) ? globalRendering->viewPosX : 0;
	const int y = (globalRendering != nullptr) ? globalRendering->viewPosY : 0;
	const int w = (globalRendering != nullptr) ? globalRendering->viewSizeX : 1;
	const int h = (globalRendering != nullptr) ? globalRendering->viewSizeY : 1;
	glActiveTexture(GL_TEXTURE2);
	glBindTexture(refractTarget, refractTexture);
	glEnable(refractTarget);
	// Copied before the surface is drawn, or the water would refract itself. The copy cannot
	// enlarge the texture, so the view has to fit the size LoadGfx allocated.
	glCopyTexSubImage2D(refractTarget, 0, 0, 0, x, y, w, h);

	SetupWaterDepthTex();
	glActiveTexture(GL_TEXTURE0);
	glProgramEnvParameter4fARB(GL_FRAGMENT_PROGRAM_ARB, 2, float(w) * 10.0f, float(h) * 10.0f, 0.0f, 0.0f);
	CAdvWater::Draw(env, false);

	// Texture enables and coordinate generation belong to the active unit, so each is switched off
	// on the unit where it was set.
	glActiveTexture(GL_TEXTURE3);
	glDisable(GL_TEXTURE_2D);
	glDisable(GL_TEXTURE_GEN_S);
	glDisable(GL_TEXTURE_GEN_T);
	glActiveTexture(GL_TEXTURE2);
	glDisable(refractTarget);
	glActiveTexture(GL_TEXTURE0);
}
