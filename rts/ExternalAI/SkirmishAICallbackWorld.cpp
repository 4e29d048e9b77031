/*
 * Answers a skirmish AI's questions about units, command queues, features, teams, categories,
 * resources and the map through plain C functions. A call normally turns the AI id into a view
 * holding the AI, its team, its ally team and its cheat state, and an id without an AI ends in the
 * failure value. Most unit, feature and team queries then pass one of the shared helpers, which
 * hand back a pointer, or null when the object is absent or not readable. The getters read one
 * field from that pointer, so the visibility rules stay in the helpers. Nothing is stored here
 * between calls, and returned text pointers refer to strings owned by the engine.
 */
#include "ExternalAI/SkirmishAICallbackWorld.h"

#include "ExternalAI/AICallback.h"
#include "ExternalAI/AICallbackThread.h"
#include "ExternalAI/AIHost.h"
#include "ExternalAI/AIUnitVisibility.h"
#include "ExternalAI/AIView.h"
#include "ExternalAI/SkirmishAICallback.h"
#include "Records/Setup/GameSetup.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Map/Ground.h"
#include "Map/MapInfo.h"
#include "Map/ReadMap.h"
#include "Sim/Features/Feature.h"
#include "Sim/Features/FeatureDef.h"
#include "Sim/Features/FeatureHandler.h"
#include "Sim/MoveTypes/MoveType.h"
#include "Sim/Teams/EnvResourceHandler.h"
#include "Sim/Teams/ResourceHandler.h"
#include "Sim/Teams/Team.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/CategoryHandler.h"
#include "Sim/Units/CommandAI/CommandAI.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/Weapons/Weapon.h"
#include "Sim/World/GlobalSynced.h"
#include "System/StringUtil.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace vis = AIUnitVisibility;

namespace {
using vis::SAIView;
using vis::Viewer;

/// The unit when it exists and the AI may see it with the mask (every unit while cheating).
const CUnit* SeenUnit(const SAIView& v, int unitId, unsigned mask)
{
	// Tested before the cheat flag, so an id without an AI sees nothing, and before the call
	// through the pointer at the end.
	if (v.ai == nullptr)
		return nullptr;
	// While cheating the mask is ignored: existing is enough.
	if (v.cheats)
		return vis::ExistingUnit(unitId);
	return v.ai->GetInSensorRangeUnit(unitId, mask);
}

/// Allied, in line of sight or cheating: the rule of the progress and weapon figures.
const CUnit* AlliedOrInLos(const SAIView& v, int unitId)
{
	return SeenUnit(v, unitId, CUnit::LOS_INLOS);
}

// The caller picks the bool with a pointer to member, so the getters for activated, being built,
// cloaked and paralyzed share one visibility test. False means either that the flag is off or that
// the unit is not seen; the plug-in cannot tell which.
bool SeenFlag(int skirmishAIId, int unitId, bool CUnit::*flag)
{
	const CUnit* unit = SeenUnit(Viewer(skirmishAIId), unitId, CUnit::LOS_INLOS);
	return unit != nullptr && unit->*flag;
}

// Ids 0 and 1 are the indices accepted into the pack. The test comes before the cast because -1 as
// a size_t would become a huge index. Id 2 gives -1.0, as does any other unknown id.
float PackValue(const SResourcePack& pack, int resourceId)
{
	return (resourceId == 0 || resourceId == 1) ? pack[static_cast<size_t>(resourceId)] : -1.0f;
}

/// The queue of one of the AI's units, of any unit while cheating.
const CCommandQueue* UnitQueue(int skirmishAIId, int unitId)
{
	const SAIView v = Viewer(skirmishAIId);
	if (v.ai == nullptr)
		return nullptr;
	const CUnit* unit = vis::ExistingUnit(unitId);
	// The comparison is by team, not ally team, so without cheats the queue of an allied player's
	// unit is withheld too.
	if (unit == nullptr || unit->commandAI == nullptr || (!v.cheats && unit->team != v.team))
		return nullptr;
	// This points at the live queue inside the unit's command AI. Use it within the call and do
	// not keep it, since the queue changes as orders come and go.
	return &unit->commandAI->commandQue;
}

// The command id is a position in the queue, not the command's tag, so the same number names
// another command once the front one is removed.
const Command* QueuedCommand(int skirmishAIId, int unitId, int commandId)
{
	const CCommandQueue* queue = UnitQueue(skirmishAIId, unitId);
	// With three queued commands, ids 0 to 2 pass and 3 fails. The negative test must stay ahead
	// of the cast to size_t, which would wrap.
	if (queue == nullptr || commandId < 0 || static_cast<size_t>(commandId) >= queue->size())
		return nullptr;
	return &(*queue)[static_cast<size_t>(commandId)];
}

const CFeature* ExistingFeature(int featureId)
{
	return featureHandler->GetFeature(featureId);
}

/// The feature when it exists and the AI's ally team sees it (every feature while cheating).
const CFeature* SeenFeature(int skirmishAIId, int featureId)
{
	const SAIView v = Viewer(skirmishAIId);
	if (v.ai == nullptr)
		return nullptr;
	const CFeature* feature = ExistingFeature(featureId);
	// The null test has to come first, because the line-of-sight test is called on the feature
	// itself.
	if (feature == nullptr || (!v.cheats && !feature->IsInLosForAllyTeam(v.allyTeam)))
		return nullptr;
	return feature;
}

/// Another team the AI may read figures of: allied ones, or any while cheating.
const CTeam* ReadableTeam(int skirmishAIId, int otherTeamId)
{
	const SAIView v = Viewer(skirmishAIId);
	// The id comes straight from the plug-in, so it is validated before AllyTeamOf and Team
	// receive it.
	if (v.ai == nullptr || !teamHandler.ValidTeam(otherTeamId))
		return nullptr;
	// This asks whether the AI's ally team counts the other as an ally. ListTeams passes the two
	// the other way round, so keep the order of the arguments when changing either.
	if (!v.cheats && !teamHandler.IsAlly(v.allyTeam, teamHandler.AllyTeamOf(otherTeamId)))
		return nullptr;
	return teamHandler.Team(otherTeamId);
}

// The member pointer selects which of the team's packs is read. An unreadable team and an unknown
// resource both come out as -1.0.
float TeamFigure(int skirmishAIId, int otherTeamId, int resourceId, SResourcePack CTeam::*member)
{
	const CTeam* team = ReadableTeam(skirmishAIId, otherTeamId);
	return (team != nullptr) ? PackValue(team->*member, resourceId) : -1.0f;
}

// The team number comes from the view and not from the plug-in, so neither validation nor an
// alliance test is made here.
float OwnFigure(int skirmishAIId, int resourceId, SResourcePack CTeam::*member)
{
	const SAIView v = Viewer(skirmishAIId);
	return (v.ai != nullptr) ? PackValue(teamHandler.Team(v.team)->*member, resourceId) : -1.0f;
}

/// Teams in id order whose ally team counts the AI's as an ally (or does not, for `allied` false).
int ListTeams(int skirmishAIId, int* teamIds, int maxSize, bool allied)
{
	const SAIView v = Viewer(skirmishAIId);
	if (v.ai == nullptr)
		return 0;
	int count = 0;
	for (int t = 0; t < teamHandler.TeamCount(); ++t) {
		// Comparing with `allied` lets one loop serve both lists: a team is skipped when its
		// status differs from the one asked for.
		if (teamHandler.IsAlly(teamHandler.AllyTeamOf(t), v.allyTeam) != allied)
			continue;
		// Without an array the maximum is ignored and every match is counted, which lets a caller
		// size its array first. With five matches, a null array gives 5, while an array with room
		// for three gets three ids and the answer 3.
		if (teamIds != nullptr) {
			if (count >= maxSize)
				break;
			teamIds[count] = t;
		}
		++count;
	}
	return count;
}
/// The bit of a known category name; 0 for any other. Reads the categories' names bit by bit,
/// which never registers one.
unsigned KnownCategoryBit(std::string name)
{
	// The name is taken by value, so trimming and lowering here leave the caller's text alone.
	StringTrimInPlace(name, " \t\n\r");
	// Empty names do arrive: getCategoriesFlag passes one for each extra space between words.
	if (name.empty())
		return 0;
	// The comparison below is exact, so after this step the plug-in's spelling may use any case,
	// but only a name registered in lower case can match.
	name = StringToLower(std::move(name));
	const CCategoryHandler* categories = CCategoryHandler::Instance();
	if (categories == nullptr)
		return 0;
	for (int i = 0; i < CCategoryHandler::MaxCategories; ++i) {
		// Each category is one bit, so asking for a single bit ties the names returned to that
		// category: index 3 asks for flag 8. The shift is unsigned so that index 31 would still be
		// well defined.
		const unsigned bit = 1u << i;
		for (const std::string& known : categories->GetCategoryNames(bit)) {
			if (known == name)
				return bit;
		}
	}
	return 0;
}
} // namespace

extern "C" {
float skirmishAiCallback_Unit_getMaxRange(int skirmishAIId, int unitId)
{
	const SAIView v = Viewer(skirmishAIId);
	if (v.ai == nullptr)
		return -1.0f;
	// Without cheats the AI's own callback decides what range to report. The cheating path below
	// reads the unit's field directly.
	if (!v.cheats)
		return v.ai->GetUnitMaxRange(unitId);
	const CUnit* unit = vis::ExistingUnit(unitId);
	return (unit != nullptr) ? unit->maxRange : -1.0f;
}

bool skirmishAiCallback_Unit_isActivated(int skirmishAIId, int unitId)
{
	return SeenFlag(skirmishAIId, unitId, &CUnit::activated);
}
bool skirmishAiCallback_Unit_isBeingBuilt(int skirmishAIId, int unitId)
{
	return SeenFlag(skirmishAIId, unitId, &CUnit::beingBuilt);
}
bool skirmishAiCallback_Unit_isCloaked(int skirmishAIId, int unitId)
{
	return SeenFlag(skirmishAIId, unitId, &CUnit::isCloaked);
}
bool skirmishAiCallback_Unit_isParalyzed(int skirmishAIId, int unitId)
{
	return SeenFlag(skirmishAIId, unitId, &CUnit::stunned);
}

int skirmishAiCallback_Unit_getBuildingFacing(int skirmishAIId, int unitId)
{
	const SAIView v = Viewer(skirmishAIId);
	if (v.ai == nullptr)
		return -1;
	const CUnit* unit = SeenUnit(v, unitId, CUnit::LOS_INLOS);
	// While cheating, the unit can only be missing here because it does not exist, and the answer
	// is 0. Without cheats, a missing or unseen unit gives -1.
	if (unit == nullptr)
		return v.cheats ? 0 : -1;
	return unit->buildFacing;
}

float skirmishAiCallback_Unit_getParalyzeDamage(int skirmishAIId, int unitId)
{
	const SAIView v = Viewer(skirmishAIId);
	const CUnit* unit = AlliedOrInLos(v, unitId);
	if (unit == nullptr)
		return -1.0f;
	// A cheating AI gets the raw figure. Otherwise the figure goes through DecoyScaled with the
	// AI's ally team and the health ratio, so a change to the raw field's meaning must suit both
	// paths.
	if (v.cheats)
		return unit->paralyzeDamage;
	return vis::DecoyScaled(*unit, v.allyTeam, unit->paralyzeDamage, vis::DecoyHealthRatio);
}

float skirmishAiCallback_Unit_getCaptureProgress(int skirmishAIId, int unitId)
{
	const CUnit* unit = AlliedOrInLos(Viewer(skirmishAIId), unitId);
	return (unit != nullptr) ? unit->captureProgress : -1.0f;
}

float skirmishAiCallback_Unit_getBuildProgress(int skirmishAIId, int unitId)
{
	const CUnit* unit = AlliedOrInLos(Viewer(skirmishAIId), unitId);
	return (unit != nullptr) ? unit->buildProgress : -1.0f;
}

float skirmishAiCallback_Unit_getSpeed(int skirmishAIId, int unitId)
{
	const SAIView v = Viewer(skirmishAIId);
	if (v.ai == nullptr)
		return 0.0f;
	// This asks the AI's callback directly instead of going through SeenUnit, so the view's cheat
	// flag plays no part in this function. A unit not found gives 0.0, the same as an allied unit
	// without a move type.
	const CUnit* unit = v.ai->GetInSensorRangeUnit(unitId, CUnit::LOS_INLOS);
	if (unit == nullptr)
		return 0.0f;
	// An allied unit reports the top speed its move type has now, which can differ from the speed
	// in its definition.
	if (vis::IsUnitSideAllied(*unit, v.allyTeam))
		return (unit->moveType != nullptr) ? unit->moveType->GetMaxSpeed() : 0.0f;
	// For a unit that is not allied the figure comes from a definition, and from the decoy's where
	// there is one, so the number agrees with what the unit pretends to be.
	const UnitDef* shown = (unit->unitDef->decoyDef != nullptr) ? unit->unitDef->decoyDef : unit->unitDef;
	return shown->speed;
}

float skirmishAiCallback_Unit_getResourceUse(int skirmishAIId, int unitId, int resourceId)
{
	const CUnit* unit = SeenUnit(Viewer(skirmishAIId), unitId, CUnit::LOS_INLOS);
	return (unit != nullptr) ? PackValue(unit->resourcesUse, resourceId) : -1.0f;
}

float skirmishAiCallback_Unit_getResourceMake(int skirmishAIId, int unitId, int resourceId)
{
	const CUnit* unit = SeenUnit(Viewer(skirmishAIId), unitId, CUnit::LOS_INLOS);
	return (unit != nullptr) ? PackValue(unit->resourcesMake, resourceId) : -1.0f;
}

int skirmishAiCallback_Unit_getLastUserOrderFrame(int skirmishAIId, int unitId)
{
	const SAIView v = Viewer(skirmishAIId);
	// only the local player gives user orders on this host
	if (v.ai == nullptr || v.team != gu->myTeam)
		return -1;
	const CUnit* unit = vis::ExistingUnit(unitId);
	if (unit == nullptr || unit->commandAI == nullptr)
		return -1;
	return unit->commandAI->lastUserCommand;
}

int skirmishAiCallback_Unit_getWeapons(int skirmishAIId, int unitId)
{
	const CUnit* unit = AlliedOrInLos(Viewer(skirmishAIId), unitId);
	return (unit != nullptr) ? static_cast<int>(unit->weapons.size()) : 0;
}

// Weapon ids are plain indices into the unit's weapon list, so a valid one is returned unchanged.
// With two weapons, 0 and 1 come back as they are and 2 gives -1.
int skirmishAiCallback_Unit_getWeapon(int skirmishAIId, int unitId, int weaponId)
{
	const CUnit* unit = AlliedOrInLos(Viewer(skirmishAIId), unitId);
	if (unit == nullptr || weaponId < 0 || static_cast<size_t>(weaponId) >= unit->weapons.size())
		return -1;
	return weaponId;
}

int skirmishAiCallback_Unit_Weapon_getReloadFrame(int skirmishAIId, int unitId, int weaponId)
{
	if (Viewer(skirmishAIId).ai == nullptr)
		return -1;
	const CUnit* unit = vis::ExistingUnit(unitId);
	if (unit == nullptr || weaponId < 0 || static_cast<size_t>(weaponId) >= unit->weapons.size())
		return -1;
	return unit->weapons[static_cast<size_t>(weaponId)]->reloadStatus;
}

int skirmishAiCallback_Unit_getCurrentCommands(int skirmishAIId, int unitId)
{
	const CCommandQueue* queue = UnitQueue(skirmishAIId, unitId);
	return (queue != nullptr) ? static_cast<int>(queue->size()) : 0;
}

// The type belongs to the queue as a whole, so an empty queue still has one. A result of -1 means
// the queue could not be read.
int skirmishAiCallback_Unit_CurrentCommand_getType(int skirmishAIId, int unitId)
{
	const CCommandQueue* queue = UnitQueue(skirmishAIId, unitId);
	return (queue != nullptr) ? queue->GetType() : -1;
}

// The answer is 0 when there is no such command. Check the position against getCurrentCommands
// first if that must be told apart from a real id of 0.
int skirmishAiCallback_Unit_CurrentCommand_getId(int skirmishAIId, int unitId, int commandId)
{
	const Command* c = QueuedCommand(skirmishAIId, unitId, commandId);
	return (c != nullptr) ? c->GetID() : 0;
}

short skirmishAiCallback_Unit_CurrentCommand_getOptions(int skirmishAIId, int unitId, int commandId)
{
	const Command* c = QueuedCommand(skirmishAIId, unitId, commandId);
	return (c != nullptr) ? static_cast<short>(c->GetOpts()) : 0;
}

int skirmishAiCallback_Unit_CurrentCommand_getTag(int skirmishAIId, int unitId, int commandId)
{
	const Command* c = QueuedCommand(skirmishAIId, unitId, commandId);
	return (c != nullptr) ? static_cast<int>(c->GetTag()) : 0;
}

int skirmishAiCallback_Unit_CurrentCommand_getTimeOut(int skirmishAIId, int unitId, int commandId)
{
	const Command* c = QueuedCommand(skirmishAIId, unitId, commandId);
	return (c != nullptr) ? c->GetTimeOut() : 0;
}

int skirmishAiCallback_Unit_CurrentCommand_getParams(int skirmishAIId, int unitId, int commandId, float* params,
                                                     int paramsMaxSize)
{
	const Command* c = QueuedCommand(skirmishAIId, unitId, commandId);
	if (c == nullptr)
		return -1;
	const int count = static_cast<int>(c->GetNumParams());
	// A null array asks for the full number of parameters, so the caller can size its array before
	// a second call.
	if (params == nullptr)
		return count;
	// With no room, the given size itself comes back and nothing is written.
	if (paramsMaxSize <= 0)
		return paramsMaxSize;
	// Five parameters with room for three copy the first three and return 3, so a result equal to
	// the maximum may mean that more remain.
	const int copied = (paramsMaxSize < count) ? paramsMaxSize : count;
	for (int i = 0; i < copied; ++i)
		params[i] = c->GetParam(static_cast<unsigned>(i));
	return copied;
}

int skirmishAiCallback_getFeatures(int skirmishAIId, int* featureIds, int featureIdsMaxSize)
{
	const SAIView v = Viewer(skirmishAIId);
	// A maximum of zero or less gives 0 even when only counting, unlike the team lists. To count
	// features, pass a null array with a large positive maximum.
	if (v.ai == nullptr || featureIdsMaxSize <= 0)
		return 0;
	int count = 0;
	for (const int id : featureHandler->GetActiveFeatureIDs()) {
		if (count >= featureIdsMaxSize)
			break;
		const CFeature* feature = ExistingFeature(id);
		// Hidden features are skipped before the count rises, so they use up no room. With ten
		// visible features and a maximum of four, the answer is 4 with or without an array.
		if (feature == nullptr || (!v.cheats && !feature->IsInLosForAllyTeam(v.allyTeam)))
			continue;
		if (featureIds != nullptr)
			featureIds[count] = id;
		++count;
	}
	return count;
}

int skirmishAiCallback_Feature_getDef(int skirmishAIId, int featureId)
{
	const CFeature* feature = SeenFeature(skirmishAIId, featureId);
	return (feature != nullptr && feature->def != nullptr) ? feature->def->id : -1;
}

// An unseen feature reads as 0.0, which a visible one may also hold, so this value alone does not
// prove that the feature is gone.
float skirmishAiCallback_Feature_getHealth(int skirmishAIId, int featureId)
{
	const CFeature* feature = SeenFeature(skirmishAIId, featureId);
	return (feature != nullptr) ? feature->health : 0.0f;
}

float skirmishAiCallback_Feature_getReclaimLeft(int skirmishAIId, int featureId)
{
	const CFeature* feature = SeenFeature(skirmishAIId, featureId);
	return (feature != nullptr) ? feature->reclaimLeft : 0.0f;
}

void skirmishAiCallback_Feature_getPosition(int skirmishAIId, int featureId, float* return_posF3_out)
{
	if (return_posF3_out == nullptr)
		return;
	const CFeature* feature = SeenFeature(skirmishAIId, featureId);
	// A feature that is not seen yields a default-built position, and all three floats are still
	// written. The caller therefore does not go on reading coordinates from an earlier call.
	const float3 pos = (feature != nullptr) ? float3(feature->pos) : float3();
	return_posF3_out[0] = pos.x;
	return_posF3_out[1] = pos.y;
	return_posF3_out[2] = pos.z;
}

// The answer is -1 both for a feature that is not seen and for one with no unit definition
// attached.
int skirmishAiCallback_Feature_getResurrectDef(int skirmishAIId, int featureId)
{
	const CFeature* feature = SeenFeature(skirmishAIId, featureId);
	return (feature != nullptr && feature->udef != nullptr) ? feature->udef->id : -1;
}

int skirmishAiCallback_Feature_getBuildingFacing(int skirmishAIId, int featureId)
{
	if (Viewer(skirmishAIId).ai == nullptr)
		return -1;
	const CFeature* feature = ExistingFeature(featureId);
	return (feature != nullptr) ? feature->buildFacing : -1;
}

bool skirmishAiCallback_Team_hasAIController(int skirmishAIId, int teamId)
{
	if (Viewer(skirmishAIId).ai == nullptr || !teamHandler.ValidTeam(teamId))
		return false;
	// There is no lookup from team to AI here, so ids 0 to 254 are tried in turn and each AI found
	// is asked for its team. Several AIs may share a team; the first match is enough.
	for (int id = 0; id < 255; ++id) {
		const CAICallback* other = skirmishAiCallback_GetLegacyCallback(id);
		if (other != nullptr && other->GetMyTeam() == teamId)
			return true;
	}
	return false;
}

int skirmishAiCallback_getAlliedTeams(int skirmishAIId, int* teamIds, int teamIdsMaxSize)
{
	return ListTeams(skirmishAIId, teamIds, teamIdsMaxSize, true);
}

int skirmishAiCallback_getEnemyTeams(int skirmishAIId, int* teamIds, int teamIdsMaxSize)
{
	return ListTeams(skirmishAIId, teamIds, teamIdsMaxSize, false);
}

int skirmishAiCallback_Game_getTeams(int skirmishAIId)
{
	return (Viewer(skirmishAIId).ai != nullptr) ? teamHandler.TeamCount() : 0;
}

// A valid team id is all this needs; the alliance test made for the resource figures does not
// apply.
int skirmishAiCallback_Game_getTeamAllyTeam(int skirmishAIId, int otherTeamId)
{
	if (Viewer(skirmishAIId).ai == nullptr || !teamHandler.ValidTeam(otherTeamId))
		return -1;
	return teamHandler.AllyTeamOf(otherTeamId);
}

float skirmishAiCallback_Game_getTeamIncomeMultiplier(int skirmishAIId, int otherTeamId)
{
	if (Viewer(skirmishAIId).ai == nullptr || !teamHandler.ValidTeam(otherTeamId))
		return -1.0f;
	return teamHandler.Team(otherTeamId)->incomeMultiplier;
}

// This and the getters after it up to the excess differ only in the pack they name. TeamFigure
// holds the access rule for all of them, so a new figure needs just its member pointer.
float skirmishAiCallback_Game_getTeamResourceIncome(int skirmishAIId, int otherTeamId, int resourceId)
{
	return TeamFigure(skirmishAIId, otherTeamId, resourceId, &CTeam::resPrevIncome);
}
float skirmishAiCallback_Game_getTeamResourceUsage(int skirmishAIId, int otherTeamId, int resourceId)
{
	return TeamFigure(skirmishAIId, otherTeamId, resourceId, &CTeam::resPrevExpense);
}
float skirmishAiCallback_Game_getTeamResourceStorage(int skirmishAIId, int otherTeamId, int resourceId)
{
	return TeamFigure(skirmishAIId, otherTeamId, resourceId, &CTeam::resStorage);
}
float skirmishAiCallback_Game_getTeamResourcePull(int skirmishAIId, int otherTeamId, int resourceId)
{
	return TeamFigure(skirmishAIId, otherTeamId, resourceId, &CTeam::resPrevPull);
}
float skirmishAiCallback_Game_getTeamResourceShare(int skirmishAIId, int otherTeamId, int resourceId)
{
	return TeamFigure(skirmishAIId, otherTeamId, resourceId, &CTeam::resShare);
}
float skirmishAiCallback_Game_getTeamResourceSent(int skirmishAIId, int otherTeamId, int resourceId)
{
	return TeamFigure(skirmishAIId, otherTeamId, resourceId, &CTeam::resPrevSent);
}
float skirmishAiCallback_Game_getTeamResourceReceived(int skirmishAIId, int otherTeamId, int resourceId)
{
	return TeamFigure(skirmishAIId, otherTeamId, resourceId, &CTeam::resPrevReceived);
}
float skirmishAiCallback_Game_getTeamResourceExcess(int skirmishAIId, int otherTeamId, int resourceId)
{
	return TeamFigure(skirmishAIId, otherTeamId, resourceId, &CTeam::resPrevExcess);
}

bool skirmishAiCallback_Game_isAllied(int skirmishAIId, int firstAllyTeamId, int secondAllyTeamId)
{
	const int allyTeams = teamHandler.AllyTeamCount();
	// These are ally team ids, which ValidTeam does not cover, so both are checked against the
	// number of ally teams. With two ally teams, ids 0 and 1 pass.
	if (Viewer(skirmishAIId).ai == nullptr || firstAllyTeamId < 0 || firstAllyTeamId >= allyTeams ||
	    secondAllyTeamId < 0 || secondAllyTeamId >= allyTeams)
		return false;
	return teamHandler.IsAlly(firstAllyTeamId, secondAllyTeamId);
}

bool skirmishAiCallback_Game_isPaused(int skirmishAIId)
{
	return Viewer(skirmishAIId).ai != nullptr && gs->paused;
}

float skirmishAiCallback_Game_getSpeedFactor(int skirmishAIId)
{
	return (Viewer(skirmishAIId).ai != nullptr) ? gs->speedFactor : 0.0f;
}

int skirmishAiCallback_Game_getCategoryFlag(int skirmishAIId, const char* categoryName)
{
	if (Viewer(skirmishAIId).ai == nullptr || categoryName == nullptr)
		return 0;
	// The null test above must stay, because building a std::string from a null pointer is
	// undefined. If the highest bit of a 32-bit flag is set, the int is negative; the bits are
	// unchanged.
	return static_cast<int>(KnownCategoryBit(categoryName));
}

int skirmishAiCallback_Game_getCategoriesFlag(int skirmishAIId, const char* categoryNames)
{
	if (Viewer(skirmishAIId).ai == nullptr || categoryNames == nullptr)
		return 0;
	unsigned bits = 0;
	std::string name;
	for (const char* c = categoryNames;; ++c) {
		// The end of the text is treated like a separator, so the last word is looked up before
		// the loop ends. The cast to unsigned char matters because isspace is undefined for
		// negative char values, which bytes outside ASCII can give.
		if (*c == '\0' || std::isspace(static_cast<unsigned char>(*c)) != 0) {
			// For "land  air" this runs three times: with "land", with an empty name from the
			// second space, and with "air". Empty and unknown names add no bits, so one bad word
			// does not spoil the others.
			bits |= KnownCategoryBit(name);
			name.clear();
			if (*c == '\0')
				break;
		} else {
			name += *c;
		}
	}
	return static_cast<int>(bits);
}

void skirmishAiCallback_Game_getCategoryName(int skirmishAIId, int categoryFlag, char* name, int nameMaxSize)
{
	if (name == nullptr || nameMaxSize <= 0)
		return;
	// Ending the text here first means that every later way out leaves a readable string,
	// including when no category matches.
	name[0] = '\0';
	const CCategoryHandler* categories = CCategoryHandler::Instance();
	if (Viewer(skirmishAIId).ai == nullptr || categories == nullptr)
		return;
	for (int i = 0; i < CCategoryHandler::MaxCategories; ++i) {
		const unsigned bit = 1u << i;
		// The lowest set bit that has a name wins. Flag 6 has bits 1 and 2 set: bit 1 is tried
		// first, and bit 2 is used only if bit 1 has no name.
		if ((static_cast<unsigned>(categoryFlag) & bit) == 0)
			continue;
		const std::vector<std::string> names = categories->GetCategoryNames(bit);
		if (names.empty())
			continue;
		// One byte is kept for the terminator: a size of 8 copies at most 7 characters and cuts
		// off the rest. The size is at least 1 here, so the subtraction cannot go negative before
		// the cast.
		const size_t n = std::min(names.front().size(), static_cast<size_t>(nameMaxSize - 1));
		std::memcpy(name, names.front().data(), n);
		name[n] = '\0';
		return;
	}
}

float skirmishAiCallback_Map_getMinHeight(int skirmishAIId)
{
	return (Viewer(skirmishAIId).ai != nullptr && readMap != nullptr) ? readMap->GetCurrMinHeight() : 0.0f;
}

float skirmishAiCallback_Map_getMaxHeight(int skirmishAIId)
{
	return (Viewer(skirmishAIId).ai != nullptr && readMap != nullptr) ? readMap->GetCurrMaxHeight() : 0.0f;
}

float skirmishAiCallback_Map_getElevationAt(int skirmishAIId, float x, float z)
{
	// NaN and infinite coordinates are refused because they name no place on the map, and
	// converting them to an integer index would be undefined.
	if (Viewer(skirmishAIId).ai == nullptr || readMap == nullptr || !std::isfinite(x) || !std::isfinite(z))
		return 0.0f;
	return CGround::GetHeightReal(x, z, true);
}

float skirmishAiCallback_Map_getMaxResource(int skirmishAIId, int resourceId)
{
	// Only resource 0 has a map figure here. Resource 1, which the team figures accept, gives
	// -1.0, as it does for the extractor radius.
	if (Viewer(skirmishAIId).ai == nullptr || mapInfo == nullptr || resourceId != 0)
		return -1.0f;
	return mapInfo->map.maxMetal;
}

float skirmishAiCallback_Map_getExtractorRadius(int skirmishAIId, int resourceId)
{
	if (Viewer(skirmishAIId).ai == nullptr || mapInfo == nullptr || resourceId != 0)
		return -1.0f;
	return mapInfo->map.extractorRadius;
}

float skirmishAiCallback_Map_getMinWind(int skirmishAIId)
{
	return (Viewer(skirmishAIId).ai != nullptr) ? envResHandler.GetMinWindStrength() : 0.0f;
}

float skirmishAiCallback_Map_getMaxWind(int skirmishAIId)
{
	return (Viewer(skirmishAIId).ai != nullptr) ? envResHandler.GetMaxWindStrength() : 0.0f;
}

float skirmishAiCallback_Map_getCurWind(int skirmishAIId)
{
	return (Viewer(skirmishAIId).ai != nullptr) ? envResHandler.GetCurrentWindStrength() : 0.0f;
}

float skirmishAiCallback_Map_getTidalStrength(int skirmishAIId)
{
	return (Viewer(skirmishAIId).ai != nullptr) ? envResHandler.GetCurrentTidalStrength() : 0.0f;
}

float skirmishAiCallback_Map_getGravity(int skirmishAIId)
{
	return (Viewer(skirmishAIId).ai != nullptr && mapInfo != nullptr) ? mapInfo->map.gravity : 0.0f;
}

float skirmishAiCallback_Map_getWaterDamage(int skirmishAIId)
{
	return (Viewer(skirmishAIId).ai != nullptr && mapInfo != nullptr) ? mapInfo->water.damage : 0.0f;
}

// The map stores the opposite flag, so it is inverted here. The null test comes first, and without
// map data the answer is false.
bool skirmishAiCallback_Map_isDeformable(int skirmishAIId)
{
	return Viewer(skirmishAIId).ai != nullptr && mapInfo != nullptr && !mapInfo->map.notDeformable;
}

float skirmishAiCallback_Map_getHardness(int skirmishAIId)
{
	return (Viewer(skirmishAIId).ai != nullptr && mapInfo != nullptr) ? mapInfo->map.hardness : 0.0f;
}

// The pointer leads into the map info's own string and is valid only while that string lives
// unchanged. The plug-in must copy the text to keep it and must not free it.
const char* skirmishAiCallback_Map_getName(int skirmishAIId)
{
	return (Viewer(skirmishAIId).ai != nullptr && mapInfo != nullptr) ? mapInfo->map.name.c_str() : nullptr;
}

const char* skirmishAiCallback_Map_getHumanName(int skirmishAIId)
{
	return (Viewer(skirmishAIId).ai != nullptr && mapInfo != nullptr) ? mapInfo->map.description.c_str() : nullptr;
}

void skirmishAiCallback_Map_getMousePos(int skirmishAIId, float* return_posF3_out)
{
	if (return_posF3_out == nullptr)
		return;
	float3 pos;
	const SAIView v = Viewer(skirmishAIId);
	// another ally team's pointer is not this AI's to follow
	if (v.ai != nullptr && gu != nullptr && gu->myAllyTeam == v.allyTeam) {
		// The pointer may be over no map point, in which case the optional is empty and the
		// default position is what gets written below.
		if (const std::optional<float3> under = aiHost->MouseMapPos())
			pos = *under;
	}
	return_posF3_out[0] = pos.x;
	return_posF3_out[1] = pos.y;
	return_posF3_out[2] = pos.z;
}

// The array must hold three floats, since all three are read without a length to check against.
bool skirmishAiCallback_Map_isPosInCamera(int skirmishAIId, float* pos_posF3, float radius)
{
	if (Viewer(skirmishAIId).ai == nullptr || pos_posF3 == nullptr)
		return false;
	return aiHost->SphereInView(float3(pos_posF3[0], pos_posF3[1], pos_posF3[2]), radius);
}

bool skirmishAiCallback_Game_isDebugModeEnabled(int skirmishAIId)
{
	return Viewer(skirmishAIId).ai != nullptr && aiHost->DebugDrawing();
}

// The AI id is not looked at, so this answers even for an id without an AI.
int skirmishAiCallback_Game_getAiInterfaceVersion(int)
{
	return 1;
}

const char* skirmishAiCallback_Game_getTeamSide(int skirmishAIId, int otherTeamId)
{
	if (Viewer(skirmishAIId).ai == nullptr || !teamHandler.ValidTeam(otherTeamId))
		return nullptr;
	return teamHandler.Team(otherTeamId)->sideName;
}

void skirmishAiCallback_Game_getTeamColor(int skirmishAIId, int otherTeamId, short* return_colorS3_out)
{
	// On failure the array is left untouched, unlike the position getters, which always fill
	// theirs. A caller that needs a known result must set it beforehand.
	if (return_colorS3_out == nullptr || Viewer(skirmishAIId).ai == nullptr || !teamHandler.ValidTeam(otherTeamId))
		return;
	const uint8_t* color = teamHandler.Team(otherTeamId)->color;
	// Only the first three colour bytes are passed on. Each is 0 to 255, so it always fits in a
	// short.
	for (int i = 0; i < 3; ++i)
		return_colorS3_out[i] = color[i];
}

const char* skirmishAiCallback_Game_getSetupScript(int skirmishAIId)
{
	if (Viewer(skirmishAIId).ai == nullptr || gameSetup == nullptr)
		return "";
	// The text stays the property of the game setup; copy it if it must outlive that object.
	return gameSetup->setupText.c_str();
}

int skirmishAiCallback_getResources(int skirmishAIId)
{
	if (Viewer(skirmishAIId).ai == nullptr)
		return 0;
	int count = 0;
	// Ids are probed from 0 until one has no resource, so the count is right only while ids run
	// without gaps. If 0 and 1 exist and 2 does not, the answer is 2.
	while (CResourceHandler::GetInstance()->GetResource(count) != nullptr)
		++count;
	return count;
}

int skirmishAiCallback_getResourceByName(int skirmishAIId, const char* resourceName)
{
	if (Viewer(skirmishAIId).ai == nullptr || resourceName == nullptr)
		return -1;
	return CResourceHandler::GetInstance()->GetResourceId(resourceName);
}

const char* skirmishAiCallback_Resource_getName(int skirmishAIId, int resourceId)
{
	// The handler is asked only once the AI is known. An id without an AI and an unknown resource
	// then meet in the same null test.
	const CResourceDescription* resource =
	    (Viewer(skirmishAIId).ai != nullptr) ? CResourceHandler::GetInstance()->GetResource(resourceId) : nullptr;
	return (resource != nullptr) ? resource->name.c_str() : nullptr;
}

float skirmishAiCallback_Resource_getOptimum(int skirmishAIId, int resourceId)
{
	const CResourceDescription* resource =
	    (Viewer(skirmishAIId).ai != nullptr) ? CResourceHandler::GetInstance()->GetResource(resourceId) : nullptr;
	return (resource != nullptr) ? resource->optimum : 0.0f;
}

// These getters read the same packs as the team figures above but take no team id: OwnFigure
// supplies the AI's own. An unknown resource gives -1.0.
float skirmishAiCallback_Economy_getPull(int skirmishAIId, int resourceId)
{
	return OwnFigure(skirmishAIId, resourceId, &CTeam::resPrevPull);
}
float skirmishAiCallback_Economy_getShare(int skirmishAIId, int resourceId)
{
	return OwnFigure(skirmishAIId, resourceId, &CTeam::resShare);
}
float skirmishAiCallback_Economy_getSent(int skirmishAIId, int resourceId)
{
	return OwnFigure(skirmishAIId, resourceId, &CTeam::resPrevSent);
}
float skirmishAiCallback_Economy_getReceived(int skirmishAIId, int resourceId)
{
	return OwnFigure(skirmishAIId, resourceId, &CTeam::resPrevReceived);
}
float skirmishAiCallback_Economy_getExcess(int skirmishAIId, int resourceId)
{
	return OwnFigure(skirmishAIId, resourceId, &CTeam::resPrevExcess);
}
}
