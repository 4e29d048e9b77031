// Conversions of engine records for Lua: command descriptions, team
// allegiances, definitions' models and collision volumes.
#include "LuaHosting/LuaContextData.h"
#include "LuaHosting/LuaUtils.h"
#include "LuaSynced/LuaUtilsObjects.h"
#include "Sim/Models/3DModel.h"
#include "Sim/Models/IModelParser.h"
#include "Sim/Features/FeatureDef.h"
#include "Sim/Objects/SolidObjectDef.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/CommandAI/CommandDescription.h"
#include "Sim/World/CollisionVolume.h"
#include "System/FileSystem/FileSystem.h"
#include "lib/lua/include/lauxlib.h"

#include <array>

namespace {
// Any draw type other than these two is treated as a tree, both when measuring and when naming it.
constexpr int DrawTypeNone = -1;
constexpr int DrawTypeModel = 0;
constexpr float TreeHeight = 40.0f;
constexpr float TreeRadius = 20.0f;

// Expects the table to be filled on top of the stack and leaves it there.
void PushFloat3Fields(lua_State* L, const float3& v, SLuaHashedKey x, SLuaHashedKey y, SLuaHashedKey z)
{
	LuaPushNamedNumber(L, x, v.x);
	LuaPushNamedNumber(L, y, v.y);
	LuaPushNamedNumber(L, z, v.z);
}

// Features drawn as none have no size, trees a fixed one; anything else asks its model.
float ModelMeasure(const SolidObjectDef* def, bool isUnitDef, float tree, float S3DModel::*measure)
{
	// The cast is valid only for a feature definition, so isUnitDef must match the object really
	// passed. Units have no draw type to look at and go straight to their model.
	if (!isUnitDef) {
		const int drawType = static_cast<const FeatureDef*>(def)->drawType;
		if (drawType == DrawTypeNone)
			return 0.0f;
		if (drawType != DrawTypeModel)
			return tree;
	}
	// The member pointer selects which field of the model is read, so height and radius share this
	// path. A model that cannot be had measures 0.
	const S3DModel* model = def->LoadModel();
	return (model != nullptr) ? model->*measure : 0.0f;
}
} // namespace

namespace LuaUtils {
// Leaves one new table on the stack. Some keys differ from the record's names: iconname appears as
// "texture" and mouseicon as "cursor".
void PushCommandDesc(lua_State* L, const SCommandDescription& cd)
{
	luaL_checkstack(L, 4, "PushCommandDesc");
	// Sized for the twelve plain fields and "params"; adjust it when a field is added, though Lua
	// would grow the table anyway.
	lua_createtable(L, 0, 13);
	LuaPushNamedNumber(L, "id", static_cast<float>(cd.id));
	LuaPushNamedNumber(L, "type", static_cast<float>(cd.type));
	LuaPushNamedString(L, "name", cd.name);
	LuaPushNamedString(L, "action", cd.action);
	LuaPushNamedString(L, "tooltip", cd.tooltip);
	LuaPushNamedString(L, "texture", cd.iconname);
	LuaPushNamedString(L, "cursor", cd.mouseicon);
	LuaPushNamedBool(L, "queueing", cd.queueing);
	LuaPushNamedBool(L, "hidden", cd.hidden);
	LuaPushNamedBool(L, "disabled", cd.disabled);
	LuaPushNamedBool(L, "showUnique", cd.showUnique);
	LuaPushNamedBool(L, "onlyTexture", cd.onlyTexture);
	lua_pushliteral(L, "params");
	PushStringVector(L, cd.params);
	// With key and value on top, the table sits at -3; the call pops both and leaves the table on
	// top.
	lua_rawset(L, -3);
}

// Gives -1 when the argument is no number. A limited reader may pass -1 to -4 and gets the code
// back unchanged, so for it a returned -1 can mean either an explicit -1 or no number at all.
int ParseAllegiance(lua_State* L, const char* caller, int index)
{
	if (!lua_isnumber(L, index))
		return -1;
	const int team = lua_tointeger(L, index);
	// Tested before the range check, so for a full reader any negative number, even -7, becomes -1
	// and raises no error.
	const bool fullRead = luaContextData::Get(L)->fullRead;
	// The relative codes need a reading team; a reader of everything means all.
	if (fullRead && team < 0)
		return -1;
	// With three teams, 0 to 2 pass and 3 is an error, as is -5. luaL_error does not return, so
	// the return below is reached only by accepted values.
	if (team < -4 || team >= teamHandler.TeamCount())
		luaL_error(L, "Bad teamID in %s (%d)", caller, team);
	return team;
}

int PushModelName(lua_State* L, const SolidObjectDef* def)
{
	lua_pushlstring(L, def->modelName.data(), def->modelName.size());
	return 1;
}

int PushModelPath(lua_State* L, const SolidObjectDef* def)
{
	const std::string path = modelLoader.FindModelPath(def->modelName);
	lua_pushlstring(L, path.data(), path.size());
	return 1;
}

// The extension comes from the path the loader finds, not from modelName as the definition gives
// it.
int PushModelType(lua_State* L, const SolidObjectDef* def)
{
	const std::string type = FileSystem::GetExtensionLowerCase(modelLoader.FindModelPath(def->modelName));
	lua_pushlstring(L, type.data(), type.size());
	return 1;
}

int PushModelHeight(lua_State* L, const SolidObjectDef* def, bool isUnitDef)
{
	lua_pushnumber(L, ModelMeasure(def, isUnitDef, TreeHeight, &S3DModel::height));
	return 1;
}

int PushModelRadius(lua_State* L, const SolidObjectDef* def, bool isUnitDef)
{
	lua_pushnumber(L, ModelMeasure(def, isUnitDef, TreeRadius, &S3DModel::radius));
	return 1;
}

int PushFeatureModelDrawType(lua_State* L, const FeatureDef* def)
{
	if (def->drawType == DrawTypeNone)
		lua_pushliteral(L, "none");
	else if (def->drawType == DrawTypeModel)
		lua_pushliteral(L, "model");
	else
		lua_pushliteral(L, "tree");
	return 1;
}

// The table has the same shape with or without a model: absent bounds and midpoint are filled from
// the default vector, and "textures" exists but stays empty. Scripts can therefore index it
// without a nil test.
int PushModelTable(lua_State* L, const SolidObjectDef* def)
{
	const S3DModel* model = def->LoadModel();
	const float3 zero;
	// Nine numbers in three vectors, plus the textures table.
	lua_createtable(L, 0, 10);
	PushFloat3Fields(L, model != nullptr ? model->mins : zero, "minx", "miny", "minz");
	PushFloat3Fields(L, model != nullptr ? model->maxs : zero, "maxx", "maxy", "maxz");
	PushFloat3Fields(L, model != nullptr ? model->relMidPos : zero, "midx", "midy", "midz");
	lua_pushliteral(L, "textures");
	lua_createtable(L, 0, 2);
	if (model != nullptr) {
		LuaPushNamedString(L, "tex1", model->texs[0]);
		LuaPushNamedString(L, "tex2", model->texs[1]);
	}
	lua_rawset(L, -3);
	return 1;
}

// Returns no count, unlike its neighbours; the new table is simply left on top of the stack.
void PushColVolTable(lua_State* L, const CollisionVolume* vol)
{
	// Indexed by the volume type, so the order must follow the numbering that GetVolumeType uses.
	static constexpr std::array<const char*, 4> typeNames = {"ellipsoid", "cylinder", "box", "sphere"};
	lua_createtable(L, 0, 11);
	const int type = vol->GetVolumeType();
	// A type outside the four names leaves the "type" key unset, so the script reads nil, and the
	// array is never indexed out of range.
	if (type >= 0 && type < static_cast<int>(typeNames.size())) {
		lua_pushliteral(L, "type");
		lua_pushstring(L, typeNames[static_cast<std::size_t>(type)]);
		lua_rawset(L, -3);
	}
	const float3& scales = vol->GetScales();
	PushFloat3Fields(L, scales, "scaleX", "scaleY", "scaleZ");
	PushFloat3Fields(L, vol->GetOffsets(), "offsetX", "offsetY", "offsetZ");
	LuaPushNamedNumber(L, "boundingRadius", vol->GetBoundingRadius());
	// Derived from the scales by exact comparison: (1, 1, 1) gives true, (1, 1, 2) false.
	LuaPushNamedBool(L, "defaultToSphere", scales.x == 1.0f && scales.y == 1.0f && scales.z == 1.0f);
	LuaPushNamedBool(L, "defaultToFootPrint", vol->DefaultToFootPrint());
	LuaPushNamedBool(L, "defaultToPieceTree", vol->DefaultToPieceTree());
}

// Pushes ten separate values. The first nine come in the order in which ParseColVolData reads its
// arguments, so a change of order here has to be made there too.
int PushColVolData(lua_State* L, const CollisionVolume* vol)
{
	const float3& scales = vol->GetScales();
	const float3& offsets = vol->GetOffsets();
	for (const float v : {scales.x, scales.y, scales.z, offsets.x, offsets.y, offsets.z})
		lua_pushnumber(L, v);
	lua_pushnumber(L, static_cast<lua_Number>(vol->GetVolumeType()));
	// The hit test goes out as 1 or 0, matching the integer that ParseColVolData expects, whereas
	// the ignore flag is a real boolean.
	lua_pushnumber(L, vol->UseContHitTest() ? 1.0f : 0.0f);
	lua_pushnumber(L, static_cast<lua_Number>(vol->GetPrimaryAxis()));
	lua_pushboolean(L, vol->IgnoreHits());
	return 10;
}

// Reads nine arguments starting at index. With index 2, the scales are arguments 2 to 4, the
// offsets 5 to 7, then volume type 8, test type 9 and primary axis 10.
void ParseColVolData(lua_State* L, int index, CollisionVolume* vol)
{
	// One argument after the other: a bad one is reported by its own position.
	std::array<float, 6> values = {};
	for (int i = 0; i < 6; ++i)
		values[static_cast<std::size_t>(i)] = luaL_checknumber(L, index + i);
	const float3 scales(values[0], values[1], values[2]);
	const float3 offsets(values[3], values[4], values[5]);
	const int volumeType = luaL_checkinteger(L, index + 6);
	const int testType = luaL_checkinteger(L, index + 7);
	const int primaryAxis = luaL_checkinteger(L, index + 8);
	// Reached only when all nine arguments have passed, since a failed check leaves through a Lua
	// error; a bad call leaves the volume unchanged.
	vol->InitShape(scales, offsets, volumeType, testType, primaryAxis);
}
} // namespace LuaUtils
