// The feature drawer family: one object per drawing path, of which the
// framework makes one current for each pass. The legacy path draws one feature
// at a time through the legacy model programs, binding each render bin's
// textures once; fading features are drawn translucent with their fade alpha.
// The family's statics live from InitStatic (the world drawer's first load
// step) to KillStatic. Main thread with the GL context current. Unsynced.
#pragma once

#include "Rendering/Common/ModelDrawer.h"
#include "Rendering/Features/FeatureDrawerData.h"

#include <cstdint>

class CFeature;

class CFeatureDrawer : public CModelDrawerBase<CFeatureDrawerData, CFeatureDrawer> {
public:
	static constexpr const char* ClassName = "CFeatureDrawer";
	/// The family's object type for the Lua material drawer.
	static constexpr int LuaObjectType = 1;

	/// The Lua material drawer's stage comes from the family's builder; without it no
	/// object is drawn with a Lua material.
	static void InitStatic(const SModelDrawerLuaStage& luaStage = {}, const SModelDrawerView& view = {});
	static void KillStatic(bool reload);

	virtual ~CFeatureDrawer() = default;

	virtual void Update(const SFeatureDrawFrame& frame) const = 0;
	virtual void Draw(bool drawReflection, bool drawRefraction) const = 0;
	virtual void DrawOpaquePass(bool deferredPass, bool drawReflection, bool drawRefraction) const = 0;
	virtual void DrawShadowPass() const = 0;
	virtual void DrawAlphaPass(bool drawReflection, bool drawRefraction) const = 0;

	virtual void DrawOpaqueObjects(int modelType, bool drawReflection, bool drawRefraction) const = 0;
	virtual void DrawOpaqueObjectsAux(int) const {}
	virtual void DrawOpaqueObjectsLua(bool deferredPass, bool drawReflection, bool drawRefraction) const;
	virtual void DrawAlphaObjects(int modelType, bool drawReflection, bool drawRefraction) const = 0;
	virtual void DrawAlphaObjectsAux(int) const {}
	virtual void DrawAlphaObjectsLua(bool drawReflection, bool drawRefraction) const;
	virtual void DrawObjectsShadow(int modelType) const = 0;
	virtual void DrawShadowObjectsLua() const;

	/// The per-feature tests of a pass: a draw-flag bit of the pass and the feature's engine draw mask.
	static bool ShouldDrawOpaqueFeature(const CFeature* f, std::uint8_t thisPassMask);
	static bool ShouldDrawAlphaFeature(const CFeature* f, std::uint8_t thisPassMask);
	static bool ShouldDrawFeatureShadow(const CFeature* f);

	int drawerType = MODEL_DRAWER_CNT;
};

class CFeatureDrawerLegacy : public CFeatureDrawer {
public:
	void Update(const SFeatureDrawFrame& frame) const override;
	void Draw(bool drawReflection, bool drawRefraction) const override
	{
		DrawImpl<true>(drawReflection, drawRefraction);
	}
	void DrawOpaquePass(bool deferredPass, bool drawReflection, bool drawRefraction) const override
	{
		DrawOpaquePassImpl(deferredPass, drawReflection, drawRefraction);
	}
	void DrawShadowPass() const override { DrawShadowPassImpl<true>(); }
	void DrawAlphaPass(bool drawReflection, bool drawRefraction) const override
	{
		DrawAlphaPassImpl(drawReflection, drawRefraction);
	}

	void DrawOpaqueObjects(int modelType, bool drawReflection, bool drawRefraction) const override;
	void DrawAlphaObjects(int modelType, bool drawReflection, bool drawRefraction) const override;
	void DrawObjectsShadow(int modelType) const override;

	/// A Lua material's object: its display lists around the model at its current LOD.
	void DrawFeatureNoTrans(const CFeature* f, unsigned preList, unsigned postList, bool lodCall, bool noLuaCall) const;
	void DrawFeatureTrans(const CFeature* f, unsigned preList, unsigned postList, bool lodCall, bool noLuaCall) const;

private:
	void DrawFeatureTrans(const CFeature* f) const;
};

class CFeatureDrawerGLSL final : public CFeatureDrawerLegacy {};

/// The modern path: each render bin is one instanced submission of the model vertex
/// array; the programs read every feature's transforms, team colour and fade themselves.
class CFeatureDrawerGL4 final : public CFeatureDrawerLegacy {
public:
	void Draw(bool drawReflection, bool drawRefraction) const override
	{
		DrawImpl<false>(drawReflection, drawRefraction);
	}
	void DrawShadowPass() const override { DrawShadowPassImpl<false>(); }

	void DrawOpaqueObjects(int modelType, bool drawReflection, bool drawRefraction) const override;
	void DrawAlphaObjects(int modelType, bool drawReflection, bool drawRefraction) const override;
	void DrawObjectsShadow(int modelType) const override;
};
