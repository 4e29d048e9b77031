/*
 * Compiles one sky shader pair into two programs and, at each draw, picks one by the game's draw
 * mode, feeds it the sun, cloud, fog and plane values and draws 36 vertices. The constructor's
 * link result gates Draw, so a program that fails leaves the sky undrawn instead of raising an
 * error. Draw puts back both matrices it replaces, but does not itself restore the blend,
 * alpha-test and depth settings.
 */
#include "Rendering/Env/ModernSky.h"

#include "Map/MapInfo.h"
#include "Map/ReadMap.h"
#include "Map/TerrainView.h"
#include "Rendering/Env/EnvDrawHooks.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/Shaders/Shader.h"
#include "Rendering/Shaders/ShaderHandler.h"
#include "Sim/World/GlobalSynced.h"

#include <string>

namespace {
constexpr const char* ModernSkyClass = "[ModernSky]";
}

CModernSky::CModernSky(int (*drawMode)()) : gameDrawMode(drawMode)
{
	cubeVAO.Generate();
	for (int i = 0; i < 2; ++i) {
		Shader::IProgramObject* po =
		    CShaderHandler::GetInstance()->CreateProgramObject(ModernSkyClass, "Sky-" + std::to_string(i));
		po->AttachShaderObject(CShaderHandler::CreateShaderObject("GLSL/ModernSkyVS.glsl", "", GL_VERTEX_SHADER));
		po->AttachShaderObject(CShaderHandler::CreateShaderObject("GLSL/ModernSkyFS.glsl", "", GL_FRAGMENT_SHADER));
		// The loop index doubles as the flag value, so program 0 is the full one and program 1 the
		// simplified one; CurrentProgram relies on this order.
		po->GetFlags().Set("SIMPLIFIED_RENDERING", i);
		po->Link();
		po->Enable();
		po->Disable();
		// One failure makes the whole sky invalid, and after it the second program is built but no
		// longer validated.
		valid = valid && po->Validate();
		skyPrograms[size_t(i)] = po;
	}
}

CModernSky::~CModernSky()
{
	CShaderHandler::GetInstance()->ReleaseProgramObjects(ModernSkyClass);
	cubeVAO.Delete();
}

Shader::IProgramObject* CModernSky::CurrentProgram() const
{
	return skyPrograms[(gameDrawMode() == EnvDrawMode::Normal) ? 0 : 1];
}

void CModernSky::Draw()
{
	if (globalRendering == nullptr || !globalRendering->drawSky || !valid)
		return;
	glDisable(GL_ALPHA_TEST);
	glEnable(GL_BLEND);
	glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
	// Sky fragments at exactly the cleared far depth still pass with GL_LEQUAL; GL_LESS would
	// reject them.
	glDepthFunc(GL_LEQUAL);

	const std::optional<STerrainView> cam = ActiveTerrainView();
	glMatrixMode(GL_MODELVIEW);
	glPushMatrix();
	glLoadMatrixf(cam.has_value() ? cam->viewMatrix.m : CMatrix44f().m);
	glMatrixMode(GL_PROJECTION);
	glPushMatrix();
	glLoadMatrixf(cam.has_value() ? cam->projectionMatrix.m : CMatrix44f().m);

	cubeVAO.Bind();
	Shader::IProgramObject* po = CurrentProgram();
	po->Enable();
	const float4& sunDir = GetLight()->GetLightDir();
	const float cloudDensity = (mapInfo != nullptr) ? mapInfo->atmosphere.cloudDensity : 0.0f;
	const float4 plane = SkyPlaneColor();
	const float frame = (gs != nullptr) ? float(gs->frameNum) : 0.0f;
	po->SetUniform("midMap", 4.0f * float(mapDims.mapx), 0.0f, 4.0f * float(mapDims.mapy));
	po->SetUniform("sunDir", sunDir.x, sunDir.y, sunDir.z);
	// The fourth component carries the w of the light direction, not a colour alpha.
	po->SetUniform("sunColor", sunColor.x, sunColor.y, sunColor.z, sunDir.w);
	po->SetUniform("cloudInfo", cloudColor.x, cloudColor.y, cloudColor.z, cloudDensity);
	po->SetUniform("skyColor", skyColor.x, skyColor.y, skyColor.z);
	po->SetUniform("fogColor", fogColor.x, fogColor.y, fogColor.z);
	po->SetUniform("planeColor", plane.x, plane.y, plane.z, plane.w);
	// timeOffset advances the time between simulation frames, so the motion is not stepped: frame
	// 300 with offset 0.5 gives 1.5025.
	po->SetUniform("time", (frame + globalRendering->timeOffset) * 0.005f);
	glDrawArrays(GL_TRIANGLES, 0, 36);
	po->Disable();
	cubeVAO.Unbind();
	glMatrixMode(GL_PROJECTION);
	glPopMatrix();
	glMatrixMode(GL_MODELVIEW);
	glPopMatrix();

	if (sky != nullptr)
		sky->SetupFog();
}
