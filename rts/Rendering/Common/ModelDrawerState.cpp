/*
 * Holds what the model drawing paths share: the translucency levels, the choice of program slot,
 * the recorded shader modes and the GL brackets around a pass. Each Setup call saves GL
 * attributes, sets the pass state and calls the path's own Enable; the matching Reset calls
 * Disable and then pops. The pairs must nest properly because they use GL's attribute stack.
 */
#include "Rendering/Common/ModelDrawerState.h"

#include "Rendering/Common/ModelDrawerConcept.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/Shaders/Shader.h"
#include "Rendering/ShadowHandler.h"
#include "Sim/Teams/TeamHandler.h"
#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigVariable.h"

#include <algorithm>
#include <utility>

CONFIG(float, UnitTransparency)
    .contentWritable(true)
    .defaultValue(0.7f)
    .description("Sets the transparency of cloaked units and of units being placed, 0 opaque to 1 invisible.");

// The default 0.7 gives about {0.3, 0.4, 0.5, 0.7}. At 1 the floor gives {0.11, 0.21, 0.31, 0.51},
// and at 0 or below all four are 1.
float4 IModelDrawerState::AlphaValuesOf(float t)
{
	// 0.11 rather than 0.1: the lowest level must stay visible against the next one
	const float x = std::max(std::min(1.0f - t, 1.0f), 0.11f);
	return {x, std::min(x + 0.1f, 1.0f), std::min(x + 0.2f, 1.0f), std::min(x + 0.4f, 1.0f)};
}

IModelDrawerState::IModelDrawerState(const SModelDrawerView& view) : drawView(view)
{
	const float t = (configHandler != nullptr) ? configHandler->Get<float>("UnitTransparency") : 0.7f;
	// The levels are static, so constructing any state refreshes them for all states.
	alphaValues = AlphaValuesOf(t);
}

// Reads the shadow flag afresh on each call, so the same pass may get another slot once shadows
// load or unload. Shadows with the deferred pass give 3.
std::size_t IModelDrawerState::ProgramSlot(bool deferredPass)
{
	return (shadowHandler.shadowsReady ? 1u : 0u) + (deferredPass ? 2u : 0u);
}

bool IModelDrawerState::SetTeamColor(int team, float alpha) const
{
	(void)alpha;
	// no team colour reaches a program while the shadow map is drawn
	return teamHandler.ValidTeam(team) && !shadowHandler.drawingShadows;
}

// The three base setters only record the mode; a path whose programs need it must override them to
// upload it.
ShaderCameraModes IModelDrawerState::SetCameraMode(ShaderCameraModes mode) const
{
	return std::exchange(cameraMode, mode);
}

ShaderMatrixModes IModelDrawerState::SetMatrixMode(ShaderMatrixModes mode) const
{
	return std::exchange(matrixMode, mode);
}

ShaderShadingModes IModelDrawerState::SetShadingMode(ShaderShadingModes mode) const
{
	return std::exchange(shadingMode, mode);
}

bool IModelDrawerState::IsValid() const
{
	return std::all_of(programSlots.begin(), programSlots.end(),
	                   [](const Shader::IProgramObject* po) { return po == nullptr || po->IsValid(); });
}

namespace {
GLenum PolygonMode()
{
	return CModelDrawerConcept::wireFrameMode ? GL_LINE : GL_FILL;
}
} // namespace

void IModelDrawerState::SetupOpaqueDrawing(bool deferredPass) const
{
	glPushAttrib(GL_ENABLE_BIT | GL_POLYGON_BIT);
	glPolygonMode(GL_FRONT_AND_BACK, PolygonMode());
	glCullFace(GL_BACK);
	glEnable(GL_CULL_FACE);
	if (IsLegacy()) {
		glAlphaFunc(GL_GREATER, 0.5f);
		glEnable(GL_ALPHA_TEST);
	}
	// Enable comes after the attribute push, so the enable flags it changes are also restored by
	// the pop.
	Enable(deferredPass, false);
}

void IModelDrawerState::ResetOpaqueDrawing(bool deferredPass) const
{
	Disable(deferredPass);
	if (IsLegacy())
		glDisable(GL_ALPHA_TEST);
	glPopAttrib();
}

void IModelDrawerState::SetupAlphaDrawing(bool deferredPass) const
{
	(void)deferredPass;
	glPushAttrib(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_POLYGON_BIT | (IsLegacy() ? GL_COLOR_BUFFER_BIT : 0u));
	glPolygonMode(GL_FRONT_AND_BACK, PolygonMode());
	Enable(false, true);
	glEnable(GL_TEXTURE_2D);
	glEnable(GL_BLEND);
	glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
	if (IsLegacy()) {
		glEnable(GL_ALPHA_TEST);
		// The test is strict, so the lowest translucency level, 0.11, still passes. The opaque
		// threshold of 0.5 would drop the default first level of 0.3.
		glAlphaFunc(GL_GREATER, 0.1f);
	}
	// Translucent surfaces are still tested against depth but do not write it, so they cannot hide
	// one another. The pushed depth attributes bring the old mask back.
	glDepthMask(GL_FALSE);
}

void IModelDrawerState::ResetAlphaDrawing(bool deferredPass) const
{
	(void)deferredPass;
	Disable(false);
	glPopAttrib();
}
