// The models the legacy path draws outside the render bins: temporary units an
// AI asked for (with the footprint outline of translucent ones) and the local
// ally team's building ghosts, greyed, in the translucent pass.
#include "Rendering/Units/UnitDrawer.h"

#include "Rendering/Common/ModelDrawerHelpers.h"
#include "Rendering/GL/RenderBuffers.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/ModelsGL/ModelDrawGL.h"
#include "Sim/Models/3DModel.h"
#include "Rendering/Shaders/Shader.h"
#include "Sim/Units/CommandAI/BuildInfo.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/World/GameHelper.h"

#include <algorithm>

namespace {
// Turns t.rotation, held in radians, into the degrees glRotatef expects: 1.5708 becomes about 90.
constexpr float RadiansToDegrees = 57.29578f;

// Dereferences the drawer data unchecked, so the helpers and ghost drawing that use it may run
// only while that data exists.
const CUnitDrawerData& AuxData()
{
	return *CUnitDrawer::GetDrawerData();
}

const S3DModel* TempUnitModel(CUnitDrawerData::TempDrawUnit& t)
{
	const UnitDef* def = t.GetUnitDef();
	return (def != nullptr) ? def->LoadModel() : nullptr;
}

/// The ghost lists of the viewer's ally team; null for a viewer without one.
template <typename Lists> const auto* ViewerLists(const Lists& lists)
{
	// The sign is tested before the cast, since a team of -1 would turn into a huge index. The
	// result points into the list itself and lasts only as long as that list is not resized.
	const int a = AuxData().GetViewer().allyTeam;
	return (a >= 0 && static_cast<std::size_t>(a) < lists.size()) ? &lists[static_cast<std::size_t>(a)] : nullptr;
}
} // namespace

// Shared by the opaque and translucent paths, which differ only in alpha. A unit without a
// definition or model is skipped before any GL state changes, so the matrix push and pop stay
// paired.
void CUnitDrawerGLSL::DrawTempUnitModel(CUnitDrawerData::TempDrawUnit& t, float alpha) const
{
	const S3DModel* model = TempUnitModel(t);
	if (model == nullptr)
		return;
	glPushMatrix();
	// Translation comes before rotation so that the model turns about its own origin; swapped, its
	// position would swing around the world origin.
	glTranslatef(t.pos.x, t.pos.y, t.pos.z);
	glRotatef(t.rotation * RadiansToDegrees, 0.0f, 1.0f, 0.0f);
	// Bound for each unit because neighbours in the list may use different textures.
	CModelDrawerHelper::BindModelTypeTexture(model->modelType, model->textureType);
	modelDrawerState->SetTeamColor(t.team, alpha);
	model_draw_gl::DrawModelStatic(*model);
	glPopMatrix();
}

void CUnitDrawerGLSL::DrawOpaqueAIUnit(CUnitDrawerData::TempDrawUnit& t) const
{
	DrawTempUnitModel(t, 1.0f);
}

void CUnitDrawerGLSL::DrawAlphaAIUnit(CUnitDrawerData::TempDrawUnit& t) const
{
	DrawTempUnitModel(t, IModelDrawerState::alphaValues.x);
}

void CUnitDrawerGLSL::DrawAlphaAIUnitBorder(CUnitDrawerData::TempDrawUnit& t) const
{
	const UnitDef* def = t.GetUnitDef();
	if (!t.drawBorder || def == nullptr)
		return;
	const float4& alpha = IModelDrawerState::alphaValues;
	modelDrawerState->SetTeamColor(t.team, alpha.w);
	auto& rb = RenderBuffer::GetTypedBuffer<VA_TYPE_C>();
	for (const VA_TYPE_C& v : MakeTempUnitBorder(t, alpha.w))
		rb.AddVertex(v);
	// The outline needs its own program in the middle of a model pass, so the current one is
	// remembered here and bound again after the strip. Otherwise the next model in the list would
	// be drawn without it.
	GLint previous = 0;
	glGetIntegerv(GL_CURRENT_PROGRAM, &previous);
	Shader::IProgramObject* shader = RenderBufferShader<VA_TYPE_C>::GetShader();
	shader->Enable();
	rb.DrawArrays(GL_LINE_STRIP);
	shader->Disable();
	if (previous != 0)
		glUseProgram(static_cast<GLuint>(previous));
	glColor4f(1.0f, 1.0f, 1.0f, alpha.x);
	glEnable(GL_TEXTURE_2D);
}

std::vector<VA_TYPE_C> CUnitDrawerGLSL::MakeTempUnitBorder(CUnitDrawerData::TempDrawUnit& t, float alpha)
{
	const UnitDef* def = t.GetUnitDef();
	if (def == nullptr)
		return {};
	const BuildInfo info(def, t.pos, t.facing);
	const float3 p = CGameHelper::Pos2BuildPos(info, false);
	// Half the footprint's width, at 4 world units per size step: an XSize of 6 gives hx = 24, an
	// outline 48 wide.
	const float hx = 4.0f * static_cast<float>(info.GetXSize());
	const float hz = 4.0f * static_cast<float>(info.GetZSize());
	SColor color;
	color.r = 51;
	color.g = 255;
	color.b = 51;
	// Expects alpha within 0 to 1 and truncates: 0.5 becomes 127.
	color.a = static_cast<std::uint8_t>(alpha * 255.0f);
	const float y = p.y + 1.0f;
	// The fifth vertex repeats the first because GL_LINE_STRIP does not close itself.
	return {{{p.x + hx, y, p.z + hz}, color},
	        {{p.x - hx, y, p.z + hz}, color},
	        {{p.x - hx, y, p.z - hz}, color},
	        {{p.x + hx, y, p.z - hz}, color},
	        {{p.x + hx, y, p.z + hz}, color}};
}

void CUnitDrawerGLSL::DrawOpaqueObjectsAux(int modelType) const
{
	// modelType indexes the array directly, so the caller must pass a valid type.
	auto& list = GetDrawerData()->savedData.tempOpaqueUnits[static_cast<std::size_t>(modelType)];
	for (CUnitDrawerData::TempDrawUnit& t : list) {
		// Culls with a fixed radius of 100 around the unit's position, before its definition or
		// model is looked up.
		if (SphereInCameraView(modelDrawerData->cameraSlots, 0, t.pos, 100.0f))
			DrawOpaqueAIUnit(t);
	}
}

void CUnitDrawerGLSL::DrawAlphaObjectsAux(int modelType) const
{
	auto& list = GetDrawerData()->savedData.tempAlphaUnits[static_cast<std::size_t>(modelType)];
	for (CUnitDrawerData::TempDrawUnit& t : list) {
		if (!SphereInCameraView(modelDrawerData->cameraSlots, 0, t.pos, 100.0f))
			continue;
		DrawAlphaAIUnit(t);
		DrawAlphaAIUnitBorder(t);
	}
}

// Dead ghosts come first, at one fixed grey and alpha.y, then live ones, whose shade depends on
// radar contact.
void CUnitDrawerGLSL::DrawGhostedBuildings(int modelType) const
{
	const float4& alpha = IModelDrawerState::alphaValues;
	const std::size_t type = static_cast<std::size_t>(modelType);
	glColor4f(0.6f, 0.6f, 0.6f, alpha.y);
	if (const auto* dead = ViewerLists(GetDrawerData()->savedData.deadGhostBuildings); dead != nullptr) {
		for (GhostSolidObject* ghost : (*dead)[type]) {
			const S3DModel* m = ghost->GetModel();
			if (m == nullptr || !SphereInCameraView(modelDrawerData->cameraSlots, 0, ghost->pos, m->radius))
				continue;
			glPushMatrix();
			glTranslatef(ghost->pos.x, ghost->pos.y, ghost->pos.z);
			// facing counts quarter turns: 3 gives 270 degrees.
			glRotatef(static_cast<float>(ghost->facing) * 90.0f, 0.0f, 1.0f, 0.0f);
			CModelDrawerHelper::BindModelTypeTexture(modelType, m->textureType);
			modelDrawerState->SetTeamColor(ghost->team, alpha.y);
			model_draw_gl::DrawModelStatic(*m);
			glPopMatrix();
		}
	}
	const auto* live = ViewerLists(AuxData().savedData.liveGhostBuildings);
	if (live == nullptr)
		return;
	// Not negative here, because ViewerLists has already returned a list for this team; the
	// losStatus index below relies on that.
	const int a = AuxData().GetViewer().allyTeam;
	for (const CUnitDrawerData::LiveGhostBuilding& g : (*live)[type]) {
		const S3DModel* m = CUnitDrawerData::GetUnitModel(g.unit);
		// the lists and bins file a model of no known type with the last type
		if (m == nullptr || std::clamp(m->modelType, 0, 2) != modelType)
			continue;
		// A building with the continuous radar bit set for the viewer's ally team is drawn
		// lighter, 0.9 instead of 0.6, and with alpha.z instead of alpha.y.
		const bool tracked = (g.unit->losStatus[static_cast<std::size_t>(a)] & CUnit::LOS_CONTRADAR) != 0;
		const float q = tracked ? alpha.z : alpha.y;
		const float grey = tracked ? 0.9f : 0.6f;
		glColor4f(grey, grey, grey, q);
		const float3 pos = AuxData().GetRecord(g.unit).drawPos;
		glPushMatrix();
		glTranslatef(pos.x, pos.y, pos.z);
		glRotatef(static_cast<float>(g.unit->buildFacing) * 90.0f, 0.0f, 1.0f, 0.0f);
		CModelDrawerHelper::BindModelTypeTexture(modelType, m->textureType);
		modelDrawerState->SetTeamColor(g.team, q);
		model_draw_gl::DrawModelStatic(*m);
		glPopMatrix();
		// Back to white for whatever is drawn next; a following live ghost sets its own grey
		// again.
		glColor4f(1.0f, 1.0f, 1.0f, alpha.x);
	}
}
