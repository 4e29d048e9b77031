// The synced control call-ins: synced game code allows or refuses orders,
// creation, transfers, transport, cloaking, targets and damage, and the engine
// acts on the answers. They are computed from synced data and synced Lua code
// only, so every machine gets the same answers. A missing or failing function
// answers the default that lets the game go on. Main thread only.
#include "LuaSynced/LuaHandleSynced.h"

#include "LuaHosting/LuaUtils.h"
#include "LuaSynced/LuaUtilsObjects.h"
#include "Sim/Features/Feature.h"
#include "Sim/Features/FeatureDef.h"
#include "Sim/Teams/Resource.h"
#include "Sim/Projectiles/Projectile.h"
#include "Sim/Units/CommandAI/BuildInfo.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Weapons/Weapon.h"
#include "Sim/Weapons/WeaponDef.h"
#include "System/Log/ILog.h"
#include "lib/lua/include/LuaUser.h"

#include <cmath>

namespace {
// The int and float overloads spare most callers a cast. An unsigned int converts equally well to
// either, so such a call would be ambiguous, which is why the weapon call-ins cast their ids to
// int.
void PushNumber(lua_State* L, int value)
{
	lua_pushnumber(L, static_cast<lua_Number>(value));
}

void PushNumber(lua_State* L, float value)
{
	lua_pushnumber(L, value);
}

void PushFloat3(lua_State* L, const float3& v)
{
	lua_pushnumber(L, v.x);
	lua_pushnumber(L, v.y);
	lua_pushnumber(L, v.z);
}

// A unit without a definition is reported as -1, so Lua still receives a number there and the
// arguments after it keep their positions.
int UnitDefId(const CUnit* unit)
{
	return unit->unitDef != nullptr ? unit->unitDef->id : -1;
}

// Pushes id, definition id and team in that order. Most callers ignore the returned 3 and count
// these values in a fixed total, so a fourth value here would mean changing those totals too.
int PushUnit(lua_State* L, const CUnit* unit)
{
	PushNumber(L, unit->id);
	PushNumber(L, UnitDefId(unit));
	PushNumber(L, unit->team);
	return 3;
}

// Nil holds the place of an absent unit, so the argument count is the same with and without one.
void PushIdOrNil(lua_State* L, const CUnit* unit)
{
	if (unit != nullptr)
		PushNumber(L, unit->id);
	else
		lua_pushnil(L);
}

// The wrong-type warning of the lenient readers, for a result that was read by hand.
void WarnResultType(lua_State* L, int index, const char* callIn, const char* got)
{
	// The sum turns the negative index into an absolute one: with four values on the stack, -1
	// becomes 4 - 1 + 1 = 4 and -2 becomes 3.
	LOG_L(L_WARNING, "[%s] wrong type for return argument %d in \"%s::%s\" (%s expected, got %s)", "luaL_TarnelOpt",
	      lua_gettop(L) + index + 1, tarnel_lua_get_handle_name(L), callIn, "number", got);
}

// A target priority answer: strict inside a protected call of the state, else a
// number (or a string naming a non-zero one) replaces it and anything but nil
// keeps it with a warning. A value that is not finite would poison the
// weapon's target choice, so it is kept out too.
float ReadPriority(lua_State* L, float current)
{
	float value = current;
	if (lua_isprotected(L)) {
		// luaL_optnumber raises a Lua error for a value that is no number, and the protected call
		// is there to catch it; nil gives `current`.
		value = static_cast<float>(luaL_optnumber(L, -1, current));
	} else if (lua_isnil(L, -1)) {
		return current;
	} else if (lua_type(L, -1) == LUA_TNUMBER || (lua_isnumber(L, -1) && lua_tonumber(L, -1) != 0)) {
		// Numeric strings get here as well: "2.5" gives 2.5, while "0" fails the non-zero test and
		// ends in the warning. A real number 0 is accepted by its type.
		value = static_cast<float>(lua_tonumber(L, -1));
	} else {
		WarnResultType(L, -1, "AllowWeaponTarget", luaL_typename(L, -1));
		return current;
	}
	if (!std::isfinite(value)) {
		WarnResultType(L, -1, "AllowWeaponTarget", "a number that is not finite");
		return current;
	}
	return value;
}

// One number answer of a damage call-in; a value that is not a finite number keeps the old one.
void ReadDamageValue(lua_State* L, int index, float* target, bool nilIsSilent, const char* format, const char* callIn)
{
	// A numeric string passes this test too. An infinite or NaN value passes it but not the next
	// one and ends in the warning, as does nil unless `nilIsSilent` is set. On those paths
	// `*target` is untouched, so the caller must have put a usable value there beforehand.
	if (lua_isnumber(L, index)) {
		const float value = static_cast<float>(lua_tonumber(L, index));
		if (std::isfinite(value)) {
			*target = value;
			return;
		}
	} else if (nilIsSilent && lua_isnil(L, index)) {
		return;
	}
	LOG_L(L_WARNING, format, callIn);
}
} // namespace

// Reads the last result at the top of the stack. `def` stands in when the function ran but
// answered nil, and a call-in may choose it differently from the answer it gives when no function
// runs.
bool CSyncedLuaHandle::ReadBool(const LuaHashString& name, bool def)
{
	return luaL_TarnelOpt(L, -1, def, name.GetString().c_str());
}

bool CSyncedLuaHandle::ResourceExcess(const std::map<int, SResourcePack>& excesses)
{
	// Built on the first call and reused by later ones.
	static const LuaHashString cmdStr("ResourceExcess");
	// The first callback pushes the arguments and returns their number; the second turns the
	// results on the stack into the answer. The other call-ins follow the same pattern, so each
	// returned count has to match what was pushed.
	return RunAnswerCallIn(
	    cmdStr, 6, false, 1, false, false,
	    [&] {
		    lua_createtable(L, static_cast<int>(excesses.size()), 0);
		    for (const auto& [team, pack] : excesses) {
			    lua_createtable(L, 2, 0);
			    lua_pushnumber(L, pack[0]);
			    lua_rawseti(L, -2, 1);
			    lua_pushnumber(L, pack[1]);
			    lua_rawseti(L, -2, 2);
			    // The team number itself is the key, so team 0 lands on key 0, which ipairs does
			    // not visit. Within a team the resources shift by one: pack[0] is at key 1 and
			    // pack[1] at key 2.
			    lua_rawseti(L, -2, team);
		    }
		    return 1;
	    },
	    [&] { return ReadBool(cmdStr, false); });
}

bool CSyncedLuaHandle::CommandFallback(const CUnit* unit, const Command& command)
{
	static const LuaHashString cmdStr("CommandFallback");
	// The argument count comes straight from PushUnitAndCommand. A function that answers nil
	// counts as true here.
	return RunAnswerCallIn(
	    cmdStr, 10, false, 1, true, true, [&] { return LuaUtils::PushUnitAndCommand(L, unit, command); },
	    [&] { return ReadBool(cmdStr, true); });
}

bool CSyncedLuaHandle::AllowCommand(const CUnit* unit, const Command& command, int playerNum, bool fromSynced,
                                    bool fromLua)
{
	static const LuaHashString cmdStr("AllowCommand");
	return RunAnswerCallIn(
	    cmdStr, 13, false, 1, true, true,
	    [&] {
		    LuaUtils::PushUnitAndCommand(L, unit, command);
		    PushNumber(L, playerNum);
		    lua_pushboolean(L, fromSynced);
		    lua_pushboolean(L, fromLua);
		    // The count returned by PushUnitAndCommand is dropped above, and the total takes it to
		    // be seven: 7 + 3 = 10. A change to what that helper pushes must be followed here.
		    return 10;
	    },
	    [&] { return ReadBool(cmdStr, true); });
}

// The pair holds the permission first and `dropOrder` second. The builder is dereferenced and must
// not be null, while `buildInfo` may be.
std::pair<bool, bool> CSyncedLuaHandle::AllowUnitCreation(const UnitDef* unitDef, const CUnit* builder,
                                                          const BuildInfo* buildInfo)
{
	static const LuaHashString cmdStr("AllowUnitCreation");
	const std::pair<bool, bool> allowed{true, true};
	return RunAnswerCallIn(
	    cmdStr, 10, false, 2, allowed, allowed,
	    [&] {
		    PushNumber(L, unitDef->id);
		    PushNumber(L, builder->id);
		    PushNumber(L, builder->team);
		    // Without build info Lua sees nil for the position and facing. With it the count is 3
		    // + 3 + 1 = 7.
		    if (buildInfo == nullptr)
			    return 3;
		    PushFloat3(L, buildInfo->pos);
		    PushNumber(L, buildInfo->buildFacing);
		    return 7;
	    },
	    [&] {
		    // Of two results the first lies at -2 and the second at -1. Each has its own default,
		    // so a function that returns just false yields {false, true}.
		    const bool allow = luaL_TarnelOpt(L, -2, true, "AllowUnitCreation");
		    const bool dropOrder = luaL_TarnelOpt(L, -1, true, "AllowUnitCreation");
		    return std::pair<bool, bool>{allow, dropOrder};
	    });
}

bool CSyncedLuaHandle::AllowUnitTransfer(const CUnit* unit, int newTeam, bool capture)
{
	static const LuaHashString cmdStr("AllowUnitTransfer");
	return RunAnswerCallIn(
	    cmdStr, 7, false, 1, true, true,
	    [&] {
		    PushUnit(L, unit);
		    PushNumber(L, newTeam);
		    lua_pushboolean(L, capture);
		    return 5;
	    },
	    [&] { return ReadBool(cmdStr, true); });
}

// Both units are dereferenced, so neither may be null. The builder is described by id and team,
// the unit by id and definition.
bool CSyncedLuaHandle::AllowUnitBuildStep(const CUnit* builder, const CUnit* unit, float part)
{
	static const LuaHashString cmdStr("AllowUnitBuildStep");
	return RunAnswerCallIn(
	    cmdStr, 7, false, 1, true, true,
	    [&] {
		    PushNumber(L, builder->id);
		    PushNumber(L, builder->team);
		    PushNumber(L, unit->id);
		    PushNumber(L, UnitDefId(unit));
		    PushNumber(L, part);
		    return 5;
	    },
	    [&] { return ReadBool(cmdStr, true); });
}

// Pushes the same five values in the same order as AllowUnitBuildStep; Lua can tell the two steps
// apart by the call-in's name alone.
bool CSyncedLuaHandle::AllowUnitCaptureStep(const CUnit* builder, const CUnit* unit, float part)
{
	static const LuaHashString cmdStr("AllowUnitCaptureStep");
	return RunAnswerCallIn(
	    cmdStr, 7, false, 1, true, true,
	    [&] {
		    PushNumber(L, builder->id);
		    PushNumber(L, builder->team);
		    PushNumber(L, unit->id);
		    PushNumber(L, UnitDefId(unit));
		    PushNumber(L, part);
		    return 5;
	    },
	    [&] { return ReadBool(cmdStr, true); });
}

// The transporter's three values come before the transportee's, 3 + 3 = 6, and Lua has only this
// order to tell them apart.
bool CSyncedLuaHandle::AllowUnitTransport(const CUnit* transporter, const CUnit* transportee)
{
	static const LuaHashString cmdStr("AllowUnitTransport");
	return RunAnswerCallIn(
	    cmdStr, 8, false, 1, true, true,
	    [&] {
		    PushUnit(L, transporter);
		    PushUnit(L, transportee);
		    return 6;
	    },
	    [&] { return ReadBool(cmdStr, true); });
}

// `allowed` is the verdict the caller already reached, and a nil answer keeps it: with `allowed`
// false the result is false, where a fixed default of true would permit the load. Lua is not told
// the verdict.
bool CSyncedLuaHandle::AllowUnitTransportLoad(const CUnit* transporter, const CUnit* transportee, const float3& loadPos,
                                              bool allowed)
{
	static const LuaHashString cmdStr("AllowUnitTransportLoad");
	return RunAnswerCallIn(
	    cmdStr, 11, false, 1, allowed, true,
	    [&] {
		    PushUnit(L, transporter);
		    PushUnit(L, transportee);
		    PushFloat3(L, loadPos);
		    return 9;
	    },
	    [&] { return ReadBool(cmdStr, allowed); });
}

// Keeps the caller's verdict on a nil answer just as loading does; the nine arguments differ only
// in the position, which is that of the unloading.
bool CSyncedLuaHandle::AllowUnitTransportUnload(const CUnit* transporter, const CUnit* transportee,
                                                const float3& unloadPos, bool allowed)
{
	static const LuaHashString cmdStr("AllowUnitTransportUnload");
	return RunAnswerCallIn(
	    cmdStr, 11, false, 1, allowed, true,
	    [&] {
		    PushUnit(L, transporter);
		    PushUnit(L, transportee);
		    PushFloat3(L, unloadPos);
		    return 9;
	    },
	    [&] { return ReadBool(cmdStr, allowed); });
}

bool CSyncedLuaHandle::AllowUnitCloak(const CUnit* unit, const CUnit* enemy)
{
	static const LuaHashString cmdStr("AllowUnitCloak");
	return RunAnswerCallIn(
	    cmdStr, 4, false, 1, true, true,
	    [&] {
		    PushNumber(L, unit->id);
		    // `enemy` may be null, and Lua then receives nil as its second argument.
		    PushIdOrNil(L, enemy);
		    return 2;
	    },
	    [&] { return ReadBool(cmdStr, true); });
}

bool CSyncedLuaHandle::AllowUnitDecloak(const CUnit* unit, const CSolidObject* object, const CWeapon* weapon)
{
	static const LuaHashString cmdStr("AllowUnitDecloak");
	return RunAnswerCallIn(
	    cmdStr, 5, false, 1, true, true,
	    [&] {
		    PushNumber(L, unit->id);
		    // Lua gets just the id of the solid object, with nothing to say what kind of object it
		    // belongs to. Object and weapon are each replaced by nil when absent, so the count
		    // stays 3.
		    if (object != nullptr)
			    PushNumber(L, object->id);
		    else
			    lua_pushnil(L);
		    if (weapon != nullptr)
			    PushNumber(L, weapon->weaponNum);
		    else
			    lua_pushnil(L);
		    return 3;
	    },
	    // Plain truth: a function that answers nothing keeps the unit cloaked.
	    [&] { return lua_toboolean(L, -1) != 0; });
}

// Unlike the enemy in AllowUnitCloak, the target is dereferenced unchecked and must not be null. A
// nil answer keeps the caller's `allowed`.
bool CSyncedLuaHandle::AllowUnitKamikaze(const CUnit* unit, const CUnit* target, bool allowed)
{
	static const LuaHashString cmdStr("AllowUnitKamikaze");
	return RunAnswerCallIn(
	    cmdStr, 4, false, 1, allowed, true,
	    [&] {
		    PushNumber(L, unit->id);
		    PushNumber(L, target->id);
		    return 2;
	    },
	    [&] { return ReadBool(cmdStr, allowed); });
}

bool CSyncedLuaHandle::AllowFeatureCreation(const FeatureDef* featureDef, int teamID, const float3& pos)
{
	static const LuaHashString cmdStr("AllowFeatureCreation");
	return RunAnswerCallIn(
	    cmdStr, 7, false, 1, true, true,
	    [&] {
		    PushNumber(L, featureDef->id);
		    PushNumber(L, teamID);
		    PushFloat3(L, pos);
		    return 5;
	    },
	    [&] { return ReadBool(cmdStr, true); });
}

bool CSyncedLuaHandle::AllowFeatureBuildStep(const CUnit* builder, const CFeature* feature, float part)
{
	static const LuaHashString cmdStr("AllowFeatureBuildStep");
	return RunAnswerCallIn(
	    cmdStr, 7, false, 1, true, true,
	    [&] {
		    PushNumber(L, builder->id);
		    PushNumber(L, builder->team);
		    PushNumber(L, feature->id);
		    // A feature without a definition is reported as -1, the same convention UnitDefId
		    // follows for units.
		    PushNumber(L, feature->def != nullptr ? feature->def->id : -1);
		    PushNumber(L, part);
		    return 5;
	    },
	    [&] { return ReadBool(cmdStr, true); });
}

bool CSyncedLuaHandle::AllowResourceLevel(int teamID, const std::string& type, float level)
{
	static const LuaHashString cmdStr("AllowResourceLevel");
	return RunAnswerCallIn(
	    cmdStr, 5, false, 1, true, true,
	    [&] {
		    PushNumber(L, teamID);
		    lua_pushlstring(L, type.data(), type.size());
		    PushNumber(L, level);
		    return 3;
	    },
	    [&] { return ReadBool(cmdStr, true); });
}

bool CSyncedLuaHandle::AllowResourceTransfer(int oldTeam, int newTeam, const char* type, float amount)
{
	static const LuaHashString cmdStr("AllowResourceTransfer");
	return RunAnswerCallIn(
	    cmdStr, 6, false, 1, true, true,
	    [&] {
		    PushNumber(L, oldTeam);
		    PushNumber(L, newTeam);
		    // Lua makes its own copy of the text, so `type` need not outlive the call, but it must
		    // be zero-terminated.
		    lua_pushstring(L, type);
		    PushNumber(L, amount);
		    return 4;
	    },
	    [&] { return ReadBool(cmdStr, true); });
}

bool CSyncedLuaHandle::AllowDirectUnitControl(int playerID, const CUnit* unit)
{
	static const LuaHashString cmdStr("AllowDirectUnitControl");
	return RunAnswerCallIn(
	    cmdStr, 6, false, 1, true, true,
	    [&] {
		    PushUnit(L, unit);
		    // The player comes last for Lua although it is the first parameter here: 3 values of
		    // the unit + 1 = 4.
		    PushNumber(L, playerID);
		    return 4;
	    },
	    [&] { return ReadBool(cmdStr, true); });
}

bool CSyncedLuaHandle::AllowBuilderHoldFire(const CUnit* unit, int action)
{
	static const LuaHashString cmdStr("AllowBuilderHoldFire");
	return RunAnswerCallIn(
	    cmdStr, 6, false, 1, true, true,
	    [&] {
		    PushNumber(L, unit->id);
		    PushNumber(L, UnitDefId(unit));
		    PushNumber(L, action);
		    return 3;
	    },
	    [&] { return ReadBool(cmdStr, true); });
}

// Lua receives the position both after and before clamping, so it can judge the spot that was
// really picked. The count is 3 single numbers + 3 + 3 coordinates = 9.
bool CSyncedLuaHandle::AllowStartPosition(int playerID, int teamID, unsigned char readyState, const float3& clampedPos,
                                          const float3& rawPickPos)
{
	static const LuaHashString cmdStr("AllowStartPosition");
	return RunAnswerCallIn(
	    cmdStr, 13, false, 1, true, true,
	    [&] {
		    PushNumber(L, playerID);
		    PushNumber(L, teamID);
		    PushNumber(L, static_cast<int>(readyState));
		    PushFloat3(L, clampedPos);
		    PushFloat3(L, rawPickPos);
		    return 9;
	    },
	    [&] { return ReadBool(cmdStr, true); });
}

// Nil means false here, the opposite of the Allow call-ins with a fixed default, so a function has
// to return true explicitly to have an effect. Both units must exist, as PushUnit dereferences
// them.
bool CSyncedLuaHandle::TerraformComplete(const CUnit* unit, const CUnit* build)
{
	static const LuaHashString cmdStr("TerraformComplete");
	return RunAnswerCallIn(
	    cmdStr, 8, true, 1, false, false,
	    [&] {
		    PushUnit(L, unit);
		    PushUnit(L, build);
		    return 6;
	    },
	    [&] { return ReadBool(cmdStr, false); });
}

// Also defaults to false on nil; `data` reaches Lua unchanged as the fourth argument.
bool CSyncedLuaHandle::MoveCtrlNotify(const CUnit* unit, int data)
{
	static const LuaHashString cmdStr("MoveCtrlNotify");
	return RunAnswerCallIn(
	    cmdStr, 6, false, 1, false, false,
	    [&] {
		    PushUnit(L, unit);
		    PushNumber(L, data);
		    return 4;
	    },
	    [&] { return ReadBool(cmdStr, false); });
}

// Answers an integer, not a bool. -1 is returned at once for a weapon definition that is not
// watched, which spares the Lua call.
int CSyncedLuaHandle::AllowWeaponTargetCheck(unsigned int attackerID, unsigned int weaponNum, unsigned int weaponDefID)
{
	if (!IsWatched(watchAllowTargetDefs, static_cast<int>(weaponDefID)))
		return -1;
	static const LuaHashString cmdStr("AllowWeaponTargetCheck");
	return RunAnswerCallIn(
	    cmdStr, 6, true, 1, -1, -1,
	    [&] {
		    PushNumber(L, static_cast<int>(attackerID));
		    // Weapons are numbered from 0 in the engine and from 1 in Lua, so weapon 0 is passed
		    // as 1.
		    PushNumber(L, static_cast<int>(weaponNum) + 1);
		    PushNumber(L, static_cast<int>(weaponDefID));
		    // lua_tointeger gives 0 for anything that is no number, so a function that answers nil
		    // or `true` yields 0, which differs from the -1 of an unwatched definition.
		    return 3;
	    },
	    [&] { return static_cast<int>(lua_tointeger(L, -1)); });
}

// Combines a permission with an optional priority that Lua can replace through `targetPriority`.
// An unwatched weapon definition is allowed at once and leaves the priority as it was.
bool CSyncedLuaHandle::AllowWeaponTarget(unsigned int attackerID, unsigned int targetID, unsigned int weaponNum,
                                         unsigned int weaponDefID, float* targetPriority)
{
	if (!IsWatched(watchAllowTargetDefs, static_cast<int>(weaponDefID)))
		return true;
	static const LuaHashString cmdStr("AllowWeaponTarget");
	return RunAnswerCallIn(
	    cmdStr, 9, true, 2, true, true,
	    [&] {
		    const int signedWeapon = static_cast<int>(weaponNum);
		    PushNumber(L, static_cast<int>(attackerID));
		    PushNumber(L, static_cast<int>(targetID));
		    // The cast makes a value such as 4294967295 read as -1. Negative numbers are passed on
		    // as they are, while real weapons shift to 1-based: 0 becomes 1.
		    PushNumber(L, signedWeapon >= 0 ? signedWeapon + 1 : signedWeapon);
		    PushNumber(L, static_cast<int>(weaponDefID));
		    if (targetPriority != nullptr)
			    PushNumber(L, *targetPriority);
		    else
			    lua_pushnil(L);
		    return 5;
	    },
	    [&] {
		    // The second result is the priority and lies at -1. A null pointer means the caller
		    // wants none, and whatever Lua answered there is ignored.
		    if (targetPriority != nullptr)
			    *targetPriority = ReadPriority(L, *targetPriority);
		    // The first result is the permission. Its default is false, so a function that runs
		    // but answers nil refuses the target, although an unwatched weapon is allowed.
		    return luaL_TarnelOpt(L, -2, false, "AllowWeaponTarget");
	    });
}

bool CSyncedLuaHandle::AllowWeaponInterceptTarget(const CUnit* interceptorUnit, const CWeapon* interceptorWeapon,
                                                  const CProjectile* interceptorTarget)
{
	const WeaponDef* def = interceptorWeapon->weaponDef;
	// The null test guards the read of def->id. A weapon without a definition cannot be looked up
	// among the watched ones, so the interception is allowed.
	if (def == nullptr || !IsWatched(watchAllowTargetDefs, def->id))
		return true;
	static const LuaHashString cmdStr("AllowWeaponInterceptTarget");
	return RunAnswerCallIn(
	    cmdStr, 6, true, 1, true, true,
	    [&] {
		    PushNumber(L, interceptorUnit->id);
		    PushNumber(L, interceptorWeapon->weaponNum + 1);
		    PushNumber(L, interceptorTarget->id);
		    // A fixed three arguments; the answer below defaults to false, so a watched weapon
		    // whose function returns nothing does not intercept.
		    return 3;
	    },
	    [&] { return ReadBool(cmdStr, false); });
}

// Returns how many values it added, for the caller to add to its own count: 0 without full read
// access, 2 without an attacker, otherwise 2 + 3 = 5.
int CSyncedLuaHandle::PushDamageTail(int weaponDefID, int projectileID, const CUnit* attacker)
{
	// Only a reader of everything learns what hit and who fired.
	if (!D.fullRead)
		return 0;
	PushNumber(L, weaponDefID);
	PushNumber(L, projectileID);
	if (attacker == nullptr)
		return 2;
	PushUnit(L, attacker);
	return 5;
}

// `newDamage` and `impulseMult` are both input and output: each keeps the caller's value when Lua
// gives no usable number, so both must be set before the call and neither may be null.
bool CSyncedLuaHandle::UnitPreDamaged(const CUnit* unit, const CUnit* attacker, float damage, int weaponDefID,
                                      int projectileID, bool paralyzer, float* newDamage, float* impulseMult)
{
	static const LuaHashString cmdStr("UnitPreDamaged");
	return RunAnswerCallIn(
	    cmdStr, 14, true, 2, false, false,
	    [&] {
		    PushUnit(L, unit);
		    PushNumber(L, damage);
		    lua_pushboolean(L, paralyzer);
		    // With the tail's 0, 2 or 5 values Lua gets 5, 7 or 10 arguments, and the missing ones
		    // read as nil there.
		    return 5 + PushDamageTail(weaponDefID, projectileID, attacker);
	    },
	    [&] {
		    // The new damage is expected from the function, so a nil is logged; the impulse factor
		    // below is optional and a nil for it passes silently.
		    ReadDamageValue(L, -2, newDamage, false, "%s(): 1st return-value should be a number (newDamage)",
		                    "UnitPreDamaged");
		    ReadDamageValue(L, -1, impulseMult, true, "%s(): 2nd return-value should be a number (impulseMult)",
		                    "UnitPreDamaged");
		    // True only when both values end up as zero. Answering 0, 0 gives true; answering 0
		    // alone with a preset factor of 1 gives false, as an impulse remains.
		    return *newDamage == 0.0f && *impulseMult == 0.0f;
	    });
}

// Works as UnitPreDamaged does, for features: both outputs must be preset, and the two answers are
// read by the same rules.
bool CSyncedLuaHandle::FeaturePreDamaged(const CFeature* feature, const CUnit* attacker, float damage, int weaponDefID,
                                         int projectileID, float* newDamage, float* impulseMult)
{
	static const LuaHashString cmdStr("FeaturePreDamaged");
	return RunAnswerCallIn(
	    cmdStr, 13, true, 2, false, false,
	    [&] {
		    PushNumber(L, feature->id);
		    PushNumber(L, feature->def != nullptr ? feature->def->id : -1);
		    PushNumber(L, feature->team);
		    PushNumber(L, damage);
		    // There is no paralyzer flag here, so the base is one less than for units: 4, 6 or 9
		    // arguments in all.
		    return 4 + PushDamageTail(weaponDefID, projectileID, attacker);
	    },
	    [&] {
		    ReadDamageValue(L, -2, newDamage, false, "%s(): 1st value returned should be a number (newDamage)",
		                    "FeaturePreDamaged");
		    ReadDamageValue(L, -1, impulseMult, true, "%s(): 2nd value returned should be a number (impulseMult)",
		                    "FeaturePreDamaged");
		    return *newDamage == 0.0f && *impulseMult == 0.0f;
	    });
}

// A null `projectile` means that a beam hit the shield. The shield's weapon and carrier are
// dereferenced in either case and must not be null.
bool CSyncedLuaHandle::ShieldPreDamaged(const CProjectile* projectile, const CWeapon* shieldEmitter,
                                        const CUnit* shieldCarrier, bool bounceProjectile, const CWeapon* beamEmitter,
                                        const CUnit* beamCarrier, const float3& startPos, const float3& hitPos)
{
	static const LuaHashString cmdStr("ShieldPreDamaged");
	// 13 arguments with the function and the traceback handler.
	return RunAnswerCallIn(
	    cmdStr, 16, true, 1, false, false,
	    [&] {
		    // For a beam both projectile values are -1, and the beam's own weapon and carrier
		    // follow later in the list.
		    const bool beam = (projectile == nullptr);
		    PushNumber(L, beam ? -1 : projectile->id);
		    PushNumber(L, beam ? -1 : projectile->ownerID);
		    PushNumber(L, shieldEmitter->weaponNum + 1);
		    PushNumber(L, shieldCarrier->id);
		    lua_pushboolean(L, bounceProjectile);
		    // These two places are filled in any case, with nil for a projectile or an incomplete
		    // beam, so the positions after them do not shift. The sum is 2 + 1 + 1 + 1 + 2 + 3 + 3
		    // = 13.
		    if (beam && beamEmitter != nullptr && beamCarrier != nullptr) {
			    PushNumber(L, beamEmitter->weaponNum + 1);
			    PushNumber(L, beamCarrier->id);
		    } else {
			    lua_pushnil(L);
			    lua_pushnil(L);
		    }
		    PushFloat3(L, startPos);
		    PushFloat3(L, hitPos);
		    return 13;
	    },
	    [&] { return ReadBool(cmdStr, false); });
}

// Returns what GotChatMsg answers, but only for a line whose first word is registered in
// `textCommands`; other lines give false without a Lua call.
bool CSyncedLuaHandle::SyncedActionFallback(const std::string& line, int playerID)
{
	if (textCommands.empty())
		return false;
	// The word ends at the first space or tab. A line with neither makes find_first_of return
	// npos, and substr then takes the whole line.
	const std::string word = line.substr(0, line.find_first_of(" \t"));
	if (textCommands.find(word) == textCommands.end())
		return false;
	// The lookup above used the word with its first character, whereas the message passed on
	// starts at the second one and keeps the rest of the line.
	return GotChatMsg(line.substr(1), playerID);
}
