// The unit drawer family: one object per drawing path, of which the framework
// makes one current for each pass. The legacy path draws one unit at a time
// through the legacy model programs, binding each render bin's textures once.
// The family's statics (framework and data) live from InitStatic, after the
// unit definitions and models exist, to KillStatic. Main thread with the GL
// context current. Unsynced.
#pragma once

#include "Rendering/Common/ModelDrawer.h"
#include "Rendering/GL/RenderBuffers.h"
#include "Rendering/Units/UnitBuildSquare.h"
#include "Rendering/Units/UnitBuildStages.h"
#include "Rendering/Units/UnitDrawerData.h"

#include <cstdint>
#include <functional>
#include <vector>

class CUnit;
class Command;
struct S3DModel;
struct UnitDef;
struct BuildInfo;
namespace Shader {
class IProgramObject;
}

/// A planned building of the cursor's layer: a build command (minus the definition id) at a place.
struct SBuildIconView {
	float3 pos;
	int cmdId = 0;
	int team = 0;
	int facing = 0;
};

/// What the minimap tells the icon drawing: its settings, colours and scale.
struct SMiniMapIconView {
	/// `MiniMapIcons`: each unit's own icon, else the radar dot.
	bool drawIcons = true;
	/// `SimpleMiniMapColors`: own, allied and enemy colours instead of team colours.
	bool simpleColors = false;
	SColor myColor;
	SColor allyColor;
	SColor enemyColor;
	/// The local player's team.
	int myTeam = -1;
	/// World units of one icon size step on the minimap.
	float unitSizeX = 1.0f;
	float unitSizeZ = 1.0f;
	/// Quarter turns.
	int rotation = 0;
};

class CUnitDrawer : public CModelDrawerBase<CUnitDrawerData, CUnitDrawer> {
public:
	static constexpr const char* ClassName = "CUnitDrawer";
	/// The family's object type for the Lua material drawer.
	static constexpr int LuaObjectType = 0;

	/// The Lua material drawer's stage comes from the family's builder; without it no
	/// object is drawn with a Lua material.
	static void InitStatic(const SModelDrawerLuaStage& luaStage = {}, const SModelDrawerView& view = {});
	static void KillStatic(bool reload);

	virtual ~CUnitDrawer() = default;

	/// The frame's update of every unit's drawing data; meanwhile() as CUnitDrawerData::Update says.
	virtual void Update(const SUnitDrawFrame& frame, const std::function<void()>& meanwhile = {}) const = 0;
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

	/// The preview of a planned building: tests its footprint (against the queued commands
	/// too), raises "DrawBuildSquare" and, unless `engineBuildSquareRendering` is off, draws
	/// each square's outline by its state. True when the building can be placed there.
	virtual bool ShowUnitBuildSquare(const BuildInfo& buildInfo, const std::vector<Command>& commands) const = 0;

	/// A definition's model under the caller's matrices; with `rawState` without any state of
	/// its own, otherwise only while the model-view matrix is current.
	virtual void DrawIndividualDefOpaque(const UnitDef* def, int team, bool rawState, bool toScreen) const = 0;
	virtual void DrawIndividualDefAlpha(const UnitDef* def, int team, bool rawState, bool toScreen) const = 0;
	/// The cursor's planned buildings as faint models; commands that build nothing are skipped.
	virtual void DrawBuildIcons(const std::vector<SBuildIconView>& icons) const = 0;

	/// The world icons of the units drawn as icons this frame.
	virtual void DrawUnitIcons() const = 0;
	/// Icons on screen over every unit with one and the viewer's dead ghosts (icons as
	/// interface markers); the caller has set the screen matrices.
	virtual void DrawUnitIconsScreen() const = 0;
	/// Icons on the minimap, under the minimap's matrix and scissor box.
	virtual void DrawUnitMiniMapIcons(const SMiniMapIconView& view) const = 0;

	/// The "[Icons]" programs; both null where there is no GL.
	static void InitIconPrograms();
	static void KillIconPrograms();
	static inline Shader::IProgramObject* icons2DShader = nullptr;
	static inline Shader::IProgramObject* icons3DShader = nullptr;

	/// The per-unit tests of a pass: a draw-flag bit of the pass and the unit's engine draw mask.
	static bool ShouldDrawOpaqueUnit(const CUnit* unit, std::uint8_t thisPassMask);
	static bool ShouldDrawAlphaUnit(const CUnit* unit, std::uint8_t thisPassMask);
	static bool ShouldDrawUnitShadow(const CUnit* unit);
	/// Being built with the definition's nano frame shown: drawn in build stages.
	static bool ShowsBuildStages(const CUnit* unit);
	/// The mask of an opaque (or translucent) pass from its reflection and refraction flags.
	static std::uint8_t OpaqueMask(bool drawReflection, bool drawRefraction);
	static std::uint8_t AlphaMask(bool drawReflection, bool drawRefraction);

	/// The unit the local player controls directly; it shows only in the reflection.
	static inline const CUnit* directControlUnit = nullptr;
	/// Lua may leave the build-square outlines to itself.
	static inline bool engineBuildSquareRendering = true;
	/// Footprint tests of recent previews; emptied with the family.
	static inline CBuildSquareCache buildCache;

	/// Index in the framework's implementations; 2 until InitStatic places the object.
	int drawerType = MODEL_DRAWER_CNT;
};

/// The pass entry points every unit implementation shares.
class CUnitDrawerBase : public CUnitDrawer {
public:
	void Update(const SUnitDrawFrame& frame, const std::function<void()>& meanwhile = {}) const override;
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
	void DrawIndividualDefOpaque(const UnitDef* def, int team, bool rawState, bool toScreen) const override;
	void DrawIndividualDefAlpha(const UnitDef* def, int team, bool rawState, bool toScreen) const override;

	static void PushIndividualOpaqueState(const S3DModel* model, int team, bool deferredPass);
	static void PopIndividualOpaqueState(const S3DModel* model, bool deferredPass);
	static void PushIndividualAlphaState(const S3DModel* model, int team, bool deferredPass);
	static void PopIndividualAlphaState(const S3DModel* model, bool deferredPass);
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
	bool ShowUnitBuildSquare(const BuildInfo& buildInfo, const std::vector<Command>& commands) const override;
	void DrawOpaqueObjectsAux(int modelType) const override;
	void DrawAlphaObjectsAux(int modelType) const override;
	/// The viewer's dead and live building ghosts of one model type, greyed.
	void DrawGhostedBuildings(int modelType) const;
	void DrawOpaqueAIUnit(CUnitDrawerData::TempDrawUnit& t) const;
	void DrawAlphaAIUnit(CUnitDrawerData::TempDrawUnit& t) const;
	/// The footprint outline of a translucent temporary unit that asks for one.
	void DrawAlphaAIUnitBorder(CUnitDrawerData::TempDrawUnit& t) const;
	/// The outline's line strip: five vertices one unit above the snapped build position.
	static std::vector<VA_TYPE_C> MakeTempUnitBorder(CUnitDrawerData::TempDrawUnit& t, float alpha);

	void DrawBuildIcons(const std::vector<SBuildIconView>& icons) const override;
	void DrawUnitIcons() const override;
	void DrawUnitIconsScreen() const override;
	void DrawUnitMiniMapIcons(const SMiniMapIconView& view) const override;

	/// One world icon square; returns its half size.
	float DrawUnitIcon(TypedRenderBuffer<VA_TYPE_TC3>& rb, std::uint64_t iconIndex, float iconRadius, float unitRadius,
	                   const float3& pos, const SColor& color) const;
	/// One screen icon square at view pixel position sp; a unit drawn as a model fades it.
	void DrawUnitIconScreen(TypedRenderBuffer<VA_TYPE_2DTC3>& rb, std::uint64_t iconIndex, const float3& sp,
	                        SColor color, float unitRadius, bool isIcon) const;
	void DrawUnitMiniMapIcon(TypedRenderBuffer<VA_TYPE_2DTC3>& rb, std::uint64_t iconIndex, float iconScale,
	                         const float3& pos, const SColor& color, const SMiniMapIconView& view) const;
	SColor MiniMapColor(const CUnit* unit, const SMiniMapIconView& view) const;

	void DrawOpaqueUnit(const CUnit* unit, std::uint8_t thisPassMask) const;
	void DrawAlphaUnit(const CUnit* unit, std::uint8_t thisPassMask) const;
	void DrawUnitShadow(const CUnit* unit) const;
	/// The unit's pieces under the current matrix, unless the "DrawUnit" call-in drew it.
	void DrawUnitModel(const CUnit* unit, bool noLuaCall) const;
	/// The model or, while it is being built, its build stages (the shadow pass's variant
	/// with `shadowPass`), under the current matrix.
	void DrawUnitNoTrans(const CUnit* unit, bool shadowPass, bool noLuaCall) const;
	/// The same under the unit's draw matrix.
	void DrawUnitTrans(const CUnit* unit, bool shadowPass, bool noLuaCall) const;
	/// A Lua material's object: its display lists around the model; with `lodCall` a unit being
	/// built is drawn whole.
	void DrawUnitNoTrans(const CUnit* unit, unsigned preList, unsigned postList, bool lodCall, bool noLuaCall) const;
	void DrawUnitTrans(const CUnit* unit, unsigned preList, unsigned postList, bool lodCall, bool noLuaCall) const;

	// The build stages (UnitDrawerBuildStages.cpp): each leaves the clip planes off and, in
	// the opaque variants, the nano colour at BuildStageDoneColor.
	void DrawUnitModelBeingBuiltOpaque(const CUnit* unit, bool noLuaCall) const;
	void DrawUnitModelBeingBuiltShadow(const CUnit* unit, bool noLuaCall) const;
	void DrawModelWireBuildStageOpaque(const CUnit* unit, const BuildClipPlane& upper, const BuildClipPlane& lower,
	                                   bool noLuaCall) const;
	void DrawModelFlatBuildStageOpaque(const CUnit* unit, const BuildClipPlane& upper, const BuildClipPlane& lower,
	                                   bool noLuaCall) const;
	/// Only the upper plane clips the finished part.
	void DrawModelFillBuildStageOpaque(const CUnit* unit, const BuildClipPlane& upper, const BuildClipPlane& lower,
	                                   bool noLuaCall) const;
	void DrawModelWireBuildStageShadow(const CUnit* unit, const BuildClipPlane& upper, const BuildClipPlane& lower,
	                                   bool noLuaCall) const;
	void DrawModelFlatBuildStageShadow(const CUnit* unit, const BuildClipPlane& upper, const BuildClipPlane& lower,
	                                   bool noLuaCall) const;
	/// The shadow of the finished part is never clipped.
	void DrawModelFillBuildStageShadow(const CUnit* unit, const BuildClipPlane& upper, const BuildClipPlane& lower,
	                                   bool noLuaCall) const;

private:
	void DrawWireStage(const CUnit* unit, bool noLuaCall) const;
	void DrawTempUnitModel(CUnitDrawerData::TempDrawUnit& t, float alpha) const;
};

/// The modern path: each render bin is one instanced submission of the model vertex
/// array, whose programs read every unit's transforms and team colour themselves; units
/// under construction leave the batch and are drawn one by one in their build stages.
class CUnitDrawerGL4 final : public CUnitDrawerGLSL {
public:
	void Draw(bool drawReflection, bool drawRefraction) const override
	{
		DrawImpl<false>(drawReflection, drawRefraction);
	}
	void DrawShadowPass() const override { DrawShadowPassImpl<false>(); }

	void DrawOpaqueObjects(int modelType, bool drawReflection, bool drawRefraction) const override;
	void DrawAlphaObjects(int modelType, bool drawReflection, bool drawRefraction) const override;
	void DrawObjectsShadow(int modelType) const override;
	void DrawOpaqueObjectsAux(int modelType) const override;
	void DrawAlphaObjectsAux(int modelType) const override;
	void DrawBuildIcons(const std::vector<SBuildIconView>& icons) const override;

	/// Dead ghosts and live ghost buildings in array mode, grouped by texture type.
	void DrawGhostedBuildings(int modelType) const;
	void DrawOpaqueAIUnit(CUnitDrawerData::TempDrawUnit& t) const;
	void DrawAlphaAIUnit(CUnitDrawerData::TempDrawUnit& t) const;
	/// The world matrix of a temporary unit: turned about y the way the legacy path turns it.
	static CMatrix44f TempUnitMatrix(const CUnitDrawerData::TempDrawUnit& t);

	/// The build stages through clip distances 0 and 1 of the programs, one immediate draw each.
	void DrawUnitModelBeingBuiltOpaque(const CUnit* unit, bool noLuaCall) const;
	void DrawUnitModelBeingBuiltShadow(const CUnit* unit, bool noLuaCall) const;

	/// The units of the last bins held back from the batches, being built; emptied per bin.
	static inline std::vector<const CUnit*> beingBuiltOpaque;
	static inline std::vector<const CUnit*> beingBuiltShadow;

private:
	void DrawTempUnitGL4(CUnitDrawerData::TempDrawUnit& t, float alpha) const;
};
