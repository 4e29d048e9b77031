/*
 * Gives Lua scripts the functions that set levels of detail, materials, display lists, per-object
 * uniforms and Lua-draw flags on units and features. Each entry point is a template instance that
 * fixes the object type and forwards to a shared implementation, which finds the object by id,
 * turns 1-based Lua numbers into indices and writes into the object's local model. Materials are
 * parsed into a LuaMaterial and exchanged for a LuaMatRef from the material handler, while
 * uniforms live in the bin behind that ref. An object needs a LOD count before a material, length
 * or piece list can be stored for a LOD. Static initialisation registers the table fillers and the
 * hook that drops this state when the rules close.
 */
#include "LuaUnsynced/LuaObjectRendering.h"

#include "LuaSynced/LuaFillerRegistry.h"
#include "LuaHosting/LuaHashString.h"
#include "LuaUnsynced/LuaMaterial.h"
#include "LuaUnsynced/LuaObjectDrawer.h"
#include "LuaUnsynced/LuaOpenGLStores.h"
#include "LuaUnsynced/LuaOpenGLUtils.h"
#include "LuaSynced/LuaRules.h"
#include "LuaHosting/LuaUtils.h"
#include "Rendering/Env/Particles/ProjectileDrawer.h"
#include "Rendering/GL/myGL.h"
#include "Sim/Models/LocalModel.h"
#include "Rendering/Units/ObjectDrawSwitches.h"
#include "Sim/Features/Feature.h"
#include "Sim/Features/FeatureHandler.h"
#include "Sim/Projectiles/Projectile.h"
#include "Sim/Projectiles/ProjectileHandler.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitHandler.h"
#include "System/InstalledHooks.h"
#include "System/Log/ILog.h"
#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lua.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

namespace {
// Upper bound for a count a script asks for: SetLODCount turns 5000 into 1024.
constexpr unsigned MAX_LOD_COUNT = 1024;
// the single-precision value nearest to tan(22.5 degrees) / 384: a distance at the
// default view's field of view and height, in the units of the LOD lengths
constexpr float LOD_DISTANCE_SCALE = 0.0010786812f;
// Registry key of the userdata metatable. Creation, lookup and type checks all go through this one
// name, so they keep agreeing on what a material userdata is.
constexpr const char* MATREF_NAME = "MatRef";

// Bounds the id before asking the handler, and gives null for an id out of range or a type that is
// neither unit nor feature.
CSolidObject* ObjectByID(lua_Integer rawID, LuaObjType objType)
{
	// The unsigned cast lets one comparison reject negative ids too: -1 becomes 4294967295, which
	// is beyond the range of either handler.
	const auto id = static_cast<std::uint32_t>(rawID);
	if (objType == LUAOBJ_UNIT) {
		if (id >= static_cast<std::uint32_t>(unitHandler->MaxUnits()))
			return nullptr;
		return unitHandler->GetUnit(static_cast<int>(id));
	}
	if (objType == LUAOBJ_FEATURE) {
		if (id >= featureHandler->GetFeatures().size())
			return nullptr;
		return featureHandler->GetFeature(static_cast<int>(id));
	}
	return nullptr;
}

/// Argument 1 names the object; a non-number is an error naming `func`.
CSolidObject* ParseObject(lua_State* L, const char* func, LuaObjType objType)
{
	// lua_isnumber also accepts a string that converts to a number, so "12" names object 12.
	// luaL_error does not return, so the lookup below runs only with a usable argument.
	if (!lua_isnumber(L, 1))
		luaL_error(L, "[%s] objectID (arg #%d) not a number\n", func, 1);
	return ObjectByID(lua_tointeger(L, 1), objType);
}

/// A 1-based LOD number (fractions cut) as an index below `count`; false outside.
bool LODIndex(lua_Number lod, unsigned count, unsigned* index)
{
	// 2.7 gives 1.7 and is cut to index 1. Cutting happens after the subtraction, so 0.5 gives
	// -0.5, then negative zero, which passes as index 0, while 0 gives -1 and is refused.
	const double i = std::trunc(static_cast<double>(lod) - 1.0);
	// Written as a negated comparison so that NaN, which fails every ordering test, is refused
	// before the cast to unsigned.
	if (!(i >= 0.0) || i >= static_cast<double>(count))
		return false;
	*index = static_cast<unsigned>(i);
	return true;
}

// Overload for callers that read the LOD with luaL_checkinteger; the argument's type decides which
// of the two runs.
bool LODIndex(lua_Integer lod, unsigned count, unsigned* index)
{
	// Widening first keeps the subtraction from overflowing at the smallest integer. LOD 0 becomes
	// -1 and wraps to 4294967295, so the single comparison below refuses it; with a count of 0
	// every LOD is refused.
	const auto i = static_cast<std::uint32_t>(static_cast<std::int64_t>(lod) - 1);
	if (i >= count)
		return false;
	*index = i;
	return true;
}

/// The type named by argument `arg`; -1 for an unknown name.
int MaterialTypeArg(lua_State* L, int arg)
{
	// luaL_checkstring raises a Lua error when the argument is no string, so -1 stands only for a
	// string that matches no type name.
	return LuaObjectRenderingImpl::ParseMaterialType(luaL_checkstring(L, arg));
}

// Anything but a table yields an empty LuaMatRef, which is how SetMaterial takes a material away
// when argument 4 is nil or left out.
LuaMatRef ParseMaterial(lua_State* L, int index, int matType)
{
	if (!lua_istable(L, index))
		return LuaMatRef();
	LuaMaterial mat(static_cast<LuaMatType>(matType));
	// A copy of the table goes on top so that Parse can address it as -1 whatever `index` was; the
	// pop below restores the stack height.
	lua_pushvalue(L, index);
	mat.Parse(L, -1, LuaObjectRenderingImpl::ParseShader, LuaObjectRenderingImpl::ParseTexture,
	          LuaObjectRenderingImpl::ParseDisplayList);
	lua_pop(L, 1);
	mat.Finalize();
	return LuaMatHandler::handler.GetRef(mat);
}

// ---- LODs ----

int GetLODCount(lua_State* L, LuaObjType t)
{
	const CSolidObject* obj = ParseObject(L, "GetLODCount", t);
	if (obj == nullptr)
		return 0;
	const LuaObjectMaterialData* data = &obj->localModel.luaMaterialData;
	lua_pushnumber(L, static_cast<lua_Number>(data->GetLODCount()));
	lua_pushnumber(L, static_cast<lua_Number>(data->GetCurrentLOD()));
	return 2;
}

int SetLODCount(lua_State* L, LuaObjType t)
{
	// The count is checked before the object is looked up, so a bad count raises an error even
	// when the id names nothing.
	const lua_Integer wanted = luaL_checkinteger(L, 2);
	CSolidObject* obj = ParseObject(L, "SetLODCount", t);
	if (obj == nullptr)
		return 0;
	// a negative count means none rather than four billion
	const unsigned count =
	    static_cast<unsigned>(std::clamp<lua_Integer>(wanted, 0, static_cast<lua_Integer>(MAX_LOD_COUNT)));
	// Goes through the drawer instead of setting the count on the local model, because the drawer
	// also records per object type that LODs were given, and its passes depend on that record.
	LuaObjectDrawer::SetObjectLOD(obj, t, count);
	return 0;
}

// Shared by the length and distance setters, which differ only in the error name and the factor
// applied to the value. A LOD outside the object's current count is ignored without an error.
int SetLODLengthCommon(lua_State* L, LuaObjType t, const char* func, float scale)
{
	CSolidObject* obj = ParseObject(L, func, t);
	if (obj == nullptr)
		return 0;
	const lua_Number lod = luaL_checknumber(L, 2);
	const lua_Number value = luaL_checknumber(L, 3);
	LuaObjectMaterialData& data = obj->localModel.luaMaterialData;
	unsigned index = 0;
	if (LODIndex(lod, data.GetLODCount(), &index))
		data.SetLODLength(index, static_cast<float>(value) * scale);
	return 0;
}

int SetLODLength(lua_State* L, LuaObjType t)
{
	return SetLODLengthCommon(L, t, "SetLODLength", 1.0f);
}

int SetLODDistance(lua_State* L, LuaObjType t)
{
	// A distance of 1000 is stored as a length of about 1.0787.
	return SetLODLengthCommon(L, t, "SetLODDistance", LOD_DISTANCE_SCALE);
}

int SetPieceList(lua_State* L, LuaObjType t)
{
	CSolidObject* obj = ParseObject(L, "SetPieceList", t);
	if (obj == nullptr)
		return 0;
	const lua_Integer piece = luaL_checkinteger(L, 3);
	// The same wrap as for LOD numbers: piece 1 is index 0, and piece 0 becomes the largest
	// unsigned value and fails the bound below.
	const auto pieceIndex = static_cast<std::uint32_t>(static_cast<std::int64_t>(piece) - 1);
	if (pieceIndex >= obj->localModel.GetPieceCount())
		return 0;
	const lua_Number lod = luaL_checknumber(L, 2);
	unsigned lodIndex = 0;
	if (!LODIndex(lod, obj->localModel.luaMaterialData.GetLODCount(), &lodIndex))
		return 0;
	// Stays 0 when argument 4 is not a number, so calling without a list overwrites whatever list
	// the piece had for this LOD.
	std::uint32_t list = 0;
	if (lua_isnumber(L, 4)) {
		const CLuaGLStores* stores = CLuaGLStores::Of(L);
		list =
		    (stores != nullptr) ? stores->displayLists.GetDListID(static_cast<std::uint32_t>(lua_tointeger(L, 4))) : 0;
	}
	obj->localModel.GetPiece(pieceIndex)->SetLODDispList(lodIndex, list);
	return 0;
}

// ---- materials ----

LuaMatRef* CheckMatRef(lua_State* L, int index)
{
	// luaL_checkudata raises an error for userdata with another metatable. The block holds a
	// pointer, not the LuaMatRef itself, and that pointer can be null, so callers test it.
	return *static_cast<LuaMatRef**>(luaL_checkudata(L, index, MATREF_NAME));
}

// Returns a userdata owning a heap-allocated LuaMatRef, which a script can later pass to
// SetMaterial for many objects without parsing the table again.
int GetMaterial(lua_State* L, LuaObjType)
{
	const int matType = MaterialTypeArg(L, 1);
	if (!lua_istable(L, 2))
		luaL_error(L, "Incorrect arguments to GetMaterial");
	// The order matters. The pointer is nulled before the metatable arrives, so a collection at
	// that point deletes null, and the metatable is set before parsing, so a Lua error raised
	// there still leaves the new LuaMatRef to MatRefGC.
	auto** ud = static_cast<LuaMatRef**>(lua_newuserdata(L, sizeof(LuaMatRef*)));
	*ud = nullptr;
	luaL_getmetatable(L, MATREF_NAME);
	lua_setmetatable(L, -2);
	*ud = new LuaMatRef();
	**ud = ParseMaterial(L, 2, matType);
	return 1;
}

// Arguments are object, LOD, material type and material. An unknown object, type name or LOD
// leaves everything as it was and returns nothing.
int SetMaterial(lua_State* L, LuaObjType t)
{
	CSolidObject* obj = ParseObject(L, "SetMaterial", t);
	if (obj == nullptr)
		return 0;
	const int matType = MaterialTypeArg(L, 3);
	if (matType < 0)
		return 0;
	const lua_Integer lod = luaL_checkinteger(L, 2);
	LuaObjectMaterial& om = obj->localModel.luaMaterialData.GetMaterial(static_cast<LuaMatType>(matType));
	unsigned index = 0;
	if (!LODIndex(lod, om.GetLODCount(), &index))
		return 0;
	LuaObjectLODMaterial* slot = om.GetMaterial(index);
	if (slot == nullptr)
		return 0;
	// Userdata must be one made by GetMaterial, otherwise CheckMatRef raises an error. Its ref is
	// copied into the slot, since the userdata's own LuaMatRef is deleted when the script drops
	// it.
	if (lua_isuserdata(L, 4)) {
		const LuaMatRef* ref = CheckMatRef(L, 4);
		slot->materialRef = (ref != nullptr) ? *ref : LuaMatRef();
	} else {
		slot->materialRef = ParseMaterial(L, 4, matType);
	}
	return 0;
}

int SetMaterialLastLOD(lua_State* L, LuaObjType t)
{
	CSolidObject* obj = ParseObject(L, "SetMaterialLastLOD", t);
	if (obj == nullptr)
		return 0;
	const int matType = MaterialTypeArg(L, 2);
	if (matType < 0)
		return 0;
	// LOD 3.5 becomes 2.5 and is stored as index 2. Values too large for unsigned are pinned to
	// its maximum, because casting them would be undefined; NaN fails both tests and ends up as 0.
	const double lod = static_cast<double>(luaL_checknumber(L, 3)) - 1.0;
	// below 1 it stands for the first LOD; fractions are cut
	const unsigned last = (lod >= 4294967295.0) ? ~0u : (lod > 0.0 ? static_cast<unsigned>(lod) : 0u);
	obj->localModel.luaMaterialData.GetMaterial(static_cast<LuaMatType>(matType)).SetLastLOD(last);
	return 0;
}

// Stores one list for before and one for after in the slot of a material type and LOD. Both are
// written on every call, so leaving out argument 4 or 5 resets that list to 0.
int SetMaterialDisplayLists(lua_State* L, LuaObjType t)
{
	CSolidObject* obj = ParseObject(L, "SetMaterialDisplayLists", t);
	if (obj == nullptr)
		return 0;
	const int matType = MaterialTypeArg(L, 3);
	if (matType < 0)
		return 0;
	const lua_Number lod = luaL_checknumber(L, 2);
	LuaObjectMaterial& om = obj->localModel.luaMaterialData.GetMaterial(static_cast<LuaMatType>(matType));
	unsigned index = 0;
	if (!LODIndex(lod, om.GetLODCount(), &index))
		return 0;
	LuaObjectLODMaterial* slot = om.GetMaterial(index);
	if (slot == nullptr)
		return 0;
	slot->preList = LuaObjectRenderingImpl::ParseDisplayList(L, 4);
	slot->postList = LuaObjectRenderingImpl::ParseDisplayList(L, 5);
	return 0;
}

// ---- per-object uniforms ----

/// The uniforms of the object's bin at the LOD of argument 3 for one pass; null when no slot applies.
LuaMatUniforms* UniformsOf(lua_State* L, CSolidObject* obj, int pass)
{
	const int matType = MaterialTypeArg(L, 2);
	if (matType < 0)
		return nullptr;
	const lua_Integer lod = luaL_checkinteger(L, 3);
	LuaObjectMaterial& om = obj->localModel.luaMaterialData.GetMaterial(static_cast<LuaMatType>(matType));
	unsigned index = 0;
	if (!LODIndex(lod, om.GetLODCount(), &index))
		return nullptr;
	LuaObjectLODMaterial* slot = om.GetMaterial(index);
	if (slot == nullptr || !slot->materialRef.IsActive())
		return nullptr;
	// Pass 0 is forward and 1 is deferred, as the bound functions number them. The result points
	// into the bin, which belongs to the material and not to the object, so callers must still
	// select the entry by object type and id.
	return &slot->materialRef.GetBin()->uniforms[static_cast<std::size_t>(pass)];
}

/// Values of argument 6 for a GL type: the count of elements, or -1 for a type that takes none.
int ReadUniformValues(lua_State* L, std::uint32_t type, LuaMatUniform& u)
{
	// Both helpers read at most 32 numbers into the uniform's buffer and divide by the size of one
	// element, dropping the remainder. Nine numbers for GL_FLOAT_VEC4 count as 2 vectors, and a
	// GL_FLOAT_MAT4 can hold at most 2 matrices.
	const auto floats = [&](int per) { return LuaUtils::ParseFloatArray(L, 6, u.data.f, 32) / per; };
	const auto ints = [&](int per) { return LuaUtils::ParseIntArray(L, 6, u.data.i, 32) / per; };
	switch (type) {
	case GL_INT:
		return ints(1);
	case GL_FLOAT:
		return floats(1);
	case GL_FLOAT_VEC2:
		return floats(2);
	case GL_FLOAT_VEC3:
		return floats(3);
	case GL_FLOAT_VEC4:
		return floats(4);
	case GL_INT_VEC2:
		return ints(2);
	case GL_INT_VEC3:
		return ints(3);
	case GL_INT_VEC4:
		return ints(4);
	case GL_FLOAT_MAT3:
		return floats(9);
	case GL_FLOAT_MAT4:
		return floats(16);
	default:
		return -1;
	}
}

// Returns true when the value is stored, false when all of the object's slots are taken, and
// nothing at all when the object, slot, type or value does not apply. Scripts can therefore tell a
// full table from a call that did not fit.
int SetMaterialUniform(lua_State* L, LuaObjType t, int pass)
{
	const char* name = luaL_checkstring(L, 4);
	// Checked again inside UniformsOf, but asking here makes a missing type name an error even if
	// the object does not exist.
	luaL_checkstring(L, 2);
	CSolidObject* obj = ParseObject(L, "SetMaterialUniform", t);
	if (obj == nullptr)
		return 0;
	LuaMatUniforms* uniforms = UniformsOf(L, obj, pass);
	if (uniforms == nullptr)
		return 0;

	// Indexing the map creates the entry for this object id on first use, even if a later check
	// ends the call without storing a value.
	LuaMatUniforms::ObjectUniforms& slots = uniforms->objectUniforms[static_cast<std::size_t>(t)][obj->id];
	// a name is kept cut to 31 characters, and looked for as it is kept
	char cut[32] = {};
	std::strncpy(cut, name, sizeof(cut) - 1);
	// A loc of -3 marks a free slot. The scan stops at the first one, so used slots must stay
	// packed at the front: a name behind a gap would not be found and would be stored a second
	// time.
	std::size_t used = 0;
	while (used < slots.size() && slots[used].loc != -3)
		++used;
	LuaMatUniform* found = nullptr;
	for (std::size_t i = 0; i < used && found == nullptr; ++i) {
		if (std::strcmp(slots[i].name, cut) == 0)
			found = &slots[i];
	}

	// Work is done on a copy, so a wrong type or a value that is no table leaves the stored
	// uniform untouched. A known name keeps its loc; a new one starts at -2, which also marks its
	// slot as used.
	LuaMatUniform u = (found != nullptr) ? *found : LuaMatUniform{};
	if (found == nullptr) {
		std::memcpy(u.name, cut, sizeof(u.name));
		u.loc = -2;
	}
	u.type = static_cast<std::uint32_t>(luaL_checkinteger(L, 5));
	// a value that is no table stores nothing
	if (!lua_istable(L, 6))
		return 0;
	const int count = ReadUniformValues(L, u.type, u);
	if (count < 0)
		return 0;
	u.count = count;

	if (found != nullptr) {
		*found = u;
	} else if (used < slots.size()) {
		// `used` is the index of the first free slot, so appending here keeps the used ones
		// contiguous.
		slots[used] = u;
	} else {
		lua_pushboolean(L, 0);
		return 1;
	}
	lua_pushboolean(L, 1);
	return 1;
}

// Takes a uniform name or one of two keywords, and returns whether something was cleared; "$all"
// reports true even when there was nothing to remove.
int ClearMaterialUniform(lua_State* L, LuaObjType t, int pass)
{
	const char* name = luaL_checkstring(L, 4);
	luaL_checkstring(L, 2);
	CSolidObject* obj = ParseObject(L, "ClearMaterialUniform", t);
	if (obj == nullptr)
		return 0;
	LuaMatUniforms* uniforms = UniformsOf(L, obj, pass);
	if (uniforms == nullptr)
		return 0;
	auto& map = uniforms->objectUniforms[static_cast<std::size_t>(t)];
	bool result = false;
	// This reaches beyond the object in argument 1: it drops the uniforms of every object of this
	// type in the bin, for this pass. The object only serves to find the bin.
	if (std::strcmp(name, "$all") == 0) {
		map.clear();
		map.reserve(128);
		result = true;
	} else if (std::strcmp(name, "$obj") == 0) {
		// Drops just this object's entry; erase gives the number removed, so an object without
		// uniforms yields false.
		result = map.erase(obj->id) != 0;
	} else {
		result = uniforms->ClearObjectUniform(obj->id, t, name);
	}
	lua_pushboolean(L, result);
	return 1;
}

// ---- Lua drawing ----

/// The drawer's switches of a live object; null for an unknown id or without a drawer.
SObjectDrawSwitches* SwitchesByID(lua_Integer id, LuaObjType type)
{
	const CSolidObject* obj = ObjectByID(id, type);
	if (obj == nullptr)
		return nullptr;
	const SObjectDrawSwitchAccess& access =
	    (type == LUAOBJ_UNIT) ? static_cast<const SObjectDrawSwitchAccess&>(InstalledHooks<SUnitDrawSwitchHooks>())
	                          : InstalledHooks<SFeatureDrawSwitchHooks>();
	return (access.switchesOf != nullptr) ? access.switchesOf(obj->id) : nullptr;
}

// Writes the flag only for a real boolean, so a missing or nil argument 2 changes nothing instead
// of switching Lua drawing off.
int SetObjectLuaDraw(lua_State* L, LuaObjType type)
{
	const lua_Integer id = luaL_checkinteger(L, 1);
	if (!lua_isboolean(L, 2))
		return 0;
	if (SObjectDrawSwitches* switches = SwitchesByID(id, type); switches != nullptr)
		switches->luaDraw = lua_toboolean(L, 2) != 0;
	return 0;
}

// Ignores the bound type: the unit table and the feature table both carry this function, and it
// must address units from either.
int SetUnitLuaDraw(lua_State* L, LuaObjType)
{
	return SetObjectLuaDraw(L, LUAOBJ_UNIT);
}

int SetFeatureLuaDraw(lua_State* L, LuaObjType)
{
	return SetObjectLuaDraw(L, LUAOBJ_FEATURE);
}

int SetProjectileLuaDraw(lua_State* L, LuaObjType)
{
	const lua_Integer id = luaL_checkinteger(L, 1);
	const CProjectile* p = projectileHandler.GetProjectile(static_cast<int>(id), true);
	// the flag is the drawer's: without a drawer nothing draws, so there is nothing to say
	if (p != nullptr && lua_isboolean(L, 2) && projectileDrawer != nullptr)
		projectileDrawer->renderList.SetLuaDraw(p, lua_toboolean(L, 2) != 0);
	return 0;
}

// Without arguments it prints all material bins. With an object it logs every LOD's length and
// prints the bin of each material type that has an active material there.
int Debug(lua_State* L, LuaObjType t)
{
	if (lua_gettop(L) == 0) {
		LuaMatHandler::handler.PrintAllBins("");
		return 0;
	}
	const CSolidObject* obj = ParseObject(L, "Debug", t);
	if (obj == nullptr)
		return 0;
	const LuaObjectMaterialData& data = obj->localModel.luaMaterialData;
	for (unsigned lod = 0; lod < data.GetLODCount(); ++lod) {
		LOG_L(L_NOTICE, "  LOD %i:", static_cast<int>(lod));
		LOG_L(L_NOTICE, "    LodLength = %f", static_cast<double>(data.GetLODLength(lod)));
		for (int m = 0; m < LUAMAT_TYPE_COUNT; ++m) {
			const LuaObjectLODMaterial* slot = data.GetMaterial(static_cast<LuaMatType>(m)).GetMaterial(lod);
			if (slot != nullptr && slot->materialRef.IsActive())
				slot->materialRef.GetBin()->Print("    ");
		}
	}
	return 0;
}

// ---- the tables ----

using Impl = int (*)(lua_State* L, LuaObjType t);

// A lua_CFunction receives nothing but the state, so the object type and the implementation are
// template arguments; each pair becomes its own plain function and needs no upvalues.
template <LuaObjType T, Impl F> int Bound(lua_State* L)
{
	return F(L, T);
}
template <LuaObjType T, int Pass> int BoundSetUniform(lua_State* L)
{
	return SetMaterialUniform(L, T, Pass);
}
template <LuaObjType T, int Pass> int BoundClearUniform(lua_State* L)
{
	return ClearMaterialUniform(L, T, Pass);
}

// Expects the table to fill on top of the stack. Name and closure are pushed above it, which puts
// the table at -3, and rawset pops both, so calls can follow one another.
void PushFunction(lua_State* L, lua_CFunction f, const char* name)
{
	lua_pushstring(L, name);
	lua_pushcclosure(L, f, 0);
	lua_rawset(L, -3);
}

template <LuaObjType T> bool PushEntriesOf(lua_State* L)
{
	// Runs for the unit and the feature table alike. luaL_newmetatable hands back the existing
	// table on a repeat in the same state, so the second run only writes the same entries again.
	LuaObjectRenderingImpl::CreateMatRefMetatable(L);
	PushFunction(L, Bound<T, GetLODCount>, "GetLODCount");
	PushFunction(L, Bound<T, SetLODCount>, "SetLODCount");
	PushFunction(L, Bound<T, SetLODLength>, "SetLODLength");
	PushFunction(L, Bound<T, SetLODDistance>, "SetLODDistance");
	PushFunction(L, Bound<T, SetPieceList>, "SetPieceList");
	PushFunction(L, Bound<T, GetMaterial>, "GetMaterial");
	PushFunction(L, Bound<T, SetMaterial>, "SetMaterial");
	PushFunction(L, Bound<T, SetMaterialLastLOD>, "SetMaterialLastLOD");
	PushFunction(L, Bound<T, SetMaterialDisplayLists>, "SetMaterialDisplayLists");
	PushFunction(L, BoundSetUniform<T, 0>, "SetForwardMaterialUniform");
	PushFunction(L, BoundSetUniform<T, 1>, "SetDeferredMaterialUniform");
	PushFunction(L, BoundClearUniform<T, 0>, "ClearForwardMaterialUniform");
	PushFunction(L, BoundClearUniform<T, 1>, "ClearDeferredMaterialUniform");
	PushFunction(L, Bound<T, SetUnitLuaDraw>, "SetUnitLuaDraw");
	PushFunction(L, Bound<T, SetFeatureLuaDraw>, "SetFeatureLuaDraw");
	PushFunction(L, Bound<T, SetProjectileLuaDraw>, "SetProjectileLuaDraw");
	PushFunction(L, Bound<T, Debug>, "Debug");
	return true;
}

int MatRefGC(lua_State* L)
{
	// Frees what GetMaterial allocated. Nulling the pointer makes a repeated call harmless, since
	// deleting null does nothing.
	auto** ud = static_cast<LuaMatRef**>(luaL_checkudata(L, 1, MATREF_NAME));
	delete *ud;
	*ud = nullptr;
	return 0;
}

int MatRefIndex(lua_State* L)
{
	luaL_checkudata(L, 1, MATREF_NAME);
	luaL_checkstring(L, 2);
	// No results means that a script reading any string key of the userdata gets nil.
	return 0;
}

int MatRefNewIndex(lua_State* L)
{
	luaL_checkudata(L, 1, MATREF_NAME);
	// Assignments to fields are accepted and dropped, so a script cannot attach data to the
	// userdata.
	return 0;
}

/// The rules are gone: no object keeps a material, a piece list or Lua drawing they gave it.
void ForgetRulesDrawing()
{
	const auto forget = [](CSolidObject* obj, const SObjectDrawSwitchAccess& access) {
		if (obj == nullptr)
			return;
		// A LOD count of 0 leaves no LOD slots for materials or piece lists to apply to.
		obj->localModel.SetLODCount(0);
		if (access.switchesOf != nullptr)
			if (SObjectDrawSwitches* switches = access.switchesOf(obj->id); switches != nullptr)
				switches->luaDraw = false;
	};
	for (CUnit* unit : unitHandler->GetActiveUnits())
		forget(unit, InstalledHooks<SUnitDrawSwitchHooks>());
	for (CFeature* f : featureHandler->GetFeatures())
		forget(f, InstalledHooks<SFeatureDrawSwitchHooks>());
}

// The initialiser runs during static initialisation, and its value is never read; it exists for
// the registration it performs. The fillers must be in place before a Lua state asks for these
// tables.
[[maybe_unused]] const bool objectRenderingRegistered = [] {
	LuaFillerRegistry::Register(LuaFillerSlot::UnitRendering, PushEntriesOf<LUAOBJ_UNIT>);
	LuaFillerRegistry::Register(LuaFillerSlot::FeatureRendering, PushEntriesOf<LUAOBJ_FEATURE>);
	CLuaRules::unsyncedClosed = ForgetRulesDrawing;
	return true;
}();
} // namespace

bool LuaObjectRenderingImpl::PushEntries(lua_State* L, LuaObjType objType)
{
	return (objType == LUAOBJ_UNIT) ? PushEntriesOf<LUAOBJ_UNIT>(L) : PushEntriesOf<LUAOBJ_FEATURE>(L);
}

void LuaObjectRenderingImpl::CreateMatRefMetatable(lua_State* L)
{
	// Function-local statics: the three keys are built on the first call and reused for every
	// later Lua state.
	static const LuaHashString gcKey("__gc");
	static const LuaHashString indexKey("__index");
	static const LuaHashString newIndexKey("__newindex");
	luaL_newmetatable(L, MATREF_NAME);
	gcKey.Push(L);
	lua_pushcfunction(L, MatRefGC);
	lua_rawset(L, -3);
	indexKey.Push(L);
	lua_pushcfunction(L, MatRefIndex);
	lua_rawset(L, -3);
	newIndexKey.Push(L);
	lua_pushcfunction(L, MatRefNewIndex);
	lua_rawset(L, -3);
	lua_pop(L, 1);
}

int LuaObjectRenderingImpl::ParseMaterialType(const char* name)
{
	// The position in this array is the LuaMatType value, since callers cast the returned index:
	// "opaque" gives 1 and "shadow" 4. The order must follow the enum. Matching is case-sensitive,
	// unlike the shader names below.
	static constexpr const char* names[LUAMAT_TYPE_COUNT] = {"alpha", "opaque", "alpha_reflect", "opaque_reflect",
	                                                         "shadow"};
	for (int t = 0; t < LUAMAT_TYPE_COUNT; ++t) {
		if (std::strcmp(name, names[t]) == 0)
			return t;
	}
	LOG_L(L_WARNING, "[%s] unknown Lua material type \"%s\"", "ParseMaterialType", name);
	return -1;
}

// A number is a script's shader id, looked up in that state's stores; a string picks an engine
// shader by name, ignoring case. Any other value leaves `shader` as it came in.
void LuaObjectRenderingImpl::ParseShader(lua_State* L, int index, LuaMatShader& shader)
{
	// Tested before the string case because lua_isnumber accepts numeric strings, so "7" means
	// shader id 7 and not an unknown name.
	if (lua_isnumber(L, index)) {
		const CLuaGLStores* stores = CLuaGLStores::Of(L);
		const auto id = static_cast<std::uint32_t>(lua_tointeger(L, index));
		// Without stores, or when the lookup gives 0, the type becomes LUASHADER_NONE, so
		// LUASHADER_GL is never paired with program 0.
		shader.glID = (stores != nullptr) ? stores->shaders.GetProgramName(id) : 0;
		shader.type = (shader.glID != 0) ? LuaMatShader::LUASHADER_GL : LuaMatShader::LUASHADER_NONE;
		return;
	}
	if (lua_type(L, index) != LUA_TSTRING)
		return;
	std::string s = lua_tostring(L, index);
	// The cast to unsigned char is required: tolower is undefined for negative values other than
	// EOF, which a signed char could hold.
	for (char& c : s)
		c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
	if (s == "3do")
		shader.type = LuaMatShader::LUASHADER_3DO;
	else if (s == "q3o")
		shader.type = LuaMatShader::LUASHADER_Q3O;
	else if (s == "ass")
		shader.type = LuaMatShader::LUASHADER_ASS;
	else
		shader.type = LuaMatShader::LUASHADER_NONE;
}

void LuaObjectRenderingImpl::ParseTexture(lua_State* L, int index, LuaMatTexture& texture)
{
	// lua_next pushes keys and values, which would shift the meaning of a negative index. With 5
	// values on the stack, -1 is fixed here as 5 and keeps naming the table through the loop.
	const int abs = (index < 0) ? lua_gettop(L) + index + 1 : index;
	if (lua_isstring(L, abs)) {
		LuaOpenGLUtils::ParseTextureImage(L, texture, lua_tostring(L, abs));
		texture.enable = true;
		return;
	}
	if (!lua_istable(L, abs))
		return;
	// The pop in the loop header removes the value but leaves the key, which lua_next needs for
	// the next step; it also runs after `continue`.
	for (lua_pushnil(L); lua_next(L, abs) != 0; lua_pop(L, 1)) {
		// The exact type is tested, not lua_isstring, because lua_tostring would convert a numeric
		// key in place and so confuse lua_next.
		if (lua_type(L, -2) != LUA_TSTRING)
			continue;
		std::string key = lua_tostring(L, -2);
		for (char& c : key)
			c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
		if (key == "tex") {
			// a value that names nothing still enables the unit, as a plain name does
			if (lua_isstring(L, -1))
				LuaOpenGLUtils::ParseTextureImage(L, texture, lua_tostring(L, -1));
			texture.enable = true;
		} else if (key == "enable") {
			texture.enable = lua_isboolean(L, -1) && lua_toboolean(L, -1) != 0;
		}
	}
}

// Turns a script's display list number into the id kept by that state's stores. 0 stands for no
// list and is the answer for a non-number, a value out of range or a state without stores.
std::uint32_t LuaObjectRenderingImpl::ParseDisplayList(lua_State* L, int index)
{
	if (!lua_isnumber(L, index))
		return 0;
	const double n = static_cast<double>(lua_tonumber(L, index));
	// Keeps the cast below within what 32 unsigned bits can hold, as a conversion outside that
	// range is undefined. The negated form refuses NaN as well; fractions such as 3.9 are cut to
	// 3.
	if (!(n >= 0.0) || n >= 4294967296.0)
		return 0;
	const CLuaGLStores* stores = CLuaGLStores::Of(L);
	return (stores != nullptr) ? stores->displayLists.GetDListID(static_cast<std::uint32_t>(n)) : 0;
}
