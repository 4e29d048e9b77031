/*
 * Draws the map's features with one of two drawers: the legacy one issues a draw per feature, the
 * GL4 one gathers the instances of a texture bin and submits them together. InitStatic creates the
 * shared drawer data, the hooks into it and both drawers, and KillStatic takes them down. A pass
 * turns its arguments into a draw-flag mask, walks the bins of one model type and asks the
 * ShouldDraw tests about each feature. Where the frame's prepared lists hold, the GL4 drawer reads
 * those instead and repeats only the tests whose answers may have changed.
 */
#include "Rendering/Features/FeatureDrawer.h"

#include "LuaHosting/EventHandler.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/ModelsGL/ModelDrawGL.h"
#include "Rendering/ModelsGL/3DModelVAOGL.h"
#include "Sim/Models/3DModelVAO.h"
#include "Sim/Models/LocalModel.h"
#include "Sim/World/GlobalSynced.h"
#include "Rendering/Units/ObjectDrawSwitches.h"
#include "Sim/Features/Feature.h"
#include "System/InstalledHooks.h"

#include <cstddef>
#include <vector>

namespace {
const CFeatureDrawerData& Data()
{
	// Dereferenced without a check, so callers have to run between InitStatic and KillStatic. The
	// hook functions below test the pointer themselves because they can be called without drawer
	// data.
	return *CFeatureDrawer::GetDrawerData();
}

/// Where the transform uploader finds a feature's slots: the drawer data keeps them.
const ScopedTransformMemAlloc& FeatureTransformAlloc(const CSolidObject* obj)
{
	const CFeatureDrawerData* data = CFeatureDrawer::GetDrawerData();
	return (data != nullptr) ? data->GetObjectTransformAlloc(static_cast<const CFeature*>(obj))
	                         : ScopedTransformMemAlloc::Dummy();
}

SObjectDrawSwitches* FeatureSwitchesOf(int featureID)
{
	CFeatureDrawerData* data = CFeatureDrawer::GetDrawerData();
	// Returns a pointer into the drawer data, so the caller can change the switches in place. A
	// negative id or absent data gives null.
	return (data != nullptr && featureID >= 0) ? &data->SwitchesOf(featureID) : nullptr;
}

std::uint8_t FeatureDrawFlagOf(int featureID)
{
	const CFeatureDrawerData* data = CFeatureDrawer::GetDrawerData();
	return (data != nullptr) ? data->GetRecordByID(featureID).drawFlag : std::uint8_t(DRAW_FLAG_NONE);
}

std::uint8_t PassMask(bool drawReflection, bool drawRefraction, std::uint8_t plain)
{
	// A bool multiplies as 0 or 1, so a reflection pass yields only the reflection bit, and both
	// arguments together yield both bits. With neither set the mask is 0 and the plain pass's own
	// bit is used.
	const int mask = DRAW_FLAG_REFLECTION * drawReflection + DRAW_FLAG_REFRACTION * drawRefraction;
	return static_cast<std::uint8_t>(mask != 0 ? mask : plain);
}

/// The pass's own bit: reflection and refraction have theirs, the plain passes theirs.
bool HasPassBit(std::uint8_t drawFlag, std::uint8_t thisPassMask)
{
	return (drawFlag & thisPassMask) != 0;
}
} // namespace

void CFeatureDrawer::InitStatic(const SModelDrawerLuaStage& luaStage, const SModelDrawerView& view)
{
	// Without a Lua callback for it, deferred drawing counts as not allowed.
	CModelDrawerConcept::InitStatic(luaStage.deferredDrawingAllowed != nullptr && luaStage.deferredDrawingAllowed(), view);
	ResetFamilyStatics();
	modelDrawerData = std::make_unique<CFeatureDrawerData>(mtModelDrawer);
	modelDrawerData->luaStage = luaStage;
	modelDrawerData->cameraSlots = view.cameraSlots;
	// The lookup and the hooks go in once the drawer data they read has been made.
	TransformsUploader::featureAllocLookup = &FeatureTransformAlloc;
	InstallHooks(SFeatureDrawSwitchHooks{{&FeatureSwitchesOf, &FeatureDrawFlagOf}});
	// An existing drawer is kept, so a repeated call does not replace it.
	if (modelDrawers[MODEL_DRAWER_GLSL] == nullptr) {
		modelDrawers[MODEL_DRAWER_GLSL] = std::make_unique<CFeatureDrawerGLSL>();
		modelDrawers[MODEL_DRAWER_GLSL]->drawerType = MODEL_DRAWER_GLSL;
	}
	if (modelDrawers[MODEL_DRAWER_GL4] == nullptr) {
		modelDrawers[MODEL_DRAWER_GL4] = std::make_unique<CFeatureDrawerGL4>();
		modelDrawers[MODEL_DRAWER_GL4]->drawerType = MODEL_DRAWER_GL4;
	}
}

void CFeatureDrawer::KillStatic(bool reload)
{
	// The hooks are withdrawn first, so that nothing reaches the drawer data through them while it
	// is being destroyed.
	TransformsUploader::featureAllocLookup = nullptr;
	InstallHooks(SFeatureDrawSwitchHooks{});
	for (auto& drawer : modelDrawers)
		drawer.reset();
	CModelDrawerConcept::KillStatic(reload);
	modelDrawerData.reset();
	modelDrawer = nullptr;
	modelDrawerState = nullptr;
	implStack.clear();
}

namespace {
/// The Lua material drawer's queueing test of a pass; false (drawn here) without it.
bool QueuedForLuaMaterial(bool (*add)(const CSolidObject*, int), const CFeature* f)
{
	return add != nullptr && add(f, CFeatureDrawer::LuaObjectType);
}
} // namespace

// The order of the tests matters. Offering the feature to the Lua material drawer can queue it
// there, so that happens only once the flags show that it belongs to this pass. A queued feature
// must not be drawn here as well.
bool CFeatureDrawer::ShouldDrawOpaqueFeature(const CFeature* f, std::uint8_t thisPassMask)
{
	const std::uint8_t flag = Data().GetDrawFlag(f);
	if ((flag & DRAW_FLAG_ALPHA) != 0 || !HasPassBit(flag, thisPassMask))
		return false;
	if (QueuedForLuaMaterial(Data().luaStage.addOpaqueMaterialObject, f))
		return false;
	// Every bit of the pass has to be allowed: a mask of reflection and refraction fails if Lua
	// has cleared either one, although one matching draw flag was enough above.
	return (Data().GetSwitches(f).engineDrawMask & thisPassMask) == thisPassMask;
}

// The mirror of the opaque test: a feature flagged opaque is refused, and the rest is offered to
// Lua's alpha materials.
bool CFeatureDrawer::ShouldDrawAlphaFeature(const CFeature* f, std::uint8_t thisPassMask)
{
	const std::uint8_t flag = Data().GetDrawFlag(f);
	if ((flag & DRAW_FLAG_OPAQUE) != 0 || !HasPassBit(flag, thisPassMask))
		return false;
	if (QueuedForLuaMaterial(Data().luaStage.addAlphaMaterialObject, f))
		return false;
	return (Data().GetSwitches(f).engineDrawMask & thisPassMask) == thisPassMask;
}

bool CFeatureDrawer::ShouldDrawFeatureShadow(const CFeature* f)
{
	// Either kind of shadow caster passes the flag test, but the engine mask is asked for the
	// opaque shadow bit alone, so that bit switches both kinds. The material test stands in the
	// middle because && then queues only real casters.
	return (Data().GetDrawFlag(f) & (DRAW_FLAG_SHADOW_OPAQUE | DRAW_FLAG_SHADOW_ALPHA)) != 0 &&
	       !QueuedForLuaMaterial(Data().luaStage.addShadowMaterialObject, f) &&
	       (Data().GetSwitches(f).engineDrawMask & DRAW_FLAG_SHADOW_OPAQUE) != 0;
}

void CFeatureDrawer::DrawOpaqueObjectsLua(bool deferredPass, bool drawReflection, bool drawRefraction) const
{
	eventHandler.DrawOpaqueFeaturesLua(deferredPass, drawReflection, drawRefraction);
}

void CFeatureDrawer::DrawAlphaObjectsLua(bool drawReflection, bool drawRefraction) const
{
	eventHandler.DrawAlphaFeaturesLua(drawReflection, drawRefraction);
}

void CFeatureDrawer::DrawShadowObjectsLua() const
{
	eventHandler.DrawShadowFeaturesLua();
}

void CFeatureDrawerLegacy::Update(const SFeatureDrawFrame& frame) const
{
	// A function-local static, so the timer is registered on the first call and later calls reuse
	// the hash.
	static const std::uint32_t timer = [] {
		CTimeProfiler::RegisterTimer("CFeatureDrawerBase::Update");
		return TimerNameHash("CFeatureDrawerBase::Update");
	}();
	const ScopedTimer scoped(timer);
	modelDrawerData->Update(frame);
}

void CFeatureDrawerLegacy::DrawFeatureTrans(const CFeature* f) const
{
	glPushMatrix();
	glMultMatrixf(Data().GetRecord(f).drawMatrix.m);
	// Lua is asked only when the feature's luaDraw switch is on, and a true result means that it
	// has replaced the engine's drawing of the model.
	if (!Data().GetSwitches(f).luaDraw || !eventHandler.DrawFeature(f))
		model_draw_gl::DrawLocalModel(f->localModel);
	glPopMatrix();
}

void CFeatureDrawerLegacy::DrawFeatureNoTrans(const CFeature* f, unsigned preList, unsigned postList, bool lodCall,
                                              bool noLuaCall) const
{
	(void)lodCall;
	// Zero is never a valid display list name, so it stands for no list. Both lists run even when
	// Lua draws the model between them.
	if (preList != 0)
		glCallList(preList);
	if (noLuaCall || !Data().GetSwitches(f).luaDraw || !eventHandler.DrawFeature(f)) {
		// A feature with Lua material levels of detail draws its current level, any other the
		// plain model.
		if (f->localModel.luaMaterialData.GetLODCount() > 0)
			model_draw_gl::DrawLocalModelLOD(f->localModel, f->localModel.luaMaterialData.GetCurrentLOD());
		else
			model_draw_gl::DrawLocalModel(f->localModel);
	}
	if (postList != 0)
		glCallList(postList);
}

void CFeatureDrawerLegacy::DrawFeatureTrans(const CFeature* f, unsigned preList, unsigned postList, bool lodCall,
                                            bool noLuaCall) const
{
	glPushMatrix();
	glMultMatrixf(Data().GetRecord(f).drawMatrix.m);
	// The lists and the Lua call run inside the pushed matrix, so they see the feature's own
	// space.
	DrawFeatureNoTrans(f, preList, postList, lodCall, noLuaCall);
	glPopMatrix();
}

void CFeatureDrawerLegacy::DrawOpaqueObjects(int modelType, bool drawReflection, bool drawRefraction) const
{
	const auto& bins = Data().GetTypeContainer(modelType);
	const std::uint8_t mask = PassMask(drawReflection, drawRefraction, DRAW_FLAG_OPAQUE);
	// A named object, so that it lives until the pass ends. A temporary would be gone before the
	// first feature is drawn.
	const CEventHandler::ObjectDrawPass luaPass(eventHandler.IsListened(EObjectDrawCallIn::Feature));
	for (std::size_t i = 0; i < bins.GetNumBins(); ++i) {
		// Features are binned by texture, so one bind serves the whole bin.
		CModelDrawerHelper::BindModelTypeTexture(modelType, bins.GetBinKey(i));
		for (const CFeature* f : bins.GetBin(i)) {
			if (!ShouldDrawOpaqueFeature(f, mask))
				continue;
			modelDrawerState->SetTeamColor(f->team, 1.0f);
			DrawFeatureTrans(f);
		}
	}
}

void CFeatureDrawerLegacy::DrawAlphaObjects(int modelType, bool drawReflection, bool drawRefraction) const
{
	const auto& bins = Data().GetTypeContainer(modelType);
	const std::uint8_t mask = PassMask(drawReflection, drawRefraction, DRAW_FLAG_ALPHA);
	const CEventHandler::ObjectDrawPass luaPass(eventHandler.IsListened(EObjectDrawCallIn::Feature));
	for (std::size_t i = 0; i < bins.GetNumBins(); ++i) {
		CModelDrawerHelper::BindModelTypeTexture(modelType, bins.GetBinKey(i));
		for (const CFeature* f : bins.GetBin(i)) {
			if (!ShouldDrawAlphaFeature(f, mask))
				continue;
			// Unlike the opaque pass, which uses an alpha of 1, each feature brings the alpha from
			// its record.
			modelDrawerState->SetTeamColor(f->team, Data().GetRecord(f).drawAlpha);
			DrawFeatureTrans(f);
		}
	}
}

void CFeatureDrawerLegacy::DrawObjectsShadow(int modelType) const
{
	const auto& bins = Data().GetTypeContainer(modelType);
	const CEventHandler::ObjectDrawPass luaPass(eventHandler.IsListened(EObjectDrawCallIn::Feature));
	for (std::size_t i = 0; i < bins.GetNumBins(); ++i) {
		CModelDrawerHelper::BindModelTypeTexture(modelType, bins.GetBinKey(i));
		for (const CFeature* f : bins.GetBin(i)) {
			if (ShouldDrawFeatureShadow(f))
				DrawFeatureTrans(f);
		}
		CModelDrawerHelper::Of(modelType).UnbindShadowTex();
	}
}

namespace {
S3DModelVAO* ModelVAOOrNull()
{
	// The instance is asked for only if it exists. On null the GL4 passes return without drawing.
	return S3DModelVAO::HasInstance() ? &S3DModelVAO::GetInstance() : nullptr;
}

/// A bin's features lie all over memory and their records in the drawer data's table by id:
/// the feature far ahead is asked for, and the record of a nearer one, whose id has come.
void PrefetchAhead(const std::vector<const CFeature*>& bin, std::size_t k)
{
	constexpr std::size_t Far = 32;
	constexpr std::size_t Near = 16;
	// At k = 20 the record of feature 36 is requested, and its id was itself requested at k = 4,
	// when 36 was 32 ahead. Reading an id that had not arrived would cause the very stall this
	// avoids. Both distances are checked against the bin's size, so the tail of a bin is simply
	// not prefetched.
	if (k + Far < bin.size()) {
		__builtin_prefetch(&bin[k + Far]->id);
		__builtin_prefetch(&bin[k + Far]->model);
	}
	if (k + Near < bin.size())
		Data().PrefetchRecord(bin[k + Near]->id);
}

/// The frame's lists when they hold and the pass has a kind of its own; else the pass walks its bins.
const CFeaturePassLists* ListsFor(int kind)
{
	// The frame number lets the drawer data tell whether its lists belong to this frame. Null
	// sends the caller to the bins.
	return (kind >= 0) ? Data().GetPassLists((gs != nullptr) ? gs->frameNum : 0) : nullptr;
}

/// What a pass reads of its kind's lists: the kind (-1 for none), the Lua material test it
/// asks of each listed feature, and Lua's engine mask, of which the shadow pass needs one bit
/// and the others every bit.
struct SListedPass {
	int kind = -1;
	bool (*luaMaterial)(const CSolidObject*, int) = nullptr;
	std::uint8_t engineMask = 0;
};

void AddInstance(S3DModelVAO& vao, const CFeaturePassLists::SEntry& e)
{
	// The entry already holds the index range, slots and team, so neither the feature nor its
	// model has to be read here.
	vao.EmplaceInstance(e.indxStart, e.indxCount, e.transformSlot, e.team, e.pieceCount, e.uniformSlot,
	                    e.bindPoseOffset);
}

/// The listed features of a bin the pass draws: what may change after the lists were made
/// (Lua's materials, which queue what they take, and Lua's engine mask) is tested here.
void SubmitListed(S3DModelVAO& vao, const CFeaturePassLists& lists, int modelType, std::size_t bin,
                  const SListedPass& pass)
{
	const bool all = pass.kind != int(MODEL_PASS_SHADOW);
	for (const CFeaturePassLists::SChunk& chunk : lists.ChunksOf(modelType, bin)) {
		const std::vector<CFeaturePassLists::SEntry>& list = chunk.lists[static_cast<std::size_t>(pass.kind)];
		for (std::size_t k = 0; k < list.size(); ++k) {
			constexpr std::size_t Ahead = 16;
			if (k + Ahead < list.size())
				Data().PrefetchRecord(list[k + Ahead].id);
			const CFeaturePassLists::SEntry& e = list[k];
			// Asked before the engine mask and the model mark, in the same order as the walk over
			// the bins, so Lua is offered the same features on either path.
			if (pass.luaMaterial != nullptr && pass.luaMaterial(e.object, CFeatureDrawer::LuaObjectType))
				continue;
			const std::uint8_t m = Data().GetRecordByID(e.id).switches.engineDrawMask;
			// The shadow pass skips an entry when its one bit is missing, the other passes when
			// any bit of theirs is. Entries without a model have nothing to submit and are skipped
			// too.
			if ((all ? (m & pass.engineMask) != pass.engineMask : (m & pass.engineMask) == 0) ||
			    (e.marks & MODEL_PASS_HAS_MODEL) == 0)
				continue;
			AddInstance(vao, e);
		}
	}
}

/// One submission per non-empty bin of the features `test` passes, or of the pass's listed
/// features while the frame's lists hold; a bin whose features all fail still has its
/// textures bound.
template <typename Test>
void SubmitBins(S3DModelVAO& vao, int modelType, bool shadowPass, const SListedPass& pass, Test&& test)
{
	const auto& bins = Data().GetTypeContainer(modelType);
	const CFeaturePassLists* lists = ListsFor(pass.kind);
	model_vao_gl::Bind(vao);
	for (std::size_t i = 0; i < bins.GetNumBins(); ++i) {
		// The bin's index also selects its chunks in the frame's lists, so lists and bins have to
		// share the same order.
		const auto& bin = bins.GetBin(i);
		if (bin.empty())
			continue;
		if (shadowPass)
			CModelDrawerHelper::Of(modelType).BindShadowTex(bins.GetBinKey(i));
		else
			CModelDrawerHelper::BindModelTypeTexture(modelType, bins.GetBinKey(i));
		if (lists != nullptr)
			SubmitListed(vao, *lists, modelType, i, pass);
		// The loop does not start when lists exist, so a bin is filled from one source or the
		// other and no feature is added twice.
		for (std::size_t k = 0; lists == nullptr && k < bin.size(); ++k) {
			PrefetchAhead(bin, k);
			const CFeature* f = bin[k];
			// The test comes before the model check because it may queue the feature for Lua,
			// which has to happen with or without a model.
			if (!test(f) || f->model == nullptr)
				continue;
			// the slots come from the feature's record, set when it was listed
			const S3DModel* m = f->model;
			const auto [transformSlot, uniformSlot] = Data().GetListedSlots(f);
			vao.EmplaceInstance(static_cast<std::uint32_t>(m->indxStart), static_cast<std::uint32_t>(m->indxCount),
			                    transformSlot, static_cast<std::uint32_t>(f->team),
			                    static_cast<std::uint32_t>(m->numPieces), uniformSlot, m->transformsOffset);
		}
		// The instances gathered so far use the textures bound above, so they have to be submitted
		// before the next bin binds its own.
		model_vao_gl::Submit(vao, GL_TRIANGLES, false);
		if (shadowPass)
			CModelDrawerHelper::Of(modelType).UnbindShadowTex();
	}
	model_vao_gl::Unbind(vao);
}
} // namespace

void CFeatureDrawerGL4::DrawOpaqueObjects(int modelType, bool drawReflection, bool drawRefraction) const
{
	S3DModelVAO* vao = ModelVAOOrNull();
	if (vao == nullptr)
		return;
	const std::uint8_t mask = PassMask(drawReflection, drawRefraction, DRAW_FLAG_OPAQUE);
	// Set once for the pass: the team of each feature travels with its instance instead.
	modelDrawerState->SetTeamColor(0, 1.0f);
	modelDrawerState->SetColorMultiplier(1.0f, 1.0f, 1.0f, 1.0f);
	// The plain and the reflection pass have lists of their own. Refraction, or both bits at once,
	// gives -1 and walks the bins.
	const int kind = (mask == DRAW_FLAG_OPAQUE)       ? int(MODEL_PASS_OPAQUE)
	                 : (mask == DRAW_FLAG_REFLECTION) ? int(MODEL_PASS_REFLECTION)
	                                                  : -1;
	const SListedPass pass{
	    kind, MaterialTestFor(Data().luaStage, &SModelDrawerLuaStage::addOpaqueMaterialObject, LuaObjectType), mask};
	// The test given here serves the walk over the bins, while `pass` carries the same material
	// test and mask for the listed features. A change to one has to be made to the other.
	SubmitBins(*vao, modelType, false, pass, [mask](const CFeature* f) { return ShouldDrawOpaqueFeature(f, mask); });
}

void CFeatureDrawerGL4::DrawAlphaObjects(int modelType, bool drawReflection, bool drawRefraction) const
{
	S3DModelVAO* vao = ModelVAOOrNull();
	if (vao == nullptr)
		return;
	const std::uint8_t mask = PassMask(drawReflection, drawRefraction, DRAW_FLAG_ALPHA);
	// One alpha applies to the whole pass, where the legacy drawer sets the alpha of each
	// feature's record.
	modelDrawerState->SetTeamColor(0, IModelDrawerState::alphaValues.x);
	modelDrawerState->SetColorMultiplier(1.0f, 1.0f, 1.0f, 1.0f);
	const SListedPass pass{
	    (mask == DRAW_FLAG_ALPHA) ? int(MODEL_PASS_ALPHA) : -1,
	    MaterialTestFor(Data().luaStage, &SModelDrawerLuaStage::addAlphaMaterialObject, LuaObjectType), mask};
	SubmitBins(*vao, modelType, false, pass, [mask](const CFeature* f) { return ShouldDrawAlphaFeature(f, mask); });
}

void CFeatureDrawerGL4::DrawObjectsShadow(int modelType) const
{
	S3DModelVAO* vao = ModelVAOOrNull();
	if (vao == nullptr)
		return;
	// The mask is the single bit that ShouldDrawFeatureShadow also checks, so listed and walked
	// features obey the same switch.
	const SListedPass pass{
	    int(MODEL_PASS_SHADOW),
	    MaterialTestFor(Data().luaStage, &SModelDrawerLuaStage::addShadowMaterialObject, LuaObjectType),
	    DRAW_FLAG_SHADOW_OPAQUE};
	SubmitBins(*vao, modelType, true, pass, [](const CFeature* f) { return ShouldDrawFeatureShadow(f); });
}
