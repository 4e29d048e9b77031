// The per-frame uniform inputs the model drawers' GL tests set before a pass: the
// camera of the test's view, the sun's model lighting, the shadow matrices when the
// pass casts shadows and every team's colour, then bound as the frame's blocks.
#pragma once

#include "Rendering/Env/SunLighting.h"
#include "Rendering/ShadowHandler.h"
#include "Rendering/UniformConstants.h"
#include "Sim/Teams/TeamHandler.h"
#include "System/Matrix44f.h"

#include <algorithm>
#include <cstddef>

inline SUniformFrameInputs ModelFrameInputs(const CMatrix44f& view, const CMatrix44f& proj, bool shadows)
{
	SUniformFrameInputs in;
	in.timeOffset = 1.0f;
	in.playerCamera.view = view;
	in.playerCamera.proj = proj;
	in.playerCamera.viewProj = proj * view;
	in.playerCamera.viewInv = view.InvertAffine();
	in.haveSky = true;
	in.skyLightDir = shadowHandler.SkyLightDir();
	in.sunAmbientModel = sunLightingInst->modelAmbientColor;
	in.sunDiffuseModel = sunLightingInst->modelDiffuseColor;
	in.sunSpecularModel = sunLightingInst->modelSpecularColor;
	in.shadowDensity = float4(0.0f, sunLightingInst->modelShadowDensity, 0.0f, 0.0f);
	if (shadows) {
		in.shadowView = shadowHandler.GetShadowViewMatrix(CShadowHandler::MATRIX_DRAW);
		in.shadowProj = shadowHandler.GetShadowProjectionMatrix(CShadowHandler::MATRIX_DRAW);
	}
	in.teams.resize(static_cast<std::size_t>(teamHandler.TeamCount()));
	for (int t = 0; t < teamHandler.TeamCount(); ++t)
		std::copy(teamHandler.Team(t)->color, teamHandler.Team(t)->color + 4, in.teams[t].rgba);
	return in;
}

inline void BindFrameInputs(const SUniformFrameInputs& in)
{
	UniformConstants& uc = UniformConstants::GetInstance();
	uc.SetFrameInputs(in);
	uc.UpdateMatrices();
	uc.UpdateParams();
	uc.Bind();
}
