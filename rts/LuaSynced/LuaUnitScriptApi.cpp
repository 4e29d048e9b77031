// The "UnitScript" table of synced Lua: creating a unit's Lua script, changing
// its call-ins, running code on behalf of a unit, and animating and querying
// the pieces of the active unit (the one whose call-in runs). Functions that act
// on the active unit do nothing outside a call-in or CallAsUnit; a unit the
// caller may not control is skipped silently. Synced; simulation thread only.
#include "LuaHosting/LuaContextData.h"
#include "LuaSynced/LuaHandle.h"
#include "LuaSynced/LuaUnitScript.h"
#include "LuaHosting/LuaUtils.h"
#include "Sim/Models/3DModel.h"
#include "Sim/Models/LocalModel.h"
#include "Sim/Projectiles/ExplosionGenerator.h"
#include "Sim/Units/Scripts/CobConversions.h"
#include "Sim/Units/Scripts/UnitScriptFactory.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitHandler.h"
#include "lib/lua/include/lauxlib.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

namespace {
using Script = CLuaUnitScript;

/// The GLOBAL flag of the effect constants: the type names an explosion generator.
constexpr int SfxGlobal = 16384;

CUnitScript* Active()
{
	return Script::activeScript;
}

/// The unit of a checked id argument, or null when the caller may not control it.
CUnit* ParseUnit(lua_State* L, const char* caller, int index)
{
	// A bad or unused id raises a Lua error, while a unit the caller may not control gives null,
	// on which the callers return no results. lua_isnumber also accepts a numeric string such as
	// "12".
	if (!lua_isnumber(L, index))
		luaL_error(L, "%s(): Bad unitID", caller);
	const int id = lua_tointeger(L, index);
	// The unsigned comparison rejects negative ids too: -1 becomes 4294967295, which is not below
	// MaxUnits.
	CUnit* unit = (static_cast<unsigned>(id) < static_cast<unsigned>(unitHandler->MaxUnits())) ? unitHandler->GetUnit(id)
	                                                                                          : nullptr;
	if (unit == nullptr)
		luaL_error(L, "%s(): Bad unitID: %d", caller, id);
	// A ctrlTeam of -2 admits every unit and a team number only that team's units; other negative
	// values, such as -1, admit none.
	const int ctrlTeam = luaContextData::Get(L)->ctrlTeam;
	if (ctrlTeam == -2 || (ctrlTeam >= 0 && ctrlTeam == unit->team))
		return unit;
	return nullptr;
}

/// A Lua piece number as a script piece; saturates instead of overflowing.
int CheckPiece(lua_State* L, int index)
{
	// Lua's piece 1 becomes 0, and 0 becomes -1. The subtraction is done in 64 bits so that the
	// smallest int does not wrap round to a large positive piece. Whether the piece exists is not
	// checked here.
	const std::int64_t piece = static_cast<std::int64_t>(luaL_checkint(L, index)) - 1;
	return static_cast<int>(std::max<std::int64_t>(piece, std::numeric_limits<int>::min()));
}

// Maps Lua's axes 1 to 3 to 0 to 2; anything else raises an error, so a returned axis is within
// range.
int CheckAxis(lua_State* L, const char* caller, int index)
{
	if (!lua_isnumber(L, index))
		luaL_error(L, "%s(): Bad axis", caller);
	const int axis = lua_tointeger(L, index);
	if (axis < 1 || axis > 3)
		luaL_error(L, "%s(): Bad axis", caller);
	return axis - 1;
}

// A missing number reads as 0, which Turn, Move and Scale take as the request to jump to the
// target at once.
float OptNumber(lua_State* L, int index, const char* caller)
{
	return luaL_TarnelOpt<float>(L, index, 0.0f, caller);
}

/// The custom generator of that name, made on first request.
int GeneratorIdOf(const std::string& name)
{
	return static_cast<int>(explGenHandler.LoadGeneratorID(name.c_str(), "custom:"));
}

// ---- script management ----

int CreateScript(lua_State* L)
{
	// Everything that can be checked is checked before DeleteScript, because an error raised after
	// it would leave the unit without its old script and without a new one.
	static constexpr const char* caller = "CreateScript";
	CUnit* unit = ParseUnit(L, caller, 1);
	if (unit == nullptr)
		return 0;
	if (!lua_istable(L, 2))
		luaL_error(L, "%s(): error parsing callIn table", caller);
	// The key's type is tested with lua_type, as lua_tostring would turn a number key into a
	// string in place and confuse lua_next. The script's constructor reads the keys with
	// lua_tostring and relies on this check.
	for (lua_pushnil(L); lua_next(L, 2) != 0; lua_pop(L, 1)) {
		if (lua_type(L, -2) != LUA_TSTRING || !lua_isfunction(L, -1))
			luaL_error(L, "%s(): error parsing callIn table", caller);
	}
	// Its call-in, COB thread or animation delivery is still on the stack below us.
	if (unit->script->runningDepth > 0)
		luaL_error(L, "%s(): the unit's script is running", caller);
	// The old script has to go first, since a script lives in its unit's own storage. The call-in
	// table is still at stack position 2, where the new script's constructor reads it.
	unit->DeleteScript();
	unit->script = CUnitScriptFactory::CreateLuaScript<CLuaUnitScript>(unit, L);
	return 0;
}

int UpdateCallIn(lua_State* L)
{
	static constexpr const char* caller = "UpdateCallIn";
	CUnit* unit = ParseUnit(L, caller, 1);
	if (unit == nullptr)
		return 0;
	auto* script = dynamic_cast<CLuaUnitScript*>(unit->script);
	if (script == nullptr)
		luaL_error(L, "%s(): not a Lua unit script", caller);
	// References are only meaningful in the registry of the state that made them, so a function
	// from another handle must not get into this script.
	if (script->GetLuaHandle() != CLuaHandle::GetHandle(L))
		luaL_error(L, "%s(): incorrect lua_State", caller);
	if (lua_type(L, 2) != LUA_TSTRING || !(lua_isnoneornil(L, 3) || lua_isfunction(L, 3)))
		luaL_error(L, "Incorrect arguments to %s()", caller);
	script->UpdateCallIn(L);
	return 1;
}

int CallAsUnit(lua_State* L)
{
	static constexpr const char* caller = "CallAsUnit";
	CUnit* unit = ParseUnit(L, caller, 1);
	if (unit == nullptr)
		return 0;
	if (!lua_isfunction(L, 2))
		luaL_error(L, "Incorrect arguments to %s()", caller);
	int status = 0;
	{
		// The active script can be of any kind here, not just a Lua one, which is why WaitFor and
		// SetDeathScriptFinished test its type.
		const Script::SActiveScope active(unit, unit->script);
		// Position 1 holds the unit id and 2 the function, so a top of 4 means two arguments. The
		// results replace the function and its arguments from position 2 on, hence the top - 1
		// results returned below.
		status = lua_pcall(L, lua_gettop(L) - 2, LUA_MULTRET, 0);
	}
	// Raised again only after the scope has closed, so the previous unit and script are active
	// once more when the error reaches the caller.
	if (status != 0)
		lua_error(L);
	return lua_gettop(L) - 1;
}

int GetActiveUnitID(lua_State* L)
{
	if (Active() == nullptr || Script::activeUnit == nullptr)
		return 0;
	lua_pushnumber(L, static_cast<lua_Number>(Script::activeUnit->id));
	return 1;
}

// Accepted only while the active script is inside "Killed"; otherwise it raises an error. Without
// an argument, -1 is passed on.
int SetDeathScriptFinished(lua_State* L)
{
	if (Active() == nullptr || Script::activeUnit == nullptr)
		return 0;
	const auto* script = dynamic_cast<const CLuaUnitScript*>(Active());
	if (script == nullptr || !script->InKilled())
		luaL_error(L, "%s(): not a Lua unit script or 'Killed' not called", "SetDeathScriptFinished");
	Script::activeUnit->DeathScriptFinished(luaL_TarnelOpt<int>(L, 1, -1, "SetDeathScriptFinished"));
	return 0;
}

// ---- unit values ----

/// A parameter: a number truncated, or a pair {a, b} packed as (a << 16) | (b & 0xFFFF).
int ValueParam(lua_State* L, int index)
{
	// The pair {3, -1} gives 196608 + 65535 = 262143, and a missing element counts as 0. The shift
	// is done unsigned because a negative first number may be given: {-1, 2} packs to -65534.
	if (!lua_istable(L, index))
		return luaL_TarnelOpt<int>(L, index, 0, "GetUnitValue");
	lua_rawgeti(L, index, 1);
	lua_rawgeti(L, index, 2);
	const auto hi = static_cast<std::uint32_t>(lua_tointeger(L, -2));
	const auto lo = static_cast<std::uint32_t>(lua_tointeger(L, -1));
	lua_pop(L, 2);
	return static_cast<int>((hi << 16) | (lo & 0xFFFFu));
}

// An optional boolean before the value id asks for the result in two halves, and its presence
// moves the other arguments up by one. Parameters left out are passed as 0.
int GetValue(lua_State* L, CUnitScript* script, int first)
{
	bool split = false;
	if (lua_isboolean(L, first)) {
		split = lua_toboolean(L, first) != 0;
		++first;
	}
	const int valueId = luaL_checkint(L, first);
	int p[4];
	for (int i = 0; i < 4; ++i)
		p[i] = ValueParam(L, first + 1 + i);
	const int value = script->GetUnitVal(valueId, p[0], p[1], p[2], p[3]);
	if (!split) {
		lua_pushnumber(L, static_cast<lua_Number>(value));
		return 1;
	}
	lua_pushnumber(L, static_cast<lua_Number>(value >> 16));
	// The cast to 16 bits brings back the sign of the lower half: 262143 splits into 3 and -1, the
	// reverse of the packing in ValueParam.
	lua_pushnumber(L, static_cast<lua_Number>(static_cast<std::int16_t>(value & 0xFFFF)));
	return 2;
}

/// Sets valueId (at first) to the single value after it when the call has singleCount
/// arguments, else to the pair of the two integers after it.
int SetValue(lua_State* L, CUnitScript* script, int first, int singleCount)
{
	const int valueId = luaL_checkint(L, first);
	int value = 0;
	// singleCount is the call's whole argument count, including a leading unit id.
	// SetUnitValue(id, 5) has two arguments and sets 5, while SetUnitValue(id, 1, 5) has three and
	// sets 65536 + 5 = 65541.
	if (lua_gettop(L) == singleCount) {
		// Booleans are turned into 1 and 0 by hand, because luaL_checkint would reject them.
		value = lua_isboolean(L, first + 1) ? (lua_toboolean(L, first + 1) ? 1 : 0) : luaL_checkint(L, first + 1);
	} else {
		const auto hi = static_cast<std::uint32_t>(luaL_checkint(L, first + 1));
		const auto lo = static_cast<std::uint32_t>(luaL_checkint(L, first + 2));
		value = static_cast<int>((hi << 16) | (lo & 0xFFFFu));
	}
	script->SetUnitVal(valueId, value);
	return 0;
}

int GetUnitValue(lua_State* L)
{
	return (Active() == nullptr) ? 0 : GetValue(L, Active(), 1);
}

int SetUnitValue(lua_State* L)
{
	return (Active() == nullptr) ? 0 : SetValue(L, Active(), 1, 2);
}

int GetUnitCOBValue(lua_State* L)
{
	// Takes the unit from argument 1 instead of the active one, so it also works outside call-ins;
	// the value id therefore starts at 2.
	CUnit* unit = ParseUnit(L, "GetUnitCOBValue", 1);
	return (unit == nullptr) ? 0 : GetValue(L, unit->script, 2);
}

int SetUnitCOBValue(lua_State* L)
{
	CUnit* unit = ParseUnit(L, "SetUnitCOBValue", 1);
	return (unit == nullptr) ? 0 : SetValue(L, unit->script, 2, 3);
}

// ---- piece animation and effects ----

int Turn(lua_State* L)
{
	if (Active() == nullptr)
		return 0;
	const int piece = CheckPiece(L, 1);
	const int axis = CheckAxis(L, "Turn", 2);
	const float dest = luaL_checknumber(L, 3);
	const float speed = OptNumber(L, 4, "Turn");
	// Lua passes the target before the speed, while the script's Turn takes the speed first. The
	// same holds for Move and Scale below.
	if (speed != 0.0f)
		Active()->Turn(piece, axis, speed, dest);
	else
		Active()->TurnNow(piece, axis, dest);
	return 0;
}

int Move(lua_State* L)
{
	if (Active() == nullptr)
		return 0;
	const int piece = CheckPiece(L, 1);
	const int axis = CheckAxis(L, "Move", 2);
	const float dest = luaL_checknumber(L, 3);
	const float speed = OptNumber(L, 4, "Move");
	if (speed != 0.0f)
		Active()->Move(piece, axis, speed, dest);
	else
		Active()->MoveNow(piece, axis, dest);
	return 0;
}

// The fourth argument is optional and reaches the script as 0 when left out.
int Spin(lua_State* L)
{
	if (Active() == nullptr)
		return 0;
	const int piece = CheckPiece(L, 1);
	const int axis = CheckAxis(L, "Spin", 2);
	const float speed = luaL_checknumber(L, 3);
	Active()->Spin(piece, axis, speed, OptNumber(L, 4, "Spin"));
	return 0;
}

int StopSpin(lua_State* L)
{
	if (Active() == nullptr)
		return 0;
	const int piece = CheckPiece(L, 1);
	const int axis = CheckAxis(L, "StopSpin", 2);
	Active()->StopSpin(piece, axis, OptNumber(L, 3, "StopSpin"));
	return 0;
}

int Scale(lua_State* L)
{
	if (Active() == nullptr)
		return 0;
	const int piece = CheckPiece(L, 1);
	const float scale = luaL_checknumber(L, 2);
	const float speed = OptNumber(L, 3, "Scale");
	if (speed != 0.0f)
		Active()->Scale(piece, speed, scale);
	else
		Active()->ScaleNow(piece, scale);
	return 0;
}

int SetPieceVisibility(lua_State* L)
{
	if (Active() == nullptr)
		return 0;
	// Lua's truth rules apply: 0 shows the piece, while nil, false or a missing argument hides it.
	Active()->SetVisibility(CheckPiece(L, 1), lua_toboolean(L, 2) != 0);
	return 0;
}

int EmitSfx(lua_State* L)
{
	if (Active() == nullptr)
		return 0;
	const int piece = CheckPiece(L, 1);
	int type = -1;
	// lua_type is used rather than lua_isnumber so that a string such as "12" is taken as a
	// generator name, not as a number.
	if (lua_type(L, 2) == LUA_TNUMBER)
		type = lua_tointeger(L, 2);
	else if (lua_type(L, 2) == LUA_TSTRING)
		type = GeneratorIdOf(lua_tostring(L, 2)) | SfxGlobal;
	else
		luaL_argerror(L, 2, "number or string expected");
	Active()->EmitSfx(type, piece);
	return 0;
}

int Explode(lua_State* L)
{
	if (Active() == nullptr)
		return 0;
	const int piece = CheckPiece(L, 1);
	Active()->Explode(piece, luaL_checkint(L, 2));
	return 0;
}

int ShowFlare(lua_State* L)
{
	if (Active() == nullptr)
		return 0;
	Active()->ShowFlare(CheckPiece(L, 1));
	return 0;
}

int AttachUnit(lua_State* L)
{
	if (Active() == nullptr)
		return 0;
	const int piece = CheckPiece(L, 1);
	const CUnit* passenger = ParseUnit(L, "AttachUnit", 2);
	// A passenger the caller may not control is skipped without an error, whereas a bad id has
	// already raised one in ParseUnit.
	if (passenger != nullptr)
		Active()->AttachUnit(piece, passenger->id);
	return 0;
}

int DropUnit(lua_State* L)
{
	if (Active() == nullptr)
		return 0;
	const CUnit* passenger = ParseUnit(L, "DropUnit", 1);
	if (passenger != nullptr)
		Active()->DropUnit(passenger->id);
	return 0;
}

// ---- batched forms ----

/// Runs `single` on consecutive groups: the first, then the last moved down to the
/// bottom of the stack, and so on until one group is left.
int MultiExec(lua_State* L, lua_CFunction single, int groupSize)
{
	if (Active() == nullptr)
		return 0;
	const int n = lua_gettop(L);
	if (n == 0)
		return 0;
	// Checked before the first group runs, so a wrong count changes nothing. An error inside a
	// later group does not undo the groups before it.
	if (n % groupSize != 0)
		luaL_error(L, "%s(): requires a multiple of %d arguments", "MultiExec", groupSize);
	single(L);
	// With groups a, b and c the order of execution is a, c, b, so the groups must not depend on
	// each other's order. The function run must leave the stack height as it found it, or the
	// groups shift, and must not judge by lua_gettop, since the remaining groups lie above its own
	// arguments.
	while (lua_gettop(L) > groupSize) {
		// Each lua_replace pops the top, so the group's last argument goes in first; with groups
		// of two, the top lands in 2 and the one below it in 1.
		for (int i = groupSize; i >= 1; --i)
			lua_replace(L, i);
		single(L);
	}
	return 0;
}

// The group sizes include the optional arguments: MultiTurn needs a speed for each turn, with 0 or
// nil for an immediate one.
int MultiSetPieceVisibility(lua_State* L) { return MultiExec(L, SetPieceVisibility, 2); }
int MultiExplode(lua_State* L) { return MultiExec(L, Explode, 2); }
int MultiStopSpin(lua_State* L) { return MultiExec(L, StopSpin, 3); }
int MultiScale(lua_State* L) { return MultiExec(L, Scale, 3); }
int MultiSpin(lua_State* L) { return MultiExec(L, Spin, 4); }
int MultiTurn(lua_State* L) { return MultiExec(L, Turn, 4); }
int MultiMove(lua_State* L) { return MultiExec(L, Move, 4); }

// ---- animation state ----

int IsIn(lua_State* L, CUnitScript::AnimType type, const char* caller)
{
	if (Active() == nullptr)
		return 0;
	const int piece = CheckPiece(L, 1);
	// Scaling has no axis, so FindAnim is given -1 and no axis argument is read.
	const int axis = (type == CUnitScript::AnimScale) ? -1 : CheckAxis(L, caller, 2);
	lua_pushboolean(L, Active()->FindAnim(type, piece, axis) != Active()->anims.end());
	return 1;
}

int IsInTurn(lua_State* L) { return IsIn(L, CUnitScript::AnimTurn, "IsInTurn"); }
int IsInMove(lua_State* L) { return IsIn(L, CUnitScript::AnimMove, "IsInMove"); }
int IsInSpin(lua_State* L) { return IsIn(L, CUnitScript::AnimSpin, "IsInSpin"); }
int IsInScale(lua_State* L) { return IsIn(L, CUnitScript::AnimScale, "IsInScale"); }

int WaitFor(lua_State* L, CUnitScript::AnimType type, const char* caller)
{
	if (Active() == nullptr)
		return 0;
	if (dynamic_cast<CLuaUnitScript*>(Active()) == nullptr)
		luaL_error(L, "%s(): not a Lua unit script", caller);
	const int piece = CheckPiece(L, 1);
	const int axis = (type == CUnitScript::AnimScale) ? -1 : CheckAxis(L, caller, 2);
	lua_pushboolean(L, Active()->NeedsWait(type, piece, axis));
	return 1;
}

// The name table has a finished call-in for turns, moves and scales but none for spins, and there
// is no wait function for a spin either.
int WaitForTurn(lua_State* L) { return WaitFor(L, CUnitScript::AnimTurn, "WaitForTurn"); }
int WaitForMove(lua_State* L) { return WaitFor(L, CUnitScript::AnimMove, "WaitForMove"); }
int WaitForScale(lua_State* L) { return WaitFor(L, CUnitScript::AnimScale, "WaitForScale"); }

// ---- piece queries ----

/// The active script's mapped piece at the argument, else the piece-number error.
const LocalModelPiece* CheckLocalPiece(lua_State* L, const char* caller)
{
	const int piece = CheckPiece(L, 1);
	// Must come before the indexing below, as CheckPiece lets through -1 and numbers beyond the
	// last piece. The caller has to make sure that a script is active.
	if (!Active()->PieceExists(piece))
		luaL_error(L, "%s(): Invalid piecenumber", caller);
	return Active()->pieces[piece];
}

int PushScriptFloat3(lua_State* L, const float3& v)
{
	lua_pushnumber(L, v.x);
	lua_pushnumber(L, v.y);
	lua_pushnumber(L, v.z);
	return 3;
}

int GetPieceTranslation(lua_State* L)
{
	if (Active() == nullptr)
		return 0;
	const LocalModelPiece* p = CheckLocalPiece(L, "GetPieceTranslation");
	const float3 offset = (p->original != nullptr) ? p->original->offset : float3();
	// Measured from the model's offset: a pos of (0, 12, 0) with an offset of (0, 10, 0) gives (0,
	// 2, 0).
	return PushScriptFloat3(L, p->pos - offset);
}

int GetPieceRotation(lua_State* L)
{
	if (Active() == nullptr)
		return 0;
	return PushScriptFloat3(L, CheckLocalPiece(L, "GetPieceRotation")->rot);
}

int GetPieceScale(lua_State* L)
{
	if (Active() == nullptr)
		return 0;
	lua_pushnumber(L, CheckLocalPiece(L, "GetPieceScale")->scale);
	return 1;
}

int GetPiecePosDir(lua_State* L)
{
	if (Active() == nullptr)
		return 0;
	const LocalModelPiece* p = CheckLocalPiece(L, "GetPiecePosDir");
	float3 pos;
	float3 dir;
	// Gives no results when the piece yields no emit position; otherwise six numbers, the position
	// first and then the direction.
	if (!p->GetEmitDirPos(pos, dir))
		return 0;
	PushScriptFloat3(L, pos);
	return 3 + PushScriptFloat3(L, dir);
}

struct SUnitScriptEntry {
	const char* name;
	lua_CFunction func;
};

// The names are what Lua scripts see. A function for the UnitScript table has to be listed here to
// be reachable, as PushEntries registers just these entries.
constexpr SUnitScriptEntry unitScriptEntries[] = {
    {"CreateScript", CreateScript},
    {"UpdateCallIn", UpdateCallIn},
    {"CallAsUnit", CallAsUnit},
    {"GetActiveUnitID", GetActiveUnitID},
    {"SetDeathScriptFinished", SetDeathScriptFinished},
    {"GetUnitValue", GetUnitValue},
    {"SetUnitValue", SetUnitValue},
    {"Turn", Turn},
    {"Move", Move},
    {"Spin", Spin},
    {"StopSpin", StopSpin},
    {"Scale", Scale},
    {"SetPieceVisibility", SetPieceVisibility},
    {"EmitSfx", EmitSfx},
    {"Explode", Explode},
    {"ShowFlare", ShowFlare},
    {"AttachUnit", AttachUnit},
    {"DropUnit", DropUnit},
    {"MultiSetPieceVisibility", MultiSetPieceVisibility},
    {"MultiExplode", MultiExplode},
    {"MultiStopSpin", MultiStopSpin},
    {"MultiScale", MultiScale},
    {"MultiSpin", MultiSpin},
    {"MultiTurn", MultiTurn},
    {"MultiMove", MultiMove},
    {"IsInTurn", IsInTurn},
    {"IsInMove", IsInMove},
    {"IsInSpin", IsInSpin},
    {"IsInScale", IsInScale},
    {"WaitForTurn", WaitForTurn},
    {"WaitForMove", WaitForMove},
    {"WaitForScale", WaitForScale},
    {"GetPieceTranslation", GetPieceTranslation},
    {"GetPieceRotation", GetPieceRotation},
    {"GetPieceScale", GetPieceScale},
    {"GetPiecePosDir", GetPiecePosDir},
};

void Register(lua_State* L, const char* name, lua_CFunction func)
{
	lua_pushstring(L, name);
	lua_pushcfunction(L, func);
	// With name and function pushed, the table that was on top is at -3; the call pops both and
	// leaves the table on top for the next entry.
	lua_rawset(L, -3);
}
} // namespace

bool CLuaUnitScript::PushEntries(lua_State* L)
{
	// Registering the table starts with no active unit, so the functions that need one do nothing
	// until a call-in or CallAsUnit sets it.
	activeUnit = nullptr;
	activeScript = nullptr;
	lua_pushstring(L, "UnitScript");
	// The size only reserves room in advance; the table grows as further entries are added.
	lua_createtable(L, 0, 25);
	for (const SUnitScriptEntry& entry : unitScriptEntries)
		Register(L, entry.name, entry.func);
	// Stores the finished table under "UnitScript" and leaves the caller's table on top, so the
	// two functions below land beside it.
	lua_rawset(L, -3);
	Register(L, "GetUnitCOBValue", GetUnitCOBValue);
	Register(L, "SetUnitCOBValue", SetUnitCOBValue);
	return true;
}
