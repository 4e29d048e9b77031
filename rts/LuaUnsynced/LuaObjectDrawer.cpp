/*
 * Draws units and features that carry Lua materials. For each pass the LOD factor is set first,
 * then objects are added: each gets a LOD by its depth in view and is queued in the bin of that
 * LOD's material. The draw call for the pass then installs the matching state callbacks, runs
 * through the bins team by team and empties them. The deferred pass wraps the model drawers'
 * opaque pass in a geometry buffer held here. The pass flags, the LOD factors, the team buckets
 * and the last team drawn are shared static state, so passes cannot overlap.
 */
#include "LuaUnsynced/LuaObjectDrawer.h"

#include "LuaHosting/EventHandler.h"
#include "LuaUnsynced/LuaMaterial.h"
#include "Rendering/Common/ModelDrawerHelpers.h"
#include "Rendering/Common/ModelDrawerLuaStage.h"
#include "Rendering/Env/IWater.h"
#include "Rendering/Features/FeatureDrawer.h"
#include "Rendering/GL/GeometryBuffer.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/ShadowHandler.h"
#include "Rendering/Units/UnitDrawer.h"
#include "Sim/Features/Feature.h"
#include "Sim/Units/Unit.h"
#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigVariable.h"
#include "System/InstalledHooks.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

CONFIG(bool, AllowDeferredModelRendering)
    .defaultValue(false)
    .safemodeValue(false)
    .description("Allows the rendering of model deferred buffers.");
CONFIG(bool, AllowDeferredModelBufferClear).defaultValue(false).safemodeValue(false);
CONFIG(bool, AllowDrawModelPostDeferredEvents)
    .defaultValue(true)
    .description("Enable Draw{Units,Features}PostDeferred Lua callins.");
CONFIG(float, LODScale).defaultValue(1.0f);
CONFIG(float, LODScaleShadow).defaultValue(1.0f);
CONFIG(float, LODScaleReflection).defaultValue(1.0f);
CONFIG(float, LODScaleRefraction).defaultValue(1.0f);

namespace {
// Valid bucket indices are 0 to 254; DrawMaterialBin clamps team numbers into that range.
constexpr int NUM_TEAM_BUCKETS = 255;

/// Reused by every bin: one list per team, emptied after each bin keeping its room.
std::array<std::vector<const CSolidObject*>, NUM_TEAM_BUCKETS> objectBuckets;

// Index 1 is the reflection pass, here and in alphaMats.
constexpr LuaMatType opaqueMats[2] = {LUAMAT_OPAQUE, LUAMAT_OPAQUE_REFLECT};
constexpr LuaMatType alphaMats[2] = {LUAMAT_ALPHA, LUAMAT_ALPHA_REFLECT};
constexpr LuaMatShader::Pass shaderPasses[2] = {LuaMatShader::LUASHADER_PASS_FWD, LuaMatShader::LUASHADER_PASS_DFR};

// Made by Init when framebuffer functions exist and dropped by Kill. It is null outside that span
// and in a program without GL, so users test it first.
std::unique_ptr<GL::GeometryBuffer> geomBuffer;

// Both arrays are indexed by object type, rewritten by Update and read by DrawDeferredPass. With
// both entries false, a type neither clears the buffer nor sends its event.
bool notifyEventFlags[LUAOBJ_TYPE_COUNT] = {false, false};
bool bufferClearFlags[LUAOBJ_TYPE_COUNT] = {false, false};

bool ReflectionPass()
{
	return IWater::water != nullptr && IWater::water->drawReflection;
}

bool RefractionPass()
{
	return IWater::water != nullptr && IWater::water->drawRefraction;
}

/// 2 tan(half vertical fov) / view height: a distance times it is the object's size in pixels' terms.
float CameraLODFactor()
{
	// With no camera hook installed, or one that reports failure, the factor is a neutral 1, so
	// only the configured scales count.
	float3 pos;
	float3 dir;
	float factor = 1.0f;
	const auto view = InstalledHooks<SLuaMatCameraHooks>().view;
	return (view != nullptr && view(&pos, &dir, &factor)) ? factor : 1.0f;
}

const IModelDrawerState* UnitState()
{
	return CUnitDrawer::modelDrawerState;
}

// The cast is unchecked: the GLSL slot has to hold this very type. An empty slot gives null, which
// DrawBinObject tests for.
const CUnitDrawerGLSL* UnitDrawerGLSL()
{
	return static_cast<const CUnitDrawerGLSL*>(CUnitDrawer::modelDrawers[MODEL_DRAWER_GLSL].get());
}

const CFeatureDrawerLegacy* FeatureDrawerLegacy()
{
	return static_cast<const CFeatureDrawerLegacy*>(CFeatureDrawer::modelDrawers[MODEL_DRAWER_GLSL].get());
}

// The draw-state callbacks of engine-shader materials: the state is always the unit
// family's current one, also for features.
void SetupOpaqueDrawState(unsigned shaderType, bool deferredPass)
{
	if (const IModelDrawerState* s = UnitState())
		s->SetupOpaqueDrawing(deferredPass);
	CModelDrawerHelper::PushModelRenderState(static_cast<int>(shaderType));
}
// Undoes SetupOpaqueDrawState in reverse: the model render state was pushed last, so it is popped
// before the drawer's own state is reset. The alpha pair keeps the same order.
void ResetOpaqueDrawState(unsigned shaderType, bool deferredPass)
{
	CModelDrawerHelper::PopModelRenderState(static_cast<int>(shaderType));
	if (const IModelDrawerState* s = UnitState())
		s->ResetOpaqueDrawing(deferredPass);
}
void SetupAlphaDrawState(unsigned shaderType, bool deferredPass)
{
	if (const IModelDrawerState* s = UnitState())
		s->SetupAlphaDrawing(deferredPass);
	CModelDrawerHelper::PushModelRenderState(static_cast<int>(shaderType));
}
void ResetAlphaDrawState(unsigned shaderType, bool deferredPass)
{
	CModelDrawerHelper::PopModelRenderState(static_cast<int>(shaderType));
	if (const IModelDrawerState* s = UnitState())
		s->ResetAlphaDrawing(deferredPass);
}
void SetupShadowDrawState(unsigned, bool)
{
	glColor3f(1.0f, 1.0f, 1.0f);
	glDisable(GL_TEXTURE_2D);
	// Pushes the written depth slightly away from the light, which keeps surfaces from shadowing
	// themselves.
	glPolygonOffset(1.0f, 1.0f);
	glEnable(GL_POLYGON_OFFSET_FILL);
	if (Shader::IProgramObject* po = shadowHandler.GetShadowGenProg(CShadowHandler::SHADOWGEN_PROGRAM_MODEL))
		po->Enable();
}
void ResetShadowDrawState(unsigned, bool)
{
	if (Shader::IProgramObject* po = shadowHandler.GetShadowGenProg(CShadowHandler::SHADOWGEN_PROGRAM_MODEL))
		po->Disable();
	glDisable(GL_POLYGON_OFFSET_FILL);
}

// The handler has one setup and one reset slot per engine shader type, shared by the opaque, alpha
// and shadow passes. Each draw entry therefore installs its own pair before it executes a bin;
// otherwise the pair of the previous pass would run. The loop relies on the enum values from 3DO
// to ASS being contiguous.
void InstallCallbacks(LuaMatHandler::SetupFunc setup, LuaMatHandler::SetupFunc reset)
{
	LuaMatHandler& h = LuaMatHandler::handler;
	for (int t = LuaMatShader::LUASHADER_3DO; t <= LuaMatShader::LUASHADER_ASS; ++t) {
		h.shaderSetupFuncs[static_cast<std::size_t>(t)] = setup;
		h.shaderResetFuncs[static_cast<std::size_t>(t)] = reset;
	}
}

// The per-object uniform functions, picked by the material's shader kind
// (0 none, 1 a Lua program, 2 an engine program).
using TeamColorFunc = void (*)(const CSolidObject* obj, const LuaMaterial* mat, float alpha, bool deferredPass);
using ObjUniformsFunc = void (*)(const CSolidObject* obj, const LuaMaterial* mat, LuaObjType objType,
                                 bool deferredPass);

void SetObjectTeamColorNop(const CSolidObject*, const LuaMaterial*, float, bool) {}
void SetObjectTeamColorLua(const CSolidObject* obj, const LuaMaterial* mat, float alpha, bool deferredPass)
{
	const LuaMatUniforms::IUniform& u = mat->uniforms[deferredPass ? 1 : 0].teamColor;
	// A program that does not use the team colour has nothing to set, so the colour is not even
	// computed.
	if (!u.CanExec())
		return;
	const float4 c = CModelDrawerHelper::GetTeamColor(obj->team, alpha);
	const float v[4] = {c.x, c.y, c.z, c.w};
	glUniform4fv(u.loc, 1, v);
}
// The engine programs get their colour through the unit family's state, for features as well.
void SetObjectTeamColorDef(const CSolidObject* obj, const LuaMaterial*, float alpha, bool)
{
	if (const IModelDrawerState* s = UnitState())
		s->SetTeamColor(obj->team, alpha);
}
void SetObjectUniformsNop(const CSolidObject*, const LuaMaterial*, LuaObjType, bool) {}
void SetObjectUniformsLua(const CSolidObject* obj, const LuaMaterial* mat, LuaObjType objType, bool deferredPass)
{
	mat->ExecuteInstanceUniforms(obj->id, objType, deferredPass);
}

// Both tables are indexed by ShaderKind. Per-object Lua uniforms exist for Lua programs alone, so
// the engine entry of the second table does nothing.
constexpr TeamColorFunc tcUniformFuncs[3] = {SetObjectTeamColorNop, SetObjectTeamColorLua, SetObjectTeamColorDef};
constexpr ObjUniformsFunc soUniformFuncs[3] = {SetObjectUniformsNop, SetObjectUniformsLua, SetObjectUniformsNop};

int ShaderKind(LuaMatShader::Type t)
{
	if (LuaMatShader::IsEngineType(t))
		return 2;
	return (t == LuaMatShader::LUASHADER_GL) ? 1 : 0;
}

// Turns a setting into a multiplier for distance. "2" gives 0.5, so an object counts as half as
// far and keeps its detail longer; "0.5" gives 2. Zero, negative numbers and text that is no
// number all end as 0 after the clamp and give 1, which also avoids dividing by zero.
float ReadScaleSetting(const char* key)
{
	const std::string text = (configHandler != nullptr) ? configHandler->GetString(key) : std::string("1");
	const float v = std::max(std::strtof(text.c_str(), nullptr), 0.0f);
	return (v == 0.0f) ? 1.0f : 1.0f / v;
}

/// Restores the pass flags and the attribute stack however a bin's drawing ends.
class CScopedBinsPass {
public:
	explicit CScopedBinsPass(bool alpha)
	{
		LuaObjectDrawer::inDrawPass = true;
		LuaObjectDrawer::inAlphaBin = alpha;
		// Saves the texture, enable and transform groups, so the alpha test and blend switches
		// that DrawMaterialBins turns on are back as they were when the scope ends.
		glPushAttrib(GL_TEXTURE_BIT | GL_ENABLE_BIT | GL_TRANSFORM_BIT);
	}
	~CScopedBinsPass()
	{
		glPopAttrib();
		LuaObjectDrawer::inAlphaBin = false;
		LuaObjectDrawer::inDrawPass = false;
	}
	// A copy would pop the attribute stack a second time.
	CScopedBinsPass(const CScopedBinsPass&) = delete;
	CScopedBinsPass& operator=(const CScopedBinsPass&) = delete;
};
} // namespace

// Ownership stays here; the pointer is null before Init and goes stale with Kill, so it should not
// be kept.
GL::GeometryBuffer* LuaObjectDrawer::GetGeometryBuffer()
{
	return geomBuffer.get();
}

// Hands the model drawers a table of functions, so they can reach this class without naming its
// types: object types cross as plain ints and are cast back here. The lambdas capture nothing and
// read the static state at each call, so a stage taken before Init answers correctly afterwards.
SModelDrawerLuaStage LuaObjectDrawer::Stage()
{
	SModelDrawerLuaStage stage;
	stage.addOpaqueMaterialObject = [](const CSolidObject* obj, int t) {
		return LuaObjectDrawer::AddOpaqueMaterialObject(obj, static_cast<LuaObjType>(t));
	};
	stage.addAlphaMaterialObject = [](const CSolidObject* obj, int t) {
		return LuaObjectDrawer::AddAlphaMaterialObject(obj, static_cast<LuaObjType>(t));
	};
	stage.addShadowMaterialObject = [](const CSolidObject* obj, int t) {
		return LuaObjectDrawer::AddShadowMaterialObject(obj, static_cast<LuaObjType>(t));
	};
	stage.setDrawPassGlobalLODFactor = [](int t) {
		LuaObjectDrawer::SetDrawPassGlobalLODFactor(static_cast<LuaObjType>(t));
	};
	stage.drawOpaqueMaterialObjects = [](int t, bool deferredPass) {
		LuaObjectDrawer::DrawOpaqueMaterialObjects(static_cast<LuaObjType>(t), deferredPass);
	};
	stage.drawAlphaMaterialObjects = [](int t, bool deferredPass) {
		LuaObjectDrawer::DrawAlphaMaterialObjects(static_cast<LuaObjType>(t), deferredPass);
	};
	stage.drawShadowMaterialObjects = [](int t, bool deferredPass) {
		LuaObjectDrawer::DrawShadowMaterialObjects(static_cast<LuaObjType>(t), deferredPass);
	};
	stage.drawDeferredPass = [](int t) { LuaObjectDrawer::DrawDeferredPass(static_cast<LuaObjType>(t)); };
	stage.deferredDrawingAllowed = [] {
		return LuaObjectDrawer::drawDeferredAllowed && geomBuffer != nullptr && geomBuffer->Valid();
	};
	// An index out of range answers true and is not used on the array. A wrong true costs a look
	// at bins that may be empty, while a wrong false could leave objects undrawn.
	stage.anyMaterialObjects = [](int t) {
		return t < 0 || t >= LUAOBJ_TYPE_COUNT || LuaObjectDrawer::objectsGivenLODs[t];
	};
	return stage;
}

void LuaObjectDrawer::Init()
{
	ReadLODScales(LUAOBJ_UNIT);
	ReadLODScales(LUAOBJ_FEATURE);
	drawDeferredAllowed = configHandler != nullptr && configHandler->Get<bool>("AllowDeferredModelRendering");
	bufferClearAllowed = configHandler != nullptr && configHandler->Get<bool>("AllowDeferredModelBufferClear");
	// Stays off until Update has found the buffer usable, so a deferred pass asked for before the
	// first Update does nothing.
	drawDeferredEnabled = false;
	// a program without GL (the bookkeeping tests) has no buffer to make
	if (GL::fn.GenFramebuffers != nullptr) {
		geomBuffer = std::make_unique<GL::GeometryBuffer>("LUAOBJECTDRAWER-GBUFFER");
		geomBuffer->GetObject().Init(false);
		geomBuffer->Init(true);
	}
}

// Can run without a buffer and a second time: the buffer is released only if it is there, and the
// other fields just go back to their starting values.
void LuaObjectDrawer::Kill()
{
	if (geomBuffer != nullptr) {
		geomBuffer->Kill(true);
		geomBuffer.reset();
	}
	drawDeferredEnabled = false;
	binObjTeam = -1;
}

void LuaObjectDrawer::Update(bool init)
{
	if (!drawDeferredAllowed)
		return;
	// Worked out anew on each call, so a buffer that became invalid turns deferred drawing off,
	// and one that recovers turns it on again.
	drawDeferredEnabled = geomBuffer != nullptr && geomBuffer->Valid();
	if (!drawDeferredEnabled)
		return;
	// A failed update of the buffer also disables the pass. The event and clear flags are still
	// refreshed below, but DrawDeferredPass returns before it reads them.
	drawDeferredEnabled = drawDeferredEnabled && geomBuffer->Update(init);

	const bool postDeferredEvents =
	    configHandler == nullptr || configHandler->Get<bool>("AllowDrawModelPostDeferredEvents");
	// The setting can silence the event only while forward drawing is on. With forward drawing off
	// the event is sent whatever the setting says. The same holds for features.
	notifyEventFlags[LUAOBJ_UNIT] = CUnitDrawer::drawForward ? postDeferredEvents : true;
	bufferClearFlags[LUAOBJ_UNIT] = CUnitDrawer::drawDeferred;
	notifyEventFlags[LUAOBJ_FEATURE] = CFeatureDrawer::drawForward ? postDeferredEvents : true;
	// Units and features share one buffer. If both draw deferred, a clear for the features would
	// wipe what the units had drawn, so it happens only when AllowDeferredModelBufferClear permits
	// it. If only features draw deferred, nothing else clears the buffer for them, and the flag is
	// true.
	bufferClearFlags[LUAOBJ_FEATURE] = (CFeatureDrawer::drawDeferred && bufferClearFlags[LUAOBJ_UNIT])
	                                       ? bufferClearAllowed
	                                       : CFeatureDrawer::drawDeferred;
}

void LuaObjectDrawer::ReadLODScales(LuaObjType objType)
{
	if (objType < 0 || objType >= LUAOBJ_TYPE_COUNT)
		return;
	LODScale[objType] = ReadScaleSetting("LODScale");
	LODScaleShadow[objType] = ReadScaleSetting("LODScaleShadow");
	LODScaleReflection[objType] = ReadScaleSetting("LODScaleReflection");
	LODScaleRefraction[objType] = ReadScaleSetting("LODScaleRefraction");
}

void LuaObjectDrawer::SetDrawPassGlobalLODFactor(LuaObjType objType)
{
	if (objType < 0 || objType >= LUAOBJ_TYPE_COUNT)
		return;
	float s = LODScale[objType];
	if (shadowHandler.drawingShadows)
		s *= LODScaleShadow[objType];
	else if (ReflectionPass())
		s *= LODScaleReflection[objType];
	else if (RefractionPass())
		s *= LODScaleRefraction[objType];
	LuaObjectMaterialData::GLOBAL_LOD_FACTORS[objType] = s * CameraLODFactor();
}

// Asked once when objects are added and again when they are drawn. The reflection flag must not
// change in between, or the draw would look in the bins of the other material type.
LuaMatType LuaObjectDrawer::GetDrawPassOpaqueMat()
{
	return opaqueMats[ReflectionPass() ? 1 : 0];
}

LuaMatType LuaObjectDrawer::GetDrawPassAlphaMat()
{
	return alphaMats[ReflectionPass() ? 1 : 0];
}

void LuaObjectDrawer::SetObjectLOD(CSolidObject* obj, LuaObjType objType, unsigned lodCount)
{
	// A model without pieces has nothing to draw, so it gets no LODs and does not raise the flag
	// below.
	if (obj == nullptr || obj->localModel.GetPieceCount() == 0)
		return;
	// for good: the objects given levels of detail are not counted as they go
	if (lodCount > 0 && objType >= 0 && objType < LUAOBJ_TYPE_COUNT)
		objectsGivenLODs[objType] = true;
	obj->localModel.SetLODCount(lodCount);
}

// Shadow wins over alpha when both flags are set.
bool LuaObjectDrawer::AddObjectForLOD(const CSolidObject* obj, LuaObjType objType, bool useAlphaMat, bool useShadowMat)
{
	if (useShadowMat)
		return AddShadowMaterialObject(obj, objType);
	if (useAlphaMat)
		return AddAlphaMaterialObject(obj, objType);
	return AddOpaqueMaterialObject(obj, objType);
}

bool LuaObjectDrawer::AddOpaqueMaterialObject(const CSolidObject* obj, LuaObjType objType)
{
	return AddObjectForLODImpl(obj, objType, GetDrawPassOpaqueMat());
}

bool LuaObjectDrawer::AddAlphaMaterialObject(const CSolidObject* obj, LuaObjType objType)
{
	return AddObjectForLODImpl(obj, objType, GetDrawPassAlphaMat());
}

bool LuaObjectDrawer::AddShadowMaterialObject(const CSolidObject* obj, LuaObjType objType)
{
	return AddObjectForLODImpl(obj, objType, LUAMAT_SHADOW);
}

// Returns true when the object has an active Lua material for this pass, and false when it has
// none. The chosen LOD is stored in the object, because DrawMaterialBin looks the material up
// again through it.
bool LuaObjectDrawer::AddObjectForLODImpl(const CSolidObject* obj, LuaObjType objType, LuaMatType matType)
{
	// the LOD choice is drawing's own record, kept outside everything synced
	LuaObjectMaterialData* data = const_cast<CSolidObject*>(obj)->GetLuaMaterialData();
	if (data == nullptr || data->GetLODCount() == 0)
		return false;

	float dist = 0.0f;
	float3 camPos;
	float3 camDir;
	float factor = 1.0f;
	const auto view = InstalledHooks<SLuaMatCameraHooks>().view;
	if (view != nullptr && view(&camPos, &camDir, &factor) && objType >= 0 && objType < LUAOBJ_TYPE_COUNT) {
		// This is the depth along the view direction, not the straight distance. For a camera at
		// the origin looking along x, an object at (100, 50, 0) has depth 100; a factor of 0.01
		// makes that 1. Objects behind the camera come out negative and are raised to 0, the
		// nearest. Without a camera the value stays 0 too.
		dist = (obj->pos - camPos).dot(camDir) * LuaObjectMaterialData::GLOBAL_LOD_FACTORS[objType];
		dist = std::max(dist, 0.0f);
	}
	const unsigned lod = data->PickLOD(matType, dist);
	// Stored even if the material turns out to be missing or inactive below, so a later
	// DrawSingleObject goes by this LOD as well.
	data->SetCurrentLOD(lod);

	const LuaObjectLODMaterial* lodMat = data->GetMaterial(matType).GetMaterial(lod);
	if (lodMat == nullptr || !lodMat->materialRef.IsActive())
		return false;

	if (objType == LUAOBJ_UNIT)
		lodMat->materialRef.AddUnit(obj);
	else if (objType == LUAOBJ_FEATURE)
		lodMat->materialRef.AddFeature(obj);
	return true;
}

void LuaObjectDrawer::DrawOpaqueMaterialObjects(LuaObjType objType, bool deferredPass)
{
	InstallCallbacks(SetupOpaqueDrawState, ResetOpaqueDrawState);
	DrawMaterialBins(objType, GetDrawPassOpaqueMat(), deferredPass);
}

// Alpha materials are drawn forward only: the deferred flag is ignored and false is passed on.
// Shadows are treated alike.
void LuaObjectDrawer::DrawAlphaMaterialObjects(LuaObjType objType, bool)
{
	InstallCallbacks(SetupAlphaDrawState, ResetAlphaDrawState);
	DrawMaterialBins(objType, GetDrawPassAlphaMat(), false);
}

void LuaObjectDrawer::DrawShadowMaterialObjects(LuaObjType objType, bool)
{
	InstallCallbacks(SetupShadowDrawState, ResetShadowDrawState);
	DrawMaterialBins(objType, LUAMAT_SHADOW, false);
}

void LuaObjectDrawer::DrawMaterialBins(LuaObjType objType, LuaMatType matType, bool deferredPass)
{
	const std::vector<LuaMatBin*>& bins = LuaMatHandler::handler.GetBins(matType);
	// Leaves before any GL state or pass flag is touched, so a pass without Lua materials costs
	// next to nothing.
	if (bins.empty())
		return;

	const bool alpha = (matType == LUAMAT_ALPHA || matType == LUAMAT_ALPHA_REFLECT);
	{
		const CScopedBinsPass scope(alpha);
		if (alpha) {
			glEnable(GL_ALPHA_TEST);
			// Blending shows faint fragments properly, so only those with alpha up to 0.1 are
			// dropped. The opaque branch cannot blend and cuts at 0.5 instead.
			glAlphaFunc(GL_GREATER, 0.1f);
			glEnable(GL_BLEND);
			glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
		} else {
			glEnable(GL_ALPHA_TEST);
			glAlphaFunc(GL_GREATER, 0.5f);
		}

		// each bin asks DrawMaterial, and each of its objects DrawUnit or DrawFeature
		const bool luaListens =
		    eventHandler.IsListened(EObjectDrawCallIn::Material) ||
		    eventHandler.IsListened(objType == LUAOBJ_UNIT ? EObjectDrawCallIn::Unit : EObjectDrawCallIn::Feature);
		const CEventHandler::ObjectDrawPass luaPass(luaListens);
		// Each bin is executed against the one before it, starting from the default material.
		// Executing the default against the last bin closes the chain and leaves the state as it
		// was found.
		const LuaMaterial* prev = &LuaMaterial::defMat;
		try {
			for (const LuaMatBin* bin : bins) {
				DrawMaterialBin(bin, prev, objType, matType, deferredPass, alpha);
				prev = bin;
			}
		} catch (...) {
			// back to the state of a material that sets nothing, and no object stays queued
			LuaMaterial::defMat.Execute(*prev, deferredPass);
			LuaMatHandler::handler.ClearBins(objType, matType);
			for (auto& bucket : objectBuckets)
				bucket.clear();
			throw;
		}
		LuaMaterial::defMat.Execute(*prev, deferredPass);
		// The queues last for one pass: the objects have to be added again before the next draw.
		LuaMatHandler::handler.ClearBins(objType, matType);
	}
}

void LuaObjectDrawer::DrawMaterialBin(const LuaMatBin* bin, const LuaMaterial* prevMat, LuaObjType objType,
                                      LuaMatType matType, bool deferredPass, bool alphaMatBin)
{
	// Executed before the early returns below, because the caller takes this bin as the previous
	// material for the next one even if nothing of it was drawn.
	bin->Execute(*prevMat, deferredPass);

	const std::vector<const CSolidObject*>& objects = bin->GetObjects(objType);
	const LuaMatShader::Pass pass = shaderPasses[deferredPass ? 1 : 0];
	// A material without a deferred program leaves its objects out of the deferred pass.
	if (pass == LuaMatShader::LUASHADER_PASS_DFR && bin->shaders[pass].type == LuaMatShader::LUASHADER_NONE)
		return;
	// A true answer means Lua has dealt with the bin, so its objects are not drawn here. Bins with
	// a negative uuid are not offered.
	if (bin->uuid >= 0 && eventHandler.DrawMaterial(bin))
		return;

	// The bin's program has not been given a team colour yet, so the first object must set one
	// even if its team equals the last one of the previous bin.
	binObjTeam = -1;
	// The starting values are crossed on purpose: with no objects, 255 to 0 is an empty range and
	// the loop below does not run. Teams 3, 7 and 3 give the range 3 to 7, with two objects in
	// bucket 3, one in bucket 7 and empty buckets between.
	int minTeam = NUM_TEAM_BUCKETS;
	int maxTeam = 0;
	for (const CSolidObject* obj : objects) {
		const int team = std::clamp(obj->team, 0, NUM_TEAM_BUCKETS - 1);
		objectBuckets[static_cast<std::size_t>(team)].push_back(obj);
		minTeam = std::min(minTeam, team);
		maxTeam = std::max(maxTeam, team);
	}
	// Drawing team by team lets DrawBinObject skip the colour for all but the first object of a
	// team.
	for (int team = minTeam; team <= maxTeam; ++team) {
		auto& bucket = objectBuckets[static_cast<std::size_t>(team)];
		for (const CSolidObject* obj : bucket) {
			const LuaObjectMaterialData* data = const_cast<CSolidObject*>(obj)->GetLuaMaterialData();
			const LuaObjectLODMaterial* lodMat =
			    (data != nullptr) ? data->GetMaterial(matType).GetMaterial(data->GetCurrentLOD()) : nullptr;
			// the object's LOD lost its material since it was queued (Lua changed it meanwhile)
			if (lodMat == nullptr || !lodMat->materialRef.IsActive())
				continue;
			DrawBinObject(obj, objType, lodMat, bin, deferredPass, alphaMatBin, true, false);
		}
		// Emptied here so that the next bin starts clean. Clearing keeps the storage, and the
		// reserve gives even a bucket that was barely used room for 128 objects.
		bucket.clear();
		bucket.reserve(128);
	}
}

// Sets the team colour and per-object uniforms, then draws the model between the LOD's optional
// display lists; a list of 0 means none. The bin's program must already be active. binObjTeam
// carries the last team from call to call, so callers set it to -1 whenever the program changes.
void LuaObjectDrawer::DrawBinObject(const CSolidObject* obj, LuaObjType objType, const LuaObjectLODMaterial* lodMat,
                                    const LuaMaterial* luaMat, bool deferredPass, bool, bool applyTrans, bool noLuaCall)
{
	const int k = ShaderKind(luaMat->shaders[shaderPasses[deferredPass ? 1 : 0]].type);
	const TeamColorFunc teamColor = (obj->team == binObjTeam) ? SetObjectTeamColorNop : tcUniformFuncs[k];
	const ObjUniformsFunc objUniforms = soUniformFuncs[k];
	const unsigned preList = (lodMat != nullptr) ? lodMat->preList : 0;
	const unsigned postList = (lodMat != nullptr) ? lodMat->postList : 0;

	if (objType == LUAOBJ_UNIT) {
		const CUnitDrawerGLSL* drawer = UnitDrawerGLSL();
		teamColor(obj, luaMat, 1.0f, deferredPass);
		objUniforms(obj, luaMat, objType, deferredPass);
		if (drawer != nullptr) {
			const CUnit* unit = static_cast<const CUnit*>(obj);
			if (applyTrans)
				drawer->DrawUnitTrans(unit, preList, postList, true, noLuaCall);
			else
				drawer->DrawUnitNoTrans(unit, preList, postList, true, noLuaCall);
		}
	} else if (objType == LUAOBJ_FEATURE) {
		const CFeatureDrawerLegacy* drawer = FeatureDrawerLegacy();
		const CFeature* f = static_cast<const CFeature*>(obj);
		const CFeatureDrawerData* fdata = CFeatureDrawer::GetDrawerData();
		// Features fade, so their colour carries the current draw alpha: from the drawer's record
		// if there is one, else from the feature itself. Units use 1.
		const float alpha = (fdata != nullptr) ? fdata->GetRecord(f).drawAlpha : f->drawAlpha;
		teamColor(obj, luaMat, alpha, deferredPass);
		objUniforms(obj, luaMat, objType, deferredPass);
		if (drawer != nullptr) {
			if (applyTrans)
				drawer->DrawFeatureTrans(f, preList, postList, true, noLuaCall);
			else
				drawer->DrawFeatureNoTrans(f, preList, postList, true, noLuaCall);
		}
	}
	binObjTeam = obj->team;
}

bool LuaObjectDrawer::DrawSingleObject(const CSolidObject* obj, LuaObjType objType)
{
	return DrawSingleObjectCommon(obj, objType, true);
}

bool LuaObjectDrawer::DrawSingleObjectNoTrans(const CSolidObject* obj, LuaObjType objType)
{
	return DrawSingleObjectCommon(obj, objType, false);
}

// Draws one object at once, outside the bins, and returns false if it has no active Lua material,
// with nothing drawn. The LOD is the one stored last and is not picked again from the camera. The
// forward program of the opaque material is used, or of its reflection variant in a reflection
// pass.
bool LuaObjectDrawer::DrawSingleObjectCommon(const CSolidObject* obj, LuaObjType objType, bool applyTrans)
{
	const LuaObjectMaterialData* data = const_cast<CSolidObject*>(obj)->GetLuaMaterialData();
	if (data == nullptr || data->GetLODCount() == 0 || objType < 0 || objType >= LUAOBJ_TYPE_COUNT)
		return false;
	const LuaObjectLODMaterial* lodMat = data->GetMaterial(GetDrawPassOpaqueMat()).GetMaterial(data->GetCurrentLOD());
	if (lodMat == nullptr || !lodMat->materialRef.IsActive())
		return false;
	const LuaMatBin* bin = lodMat->materialRef.GetBin();

	InstallCallbacks(SetupOpaqueDrawState, ResetOpaqueDrawState);
	// Replaces the pass's factor for this type with the plain scale, without the shadow,
	// reflection or refraction part. SetDrawPassGlobalLODFactor has to run again before objects
	// are added for such a pass.
	LuaObjectMaterialData::GLOBAL_LOD_FACTORS[objType] = LODScale[objType] * CameraLODFactor();

	binObjTeam = -1;
	// Starts from the default material, so no other material may be in effect when this is called.
	// Both ways out below return to the default, also when drawing throws.
	bin->Execute(LuaMaterial::defMat, false);
	try {
		// The last argument tells the drawer to make no Lua call for this object, unlike the draw
		// from a bin.
		DrawBinObject(obj, objType, lodMat, bin, false, false, applyTrans, true);
	} catch (...) {
		LuaMaterial::defMat.Execute(*bin, false);
		throw;
	}
	LuaMaterial::defMat.Execute(*bin, false);
	return true;
}

// Does nothing unless Update enabled the buffer and the current unit drawer state can draw
// deferred; that state decides for features too.
void LuaObjectDrawer::DrawDeferredPass(LuaObjType objType)
{
	if (!drawDeferredEnabled || geomBuffer == nullptr || !geomBuffer->Valid())
		return;
	if (UnitState() == nullptr || !UnitState()->CanDrawDeferred())
		return;
	if (objType < 0 || objType >= LUAOBJ_TYPE_COUNT)
		return;

	if (setGameDrawMode != nullptr)
		setGameDrawMode(5);
	geomBuffer->LoadViewport();
	geomBuffer->GetObject().Bind();
	// Depth is mapped in reverse here, near to 1 and far to 0. SRestore puts the usual 0 to 1
	// back, since later drawing would otherwise be tested the wrong way round.
	geomBuffer->SetDepthRange(1.0f, 0.0f);
	if (bufferClearFlags[objType])
		geomBuffer->Clear();

	// A destructor does the restoring, so the depth range, framebuffer and draw mode are reset
	// even if a drawer throws.
	struct SRestore {
		~SRestore()
		{
			LuaObjectDrawer::GetGeometryBuffer()->SetDepthRange(0.0f, 1.0f);
			FBO::Unbind();
			if (LuaObjectDrawer::setGameDrawMode != nullptr)
				LuaObjectDrawer::setGameDrawMode(1);
		}
	};
	{
		// The inner block ends before the events are sent, so Lua listeners run with the buffer
		// unbound and can read what was drawn into it.
		const SRestore restore;
		if (objType == LUAOBJ_UNIT) {
			if (const CUnitDrawer* d = CUnitDrawer::GetDrawer())
				d->DrawOpaquePass(true, false, false);
		} else if (const CFeatureDrawer* d = CFeatureDrawer::GetDrawer()) {
			d->DrawOpaquePass(true, false, false);
		}
	}
	if (notifyEventFlags[objType]) {
		if (objType == LUAOBJ_UNIT)
			eventHandler.DrawUnitsPostDeferred();
		else
			eventHandler.DrawFeaturesPostDeferred();
	}
	// LoadViewport changed the viewport to suit the buffer. It is set back after the events, so
	// the listeners above still see the buffer's viewport.
	if (globalRendering != nullptr)
		glViewport(globalRendering->viewPosX, globalRendering->viewPosY, globalRendering->viewSizeX,
		           globalRendering->viewSizeY);
}
