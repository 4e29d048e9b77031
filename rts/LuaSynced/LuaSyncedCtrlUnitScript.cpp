// The control functions that reach a unit's COB script, attach units to
// transports without orders and move units aside: CallCOBScript,
// GetCOBScriptID, UnitAttach, UnitDetach, UnitDetachFromAir,
// SetUnitLoadingTransport, SetFactoryBuggerOff and BuggerOff.
#include "LuaSynced/LuaSyncedCtrl.h"
#include "LuaSynced/LuaSyncedCtrlUnits.h"
#include "LuaSynced/LuaSyncedUnitArgs.h"
#include "Map/Ground.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/Scripts/CobInstance.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitDefHandler.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/Units/UnitTypes/Factory.h"
#include "Sim/World/GameHelper.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

namespace {
// Argument 1 unless another index is given. A null unit ends the calling function without results
// instead of raising an error there.
CUnit* ScriptUnit(lua_State* L, const char* caller, int index = 1)
{
	return LuaSyncedCtrl::ParseUnit(L, caller, index);
}

/// A Lua value as a COB int: numbers truncated, pairs {hi, lo} packed, true 1, else 0.
/// Pairs pack in unsigned arithmetic, so a negative or large half cannot overflow.
int CobArg(lua_State* L, int index)
{
	// The switch is on the exact Lua type, so a numeric string such as "12" is not converted: it
	// falls to the default and becomes 0.
	switch (lua_type(L, index)) {
	case LUA_TNUMBER:
		return LuaSyncedUnitArgs::ToInt(L, index);
	case LUA_TBOOLEAN:
		return lua_toboolean(L, index) ? 1 : 0;
	case LUA_TTABLE: {
		// index has to be absolute, as it is in CallCOBScript, because the first push would shift
		// a negative one before the second read. Afterwards the high half sits at -2 and the low
		// half at -1.
		lua_rawgeti(L, index, 1);
		lua_rawgeti(L, index, 2);
		int packed = 0;
		if (lua_isnumber(L, -2) && lua_isnumber(L, -1)) {
			const uint32_t hi = static_cast<uint32_t>(LuaSyncedUnitArgs::ToInt(L, -2));
			const uint32_t lo = static_cast<uint32_t>(LuaSyncedUnitArgs::ToInt(L, -1));
			// The mask keeps a negative low half from spilling into the upper bits: {2, 5} gives
			// 131072 + 5 = 131077, and {1, -1} gives 65536 + 65535 = 131071.
			packed = static_cast<int>((hi << 16) + (lo & 0xFFFFu));
		}
		lua_pop(L, 2);
		return packed;
	}
	default:
		return 0;
	}
}
} // namespace

// Takes the unit, a function id or name, the number of values wanted back and then the script's
// parameters. The result is the call's status followed by the values handed back.
int LuaSyncedCtrlUnits::CallCOBScript(lua_State* L)
{
	static constexpr const char* caller = "CallCOBScript";
	const int n = lua_gettop(L);
	if (n < 3)
		luaL_error(L, "[%s] too few arguments", caller);
	// The limit counts the three leading Lua arguments too, so at most MaxArgs - 3 parameters
	// reach the script.
	if (n > CCobInstance::MaxArgs)
		luaL_error(L, "[%s] too many arguments", caller);
	if (!lua_isnumber(L, 1))
		luaL_error(L, "[%s] unitID not a number", caller);
	if (!lua_isnumber(L, 3))
		luaL_error(L, "[%s] retval-count not a number", caller);
	CUnit* unit = ScriptUnit(L, caller);
	if (unit == nullptr)
		return 0;
	// The cast yields null both for a unit without a script and for one with another kind of
	// script. Here that is an error, while GetCOBScriptID answers it with no value.
	CCobInstance* cob = dynamic_cast<CCobInstance*>(unit->script);
	if (cob == nullptr)
		luaL_error(L, "[%s] unit is not running a COB script", caller);

	CCobInstance::CallArgs args = {};
	const int numArgs = n - 3;
	// Entry 0 carries the parameter count and the parameters follow from entry 1: five Lua
	// arguments give numArgs 2 and args {2, a, b}.
	args[0] = numArgs;
	for (int i = 0; i < numArgs; ++i)
		args[static_cast<size_t>(i + 1)] = CobArg(L, 4 + i);
	const int returnCount = LuaSyncedUnitArgs::ToInt(L, 3);

	int status = CCobInstance::NoFunction;
	// The exact type is tested because lua_isnumber would also accept a string of digits, which
	// has to be looked up as a name.
	if (lua_type(L, 2) == LUA_TNUMBER)
		status = cob->RawCall(LuaSyncedUnitArgs::ToInt(L, 2), args);
	else if (lua_type(L, 2) == LUA_TSTRING)
		status = cob->Call(lua_tostring(L, 2), args);
	else
		luaL_error(L, "[%s] bad function id or name", caller);

	// The caller gets no more values than it asked for or passed in, and never more than 10:
	// asking for 5 with 2 parameters gives min(5, 2, 10) = 2. A negative request becomes 0.
	const int results = std::max(0, std::min({returnCount, numArgs, 10}));
	lua_settop(L, 0);
	lua_pushnumber(L, static_cast<float>(status));
	// A finished function leaves its final parameters from entry 0; otherwise the values
	// passed in are given back.
	const int first = (status == CCobInstance::Finished) ? 0 : 1;
	for (int i = 0; i < results; ++i)
		lua_pushnumber(L, static_cast<float>(args[static_cast<size_t>(first + i)]));
	return 1 + results;
}

// The id found here can be passed to CallCOBScript in place of the name, which then takes the
// RawCall path.
int LuaSyncedCtrlUnits::GetCOBScriptID(lua_State* L)
{
	static constexpr const char* caller = "GetCOBScriptID";
	if (lua_gettop(L) < 2 || !lua_isnumber(L, 1) || !lua_isstring(L, 2))
		luaL_error(L, "[%s] incorrect arguments", caller);
	const CUnit* unit = ScriptUnit(L, caller);
	if (unit == nullptr)
		return 0;
	const CCobInstance* cob = dynamic_cast<const CCobInstance*>(unit->script);
	if (cob == nullptr)
		return 0;
	const int id = cob->GetFunctionId(lua_tostring(L, 2));
	// A negative id means that no function was found; returning no value makes that read as nil in
	// Lua, so it cannot be mistaken for an id.
	if (id < 0)
		return 0;
	lua_pushnumber(L, static_cast<float>(id));
	return 1;
}

// Attaches directly, with no order given. A missing unit, or a unit paired with itself, leaves
// everything as it was.
int LuaSyncedCtrlUnits::UnitAttach(lua_State* L)
{
	static constexpr const char* caller = "UnitAttach";
	CUnit* transporter = ScriptUnit(L, caller, 1);
	CUnit* passenger = ScriptUnit(L, caller, 2);
	if (transporter == nullptr || passenger == nullptr || transporter == passenger)
		return 0;
	int piece = luaL_checkint(L, 3);
	// Lua counts pieces from 1, so 1 becomes 0 and 0 becomes -1. The smallest int is left alone
	// because subtracting from it would overflow.
	piece = (piece > INT_MIN) ? piece - 1 : piece;
	const int numPieces = static_cast<int>(transporter->localModel.pieces.size());
	// Only the upper bound is an error; a negative piece is allowed and goes to AttachUnit
	// unchanged.
	if (piece >= numPieces)
		luaL_error(L, "invalid piece number");
	const bool isTransport = transporter->unitDef != nullptr && transporter->unitDef->IsTransportUnit();
	// When argument 4 is left out, force is on for a unit that is not a transport by its
	// definition, or has no definition, and off for a real transport.
	const bool force = luaL_TarnelOpt<bool>(L, 4, !isTransport, caller);
	// The number so far is a position in localModel.pieces, while AttachUnit is given the index
	// stored in that entry. A negative number has no entry to look up.
	if (piece >= 0)
		piece = static_cast<int>(transporter->localModel.pieces[static_cast<size_t>(piece)].lmodelPieceIndex);
	transporter->AttachUnit(passenger, piece, force);
	return 0;
}

// The argument is the passenger; its transporter is found through the passenger's own pointer, and
// a unit that is not being carried is left alone.
int LuaSyncedCtrlUnits::UnitDetach(lua_State* L)
{
	CUnit* unit = ScriptUnit(L, "UnitDetach");
	if (unit != nullptr && unit->transporter != nullptr)
		unit->transporter->DetachUnit(unit);
	return 0;
}

int LuaSyncedCtrlUnits::UnitDetachFromAir(lua_State* L)
{
	CUnit* unit = ScriptUnit(L, "UnitDetachFromAir");
	if (unit == nullptr || unit->transporter == nullptr)
		return 0;
	// The default destination is straight below the unit, at the height above water for its own x
	// and z.
	float3 pos(unit->pos.x, CGround::GetHeightAboveWater(unit->pos.x, unit->pos.z), unit->pos.z);
	// The unit and three coordinates make four arguments; with fewer, the coordinates are ignored
	// and the default stands.
	if (lua_gettop(L) > 3)
		pos = LuaSyncedUnitArgs::CheckFloat3(L, 2);
	unit->transporter->DetachUnitFromAir(unit, pos);
	return 0;
}

int LuaSyncedCtrlUnits::SetUnitLoadingTransport(lua_State* L)
{
	static constexpr const char* caller = "SetUnitLoadingTransport";
	CUnit* unit = ScriptUnit(L, caller);
	if (unit == nullptr)
		return 0;
	// This separates a missing argument, which is an error, from an explicit nil, which clears the
	// transport.
	luaL_checkany(L, 2);
	if (lua_isnil(L, 2)) {
		unit->SetLoadingTransportId(-1);
		return 0;
	}
	// If the second unit cannot be resolved, the id stored earlier is kept, not cleared.
	if (const CUnit* transporter = ScriptUnit(L, caller, 2); transporter != nullptr)
		unit->SetLoadingTransportId(transporter->id);
	return 0;
}

int LuaSyncedCtrlUnits::SetFactoryBuggerOff(lua_State* L)
{
	static constexpr const char* caller = "SetFactoryBuggerOff";
	CUnit* unit = ScriptUnit(L, caller);
	// A dynamic_cast of null is null, so the single test below covers both a missing unit and one
	// that is no factory.
	CFactory* factory = dynamic_cast<CFactory*>(unit);
	if (factory == nullptr)
		return 0;
	// Each option defaults to the present setting, so a script can change one and pass nil for the
	// rest. A call with the unit alone changes nothing and reports boPerform.
	factory->boPerform = luaL_TarnelOpt<bool>(L, 2, factory->boPerform, caller);
	factory->boOffset = luaL_TarnelOpt<float>(L, 3, factory->boOffset, caller);
	factory->boRadius = luaL_TarnelOpt<float>(L, 4, factory->boRadius, caller);
	factory->boRelHeading = luaL_TarnelOpt<int>(L, 5, factory->boRelHeading, caller);
	factory->boSherical = luaL_TarnelOpt<bool>(L, 6, factory->boSherical, caller);
	factory->boForced = luaL_TarnelOpt<bool>(L, 7, factory->boForced, caller);
	lua_pushboolean(L, factory->boPerform ? 1 : 0);
	return 1;
}

int LuaSyncedCtrlUnits::BuggerOff(lua_State* L)
{
	static constexpr const char* caller = "BuggerOff";
	const float x = LuaSyncedArgs::CheckFloat(L, 1);
	const float z = LuaSyncedArgs::CheckFloat(L, 3);
	// The height may be nil but its place must be filled, since the arguments after it are found
	// by position.
	luaL_checkany(L, 2);
	// A nil height is replaced by the ground height at x, z.
	const float y = lua_isnil(L, 2) ? CGround::GetHeightReal(x, z) : LuaSyncedArgs::CheckFloat(L, 2);
	const float radius = LuaSyncedArgs::CheckFloat(L, 4);
	const int team = LuaSyncedUnitArgs::ToInt(L, 5);
	if (!teamHandler.ValidTeam(team))
		luaL_error(L, "%s(): Bad teamID: %d", caller, team);
	const bool spherical = luaL_TarnelOpt<bool>(L, 6, true, caller);
	const bool forced = luaL_TarnelOpt<bool>(L, 7, true, caller);
	const CUnit* excluded = unitHandler->GetUnit(luaL_checkint(L, 8));
	const float3 pos(x, y, z);
	// Without a table the overload that has no definition list is called. An empty table still
	// takes the other path, with an empty list.
	if (!lua_istable(L, 9)) {
		CGameHelper::BuggerOff(pos, radius, spherical, forced, team, excluded);
		return 0;
	}
	std::vector<const UnitDef*> defs;
	const int numDefs = static_cast<int>(unitDefHandler->GetUnitDefsVec().size());
	// The pop stands in the loop header so that continue runs it too; lua_next needs the key alone
	// on top for its next step.
	for (lua_pushnil(L); lua_next(L, 9) != 0; lua_pop(L, 1)) {
		if (lua_type(L, -2) != LUA_TNUMBER || !lua_isnumber(L, -1))
			continue;
		const int id = LuaSyncedUnitArgs::ToInt(L, -1);
		// Ids outside 1 to numDefs - 1 are dropped silently, so one bad entry does not spoil the
		// list.
		if (id > 0 && id < numDefs)
			defs.push_back(unitDefHandler->GetUnitDefByID(id));
	}
	CGameHelper::BuggerOff(pos, radius, spherical, forced, team, excluded, defs);
	return 0;
}
