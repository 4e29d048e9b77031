#include "Game/View/UniformFrameInputs.h"

#include "Game/Actions/PresentationTargets.h"
#include "Game/Camera.h"
#include "Game/Game.h"
#include "Lua/Unsynced/LuaOpenGL.h"
#include "Map/ReadMap.h"
#include "Rendering/Env/ISky.h"
#include "Rendering/Env/SunLighting.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/ShadowHandler.h"
#include "Sim/Teams/Team.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/World/GlobalSynced.h"

#include <algorithm>

namespace {
void CopyCamera(const CCamera& cam, SUniformFrameInputs::SCamera& out)
{
	out.view = cam.viewMatrix;
	out.proj = cam.projectionMatrix;
	out.viewProj = cam.viewProjectionMatrix;
	out.billboard = cam.billboardMatrix;
	out.viewInv = cam.viewMatrixInverse;
	out.projInv = cam.projectionMatrixInverse;
	out.viewProjInv = cam.viewProjectionMatrixInverse;
	out.farPlane = cam.frustum.scales.w;
}
} // namespace

SUniformFrameInputs GatherUniformFrameInputs()
{
	SUniformFrameInputs inputs;
	inputs.frameNum = gs->frameNum;
	if (globalRendering != nullptr)
		inputs.timeOffset = globalRendering->timeOffset;
	inputs.mapSize = float4(mapDims.mapx * 8.0f, mapDims.mapy * 8.0f, mapDims.pwr2mapx * 8.0f, mapDims.pwr2mapy * 8.0f);
	if (readMap != nullptr)
		inputs.mapHeight = float4(readMap->GetCurrMinHeight(), readMap->GetCurrMaxHeight(), readMap->GetInitMinHeight(),
		                          readMap->GetInitMaxHeight());

	// the modern model programs take their cameras, sun and shadow view from here
	if (CCamera::slots != nullptr) {
		CopyCamera(CCamera::slots[CameraSlot::Player], inputs.playerCamera);
		CopyCamera(CCamera::slots[CameraSlot::Reflection], inputs.reflectionCamera);
	}
	inputs.shadowView = shadowHandler.GetShadowViewMatrix(CShadowHandler::MATRIX_DRAW);
	inputs.shadowProj = shadowHandler.GetShadowProjectionMatrix(CShadowHandler::MATRIX_DRAW);
	if (const ISky* sky = ISky::sky.get(); sky != nullptr) {
		inputs.haveSky = true;
		inputs.skyFogColor = sky->fogColor;
		inputs.skyFogStart = sky->fogStart;
		inputs.skyFogEnd = sky->fogEnd;
		inputs.skyLightDir = CShadowHandler::SkyLightDir();
	}
	if (const CSunLighting* sun = sunLightingInst; sun != nullptr) {
		inputs.sunAmbientModel = sun->modelAmbientColor;
		inputs.sunAmbientMap = sun->groundAmbientColor;
		inputs.sunDiffuseModel = sun->modelDiffuseColor;
		inputs.sunDiffuseMap = sun->groundDiffuseColor;
		inputs.sunSpecularModel = sun->modelSpecularColor;
		inputs.sunSpecularMap = sun->groundSpecularColor;
		inputs.shadowDensity = float4(sun->groundShadowDensity, sun->modelShadowDensity, 0.0f, 0.0f);
	}

	inputs.teams.resize(static_cast<std::size_t>(teamHandler.TeamCount()));
	for (int i = 0; i < teamHandler.TeamCount(); i++) {
		const CTeam* team = teamHandler.Team(i);
		inputs.teams[i].isDead = team->isDead;
		std::copy(team->color, team->color + 4, inputs.teams[i].rgba);
	}
	return inputs;
}

void TakeOverDrawState(SGameDrawState& state, CGlobalRendering& gr)
{
	gr.timeOffset = state.timeOffset;
	gr.lastTimeOffset = state.lastTimeOffset;
	gr.lastFrameTime = state.lastFrameTimeMs;
	gr.lastFrameStart = state.lastFrameStart;
	gr.weightedSpeedFactor = state.weightedSpeedFactor;
	gr.FPS = state.FPS;
	// Drawers remember the frame they last updated in; 0 means never.
	if (++gr.drawFrame == 0)
		gr.drawFrame = 1;
	state.active = gr.active;
}

void TakeOverPresentation(const SPresentationState& presentation)
{
	LuaOpenGL::safeMode = presentation.safeGL;
}
