// The unit drawer family: one object per drawing path, of which the framework
// makes one current for each pass. The legacy path draws one unit at a time
// through the legacy model programs, binding each render bin's textures once.
// The family's statics (framework and data) live from InitStatic, after the
// unit definitions and models exist, to KillStatic. Main thread with the GL
// context current. Unsynced.
#pragma once

#include "Rendering/Common/ModelDrawer.h"
#include "Rendering/Units/UnitDrawerData.h"

#include <cstdint>

class CUnit;

class CUnitDrawer : public CModelDrawerBase<CUnitDrawerData, CUnitDrawer> {
public:
	static constexpr const char* ClassName = "CUnitDrawer";

	static void InitStatic();
	static void KillStatic(bool reload);

	virtual ~CUnitDrawer() = default;

	virtual void Update(const SUnitDrawFrame& frame) const = 0;
	virtual void Draw(bool drawReflection, bool drawRefraction) const = 0;
	virtual void DrawOpaquePass(bool deferredPass, bool drawReflection, bool drawRefraction) const = 0;
	virtual void DrawShadowPass() const = 0;
	virtual void DrawAlphaPass(bool drawReflection, bool drawRefraction) const = 0;

	virtual void DrawOpaqueObjects(int modelType, bool drawReflection, bool drawRefraction) const = 0;
	virtual void DrawOpaqueObjectsAux(int modelType) const = 0;
	virtual void DrawOpaqueObjectsLua(bool deferredPass, bool drawReflection, bool drawRefraction) const = 0;
	virtual void DrawAlphaObjects(int modelType, bool drawReflection, bool drawRefraction) const = 0;
	virtual void DrawAlphaObjectsAux(int modelType) const = 0;
	virtual void DrawAlphaObjectsLua(bool drawReflection, bool drawRefraction) const = 0;
	virtual void DrawObjectsShadow(int modelType) const = 0;
	virtual void DrawShadowObjectsLua() const = 0;

	/// The per-unit tests of a pass: a draw-flag bit of the pass and the unit's engine draw mask.
	static bool ShouldDrawOpaqueUnit(const CUnit* unit, std::uint8_t thisPassMask);
	static bool ShouldDrawAlphaUnit(const CUnit* unit, std::uint8_t thisPassMask);
	static bool ShouldDrawUnitShadow(const CUnit* unit);
	/// The mask of an opaque (or translucent) pass from its reflection and refraction flags.
	static std::uint8_t OpaqueMask(bool drawReflection, bool drawRefraction);
	static std::uint8_t AlphaMask(bool drawReflection, bool drawRefraction);

	/// The unit the local player controls directly; it shows only in the reflection.
	static inline const CUnit* directControlUnit = nullptr;

	/// Index in the framework's implementations; 2 until InitStatic places the object.
	int drawerType = MODEL_DRAWER_CNT;
};

/// The pass entry points every unit implementation shares.
class CUnitDrawerBase : public CUnitDrawer {
public:
	void Update(const SUnitDrawFrame& frame) const override;
	void DrawOpaquePass(bool deferredPass, bool drawReflection, bool drawRefraction) const override
	{
		DrawOpaquePassImpl(deferredPass, drawReflection, drawRefraction);
	}
	void DrawAlphaPass(bool drawReflection, bool drawRefraction) const override
	{
		DrawAlphaPassImpl(drawReflection, drawRefraction);
	}
	void DrawOpaqueObjectsLua(bool deferredPass, bool drawReflection, bool drawRefraction) const override;
	void DrawAlphaObjectsLua(bool drawReflection, bool drawRefraction) const override;
	void DrawShadowObjectsLua() const override;
	void DrawOpaqueObjectsAux(int) const override {}
	void DrawAlphaObjectsAux(int) const override {}
};

class CUnitDrawerGLSL : public CUnitDrawerBase {
public:
	void Draw(bool drawReflection, bool drawRefraction) const override
	{
		DrawImpl<true>(drawReflection, drawRefraction);
	}
	void DrawShadowPass() const override { DrawShadowPassImpl<true>(); }

	void DrawOpaqueObjects(int modelType, bool drawReflection, bool drawRefraction) const override;
	void DrawAlphaObjects(int modelType, bool drawReflection, bool drawRefraction) const override;
	void DrawObjectsShadow(int modelType) const override;

	void DrawOpaqueUnit(const CUnit* unit, std::uint8_t thisPassMask) const;
	void DrawAlphaUnit(const CUnit* unit, std::uint8_t thisPassMask) const;
	void DrawUnitShadow(const CUnit* unit) const;
	/// The unit's pieces under the current matrix, unless the "DrawUnit" call-in drew it.
	void DrawUnitModel(const CUnit* unit, bool noLuaCall) const;
	/// The same under the unit's draw matrix.
	void DrawUnitTrans(const CUnit* unit, bool noLuaCall) const;
};
