// The unit setters of movement goals and motion state: move and landing
// goals, stopping, crashing aircraft, physical-state bits, impulses and the
// collision-grid refresh.
#include "LuaSynced/LuaSyncedArgs.h"
#include "LuaSynced/LuaSyncedCtrl.h"
#include "LuaSynced/LuaSyncedCtrlUnits.h"
#include "LuaSynced/LuaSyncedUnitArgs.h"
#include "Sim/MoveTypes/AAirMoveType.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"

#include <algorithm>

namespace {
// Null means there is no unit to act on, and the setters below then return without reading further
// arguments.
CUnit* MotionUnit(lua_State* L, const char* caller)
{
	return LuaSyncedCtrl::ParseUnit(L, caller, 1);
}

using LuaSyncedArgs::OptFiniteFloat;
} // namespace

int LuaSyncedCtrlUnits::SetUnitMoveGoal(lua_State* L)
{
	static constexpr const char* caller = "SetUnitMoveGoal";
	CUnit* unit = MotionUnit(L, caller);
	// Tested before the optional arguments, because the default speed is read through moveType.
	if (unit == nullptr || unit->moveType == nullptr)
		return 0;
	const float3 goal = LuaSyncedUnitArgs::CheckFloat3(L, 2);
	const float radius = OptFiniteFloat(L, 5, 0.0f, caller);
	const float speed = OptFiniteFloat(L, 6, unit->moveType->maxSpeed, caller);
	// The raw start takes no speed: argument 6 is still read and checked, but has no effect on
	// that path.
	if (luaL_TarnelOpt<bool>(L, 7, false, caller))
		unit->moveType->StartMovingRaw(goal, radius);
	else
		unit->moveType->StartMoving(goal, radius, speed);
	return 0;
}

int LuaSyncedCtrlUnits::SetUnitLandGoal(lua_State* L)
{
	CUnit* unit = MotionUnit(L, "SetUnitLandGoal");
	if (unit == nullptr)
		return 0;
	// The cast of a null moveType is null too, so a unit without one also ends in the error below.
	// luaL_error does not return, so air is valid after the test.
	AAirMoveType* air = dynamic_cast<AAirMoveType*>(unit->moveType);
	if (air == nullptr) {
		luaL_error(L, "Not a flying unit (id = %d, dead = %d, name = %s)", unit->id, unit->isDead ? 1 : 0,
		           (unit->unitDef != nullptr) ? unit->unitDef->name.c_str() : "<null>");
	}
	const float3 pos = LuaSyncedUnitArgs::CheckFloat3(L, 2);
	// Stays at -1 only when argument 5 is missing or not a number. A radius of 30 gives 900, and
	// so does -30, since squaring drops the sign.
	float distanceSq = -1.0f;
	if (lua_isnumber(L, 5)) {
		const float radius = lua_tofloat(L, 5);
		distanceSq = radius * radius;
	}
	air->LandAt(pos, distanceSq);
	return 0;
}

int LuaSyncedCtrlUnits::ClearUnitGoal(lua_State* L)
{
	static constexpr const char* caller = "ClearUnitGoal";
	CUnit* unit = MotionUnit(L, caller);
	if (unit == nullptr || unit->moveType == nullptr)
		return 0;
	// Lua chooses only the last of the three flags, and leaving it out means true.
	unit->moveType->StopMoving(false, false, luaL_TarnelOpt<bool>(L, 2, true, caller));
	return 0;
}

int LuaSyncedCtrlUnits::SetUnitCrashing(lua_State* L)
{
	static constexpr const char* caller = "SetUnitCrashing";
	CUnit* unit = MotionUnit(L, caller);
	if (unit == nullptr)
		return 0;
	using State = AAirMoveType::AircraftState;
	// A unit that cannot fly is no error here, unlike in SetUnitLandGoal: the cast gives null and
	// the script gets false.
	AAirMoveType* air = dynamic_cast<AAirMoveType*>(unit->moveType);
	bool changed = false;
	if (air != nullptr) {
		const bool crashing = luaL_TarnelOpt<bool>(L, 2, false, caller);
		const State state = air->aircraftState;
		// A landed aircraft asked to crash matches neither branch, keeps its state and reports
		// false.
		if (state != State::Landed && crashing) {
			air->SetState(State::Crashing);
			// Compares the state before and after, so a request that left the state as it was is
			// not reported as a change.
			changed = air->aircraftState != state;
		} else if (state == State::Crashing && !crashing) {
			// Set directly: a crashing aircraft refuses every state change of its own.
			air->aircraftState = State::Flying;
			// Writing aircraftState directly leaves the physical bits alone, so the crashing bit
			// has to be cleared here to agree with the new state.
			unit->ClearPhysicalStateBits(CSolidObject::PHYS_CRASHING);
			changed = true;
		}
	}
	lua_pushboolean(L, changed ? 1 : 0);
	return 1;
}

// Fuel and travel distance are gone from the simulation; old scripts still call these.
int LuaSyncedCtrlUnits::SetUnitTravel(lua_State* /*L*/)
{
	return 0;
}

int LuaSyncedCtrlUnits::SetUnitFuel(lua_State* /*L*/)
{
	return 0;
}

int LuaSyncedCtrlUnits::GetUnitPhysicalState(lua_State* L)
{
	const CUnit* unit = MotionUnit(L, "GetUnitPhysicalState");
	if (unit == nullptr)
		return 0;
	// A float holds whole numbers exactly up to 16777216, so the bits arrive unrounded while the
	// state stays within that.
	lua_pushnumber(L, static_cast<float>(unit->physicalState));
	return 1;
}

int LuaSyncedCtrlUnits::SetUnitPhysicalStateBit(lua_State* L)
{
	CUnit* unit = MotionUnit(L, "SetUnitPhysicalStateBit");
	if (unit == nullptr)
		return 0;
	// The blocking bit says the object is in the blocking map; only Block and UnBlock may set it.
	const uint32_t bits = static_cast<uint32_t>(luaL_checkint(L, 2)) & ~uint32_t(CSolidObject::PHYS_BLOCKING);
	// A negative argument becomes a mask with its high bits set: -1 passes every bit except the
	// blocking one.
	unit->SetPhysicalStateBits(bits);
	return 0;
}

int LuaSyncedCtrlUnits::ForceUnitCollisionUpdate(lua_State* L)
{
	CUnit* unit = MotionUnit(L, "ForceUnitCollisionUpdate");
	if (unit == nullptr || unit->moveType == nullptr)
		return 0;
	unit->moveType->UpdateCollisionMap(true);
	return 0;
}

int LuaSyncedCtrlUnits::AddUnitImpulse(lua_State* L)
{
	CUnit* unit = MotionUnit(L, "AddUnitImpulse");
	if (unit == nullptr)
		return 0;
	float3 impulse = LuaSyncedUnitArgs::CheckFloat3(L, 2);
	// Each axis is limited on its own, which can turn the vector as well as shorten it: (20000, 0,
	// 5000) becomes (10000, 0, 5000).
	for (int i = 0; i < 3; ++i)
		impulse[i] = std::clamp(impulse[i], -10000.0f, 10000.0f);
	unit->ApplyImpulse(impulse);
	return 0;
}
