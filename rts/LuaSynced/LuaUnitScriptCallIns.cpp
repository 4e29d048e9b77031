// The call-ins of CLuaUnitScript: each pushes the registered function with its
// arguments in Lua's counting (pieces, axes and weapons from 1) and reads the
// answer back; a missing function gives the neutral answer at once, a bad one
// is logged and the function dropped.
#include "LuaSynced/LuaUnitScript.h"

#include "LuaSynced/LuaDebugTraceback.h"
#include "Sim/Units/Scripts/CobConversions.h"
#include "Sim/Units/Unit.h"
#include "Sim/Weapons/PlasmaRepulser.h"
#include "System/Log/ILog.h"
#include "lib/lua/include/lua.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace {
using Names = CLuaUnitScriptNames;

/// A Lua piece number as a script piece; NaN and infinities are no piece.
int ToScriptPiece(lua_Number v)
{
	if (!std::isfinite(v))
		return -1;
	// Widened to 64 bits before the subtraction, so that taking 1 from the lowest int cannot
	// overflow; the line below then clamps to that lowest int. Lua piece 1 becomes 0, and Lua's 0
	// becomes -1, the mark for no piece.
	const std::int64_t piece = static_cast<std::int64_t>(CobConv::FloatToInt(v)) - 1;
	return static_cast<int>(std::max<std::int64_t>(piece, std::numeric_limits<int>::min()));
}

// Only logs. The callers drop the function themselves with RemoveCallIn and still have to pop the
// rejected value.
void BadReturn(const char* expected, int fn)
{
	LOG_L(L_ERROR, "%s: bad return value, expected %s", Names::GetScriptName(fn).c_str(), expected);
}

// Reads the id straight from the unit, so u must not be null; callers with an optional unit push
// nil themselves.
void PushId(lua_State* L, const CUnit* u)
{
	lua_pushnumber(L, static_cast<lua_Number>(u->id));
}
} // namespace

// First half of every call-in: on true the traceback handler and the function are on the stack,
// and the caller must push exactly nArgs arguments before RawRunCallIn. On false nothing has been
// pushed, so the caller can return without tidying the stack.
bool CLuaUnitScript::PushFunction(int fn, int nArgs)
{
	// A negative entry marks a call-in for which the script has no function.
	const int ref = scriptIndex[fn];
	if (ref < 0 || L == nullptr)
		return false;
	// Reserves room for the arguments, the handler and the function with a slot to spare. It comes
	// before the first push, so a refusal leaves the stack as it was.
	if (!lua_checkstack(L, nArgs + 3))
		return false;
	// Below the function, where the protected call wants it, rather than moved there later.
	LuaUtils::PushTracebackHandler(L);
	lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
	return true;
}

void CLuaUnitScript::Call(int fn)
{
	if (PushFunction(fn, 0))
		RawRunCallIn(scriptIndex[fn], 0, 0);
}

// The Call overloads ask for zero results, so there is nothing to pop afterwards and whatever the
// script returns is discarded.
void CLuaUnitScript::Call(int fn, float a)
{
	if (!PushFunction(fn, 1))
		return;
	lua_pushnumber(L, a);
	RawRunCallIn(scriptIndex[fn], 1, 0);
}

void CLuaUnitScript::Call(int fn, float a, float b)
{
	if (!PushFunction(fn, 2))
		return;
	lua_pushnumber(L, a);
	lua_pushnumber(L, b);
	RawRunCallIn(scriptIndex[fn], 2, 0);
}

// Second half of a piece query: PushFunction must have succeeded and nArgs arguments must be on
// the stack. A failed run gives -1 and leaves no result to pop; otherwise the one result is popped
// here, whether it was usable or not.
int CLuaUnitScript::RunQuery(int fn, int nArgs)
{
	if (!RawRunCallIn(scriptIndex[fn], nArgs, 1))
		return -1;
	int piece = -1;
	// A numeric string converts too, and 0 stands for every other value.
	const lua_Number answer = lua_tonumber(L, -1);
	// lua_tonumber gives 0 both for a real 0 and for something that is no number, so only a 0
	// needs the second look. The string "3" yields piece 2, a plain 0 yields -1 without a log
	// entry, while nil or NaN counts as a bad return.
	if (std::isfinite(answer) && (answer != 0.0f || lua_isnumber(L, -1))) {
		piece = ToScriptPiece(answer);
	} else {
		BadReturn("number", fn);
		RemoveCallIn(Names::GetScriptName(fn));
	}
	lua_pop(L, 1);
	return piece;
}

void CLuaUnitScript::Destroy() { Call(Names::LUAFN_Destroy); }
// The flag travels as the number 1 or 0. Lua treats 0 as true, so a script has to compare the
// value instead of testing it directly.
void CLuaUnitScript::StartMoving(bool reversing) { Call(Names::LUAFN_StartMoving, reversing ? 1.0f : 0.0f); }
void CLuaUnitScript::StopMoving() { Call(Names::LUAFN_StopMoving); }
void CLuaUnitScript::StopSkidding() { Call(Names::LUAFN_StopSkidding); }
void CLuaUnitScript::ChangeHeading(short deltaHeading) { Call(Names::LUAFN_ChangeHeading, deltaHeading); }
void CLuaUnitScript::Activate() { Call(Names::LUAFN_Activate); }
void CLuaUnitScript::Deactivate() { Call(Names::LUAFN_Deactivate); }
void CLuaUnitScript::WindChanged(float heading, float speed) { Call(Names::LUAFN_WindChanged, heading, speed); }
void CLuaUnitScript::ExtractionRateChanged(float rate) { Call(Names::LUAFN_ExtractionRateChanged, rate); }
// Only the horizontal components reach the script; dir.y is dropped.
void CLuaUnitScript::RockUnit(const float3& dir) { Call(Names::LUAFN_RockUnit, dir.x, dir.z); }
void CLuaUnitScript::MoveRate(int curRate) { Call(Names::LUAFN_MoveRate, static_cast<float>(curRate)); }
void CLuaUnitScript::SetSFXOccupy(int state) { Call(Names::LUAFN_SetSFXOccupy, static_cast<float>(state)); }
void CLuaUnitScript::Falling() { Call(Names::LUAFN_Falling); }
void CLuaUnitScript::Landed() { Call(Names::LUAFN_Landed); }
// The passenger is dereferenced without a test and must exist. The id passes through a float,
// which holds whole numbers exactly up to 16777216.
void CLuaUnitScript::BeginTransport(const CUnit* p) { Call(Names::LUAFN_BeginTransport, static_cast<float>(p->id)); }
void CLuaUnitScript::TransportPickup(const CUnit* p) { Call(Names::LUAFN_TransportPickup, static_cast<float>(p->id)); }
void CLuaUnitScript::StartUnload() { Call(Names::LUAFN_StartUnload); }
void CLuaUnitScript::EndTransport() { Call(Names::LUAFN_EndTransport); }
void CLuaUnitScript::StartBuilding(float heading, float pitch) { Call(Names::LUAFN_StartBuilding, heading, pitch); }
// Runs the same script function as the overload with angles, but with no arguments, so the script
// sees nil for heading and pitch.
void CLuaUnitScript::StartBuilding() { Call(Names::LUAFN_StartBuilding); }
void CLuaUnitScript::StopBuilding() { Call(Names::LUAFN_StopBuilding); }
void CLuaUnitScript::FireWeapon(int n) { Call(Names::LUAFN_FireWeapon, static_cast<float>(n + 1)); }
void CLuaUnitScript::EndBurst(int n) { Call(Names::LUAFN_EndBurst, static_cast<float>(n + 1)); }
void CLuaUnitScript::Shot(int n) { Call(Names::LUAFN_Shot, static_cast<float>(n + 1)); }
void CLuaUnitScript::AimShieldWeapon(CPlasmaRepulser* shield)
{
	// Without a shield the number is -1, which the shift below turns into 0, a value no real
	// weapon has in Lua's counting.
	const int weaponNum = (shield != nullptr) ? shield->weaponNum : -1;
	Call(Names::LUAFN_AimShield, static_cast<float>(weaponNum + 1));
}

// Three arguments are more than the Call overloads take, so the push and run steps are written
// out. The count given to PushFunction, the pushes and the count given to RawRunCallIn must agree.
void CLuaUnitScript::StartSkidding(const float3& vel)
{
	if (!PushFunction(Names::LUAFN_StartSkidding, 3))
		return;
	lua_pushnumber(L, vel.x);
	lua_pushnumber(L, vel.y);
	lua_pushnumber(L, vel.z);
	RawRunCallIn(scriptIndex[Names::LUAFN_StartSkidding], 3, 0);
}

void CLuaUnitScript::TransportDrop(const CUnit* passenger, const float3& pos)
{
	if (!PushFunction(Names::LUAFN_TransportDrop, 4))
		return;
	PushId(L, passenger);
	lua_pushnumber(L, pos.x);
	lua_pushnumber(L, pos.y);
	lua_pushnumber(L, pos.z);
	RawRunCallIn(scriptIndex[Names::LUAFN_TransportDrop], 4, 0);
}

void CLuaUnitScript::AimWeapon(int n, float heading, float pitch)
{
	if (!PushFunction(Names::LUAFN_AimWeapon, 3))
		return;
	lua_pushnumber(L, static_cast<lua_Number>(n + 1));
	lua_pushnumber(L, heading);
	lua_pushnumber(L, pitch);
	RawRunCallIn(scriptIndex[Names::LUAFN_AimWeapon], 3, 0);
}

void CLuaUnitScript::WorldRockUnit(const float3& d)
{
	RockUnit(static_cast<float3>(unit->rightdir) * d.x + static_cast<float3>(unit->updir) * d.y +
	         static_cast<float3>(unit->frontdir) * d.z);
}

void CLuaUnitScript::WorldHitByWeapon(const float3& d, int weaponDefId, float& inoutDamage)
{
	HitByWeapon(static_cast<float3>(unit->rightdir) * d.x + static_cast<float3>(unit->updir) * d.y +
	                static_cast<float3>(unit->frontdir) * d.z,
	            weaponDefId, inoutDamage);
}

void CLuaUnitScript::HitByWeapon(const float3& dir, int weaponDefId, float& inoutDamage)
{
	constexpr int fn = Names::LUAFN_HitByWeapon;
	if (!PushFunction(fn, 4))
		return;
	lua_pushnumber(L, dir.x);
	lua_pushnumber(L, dir.z);
	lua_pushnumber(L, static_cast<lua_Number>(weaponDefId));
	lua_pushnumber(L, inoutDamage);
	if (!RawRunCallIn(scriptIndex[fn], 4, 1))
		return;
	// NaN and infinity are numbers to Lua, so the extra test keeps them out of the damage; they
	// end up in the bad return branch.
	if (lua_isnumber(L, -1) && std::isfinite(lua_tonumber(L, -1))) {
		inoutDamage = lua_tonumber(L, -1);
	} else if (!lua_isnil(L, -1)) {
		BadReturn("number or nil", fn);
		RemoveCallIn(Names::GetScriptName(fn));
	}
	lua_pop(L, 1);
}

// Starts the death script. A number returned ends it at once and sets the wreck level; nil means
// it is still running, so deathScriptFinished is not set here.
void CLuaUnitScript::Killed()
{
	constexpr int fn = Names::LUAFN_Killed;
	if (!PushFunction(fn, 2)) {
		// With no function to wait for, the death counts as finished immediately.
		unit->deathScriptFinished = true;
		return;
	}
	lua_pushnumber(L, unit->GetRecentDamage());
	lua_pushnumber(L, unit->maxHealth);
	// Set before the run so that it already holds while the script executes. A numeric answer
	// clears it again, and nil leaves it set.
	inKilled = true;
	if (!RawRunCallIn(scriptIndex[fn], 2, 1))
		return;
	if (lua_isnumber(L, -1)) {
		inKilled = false;
		unit->deathScriptFinished = true;
		unit->delayedWreckLevel = CobConv::FloatToInt(lua_tonumber(L, -1));
	} else if (!lua_isnil(L, -1)) {
		BadReturn("number or nil", fn);
		RemoveCallIn(Names::GetScriptName(fn));
		unit->deathScriptFinished = true;
	}
	lua_pop(L, 1);
}

// Appends to outPieces without clearing it. The list is read up to the first entry that is no
// number: {3, 5, nil, 7} adds pieces 2 and 4. An empty table is a valid answer and adds nothing.
void CLuaUnitScript::QueryLandingPads(std::vector<int>& outPieces)
{
	constexpr int fn = Names::LUAFN_QueryLandingPads;
	if (!PushFunction(fn, 0) || !RawRunCallIn(scriptIndex[fn], 0, 1))
		return;
	if (lua_istable(L, -1)) {
		for (int i = 1;; ++i) {
			// A raw read runs no metamethods, so no script code is executed here, outside the
			// protected call.
			lua_rawgeti(L, -1, i);
			const bool number = lua_isnumber(L, -1) != 0;
			if (number)
				outPieces.push_back(ToScriptPiece(lua_tonumber(L, -1)));
			// Popped before the loop can end, so the table is back on top for the next read and
			// for the final pop.
			lua_pop(L, 1);
			if (!number)
				break;
		}
	} else {
		BadReturn("table", fn);
		RemoveCallIn(Names::GetScriptName(fn));
	}
	lua_pop(L, 1);
}

int CLuaUnitScript::QueryTransport(const CUnit* passenger)
{
	if (!PushFunction(Names::LUAFN_QueryTransport, 1))
		return -1;
	PushId(L, passenger);
	return RunQuery(Names::LUAFN_QueryTransport, 1);
}

int CLuaUnitScript::QueryNanoPiece()
{
	return PushFunction(Names::LUAFN_QueryNanoPiece, 0) ? RunQuery(Names::LUAFN_QueryNanoPiece, 0) : -1;
}

int CLuaUnitScript::QueryBuildInfo()
{
	return PushFunction(Names::LUAFN_QueryBuildInfo, 0) ? RunQuery(Names::LUAFN_QueryBuildInfo, 0) : -1;
}

int CLuaUnitScript::QueryWeapon(int n)
{
	if (!PushFunction(Names::LUAFN_QueryWeapon, 1))
		return -1;
	lua_pushnumber(L, static_cast<lua_Number>(n + 1));
	return RunQuery(Names::LUAFN_QueryWeapon, 1);
}

int CLuaUnitScript::AimFromWeapon(int n)
{
	if (!PushFunction(Names::LUAFN_AimFromWeapon, 1))
		return -1;
	lua_pushnumber(L, static_cast<lua_Number>(n + 1));
	return RunQuery(Names::LUAFN_AimFromWeapon, 1);
}

// The answer must be a real boolean; even nil is a bad return. Every path without a usable answer
// gives false, so the shot is not blocked.
bool CLuaUnitScript::BlockShot(int n, const CUnit* target, bool userTarget)
{
	constexpr int fn = Names::LUAFN_BlockShot;
	if (!PushFunction(fn, 3))
		return false;
	lua_pushnumber(L, static_cast<lua_Number>(n + 1));
	// The nil holds the second place, so that userTarget stays the third argument when there is no
	// target.
	if (target != nullptr)
		PushId(L, target);
	else
		lua_pushnil(L);
	lua_pushboolean(L, userTarget ? 1 : 0);
	if (!RawRunCallIn(scriptIndex[fn], 3, 1))
		return false;
	bool blocked = false;
	// The type is checked first because lua_toboolean would turn any value but nil and false into
	// true, including 0.
	if (lua_isboolean(L, -1)) {
		blocked = lua_toboolean(L, -1) != 0;
	} else {
		BadReturn("boolean", fn);
		RemoveCallIn(Names::GetScriptName(fn));
	}
	lua_pop(L, 1);
	return blocked;
}

// The neutral weight is 1. Unlike in HitByWeapon, nil is not accepted as "no change" but logged,
// and the function is dropped.
float CLuaUnitScript::TargetWeight(int n, const CUnit* target)
{
	constexpr int fn = Names::LUAFN_TargetWeight;
	if (!PushFunction(fn, 2))
		return 1.0f;
	lua_pushnumber(L, static_cast<lua_Number>(n + 1));
	if (target != nullptr)
		PushId(L, target);
	else
		lua_pushnil(L);
	if (!RawRunCallIn(scriptIndex[fn], 2, 1))
		return 1.0f;
	float weight = 1.0f;
	if (lua_isnumber(L, -1) && std::isfinite(lua_tonumber(L, -1))) {
		weight = lua_tonumber(L, -1);
	} else {
		BadReturn("number", fn);
		RemoveCallIn(Names::GetScriptName(fn));
	}
	lua_pop(L, 1);
	return weight;
}

// Piece 0 turning about axis 2 arrives in the script as 1 and 3. A finished scale reports only its
// piece, and other types call nothing.
void CLuaUnitScript::AnimFinished(AnimType type, int piece, int axis)
{
	switch (type) {
	case AnimTurn:
		Call(Names::LUAFN_TurnFinished, static_cast<float>(piece + 1), static_cast<float>(axis + 1));
		break;
	case AnimMove:
		Call(Names::LUAFN_MoveFinished, static_cast<float>(piece + 1), static_cast<float>(axis + 1));
		break;
	case AnimScale:
		Call(Names::LUAFN_ScaleFinished, static_cast<float>(piece + 1));
		break;
	default:
		break;
	}
}
