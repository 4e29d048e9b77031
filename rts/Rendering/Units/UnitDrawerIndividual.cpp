// Single models outside the passes: a unit definition drawn opaque or
// translucent (Lua's definition drawing, the interface's build previews) and
// the planned buildings of the cursor drawn as faint models.
#include "Rendering/Units/UnitDrawer.h"

#include "Rendering/Common/ModelDrawerHelpers.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/ModelsGL/ModelDrawGL.h"
#include "Sim/Models/3DModel.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitDefHandler.h"

namespace {
// Draws one model at a time under the matrices of the caller. The opaque and translucent drawings
// follow one path: load the model, push the drawing state, bring back the caller's matrices, draw,
// and pop the state. In raw state they send the geometry alone. The planned buildings place their
// own model-view matrix first and then take the translucent path.
bool IsMatrixMode(GLenum mode)
{
	GLint current = 0;
	glGetIntegerv(GL_MATRIX_MODE, &current);
	return static_cast<GLenum>(current) == mode;
}

/// The caller's saved projection (when drawing to the screen) and model-view again, kept saved.
void ResetPrevMatrices(bool toScreen)
{
	// Pop and push together drop the current matrix, put a copy of the saved one on top and leave
	// the stack depth unchanged, so later pops still match. A matrix must have been saved
	// beforehand.
	if (toScreen) {
		glMatrixMode(GL_PROJECTION);
		glPopMatrix();
		glPushMatrix();
	}
	glMatrixMode(GL_MODELVIEW);
	glPopMatrix();
	glPushMatrix();
}
} // namespace

void CUnitDrawerBase::PushIndividualOpaqueState(const S3DModel* model, int team, bool deferredPass)
{
	// Saves the depth mask and the depth test set below, along with the other enable switches.
	glPushAttrib(GL_DEPTH_BUFFER_BIT | GL_ENABLE_BIT);
	glDepthMask(GL_TRUE);
	glEnable(GL_DEPTH_TEST);
	modelDrawerState->SetupOpaqueDrawing(deferredPass);
	CModelDrawerHelper::PushModelRenderState(model);
	modelDrawerState->SetTeamColor(team, 1.0f);
}

void CUnitDrawerBase::PopIndividualOpaqueState(const S3DModel* model, bool deferredPass)
{
	// Undone in the reverse order of the push, with the attributes last.
	CModelDrawerHelper::PopModelRenderState(model);
	modelDrawerState->ResetOpaqueDrawing(deferredPass);
	glPopAttrib();
}

void CUnitDrawerBase::PushIndividualAlphaState(const S3DModel* model, int team, bool deferredPass)
{
	// Unlike the opaque state, no attributes are saved or set here, so depth testing is up to the
	// caller.
	modelDrawerState->SetupAlphaDrawing(deferredPass);
	CModelDrawerHelper::PushModelRenderState(model);
	modelDrawerState->SetTeamColor(team, IModelDrawerState::alphaValues.x);
}

void CUnitDrawerBase::PopIndividualAlphaState(const S3DModel* model, bool deferredPass)
{
	CModelDrawerHelper::PopModelRenderState(model);
	modelDrawerState->ResetAlphaDrawing(deferredPass);
}

void CUnitDrawerBase::DrawIndividualDefOpaque(const UnitDef* def, int team, bool rawState, bool toScreen) const
{
	const S3DModel* model = (def != nullptr) ? def->LoadModel() : nullptr;
	if (model == nullptr)
		return;
	// The caller has set textures, colour and matrices, and none of them is touched.
	if (rawState) {
		model_draw_gl::DrawModelStatic(*model);
		return;
	}
	// drawn under the caller's model-view matrix only
	if (!IsMatrixMode(GL_MODELVIEW))
		return;
	PushIndividualOpaqueState(model, team, false);
	// Has to come after the state is pushed, as it replaces the matrix then on top.
	ResetPrevMatrices(toScreen);
	model_draw_gl::DrawModelStatic(*model);
	PopIndividualOpaqueState(model, false);
}

void CUnitDrawerBase::DrawIndividualDefAlpha(const UnitDef* def, int team, bool rawState, bool toScreen) const
{
	const S3DModel* model = (def != nullptr) ? def->LoadModel() : nullptr;
	if (model == nullptr)
		return;
	if (rawState) {
		model_draw_gl::DrawModelStatic(*model);
		return;
	}
	// Tested before any state is pushed, so a call in another matrix mode changes nothing.
	if (!IsMatrixMode(GL_MODELVIEW))
		return;
	PushIndividualAlphaState(model, team, false);
	ResetPrevMatrices(toScreen);
	model_draw_gl::DrawModelStatic(*model);
	PopIndividualAlphaState(model, false);
}

void CUnitDrawerGLSL::DrawBuildIcons(const std::vector<SBuildIconView>& icons) const
{
	// With nothing planned, the depth test and the colour stay untouched.
	if (icons.empty())
		return;
	glEnable(GL_DEPTH_TEST);
	glColor4f(1.0f, 1.0f, 1.0f, 0.3f);
	for (const SBuildIconView& icon : icons) {
		// only build commands name a definition: minus its id
		const UnitDef* def =
		    (icon.cmdId < 0 && unitDefHandler != nullptr) ? unitDefHandler->GetUnitDefByID(-icon.cmdId) : nullptr;
		const S3DModel* model = (def != nullptr) ? def->LoadModel() : nullptr;
		// Skipped before the matrix push, so that the stack stays balanced.
		if (model == nullptr || !SphereInCameraView(modelDrawerData->cameraSlots, 0, icon.pos, model->radius))
			continue;
		glPushMatrix();
		glLoadIdentity();
		glTranslatef(icon.pos.x, icon.pos.y, icon.pos.z);
		// Facings are quarter turns about the vertical axis: 3 gives 270 degrees.
		glRotatef(static_cast<float>(icon.facing) * 90.0f, 0.0f, 1.0f, 0.0f);
		modelDrawer->DrawIndividualDefAlpha(def, icon.team, false, false);
		glPopMatrix();
	}
	glDisable(GL_DEPTH_TEST);
}
