// The framework of one drawer family (units or features): the two
// implementations, which of them is current (chosen automatically or forced by
// the user), a stack through which a pass switches implementation for its
// duration, and the bodies of the passes every implementation runs, each of
// which walks the three model types in order. TDrawer is the family's
// abstract drawer with its pass operations and `ClassName`; TDrawerData its
// render bookkeeping. The statics own the implementations and the data from
// the family's InitStatic to its KillStatic. Main thread. Unsynced.
#pragma once

#include "LuaHosting/EventHandler.h"
#include "Rendering/Common/ModelDrawerConcept.h"
#include "Rendering/Common/ModelDrawerHelpers.h"
#include "Rendering/Common/ModelDrawerLuaStage.h"
#include "Rendering/Common/ModelDrawerState.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/Shaders/Shader.h"
#include "Rendering/ShadowHandler.h"
#include "System/InstalledHooks.h"
#include "System/Log/ILog.h"
#include "System/TimeProfiler.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

enum ModelDrawerType : int {
	MODEL_DRAWER_GLSL = 0,
	MODEL_DRAWER_GL4 = 1,
	MODEL_DRAWER_CNT = 2,
};

inline constexpr const char* ModelDrawerNames[MODEL_DRAWER_CNT] = {
    "GLSL: legacy standard shader path",
    "GL4 : modern standard shader path",
};

template <typename TDrawerData, typename TDrawer> class CModelDrawerBase : public CModelDrawerConcept {
public:
	struct SImplEntry {
		TDrawer* drawer;
		const IModelDrawerState* state;
		bool multiThreaded;
	};

	/// Chooses the current implementation: a forced type when it qualifies (logged
	/// either way and then dropped), else GL4 when it qualifies, else GLSL.
	static void SelectImplementation(bool forceReselection, bool legacyAllowed, bool modernAllowed)
	{
		if (!forceReselection)
			return;
		if (preferedDrawerType == MODEL_DRAWER_GLSL || preferedDrawerType == MODEL_DRAWER_GL4) {
			const int t = preferedDrawerType;
			preferedDrawerType = MODEL_DRAWER_CNT;
			if (!Qualifies(t, legacyAllowed, modernAllowed)) {
				LOG_L(L_ERROR, "[%s::%s] Couldn't force-switch to %s(%s)", TDrawer::ClassName, "SelectImplementation",
				      ModelDrawerNames[t], mtModelDrawer ? "MT" : "ST");
				return;
			}
			LOG_L(L_INFO, "[%s::%s] Force-switching to %s(%s)", TDrawer::ClassName, "SelectImplementation",
			      ModelDrawerNames[t], mtModelDrawer ? "MT" : "ST");
			Select(t);
			return;
		}
		Select(Qualifies(MODEL_DRAWER_GL4, legacyAllowed, modernAllowed) ? MODEL_DRAWER_GL4 : MODEL_DRAWER_GLSL);
	}

	/// Switches for the duration of a pass; every Push is matched by one Pop.
	static void Push(bool legacyAllowed, bool modernAllowed, bool multiThreaded)
	{
		implStack.push_back({modelDrawer, modelDrawerState, mtModelDrawer});
		mtModelDrawer = multiThreaded;
		SelectImplementation(true, legacyAllowed, modernAllowed);
	}
	static void Pop()
	{
		if (implStack.empty())
			return;
		const SImplEntry e = implStack.back();
		implStack.pop_back();
		modelDrawer = e.drawer;
		modelDrawerState = e.state;
		mtModelDrawer = e.multiThreaded;
	}
	/// Push for a scope: the Pop also runs when the scope is left by an exception.
	class ScopedPush {
	public:
		ScopedPush(bool legacyAllowed, bool modernAllowed, bool multiThreaded)
		{
			Push(legacyAllowed, modernAllowed, multiThreaded);
		}
		~ScopedPush() { Pop(); }
		ScopedPush(const ScopedPush&) = delete;
		ScopedPush& operator=(const ScopedPush&) = delete;
	};

	static TDrawerData* GetDrawerData() { return modelDrawerData.get(); }
	static TDrawer* GetDrawer() { return modelDrawer; }
	static const IModelDrawerState* GetDrawerState() { return modelDrawerState; }

	/// The one-pass draw: the deferred pass (none in reflections or refractions), then the forward pass.
	template <bool legacy> static void DrawImpl(bool drawReflection, bool drawRefraction)
	{
		static const CTimerSlot timer = Timer("::Draw");
		const ScopedTimer scoped(timer);
		if constexpr (legacy)
			glEnable(GL_ALPHA_TEST);
		if (drawDeferred && !drawReflection && !drawRefraction) {
			if (const auto draw = modelDrawerData->luaStage.drawDeferredPass; draw != nullptr)
				draw(TDrawer::LuaObjectType);
		}
		if (drawForward) {
			if constexpr (legacy)
				modelDrawer->DrawOpaquePass(false, drawReflection, drawRefraction);
			else
				DrawOpaquePassImpl(false, drawReflection, drawRefraction);
		}
		if constexpr (legacy) {
			glDisable(GL_FOG);
			glDisable(GL_TEXTURE_2D);
		}
	}

	static void DrawOpaquePassImpl(bool deferredPass, bool drawReflection, bool drawRefraction)
	{
		static const CTimerSlot timer = Timer("::DrawOpaquePass");
		const ScopedTimer scoped(timer);
		modelDrawerState->SetupOpaqueDrawing(deferredPass);
		for (int modelType = 0; modelType < 3; ++modelType) {
			if (modelDrawerData->GetTypeContainer(modelType).GetNumObjects() == 0)
				continue;
			CModelDrawerHelper::PushModelRenderState(modelType);
			modelDrawer->DrawOpaqueObjects(modelType, drawReflection, drawRefraction);
			modelDrawer->DrawOpaqueObjectsAux(modelType);
			CModelDrawerHelper::PopModelRenderState(modelType);
		}
		modelDrawer->DrawOpaqueObjectsLua(deferredPass, drawReflection, drawRefraction);
		modelDrawerState->ResetOpaqueDrawing(deferredPass);
		LuaMaterialStage(modelDrawerData->luaStage.drawOpaqueMaterialObjects, deferredPass);
	}

	static void DrawAlphaPassImpl(bool drawReflection, bool drawRefraction)
	{
		static const CTimerSlot timer = Timer("::DrawAlphaPass");
		const ScopedTimer scoped(timer);
		modelDrawerState->SetupAlphaDrawing(false);
		for (int modelType = 0; modelType < 3; ++modelType) {
			if (modelDrawerData->GetTypeContainer(modelType).GetNumObjects() == 0)
				continue;
			CModelDrawerHelper::PushModelRenderState(modelType);
			modelDrawer->DrawAlphaObjects(modelType, drawReflection, drawRefraction);
			modelDrawer->DrawAlphaObjectsAux(modelType);
			CModelDrawerHelper::PopModelRenderState(modelType);
		}
		modelDrawer->DrawAlphaObjectsLua(drawReflection, drawRefraction);
		modelDrawerState->ResetAlphaDrawing(false);
		LuaMaterialStage(modelDrawerData->luaStage.drawAlphaMaterialObjects, false);
	}

	template <bool legacy> static void DrawShadowPassImpl()
	{
		static const CTimerSlot timer = Timer("::DrawShadowPass");
		const ScopedTimer scoped(timer);
		// both paths push the casters' depth back, or the models shadow their own lit faces
		glPolygonOffset(1.0f, 1.0f);
		glEnable(GL_POLYGON_OFFSET_FILL);
		if constexpr (legacy) {
			glColor3f(1.0f, 1.0f, 1.0f);
			glAlphaFunc(GL_GREATER, 0.5f);
			glEnable(GL_ALPHA_TEST);
		}
		Shader::IProgramObject* po = shadowHandler.GetShadowGenProg(
		    legacy ? CShadowHandler::SHADOWGEN_PROGRAM_MODEL : CShadowHandler::SHADOWGEN_PROGRAM_MODEL_GL4);
		if (po != nullptr && po->IsValid()) {
			po->Enable();
			for (int modelType = 0; modelType < 3; ++modelType) {
				if (modelDrawerData->GetTypeContainer(modelType).GetNumObjects() == 0)
					continue;
				CModelDrawerHelper::PushModelRenderState(modelType);
				modelDrawer->DrawObjectsShadow(modelType);
				CModelDrawerHelper::PopModelRenderState(modelType);
			}
			po->Disable();
		}
		modelDrawer->DrawShadowObjectsLua();
		if constexpr (legacy)
			glDisable(GL_ALPHA_TEST);
		glDisable(GL_POLYGON_OFFSET_FILL);
		LuaMaterialStage(modelDrawerData->luaStage.drawShadowMaterialObjects, false);
	}

	/// The objects the pass queued with Lua materials, drawn on the legacy path single-threaded;
	/// the implementation is restored also when the drawing throws.
	static void LuaMaterialStage(void (*draw)(int objType, bool deferredPass), bool deferredPass)
	{
		if (draw == nullptr)
			return;
		const ScopedPush push(true, false, false);
		if (const auto factor = modelDrawerData->luaStage.setDrawPassGlobalLODFactor)
			factor(TDrawer::LuaObjectType);
		draw(TDrawer::LuaObjectType, deferredPass);
	}

	static inline std::array<std::unique_ptr<TDrawer>, MODEL_DRAWER_CNT> modelDrawers;
	static inline TDrawer* modelDrawer = nullptr;
	static inline const IModelDrawerState* modelDrawerState = nullptr;
	static inline std::unique_ptr<TDrawerData> modelDrawerData;
	/// 0 or 1 asks for that type at the next selection; anything else is no preference.
	static inline int preferedDrawerType = MODEL_DRAWER_CNT;
	static inline bool mtModelDrawer = true;
	static inline bool reselectionRequested = true;
	static inline bool drawForward = true;
	static inline bool drawDeferred = true;
	static inline std::vector<SImplEntry> implStack;

protected:
	/// The family's InitStatic: fresh switches and an empty stack.
	static void ResetFamilyStatics()
	{
		mtModelDrawer = true;
		reselectionRequested = true;
		drawForward = true;
		drawDeferred = true;
		preferedDrawerType = MODEL_DRAWER_CNT;
		implStack.clear();
	}

private:
	static CTimerSlot Timer(const char* pass)
	{
		const std::string name = std::string(TDrawer::ClassName) + pass;
		return CTimerSlot(name.c_str());
	}
	static bool Qualifies(int t, bool legacyAllowed, bool modernAllowed)
	{
		const IModelDrawerState* state = IModelDrawerState::modelDrawerStates[static_cast<std::size_t>(t)];
		if (modelDrawers[static_cast<std::size_t>(t)] == nullptr || state == nullptr)
			return false;
		if (state->IsLegacy() ? !legacyAllowed : !modernAllowed)
			return false;
		return state->CanEnable() && state->IsValid();
	}
	static void Select(int t)
	{
		modelDrawer = modelDrawers[static_cast<std::size_t>(t)].get();
		modelDrawerState = IModelDrawerState::modelDrawerStates[static_cast<std::size_t>(t)];
	}
};
