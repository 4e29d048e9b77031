/*
 * Lets a skirmish AI list units and features in an area and read single units, limited to what its
 * view allows. Calls that depend on sight or ownership take a view from Viewer, whose ally team,
 * team and cheat flag decide what passes. Area lists come from the quad field and are then
 * filtered, by sight or alliance for a normal view and more loosely for a cheating one. Property
 * reads go through small helpers that return null for a unit the AI may not read, and the entry
 * points turn that null into -1, 0, false or a null string. No state is kept between calls.
 */
#include "ExternalAI/SkirmishAICallbackUnits.h"

#include "ExternalAI/AICallback.h"
#include "ExternalAI/AICallbackThread.h"
#include "ExternalAI/AICheats.h"
#include "ExternalAI/AIHost.h"
#include "ExternalAI/AIUnitVisibility.h"
#include "ExternalAI/AIView.h"
#include "ExternalAI/SkirmishAICallback.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Sim/Features/Feature.h"
#include "Sim/MoveTypes/MoveType.h"
#include "Sim/Units/CommandAI/CommandAI.h"
#include "Sim/Units/CommandAI/CommandDescription.h"
#include "Sim/Units/Unit.h"
#include "Sim/Weapons/PlasmaRepulser.h"
#include "Sim/Weapons/Weapon.h"
#include "Sim/World/QuadField.h"

#include <algorithm>
#include <vector>

namespace vis = AIUnitVisibility;

namespace {
using vis::SAIView;
using vis::Viewer;

/// The units the quad field's exact query finds in the area; none for a missing position.
template <typename Predicate>
int ListAreaUnits(const SAIView& v, const float* pos, float radius, bool spherical, int* unitIds, int maxSize,
                  Predicate passes)
{
	// A view without a callback belongs to a slot that cannot be answered for, so it lists
	// nothing.
	if (v.ai == nullptr || pos == nullptr)
		return 0;
	QuadFieldQuery qfq;
	quadField.GetUnitsExact(qfq, float3(pos[0], pos[1], pos[2]), radius, spherical);
	if (qfq.units == nullptr)
		return 0;
	// The quad field has settled the area; the predicate now settles which of those units this
	// ally team may be told about. The list belongs to the query object, so it is used while qfq
	// is still in scope.
	return vis::ListUnits(*qfq.units, unitIds, maxSize, v.allyTeam, passes);
}

/// The unit, when it exists and is AI-side allied or in the AI's line of sight.
const CUnit* PropertyUnit(const SAIView& v, int unitId)
{
	if (v.ai == nullptr)
		return nullptr;
	const CUnit* unit = vis::ExistingUnit(unitId);
	// Either test is enough: an allied unit passes out of sight, and any other unit passes only
	// while in line of sight. The view's cheat flag is not consulted here.
	if (unit == nullptr || !(vis::IsAISideAllied(*unit, v.allyTeam) || vis::IsInLos(*unit, v.allyTeam)))
		return nullptr;
	return unit;
}

/// The stockpile weapon of an allied unit the AI sees; null for any other.
const CWeapon* StockpileOf(int skirmishAIId, int unitId)
{
	const SAIView v = Viewer(skirmishAIId);
	const CUnit* unit = PropertyUnit(v, unitId);
	// Being in sight is not enough for stockpiles. An enemy in line of sight passes PropertyUnit
	// but is refused here, as the alliance must also hold from the unit's side.
	if (unit == nullptr || !vis::IsUnitSideAllied(*unit, v.allyTeam))
		return nullptr;
	return unit->stockpileWeapon;
}

/// The command descriptions of one of the AI's own units; null for any other unit.
const std::vector<const SCommandDescription*>* OwnUnitCommands(int skirmishAIId, int unitId)
{
	const SAIView v = Viewer(skirmishAIId);
	if (v.ai == nullptr)
		return nullptr;
	const CUnit* unit = vis::ExistingUnit(unitId);
	// The team itself must match, so a unit of an allied team is refused.
	if (unit == nullptr || unit->team != v.team || unit->commandAI == nullptr)
		return nullptr;
	// Points at the unit's live list, not a copy. Each query looks it up again, so an index holds
	// only as long as the unit's commands stay the same.
	return &unit->commandAI->GetPossibleCommands();
}

const SCommandDescription* OwnUnitCommand(int skirmishAIId, int unitId, int index)
{
	const auto* commands = OwnUnitCommands(skirmishAIId, unitId);
	// The sign is tested before the cast, which would make a negative index huge. A null list
	// covers units that are not the AI's own.
	if (commands == nullptr || index < 0 || static_cast<size_t>(index) >= commands->size())
		return nullptr;
	return (*commands)[static_cast<size_t>(index)];
}

/// The weapon at the index when it is a shield, else the unit's own shield; null without one.
const CPlasmaRepulser* ShieldOf(int skirmishAIId, int unitId, int weaponId)
{
	if (Viewer(skirmishAIId).ai == nullptr)
		return nullptr;
	const CUnit* unit = vis::ExistingUnit(unitId);
	if (unit == nullptr)
		return nullptr;
	// An index inside the weapon list decides the answer alone: with three weapons, index 1 gives
	// null if that weapon is no shield. Only an index outside the list, such as -1 or 3, goes on
	// to the unit's own shield.
	if (weaponId >= 0 && static_cast<size_t>(weaponId) < unit->weapons.size())
		return dynamic_cast<const CPlasmaRepulser*>(unit->weapons[static_cast<size_t>(weaponId)]);
	// A unit without a shield weapon gives null here too, since dynamic_cast of a null pointer is
	// null.
	return dynamic_cast<const CPlasmaRepulser*>(unit->shieldWeapon);
}
} // namespace

extern "C" {
bool skirmishAiCallback_Cheats_isOnlyPassive(int skirmishAIId)
{
	const CAICheats* cheats = skirmishAiCallback_GetCheats(skirmishAIId);
	// An AI without a cheat interface counts as passive only.
	return cheats == nullptr || cheats->OnlyPassiveCheats();
}

int skirmishAiCallback_getEnemyUnitsIn(int skirmishAIId, float* pos_posF3, float radius, bool spherical, int* unitIds,
                                       int unitIdsMaxSize)
{
	const SAIView v = Viewer(skirmishAIId);
	// A cheating view lists enemies anywhere in the area; a normal one only those in line of
	// sight.
	if (v.cheats)
		return ListAreaUnits(v, pos_posF3, radius, spherical, unitIds, unitIdsMaxSize, vis::IsEnemy);
	return ListAreaUnits(v, pos_posF3, radius, spherical, unitIds, unitIdsMaxSize, vis::IsEnemyAndInLos);
}

int skirmishAiCallback_getFriendlyUnitsIn(int skirmishAIId, float* pos_posF3, float radius, bool spherical,
                                          int* unitIds, int unitIdsMaxSize)
{
	// There is no cheat branch, as the same predicate serves both kinds of view.
	return ListAreaUnits(Viewer(skirmishAIId), pos_posF3, radius, spherical, unitIds, unitIdsMaxSize, vis::IsFriendly);
}

int skirmishAiCallback_getNeutralUnitsIn(int skirmishAIId, float* pos_posF3, float radius, bool spherical, int* unitIds,
                                         int unitIdsMaxSize)
{
	const SAIView v = Viewer(skirmishAIId);
	if (v.cheats)
		return ListAreaUnits(v, pos_posF3, radius, spherical, unitIds, unitIdsMaxSize, vis::IsNeutral);
	// Radar contact is enough for neutral units, while the enemy list above asks for line of
	// sight.
	return ListAreaUnits(v, pos_posF3, radius, spherical, unitIds, unitIdsMaxSize, vis::IsNeutralAndInLosOrRadar);
}

int skirmishAiCallback_getFeaturesIn(int skirmishAIId, float* pos_posF3, float radius, bool spherical, int* featureIds,
                                     int featureIdsMaxSize)
{
	const SAIView v = Viewer(skirmishAIId);
	if (v.ai == nullptr || pos_posF3 == nullptr)
		return 0;
	QuadFieldQuery qfq;
	quadField.GetFeaturesExact(qfq, float3(pos_posF3[0], pos_posF3[1], pos_posF3[2]), radius, spherical);
	// Gives the reference below something to bind to when the query returns no list, so both
	// branches can go on without a null test.
	const std::vector<CFeature*> none;
	const std::vector<CFeature*>& found = (qfq.features != nullptr) ? *qfq.features : none;
	// No sight filter applies here, so the full count is known at once and the usual copy rule
	// fits: null gives the count, and a maximum of 0 or less is returned as it is.
	if (v.cheats) {
		const int count = static_cast<int>(found.size());
		if (featureIds == nullptr)
			return count;
		if (featureIdsMaxSize <= 0)
			return featureIdsMaxSize;
		const int copied = std::min(featureIdsMaxSize, count);
		for (int i = 0; i < copied; ++i)
			featureIds[i] = found[static_cast<size_t>(i)]->id;
		return copied;
	}
	int count = 0;
	for (const CFeature* feature : found) {
		// The maximum bounds the count even when the array is null. With five features found and
		// three in sight, a maximum of 2 gives 2, while a maximum of 10 gives 3.
		if (count >= featureIdsMaxSize)
			break;
		if (!feature->IsInLosForAllyTeam(v.allyTeam))
			continue;
		if (featureIds != nullptr)
			featureIds[count] = feature->id;
		++count;
	}
	return count;
}

int skirmishAiCallback_getSelectedUnits(int skirmishAIId, int* unitIds, int unitIdsMaxSize)
{
	const SAIView v = Viewer(skirmishAIId);
	// The selection is that of the local player, so it is shown only to an AI of the same ally
	// team.
	if (v.ai == nullptr || gu == nullptr || gu->myAllyTeam != v.allyTeam)
		return 0;
	int count = 0;
	for (const int id : aiHost->SelectedUnitIds()) {
		// Tested before each write, so a maximum of 0 or less gives 0 and nothing is written.
		if (count >= unitIdsMaxSize)
			break;
		if (unitIds != nullptr)
			unitIds[count] = id;
		++count;
	}
	return count;
}

int skirmishAiCallback_Unit_getStockpile(int skirmishAIId, int unitId)
{
	const CWeapon* stockpile = StockpileOf(skirmishAIId, unitId);
	// A result of 0 is a real, empty stockpile; -1 means no stockpile weapon or a unit the AI may
	// not ask about.
	return (stockpile != nullptr) ? stockpile->numStockpiled : -1;
}

int skirmishAiCallback_Unit_getStockpileQueued(int skirmishAIId, int unitId)
{
	const CWeapon* stockpile = StockpileOf(skirmishAIId, unitId);
	return (stockpile != nullptr) ? stockpile->numStockpileQued : -1;
}

float skirmishAiCallback_Unit_getMaxSpeed(int skirmishAIId, int unitId)
{
	const CUnit* unit = PropertyUnit(Viewer(skirmishAIId), unitId);
	// A unit without a move type answers -1 just like one the AI may not read.
	return (unit != nullptr && unit->moveType != nullptr) ? unit->moveType->GetMaxSpeed() : -1.0f;
}

int skirmishAiCallback_Unit_getSupportedCommands(int skirmishAIId, int unitId)
{
	const auto* commands = OwnUnitCommands(skirmishAIId, unitId);
	// The valid indices for the SupportedCommand calls run from 0 to one less than this count.
	return (commands != nullptr) ? static_cast<int>(commands->size()) : 0;
}

int skirmishAiCallback_Unit_SupportedCommand_getId(int skirmishAIId, int unitId, int supportedCommandId)
{
	const SCommandDescription* c = OwnUnitCommand(skirmishAIId, unitId, supportedCommandId);
	return (c != nullptr) ? c->id : -1;
}

const char* skirmishAiCallback_Unit_SupportedCommand_getName(int skirmishAIId, int unitId, int supportedCommandId)
{
	const SCommandDescription* c = OwnUnitCommand(skirmishAIId, unitId, supportedCommandId);
	// The text belongs to the command description and is not copied for the caller.
	return (c != nullptr) ? c->name.c_str() : nullptr;
}

const char* skirmishAiCallback_Unit_SupportedCommand_getToolTip(int skirmishAIId, int unitId, int supportedCommandId)
{
	const SCommandDescription* c = OwnUnitCommand(skirmishAIId, unitId, supportedCommandId);
	return (c != nullptr) ? c->tooltip.c_str() : nullptr;
}

bool skirmishAiCallback_Unit_SupportedCommand_isShowUnique(int skirmishAIId, int unitId, int supportedCommandId)
{
	const SCommandDescription* c = OwnUnitCommand(skirmishAIId, unitId, supportedCommandId);
	return c != nullptr && c->showUnique;
}

bool skirmishAiCallback_Unit_SupportedCommand_isDisabled(int skirmishAIId, int unitId, int supportedCommandId)
{
	const SCommandDescription* c = OwnUnitCommand(skirmishAIId, unitId, supportedCommandId);
	return c != nullptr && c->disabled;
}

int skirmishAiCallback_Unit_SupportedCommand_getParams(int skirmishAIId, int unitId, int supportedCommandId,
                                                       const char** params, int paramsMaxSize)
{
	const SCommandDescription* c = OwnUnitCommand(skirmishAIId, unitId, supportedCommandId);
	if (c == nullptr)
		return 0;
	// Follows the copy rule. With three parameters, a maximum of 2 writes two pointers and returns
	// 2, while a null array returns 3.
	const int count = static_cast<int>(c->params.size());
	if (params == nullptr)
		return count;
	if (paramsMaxSize <= 0)
		return paramsMaxSize;
	const int copied = std::min(paramsMaxSize, count);
	// Only pointers are written; the strings stay with the command description.
	for (int i = 0; i < copied; ++i)
		params[i] = c->params[static_cast<size_t>(i)].c_str();
	return copied;
}

bool skirmishAiCallback_Unit_Weapon_isShieldEnabled(int skirmishAIId, int unitId, int weaponId)
{
	const CPlasmaRepulser* shield = ShieldOf(skirmishAIId, unitId, weaponId);
	// False stands both for a shield that is switched off and for no shield at all; getShieldPower
	// tells them apart by its -1.
	return shield != nullptr && shield->isEnabled;
}

float skirmishAiCallback_Unit_Weapon_getShieldPower(int skirmishAIId, int unitId, int weaponId)
{
	const CPlasmaRepulser* shield = ShieldOf(skirmishAIId, unitId, weaponId);
	// The negative value marks a missing shield, so that a drained one can still report 0.
	return (shield != nullptr) ? shield->curPower : -1.0f;
}
}
