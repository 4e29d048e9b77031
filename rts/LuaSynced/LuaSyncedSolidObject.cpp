/*
 * Turns Lua arguments into changes of an object's velocity, orientation, position, blocking, size,
 * collision volumes and model pieces. The caller has already found the object, so the solid object
 * functions read their arguments from index 2 on. Directions are normalised and checked before
 * they are applied. Where a change of middle position or radius needs work around it, the caller
 * passes leave and enter, which run just before and just after the change. The piece functions
 * share PieceByNumber to get from a script's number to a piece.
 */
#include "LuaSynced/LuaSyncedSolidObject.h"

#include "LuaSynced/LuaSyncedArgs.h"
#include "LuaSynced/LuaSyncedUnitArgs.h"
#include "LuaHosting/LuaUtils.h"
#include "LuaSynced/LuaUtilsObjects.h"
#include "Sim/Models/3DModel.h"
#include "Sim/Models/LocalModel.h"
#include "Sim/Objects/SolidObject.h"
#include "Sim/World/ApproxInvSqrt.h"
#include "Sim/World/CollisionVolume.h"
#include "System/Matrix44f.h"
#include "lib/lua/include/lauxlib.h"

#include <algorithm>
#include <cmath>

namespace {
// Limits each component, not the length: (1000, 1000, 1000) passes unchanged although its speed is
// about 1732.
constexpr float MaxVelocity = 1000.0f;

/// Only a vector of (nearly) zero length stays off unit length after normalising.
bool NormalizeDirection(float3& v)
{
	// The argument is overwritten even when the test fails, so the error messages print the
	// normalised vector, not the one the script gave.
	v = ApproxNormalized(v);
	return std::fabs(v.SqLength() - 1.0f) <= 0.0001f;
}

const char* ModelName(const CSolidObject* object)
{
	// An object may have no model; the error formats need a string for %s either way.
	return (object->model != nullptr) ? object->model->name.c_str() : "nullptr";
}

[[noreturn]] void DirectionError(lua_State* L, const char* caller, const char* what, const float3& v,
                                 const CSolidObject* object)
{
	luaL_error(L, "[%s] Invalid %s (%f, %f, %f), id = %d, model = %s, teamID = %d", caller, what, v.x, v.y, v.z,
	           object->id, ModelName(object), object->team);
	// luaL_error is declared as returning an int though it never comes back; this keeps the
	// [[noreturn]] promise in the compiler's eyes.
	__builtin_unreachable();
}

/// An optional drag scale: the current one for nil or a value that is not finite.
float DragScale(lua_State* L, int index, float current)
{
	const float value = luaL_TarnelOpt<float>(L, index, current, "SetSolidObjectPhysicalState");
	// The finite test is needed because std::clamp hands a NaN through unchanged. A finite 1.5
	// becomes 1 and -0.2 becomes 0.
	return std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : current;
}

/// An optional radius or height: raises for a number that is not finite.
float OptCheckedFloat(lua_State* L, int index, float current)
{
	return lua_isnoneornil(L, index) ? current : LuaSyncedArgs::CheckFloat(L, index);
}

void SetCollidableBit(CSolidObject* object, unsigned bit, bool set)
{
	// Passes the whole new state through SetCollidableState; the other flags keep their values, as
	// only the given bit is set or cleared.
	if (set)
		object->SetCollidableState(object->collidableState | bit);
	else
		object->SetCollidableState(object->collidableState & ~bit);
}

/// The piece of the checked number at index 2; raises the argument error "invalid piece".
LocalModelPiece* CheckPiece(lua_State* L, CSolidObject* object)
{
	LocalModelPiece* piece = LuaSyncedSolidObject::PieceByNumber(object, luaL_checkint(L, 2));
	if (piece == nullptr)
		luaL_argerror(L, 2, "invalid piece");
	return piece;
}
} // namespace

namespace LuaSyncedSolidObject {
LocalModelPiece* PieceByNumber(CSolidObject* object, int number)
{
	// Scripts count pieces from 1, the model from 0: with 5 pieces, number 5 is piece 4 and number
	// 6 gives null. The test for less than 1 comes first, so a negative number never reaches the
	// unsigned cast.
	if (number < 1 || static_cast<std::size_t>(number) > object->localModel.GetPieceCount())
		return nullptr;
	return object->localModel.GetPiece(static_cast<std::size_t>(number - 1));
}

void SetWorldObjectVelocity(lua_State* L, CWorldObject* object, int index)
{
	float3 v = LuaSyncedUnitArgs::CheckFloat3(L, index);
	v.x = std::clamp(v.x, -MaxVelocity, MaxVelocity);
	v.y = std::clamp(v.y, -MaxVelocity, MaxVelocity);
	v.z = std::clamp(v.z, -MaxVelocity, MaxVelocity);
	object->SetVelocityAndSpeed(v);
}

void SetSolidObjectRotation(lua_State* L, CSolidObject* object)
{
	object->SetDirVectorsEuler(LuaSyncedUnitArgs::CheckFloat3(L, 2));
}

void SetSolidObjectDirection(lua_State* L, CSolidObject* object, const char* caller)
{
	float3 front = LuaSyncedUnitArgs::CheckFloat3(L, 2);
	if (!NormalizeDirection(front))
		DirectionError(L, caller, "front-direction", front, object);
	// The right direction counts only when all three of its components are numbers. With fewer, it
	// is ignored without an error and the object is turned by the front direction alone.
	if (!(lua_isnumber(L, 5) && lua_isnumber(L, 6) && lua_isnumber(L, 7))) {
		object->ForcedSpin(front);
		return;
	}
	float3 right = LuaSyncedUnitArgs::CheckFloat3(L, 5);
	if (!NormalizeDirection(right))
		DirectionError(L, caller, "optional right-direction", right, object);
	const float dot = front.dot(right);
	// Both vectors have unit length here, so the dot product is the cosine of the angle between
	// them; the tolerance allows about 0.006 degrees off a right angle.
	if (std::fabs(dot) > 0.0001f) {
		luaL_error(L,
		           "[%s] front(%f, %f, %f) and right(%f, %f, %f) vectors are not orthogonal(dp=%f), id = %d, "
		           "model = %s, teamID = %d",
		           caller, front.x, front.y, front.z, right.x, right.y, right.z, dot, object->id, ModelName(object),
		           object->team);
	}
	object->ForcedSpin(front, right);
}

void SetSolidObjectHeadingAndUpDir(lua_State* L, CSolidObject* object, const char* caller)
{
	const int given = lua_isnumber(L, 2) ? LuaSyncedUnitArgs::SaturatingInt(lua_tonumber(L, 2))
	                                     : luaL_TarnelOpt<int>(L, 2, object->heading, caller);
	// Clamping before the cast keeps the turn direction: 40000 becomes 32767, where a plain cast
	// to short would usually wrap it to -25536.
	const short heading = static_cast<short>(std::clamp(given, -32768, 32767));
	float3 up = LuaSyncedUnitArgs::CheckFloat3(L, 3);
	// The up direction is checked before the first setter runs, so a rejected vector leaves the
	// object as it was.
	if (!NormalizeDirection(up))
		DirectionError(L, "SetSolidObjectHeadingAndUpDir", "upward-direction", up, object);
	object->SetHeading(heading);
	object->UpdateDirVectors(up);
	object->SetFacingFromHeading();
	// Comes last because the middle and aim positions depend on the direction vectors that have
	// just changed.
	object->UpdateMidAndAimPos();
}

void SetSolidObjectPhysicalState(lua_State* L, CSolidObject* object)
{
	// All three vectors are read before the object is touched, so an invalid one raises its error
	// with nothing half applied.
	const float3 pos = LuaSyncedUnitArgs::CheckFloat3(L, 2);
	const float3 velocity = LuaSyncedUnitArgs::CheckFloat3(L, 5);
	const float3 rotation = LuaSyncedUnitArgs::CheckFloat3(L, 8);
	object->dragScales.x = DragScale(L, 11, object->dragScales.x);
	object->dragScales.y = DragScale(L, 12, object->dragScales.y);
	object->dragScales.z = DragScale(L, 13, object->dragScales.z);
	object->SetDirVectorsEuler(rotation);
	object->ForcedMove(pos);
	object->SetVelocityAndSpeed(velocity);
}

bool SetSolidObjectBlocking(lua_State* L, CSolidObject* object)
{
	static constexpr const char* caller = "SetSolidObjectBlocking";
	// The collision bit first: Block registers only an object that collides.
	if (lua_isboolean(L, 3))
		SetCollidableBit(object, CSolidObject::COLL_SOLID_OBJECTS, lua_toboolean(L, 3) != 0);
	// Anything but a boolean leaves the blocking state alone, and the same holds for the collision
	// bit above.
	if (lua_isboolean(L, 2)) {
		if (lua_toboolean(L, 2) != 0)
			object->Block();
		else
			object->UnBlock();
	}
	// Read after the collision bit and blocking have been handled, so the defaults below come from
	// the object's present state.
	const unsigned state = object->collidableState;
	SetCollidableBit(object, CSolidObject::COLL_PROJECTILES,
	                 luaL_TarnelOpt<bool>(L, 4, (state & CSolidObject::COLL_PROJECTILES) != 0, caller));
	SetCollidableBit(object, CSolidObject::COLL_RAY_TRACES,
	                 luaL_TarnelOpt<bool>(L, 5, (state & CSolidObject::COLL_RAY_TRACES) != 0, caller));
	object->crushable = luaL_TarnelOpt<bool>(L, 6, object->crushable, caller);
	object->SetBlockEnemyPushing(luaL_TarnelOpt<bool>(L, 7, object->blockEnemyPushing, caller));
	object->blockHeightChanges = luaL_TarnelOpt<bool>(L, 8, object->blockHeightChanges, caller);
	// Reports the state actually reached, not the one asked for: a request to block can still
	// return false if the object does not collide.
	return (object->physicalState & CSolidObject::PSTATE_BIT_BLOCKING) != 0;
}

void SetSolidObjectMidAndAimPos(lua_State* L, CSolidObject* object, void (*leave)(CSolidObject*),
                                void (*enter)(CSolidObject*))
{
	const int args = lua_gettop(L);
	float3 mid = object->midPos;
	float3 aim = object->aimPos;
	// The count includes the object's id, so a middle position needs at least 4 arguments and an
	// aim position at least 7. What is not given keeps its present world position.
	if (args > 3) {
		mid = LuaSyncedUnitArgs::CheckFloat3(L, 2);
		if (args >= 7)
			aim = LuaSyncedUnitArgs::CheckFloat3(L, 5);
	}
	// Can be true only when argument 8 exists, and then both vectors came from the script; the
	// world positions used as defaults are never treated as offsets.
	const bool relative = luaL_TarnelOpt<bool>(L, 8, false, "SetSolidObjectMidAndAimPos");
	const float3 oldMid = object->midPos;
	const bool moved = std::fabs(mid.x - oldMid.x) > 0.0001f || std::fabs(mid.y - oldMid.y) > 0.0001f ||
	                   std::fabs(mid.z - oldMid.z) > 0.0001f;
	// leave has to see the old middle position and enter the new one. The arguments are all read
	// by now, so no argument error can strike between the two.
	if (moved)
		leave(object);
	const float3 pos = object->pos;
	const auto place = [&](const float3& v) {
		// Offsets follow the object's own axes: x to the right, y up, z to the front. An offset of
		// (0, 10, 0) gives the position plus ten times updir.
		return pos + float3(object->frontdir) * v.z + float3(object->rightdir) * v.x + float3(object->updir) * v.y;
	};
	if (relative) {
		object->SetRelMidPos(mid);
		object->midPos = place(mid);
		object->relAimPos = aim;
		object->aimPos = place(aim);
	} else {
		object->midPos = mid;
		object->SetRelMidPos(mid - pos);
		object->aimPos = aim;
		object->relAimPos = aim - pos;
	}
	if (moved)
		enter(object);
}

void SetSolidObjectRadiusAndHeight(lua_State* L, CSolidObject* object, void (*leave)(CSolidObject*),
                                   void (*enter)(CSolidObject*))
{
	// Both values are at least 1, so 0 or a negative number becomes 1. They are read before leave
	// runs, so an error cannot skip enter.
	const float radius = std::max(1.0f, OptCheckedFloat(L, 2, object->radius));
	const float height = std::max(1.0f, OptCheckedFloat(L, 3, object->height));
	// Only a new radius calls leave and enter; a change of height alone is written directly.
	const bool changed = (radius != object->radius);
	if (changed)
		leave(object);
	object->SetRadius(radius);
	object->height = height;
	object->drawRadius = radius;
	if (changed)
		enter(object);
}

void SetSolidObjectCollisionVolumeData(lua_State* L, CSolidObject* object)
{
	LuaUtils::ParseColVolData(L, 2, &object->collisionVolume);
	object->StoreRayPlace();
}

void SetSolidObjectPieceCollisionVolumeData(lua_State* L, CSolidObject* object, const char* caller)
{
	LocalModelPiece* piece = CheckPiece(L, object);
	CollisionVolume* volume = piece->colvol;
	const float3 scales = LuaSyncedUnitArgs::CheckFloat3(L, 4);
	const float3 offsets = LuaSyncedUnitArgs::CheckFloat3(L, 7);
	// Type and axis default to the volume's present values, so a script can change scales and
	// offsets alone. The hit test is not an argument: it is set to COLVOL_HITTEST_CONT on each
	// call.
	const int volumeType = luaL_TarnelOpt<int>(L, 10, volume->GetVolumeType(), caller);
	const int primaryAxis = luaL_TarnelOpt<int>(L, 11, volume->GetPrimaryAxis(), caller);
	volume->InitShape(scales, offsets, volumeType, CollisionVolume::COLVOL_HITTEST_CONT, primaryAxis);
	luaL_checktype(L, 3, LUA_TBOOLEAN);
	// The script says whether the volume is enabled while the volume stores whether hits are
	// ignored, hence the reversal: true turns ignoring off.
	volume->SetIgnoreHits(lua_toboolean(L, 3) == 0);
}

void SetSolidObjectPieceVisible(lua_State* L, CSolidObject* object)
{
	LocalModelPiece* piece = CheckPiece(L, object);
	// luaL_checktype demands a real boolean, so nil raises an error and does not count as false.
	luaL_checktype(L, 3, LUA_TBOOLEAN);
	piece->SetScriptVisible(lua_toboolean(L, 3) != 0);
}

int SetSolidObjectPieceMatrix(lua_State* L, CSolidObject* object)
{
	// Uses PieceByNumber and not CheckPiece, so an unknown piece gives the script no result
	// instead of an error. A piece argument that is no number still raises one.
	LocalModelPiece* piece = PieceByNumber(object, luaL_checkint(L, 2));
	if (piece == nullptr || !lua_istable(L, 3))
		return 0;
	CMatrix44f matrix;
	LuaUtils::ParseFloatArray(L, 3, matrix.m, 16);
	piece->SetPieceSpaceMatrix(matrix);
	// The matrix is stored in either case, but the piece is marked dirty only while script
	// animations are blocked. The result tells the script which case applied.
	if (piece->blockScriptAnims)
		piece->SetDirty();
	lua_pushboolean(L, piece->blockScriptAnims ? 1 : 0);
	return 1;
}
} // namespace LuaSyncedSolidObject
