/*
 * Answers an AI's questions about units and its team's resources, and sends its orders and
 * resource shares. Most unit queries go through GetInSensorRangeUnit, which yields a unit only if
 * it is allied or its sight entry for the AI's ally team matches the caller's mask; GetUnitDef
 * applies a stricter test of its own. A query about a unit that is missing or hidden gets the same
 * neutral answer, such as -1, false or null. Orders and shares are checked here first and then
 * handed to the skirmish AI handler as network messages, so the game state isn't touched directly.
 */
#include "ExternalAI/AICallback.h"

#include "ExternalAI/AICallbackThread.h"
#include "ExternalAI/AIUnitVisibility.h"
#include "ExternalAI/SkirmishAIHandler.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Net/Protocol/BaseNetProtocol.h"
#include "Net/Protocol/NetProtocol.h"
#include "Sim/Teams/Team.h"
#include "Sim/Teams/TeamHandler.h"
#include "Records/Command.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitHandler.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vis = AIUnitVisibility;

int CAICallback::GetMyAllyTeam() const
{
	return teamHandler.AllyTeamOf(team);
}

const CUnit* CAICallback::GetInSensorRangeUnit(int unitId, unsigned mask) const
{
	AssertAICallbackThread();
	const CUnit* unit = vis::ExistingUnit(unitId);
	if (unit == nullptr)
		return nullptr;
	const int aiAllyTeam = GetMyAllyTeam();
	// One shared bit is enough: with a mask of LOS_INLOS | LOS_INRADAR a unit seen only on radar
	// passes. The sight entry is read for the AI's ally team, not for that of the unit.
	if (vis::IsUnitSideAllied(*unit, aiAllyTeam) || (unit->losStatus[aiAllyTeam] & mask) != 0)
		return unit;
	return nullptr;
}

int CAICallback::GetUnitTeam(int unitId) const
{
	const CUnit* unit = GetInSensorRangeUnit(unitId, CUnit::LOS_INLOS);
	// -1 stands both for an id without a unit and for a unit out of sight, so an AI can't use the
	// answer to find out whether a hidden unit exists.
	return (unit != nullptr) ? unit->team : -1;
}

int CAICallback::GetUnitAllyTeam(int unitId) const
{
	const CUnit* unit = GetInSensorRangeUnit(unitId, CUnit::LOS_INLOS);
	return (unit != nullptr) ? unit->allyteam : -1;
}

float CAICallback::GetUnitHealth(int unitId) const
{
	const CUnit* unit = GetInSensorRangeUnit(unitId, CUnit::LOS_INLOS);
	// Current and maximum health are both passed through DecoyScaled with the same ratio function.
	// Change the two together, or an enemy with a decoy would show a health that doesn't fit its
	// maximum.
	return (unit != nullptr) ? vis::DecoyScaled(*unit, GetMyAllyTeam(), unit->health, vis::DecoyHealthRatio) : -1.0f;
}

float CAICallback::GetUnitMaxHealth(int unitId) const
{
	const CUnit* unit = GetInSensorRangeUnit(unitId, CUnit::LOS_INLOS);
	return (unit != nullptr) ? vis::DecoyScaled(*unit, GetMyAllyTeam(), unit->maxHealth, vis::DecoyHealthRatio) : -1.0f;
}

float CAICallback::GetUnitPower(int unitId) const
{
	const CUnit* unit = GetInSensorRangeUnit(unitId, CUnit::LOS_INLOS);
	return (unit != nullptr) ? vis::DecoyScaled(*unit, GetMyAllyTeam(), unit->power, vis::DecoyPowerRatio) : -1.0f;
}

float CAICallback::GetUnitExperience(int unitId) const
{
	const CUnit* unit = GetInSensorRangeUnit(unitId, CUnit::LOS_INLOS);
	return (unit != nullptr) ? unit->experience : -1.0f;
}

float CAICallback::GetUnitMaxRange(int unitId) const
{
	const CUnit* unit = GetInSensorRangeUnit(unitId, CUnit::LOS_INLOS);
	if (unit == nullptr)
		return -1.0f;
	// Where a decoy is shown, its weapon range replaces the unit's own, as the true range would
	// give the disguise away.
	const UnitDef* decoy = vis::ShownDecoy(*unit, GetMyAllyTeam());
	return (decoy != nullptr) ? decoy->maxWeaponRange : unit->maxRange;
}

const UnitDef* CAICallback::GetUnitDef(int unitId) const
{
	// The shared sensor check can't be used here: it accepts any bit of a mask, while a typed
	// radar contact needs two bits at once.
	AssertAICallbackThread();
	const CUnit* unit = vis::ExistingUnit(unitId);
	if (unit == nullptr)
		return nullptr;
	const int aiAllyTeam = GetMyAllyTeam();
	if (vis::IsUnitSideAllied(*unit, aiAllyTeam))
		return unit->unitDef;
	const uint8_t status = unit->losStatus[aiAllyTeam];
	// Typed means that LOS_PREVLOS and LOS_CONTRADAR are both set, hence the comparison with the
	// full pair. A unit with only one of them, and not in sight now, has no definition to show.
	const bool typed =
	    (status & (CUnit::LOS_PREVLOS | CUnit::LOS_CONTRADAR)) == (CUnit::LOS_PREVLOS | CUnit::LOS_CONTRADAR);
	if ((status & CUnit::LOS_INLOS) == 0 && !typed)
		return nullptr;
	// Only units that are not allied get this far, so an ally's true definition was already
	// returned above.
	return (unit->unitDef->decoyDef != nullptr) ? unit->unitDef->decoyDef : unit->unitDef;
}

float3 CAICallback::GetUnitPos(int unitId) const
{
	const CUnit* unit = GetInSensorRangeUnit(unitId, CUnit::LOS_INLOS | CUnit::LOS_INRADAR);
	if (unit == nullptr)
		return {};
	// The error vector is added for every unit that passes the check; how large it is for this
	// ally team is left to the unit.
	return float3(unit->midPos) + unit->GetErrorVector(GetMyAllyTeam());
}

float3 CAICallback::GetUnitVelocity(int unitId) const
{
	const CUnit* unit = GetInSensorRangeUnit(unitId, CUnit::LOS_INLOS | CUnit::LOS_INRADAR);
	// Radar contact is enough for the velocity, and unlike the position it is given without an
	// error term. An unseen unit reports zero, just like one that stands still.
	return (unit != nullptr) ? float3(unit->speed.x, unit->speed.y, unit->speed.z) : float3();
}

bool CAICallback::IsUnitNeutral(int unitId) const
{
	const CUnit* unit = GetInSensorRangeUnit(unitId, CUnit::LOS_INLOS | CUnit::LOS_INRADAR);
	return unit != nullptr && unit->neutral;
}

bool CAICallback::IsUnitCloaked(int unitId) const
{
	const CUnit* unit = GetInSensorRangeUnit(unitId, CUnit::LOS_INLOS);
	// False also means "not in sight" here and in the yes-or-no queries that follow, so it doesn't
	// prove that the unit lacks the state.
	return unit != nullptr && unit->isCloaked;
}

bool CAICallback::IsUnitParalyzed(int unitId) const
{
	const CUnit* unit = GetInSensorRangeUnit(unitId, CUnit::LOS_INLOS);
	return unit != nullptr && unit->stunned;
}

bool CAICallback::IsUnitActivated(int unitId) const
{
	const CUnit* unit = GetInSensorRangeUnit(unitId, CUnit::LOS_INLOS);
	return unit != nullptr && unit->activated;
}

bool CAICallback::UnitBeingBuilt(int unitId) const
{
	const CUnit* unit = GetInSensorRangeUnit(unitId, CUnit::LOS_INLOS);
	return unit != nullptr && unit->beingBuilt;
}

int CAICallback::GetBuildingFacing(int unitId) const
{
	const CUnit* unit = GetInSensorRangeUnit(unitId, CUnit::LOS_INLOS);
	return (unit != nullptr) ? unit->buildFacing : -1;
}

int CAICallback::GetEnemyUnits(int* unitIds, int maxUnits) const
{
	// The four lists differ only in the filter passed on; counting and writing are left to
	// ListActiveUnits.
	return vis::ListActiveUnits(unitIds, maxUnits, GetMyAllyTeam(), vis::IsEnemyAndInLos);
}

int CAICallback::GetEnemyUnitsInRadarAndLos(int* unitIds, int maxUnits) const
{
	return vis::ListActiveUnits(unitIds, maxUnits, GetMyAllyTeam(), vis::IsEnemyAndInLosOrRadar);
}

int CAICallback::GetFriendlyUnits(int* unitIds, int maxUnits) const
{
	return vis::ListActiveUnits(unitIds, maxUnits, GetMyAllyTeam(), vis::IsFriendly);
}

int CAICallback::GetNeutralUnits(int* unitIds, int maxUnits) const
{
	return vis::ListActiveUnits(unitIds, maxUnits, GetMyAllyTeam(), vis::IsNeutralAndInLosOrRadar);
}

float CAICallback::GetMetal() const
{
	// The resource queries read the AI's own team, so they need no sight check.
	return teamHandler.Team(team)->res.metal;
}
float CAICallback::GetEnergy() const
{
	return teamHandler.Team(team)->res.energy;
}
float CAICallback::GetMetalIncome() const
{
	return teamHandler.Team(team)->resPrevIncome.metal;
}
float CAICallback::GetEnergyIncome() const
{
	return teamHandler.Team(team)->resPrevIncome.energy;
}
float CAICallback::GetMetalUsage() const
{
	return teamHandler.Team(team)->resPrevExpense.metal;
}
float CAICallback::GetEnergyUsage() const
{
	return teamHandler.Team(team)->resPrevExpense.energy;
}
float CAICallback::GetMetalStorage() const
{
	return teamHandler.Team(team)->resStorage.metal;
}
float CAICallback::GetEnergyStorage() const
{
	return teamHandler.Team(team)->resStorage.energy;
}

int CAICallback::GiveOrder(int unitId, const Command* command) const
{
	AssertAICallbackThread();
	// The id is checked against the table size before GetUnit is called with it. The order of the
	// checks also decides the code returned: a foreign unit with a NaN parameter gives -4, not -5.
	if (command == nullptr || unitId < 0 || unitId >= unitHandler->MaxUnits())
		return -1;
	if (!ordersAccepted)
		return -2;
	const CUnit* unit = unitHandler->GetUnit(unitId);
	if (unit == nullptr)
		return -3;
	// every client would apply the order: a NaN or infinity must not leave this machine
	std::vector<float> params(command->GetNumParams());
	for (unsigned i = 0; i < params.size(); ++i) {
		params[i] = command->GetParam(i);
		if (!std::isfinite(params[i]))
			return -4;
	}
	if (unit->team != team)
		return -5;
	// Without a client connection an order that passed the checks still counts as accepted.
	if (clientNet == nullptr)
		return 0;
	skirmishAIHandler.SendOrder(CBaseNetProtocol::Get().SendAICommand(
	    static_cast<uint8_t>(gu->myPlayerNum), skirmishAIHandler.currentAIId, static_cast<uint8_t>(team),
	    static_cast<int16_t>(unitId), command->GetID(), command->GetAiCommandID(), command->GetTimeOut(),
	    command->GetOpts(), static_cast<uint32_t>(params.size()), params.data()));
	return 0;
}

bool CAICallback::SendResources(float metal, float energy, int toTeam) const
{
	AssertAICallbackThread();
	// The team id must be known to be valid before it is used to look up the team for the test on
	// dead teams.
	if (toTeam < 0 || toTeam == team || !teamHandler.ValidTeam(toTeam))
		return false;
	const CTeam* from = teamHandler.Team(team);
	if (from->isDead || teamHandler.Team(toTeam)->isDead)
		return false;
	// This has to come before the limits below, which would turn an infinite request into
	// everything the team holds.
	if (!std::isfinite(metal) || !std::isfinite(energy))
		return false;
	// With 300 metal in store, a request for 500 sends 300 and one for -20 sends 0.
	const float sentMetal = std::max(0.0f, std::min(metal, from->res.metal));
	const float sentEnergy = std::max(0.0f, std::min(energy, from->res.energy));
	if (clientNet != nullptr) {
		skirmishAIHandler.SendOrder(CBaseNetProtocol::Get().SendAIShare(
		    static_cast<uint8_t>(gu->myPlayerNum), skirmishAIHandler.currentAIId, static_cast<uint8_t>(team),
		    static_cast<uint8_t>(toTeam), sentMetal, sentEnergy, {}));
	}
	return true;
}
