/*
 * Answers the calls of skirmish AI plug-ins through a table of C functions, with the state kept in
 * parallel arrays indexed by AI id. GetInstance binds an id to a team and fills its table. Most
 * functions then find their slot through BoundSlot, and many pick between the AI's own view and
 * its cheating view through Ask. Release frees the slot but leaves the table alone, so late calls
 * that depend on the slot get their failure value. A few, such as the map size and frame number,
 * ignore the id and read global state.
 */
#include "ExternalAI/SkirmishAICallback.h"

#include "ExternalAI/AICallback.h"
#include "ExternalAI/AICallbackThread.h"
#include "ExternalAI/AICheats.h"
#include "ExternalAI/AICommands.h"
#include "ExternalAI/Interface/SSkirmishAICallback.h"
#include "ExternalAI/SkirmishAICallbackBuild.h"
#include "ExternalAI/SkirmishAICallbackDefs.h"
#include "ExternalAI/SkirmishAICallbackGame.h"
#include "ExternalAI/SkirmishAICallbackGroups.h"
#include "ExternalAI/SkirmishAICallbackInfo.h"
#include "ExternalAI/SkirmishAICallbackMap.h"
#include "ExternalAI/SkirmishAICallbackSight.h"
#include "ExternalAI/SkirmishAICallbackUnits.h"
#include "ExternalAI/SkirmishAICallbackWorld.h"
#include "ExternalAI/SkirmishAIHandler.h"
#include "ExternalAI/SkirmishAIWrapper.h"
#include "Map/ReadMap.h"
#include "Sim/Teams/Team.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/Weapons/Weapon.h"
#include "Sim/Weapons/WeaponDef.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Log/ILog.h"

#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>

namespace {
constexpr int NumAISlots = static_cast<int>(CSkirmishAIHandler::MaxSkirmishAIs);

// The two flags are separate so that switching cheats off does not forget that the notice was
// logged. Binding or releasing the slot resets both.
struct SCheatFlags {
	bool enabled = false;
	bool noticeLogged = false;
};

// Filled with -1 because BoundSlot takes a negative team as a free slot; plain zeros would make
// every slot look bound to team 0.
std::array<int, NumAISlots> AI_TEAM_IDS = [] {
	std::array<int, NumAISlots> ids{};
	ids.fill(-1);
	return ids;
}();
// Owns both views of each bound slot; a free slot holds none. The pointers handed out by
// GetLegacyCallback and GetCheats lead into this array, so they must not be kept across a
// rebinding or release.
std::array<std::optional<std::pair<CAICallback, CAICheats>>, NumAISlots> AI_LEGACY_CALLBACKS;
std::array<SCheatFlags, NumAISlots> AI_CHEAT_FLAGS;
std::array<SSkirmishAICallback, NumAISlots> AI_CALLBACK_WRAPPERS;

// Clears the table first, so that slots the list marks as skipped or reserved stay null. Each
// remaining slot gets its function by name pasting: the slot getNumTeams receives
// skirmishAiCallback_getNumTeams. A new slot in the list therefore needs a function with exactly
// that name and a matching signature.
void FillTable(SSkirmishAICallback& table)
{
	std::memset(&table, 0, sizeof(table));
#define SKIRMISH_AI_STORE_SLOT(number, result, name, parameters) table.name = &skirmishAiCallback_##name;
#define SKIRMISH_AI_SKIP_SLOT(number, name)
#define SKIRMISH_AI_SKIP_RESERVED(number)
	SKIRMISH_AI_CALLBACK_SLOTS(SKIRMISH_AI_STORE_SLOT, SKIRMISH_AI_SKIP_SLOT, SKIRMISH_AI_SKIP_RESERVED)
#undef SKIRMISH_AI_STORE_SLOT
#undef SKIRMISH_AI_SKIP_SLOT
#undef SKIRMISH_AI_SKIP_RESERVED
}

/// The slot of a bound AI; null for an id outside the table or a free slot, whose team is no
/// team of this game any more.
std::pair<CAICallback, CAICheats>* BoundSlot(int skirmishAIId)
{
	AssertAICallbackThread();
	// The range test must come first, since the id indexes the array in the same condition.
	if (skirmishAIId < 0 || skirmishAIId >= NumAISlots || AI_TEAM_IDS[skirmishAIId] < 0)
		return nullptr;
	auto& slot = AI_LEGACY_CALLBACKS[skirmishAIId];
	if (!slot || !teamHandler.ValidTeam(AI_TEAM_IDS[skirmishAIId]))
		return nullptr;
	return &*slot;
}

// Indexes without a range check, so callers must have had a non-null BoundSlot for this id first.
bool CheatsOn(int skirmishAIId)
{
	return AI_CHEAT_FLAGS[skirmishAIId].enabled;
}

/// The cheat form while the slot cheats, else the AI's own view; the fallback for a bad slot.
template <typename Result, typename Own, typename Cheat>
Result Ask(int skirmishAIId, Result fallback, Own own, Cheat cheat)
{
	// Exactly one of the two callables runs, and neither does for a bad slot. The result type is
	// deduced from the fallback alone, so the fallback's type matters as much as its value: with
	// -1 in place of -1.0f, a health of 72.5 would come back as 72.
	auto* slot = BoundSlot(skirmishAIId);
	if (slot == nullptr)
		return fallback;
	return CheatsOn(skirmishAIId) ? cheat(slot->second) : own(slot->first);
}

void WriteFloat3(float* out, const float3& v)
{
	if (out == nullptr)
		return;
	out[0] = v.x;
	out[1] = v.y;
	out[2] = v.z;
}

// With a count of 100, a null array gives 100, a maximum of 30 copies and returns 30, and a
// maximum of -5 returns -5. The count is taken as the true length of the source, so callers must
// pass the dimensions that belong to that array.
int CopyFloats(float* out, int maxSize, const float* source, int count)
{
	if (out == nullptr)
		return count;
	if (maxSize <= 0)
		return maxSize;
	const int copied = (maxSize < count) ? maxSize : count;
	if (source != nullptr && copied > 0)
		std::memcpy(out, source, static_cast<size_t>(copied) * sizeof(float));
	return copied;
}

float TeamResource(const SResourcePack& pack, int resourceId)
{
	return (resourceId == 0 || resourceId == 1) ? pack[static_cast<size_t>(resourceId)] : -1.0f;
}

/// The weapon at that index of an existing unit; null for any other.
const CWeapon* UnitWeapon(int skirmishAIId, int unitId, int weaponId)
{
	if (BoundSlot(skirmishAIId) == nullptr || unitId < 0 || unitId >= unitHandler->MaxUnits())
		return nullptr;
	const CUnit* unit = unitHandler->GetUnit(unitId);
	if (unit == nullptr || weaponId < 0 || static_cast<size_t>(weaponId) >= unit->weapons.size())
		return nullptr;
	return unit->weapons[static_cast<size_t>(weaponId)];
}

// The member pointer selects which resource pack of the team is read, so the four economy getters
// share one set of checks. BoundSlot has already confirmed that the team exists when Team is
// called.
float Economy(int skirmishAIId, int resourceId, SResourcePack CTeam::*member)
{
	if (BoundSlot(skirmishAIId) == nullptr)
		return -1.0f;
	return TeamResource(teamHandler.Team(AI_TEAM_IDS[skirmishAIId])->*member, resourceId);
}
} // namespace

// Casting a NaN or an out-of-range float to int is undefined in C++, so those cases are settled
// before the cast. The cast drops the fraction: 3.9 gives 3 and -3.9 gives -3, while 3e9 and
// positive infinity give INT_MAX.
int skirmishAiCallback_ToIntSaturating(float value)
{
	if (std::isnan(value))
		return 0;
	// 2^31 is the first float past INT_MAX; every float below it converts exactly
	if (value >= 2147483648.0f)
		return INT_MAX;
	if (value <= -2147483648.0f)
		return INT_MIN;
	return static_cast<int>(value);
}

// On failure the slot is left exactly as it was, including an earlier binding; GetInstance does
// the release itself in that case.
bool skirmishAiCallback_BindSlot(int skirmishAIId, int teamId)
{
	AssertAICallbackThread();
	if (skirmishAIId < 0 || skirmishAIId >= NumAISlots || !teamHandler.ValidTeam(teamId))
		return false;
	// Replaces both views together, destroying those of an earlier binding.
	AI_LEGACY_CALLBACKS[skirmishAIId].emplace(CAICallback(teamId), CAICheats(skirmishAIId, teamId));
	AI_CHEAT_FLAGS[skirmishAIId] = {};
	AI_TEAM_IDS[skirmishAIId] = teamId;
	return true;
}

// The wrapper is dereferenced at once, so it must not be null; the same holds for the other
// overloads that take one.
const SSkirmishAICallback* skirmishAiCallback_GetInstance(const CSkirmishAIWrapper* ai)
{
	return skirmishAiCallback_GetInstance(ai->GetSkirmishAIID(), ai->GetTeamId());
}

const SSkirmishAICallback* skirmishAiCallback_GetInstance(int skirmishAIId, int teamId)
{
	if (skirmishAIId < 0 || skirmishAIId >= NumAISlots)
		return nullptr;
	// a team that is no team of this game leaves the slot free: every function then fails
	if (!skirmishAiCallback_BindSlot(skirmishAIId, teamId))
		skirmishAiCallback_Release(skirmishAIId);
	// Filled after a failed binding too, so the caller gets a callable table whenever the id is in
	// range.
	FillTable(AI_CALLBACK_WRAPPERS[static_cast<size_t>(skirmishAIId)]);
	return &AI_CALLBACK_WRAPPERS[static_cast<size_t>(skirmishAIId)];
}

void skirmishAiCallback_BlockOrders(const CSkirmishAIWrapper* ai)
{
	skirmishAiCallback_BlockOrders(ai->GetSkirmishAIID());
}

void skirmishAiCallback_Release(const CSkirmishAIWrapper* ai)
{
	skirmishAiCallback_Release(ai->GetSkirmishAIID());
}

// Acts on the view held now and does nothing for a free slot. A later binding builds a new view.
void skirmishAiCallback_BlockOrders(int skirmishAIId)
{
	if (auto* slot = BoundSlot(skirmishAIId))
		slot->first.BlockOrders();
}

// Releasing a slot that is already free changes nothing. The plug-in's table is deliberately not
// cleared here, so its function pointers can still be called.
void skirmishAiCallback_Release(int skirmishAIId)
{
	AssertAICallbackThread();
	if (skirmishAIId < 0 || skirmishAIId >= NumAISlots)
		return;
	AI_LEGACY_CALLBACKS[skirmishAIId].reset();
	AI_CHEAT_FLAGS[skirmishAIId] = {};
	AI_TEAM_IDS[skirmishAIId] = -1;
}

CAICallback* skirmishAiCallback_GetLegacyCallback(int skirmishAIId)
{
	auto* slot = BoundSlot(skirmishAIId);
	return (slot != nullptr) ? &slot->first : nullptr;
}

CAICheats* skirmishAiCallback_GetCheats(int skirmishAIId)
{
	auto* slot = BoundSlot(skirmishAIId);
	return (slot != nullptr) ? &slot->second : nullptr;
}

extern "C" {
bool skirmishAiCallback_Cheats_isEnabled(int skirmishAIId)
{
	return BoundSlot(skirmishAIId) != nullptr && CheatsOn(skirmishAIId);
}

// The result tells whether the slot is bound, not whether cheats are now on: switching them off
// also returns true. On, off and on again logs a single notice per binding.
bool skirmishAiCallback_Cheats_setEnabled(int skirmishAIId, bool enable)
{
	if (BoundSlot(skirmishAIId) == nullptr)
		return false;
	SCheatFlags& flags = AI_CHEAT_FLAGS[skirmishAIId];
	flags.enabled = enable;
	if (enable && !flags.noticeLogged) {
		LOG_L(L_NOTICE, "[%s] SkirmishAI (id %i, team %i) is using cheats!", "skirmishAiCallback_Cheats_setEnabled",
		      skirmishAIId, AI_TEAM_IDS[skirmishAIId]);
		flags.noticeLogged = true;
	}
	return true;
}

bool skirmishAiCallback_Cheats_setEventsEnabled(int skirmishAIId, bool enabled)
{
	// The same condition applies in both directions: switching the events off also needs the
	// cheats to be enabled.
	auto* slot = BoundSlot(skirmishAIId);
	if (slot == nullptr || !CheatsOn(skirmishAIId))
		return false;
	slot->second.EnableCheatEvents(enabled);
	return true;
}

// Needs no bound slot, so the id is ignored. The thread check is made here because BoundSlot,
// which normally makes it, is not called.
int skirmishAiCallback_getNumTeams(int)
{
	AssertAICallbackThread();
	return teamHandler.TeamCount();
}

int skirmishAiCallback_getEnemyUnits(int skirmishAIId, int* unitIds, int unitIdsMaxSize)
{
	return Ask(
	    skirmishAIId, 0, [&](const CAICallback& own) { return own.GetEnemyUnits(unitIds, unitIdsMaxSize); },
	    [&](const CAICheats& cheat) { return cheat.GetEnemyUnits(unitIds, unitIdsMaxSize); });
}

// With cheats on, this makes the same call as getEnemyUnits, so the radar and sight limit no
// longer applies.
int skirmishAiCallback_getEnemyUnitsInRadarAndLos(int skirmishAIId, int* unitIds, int unitIdsMaxSize)
{
	return Ask(
	    skirmishAIId, 0,
	    [&](const CAICallback& own) { return own.GetEnemyUnitsInRadarAndLos(unitIds, unitIdsMaxSize); },
	    [&](const CAICheats& cheat) { return cheat.GetEnemyUnits(unitIds, unitIdsMaxSize); });
}

// Goes to the AI's own view whether or not cheats are on.
int skirmishAiCallback_getFriendlyUnits(int skirmishAIId, int* unitIds, int unitIdsMaxSize)
{
	auto* slot = BoundSlot(skirmishAIId);
	return (slot != nullptr) ? slot->first.GetFriendlyUnits(unitIds, unitIdsMaxSize) : 0;
}

int skirmishAiCallback_getNeutralUnits(int skirmishAIId, int* unitIds, int unitIdsMaxSize)
{
	return Ask(
	    skirmishAIId, 0, [&](const CAICallback& own) { return own.GetNeutralUnits(unitIds, unitIdsMaxSize); },
	    [&](const CAICheats& cheat) { return cheat.GetNeutralUnits(unitIds, unitIdsMaxSize); });
}

int skirmishAiCallback_Unit_getDef(int skirmishAIId, int unitId)
{
	// The null fallback needs the cast because Ask takes its result type from it. A bad slot and a
	// unit for which the view gives no definition both end as -1.
	const UnitDef* def = Ask(
	    skirmishAIId, static_cast<const UnitDef*>(nullptr),
	    [&](const CAICallback& own) { return own.GetUnitDef(unitId); },
	    [&](const CAICheats& cheat) { return cheat.GetUnitDef(unitId); });
	return (def != nullptr) ? def->id : -1;
}

int skirmishAiCallback_Unit_getTeam(int skirmishAIId, int unitId)
{
	return Ask(
	    skirmishAIId, -1, [&](const CAICallback& own) { return own.GetUnitTeam(unitId); },
	    [&](const CAICheats& cheat) { return cheat.GetUnitTeam(unitId); });
}

int skirmishAiCallback_Unit_getAllyTeam(int skirmishAIId, int unitId)
{
	return Ask(
	    skirmishAIId, -1, [&](const CAICallback& own) { return own.GetUnitAllyTeam(unitId); },
	    [&](const CAICheats& cheat) { return cheat.GetUnitAllyTeam(unitId); });
}

float skirmishAiCallback_Unit_getHealth(int skirmishAIId, int unitId)
{
	return Ask(
	    skirmishAIId, -1.0f, [&](const CAICallback& own) { return own.GetUnitHealth(unitId); },
	    [&](const CAICheats& cheat) { return cheat.GetUnitHealth(unitId); });
}

float skirmishAiCallback_Unit_getMaxHealth(int skirmishAIId, int unitId)
{
	return Ask(
	    skirmishAIId, -1.0f, [&](const CAICallback& own) { return own.GetUnitMaxHealth(unitId); },
	    [&](const CAICheats& cheat) { return cheat.GetUnitMaxHealth(unitId); });
}

float skirmishAiCallback_Unit_getPower(int skirmishAIId, int unitId)
{
	return Ask(
	    skirmishAIId, -1.0f, [&](const CAICallback& own) { return own.GetUnitPower(unitId); },
	    [&](const CAICheats& cheat) { return cheat.GetUnitPower(unitId); });
}

float skirmishAiCallback_Unit_getExperience(int skirmishAIId, int unitId)
{
	return Ask(
	    skirmishAIId, -1.0f, [&](const CAICallback& own) { return own.GetUnitExperience(unitId); },
	    [&](const CAICheats& cheat) { return cheat.GetUnitExperience(unitId); });
}

// A bad slot still writes to the array: the fallback vector replaces whatever the caller had
// there.
void skirmishAiCallback_Unit_getPos(int skirmishAIId, int unitId, float* return_posF3_out)
{
	WriteFloat3(return_posF3_out,
	            Ask(
	                skirmishAIId, float3(), [&](const CAICallback& own) { return own.GetUnitPos(unitId); },
	                [&](const CAICheats& cheat) { return cheat.GetUnitPos(unitId); }));
}

void skirmishAiCallback_Unit_getVel(int skirmishAIId, int unitId, float* return_posF3_out)
{
	WriteFloat3(return_posF3_out,
	            Ask(
	                skirmishAIId, float3(), [&](const CAICallback& own) { return own.GetUnitVelocity(unitId); },
	                [&](const CAICheats& cheat) { return cheat.GetUnitVelocity(unitId); }));
}

// False can also mean that the slot is free. The AI's own view answers even while cheats are on.
bool skirmishAiCallback_Unit_isNeutral(int skirmishAIId, int unitId)
{
	auto* slot = BoundSlot(skirmishAIId);
	return slot != nullptr && slot->first.IsUnitNeutral(unitId);
}

int skirmishAiCallback_Unit_Weapon_getDef(int skirmishAIId, int unitId, int weaponId)
{
	const CWeapon* weapon = UnitWeapon(skirmishAIId, unitId, weaponId);
	return (weapon != nullptr && weapon->weaponDef != nullptr) ? weapon->weaponDef->id : -1;
}

int skirmishAiCallback_Unit_Weapon_getReloadTime(int skirmishAIId, int unitId, int weaponId)
{
	const CWeapon* weapon = UnitWeapon(skirmishAIId, unitId, weaponId);
	if (weapon == nullptr)
		return -1;
	// UnitWeapon has already found this unit, so the second lookup cannot give null.
	const CUnit* unit = unitHandler->GetUnit(unitId);
	// A reload time of 100 at speed 1.5 gives 66.67 and so 66 frames. A speed of zero divides to
	// infinity and ends as INT_MAX, or as 0 when the reload time is zero too.
	return skirmishAiCallback_ToIntSaturating(static_cast<float>(weapon->reloadTime) / unit->reloadSpeed);
}

float skirmishAiCallback_Unit_Weapon_getRange(int skirmishAIId, int unitId, int weaponId)
{
	const CWeapon* weapon = UnitWeapon(skirmishAIId, unitId, weaponId);
	return (weapon != nullptr) ? weapon->range : -1.0f;
}

float skirmishAiCallback_Economy_getCurrent(int skirmishAIId, int resourceId)
{
	return Economy(skirmishAIId, resourceId, &CTeam::res);
}
float skirmishAiCallback_Economy_getIncome(int skirmishAIId, int resourceId)
{
	return Economy(skirmishAIId, resourceId, &CTeam::resPrevIncome);
}
float skirmishAiCallback_Economy_getUsage(int skirmishAIId, int resourceId)
{
	return Economy(skirmishAIId, resourceId, &CTeam::resPrevExpense);
}
float skirmishAiCallback_Economy_getStorage(int skirmishAIId, int resourceId)
{
	return Economy(skirmishAIId, resourceId, &CTeam::resStorage);
}

// The other team's id is checked before any lookup uses it. A result of -1.0 does not tell a
// refusal from a bad slot, team or resource id.
float skirmishAiCallback_Game_getTeamResourceCurrent(int skirmishAIId, int otherTeamId, int resourceId)
{
	if (BoundSlot(skirmishAIId) == nullptr || !teamHandler.ValidTeam(otherTeamId))
		return -1.0f;
	const int aiAllyTeam = teamHandler.AllyTeamOf(AI_TEAM_IDS[skirmishAIId]);
	// The alliance test compares ally teams, not the teams themselves, so both ids are translated
	// first. Enabled cheats skip the test.
	if (!CheatsOn(skirmishAIId) && !teamHandler.IsAlly(aiAllyTeam, teamHandler.AllyTeamOf(otherTeamId)))
		return -1.0f;
	return TeamResource(teamHandler.Team(otherTeamId)->res, resourceId);
}

// Answers for any id, bound or not. Width times height is the full count for getHeightMap, but not
// for the corner or slope map, which use dimensions of their own.
int skirmishAiCallback_Map_getWidth(int)
{
	return mapDims.mapx;
}

int skirmishAiCallback_Map_getHeight(int)
{
	return mapDims.mapy;
}

int skirmishAiCallback_Map_getHeightMap(int skirmishAIId, float* heights, int heightsMaxSize)
{
	if (BoundSlot(skirmishAIId) == nullptr || readMap == nullptr)
		return 0;
	return CopyFloats(heights, heightsMaxSize, readMap->GetCenterHeightMapSynced(), mapDims.mapx * mapDims.mapy);
}

int skirmishAiCallback_Map_getCornersHeightMap(int skirmishAIId, float* cornerHeights, int cornerHeightsMaxSize)
{
	if (BoundSlot(skirmishAIId) == nullptr || readMap == nullptr)
		return 0;
	return CopyFloats(cornerHeights, cornerHeightsMaxSize, readMap->GetCornerHeightMapSynced(),
	                  mapDims.mapxp1 * mapDims.mapyp1);
}

// Its full count is hmapx times hmapy, so a caller should size the buffer by asking with a null
// array first, not from the map's width and height.
int skirmishAiCallback_Map_getSlopeMap(int skirmishAIId, float* slopes, int slopesMaxSize)
{
	if (BoundSlot(skirmishAIId) == nullptr || readMap == nullptr)
		return 0;
	return CopyFloats(slopes, slopesMaxSize, readMap->GetSlopeMapSynced(), mapDims.hmapx * mapDims.hmapy);
}
}

// This and the functions below stand outside the extern "C" block but keep C linkage, because the
// header declared them with it first.
int skirmishAiCallback_Game_getCurrentFrame(int)
{
	AssertAICallbackThread();
	return gs->frameNum;
}

// The BoundSlot test comes before the array access and so also keeps the index in range.
int skirmishAiCallback_Game_getMyTeam(int skirmishAIId)
{
	return (BoundSlot(skirmishAIId) != nullptr) ? AI_TEAM_IDS[skirmishAIId] : -1;
}

int skirmishAiCallback_Game_getMyAllyTeam(int skirmishAIId)
{
	return (BoundSlot(skirmishAIId) != nullptr) ? teamHandler.AllyTeamOf(AI_TEAM_IDS[skirmishAIId]) : -1;
}

int skirmishAiCallback_Unit_getLimit(int skirmishAIId)
{
	if (BoundSlot(skirmishAIId) == nullptr)
		return -1;
	return static_cast<int>(teamHandler.Team(AI_TEAM_IDS[skirmishAIId])->maxUnits);
}

// Valid unit ids run from 0 to this number minus 1, the same bound UnitWeapon checks. Unlike
// getLimit, it does not depend on the AI's team.
int skirmishAiCallback_Unit_getMax(int)
{
	AssertAICallbackThread();
	return unitHandler->MaxUnits();
}
