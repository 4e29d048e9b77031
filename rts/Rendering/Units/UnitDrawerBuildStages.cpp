// The legacy path's drawing of units under construction: the build stages of
// UnitBuildStages.h, each clipped by two fixed-function clip planes loaded in
// the unit's model space (the opaque variants) or in eye space (the shadow
// variants, whose matrices are not the player camera's).
#include "Rendering/Units/UnitDrawer.h"

#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "Sim/Models/3DModel.h"
#include "Rendering/Units/UnitBuildStages.h"
#include "Sim/Teams/Team.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/World/GlobalSynced.h"

namespace {
// Picks the nano tint. With team nanospray on and a valid team, the colour bytes 0 to 255 are
// scaled to 0 to 1, so 51 becomes 0.2; otherwise the definition's colour is used, or a fixed green
// when the unit has no definition.
float3 NanoColorOf(const CUnit* unit)
{
	if (globalRendering != nullptr && globalRendering->teamNanospray && teamHandler.ValidTeam(unit->team)) {
		const std::uint8_t* c = teamHandler.Team(unit->team)->color;
		return float3(c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f);
	}
	return (unit->unitDef != nullptr) ? unit->unitDef->nanoColor : float3(0.2f, 0.7f, 0.2f);
}

SBuildStages StagesOf(const CUnit* unit)
{
	// The height is the model's vertical extent, not its top: mins.y of -5 and maxs.y of 35 give
	// 40. A unit without a model counts as 0 high.
	const float height = (unit->model != nullptr) ? unit->model->maxs.y - unit->model->mins.y : 0.0f;
	const int frameNum = (gs != nullptr) ? gs->frameNum : 0;
	return CalcBuildStages(unit->buildProgress, height, frameNum, NanoColorOf(unit));
}

bool AmdHacks()
{
	return globalRendering != nullptr && globalRendering->amdHacks;
}

bool HasLineMode()
{
	return globalRendering != nullptr && globalRendering->supportPolygonModeLine;
}

// OpenGL transforms a plane by the modelview matrix that is current at this call and keeps the
// result, so later matrix changes do not move it. The opaque stages therefore need the unit's
// matrix loaded beforehand.
void LoadPlanes(const BuildClipPlane& upper, const BuildClipPlane& lower)
{
	glClipPlane(GL_CLIP_PLANE0, upper.data());
	glClipPlane(GL_CLIP_PLANE1, lower.data());
}

/// The shadow pass's planes stay in eye space: its matrices are the light's.
void LoadEyePlanes(const BuildClipPlane& upper, const BuildClipPlane& lower)
{
	// Under an identity matrix the equations are stored unchanged as eye-space planes. The pop
	// must come before the model is drawn, or the model would lose its own matrix.
	glPushMatrix();
	glLoadIdentity();
	LoadPlanes(upper, lower);
	glPopMatrix();
}

// Switches the planes only; their equations survive being disabled and apply again when
// re-enabled.
void SetClipPlanes(bool enable)
{
	if (enable) {
		glEnable(GL_CLIP_PLANE0);
		glEnable(GL_CLIP_PLANE1);
	} else {
		glDisable(GL_CLIP_PLANE1);
		glDisable(GL_CLIP_PLANE0);
	}
}
} // namespace

// Both DrawUnitNoTrans and the build-stage mark of the pass lists rely on this one test, so a
// change here affects the two together. A unit whose definition hides the nano frame is drawn as a
// whole model even while being built.
bool CUnitDrawer::ShowsBuildStages(const CUnit* unit)
{
	return unit->beingBuilt && unit->unitDef != nullptr && unit->unitDef->showNanoFrame;
}

void CUnitDrawerGLSL::DrawWireStage(const CUnit* unit, bool noLuaCall) const
{
	// without line polygons the wire frame is left out rather than drawn filled
	if (!HasLineMode())
		return;
	glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
	DrawUnitModel(unit, noLuaCall);
	// Polygon mode is not part of the GL_CURRENT_BIT state the callers push, so it is put back by
	// hand; otherwise the flat and fill stages would come out as lines too.
	glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

void CUnitDrawerGLSL::DrawModelWireBuildStageOpaque(const CUnit* unit, const BuildClipPlane& upper,
                                                    const BuildClipPlane& lower, bool noLuaCall) const
{
	// With the AMD switch the wire frame is drawn unclipped and no plane is loaded. The planes are
	// enabled again afterwards because the flat stage counts on finding them on.
	if (AmdHacks())
		SetClipPlanes(false);
	else
		LoadPlanes(upper, lower);
	DrawWireStage(unit, noLuaCall);
	if (AmdHacks())
		SetClipPlanes(true);
}

void CUnitDrawerGLSL::DrawModelFlatBuildStageOpaque(const CUnit* unit, const BuildClipPlane& upper,
                                                    const BuildClipPlane& lower, bool noLuaCall) const
{
	// Both planes are loaded afresh: the flat stage has its own cut, and the wire stage may have
	// loaded none.
	LoadPlanes(upper, lower);
	DrawUnitModel(unit, noLuaCall);
}

void CUnitDrawerGLSL::DrawModelFillBuildStageOpaque(const CUnit* unit, const BuildClipPlane& upper,
                                                    const BuildClipPlane&, bool noLuaCall) const
{
	// The fill has no lower bound, as the caller has already disabled plane 1. With the AMD switch
	// the upper bound goes too, and the whole model is filled.
	if (AmdHacks())
		glDisable(GL_CLIP_PLANE0);
	else
		glClipPlane(GL_CLIP_PLANE0, upper.data());
	// The offset pushes the filled faces slightly back in depth, so that they do not fight with
	// the wire lines already drawn on the same surfaces.
	glPolygonOffset(1.0f, 1.0f);
	glEnable(GL_POLYGON_OFFSET_FILL);
	DrawUnitModel(unit, noLuaCall);
	glDisable(GL_POLYGON_OFFSET_FILL);
}

void CUnitDrawerGLSL::DrawModelWireBuildStageShadow(const CUnit* unit, const BuildClipPlane& upper,
                                                    const BuildClipPlane& lower, bool noLuaCall) const
{
	if (AmdHacks())
		SetClipPlanes(false);
	else
		LoadEyePlanes(upper, lower);
	DrawWireStage(unit, noLuaCall);
	if (AmdHacks())
		SetClipPlanes(true);
}

void CUnitDrawerGLSL::DrawModelFlatBuildStageShadow(const CUnit* unit, const BuildClipPlane& upper,
                                                    const BuildClipPlane& lower, bool noLuaCall) const
{
	LoadEyePlanes(upper, lower);
	DrawUnitModel(unit, noLuaCall);
}

// Takes the planes only to match the other stages; the caller has disabled both before this call.
void CUnitDrawerGLSL::DrawModelFillBuildStageShadow(const CUnit* unit, const BuildClipPlane&, const BuildClipPlane&,
                                                    bool noLuaCall) const
{
	DrawUnitModel(unit, noLuaCall);
}

// The stages share the clip state, so their order is fixed: both planes on for wire and flat,
// plane 1 off before the fill, plane 0 off at the end.
void CUnitDrawerGLSL::DrawUnitModelBeingBuiltOpaque(const CUnit* unit, bool noLuaCall) const
{
	const SBuildStages s = StagesOf(unit);
	glPushAttrib(GL_CURRENT_BIT);
	SetClipPlanes(true);
	modelDrawerState->SetNanoColor(s.wireColor);
	DrawModelWireBuildStageOpaque(unit, s.wire.upper, s.wire.lower, noLuaCall);
	if (s.drawFlat) {
		modelDrawerState->SetNanoColor(s.flatColor);
		DrawModelFlatBuildStageOpaque(unit, s.flat.upper, s.flat.lower, noLuaCall);
	}
	glDisable(GL_CLIP_PLANE1);
	if (s.drawFill) {
		modelDrawerState->SetNanoColor(BuildStageDoneColor);
		DrawModelFillBuildStageOpaque(unit, s.fill.upper, s.fill.lower, noLuaCall);
	}
	// Repeated outside the condition because a skipped fill would leave the wire or flat colour
	// set for whatever is drawn next.
	modelDrawerState->SetNanoColor(BuildStageDoneColor);
	glDisable(GL_CLIP_PLANE0);
	glPopAttrib();
}

// Sets no nano colour, and unlike the opaque variant drops both planes before the fill.
void CUnitDrawerGLSL::DrawUnitModelBeingBuiltShadow(const CUnit* unit, bool noLuaCall) const
{
	const SBuildStages s = StagesOf(unit);
	glPushAttrib(GL_CURRENT_BIT);
	SetClipPlanes(true);
	DrawModelWireBuildStageShadow(unit, s.wire.upper, s.wire.lower, noLuaCall);
	if (s.drawFlat)
		DrawModelFlatBuildStageShadow(unit, s.flat.upper, s.flat.lower, noLuaCall);
	SetClipPlanes(false);
	if (s.drawFill)
		DrawModelFillBuildStageShadow(unit, s.fill.upper, s.fill.lower, noLuaCall);
	glPopAttrib();
}

void CUnitDrawerGLSL::DrawUnitNoTrans(const CUnit* unit, bool shadowPass, bool noLuaCall) const
{
	if (!ShowsBuildStages(unit)) {
		DrawUnitModel(unit, noLuaCall);
		return;
	}
	if (shadowPass)
		DrawUnitModelBeingBuiltShadow(unit, noLuaCall);
	else
		DrawUnitModelBeingBuiltOpaque(unit, noLuaCall);
}
