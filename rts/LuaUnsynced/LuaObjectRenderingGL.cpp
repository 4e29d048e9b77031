// The `gl` functions that draw the engine's own objects from a draw call-in: a
// unit or feature through the drawers (with its Lua material or without), a
// definition's model, model textures and render state, single pieces, object
// and piece transforms, and a list or a Lua function at a unit's position. What
// they save around the drawing (LOD count, attributes, matrices, the drawer's
// implementation) is restored however the drawing ends; their arguments are all
// read before anything is saved, so a Lua argument error leaves nothing behind.
#include "LuaUnsynced/LuaObjectRendering.h"

#include "LuaHosting/LuaContextData.h"
#include "LuaUnsynced/LuaMaterial.h"
#include "LuaUnsynced/LuaObjectDrawer.h"
#include "LuaUnsynced/LuaOpenGL.h"
#include "LuaUnsynced/LuaOpenGLStores.h"
#include "LuaHosting/LuaUtils.h"
#include "Rendering/Common/ModelDrawerHelpers.h"
#include "Rendering/Features/FeatureDrawer.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/ModelsGL/ModelDrawGL.h"
#include "Sim/Models/3DModel.h"
#include "Sim/Models/LocalModel.h"
#include "Rendering/Units/UnitDrawer.h"
#include "Sim/Features/Feature.h"
#include "Sim/Features/FeatureDef.h"
#include "Sim/Features/FeatureDefHandler.h"
#include "Sim/Features/FeatureHandler.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitDefHandler.h"
#include "Sim/Units/UnitHandler.h"
#include "System/Log/ILog.h"
#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lua.h"

#include <algorithm>
#include <cstdint>

namespace {
const luaContextData* Context(lua_State* L)
{
	return luaContextData::Get(L);
}

/// A unit of argument 1 that the environment may see; a non-number is an error naming `func`.
const CUnit* ParseVisibleUnit(lua_State* L, const char* func)
{
	// lua_isnumber also accepts a string that converts to a number, so "12" passes here as 12.
	if (!lua_isnumber(L, 1))
		luaL_error(L, "Bad unitID parameter in %s()\n", func);
	// The unsigned cast lets one comparison catch both ends of the range: -1 becomes 4294967295
	// and fails the MaxUnits test like any ID that is too large.
	const auto id = static_cast<std::uint32_t>(lua_tointeger(L, 1));
	if (id >= static_cast<std::uint32_t>(unitHandler->MaxUnits()))
		return nullptr;
	const CUnit* unit = unitHandler->GetUnit(static_cast<int>(id));
	if (unit == nullptr)
		return nullptr;
	const luaContextData* ctx = Context(L);
	const int readAllyTeam = (ctx != nullptr) ? ctx->readAllyTeam : -1;
	// -1, also used when the state has no context data, means no read access. Any lower value
	// passes the next test and sees every unit, so this check has to come first.
	if (readAllyTeam == -1)
		return nullptr;
	if (readAllyTeam < 0)
		return unit;
	// Keeps an ally team beyond the status array from indexing past its end.
	if (readAllyTeam >= static_cast<int>(CUnitLosEntries::size()))
		return nullptr;
	// Only the lowest bit of that ally team's status counts; a unit with just other bits set is
	// treated as not visible.
	return (unit->losStatus[static_cast<std::size_t>(readAllyTeam)] & 1) != 0 ? unit : nullptr;
}

// The feature counterpart of ParseVisibleUnit, with different access rules: fullRead alone is
// enough, -2 reads everything and other negative values read nothing. A non-number raises a Lua
// error in luaL_checkinteger; an unknown or hidden feature gives null.
const CFeature* ParseVisibleFeature(lua_State* L)
{
	const auto id = static_cast<std::uint32_t>(luaL_checkinteger(L, 1));
	if (id >= featureHandler->GetFeatures().size())
		return nullptr;
	const CFeature* f = featureHandler->GetFeature(static_cast<int>(id));
	if (f == nullptr)
		return nullptr;
	const luaContextData* ctx = Context(L);
	if (ctx != nullptr && ctx->fullRead)
		return f;
	const int readAllyTeam = (ctx != nullptr) ? ctx->readAllyTeam : -1;
	if (readAllyTeam == -2)
		return f;
	if (readAllyTeam < 0)
		return nullptr;
	return f->IsInLosForAllyTeam(readAllyTeam) ? f : nullptr;
}

// Looks the object up by ID alone, without the read access tests of the two parsers above.
// ObjectTextures uses it, which needs the object only to reach its model. Negative IDs wrap to
// large unsigned values and fail the range test.
const CSolidObject* ParseObjectByID(lua_State* L, LuaObjType t)
{
	const auto id = static_cast<std::uint32_t>(luaL_checkinteger(L, 1));
	if (t == LUAOBJ_UNIT)
		return id < static_cast<std::uint32_t>(unitHandler->MaxUnits()) ? unitHandler->GetUnit(static_cast<int>(id))
		                                                                : nullptr;
	return id < featureHandler->GetFeatures().size() ? featureHandler->GetFeature(static_cast<int>(id)) : nullptr;
}

// Unit definition IDs run from 1 to NumUnitDefs inclusive, so 0 gives null. The test for id < 1
// comes first because the unsigned cast after it would turn a negative ID into a large positive
// one. Feature definition IDs are left to the handler to judge.
const SolidObjectDef* ParseDef(lua_State* L, LuaObjType t)
{
	const lua_Integer id = luaL_checkinteger(L, 1);
	if (t == LUAOBJ_UNIT) {
		if (id < 1 || static_cast<unsigned>(id) > unitDefHandler->NumUnitDefs())
			return nullptr;
		return unitDefHandler->GetUnitDefByID(id);
	}
	return featureDefHandler->GetFeatureDefByID(id);
}

// The cast is unchecked, so it relies on the GLSL slot holding a CUnitDrawerGLSL. An empty slot
// gives null, which callers test before drawing.
const CUnitDrawerGLSL* UnitDrawer()
{
	return static_cast<const CUnitDrawerGLSL*>(CUnitDrawer::modelDrawers[MODEL_DRAWER_GLSL].get());
}

// Takes the feature drawer from the GLSL slot too, but as the CFeatureDrawerLegacy type that has
// the draw methods used here. It can be null like UnitDrawer.
const CFeatureDrawerLegacy* FeatureDrawer()
{
	return static_cast<const CFeatureDrawerLegacy*>(CFeatureDrawer::modelDrawers[MODEL_DRAWER_GLSL].get());
}

/// Whether the object may draw with its Lua material, the LOD chosen: argument 3 when a number.
bool ChooseLuaMaterialLOD(lua_State* L, const CSolidObject* obj, LuaObjType t)
{
	// The const is cast away because choosing an LOD writes it into the object's own material
	// data, where the drawing code picks it up later.
	LuaObjectMaterialData& data = const_cast<CSolidObject*>(obj)->localModel.luaMaterialData;
	const unsigned count = data.GetLODCount();
	if (count == 0)
		return false;
	// A script can force the LOD. Too large a number is clamped to the last one: with 3 LODs, 7
	// becomes 2. A negative number returns false, which makes the callers draw without the Lua
	// material.
	if (lua_isnumber(L, 3)) {
		const lua_Integer lod = lua_tointeger(L, 3);
		if (lod < 0)
			return false;
		data.SetCurrentLOD(std::min(static_cast<unsigned>(lod), count - 1));
		return true;
	}
	float dist = 0.0f;
	float3 pos;
	float3 dir;
	float factor = 1.0f;
	// Without an installed camera hook, or when it reports failure, the distance stays 0 and the
	// LOD is picked as if the object were at the camera.
	const auto view = InstalledHooks<SLuaMatCameraHooks>().view;
	// The distance is measured along the view direction, not as a straight line, then scaled by
	// the factor of the object kind. An object 100 ahead and 50 to the side counts as 100, which a
	// factor of 0.5 turns into 50. Objects behind the camera would be negative and are raised to
	// 0.
	if (view != nullptr && view(&pos, &dir, &factor))
		dist = std::max((obj->pos - pos).dot(dir) * LuaObjectMaterialData::GLOBAL_LOD_FACTORS[t], 0.0f);
	data.SetCurrentLOD(data.PickLOD(LuaObjectDrawer::GetDrawPassOpaqueMat(), dist));
	return true;
}

/// Hides the object's Lua material for the scope when asked to.
class CScopedNoLuaMaterial {
public:
	// Pushing an LOD count of 0 makes the object look as if it had no Lua material, without
	// touching the material itself. With hide false, data stays null and neither constructor nor
	// destructor does anything.
	CScopedNoLuaMaterial(const CSolidObject* obj, bool hide)
	    : data(hide ? &const_cast<CSolidObject*>(obj)->localModel.luaMaterialData : nullptr)
	{
		if (data != nullptr)
			data->PushLODCount(0);
	}
	~CScopedNoLuaMaterial()
	{
		if (data != nullptr)
			data->PopLODCount();
	}
	// A copy would pop the LOD count a second time, so copying is ruled out; the same holds for
	// the two GL guards below.
	CScopedNoLuaMaterial(const CScopedNoLuaMaterial&) = delete;
	CScopedNoLuaMaterial& operator=(const CScopedNoLuaMaterial&) = delete;

private:
	LuaObjectMaterialData* data;
};

// Saves the given attribute groups on the GL attribute stack and restores them when the scope
// ends, including on early returns.
class CScopedAttrib {
public:
	explicit CScopedAttrib(GLbitfield bits) { glPushAttrib(bits); }
	~CScopedAttrib() { glPopAttrib(); }
	CScopedAttrib(const CScopedAttrib&) = delete;
	CScopedAttrib& operator=(const CScopedAttrib&) = delete;
};

// Saves the top of whichever matrix stack is current. The matrix mode must be the same again when
// the scope ends, or the pop would hit another stack.
class CScopedMatrix {
public:
	CScopedMatrix() { glPushMatrix(); }
	~CScopedMatrix() { glPopMatrix(); }
	CScopedMatrix(const CScopedMatrix&) = delete;
	CScopedMatrix& operator=(const CScopedMatrix&) = delete;
};

/// One unit outside the passes: with its Lua material, else in the drawer's complete opaque state.
void DrawUnitIndividual(const CUnit* unit, bool applyTrans, bool noLuaCall)
{
	// Checked before the Lua material is tried, so without a drawer or drawer state nothing is
	// drawn in either way.
	const CUnitDrawerGLSL* drawer = UnitDrawer();
	if (drawer == nullptr || CUnitDrawer::GetDrawerState() == nullptr)
		return;
	// The Lua material gets the first chance. A true result means it has drawn the object, and
	// going on would draw it twice. When UnitCommon has hidden the material with an LOD count of
	// 0, the drawer's state below is the intended path.
	if (applyTrans ? LuaObjectDrawer::DrawSingleObject(unit, LUAOBJ_UNIT)
	               : LuaObjectDrawer::DrawSingleObjectNoTrans(unit, LUAOBJ_UNIT))
		return;
	const S3DModel* model = unit->model;
	if (model == nullptr)
		return;
	CUnitDrawerBase::PushIndividualOpaqueState(model, unit->team, false);
	// Undoes the state in a destructor, so it runs after either draw call below. It keeps the
	// model because the pop needs the same one as the push.
	struct SPop {
		const S3DModel* model;
		~SPop() { CUnitDrawerBase::PopIndividualOpaqueState(model, false); }
	} pop{model};
	if (applyTrans)
		drawer->DrawUnitTrans(unit, 0, 0, false, noLuaCall);
	else
		drawer->DrawUnitNoTrans(unit, 0, 0, false, noLuaCall);
}

void DrawFeatureIndividual(const CFeature* f, bool applyTrans, bool noLuaCall)
{
	// The feature version sets the drawer state up by hand in three steps (opaque drawing, model
	// render state, team colour), where the unit version has one call for it.
	const CFeatureDrawerLegacy* drawer = FeatureDrawer();
	const IModelDrawerState* state = CFeatureDrawer::GetDrawerState();
	if (drawer == nullptr || state == nullptr || f->model == nullptr)
		return;
	if (applyTrans ? LuaObjectDrawer::DrawSingleObject(f, LUAOBJ_FEATURE)
	               : LuaObjectDrawer::DrawSingleObjectNoTrans(f, LUAOBJ_FEATURE))
		return;
	state->SetupOpaqueDrawing(false);
	CModelDrawerHelper::PushModelRenderState(f->model);
	// Leaves in the reverse order of entering: the model's render state is popped first, then the
	// opaque state it was pushed on top of is reset.
	struct SPop {
		const IModelDrawerState* state;
		const S3DModel* model;
		~SPop()
		{
			CModelDrawerHelper::PopModelRenderState(model);
			state->ResetOpaqueDrawing(false);
		}
	} pop{state, f->model};
	// The colour is set inside the opaque state and before the draw call, so that this feature
	// does not appear in the colour of whatever was drawn last.
	state->SetTeamColor(f->team, 1.0f);
	if (applyTrans)
		drawer->DrawFeatureTrans(f, 0, 0, false, noLuaCall);
	else
		drawer->DrawFeatureNoTrans(f, 0, 0, false, noLuaCall);
}

// Shared body of gl.Unit and gl.UnitRaw. Lua arguments: 1 unit ID, 2 raw, 3 LOD, 4 no Lua call-in,
// 5 full model. raw skips the drawer's state setup, so the model is drawn in whatever GL state the
// script has made.
int UnitCommon(lua_State* L, bool applyTrans, bool callInByDefault)
{
	LuaOpenGL::CheckDrawingEnabled(L, "UnitCommon");
	const CUnit* unit = ParseVisibleUnit(L, "UnitCommon");
	if (unit == nullptr)
		return 0;
	const bool raw = luaL_TarnelOpt<bool>(L, 2, false, "UnitCommon");
	const bool useLuaMat = ChooseLuaMaterialLOD(L, unit, LUAOBJ_UNIT);
	// The default is the inverse of callInByDefault: gl.Unit lets the object's draw call-in run
	// unless argument 4 is true, while gl.UnitRaw suppresses it unless argument 4 is false.
	const bool noLuaCall = luaL_TarnelOpt<bool>(L, 4, !callInByDefault, "UnitCommon");
	const bool fullModel = luaL_TarnelOpt<bool>(L, 5, true, "UnitCommon");

	// Both guards come after the last argument read. They unwind in reverse order, so the LOD
	// count returns before the enable bits do.
	const CScopedAttrib attrib(GL_ENABLE_BIT);
	const CScopedNoLuaMaterial hide(unit, !useLuaMat);
	if (raw) {
		if (const CUnitDrawerGLSL* drawer = UnitDrawer(); drawer != nullptr) {
			if (applyTrans)
				drawer->DrawUnitTrans(unit, 0, 0, fullModel, noLuaCall);
			else
				drawer->DrawUnitNoTrans(unit, 0, 0, fullModel, noLuaCall);
		}
	} else {
		DrawUnitIndividual(unit, applyTrans, noLuaCall);
	}
	return 0;
}

// Follows UnitCommon, but features take no full-model argument, and one without a model ends here
// before the LOD is chosen.
int FeatureCommon(lua_State* L, bool applyTrans, bool callInByDefault)
{
	LuaOpenGL::CheckDrawingEnabled(L, "FeatureCommon");
	const CFeature* f = ParseVisibleFeature(L);
	if (f == nullptr || f->model == nullptr)
		return 0;
	const bool raw = luaL_TarnelOpt<bool>(L, 2, false, "FeatureCommon");
	const bool useLuaMat = ChooseLuaMaterialLOD(L, f, LUAOBJ_FEATURE);
	const bool noLuaCall = luaL_TarnelOpt<bool>(L, 4, !callInByDefault, "FeatureCommon");

	const CScopedAttrib attrib(GL_ENABLE_BIT);
	const CScopedNoLuaMaterial hide(f, !useLuaMat);
	if (raw) {
		if (const CFeatureDrawerLegacy* drawer = FeatureDrawer(); drawer != nullptr) {
			if (applyTrans)
				drawer->DrawFeatureTrans(f, 0, 0, false, noLuaCall);
			else
				drawer->DrawFeatureNoTrans(f, 0, 0, false, noLuaCall);
		}
	} else {
		DrawFeatureIndividual(f, applyTrans, noLuaCall);
	}
	return 0;
}

// The "Raw" in the Lua names is not the raw argument. UnitRaw and FeatureRaw leave out the
// object's transform and, by default, its call-in; argument 2 leaves out the drawer's state setup.
// The two can be combined.
int Unit(lua_State* L)
{
	return UnitCommon(L, true, true);
}
int UnitRaw(lua_State* L)
{
	return UnitCommon(L, false, false);
}
int Feature(lua_State* L)
{
	return FeatureCommon(L, true, true);
}
int FeatureRaw(lua_State* L)
{
	return FeatureCommon(L, false, false);
}

// Argument 2 must be a real boolean: true pushes the model's textures and render state, false pops
// them. Nothing here tracks the pairing, so a script has to follow each true with a false for the
// same model.
void ModelRenderState(lua_State* L, const S3DModel* model)
{
	luaL_checktype(L, 2, LUA_TBOOLEAN);
	if (lua_toboolean(L, 2) != 0)
		CModelDrawerHelper::PushModelRenderState(model);
	else
		CModelDrawerHelper::PopModelRenderState(model);
}

// An unknown ID or an object without a model returns silently, before argument 2 is type-checked.
int ObjectTextures(lua_State* L, LuaObjType t, const char* name)
{
	LuaOpenGL::CheckDrawingEnabled(L, name);
	const CSolidObject* obj = ParseObjectByID(L, t);
	if (obj == nullptr || obj->model == nullptr)
		return 0;
	ModelRenderState(L, obj->model);
	return 0;
}

// As ObjectTextures, but the model comes from a definition, so no living object is needed.
int ShapeTextures(lua_State* L, LuaObjType t, const char* name)
{
	LuaOpenGL::CheckDrawingEnabled(L, name);
	const SolidObjectDef* def = ParseDef(L, t);
	const S3DModel* model = (def != nullptr) ? def->LoadModel() : nullptr;
	if (model == nullptr)
		return 0;
	ModelRenderState(L, model);
	return 0;
}

int UnitTextures(lua_State* L)
{
	return ObjectTextures(L, LUAOBJ_UNIT, "UnitTextures");
}
int FeatureTextures(lua_State* L)
{
	return ObjectTextures(L, LUAOBJ_FEATURE, "FeatureTextures");
}
int UnitShapeTextures(lua_State* L)
{
	return ShapeTextures(L, LUAOBJ_UNIT, "UnitShapeTextures");
}
int FeatureShapeTextures(lua_State* L)
{
	return ShapeTextures(L, LUAOBJ_FEATURE, "FeatureShapeTextures");
}

/// A feature definition's model the way the unit drawer draws a unit definition's.
void DrawDefModel(const S3DModel* model, int team, bool raw, bool toScreen, bool opaque)
{
	// Raw draws the geometry only, in the state and with the matrices the script has set.
	if (raw) {
		model_draw_gl::DrawModelStatic(*model);
		return;
	}
	// The function ends in modelview mode, so it accepts only callers already in that mode and
	// draws nothing for others. That way the mode on return is the mode on entry.
	GLint mode = 0;
	glGetIntegerv(GL_MATRIX_MODE, &mode);
	if (static_cast<GLenum>(mode) != GL_MODELVIEW || CUnitDrawer::GetDrawerState() == nullptr)
		return;
	if (opaque)
		CUnitDrawerBase::PushIndividualOpaqueState(model, team, false);
	else
		CUnitDrawerBase::PushIndividualAlphaState(model, team, false);
	// For toScreen the projection matrix gets the same exchange as the modelview matrix below: the
	// top entry is dropped for a copy of the one beneath it.
	if (toScreen) {
		glMatrixMode(GL_PROJECTION);
		glPopMatrix();
		glPushMatrix();
	}
	// Pop then push replaces the top matrix by a copy of the one under it and keeps the stack
	// depth, which the state pop at the end counts on. With A under B, the pop leaves A, the push
	// gives A, A, and the model is drawn with A.
	glMatrixMode(GL_MODELVIEW);
	glPopMatrix();
	glPushMatrix();
	model_draw_gl::DrawModelStatic(*model);
	if (opaque)
		CUnitDrawerBase::PopIndividualOpaqueState(model, false);
	else
		CUnitDrawerBase::PopIndividualAlphaState(model, false);
}

// Shared body of gl.UnitShape and gl.FeatureShape. Lua arguments: 1 definition ID, 2 team
// (required), 3 raw, 4 to screen, 5 opaque. Here raw defaults to true, unlike in gl.Unit, so a
// plain call needs the script to set up state itself.
int ObjectShape(lua_State* L, LuaObjType t, const char* name)
{
	LuaOpenGL::CheckDrawingEnabled(L, name);
	const SolidObjectDef* def = ParseDef(L, t);
	const S3DModel* model = (def != nullptr) ? def->LoadModel() : nullptr;
	if (model == nullptr)
		return 0;
	const bool raw = luaL_TarnelOpt<bool>(L, 3, true, name);
	const bool toScreen = luaL_TarnelOpt<bool>(L, 4, false, name);
	const bool opaque = luaL_TarnelOpt<bool>(L, 5, true, name);
	const int team = static_cast<int>(luaL_checkinteger(L, 2));

	// drawn right here on the Lua thread: the single-threaded legacy path
	const CUnitDrawer::ScopedPush push(true, false, false);
	// Fetched after the push above, so that it is the drawer chosen there and not the one used for
	// the normal passes.
	const CUnitDrawer* drawer = CUnitDrawer::GetDrawer();
	if (drawer == nullptr)
		return 0;
	if (t == LUAOBJ_UNIT) {
		// The downcast holds because ParseDef took the definition from the unit definition handler
		// for this same kind.
		const auto* unitDef = static_cast<const UnitDef*>(def);
		if (opaque)
			drawer->DrawIndividualDefOpaque(unitDef, team, raw, toScreen);
		else
			drawer->DrawIndividualDefAlpha(unitDef, team, raw, toScreen);
	} else {
		// Features go through the local helper, which borrows the unit drawer's opaque and alpha
		// states.
		DrawDefModel(model, team, raw, toScreen, opaque);
	}
	return 0;
}

int UnitShape(lua_State* L)
{
	return ObjectShape(L, LUAOBJ_UNIT, "UnitShape");
}
int FeatureShape(lua_State* L)
{
	return ObjectShape(L, LUAOBJ_FEATURE, "FeatureShape");
}

// Prefers the matrix the drawer uses, so that a script's drawing lines up with the unit on screen;
// without drawer data it falls back to the unit's own transform.
CMatrix44f UnitDrawMatrix(const CUnit* unit)
{
	const CUnitDrawerData* data = CUnitDrawer::GetDrawerData();
	return (data != nullptr) ? data->GetDrawMatrix(unit) : unit->GetTransformMatrix();
}

int UnitMultMatrix(lua_State* L)
{
	LuaOpenGL::CheckDrawingEnabled(L, "UnitMultMatrix");
	LuaOpenGL::CondWarnDeprecatedGL(L, "UnitMultMatrix");
	const CUnit* unit = ParseVisibleUnit(L, "UnitMultMatrix");
	if (unit == nullptr)
		return 0;
	// The matrix is a temporary that lives until the end of this statement, long enough for GL to
	// copy its values.
	glMultMatrixf(UnitDrawMatrix(unit).m);
	return 0;
}

int FeatureMultMatrix(lua_State* L)
{
	LuaOpenGL::CheckDrawingEnabled(L, "FeatureMultMatrix");
	LuaOpenGL::CondWarnDeprecatedGL(L, "FeatureMultMatrix");
	const CFeature* f = ParseVisibleFeature(L);
	if (f == nullptr)
		return 0;
	const CFeatureDrawerData* data = CFeatureDrawer::GetDrawerData();
	glMultMatrixf((data != nullptr) ? data->GetRecord(f).drawMatrix.m : f->GetTransformMatrix().m);
	return 0;
}

/// The 1-based piece of argument 2; null outside the model.
const LocalModelPiece* PieceArg(lua_State* L, const CSolidObject* obj)
{
	// Lua counts pieces from 1, the engine from 0: argument 3 becomes piece 2. Argument 0 becomes
	// -1, which wraps to 4294967295 and is turned down by HasPiece. Subtracting in 64 bits keeps
	// the smallest 32-bit integer from overflowing.
	const auto piece = static_cast<std::uint32_t>(static_cast<std::int64_t>(luaL_checkinteger(L, 2)) - 1);
	return obj->localModel.HasPiece(piece) ? obj->localModel.GetPiece(piece) : nullptr;
}

// Draws one piece with the current matrix and applies no transform. To place it where the unit
// shows it, a script multiplies the unit's matrix first, then the piece's, then draws the piece.
int ObjectPiece(lua_State* L, const CSolidObject* obj)
{
	if (obj == nullptr)
		return 0;
	const LocalModelPiece* piece = PieceArg(L, obj);
	if (piece == nullptr || piece->original == nullptr)
		return 0;
	// The draw call reads its vertices from the buffers bound here; unbinding afterwards keeps
	// them from feeding later draws by the script.
	model_draw_gl::BindLegacyAttrVBOs();
	model_draw_gl::DrawPieceElements(*piece->original);
	model_draw_gl::UnbindLegacyAttrVBOs();
	return 0;
}

int UnitPiece(lua_State* L)
{
	return ObjectPiece(L, ParseVisibleUnit(L, "UnitPiece"));
}
int FeaturePiece(lua_State* L)
{
	return ObjectPiece(L, ParseVisibleFeature(L));
}

// The piece matrix is relative to the model, not the world, so it belongs after the object's own
// matrix: GL multiplies on the right, giving current * object * piece.
int PieceMultMatrix(lua_State* L, const CSolidObject* obj)
{
	if (obj == nullptr)
		return 0;
	const LocalModelPiece* piece = PieceArg(L, obj);
	if (piece == nullptr)
		return 0;
	glMultMatrixf(piece->GetModelSpaceMatrix().m);
	return 0;
}

int UnitPieceMultMatrix(lua_State* L)
{
	LuaOpenGL::CheckDrawingEnabled(L, "UnitPieceMultMatrix");
	LuaOpenGL::CondWarnDeprecatedGL(L, "UnitPieceMultMatrix");
	return PieceMultMatrix(L, ParseVisibleUnit(L, "UnitPieceMultMatrix"));
}
int FeaturePieceMultMatrix(lua_State* L)
{
	LuaOpenGL::CheckDrawingEnabled(L, "FeaturePieceMultMatrix");
	LuaOpenGL::CondWarnDeprecatedGL(L, "FeaturePieceMultMatrix");
	return PieceMultMatrix(L, ParseVisibleFeature(L));
}

/// The position a list or function is drawn at: the outermost transporter's drawn mid or
/// base position; false for a unit shown as an icon or out of the camera's view.
bool AtUnitPosition(const CUnit* unit, bool* midPos, float3* out, lua_State* L, int midArg, bool midRequired)
{
	// Icon and view tests use the unit itself, even when it is being carried; only the final
	// position comes from the carrier.
	const CUnitDrawerData* data = CUnitDrawer::GetDrawerData();
	if (data != nullptr && (data->GetDrawFlag(unit) & DRAW_FLAG_ICON) != 0)
		return false;
	const float3 mid = (data != nullptr) ? data->GetRecord(unit).drawMidPos : float3(unit->midPos);
	// With no view hook installed, the unit counts as in view.
	const auto inView = InstalledHooks<SLuaMatCameraHooks>().inView;
	if (inView != nullptr && !inView(mid, unit->radius))
		return false;
	// Walks up to the outermost carrier: for a unit in a transport that is itself carried, the
	// result is the position of the second transport.
	const CUnit* carrier = unit;
	while (carrier->transporter != nullptr)
		carrier = carrier->transporter;
	// DrawFuncAtUnit must pass a boolean, DrawListAtUnit may leave it out and gets the mid
	// position. As this comes after the culling tests, a wrong argument raises no error while the
	// unit is not shown.
	if (midRequired) {
		luaL_checktype(L, midArg, LUA_TBOOLEAN);
		*midPos = lua_toboolean(L, midArg) != 0;
	} else {
		*midPos = luaL_TarnelOpt<bool>(L, midArg, true, "DrawListAtUnit");
	}
	if (data != nullptr) {
		const SUnitDrawRecord& rec = data->GetRecord(carrier);
		*out = *midPos ? rec.drawMidPos : rec.drawPos;
	} else {
		*out = *midPos ? float3(carrier->midPos) : float3(carrier->pos);
	}
	return true;
}

int DrawListAtUnit(lua_State* L)
{
	LuaOpenGL::CheckDrawingEnabled(L, "DrawListAtUnit");
	LuaOpenGL::CondWarnDeprecatedGL(L, "DrawListAtUnit");
	const CUnit* unit = ParseVisibleUnit(L, "DrawListAtUnit");
	if (unit == nullptr)
		return 0;
	// The culling tests of AtUnitPosition are made here as well, so that a unit that isn't shown
	// ends the call before the list argument is read and looked up.
	const CUnitDrawerData* data = CUnitDrawer::GetDrawerData();
	if (data != nullptr && (data->GetDrawFlag(unit) & DRAW_FLAG_ICON) != 0)
		return 0;
	const float3 mid = (data != nullptr) ? data->GetRecord(unit).drawMidPos : float3(unit->midPos);
	if (const auto inView = InstalledHooks<SLuaMatCameraHooks>().inView;
	    inView != nullptr && !inView(mid, unit->radius))
		return 0;
	// Scripts hold an index into their own store, not a GL name; GetDListID translates it. GL
	// never uses 0 as a list name, so 0 stands for no store or no such list.
	const CLuaGLStores* stores = CLuaGLStores::Of(L);
	const std::uint32_t list =
	    (stores != nullptr) ? stores->displayLists.GetDListID(static_cast<std::uint32_t>(luaL_checkinteger(L, 2))) : 0;
	if (list == 0)
		return 0;
	bool midPos = true;
	float3 pos;
	if (!AtUnitPosition(unit, &midPos, &pos, L, 3, false))
		return 0;
	// Optional arguments: 4 to 6 scale, 7 angle in degrees, 8 to 10 rotation axis, which defaults
	// to Y.
	const float sx = luaL_TarnelOpt<float>(L, 4, 1.0f, "DrawListAtUnit");
	const float sy = luaL_TarnelOpt<float>(L, 5, 1.0f, "DrawListAtUnit");
	const float sz = luaL_TarnelOpt<float>(L, 6, 1.0f, "DrawListAtUnit");
	const float angle = luaL_TarnelOpt<float>(L, 7, 0.0f, "DrawListAtUnit");
	const float ax = luaL_TarnelOpt<float>(L, 8, 0.0f, "DrawListAtUnit");
	const float ay = luaL_TarnelOpt<float>(L, 9, 1.0f, "DrawListAtUnit");
	const float az = luaL_TarnelOpt<float>(L, 10, 0.0f, "DrawListAtUnit");
	const CScopedMatrix matrix;
	// GL applies these to a vertex in reverse order: scale, rotate, translate. With sx 2, 90
	// degrees about Y and the unit at (100, 0, 0), vertex (1, 0, 0) becomes (2, 0, 0), then (0, 0,
	// -2), then (100, 0, -2).
	glTranslatef(pos.x, pos.y, pos.z);
	glRotatef(angle, ax, ay, az);
	glScalef(sx, sy, sz);
	glCallList(list);
	return 0;
}

int DrawFuncAtUnit(lua_State* L)
{
	LuaOpenGL::CheckDrawingEnabled(L, "DrawFuncAtUnit");
	const CUnit* unit = ParseVisibleUnit(L, "DrawFuncAtUnit");
	if (unit == nullptr)
		return 0;
	bool midPos = true;
	float3 pos;
	if (!AtUnitPosition(unit, &midPos, &pos, L, 2, true))
		return 0;
	if (!lua_isfunction(L, 3))
		luaL_error(L, "Missing function parameter in DrawFuncAtUnit()\n");
	// Copies the function and its extra arguments to the top of the stack for the call. For (id,
	// mid, f, a, b) top is 5, so slots 3 to 5 are copied and top - 3 = 2 arguments are passed.
	const int top = lua_gettop(L);
	for (int i = 3; i <= top; ++i)
		lua_pushvalue(L, i);
	int error = 0;
	{
		const CScopedMatrix matrix;
		glTranslatef(pos.x, pos.y, pos.z);
		// The protected call hands a script error back as a code, so the block ends normally and
		// the matrix is popped before the error goes on.
		error = lua_pcall(L, top - 3, 0, 0);
	}
	if (error != 0) {
		LOG_L(L_ERROR, "gl.DrawFuncAtUnit: error(%i) = %s", error, lua_tostring(L, -1));
		// Raises the same message again, still on top of the stack, so the calling script fails as
		// it would without the protected call. lua_error does not return.
		lua_error(L);
	}
	return 0;
}

// Expects the target table on top of the stack. After the two pushes it sits at -3, and rawset
// removes key and value, leaving the table on top for the next entry.
void Store(lua_State* L, const char* name, lua_CFunction f)
{
	lua_pushstring(L, name);
	lua_pushcfunction(L, f);
	lua_rawset(L, -3);
}

// LuaOpenGL::PushEntries calls this through the objectDrawEntries pointer while its table is on
// top of the stack.
bool PushObjectDrawEntries(lua_State* L)
{
	Store(L, "Unit", Unit);
	Store(L, "UnitRaw", UnitRaw);
	Store(L, "UnitTextures", UnitTextures);
	Store(L, "UnitShape", UnitShape);
	Store(L, "UnitShapeTextures", UnitShapeTextures);
	Store(L, "UnitMultMatrix", UnitMultMatrix);
	Store(L, "UnitPiece", UnitPiece);
	// the old name behaves, and warns, as the new one
	Store(L, "UnitPieceMatrix", UnitPieceMultMatrix);
	Store(L, "UnitPieceMultMatrix", UnitPieceMultMatrix);
	Store(L, "Feature", Feature);
	Store(L, "FeatureRaw", FeatureRaw);
	Store(L, "FeatureTextures", FeatureTextures);
	Store(L, "FeatureShape", FeatureShape);
	Store(L, "FeatureShapeTextures", FeatureShapeTextures);
	Store(L, "FeatureMultMatrix", FeatureMultMatrix);
	Store(L, "FeaturePiece", FeaturePiece);
	Store(L, "FeaturePieceMatrix", FeaturePieceMultMatrix);
	Store(L, "FeaturePieceMultMatrix", FeaturePieceMultMatrix);
	Store(L, "DrawListAtUnit", DrawListAtUnit);
	Store(L, "DrawFuncAtUnit", DrawFuncAtUnit);
	return true;
}

// Runs during static initialisation, so the pointer is set before any Lua table is filled and
// LuaOpenGL.cpp needs to know none of the functions here.
[[maybe_unused]] const bool objectDrawEntriesRegistered = [] {
	LuaOpenGL::objectDrawEntries = PushObjectDrawEntries;
	return true;
}();
} // namespace
