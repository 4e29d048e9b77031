/*
 * Gives Lua its synced control calls for units: create, destroy, transfer and wreck. It also holds
 * the access checks that turn an id from Lua into a unit, feature or projectile. PushEntries fills
 * the control table, and Lua then calls the functions directly. Apart from CreateUnit, the calls
 * shown first resolve their unit through ParseUnit, which hands back null for a unit the calling
 * context may not control. The create, destroy and transfer calls can run call-ins that enter the
 * same call again, so each counts its depth in the shared LuaSyncedCtrlState and raises a Lua
 * error at the limit.
 */
#include "LuaSynced/LuaSyncedCtrl.h"

#include "LuaHosting/EventClient.h"
#include "LuaSynced/LuaFillerRegistry.h"
#include "LuaSynced/LuaSyncedCtrlGame.h"
#include "LuaSynced/LuaSyncedPlayers.h"
#include "LuaSynced/LuaSyncedRulesParams.h"
#include "LuaSynced/LuaSyncedArgs.h"
#include "LuaSynced/LuaSyncedCtrlState.h"
#include "LuaSynced/LuaSyncedCtrlTerrain.h"
#include "LuaSynced/LuaSyncedCtrlFeatures.h"
#include "LuaSynced/LuaSyncedCtrlProjectiles.h"
#include "LuaSynced/LuaSyncedCtrlUnits.h"
#include "LuaSynced/LuaSyncedStack.h"
#include "Sim/Features/Feature.h"
#include "Sim/Features/FeatureHandler.h"
#include "Sim/Projectiles/ProjectileHandler.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitDefHandler.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/Units/UnitLoader.h"

#include <string>

namespace {
using LuaSyncedCtrlState::MaxDepth;

/// The environment damage type of a unit killed by Lua, as the destroyed call-ins see it.
constexpr int KilledByLua = -21;

struct SCtrlEntry {
	const char* name;
	lua_CFunction func;
};

// In the order the control table lists them; later entries of the same name replace earlier ones.
constexpr SCtrlEntry ctrlEntries[] = {
    {"CreateUnit", LuaSyncedCtrl::CreateUnit},
    {"DestroyUnit", LuaSyncedCtrl::DestroyUnit},
    {"TransferUnit", LuaSyncedCtrl::TransferUnit},
    {"CreateUnitWreck", LuaSyncedCtrl::CreateUnitWreck},
    {"SetUnitTooltip", LuaSyncedCtrl::SetUnitTooltip},
    {"UnitFinishCommand", LuaSyncedCtrl::UnitFinishCommand},
    {"GiveOrderToUnit", LuaSyncedCtrl::GiveOrderToUnit},
    {"GiveOrderToUnitMap", LuaSyncedCtrl::GiveOrderToUnitMap},
    {"GiveOrderToUnitArray", LuaSyncedCtrl::GiveOrderToUnitArray},
    {"GiveOrderArrayToUnit", LuaSyncedCtrl::GiveOrderArrayToUnit},
    {"GiveOrderArrayToUnitMap", LuaSyncedCtrl::GiveOrderArrayToUnitMap},
    {"GiveOrderArrayToUnitArray", LuaSyncedCtrl::GiveOrderArrayToUnitArray},
    {"EditUnitCmdDesc", LuaSyncedCtrl::EditUnitCmdDesc},
    {"InsertUnitCmdDesc", LuaSyncedCtrl::InsertUnitCmdDesc},
    {"RemoveUnitCmdDesc", LuaSyncedCtrl::RemoveUnitCmdDesc},
};

// Accepts a name or a numeric ID. The raw Lua type decides, so the string "12" is looked up as a
// name and never as ID 12. Failure raises a Lua error, so callers need no null check.
const UnitDef* ParseUnitDef(lua_State* L, const char* caller, int index)
{
	if (lua_type(L, index) == LUA_TSTRING) {
		const char* name = lua_tostring(L, index);
		const UnitDef* def = unitDefHandler->GetUnitDefByName(name);
		if (def == nullptr)
			luaL_error(L, "[%s()]: bad unitDef name: %s", caller, name);
		return def;
	}
	if (lua_type(L, index) != LUA_TNUMBER)
		luaL_error(L, "[%s()] incorrect type for first argument", caller);
	const int id = lua_tointeger(L, index);
	// IDs of zero or below are turned away here, without asking the handler.
	const UnitDef* def = (id > 0) ? unitDefHandler->GetUnitDefByID(id) : nullptr;
	if (def == nullptr)
		luaL_error(L, "[%s()]: bad unitDef ID: %d", caller, id);
	return def;
}
} // namespace

// Expects the table to fill on top of the stack and leaves it there.
bool LuaSyncedCtrl::PushEntries(lua_State* L)
{
	LuaSyncedCtrlState::ResetIfIdle();
	for (const SCtrlEntry& entry : ctrlEntries) {
		lua_pushstring(L, entry.name);
		lua_pushcfunction(L, entry.func);
		// With key and function pushed, the table sits at -3; the set pops both, so each pass
		// starts from the same stack.
		lua_rawset(L, -3);
	}
	LuaSyncedCtrlGame::PushEntries(L);
	LuaSyncedPlayers::PushCtrlEntries(L);
	LuaSyncedRulesParams::PushCtrlEntries(L);
	LuaSyncedCtrlUnits::PushEntries(L);
	LuaSyncedCtrlTerrain::PushEntries(L);
	LuaSyncedCtrlFeatures::PushEntries(L);
	LuaSyncedCtrlProjectiles::PushEntries(L);
	// The fillers run in this order and stop at the first failure. A false result therefore means
	// a partly filled table, since the entries set above stay in it.
	return LuaFillerRegistry::Fill(LuaFillerSlot::MoveCtrl, L) && LuaFillerRegistry::Fill(LuaFillerSlot::UnitScript, L) &&
	       LuaFillerRegistry::Fill(LuaFillerSlot::MetalMapCtrl, L);
}

// Null means either that no such unit exists or that the context may not control it; callers can't
// tell which. With ctrlTeam 2, a unit of team 3 yields null.
CUnit* LuaSyncedCtrl::ParseUnit(lua_State* L, const char* /*caller*/, int index)
{
	// The id pool hands out ids above the summed team limits, so the bound is the unit
	// table's size, which GetUnit checks (negative ids included).
	const lua_Number* id = LuaSyncedStack::PlainNumber(L, index);
	// When PlainNumber yields nothing, luaL_checkint takes over: it converts numeric strings and
	// raises a Lua error for anything else.
	CUnit* unit = unitHandler->GetUnit((id != nullptr) ? lua_number2int(*id) : luaL_checkint(L, index));
	if (unit == nullptr)
		return nullptr;
	const int ctrlTeam = LuaSyncedStack::Context(L).ctrlTeam;
	// Negative values are not teams. AllAccessTeam controls every unit, any other negative value
	// controls none.
	if (ctrlTeam < 0)
		return (ctrlTeam == CEventClient::AllAccessTeam) ? unit : nullptr;
	return (unit->team == ctrlTeam) ? unit : nullptr;
}

namespace {
CFeature* ControlledFeature(lua_State* L, int index)
{
	CFeature* feature = featureHandler->GetFeature(luaL_checkint(L, index));
	if (feature == nullptr)
		return nullptr;
	const int ctrlTeam = LuaSyncedArgs::Access(L).ctrlTeam;
	if (ctrlTeam < 0)
		return (ctrlTeam == CEventClient::AllAccessTeam) ? feature : nullptr;
	// A feature without an ally team answers only to the Gaia team, or to full access handled
	// above.
	if (feature->allyteam < 0)
		return (ctrlTeam == teamHandler.GaiaTeamID()) ? feature : nullptr;
	if (!teamHandler.ValidTeam(ctrlTeam))
		return nullptr;
	// Features are matched by ally team, not by team, so a team may also control those of its
	// allies.
	return (feature->allyteam == teamHandler.AllyTeamOf(ctrlTeam)) ? feature : nullptr;
}
} // namespace

// The handler is told only once access is granted, so a refused call leaves it untouched.
CFeature* LuaSyncedCtrl::ParseFeature(lua_State* L, const char* /*caller*/, int index)
{
	CFeature* feature = ControlledFeature(L, index);
	// every control call may change how the feature is drawn (its pieces, its mid point, its
	// team, ...), also while it rests out of the update list
	if (feature != nullptr)
		featureHandler->NoteOutsideChange();
	return feature;
}

CProjectile* LuaSyncedCtrl::ParseProjectile(lua_State* L, const char* /*caller*/, int index)
{
	CProjectile* p = projectileHandler.GetProjectile(luaL_checkint(L, index), true);
	if (p == nullptr)
		return nullptr;
	const int ctrlTeam = LuaSyncedArgs::Access(L).ctrlTeam;
	if (ctrlTeam < 0)
		return (ctrlTeam == CEventClient::AllAccessTeam) ? p : nullptr;
	// Unlike a feature, a projectile without an ally team is refused even to Gaia; only full
	// access reaches it.
	if (p->allyteamID < 0 || !teamHandler.ValidTeam(ctrlTeam))
		return nullptr;
	return (p->allyteamID == teamHandler.AllyTeamOf(ctrlTeam)) ? p : nullptr;
}

// Compares numbers only. Full access gets true for any value, so whether the team exists must be
// checked separately.
bool LuaSyncedCtrl::CanControlTeam(lua_State* L, int team)
{
	const int ctrlTeam = LuaSyncedArgs::Access(L).ctrlTeam;
	if (ctrlTeam < 0)
		return ctrlTeam == CEventClient::AllAccessTeam;
	return team == ctrlTeam;
}

// Bad arguments and a team outside the caller's control raise errors. A refused or failed
// creation, or a unit that died during it, returns nothing, which Lua reads as nil.
int LuaSyncedCtrl::CreateUnit(lua_State* L)
{
	static constexpr const char* caller = "CreateUnit";
	LuaSyncedCtrlState::SState& state = LuaSyncedCtrlState::Get();
	if (CLuaDepthGuard::AtLimit(state.inCreateUnit))
		luaL_error(L, "[%s()]: recursion is not permitted, max depth: %d", caller, MaxDepth);

	const luaContextData& access = LuaSyncedArgs::Access(L);
	UnitLoadParams params;
	params.unitDef = ParseUnitDef(L, caller, 1);
	params.pos = float3(LuaSyncedArgs::CheckFloat(L, 2), LuaSyncedArgs::CheckFloat(L, 3), LuaSyncedArgs::CheckFloat(L, 4));
	params.facing = LuaUtils::ParseFacing(L, caller, 5);
	params.teamID = luaL_TarnelOpt<int>(L, 6, access.ctrlTeam, caller);
	params.beingBuilt = luaL_TarnelOpt<bool>(L, 7, false, caller);
	params.flattenGround = luaL_TarnelOpt<bool>(L, 8, true, caller);

	if (!teamHandler.ValidTeam(params.teamID))
		luaL_error(L, "[%s()]: invalid team number (%d)", caller, params.teamID);
	if (!access.fullCtrl && params.teamID != access.ctrlTeam)
		luaL_error(L, "[%s()]: not a controllable team (%d)", caller, params.teamID);
	if (!unitHandler->CanBuildUnit(params.unitDef, params.teamID))
		return 0;

	// The builder is kept as an id because its pointer can't be relied on after loading. The
	// default of -1 names no unit.
	const int builderID = luaL_TarnelOpt<int>(L, 10, -1, caller);
	params.unitID = luaL_TarnelOpt<int>(L, 9, -1, caller);
	params.builder = unitHandler->GetUnit(builderID);

	const UnitDef* def = params.unitDef;
	const CUnit* loaded = nullptr;
	{
		// The guard's scope covers just the load, the step whose call-ins can come back into
		// CreateUnit.
		const CLuaDepthGuard guard(state.inCreateUnit);
		loaded = CUnitLoader::GetInstance()->LoadUnit(params);
	}
	if (loaded == nullptr)
		return 0;
	// The call-ins of the creation may have destroyed either unit, and recycling may have
	// put another unit under the same id: trust only what the ids name now.
	const int unitID = loaded->id;
	CUnit* unit = unitHandler->GetUnit(unitID);
	if (unit != loaded || unit->isDead)
		return 0;
	CUnit* builder = unitHandler->GetUnit(builderID);
	if (builder != nullptr && !builder->isDead)
		unit->SetSoloBuilder(builder, def);

	lua_pushnumber(L, static_cast<float>(unitID));
	return 1;
}

int LuaSyncedCtrl::DestroyUnit(lua_State* L)
{
	static constexpr const char* caller = "DestroyUnit";
	CUnit* unit = ParseUnit(L, caller, 1);
	if (unit == nullptr)
		return 0;
	const bool selfDestruct = luaL_TarnelOpt<bool>(L, 2, false, caller);
	const bool reclaimed = luaL_TarnelOpt<bool>(L, 3, false, caller);
	const bool recycleID = luaL_TarnelOpt<bool>(L, 5, false, caller);
	// An attacker that is missing or not controllable becomes null, and the kill goes ahead
	// without one.
	CUnit* attacker = lua_isnoneornil(L, 4) ? nullptr : ParseUnit(L, caller, 4);

	LuaSyncedCtrlState::SState& state = LuaSyncedCtrlState::Get();
	if (CLuaDepthGuard::AtLimit(state.inDestroyUnit))
		luaL_error(L, "DestroyUnit() recursion is not permitted, max depth: %d", MaxDepth);

	// Remembered for the check after the kill: if a call-in has already let this id pass to
	// another unit, recycling it would take the newcomer's id away.
	const int unitID = unit->id;
	{
		const CLuaDepthGuard guard(state.inDestroyUnit);
		unit->ForcedKillUnit(attacker, selfDestruct, reclaimed, KilledByLua);
	}
	// The id goes back to the pool at once; the object itself stays until the next unit
	// update, since the simulation code that ran these call-ins may still hold it.
	if (recycleID && unitHandler->GetUnit(unitID) == unit)
		unitHandler->RecycleUnitID(static_cast<unsigned>(unitID));
	return 0;
}

// An uncontrollable unit or invalid team returns nothing, while a transfer that ChangeTeam refuses
// returns false.
int LuaSyncedCtrl::TransferUnit(lua_State* L)
{
	static constexpr const char* caller = "TransferUnit";
	CUnit* unit = ParseUnit(L, caller, 1);
	if (unit == nullptr)
		return 0;
	const int newTeam = luaL_checkint(L, 2);
	if (!teamHandler.ValidTeam(newTeam))
		return 0;
	// Only a context with full control can choose a capture, by passing false. For others, or for
	// a value that isn't a boolean, the transfer counts as given.
	bool given = true;
	if (LuaSyncedArgs::Access(L).fullCtrl && lua_isboolean(L, 3))
		given = lua_toboolean(L, 3) != 0;
	const bool moveUnitLimit = luaL_TarnelOpt<bool>(L, 4, false, caller);

	LuaSyncedCtrlState::SState& state = LuaSyncedCtrlState::Get();
	// Must come before the limits are shifted, or the error would leave them changed.
	if (CLuaDepthGuard::AtLimit(state.inTransferUnit))
		luaL_error(L, "TransferUnit() recursion is not permitted, max depth: %d", MaxDepth);

	// The undo must go back to the team the slot came from, whatever the call-ins do meanwhile.
	const int oldTeam = unit->team;
	bool changed = false;
	{
		const CLuaDepthGuard guard(state.inTransferUnit);
		// The slot moves before the unit does, so ChangeTeam already sees the new limits. With
		// both teams at 100, the receiver has 101 and the giver 99 during the change; a refusal
		// puts both back to 100.
		if (moveUnitLimit) {
			teamHandler.Team(newTeam)->maxUnits++;
			teamHandler.Team(oldTeam)->maxUnits--;
		}
		changed = unit->ChangeTeam(newTeam, given ? CUnit::ChangeGiven : CUnit::ChangeCaptured);
		if (moveUnitLimit && !changed) {
			teamHandler.Team(newTeam)->maxUnits--;
			teamHandler.Team(oldTeam)->maxUnits++;
		}
	}
	lua_pushboolean(L, changed ? 1 : 0);
	return 1;
}

int LuaSyncedCtrl::CreateUnitWreck(lua_State* L)
{
	static constexpr const char* caller = "CreateUnitWreck";
	CUnit* unit = ParseUnit(L, caller, 1);
	if (unit == nullptr)
		return 0;
	// Lua counts wreck levels from 1 and CreateWreck from 0: the default 1 becomes 0 and 3 becomes
	// 2. Zero or less creates nothing and returns nothing.
	const int wreckLevel = luaL_TarnelOpt<int>(L, 2, 1, caller);
	const bool emitSmoke = luaL_TarnelOpt<bool>(L, 3, true, caller);
	// A level of INT_MIN must not wrap into a huge chain walk.
	const int level = (wreckLevel > 0) ? wreckLevel - 1 : -1;
	if (level < 0)
		return 0;
	const CFeature* wreck = unit->CreateWreck(level, emitSmoke ? 1 : 0);
	if (wreck == nullptr)
		return 0;
	lua_pushinteger(L, wreck->id);
	return 1;
}
