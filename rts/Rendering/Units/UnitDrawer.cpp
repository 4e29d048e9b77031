/*
 * Decides which units the engine draws in each pass and draws them through the fixed-function
 * matrix stack, one texture bin at a time. InitStatic builds the drawer data and drawers and
 * installs the lookups that other code uses to reach them; KillStatic takes all of this down
 * again. In a pass, a unit goes through a ShouldDraw test, which may hand it to the Lua material
 * stage, then gets its matrix, and then its model or build stages are drawn. The pass code reads
 * the shared drawer data without a null test, so it may run only between InitStatic and
 * KillStatic.
 */
#include "Rendering/Units/UnitDrawer.h"

#include "LuaHosting/EventHandler.h"
#include "Rendering/Common/ModelDrawerLuaStage.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/ModelsGL/ModelDrawGL.h"
#include "Sim/Models/LocalModel.h"
#include "Rendering/ShadowHandler.h"
#include "Rendering/Units/ObjectDrawSwitches.h"
#include "Sim/Units/Unit.h"
#include "System/InstalledHooks.h"

namespace {
/// Where the transform uploader finds a unit's slots: the drawer data keeps them.
const ScopedTransformMemAlloc& UnitTransformAlloc(const CSolidObject* obj)
{
	// The cast holds only for units, which is why this function is installed as the unit lookup
	// alone.
	const CUnitDrawerData* data = CUnitDrawer::GetDrawerData();
	return (data != nullptr) ? data->GetObjectTransformAlloc(static_cast<const CUnit*>(obj))
	                         : ScopedTransformMemAlloc::Dummy();
}

SObjectDrawSwitches* UnitSwitchesOf(int unitID)
{
	CUnitDrawerData* data = CUnitDrawer::GetDrawerData();
	// A negative id gives null just as a missing drawer does, so callers have to test the result.
	return (data != nullptr && unitID >= 0) ? &data->SwitchesOf(unitID) : nullptr;
}

std::uint8_t UnitDrawFlagOf(int unitID)
{
	const CUnitDrawerData* data = CUnitDrawer::GetDrawerData();
	return (data != nullptr) ? data->GetRecordByID(unitID).drawFlag : std::uint8_t(DRAW_FLAG_NONE);
}
} // namespace

void CUnitDrawer::InitStatic(const SModelDrawerLuaStage& luaStage, const SModelDrawerView& view)
{
	// A missing callback counts as deferred drawing not being allowed.
	CModelDrawerConcept::InitStatic(luaStage.deferredDrawingAllowed != nullptr && luaStage.deferredDrawingAllowed(), view);
	ResetFamilyStatics();
	modelDrawerData = std::make_unique<CUnitDrawerData>(mtModelDrawer);
	modelDrawerData->luaStage = luaStage;
	modelDrawerData->cameraSlots = view.cameraSlots;
	// Both lookups reach the data through GetDrawerData, so they are installed once it exists;
	// before that they would answer as if there were no drawer.
	TransformsUploader::unitAllocLookup = &UnitTransformAlloc;
	InstallHooks(SUnitDrawSwitchHooks{{&UnitSwitchesOf, &UnitDrawFlagOf}});
	// A drawer that already exists is kept when InitStatic runs again, while the drawer data above
	// is made anew each time.
	if (modelDrawers[MODEL_DRAWER_GLSL] == nullptr) {
		modelDrawers[MODEL_DRAWER_GLSL] = std::make_unique<CUnitDrawerGLSL>();
		modelDrawers[MODEL_DRAWER_GLSL]->drawerType = MODEL_DRAWER_GLSL;
	}
	if (modelDrawers[MODEL_DRAWER_GL4] == nullptr) {
		modelDrawers[MODEL_DRAWER_GL4] = std::make_unique<CUnitDrawerGL4>();
		modelDrawers[MODEL_DRAWER_GL4]->drawerType = MODEL_DRAWER_GL4;
	}
	// a program without GL (the tests of the bookkeeping) draws no icons
	if (GL::fn.CreateShader != nullptr)
		InitIconPrograms();
}

void CUnitDrawer::KillStatic(bool reload)
{
	// The lookups are withdrawn first, so nothing reaches the drawer data through them while it is
	// being torn down.
	TransformsUploader::unitAllocLookup = nullptr;
	InstallHooks(SUnitDrawSwitchHooks{});
	buildCache.Reset();
	// the lists keep their room between frames, not between games
	std::vector<const CUnit*>().swap(CUnitDrawerGL4::beingBuiltOpaque);
	std::vector<const CUnit*>().swap(CUnitDrawerGL4::beingBuiltShadow);
	KillIconPrograms();
	// Back to the default, so that switching it off in one game does not carry over to the next.
	engineBuildSquareRendering = true;
	for (auto& drawer : modelDrawers)
		drawer.reset();
	CModelDrawerConcept::KillStatic(reload);
	modelDrawerData.reset();
	modelDrawer = nullptr;
	modelDrawerState = nullptr;
	implStack.clear();
}

std::uint8_t CUnitDrawer::OpaqueMask(bool drawReflection, bool drawRefraction)
{
	// Each bool multiplies its flag to the bit or to 0. Both together give a mask of two bits;
	// neither gives the main pass.
	const int mask = DRAW_FLAG_REFLECTION * drawReflection + DRAW_FLAG_REFRACTION * drawRefraction;
	return static_cast<std::uint8_t>(mask != 0 ? mask : DRAW_FLAG_OPAQUE);
}

std::uint8_t CUnitDrawer::AlphaMask(bool drawReflection, bool drawRefraction)
{
	const int mask = DRAW_FLAG_REFLECTION * drawReflection + DRAW_FLAG_REFRACTION * drawRefraction;
	return static_cast<std::uint8_t>(mask != 0 ? mask : DRAW_FLAG_ALPHA);
}

namespace {
/// The pass's own bit in the draw flags; passes without one need none.
bool HasPassBit(std::uint8_t drawFlag, std::uint8_t thisPassMask, std::uint8_t mainBit)
{
	// The mask is compared as a whole, so a mask holding both reflection and refraction matches
	// neither case and falls to the default, where only the main pass is tested for its bit.
	switch (thisPassMask) {
	case DRAW_FLAG_REFLECTION:
		return (drawFlag & DRAW_FLAG_REFLECTION) != 0;
	case DRAW_FLAG_REFRACTION:
		return (drawFlag & DRAW_FLAG_REFRACTION) != 0;
	default:
		return thisPassMask != mainBit || (drawFlag & mainBit) != 0;
	}
}

const CUnitDrawerData& Data()
{
	// Needs the drawer data to exist, unlike the lookups above, which also answer without it.
	return *CUnitDrawer::GetDrawerData();
}

/// The Lua material drawer's queueing test of a pass; false (drawn here) without it.
bool QueuedForLuaMaterial(bool (*add)(const CSolidObject*, int), const CUnit* unit)
{
	// A true answer means that the Lua stage has taken the unit over, and the caller must not draw
	// it as well.
	return add != nullptr && add(unit, CUnitDrawer::LuaObjectType);
}
} // namespace

bool CUnitDrawer::ShouldDrawOpaqueUnit(const CUnit* unit, std::uint8_t thisPassMask)
{
	// The directControlUnit is left out of every opaque pass except the one for reflection alone.
	if (thisPassMask != DRAW_FLAG_REFLECTION && unit == directControlUnit)
		return false;
	const std::uint8_t flag = Data().GetDrawFlag(unit);
	// One signed comparison rejects two cases: a flag of 0, and any flag with its top bit set,
	// since 128 and above turn negative (129 becomes -127).
	if (static_cast<std::int8_t>(flag) <= 0 || (flag & DRAW_FLAG_ALPHA) != 0)
		return false;
	if (!HasPassBit(flag, thisPassMask, DRAW_FLAG_OPAQUE))
		return false;
	// Asked before the engine's mask, so a unit whose mask excludes this pass is still offered to
	// the Lua stage.
	if (QueuedForLuaMaterial(Data().luaStage.addOpaqueMaterialObject, unit))
		return false;
	// Every bit of the pass must be allowed, so a pass for both reflection and refraction needs
	// both bits in the mask.
	return (Data().GetSwitches(unit).engineDrawMask & thisPassMask) == thisPassMask;
}

bool CUnitDrawer::ShouldDrawAlphaUnit(const CUnit* unit, std::uint8_t thisPassMask)
{
	const std::uint8_t flag = Data().GetDrawFlag(unit);
	// The counterpart of the opaque test: a unit flagged opaque is refused here and one flagged
	// alpha is refused there, so no unit passes both with the same flag.
	if (static_cast<std::int8_t>(flag) <= 0 || (flag & DRAW_FLAG_OPAQUE) != 0)
		return false;
	if (!HasPassBit(flag, thisPassMask, DRAW_FLAG_ALPHA))
		return false;
	if (QueuedForLuaMaterial(Data().luaStage.addAlphaMaterialObject, unit))
		return false;
	return (Data().GetSwitches(unit).engineDrawMask & thisPassMask) == thisPassMask;
}

bool CUnitDrawer::ShouldDrawUnitShadow(const CUnit* unit)
{
	// Only the shadow bit of the flag counts here, so a unit whose top bit keeps it out of the
	// other passes can still cast a shadow. The order matters: the Lua stage is offered only units
	// that have the bit.
	return (Data().GetDrawFlag(unit) & DRAW_FLAG_SHADOW_OPAQUE) != 0 &&
	       !QueuedForLuaMaterial(Data().luaStage.addShadowMaterialObject, unit) &&
	       (Data().GetSwitches(unit).engineDrawMask & DRAW_FLAG_SHADOW_OPAQUE) != 0;
}

void CUnitDrawerBase::Update(const SUnitDrawFrame& frame, const std::function<void()>& meanwhile) const
{
	// The name is registered and hashed on the first call only; later frames reuse the hash.
	static const std::uint32_t timer = [] {
		CTimeProfiler::RegisterTimer("CUnitDrawerBase::Update");
		return TimerNameHash("CUnitDrawerBase::Update");
	}();
	const ScopedTimer scoped(timer);
	modelDrawerData->Update(frame, meanwhile);
}

void CUnitDrawerBase::DrawOpaqueObjectsLua(bool deferredPass, bool drawReflection, bool drawRefraction) const
{
	eventHandler.DrawOpaqueUnitsLua(deferredPass, drawReflection, drawRefraction);
}

void CUnitDrawerBase::DrawAlphaObjectsLua(bool drawReflection, bool drawRefraction) const
{
	eventHandler.DrawAlphaUnitsLua(drawReflection, drawRefraction);
}

void CUnitDrawerBase::DrawShadowObjectsLua() const
{
	eventHandler.DrawShadowUnitsLua();
}

void CUnitDrawerGLSL::DrawUnitModel(const CUnit* unit, bool noLuaCall) const
{
	// Lua is called only for units switched to luaDraw, and a true result means that it has drawn
	// the unit. With noLuaCall the engine draws the model itself.
	if (!noLuaCall && Data().GetSwitches(unit).luaDraw && eventHandler.DrawUnit(unit))
		return;
	if (unit->localModel.luaMaterialData.GetLODCount() > 0)
		model_draw_gl::DrawLocalModelLOD(unit->localModel, unit->localModel.luaMaterialData.GetCurrentLOD());
	else
		model_draw_gl::DrawLocalModel(unit->localModel);
}

void CUnitDrawerGLSL::DrawUnitTrans(const CUnit* unit, bool shadowPass, bool noLuaCall) const
{
	// The unit's matrix is multiplied onto the current one, so without the push and pop each unit
	// would inherit the transform of the one before it.
	glPushMatrix();
	glMultMatrixf(Data().GetDrawMatrix(unit).m);
	DrawUnitNoTrans(unit, shadowPass, noLuaCall);
	glPopMatrix();
}

void CUnitDrawerGLSL::DrawUnitNoTrans(const CUnit* unit, unsigned preList, unsigned postList, bool lodCall,
                                      bool noLuaCall) const
{
	// A list of 0 means none.
	if (preList != 0)
		glCallList(preList);
	// A call for a level of detail draws the whole model even while the unit is being built.
	// Otherwise the shadow handler's state, not an argument, picks the shadow or opaque form of
	// the stages.
	if (!lodCall && ShowsBuildStages(unit)) {
		if (shadowHandler.drawingShadows)
			DrawUnitModelBeingBuiltShadow(unit, noLuaCall);
		else
			DrawUnitModelBeingBuiltOpaque(unit, noLuaCall);
	} else {
		DrawUnitModel(unit, noLuaCall);
	}
	if (postList != 0)
		glCallList(postList);
}

void CUnitDrawerGLSL::DrawUnitTrans(const CUnit* unit, unsigned preList, unsigned postList, bool lodCall,
                                    bool noLuaCall) const
{
	glPushMatrix();
	glMultMatrixf(Data().GetDrawMatrix(unit).m);
	// Both lists run inside the unit's matrix, so they work in its model space.
	DrawUnitNoTrans(unit, preList, postList, lodCall, noLuaCall);
	glPopMatrix();
}

void CUnitDrawerGLSL::DrawOpaqueUnit(const CUnit* unit, std::uint8_t thisPassMask) const
{
	if (!ShouldDrawOpaqueUnit(unit, thisPassMask))
		return;
	// Set per unit, because one texture bin can hold units of several teams.
	modelDrawerState->SetTeamColor(unit->team, 1.0f);
	DrawUnitTrans(unit, false, false);
}

void CUnitDrawerGLSL::DrawAlphaUnit(const CUnit* unit, std::uint8_t thisPassMask) const
{
	if (!ShouldDrawAlphaUnit(unit, thisPassMask))
		return;
	// a cloaked enemy shows only where the viewer sees it
	if (!CUnitDrawerData::IsSeenBy(unit, Data().GetViewer()))
		return;
	// The alpha comes from the shared alphaValues, where the opaque path passes a fixed 1.
	modelDrawerState->SetTeamColor(unit->team, IModelDrawerState::alphaValues.x);
	DrawUnitTrans(unit, false, false);
}

void CUnitDrawerGLSL::DrawUnitShadow(const CUnit* unit) const
{
	if (!ShouldDrawUnitShadow(unit))
		return;
	DrawUnitTrans(unit, true, false);
}

void CUnitDrawerGLSL::DrawOpaqueObjects(int modelType, bool drawReflection, bool drawRefraction) const
{
	const auto& bins = Data().GetTypeContainer(modelType);
	const std::uint8_t mask = OpaqueMask(drawReflection, drawRefraction);
	// Lives to the end of the function, so a single listener check covers all bins of the pass.
	const CEventHandler::ObjectDrawPass luaPass(eventHandler.IsListened(EObjectDrawCallIn::Unit));
	for (std::size_t i = 0; i < bins.GetNumBins(); ++i) {
		// Bound once per bin, so all units of a bin are drawn without a texture change between
		// them.
		CModelDrawerHelper::BindModelTypeTexture(modelType, bins.GetBinKey(i));
		for (const CUnit* unit : bins.GetBin(i))
			DrawOpaqueUnit(unit, mask);
	}
}

void CUnitDrawerGLSL::DrawAlphaObjects(int modelType, bool drawReflection, bool drawRefraction) const
{
	const auto& bins = Data().GetTypeContainer(modelType);
	const std::uint8_t mask = AlphaMask(drawReflection, drawRefraction);
	{
		// The enclosing block ends this guard before the ghosted buildings are drawn, which keeps
		// them outside the Lua pass.
		const CEventHandler::ObjectDrawPass luaPass(eventHandler.IsListened(EObjectDrawCallIn::Unit));
		for (std::size_t i = 0; i < bins.GetNumBins(); ++i) {
			CModelDrawerHelper::BindModelTypeTexture(modelType, bins.GetBinKey(i));
			for (const CUnit* unit : bins.GetBin(i))
				DrawAlphaUnit(unit, mask);
		}
	}
	// a full view shows the buildings themselves, never what an ally team remembers
	if (!Data().GetViewer().fullView)
		DrawGhostedBuildings(modelType);
}

void CUnitDrawerGLSL::DrawObjectsShadow(int modelType) const
{
	const auto& bins = Data().GetTypeContainer(modelType);
	const CEventHandler::ObjectDrawPass luaPass(eventHandler.IsListened(EObjectDrawCallIn::Unit));
	for (std::size_t i = 0; i < bins.GetNumBins(); ++i) {
		CModelDrawerHelper::BindModelTypeTexture(modelType, bins.GetBinKey(i));
		for (const CUnit* unit : bins.GetBin(i))
			DrawUnitShadow(unit);
		// The binding is undone after every bin; the opaque and alpha loops have no such step.
		CModelDrawerHelper::Of(modelType).UnbindShadowTex();
	}
}
