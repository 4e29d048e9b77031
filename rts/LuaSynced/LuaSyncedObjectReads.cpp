/*
 * Turns a solid object's stored state into Lua results: position points, Euler angles and a set of
 * blocking flags. Each read pushes its values in a fixed order and returns how many it pushed,
 * since Lua takes that many results from the top of the stack. RadarError fetches an offset that
 * can be handed to the position read, while rotation and blocking take none.
 */
#include "LuaSynced/LuaSyncedObjectReads.h"

#include "LuaSynced/LuaSyncedStack.h"
#include "LuaSynced/LuaSyncedUnitArg.h"
#include "LuaHosting/LuaUtils.h"
#include "LuaSynced/LuaUtilsObjects.h"
#include "Sim/Objects/SolidObject.h"
#include "Sim/Units/Unit.h"
#include "System/Matrix44f.h"

namespace {
// inlined: a position read is three pushes and little else
[[gnu::always_inline]] inline void PushObjectFloat3(lua_State* L, const float3& v)
{
	LuaSyncedStack::PushNumbers(L, v.x, v.y, v.z);
}
} // namespace

namespace LuaSyncedObjectReads {
float3 RadarError(lua_State* L, const CUnit* unit)
{
	return LuaSyncedUnitArg::RadarError(LuaSyncedStack::Context(L), unit);
}

int GetSolidObjectPosition(lua_State* L, const CSolidObject* object, const float3& error)
{
	static constexpr const char* caller = "GetSolidObjectPosition";
	// Most reads ask for the base position alone; absent flags need no reading.
	const int top = LuaSyncedStack::ArgCount(L);
	const bool mid = (top >= 2) && luaL_TarnelOpt<bool>(L, 2, false, caller);
	const bool aim = (top >= 3) && luaL_TarnelOpt<bool>(L, 3, false, caller);
	PushObjectFloat3(L, float3(object->pos) + error);
	int count = 3;
	// Points that were not asked for leave no gap: arguments (id, false, true) give pos and then
	// aimPos, so the count is 3 + 3 = 6.
	if (mid) {
		PushObjectFloat3(L, float3(object->midPos) + error);
		count += 3;
	}
	if (aim) {
		PushObjectFloat3(L, float3(object->aimPos) + error);
		count += 3;
	}
	return count;
}

int GetSolidObjectRotation(lua_State* L, const CSolidObject* object)
{
	// The rotation alone: a radar error moves an object, it never turns it.
	const CMatrix44f matrix = object->GetTransformMatrix();
	PushObjectFloat3(L, matrix.GetEulerAnglesLftHand(0.01f));
	return 3;
}

int GetSolidObjectBlocking(lua_State* L, const CSolidObject* object)
{
	const unsigned collidable = object->collidableState;
	// The order here is the order of the results, and the 7 returned below has to match the number
	// of elements.
	const bool values[] = {
	    (object->physicalState & CSolidObject::PSTATE_BIT_BLOCKING) != 0,
	    (collidable & CSolidObject::COLL_SOLID_OBJECTS) != 0,
	    (collidable & CSolidObject::COLL_PROJECTILES) != 0,
	    (collidable & CSolidObject::COLL_RAY_TRACES) != 0,
	    object->crushable,
	    object->blockEnemyPushing,
	    object->blockHeightChanges,
	};
	for (const bool value : values)
		lua_pushboolean(L, value ? 1 : 0);
	return 7;
}
} // namespace LuaSyncedObjectReads
