/*
 * Lets synced Lua take over a unit's movement and drive it through the functions of the `MoveCtrl`
 * table. PushMoveCtrl installs them from one list, and the functions that do anything take the
 * unit as their first argument. Most setters reach the unit through Scripted, which yields a move
 * type only while the unit is under move control; before Enable they return without a result or an
 * error. The three move type data functions work on the normal move types instead and raise a Lua
 * error when the type does not match. SetMoveDef works in either state.
 */
#include "LuaSynced/LuaSyncedMoveCtrl.h"

#include "LuaSynced/LuaSyncedArgs.h"

#include "LuaSynced/LuaSyncedCtrl.h"
#include "LuaSynced/LuaSyncedUnitArgs.h"
#include "Sim/MoveTypes/GroundMoveType.h"
#include "Sim/MoveTypes/HoverAirMoveType.h"
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/MoveTypes/ScriptMoveType.h"
#include "Sim/MoveTypes/StrafeAirMoveType.h"
#include "Sim/Units/Unit.h"
#include "System/Log/ILog.h"

#include <algorithm>
#include <cstring>

namespace {
using Ctrl = LuaSyncedMoveCtrl;

// One Lua name and the C function it leads to.
struct SMoveCtrlEntry {
	const char* name;
	lua_CFunction func;
};

// The only source of the `MoveCtrl` table: a function declared in the class but not listed here
// cannot be called through it.
constexpr SMoveCtrlEntry moveCtrlEntries[] = {
    {"IsEnabled", Ctrl::IsEnabled},
    {"Enable", Ctrl::Enable},
    {"Disable", Ctrl::Disable},
    {"SetTag", Ctrl::SetTag},
    {"GetTag", Ctrl::GetTag},
    {"SetProgressState", Ctrl::SetProgressState},
    {"SetExtrapolate", Ctrl::SetExtrapolate},
    {"SetPhysics", Ctrl::SetPhysics},
    {"SetPosition", Ctrl::SetPosition},
    {"SetVelocity", Ctrl::SetVelocity},
    {"SetRelativeVelocity", Ctrl::SetRelativeVelocity},
    {"SetRotation", Ctrl::SetRotation},
    {"SetRotationVelocity", Ctrl::SetRotationVelocity},
    {"SetRotationOffset", Ctrl::SetRotationOffset},
    {"SetHeading", Ctrl::SetHeading},
    {"SetTrackSlope", Ctrl::SetTrackSlope},
    {"SetTrackGround", Ctrl::SetTrackGround},
    {"SetTrackLimits", Ctrl::SetTrackLimits},
    {"SetGroundOffset", Ctrl::SetGroundOffset},
    {"SetGravity", Ctrl::SetGravity},
    {"SetDrag", Ctrl::SetDrag},
    {"SetWindFactor", Ctrl::SetWindFactor},
    {"SetLimits", Ctrl::SetLimits},
    {"SetNoBlocking", Ctrl::SetNoBlocking},
    {"SetShotStop", Ctrl::SetShotStop},
    {"SetSlopeStop", Ctrl::SetSlopeStop},
    {"SetCollideStop", Ctrl::SetCollideStop},
    {"SetLimitsStop", Ctrl::SetLimitsStop},
    {"SetAirMoveTypeData", Ctrl::SetAirMoveTypeData},
    {"SetGroundMoveTypeData", Ctrl::SetGroundMoveTypeData},
    {"SetGunshipMoveTypeData", Ctrl::SetGunshipMoveTypeData},
    {"SetMoveDef", Ctrl::SetMoveDef},
};

CUnit* MoveCtrlUnit(lua_State* L, const char* caller)
{
	// The unit is argument 1 in every caller, so values start at argument 2. The result can be
	// null, and callers check it.
	return LuaSyncedCtrl::ParseUnit(L, caller, 1);
}

/// The scripted move type of a unit under move control; null otherwise, arguments unread.
CScriptMoveType* Scripted(lua_State* L, const char* caller)
{
	CUnit* unit = MoveCtrlUnit(L, caller);
	if (unit == nullptr || !unit->UsingScriptMoveType())
		return nullptr;
	// The static cast is valid only because UsingScriptMoveType was checked just above; otherwise
	// moveType is one of the normal move types.
	return static_cast<CScriptMoveType*>(unit->moveType);
}

using LuaSyncedArgs::CheckBool;

// Writes a flag member chosen at compile time. The value is read only after the unit has passed
// Scripted, so a bad value for a unit without move control raises nothing.
template <bool CScriptMoveType::*Member> int SetFlag(lua_State* L, const char* caller)
{
	if (CScriptMoveType* mt = Scripted(L, caller); mt != nullptr)
		mt->*Member = CheckBool(L, 2);
	return 0;
}

// Unlike SetFlag, this takes any Lua value by Lua's own truth rule: a missing argument or nil
// stores false, while the number 0 stores true.
template <bool CScriptMoveType::*Member> int SetTruthy(lua_State* L, const char* caller)
{
	if (CScriptMoveType* mt = Scripted(L, caller); mt != nullptr)
		mt->*Member = lua_toboolean(L, 2) != 0;
	return 0;
}

// Same path as SetFlag for members that take a plain number, with no range check or clamping here.
template <float CScriptMoveType::*Member> int SetNumber(lua_State* L, const char* caller)
{
	if (CScriptMoveType* mt = Scripted(L, caller); mt != nullptr)
		mt->*Member = LuaSyncedArgs::CheckFloat(L, 2);
	return 0;
}

// Reads three numbers from arguments 2 to 4 and hands them to a setter of the move type, so
// whatever that setter does besides storing still happens.
template <void (CScriptMoveType::*Setter)(const float3&)> int SetVector(lua_State* L, const char* caller)
{
	if (CScriptMoveType* mt = Scripted(L, caller); mt != nullptr)
		(mt->*Setter)(LuaSyncedUnitArgs::CheckFloat3(L, 2));
	return 0;
}
} // namespace

bool LuaSyncedMoveCtrl::PushMoveCtrl(lua_State* L)
{
	lua_pushstring(L, "MoveCtrl");
	// 32 is the number of entries in the list above. It is only a size hint: a longer list would
	// still fit, at the cost of the table growing.
	lua_createtable(L, 0, 32);
	for (const SMoveCtrlEntry& entry : moveCtrlEntries) {
		lua_pushstring(L, entry.name);
		lua_pushcfunction(L, entry.func);
		lua_rawset(L, -3);
	}
	// The stack now holds the outer table, the key and the filled table, so this stores the
	// sub-table and leaves the outer table on top, as the caller had it.
	lua_rawset(L, -3);
	return true;
}

// Returns false for a unit on its normal move type but no value at all when the unit could not be
// resolved, which a script sees as nil.
int LuaSyncedMoveCtrl::IsEnabled(lua_State* L)
{
	const CUnit* unit = MoveCtrlUnit(L, "IsEnabled");
	if (unit == nullptr)
		return 0;
	lua_pushboolean(L, unit->UsingScriptMoveType() ? 1 : 0);
	return 1;
}

int LuaSyncedMoveCtrl::Enable(lua_State* L)
{
	if (CUnit* unit = MoveCtrlUnit(L, "Enable"); unit != nullptr)
		unit->EnableScriptMoveType();
	return 0;
}

int LuaSyncedMoveCtrl::Disable(lua_State* L)
{
	if (CUnit* unit = MoveCtrlUnit(L, "Disable"); unit != nullptr)
		unit->DisableScriptMoveType();
	return 0;
}

int LuaSyncedMoveCtrl::SetTag(lua_State* L)
{
	if (CScriptMoveType* mt = Scripted(L, "SetTag"); mt != nullptr)
		mt->tag = luaL_checkint(L, 2);
	return 0;
}

int LuaSyncedMoveCtrl::GetTag(lua_State* L)
{
	const CScriptMoveType* mt = Scripted(L, "GetTag");
	if (mt == nullptr)
		return 0;
	// The tag is returned as a float, which holds whole numbers exactly up to 16777216.
	lua_pushnumber(L, static_cast<float>(mt->tag));
	return 1;
}

// Accepts the state as a number or as one of three lower-case names. Anything else raises a Lua
// error, but only for a unit under move control.
int LuaSyncedMoveCtrl::SetProgressState(lua_State* L)
{
	CScriptMoveType* mt = Scripted(L, "SetProgressState");
	if (mt == nullptr)
		return 0;
	if (lua_gettop(L) < 2)
		luaL_error(L, "Incorrect arguments to SetProgressState()");
	// Tests the real type, not convertibility: the string "1" goes on to the name comparison and
	// is rejected there.
	if (lua_type(L, 2) == LUA_TNUMBER) {
		const int state = LuaSyncedUnitArgs::ToInt(L, 2);
		// Keeps the cast below within the enum. It relies on Done and Failed being the lowest and
		// highest states, so a state added outside them needs this check changed.
		if (state < AMoveType::Done || state > AMoveType::Failed)
			luaL_error(L, "SetProgressState(): bad state value (%d)", state);
		mt->SetProgressState(static_cast<AMoveType::ProgressState>(state));
		return 0;
	}
	if (lua_type(L, 2) != LUA_TSTRING)
		luaL_error(L, "Incorrect arguments to SetProgressState()");
	const char* name = lua_tostring(L, 2);
	if (std::strcmp(name, "done") == 0)
		mt->SetProgressState(AMoveType::Done);
	else if (std::strcmp(name, "active") == 0)
		mt->SetProgressState(AMoveType::Active);
	else if (std::strcmp(name, "failed") == 0)
		mt->SetProgressState(AMoveType::Failed);
	else
		luaL_error(L, "SetProgressState(): bad state value (%s)", name);
	return 0;
}

int LuaSyncedMoveCtrl::SetExtrapolate(lua_State* L)
{
	return SetFlag<&CScriptMoveType::extrapolate>(L, "SetExtrapolate");
}

// Takes nine numbers after the unit: position in 2 to 4, velocity in 5 to 7, rotation in 8 to 10.
// All are read before SetPhysics is called, so an error while reading leaves the unit as it was.
int LuaSyncedMoveCtrl::SetPhysics(lua_State* L)
{
	CScriptMoveType* mt = Scripted(L, "SetPhysics");
	if (mt == nullptr)
		return 0;
	const float3 pos = LuaSyncedUnitArgs::CheckFloat3(L, 2);
	const float3 vel = LuaSyncedUnitArgs::CheckFloat3(L, 5);
	const float3 rot = LuaSyncedUnitArgs::CheckFloat3(L, 8);
	mt->SetPhysics(pos, vel, rot);
	return 0;
}

int LuaSyncedMoveCtrl::SetPosition(lua_State* L)
{
	return SetVector<&CScriptMoveType::SetPosition>(L, "SetPosition");
}

int LuaSyncedMoveCtrl::SetVelocity(lua_State* L)
{
	return SetVector<&CScriptMoveType::SetVelocity>(L, "SetVelocity");
}

int LuaSyncedMoveCtrl::SetRelativeVelocity(lua_State* L)
{
	return SetVector<&CScriptMoveType::SetRelativeVelocity>(L, "SetRelativeVelocity");
}

int LuaSyncedMoveCtrl::SetRotation(lua_State* L)
{
	return SetVector<&CScriptMoveType::SetRotation>(L, "SetRotation");
}

int LuaSyncedMoveCtrl::SetRotationVelocity(lua_State* L)
{
	return SetVector<&CScriptMoveType::SetRotationVelocity>(L, "SetRotationVelocity");
}

// Kept so that old scripts keep running; they have no effect any more.
int LuaSyncedMoveCtrl::SetRotationOffset(lua_State* /*L*/)
{
	return 0;
}

int LuaSyncedMoveCtrl::SetShotStop(lua_State* /*L*/)
{
	return 0;
}

int LuaSyncedMoveCtrl::SetSlopeStop(lua_State* /*L*/)
{
	return 0;
}

int LuaSyncedMoveCtrl::SetHeading(lua_State* L)
{
	CScriptMoveType* mt = Scripted(L, "SetHeading");
	if (mt == nullptr)
		return 0;
	// Truncated to an int, then wrapped into the 16-bit heading: 40000 is -25536.
	const int heading = LuaSyncedUnitArgs::SaturatingInt(LuaSyncedArgs::CheckFloat(L, 2));
	mt->SetHeading(static_cast<short>(heading));
	return 0;
}

int LuaSyncedMoveCtrl::SetTrackSlope(lua_State* L)
{
	return SetFlag<&CScriptMoveType::trackSlope>(L, "SetTrackSlope");
}

int LuaSyncedMoveCtrl::SetTrackGround(lua_State* L)
{
	return SetFlag<&CScriptMoveType::trackGround>(L, "SetTrackGround");
}

int LuaSyncedMoveCtrl::SetTrackLimits(lua_State* L)
{
	return SetFlag<&CScriptMoveType::trackLimits>(L, "SetTrackLimits");
}

int LuaSyncedMoveCtrl::SetGroundOffset(lua_State* L)
{
	return SetNumber<&CScriptMoveType::groundOffset>(L, "SetGroundOffset");
}

int LuaSyncedMoveCtrl::SetGravity(lua_State* L)
{
	return SetNumber<&CScriptMoveType::gravityFactor>(L, "SetGravity");
}

int LuaSyncedMoveCtrl::SetDrag(lua_State* L)
{
	return SetNumber<&CScriptMoveType::drag>(L, "SetDrag");
}

int LuaSyncedMoveCtrl::SetWindFactor(lua_State* L)
{
	return SetNumber<&CScriptMoveType::windFactor>(L, "SetWindFactor");
}

// The lower corner comes from arguments 2 to 4 and the upper from 5 to 7, stored directly in the
// move type.
int LuaSyncedMoveCtrl::SetLimits(lua_State* L)
{
	CScriptMoveType* mt = Scripted(L, "SetLimits");
	if (mt == nullptr)
		return 0;
	mt->mins = LuaSyncedUnitArgs::CheckFloat3(L, 2);
	mt->maxs = LuaSyncedUnitArgs::CheckFloat3(L, 5);
	return 0;
}

int LuaSyncedMoveCtrl::SetNoBlocking(lua_State* L)
{
	// Goes through the move type's setter, where the other flags are written straight to their
	// members by SetFlag.
	if (CScriptMoveType* mt = Scripted(L, "SetNoBlocking"); mt != nullptr)
		mt->SetNoBlocking(CheckBool(L, 2));
	return 0;
}

int LuaSyncedMoveCtrl::SetCollideStop(lua_State* L)
{
	// The Lua name and the member differ: this sets groundStop, by the truth rule of SetTruthy.
	return SetTruthy<&CScriptMoveType::groundStop>(L, "SetCollideStop");
}

int LuaSyncedMoveCtrl::SetLimitsStop(lua_State* L)
{
	return SetTruthy<&CScriptMoveType::limitsStop>(L, "SetLimitsStop");
}

namespace {
// Shared by the three data functions, so log lines start with this name and end with the Lua
// function really called.
constexpr const char* DataCaller = "SetMoveTypeData";

/// Sets the member the key names from the value on top of the stack. The value goes over
/// with its kind, and a member of the other kind takes nothing: it would read a float's
/// bytes as a flag or the reverse.
bool SetMemberFromTop(lua_State* L, AMoveType* mt, const char* key, size_t length)
{
	const uint32_t hash = AMoveType::MemberKey(key, length);
	const AMoveType::MemberKind kind = mt->GetMemberKind(hash);
	if (lua_type(L, -1) == LUA_TBOOLEAN) {
		if (kind != AMoveType::MemberKind::Flag)
			return false;
		// SetMemberValue receives only an address, so the variable's type has to match the
		// member's kind: a bool for a flag here, a float for a number below.
		bool value = lua_toboolean(L, -1) != 0;
		return mt->SetMemberValue(hash, &value);
	}
	// lua_isnumber also accepts strings that read as numbers, so "3.5" sets a number member to
	// 3.5.
	if (!lua_isnumber(L, -1) || kind != AMoveType::MemberKind::Number)
		return false;
	float value = lua_tofloat(L, -1);
	return mt->SetMemberValue(hash, &value);
}

// Sets members of the normal move type by key and returns how many were set. With two arguments
// the second is a table of keys and values; with three they are one key and its value. Any other
// shape sets nothing and returns 0 without a warning.
template <typename MoveType> int SetMoveTypeData(lua_State* L, const char* caller)
{
	const CUnit* unit = MoveCtrlUnit(L, DataCaller);
	// While a unit is under move control its moveType is the scripted one, so the cast gives null
	// and the call fails just as for a unit of another movement kind.
	MoveType* mt = (unit != nullptr) ? dynamic_cast<MoveType*>(unit->moveType) : nullptr;
	// luaL_error does not return, so mt is not null from here on.
	if (mt == nullptr)
		luaL_error(L, "[%s] unit %d has incompatible movetype for %s", DataCaller, LuaSyncedUnitArgs::ToInt(L, 1), caller);

	const int args = lua_gettop(L);
	int set = 0;
	if (args == 2 && lua_istable(L, 2)) {
		// lua_next leaves the key at -2 and the value on top, where SetMemberFromTop expects it.
		// The pop removes only the value, because the key is needed to find the next pair.
		for (lua_pushnil(L); lua_next(L, 2) != 0; lua_pop(L, 1)) {
			bool ok = false;
			// Only true strings are read. Calling lua_tolstring on a number key would turn it into
			// a string in place and confuse lua_next.
			if (lua_type(L, -2) == LUA_TSTRING) {
				size_t length = 0;
				const char* key = lua_tolstring(L, -2, &length);
				ok = SetMemberFromTop(L, mt, key, length);
			}
			// A rejected key is logged and skipped, and the rest still apply: two good keys and
			// one unknown one return 2 with one warning.
			if (ok)
				++set;
			else
				LOG_L(L_WARNING, "[%s] incompatible movetype key for %s", DataCaller, caller);
		}
	} else if (args == 3) {
		bool ok = false;
		if (lua_isstring(L, 2)) {
			size_t length = 0;
			const char* key = lua_tolstring(L, 2, &length);
			// With exactly three arguments the value is already on top of the stack.
			ok = SetMemberFromTop(L, mt, key, length);
		}
		if (ok)
			set = 1;
		else
			LOG_L(L_WARNING, "[%s] incompatible movetype key for %s", DataCaller, caller);
	}
	lua_pushnumber(L, static_cast<float>(set));
	return 1;
}
} // namespace

int LuaSyncedMoveCtrl::SetAirMoveTypeData(lua_State* L)
{
	return SetMoveTypeData<CStrafeAirMoveType>(L, "SetAirMoveTypeData");
}

int LuaSyncedMoveCtrl::SetGroundMoveTypeData(lua_State* L)
{
	return SetMoveTypeData<CGroundMoveType>(L, "SetGroundMoveTypeData");
}

int LuaSyncedMoveCtrl::SetGunshipMoveTypeData(lua_State* L)
{
	return SetMoveTypeData<CHoverAirMoveType>(L, "SetGunshipMoveTypeData");
}

// Changes the movement definition, given by number or name, and returns whether it did. A unit
// that has no definition yet is refused, so this can swap one but not add one.
int LuaSyncedMoveCtrl::SetMoveDef(lua_State* L)
{
	CUnit* unit = MoveCtrlUnit(L, "SetMoveDef");
	if (unit == nullptr || unit->moveDef == nullptr) {
		lua_pushboolean(L, 0);
		return 1;
	}
	const MoveDef* moveDef = nullptr;
	if (lua_type(L, 2) == LUA_TNUMBER) {
		const int count = static_cast<int>(moveDefHandler.GetNumMoveDefs());
		if (count > 0) {
			// Numbers out of range pick the nearest end: with 10 definitions, 25 gives number 9
			// and -3 gives 0. The count check above is needed because std::clamp requires its
			// upper bound not to be below the lower.
			const int index = std::clamp(LuaSyncedUnitArgs::ToInt(L, 2), 0, count - 1);
			moveDef = moveDefHandler.GetMoveDefByPathType(static_cast<unsigned>(index));
		}
	} else if (lua_type(L, 2) == LUA_TSTRING) {
		moveDef = moveDefHandler.GetMoveDefByName(lua_tostring(L, 2));
	}
	if (moveDef == nullptr) {
		lua_pushboolean(L, 0);
		return 1;
	}
	// Under move control the normal move type is kept in prevMoveType, and that is the one to
	// stop, not the scripted one.
	AMoveType* normal = unit->UsingScriptMoveType() ? unit->prevMoveType : unit->moveType;
	if (normal != nullptr)
		normal->StopMoving(false, false, false);
	// Comes after StopMoving, so the normal move type is halted while the unit still has its old
	// definition.
	unit->SetMoveDef(moveDef);
	lua_pushboolean(L, 1);
	return 1;
}
