// The modern path of the unit drawer: every render bin goes to the model vertex
// array as one instanced submission, and the programs find each unit's
// transforms and team colour through its instance record. Units under
// construction need their own clip planes and are drawn one by one after their
// bin; temporary units and building ghosts take the static-matrix and array
// modes of the programs.
#include "Rendering/Units/UnitDrawer.h"

#include "Rendering/Common/ModelDrawerHelpers.h"
#include "Rendering/Common/ModelDrawerLuaStage.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "Sim/Models/3DModel.h"
#include "Rendering/ModelsGL/3DModelVAOGL.h"
#include "Sim/Models/3DModelVAO.h"
#include "Rendering/Shaders/Shader.h"
#include "Rendering/ShadowHandler.h"
#include "Rendering/Units/UnitBuildStages.h"
#include "Sim/Teams/Team.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitDefHandler.h"
#include "Sim/World/GlobalSynced.h"
#include "System/InstalledHooks.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <vector>

namespace {
const CUnitDrawerData& GL4Data()
{
	return *CUnitDrawer::GetDrawerData();
}

/// Every drawer of the modern path goes through the one vertex array; without it nothing is drawn.
S3DModelVAO* ModelVAOOrNull()
{
	return S3DModelVAO::HasInstance() ? &S3DModelVAO::GetInstance() : nullptr;
}

// Holds the vertex array bound for a scope and releases it on the way out. The array is borrowed,
// not owned, and null makes both ends do nothing. Copying is deleted, since a copy would unbind a
// second time.
class CScopedVAOBind {
public:
	explicit CScopedVAOBind(S3DModelVAO* vao) : vao(vao)
	{
		if (vao != nullptr)
			model_vao_gl::Bind(*vao);
	}
	~CScopedVAOBind()
	{
		if (vao != nullptr)
			model_vao_gl::Unbind(*vao);
	}
	CScopedVAOBind(const CScopedVAOBind&) = delete;
	CScopedVAOBind& operator=(const CScopedVAOBind&) = delete;

private:
	S3DModelVAO* vao;
};

float4 PlaneOf(const BuildClipPlane& p)
{
	return {static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]), static_cast<float>(p[3])};
}

/// The plane that keeps everything.
constexpr float4 PassAllPlane = {0.0f, 0.0f, 0.0f, 1.0f};

// With team nanospray on and a valid team, the colour bytes are scaled from 0..255 to 0..1, so 51
// becomes 0.2. Otherwise the unit type's own colour is used, or a fixed green for a unit without a
// type.
float3 GL4NanoColorOf(const CUnit* unit)
{
	if (globalRendering != nullptr && globalRendering->teamNanospray && teamHandler.ValidTeam(unit->team)) {
		const std::uint8_t* c = teamHandler.Team(unit->team)->color;
		return float3(c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f);
	}
	return (unit->unitDef != nullptr) ? unit->unitDef->nanoColor : float3(0.2f, 0.7f, 0.2f);
}

SBuildStages GL4StagesOf(const CUnit* unit)
{
	const float height = (unit->model != nullptr) ? unit->model->maxs.y - unit->model->mins.y : 0.0f;
	const int frameNum = (gs != nullptr) ? gs->frameNum : 0;
	return CalcBuildStages(unit->buildProgress, height, frameNum, GL4NanoColorOf(unit));
}

bool GL4HasLineMode()
{
	return globalRendering != nullptr && globalRendering->supportPolygonModeLine;
}

/// The wire stage: line polygons where the context has them, else the triangles' indices read as lines.
void SubmitWire(S3DModelVAO& vao, const CUnit* unit)
{
	if (GL4HasLineMode()) {
		glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
		model_vao_gl::SubmitImmediately(vao, unit, GL_TRIANGLES, false);
		// The flat stage may follow at once, so the mode goes back to filled here; left at line,
		// its triangles would come out as wires.
		glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
		return;
	}
	model_vao_gl::SubmitImmediately(vao, unit, GL_LINES, false);
}

const S3DModel* GL4TempUnitModel(CUnitDrawerData::TempDrawUnit& t)
{
	const UnitDef* def = t.GetUnitDef();
	return (def != nullptr) ? def->LoadModel() : nullptr;
}

// Gathered first so that ghosts sharing a texture type go out together. The slot is narrowed to 32
// bits, so DrawGhostedBuildings drops allocations at or above NoOffset before it fills one in.
struct SGhostInstance {
	const S3DModel* model;
	std::uint32_t slot;
	std::uint16_t paletteIndex;
};
using GhostsByTex = std::map<int, std::vector<SGhostInstance>>;

// Empties the vectors but keeps the map's keys, as the maps live from one call to the next. A
// texture type without ghosts this time stays as an empty list, which SubmitGhosts skips.
void ClearGhostLists(GhostsByTex& byTex)
{
	for (auto& [key, list] : byTex)
		list.clear();
}

/// One submission per texture type, in ascending order.
void SubmitGhosts(S3DModelVAO& vao, int modelType, const GhostsByTex& byTex)
{
	for (const auto& [textureType, list] : byTex) {
		if (list.empty())
			continue;
		CModelDrawerHelper::BindModelTypeTexture(modelType, textureType);
		for (const SGhostInstance& g : list)
			vao.AddStaticInstance(g.model, g.slot, g.paletteIndex);
		model_vao_gl::Submit(vao, GL_TRIANGLES, false);
	}
}

/// One unit into the next submission, its slots found in the drawer data's own record.
void AddUnitInstance(S3DModelVAO& vao, const CUnit* unit)
{
	const S3DModel* m = unit->model;
	if (m == nullptr)
		return;
	const auto [transformSlot, uniformSlot] = GL4Data().GetListedSlots(unit);
	vao.EmplaceInstance(static_cast<std::uint32_t>(m->indxStart), static_cast<std::uint32_t>(m->indxCount),
	                    transformSlot, static_cast<std::uint32_t>(unit->team), static_cast<std::uint32_t>(m->numPieces),
	                    uniformSlot, m->transformsOffset);
}

/// A bin's units lie all over memory and their records in the drawer data's table by id:
/// the fields of the unit far ahead that the pass reads are asked for, and the record of a
/// nearer one, whose id has come.
void PrefetchAhead(const std::vector<const CUnit*>& bin, std::size_t k)
{
	constexpr std::size_t Far = 32;
	constexpr std::size_t Near = 16;
	// Both distances are checked against the bin's end. In a bin of 40 units, k = 0 asks for the
	// fields of unit 32 and the record of unit 16; from k = 8 on only records are asked for, and
	// from k = 24 on nothing.
	if (k + Far < bin.size()) {
		const CUnit* u = bin[k + Far];
		__builtin_prefetch(&u->id);
		__builtin_prefetch(&u->model);
		__builtin_prefetch(&u->team);
		__builtin_prefetch(&u->beingBuilt);
	}
	if (k + Near < bin.size())
		GL4Data().PrefetchRecord(bin[k + Near]->id);
}

/// The frame's lists when they hold and the pass has a kind of its own; else the pass walks its bins.
const CUnitPassLists* ListsFor(int kind)
{
	return (kind >= 0) ? GL4Data().GetPassLists((gs != nullptr) ? gs->frameNum : 0) : nullptr;
}

// Compares the whole mask instead of testing bits, so only the plain opaque and the plain
// reflection pass have lists. Another mask gives -1, which ListsFor answers with null, and the
// pass then walks its bins.
int OpaqueKind(std::uint8_t mask)
{
	if (mask == DRAW_FLAG_OPAQUE)
		return MODEL_PASS_OPAQUE;
	return (mask == DRAW_FLAG_REFLECTION) ? int(MODEL_PASS_REFLECTION) : -1;
}

/// The listed units of a bin that the pass draws, each tested as the pass's ShouldDraw test
/// tests what may change after the lists were made: the directly controlled unit (in the
/// main opaque pass), Lua's materials, which queue what they take, then Lua's engine mask.
/// take(entry) gets the rest in the bin's order.
template <typename Take>
void ForListedUnits(const CUnitPassLists& lists, int modelType, std::size_t bin, int kind, std::uint8_t engineMask,
                    bool (*luaMaterial)(const CSolidObject*, int), Take&& take)
{
	// The shadow pass takes a unit that shares one bit with engineMask, while the other passes
	// need them all. With a mask of two bits, a unit that has one of them is drawn for shadow and
	// skipped elsewhere.
	const bool all = kind != int(MODEL_PASS_SHADOW);
	for (const CUnitPassLists::SChunk& chunk : lists.ChunksOf(modelType, bin)) {
		const std::vector<CUnitPassLists::SEntry>& list = chunk.lists[static_cast<std::size_t>(kind)];
		for (std::size_t k = 0; k < list.size(); ++k) {
			// the records lie in the drawer data's table by id: the one of an entry ahead is asked for
			constexpr std::size_t Ahead = 16;
			if (k + Ahead < list.size())
				GL4Data().PrefetchRecord(list[k + Ahead].id);
			const CUnitPassLists::SEntry& e = list[k];
			if (kind == int(MODEL_PASS_OPAQUE) && e.object == CUnitDrawer::directControlUnit)
				continue;
			// The Lua test comes before the engine mask, so a material can queue a unit that the
			// mask would keep out of the engine's own drawing.
			if (luaMaterial != nullptr && luaMaterial(e.object, CUnitDrawer::LuaObjectType))
				continue;
			const std::uint8_t m = GL4Data().GetRecordByID(e.id).switches.engineDrawMask;
			if (all ? (m & engineMask) != engineMask : (m & engineMask) == 0)
				continue;
			take(e);
		}
	}
}

// Uses the ranges and slots copied into the entry, so neither the unit nor its model is read. An
// entry not marked as having a model adds nothing.
void AddListedInstance(S3DModelVAO& vao, const CUnitPassLists::SEntry& e)
{
	if ((e.marks & MODEL_PASS_HAS_MODEL) == 0)
		return;
	vao.EmplaceInstance(e.indxStart, e.indxCount, e.transformSlot, e.team, e.pieceCount, e.uniformSlot, e.bindPoseOffset);
}

template <typename Lists> const auto* GL4ViewerLists(const Lists& lists)
{
	const int a = GL4Data().GetViewer().allyTeam;
	return (a >= 0 && static_cast<std::size_t>(a) < lists.size()) ? &lists[static_cast<std::size_t>(a)] : nullptr;
}
} // namespace

// Fills one submission per bin, from the pass lists when they hold and from the bin itself
// otherwise. Units showing build stages are set aside either way and drawn after the submission,
// while the bin's texture is still bound, since their draw binds neither texture nor vertex array.
void CUnitDrawerGL4::DrawOpaqueObjects(int modelType, bool drawReflection, bool drawRefraction) const
{
	S3DModelVAO* vao = ModelVAOOrNull();
	if (vao == nullptr)
		return;
	const auto& bins = GL4Data().GetTypeContainer(modelType);
	const std::uint8_t mask = OpaqueMask(drawReflection, drawRefraction);
	modelDrawerState->SetTeamColor(0, 1.0f);
	modelDrawerState->SetColorMultiplier(1.0f, 1.0f, 1.0f, 1.0f);
	const CScopedVAOBind bind(vao);
	const int kind = OpaqueKind(mask);
	const CUnitPassLists* lists = ListsFor(kind);
	const auto luaMaterial =
	    MaterialTestFor(GL4Data().luaStage, &SModelDrawerLuaStage::addOpaqueMaterialObject, CUnitDrawer::LuaObjectType);
	for (std::size_t i = 0; i < bins.GetNumBins(); ++i) {
		const auto& bin = bins.GetBin(i);
		if (bin.empty())
			continue;
		CModelDrawerHelper::BindModelTypeTexture(modelType, bins.GetBinKey(i));
		// The list is reused for each bin; without this, units set aside for an earlier bin would
		// be drawn again under this bin's texture.
		beingBuiltOpaque.clear();
		if (lists != nullptr) {
			ForListedUnits(*lists, modelType, i, kind, mask, luaMaterial, [vao](const CUnitPassLists::SEntry& e) {
				if ((e.marks & UNIT_PASS_BUILD_STAGES) != 0)
					beingBuiltOpaque.push_back(e.object);
				else
					AddListedInstance(*vao, e);
			});
		}
		// Runs only without lists: the first test in the condition ends the loop at once when
		// ForListedUnits has already handled the bin, so no unit is added twice.
		for (std::size_t k = 0; lists == nullptr && k < bin.size(); ++k) {
			PrefetchAhead(bin, k);
			const CUnit* unit = bin[k];
			if (!ShouldDrawOpaqueUnit(unit, mask))
				continue;
			if (ShowsBuildStages(unit))
				beingBuiltOpaque.push_back(unit);
			else
				AddUnitInstance(*vao, unit);
		}
		model_vao_gl::Submit(*vao, GL_TRIANGLES, false);
		for (const CUnit* unit : beingBuiltOpaque)
			DrawUnitModelBeingBuiltOpaque(unit, false);
	}
}

// Walks the bins like the opaque pass but sets nothing aside: a unit under construction goes in
// with the rest, unclipped. Ghosts come last with a binding of their own, which is why the bins
// are drawn in an inner scope that has released its binding by then.
void CUnitDrawerGL4::DrawAlphaObjects(int modelType, bool drawReflection, bool drawRefraction) const
{
	S3DModelVAO* vao = ModelVAOOrNull();
	if (vao == nullptr)
		return;
	const auto& bins = GL4Data().GetTypeContainer(modelType);
	const std::uint8_t mask = AlphaMask(drawReflection, drawRefraction);
	{
		const CScopedVAOBind bind(vao);
		// Lists serve the plain alpha mask only; with another mask each unit is tested by
		// ShouldDrawAlphaUnit.
		const CUnitPassLists* lists = ListsFor((mask == DRAW_FLAG_ALPHA) ? int(MODEL_PASS_ALPHA) : -1);
		const auto luaMaterial = MaterialTestFor(GL4Data().luaStage, &SModelDrawerLuaStage::addAlphaMaterialObject,
		                                         CUnitDrawer::LuaObjectType);
		modelDrawerState->SetColorMultiplier(1.0f, 1.0f, 1.0f, 0.6f);
		modelDrawerState->SetTeamColor(0, IModelDrawerState::alphaValues.x);
		for (std::size_t i = 0; i < bins.GetNumBins(); ++i) {
			const auto& bin = bins.GetBin(i);
			if (bin.empty())
				continue;
			CModelDrawerHelper::BindModelTypeTexture(modelType, bins.GetBinKey(i));
			// unlike the legacy path, no sight test: the draw flags alone decide
			if (lists != nullptr) {
				ForListedUnits(*lists, modelType, i, MODEL_PASS_ALPHA, mask, luaMaterial,
				               [vao](const CUnitPassLists::SEntry& e) { AddListedInstance(*vao, e); });
			}
			for (std::size_t k = 0; lists == nullptr && k < bin.size(); ++k) {
				PrefetchAhead(bin, k);
				if (ShouldDrawAlphaUnit(bin[k], mask))
					AddUnitInstance(*vao, bin[k]);
			}
			model_vao_gl::Submit(*vao, GL_TRIANGLES, false);
		}
	}
	if (!GL4Data().GetViewer().fullView)
		DrawGhostedBuildings(modelType);
}

// Splits each bin as the opaque pass does, whole units first and those showing build stages after
// them. The shadow texture is unbound at the end of each bin that was not empty, after the staged
// units, which still need it.
void CUnitDrawerGL4::DrawObjectsShadow(int modelType) const
{
	S3DModelVAO* vao = ModelVAOOrNull();
	if (vao == nullptr)
		return;
	const auto& bins = GL4Data().GetTypeContainer(modelType);
	const CScopedVAOBind bind(vao);
	const CUnitPassLists* lists = ListsFor(MODEL_PASS_SHADOW);
	const auto luaMaterial =
	    MaterialTestFor(GL4Data().luaStage, &SModelDrawerLuaStage::addShadowMaterialObject, CUnitDrawer::LuaObjectType);
	for (std::size_t i = 0; i < bins.GetNumBins(); ++i) {
		const auto& bin = bins.GetBin(i);
		if (bin.empty())
			continue;
		CModelDrawerHelper::BindModelTypeTexture(modelType, bins.GetBinKey(i));
		beingBuiltShadow.clear();
		if (lists != nullptr) {
			ForListedUnits(*lists, modelType, i, MODEL_PASS_SHADOW, DRAW_FLAG_SHADOW_OPAQUE, luaMaterial,
			               [vao](const CUnitPassLists::SEntry& e) {
				               if ((e.marks & UNIT_PASS_BUILD_STAGES) != 0)
					               beingBuiltShadow.push_back(e.object);
				               else
					               AddListedInstance(*vao, e);
			               });
		}
		for (std::size_t k = 0; lists == nullptr && k < bin.size(); ++k) {
			PrefetchAhead(bin, k);
			const CUnit* unit = bin[k];
			if (!ShouldDrawUnitShadow(unit))
				continue;
			if (ShowsBuildStages(unit))
				beingBuiltShadow.push_back(unit);
			else
				AddUnitInstance(*vao, unit);
		}
		model_vao_gl::Submit(*vao, GL_TRIANGLES, false);
		for (const CUnit* unit : beingBuiltShadow)
			DrawUnitModelBeingBuiltShadow(unit, false);
		CModelDrawerHelper::Of(modelType).UnbindShadowTex();
	}
}

// Draws up to three layers, wire, flat colour and filled model, each cut by its own clip planes;
// the wire is drawn in any case, the other two only when the stages ask for them. The caller must
// have bound the vertex array and the unit's texture.
void CUnitDrawerGL4::DrawUnitModelBeingBuiltOpaque(const CUnit* unit, bool noLuaCall) const
{
	(void)noLuaCall;
	S3DModelVAO* vao = ModelVAOOrNull();
	if (vao == nullptr)
		return;
	const SBuildStages s = GL4StagesOf(unit);
	const IModelDrawerState* state = modelDrawerState;
	// Saves the polygon mode and the fill offset with its enable flag, which SubmitWire and the
	// fill stage change. The clip plane flags are not in this attribute group, so they are
	// switched off by hand below.
	glPushAttrib(GL_POLYGON_BIT);
	glEnable(GL_CLIP_PLANE0);
	glEnable(GL_CLIP_PLANE1);

	state->SetNanoColor(s.wireColor);
	state->SetClipPlane(0, PlaneOf(s.wire.upper));
	state->SetClipPlane(1, PlaneOf(s.wire.lower));
	SubmitWire(*vao, unit);

	if (s.drawFlat) {
		state->SetNanoColor(s.flatColor);
		state->SetClipPlane(0, PlaneOf(s.flat.upper));
		state->SetClipPlane(1, PlaneOf(s.flat.lower));
		model_vao_gl::SubmitImmediately(*vao, unit, GL_TRIANGLES, false);
	}
	// The filled model is cut by the upper plane alone, so the lower one is opened and switched
	// off before it; the flat stage's lower plane would otherwise still cut here.
	state->SetClipPlane(1, PassAllPlane);
	glDisable(GL_CLIP_PLANE1);

	if (s.drawFill) {
		// Pushes the filled surface slightly deeper, so that it does not fight in depth with the
		// wire and flat layers, which use the same triangles.
		glPolygonOffset(1.0f, 1.0f);
		glEnable(GL_POLYGON_OFFSET_FILL);
		state->SetNanoColor(BuildStageDoneColor);
		state->SetClipPlane(0, PlaneOf(s.fill.upper));
		model_vao_gl::SubmitImmediately(*vao, unit, GL_TRIANGLES, false);
		glDisable(GL_POLYGON_OFFSET_FILL);
	}

	state->SetNanoColor(BuildStageDoneColor);
	state->SetClipPlane(0, PassAllPlane);
	glDisable(GL_CLIP_PLANE0);
	glPopAttrib();
}

// The planes are set as uniforms on the shadow program itself, not through the drawer state, and
// no nano colour is set. Program and vertex array are both tested before any GL state changes, so
// the early return leaves nothing to undo.
void CUnitDrawerGL4::DrawUnitModelBeingBuiltShadow(const CUnit* unit, bool noLuaCall) const
{
	(void)noLuaCall;
	S3DModelVAO* vao = ModelVAOOrNull();
	Shader::IProgramObject* po = shadowHandler.GetShadowGenProg(CShadowHandler::SHADOWGEN_PROGRAM_MODEL_GL4);
	if (vao == nullptr || po == nullptr)
		return;
	const SBuildStages s = GL4StagesOf(unit);
	const auto setPlanes = [po](const float4& upper, const float4& lower) {
		po->SetUniform("clipPlane0", upper.x, upper.y, upper.z, upper.w);
		po->SetUniform("clipPlane1", lower.x, lower.y, lower.z, lower.w);
	};
	glPushAttrib(GL_POLYGON_BIT);
	glEnable(GL_CLIP_PLANE0);
	glEnable(GL_CLIP_PLANE1);

	setPlanes(PlaneOf(s.wire.upper), PlaneOf(s.wire.lower));
	SubmitWire(*vao, unit);
	if (s.drawFlat) {
		setPlanes(PlaneOf(s.flat.upper), PlaneOf(s.flat.lower));
		model_vao_gl::SubmitImmediately(*vao, unit, GL_TRIANGLES, false);
	}
	// Uniform values outlive the draw, so both planes are opened again here; a later draw with
	// this program could otherwise be cut at this unit's planes.
	setPlanes(PassAllPlane, PassAllPlane);
	glDisable(GL_CLIP_PLANE1);
	glDisable(GL_CLIP_PLANE0);

	// the shadow of the finished part is never clipped
	if (s.drawFill)
		model_vao_gl::SubmitImmediately(*vao, unit, GL_TRIANGLES, false);
	glPopAttrib();
}

// Translating first and rotating second makes the model turn about its own origin before it is
// moved to t.pos. The other order would swing it around the world's origin.
CMatrix44f CUnitDrawerGL4::TempUnitMatrix(const CUnitDrawerData::TempDrawUnit& t)
{
	CMatrix44f m;
	m.Translate(t.pos);
	// negated: RotateY turns x towards +z, the legacy path's rotation towards -z
	m.RotateY(-t.rotation);
	return m;
}

// Shared by opaque and alpha temporary units, which differ only in alpha. The caller must have set
// STATIC_MATMODE and bound the vertex array, as both Aux passes do. Each unit is submitted at
// once, because the next one replaces the matrix and team colour.
void CUnitDrawerGL4::DrawTempUnitGL4(CUnitDrawerData::TempDrawUnit& t, float alpha) const
{
	const S3DModel* model = GL4TempUnitModel(t);
	S3DModelVAO* vao = ModelVAOOrNull();
	if (model == nullptr || vao == nullptr)
		return;
	CModelDrawerHelper::BindModelTypeTexture(model->modelType, model->textureType);
	modelDrawerState->SetTeamColor(t.team, alpha);
	modelDrawerState->SetStaticModelMatrix(TempUnitMatrix(t));
	model_vao_gl::SubmitImmediately(*vao, model, static_cast<std::uint32_t>(t.team), GL_TRIANGLES, false);
}

void CUnitDrawerGL4::DrawOpaqueAIUnit(CUnitDrawerData::TempDrawUnit& t) const
{
	DrawTempUnitGL4(t, 1.0f);
}

void CUnitDrawerGL4::DrawAlphaAIUnit(CUnitDrawerData::TempDrawUnit& t) const
{
	DrawTempUnitGL4(t, IModelDrawerState::alphaValues.x);
}

void CUnitDrawerGL4::DrawOpaqueObjectsAux(int modelType) const
{
	auto& list = GetDrawerData()->savedData.tempOpaqueUnits[static_cast<std::size_t>(modelType)];
	if (list.empty() || ModelVAOOrNull() == nullptr)
		return;
	const CScopedVAOBind bind(ModelVAOOrNull());
	const ShaderMatrixModes previous = modelDrawerState->SetMatrixMode(STATIC_MATMODE);
	for (CUnitDrawerData::TempDrawUnit& t : list) {
		// A fixed radius of 100 stands for the model's own, so no model has to be loaded just to
		// find that the unit is out of view.
		if (SphereInCameraView(modelDrawerData->cameraSlots, 0, t.pos, 100.0f))
			DrawOpaqueAIUnit(t);
	}
	modelDrawerState->SetMatrixMode(previous);
}

void CUnitDrawerGL4::DrawAlphaObjectsAux(int modelType) const
{
	auto& list = GetDrawerData()->savedData.tempAlphaUnits[static_cast<std::size_t>(modelType)];
	if (list.empty() || ModelVAOOrNull() == nullptr)
		return;
	const CScopedVAOBind bind(ModelVAOOrNull());
	const ShaderMatrixModes previous = modelDrawerState->SetMatrixMode(STATIC_MATMODE);
	for (CUnitDrawerData::TempDrawUnit& t : list) {
		if (SphereInCameraView(modelDrawerData->cameraSlots, 0, t.pos, 100.0f))
			DrawAlphaAIUnit(t);
	}
	modelDrawerState->SetMatrixMode(previous);
}

// Draws the viewer's ghosts in up to three groups: dead ones, live ones, and live ones with the
// LOS_CONTRADAR bit. Colour multiplier and alpha hold for a whole submission, so the ghosts are
// collected first and a group's state is set just before it goes out.
void CUnitDrawerGL4::DrawGhostedBuildings(int modelType) const
{
	S3DModelVAO* vao = ModelVAOOrNull();
	if (vao == nullptr)
		return;
	// Kept between calls to reuse their memory, so each map holds an earlier call's ghosts,
	// perhaps of another model type, until it is cleared below. The method must therefore not run
	// on two threads at once.
	static GhostsByTex byTex;
	static GhostsByTex byTexNormal;
	static GhostsByTex byTexContradar;
	const float4& alpha = IModelDrawerState::alphaValues;
	const std::size_t type = static_cast<std::size_t>(modelType);
	const CScopedVAOBind bind(vao);
	const ShaderMatrixModes previous = modelDrawerState->SetMatrixMode(ARRAY_MATMODE);

	ClearGhostLists(byTex);
	bool anyDead = false;
	if (const auto* dead = GL4ViewerLists(GL4Data().savedData.deadGhostBuildings); dead != nullptr) {
		for (GhostSolidObject* ghost : (*dead)[type]) {
			const S3DModel* m = ghost->GetModel();
			if (m == nullptr || !SphereInCameraView(modelDrawerData->cameraSlots, 0, ghost->pos, m->radius))
				continue;
			const std::uint64_t slot = ghost->worldTransformAlloc.GetOffset();
			if (slot >= S3DModelVAO::NoOffset)
				continue;
			byTex[m->textureType].push_back({m, static_cast<std::uint32_t>(slot), ghost->paletteIndex});
			anyDead = true;
		}
	}
	if (anyDead) {
		modelDrawerState->SetColorMultiplier(0.6f, 0.6f, 0.6f, alpha.y);
		modelDrawerState->SetTeamColor(0, alpha.y);
		SubmitGhosts(*vao, modelType, byTex);
	}

	ClearGhostLists(byTexNormal);
	ClearGhostLists(byTexContradar);
	bool anyNormal = false;
	bool anyContradar = false;
	const int a = GL4Data().GetViewer().allyTeam;
	if (const auto* live = GL4ViewerLists(GL4Data().savedData.liveGhostBuildings); live != nullptr) {
		for (const CUnitDrawerData::LiveGhostBuilding& g : (*live)[type]) {
			const CUnit* u = g.unit;
			if (u->model == nullptr || !SphereInCameraView(modelDrawerData->cameraSlots, 0, u->pos, u->model->radius))
				continue;
			const S3DModel* m = CUnitDrawerData::GetUnitModel(u);
			// The live list is sorted by the type of the unit's own model, but the one drawn can
			// be its decoy's. A model of another type is passed over, as SubmitGhosts binds
			// textures for this modelType.
			if (m == nullptr || std::clamp(m->modelType, 0, 2) != modelType)
				continue;
			const std::uint64_t slot = GL4Data().GetLiveGhostTransformAlloc(u).GetOffset();
			if (slot >= S3DModelVAO::NoOffset)
				continue;
			const bool tracked = (u->losStatus[static_cast<std::size_t>(a)] & CUnit::LOS_CONTRADAR) != 0;
			(tracked ? byTexContradar : byTexNormal)[m->textureType].push_back(
			    {m, static_cast<std::uint32_t>(slot), g.paletteIndex});
			(tracked ? anyContradar : anyNormal) = true;
		}
	}
	if (anyNormal) {
		modelDrawerState->SetColorMultiplier(0.6f, 0.6f, 0.6f, alpha.y);
		modelDrawerState->SetTeamColor(0, alpha.y);
		SubmitGhosts(*vao, modelType, byTexNormal);
	}
	if (anyContradar) {
		modelDrawerState->SetColorMultiplier(0.9f, 0.9f, 0.9f, alpha.z);
		modelDrawerState->SetTeamColor(0, alpha.z);
		SubmitGhosts(*vao, modelType, byTexContradar);
	}
	modelDrawerState->SetColorMultiplier(1.0f, 1.0f, 1.0f, alpha.x);
	modelDrawerState->SetMatrixMode(previous);
}

// Draws icons as faint models, one at a time because each needs its own static matrix. After the
// first test there is no return: icons that can't be drawn are skipped with continue, so the
// modes, binding and depth test set here are always put back.
void CUnitDrawerGL4::DrawBuildIcons(const std::vector<SBuildIconView>& icons) const
{
	S3DModelVAO* vao = ModelVAOOrNull();
	if (icons.empty() || vao == nullptr)
		return;
	const IModelDrawerState* state = modelDrawerState;
	glEnable(GL_DEPTH_TEST);
	state->SetupAlphaDrawing(false);
	const ShaderMatrixModes prevMatrix = state->SetMatrixMode(STATIC_MATMODE);
	const ShaderShadingModes prevShading = state->SetShadingMode(SKIP_SHADING);
	state->SetTeamColor(0, 1.0f);
	state->SetColorMultiplier(0.9f, 0.9f, 0.9f, 0.3f);
	model_vao_gl::Bind(*vao);
	int lastModelType = -1;
	int lastTextureType = -1;
	for (const SBuildIconView& icon : icons) {
		// Build commands carry the unit type's id negated: command -42 means type 42. Zero and
		// positive commands give no type, and the icon is skipped.
		const UnitDef* def =
		    (icon.cmdId < 0 && unitDefHandler != nullptr) ? unitDefHandler->GetUnitDefByID(-icon.cmdId) : nullptr;
		const S3DModel* model = (def != nullptr) ? def->LoadModel() : nullptr;
		if (model == nullptr || !SphereInCameraView(modelDrawerData->cameraSlots, 0, icon.pos, model->radius))
			continue;
		CMatrix44f m;
		m.Translate(icon.pos);
		// Facing counts quarter turns and the constant turns degrees into radians: facing 1 gives
		// -1.5708 and facing 2 gives -3.1416. The sign is flipped as in TempUnitMatrix.
		m.RotateY(-static_cast<float>(icon.facing) * 0.017453292f * 90.0f);
		state->SetStaticModelMatrix(m);
		// Render state changes only when the model or texture type does, and the old state is
		// popped before the new one is pushed, so at most one is open. Two icons of type 0 with
		// one texture, then one of type 1, give push 0, pop 0, push 1.
		if (model->modelType != lastModelType || model->textureType != lastTextureType) {
			if (lastModelType >= 0)
				CModelDrawerHelper::PopModelRenderState(lastModelType);
			lastTextureType = model->textureType;
			CModelDrawerHelper::PushModelRenderState(model->modelType);
			CModelDrawerHelper::BindModelTypeTexture(model->modelType, model->textureType);
			lastModelType = model->modelType;
		}
		model_vao_gl::SubmitImmediately(*vao, model, static_cast<std::uint32_t>(icon.team), GL_TRIANGLES, false);
	}
	// Closes the last state pushed in the loop. The value is still -1 when no icon was drawn, and
	// then there is nothing to pop.
	if (lastModelType >= 0)
		CModelDrawerHelper::PopModelRenderState(lastModelType);
	state->SetColorMultiplier(1.0f, 1.0f, 1.0f, 1.0f);
	state->SetMatrixMode(prevMatrix);
	state->SetShadingMode(prevShading);
	model_vao_gl::Unbind(*vao);
	state->ResetAlphaDrawing(false);
	glDisable(GL_DEPTH_TEST);
}
