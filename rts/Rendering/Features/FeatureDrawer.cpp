#include "Rendering/Features/FeatureDrawer.h"

#include "Lua/EventHandler.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/Models/LocalModel.h"
#include "Sim/Features/Feature.h"

namespace {
const CFeatureDrawerData& Data()
{
	return *CFeatureDrawer::GetDrawerData();
}

std::uint8_t PassMask(bool drawReflection, bool drawRefraction, std::uint8_t plain)
{
	const int mask = DRAW_FLAG_REFLECTION * drawReflection + DRAW_FLAG_REFRACTION * drawRefraction;
	return static_cast<std::uint8_t>(mask != 0 ? mask : plain);
}

/// The pass's own bit: reflection and refraction have theirs, the plain passes theirs.
bool HasPassBit(std::uint8_t drawFlag, std::uint8_t thisPassMask)
{
	return (drawFlag & thisPassMask) != 0;
}
} // namespace

void CFeatureDrawer::InitStatic()
{
	CModelDrawerConcept::InitStatic();
	ResetFamilyStatics();
	modelDrawerData = std::make_unique<CFeatureDrawerData>(mtModelDrawer);
	// the modern path's state does not exist yet: the legacy path draws alone
	if (modelDrawers[MODEL_DRAWER_GLSL] == nullptr) {
		modelDrawers[MODEL_DRAWER_GLSL] = std::make_unique<CFeatureDrawerGLSL>();
		modelDrawers[MODEL_DRAWER_GLSL]->drawerType = MODEL_DRAWER_GLSL;
	}
}

void CFeatureDrawer::KillStatic(bool reload)
{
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

bool CFeatureDrawer::ShouldDrawOpaqueFeature(const CFeature* f, std::uint8_t thisPassMask)
{
	const std::uint8_t flag = Data().GetDrawFlag(f);
	if ((flag & DRAW_FLAG_ALPHA) != 0 || !HasPassBit(flag, thisPassMask))
		return false;
	if (QueuedForLuaMaterial(InstalledHooks<SModelDrawerLuaStageHooks>().addOpaqueMaterialObject, f))
		return false;
	return (f->engineDrawMask & thisPassMask) == thisPassMask;
}

bool CFeatureDrawer::ShouldDrawAlphaFeature(const CFeature* f, std::uint8_t thisPassMask)
{
	const std::uint8_t flag = Data().GetDrawFlag(f);
	if ((flag & DRAW_FLAG_OPAQUE) != 0 || !HasPassBit(flag, thisPassMask))
		return false;
	if (QueuedForLuaMaterial(InstalledHooks<SModelDrawerLuaStageHooks>().addAlphaMaterialObject, f))
		return false;
	return (f->engineDrawMask & thisPassMask) == thisPassMask;
}

bool CFeatureDrawer::ShouldDrawFeatureShadow(const CFeature* f)
{
	return (Data().GetDrawFlag(f) & (DRAW_FLAG_SHADOW_OPAQUE | DRAW_FLAG_SHADOW_ALPHA)) != 0 &&
	       !QueuedForLuaMaterial(InstalledHooks<SModelDrawerLuaStageHooks>().addShadowMaterialObject, f) &&
	       (f->engineDrawMask & DRAW_FLAG_SHADOW_OPAQUE) != 0;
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
	if (!f->luaDraw || !eventHandler.DrawFeature(f))
		f->localModel.DrawPieces();
	glPopMatrix();
}

void CFeatureDrawerLegacy::DrawFeatureNoTrans(const CFeature* f, unsigned preList, unsigned postList, bool lodCall,
                                              bool noLuaCall) const
{
	(void)lodCall;
	if (preList != 0)
		glCallList(preList);
	if (noLuaCall || !f->luaDraw || !eventHandler.DrawFeature(f)) {
		if (f->localModel.luaMaterialData.GetLODCount() > 0)
			f->localModel.DrawPiecesLOD(f->localModel.luaMaterialData.GetCurrentLOD());
		else
			f->localModel.DrawPieces();
	}
	if (postList != 0)
		glCallList(postList);
}

void CFeatureDrawerLegacy::DrawFeatureTrans(const CFeature* f, unsigned preList, unsigned postList, bool lodCall,
                                            bool noLuaCall) const
{
	glPushMatrix();
	glMultMatrixf(Data().GetRecord(f).drawMatrix.m);
	DrawFeatureNoTrans(f, preList, postList, lodCall, noLuaCall);
	glPopMatrix();
}

void CFeatureDrawerLegacy::DrawOpaqueObjects(int modelType, bool drawReflection, bool drawRefraction) const
{
	const auto& bins = Data().GetTypeContainer(modelType);
	const std::uint8_t mask = PassMask(drawReflection, drawRefraction, DRAW_FLAG_OPAQUE);
	for (std::size_t i = 0; i < bins.GetNumBins(); ++i) {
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
	for (std::size_t i = 0; i < bins.GetNumBins(); ++i) {
		CModelDrawerHelper::BindModelTypeTexture(modelType, bins.GetBinKey(i));
		for (const CFeature* f : bins.GetBin(i)) {
			if (!ShouldDrawAlphaFeature(f, mask))
				continue;
			modelDrawerState->SetTeamColor(f->team, Data().GetRecord(f).drawAlpha);
			DrawFeatureTrans(f);
		}
	}
}

void CFeatureDrawerLegacy::DrawObjectsShadow(int modelType) const
{
	const auto& bins = Data().GetTypeContainer(modelType);
	for (std::size_t i = 0; i < bins.GetNumBins(); ++i) {
		CModelDrawerHelper::BindModelTypeTexture(modelType, bins.GetBinKey(i));
		for (const CFeature* f : bins.GetBin(i)) {
			if (ShouldDrawFeatureShadow(f))
				DrawFeatureTrans(f);
		}
		CModelDrawerHelper::Of(modelType).UnbindShadowTex();
	}
}
