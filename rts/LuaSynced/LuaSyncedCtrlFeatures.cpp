// The feature functions of the synced control table: creation, destruction,
// transfer and wrecks; visibility, health, reclaim, resources, resurrection,
// scripted motion, burning and smoking times, damage; and the placement,
// physics, collision and piece setters features share with units.
#include "LuaSynced/LuaSyncedCtrlFeatures.h"

#include "LuaHosting/EventClient.h"
#include "LuaSynced/LuaSyncedArgs.h"
#include "LuaSynced/LuaSyncedCtrl.h"
#include "LuaSynced/LuaSyncedCtrlState.h"
#include "LuaSynced/LuaSyncedDamages.h"
#include "LuaSynced/LuaSyncedUnitArgs.h"
#include "LuaHosting/LuaUtils.h"
#include "Sim/Features/Feature.h"
#include "Sim/Features/FeatureDef.h"
#include "Sim/Features/FeatureDefHandler.h"
#include "Sim/Features/FeatureHandler.h"
#include "Sim/Rules/DamageArray.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/UnitDefHandler.h"

#include <algorithm>

namespace {
using LuaSyncedArgs::CheckBool;
using LuaSyncedArgs::CheckFloat;
using LuaSyncedArgs::OptFiniteFloat;
using LuaSyncedCtrlState::MaxDepth;

// All functions here that work on an existing feature take it from argument 1 through this helper.
// On null they return no results and leave the other arguments unread.
CFeature* Feature(lua_State* L, const char* caller)
{
	return LuaSyncedCtrl::ParseFeature(L, caller, 1);
}

// Tests the exact Lua type, as lua_isnumber would also accept numeric strings: "12" is looked up
// as a name, 12 as an id. Any other type gives null, and CreateFeature then returns nothing.
const FeatureDef* FeatureDefArg(lua_State* L)
{
	if (lua_type(L, 1) == LUA_TSTRING)
		return featureDefHandler->GetFeatureDef(lua_tostring(L, 1), true);
	if (lua_type(L, 1) == LUA_TNUMBER)
		return featureDefHandler->GetFeatureDefByID(lua_tointeger(L, 1));
	return nullptr;
}

/// The team a created feature gets (-1: none), or -2 for a team that does not exist.
int CreationTeam(lua_State* L)
{
	// Without a team argument the feature goes to the caller's control team, and any negative
	// control team becomes -1.
	if (!lua_isnumber(L, 6)) {
		const int ctrlTeam = LuaSyncedArgs::Access(L).ctrlTeam;
		return (ctrlTeam < 0) ? -1 : ctrlTeam;
	}
	// With 8 teams, -7 becomes -1 (no team), 7 stays 7, and 8 gives -2, which CreateFeature turns
	// into a silent return before any permission test.
	const int team = std::max(lua_tointeger(L, 6), -1);
	return (team >= teamHandler.TeamCount()) ? -2 : team;
}

/// Whether the caller may create a feature of the team (-1: of no team).
bool MayCreateFor(lua_State* L, int team)
{
	const int ctrlTeam = LuaSyncedArgs::Access(L).ctrlTeam;
	if (ctrlTeam == CEventClient::AllAccessTeam)
		return true;
	// No control team (-1) is refused before it could index the team list.
	if (ctrlTeam < 0 || !teamHandler.ValidTeam(ctrlTeam))
		return false;
	const bool gaia = (ctrlTeam == teamHandler.GaiaTeamID());
	// A feature that would belong to no ally team may be created by the Gaia team only. Testing
	// team < 0 first also keeps -1 away from AllyTeamOf.
	if (team < 0 || teamHandler.AllyTeamOf(team) < 0)
		return gaia;
	// Permission reaches across the ally team: a caller controlling team 2 may create for team 3
	// when both have the same ally team.
	return teamHandler.AllyTeamOf(ctrlTeam) == teamHandler.AllyTeamOf(team);
}

// Works in stages: definition, position and heading, team, permission, depth limit, then the load.
// An unknown definition or team returns nothing, while a forbidden team or too deep a nesting
// raises a Lua error. All of these tests come before LoadFeature, so a refused call creates
// nothing.
int CreateFeature(lua_State* L)
{
	const FeatureDef* def = FeatureDefArg(L);
	if (def == nullptr)
		return 0;
	FeatureLoadParams p;
	p.featureDef = def;
	p.pos = LuaSyncedUnitArgs::CheckFloat3(L, 2);
	if (lua_isnumber(L, 5)) {
		// Keeps the low 16 bits and rereads them as a signed heading, so both ways of writing an
		// angle agree: 49152 is 0xC000 and becomes -16384, and -16384 has the same low bits. The
		// facing is then derived from the heading and cannot disagree with it.
		const uint32_t bits = static_cast<uint32_t>(LuaSyncedUnitArgs::ToInt(L, 5));
		p.heading = static_cast<short>(static_cast<uint16_t>(bits & 0xFFFFu));
		p.facing = static_cast<short>(CSolidObject::GetFacingFromHeading(p.heading));
	}
	const int team = CreationTeam(L);
	if (team == -2)
		return 0;
	if (!MayCreateFor(L, team))
		luaL_error(L, "CreateFeature() bad team permission %d", team);
	LuaSyncedCtrlState::SState& state = LuaSyncedCtrlState::Get();
	// The limit is tested before the guard exists, because luaL_error does not return.
	if (CLuaDepthGuard::AtLimit(state.inCreateFeature))
		luaL_error(L, "CreateFeature() recursion is not permitted, max depth: %d", MaxDepth);
	p.featureID = luaL_TarnelOpt<int>(L, 7, -1, "CreateFeature");
	p.teamID = team;
	p.allyTeamID = (team < 0) ? -1 : teamHandler.AllyTeamOf(team);
	const CFeature* feature = nullptr;
	{
		// The inner block ends the guard as soon as the load is done, so the depth covers just the
		// call that may re-enter Lua.
		CLuaDepthGuard depth(state.inCreateFeature);
		feature = featureHandler->LoadFeature(p);
	}
	if (feature == nullptr)
		return 0;
	lua_pushnumber(L, static_cast<float>(feature->id));
	return 1;
}

// Shared by DestroyFeature and by SetFeatureHealth's optional kill, so both count against one
// depth limit. Both callers return straight afterwards and do not touch the feature again; keep it
// that way, since the pointer must be taken as dead.
void Destroy(lua_State* L, CFeature* feature)
{
	LuaSyncedCtrlState::SState& state = LuaSyncedCtrlState::Get();
	if (CLuaDepthGuard::AtLimit(state.inDestroyFeature))
		luaL_error(L, "DestroyFeature() recursion is not permitted, max depth: %d", MaxDepth);
	CLuaDepthGuard depth(state.inDestroyFeature);
	featureHandler->DeleteFeature(feature);
}

int DestroyFeature(lua_State* L)
{
	if (CFeature* feature = Feature(L, __func__))
		Destroy(L, feature);
	return 0;
}

// A team number that does not exist is ignored, but a missing or non-numeric one raises an error.
// The caller needs control of the feature, not of the receiving team.
int TransferFeature(lua_State* L)
{
	CFeature* feature = Feature(L, __func__);
	if (feature == nullptr)
		return 0;
	const int team = luaL_checkint(L, 2);
	if (teamHandler.ValidTeam(team))
		feature->ChangeTeam(team);
	return 0;
}

int CreateFeatureWreck(lua_State* L)
{
	CFeature* feature = Feature(L, __func__);
	if (feature == nullptr)
		return 0;
	// Scripts count wreck levels from 1 and CreateWreck from 0, so the default of 1 is passed on
	// as 0.
	const int level = luaL_TarnelOpt<int>(L, 2, 1, __func__);
	const bool smoke = luaL_TarnelOpt<bool>(L, 3, false, __func__);
	// The smoke time counts in multiples of the wreck definition's own.
	const CFeature* wreck = feature->CreateWreck(level - 1, smoke ? 1 : 0);
	if (wreck == nullptr)
		return 0;
	lua_pushnumber(L, static_cast<float>(wreck->id));
	return 1;
}

// The member pointer is a template argument, so one body serves both flags. The wrappers pass
// __func__ themselves because in here it would name the template.
template <bool CWorldObject::*Flag> int SetWorldFlag(lua_State* L, const char* caller)
{
	if (CFeature* feature = Feature(L, caller))
		feature->*Flag = CheckBool(L, 2);
	return 0;
}
int SetFeatureAlwaysVisible(lua_State* L)
{
	return SetWorldFlag<&CWorldObject::alwaysVisible>(L, __func__);
}
int SetFeatureUseAirLos(lua_State* L)
{
	return SetWorldFlag<&CWorldObject::useAirLos>(L, __func__);
}

int SetFeatureNoSelect(lua_State* L)
{
	if (CFeature* feature = Feature(L, __func__))
		feature->noSelect = CheckBool(L, 2);
	return 0;
}

// Caps the value at maxHealth: with a maximum of 500, 800 is stored as 500. Zero and negative
// values are stored as they are, and the feature is destroyed only if argument 3 is true as well.
int SetFeatureHealth(lua_State* L)
{
	CFeature* feature = Feature(L, __func__);
	if (feature == nullptr)
		return 0;
	feature->health = std::min(CheckFloat(L, 2), feature->maxHealth);
	if (feature->health <= 0.0f && luaL_TarnelOpt<bool>(L, 3, false, __func__))
		Destroy(L, feature);
	return 0;
}

int SetFeatureMaxHealth(lua_State* L)
{
	CFeature* feature = Feature(L, __func__);
	if (feature == nullptr)
		return 0;
	// The floor of 0.1 keeps the maximum above zero. Health is lowered to a smaller maximum but
	// never raised: going from 500 to 200 cuts 300 health to 200, and going back to 500 leaves it
	// at 200.
	feature->maxHealth = std::max(CheckFloat(L, 2), 0.1f);
	feature->health = std::min(feature->health, feature->maxHealth);
	return 0;
}

int SetFeatureReclaim(lua_State* L)
{
	if (CFeature* feature = Feature(L, __func__))
		feature->reclaimLeft = CheckFloat(L, 2);
	return 0;
}

// Arguments 2 and 3 are the current metal and energy, 4 and 5 the reclaim time and the part left,
// 6 and 7 the maxima. An omitted optional argument keeps the present value, which is still
// clamped.
int SetFeatureResources(lua_State* L)
{
	CFeature* f = Feature(L, __func__);
	if (f == nullptr)
		return 0;
	const float metal = CheckFloat(L, 2);
	const float energy = CheckFloat(L, 3);
	// The maxima must be set before the current amounts, which are capped by them. With a maximum
	// of 100, asking for 150 metal gives 100; passing 200 as argument 6 in the same call gives
	// 150.
	f->defResources.metal = std::max(OptFiniteFloat(L, 6, f->defResources.metal, __func__), 0.0f);
	f->defResources.energy = std::max(OptFiniteFloat(L, 7, f->defResources.energy, __func__), 0.0f);
	f->resources.metal = std::min(f->defResources.metal, std::max(metal, 0.0f));
	f->resources.energy = std::min(f->defResources.energy, std::max(energy, 0.0f));
	f->reclaimTime = std::clamp(OptFiniteFloat(L, 4, f->reclaimTime, __func__), 1.0f, 1000000.0f);
	f->reclaimLeft = std::clamp(OptFiniteFloat(L, 5, f->reclaimLeft, __func__), 0.0f, 1.0f);
	return 0;
}

// A number is an id and must be at least 1; a string is a name. For 0, a negative number or
// another type the result is null, which the caller stores.
const UnitDef* ResurrectDef(lua_State* L)
{
	if (lua_type(L, 2) == LUA_TNUMBER) {
		const int id = lua_tointeger(L, 2);
		return (id >= 1) ? unitDefHandler->GetUnitDefByID(id) : nullptr;
	}
	if (lua_type(L, 2) == LUA_TSTRING)
		return unitDefHandler->GetUnitDefByName(lua_tostring(L, 2));
	return nullptr;
}

int SetFeatureResurrect(lua_State* L)
{
	CFeature* f = Feature(L, __func__);
	if (f == nullptr)
		return 0;
	// Nil keeps the present definition, while a value that resolves to null replaces it. Passing 0
	// is therefore the way to clear the definition.
	if (!lua_isnoneornil(L, 2))
		f->udef = ResurrectDef(L);
	if (!lua_isnoneornil(L, 3))
		f->buildFacing = static_cast<short>(LuaUtils::ParseFacing(L, __func__, 3));
	f->resurrectProgress = std::clamp(OptFiniteFloat(L, 4, f->resurrectProgress, __func__), 0.0f, 1.0f);
	return 0;
}

/// Each axis of the mask is 1 when the number at index + axis (default the current axis) is not 0.
void ReadMask(lua_State* L, int index, float3& mask, const char* caller)
{
	for (int i = 0; i < 3; ++i)
		mask[i] = (OptFiniteFloat(L, index + i, mask[i], caller) != 0.0f) ? 1.0f : 0.0f;
}

// The enabled flag decides what the later arguments mean. Enabled, 3 to 5 are the velocity and 6
// to 8 the acceleration; disabled, 3 to 5, 6 to 8 and 9 to 11 are the velocity, impulse and
// movement masks. One call sets either the vectors or the masks, not both.
int SetFeatureMoveCtrl(lua_State* L)
{
	CFeature* f = Feature(L, __func__);
	if (f == nullptr)
		return 0;
	CFeature::MoveCtrl& mc = f->moveCtrl;
	mc.enabled = luaL_TarnelOpt<bool>(L, 2, mc.enabled, __func__);
	if (mc.enabled) {
		// Scripted motion needs the handler to update the feature, so it is put on the update list
		// here.
		featureHandler->SetFeatureUpdateable(f);
		for (int i = 0; i < 3; ++i) {
			mc.velVector[i] = OptFiniteFloat(L, 3 + i, mc.velVector[i], __func__);
			mc.accVector[i] = OptFiniteFloat(L, 6 + i, mc.accVector[i], __func__);
		}
		return 0;
	}
	ReadMask(L, 3, mc.velocityMask, __func__);
	ReadMask(L, 6, mc.impulseMask, __func__);
	ReadMask(L, 9, mc.movementMask, __func__);
	return 0;
}

/// Seconds as frames for the burn or smoke timer; a negative value raises the named error.
template <int CFeature::*Timer> int SetFeatureTimer(lua_State* L, const char* caller, const char* name)
{
	CFeature* f = Feature(L, caller);
	if (f == nullptr)
		return 0;
	const float seconds = CheckFloat(L, 2);
	if (seconds < 0.0f)
		luaL_error(L, "[%s] '%s' must be >= 0", caller, name);
	// Read before the timer is overwritten. The feature is registered for updates only when the
	// timer goes from stopped to running; changing a running timer or setting it to 0 registers
	// nothing.
	const bool wasRunning = (f->*Timer > 0);
	f->*Timer = LuaSyncedUnitArgs::SecondsToFrames(seconds);
	if (!wasRunning && f->*Timer > 0)
		featureHandler->SetFeatureUpdateable(f);
	return 0;
}
int SetFeatureFireTime(lua_State* L)
{
	return SetFeatureTimer<&CFeature::fireTime>(L, __func__, "fireTime");
}
int SetFeatureSmokeTime(lua_State* L)
{
	return SetFeatureTimer<&CFeature::smokeTime>(L, __func__, "smokeTime");
}

int AddFeatureDamage(lua_State* L)
{
	CFeature* f = Feature(L, __func__);
	if (f == nullptr)
		return 0;
	const LuaSyncedDamages::SDamageParams p = LuaSyncedDamages::ParseDamageParams(L, __func__);
	if (!p.valid)
		return 0;
	DamageArray damages(p.damage);
	// A paralyze time of 0 leaves the value that DamageArray gave itself; any other value replaces
	// it.
	if (p.paralyzeTime != 0)
		damages.paralyzeDamageTime = p.paralyzeTime;
	f->DoDamage(damages, p.impulse, p.attacker, p.weaponDefID, -1);
	return 0;
}
} // namespace

namespace LuaSyncedCtrlFeatures {
void PushEntries(lua_State* L)
{
	const LuaSyncedArgs::SFunction entries[] = {
	    {"CreateFeature", CreateFeature},
	    {"DestroyFeature", DestroyFeature},
	    {"TransferFeature", TransferFeature},
	    {"CreateFeatureWreck", CreateFeatureWreck},
	    {"AddFeatureDamage", AddFeatureDamage},
	    {"SetFeatureAlwaysVisible", SetFeatureAlwaysVisible},
	    {"SetFeatureUseAirLos", SetFeatureUseAirLos},
	    {"SetFeatureHealth", SetFeatureHealth},
	    {"SetFeatureMaxHealth", SetFeatureMaxHealth},
	    {"SetFeatureReclaim", SetFeatureReclaim},
	    {"SetFeatureResources", SetFeatureResources},
	    {"SetFeatureResurrect", SetFeatureResurrect},
	    {"SetFeatureMoveCtrl", SetFeatureMoveCtrl},
	    {"SetFeatureNoSelect", SetFeatureNoSelect},
	    {"SetFeatureFireTime", SetFeatureFireTime},
	    {"SetFeatureSmokeTime", SetFeatureSmokeTime},
	};
	LuaSyncedArgs::RegisterFunctions(L, entries);
	// The placement setters go into the same table, so it must still be on top of the stack after
	// the first registration.
	PushPlacementEntries(L);
}
} // namespace LuaSyncedCtrlFeatures
