// The rules by which an AI sees units: which exist, which are allied from
// either side (alliances may be one-sided), what an enemy's decoy shows, and the
// unit lists with their counting rule. Shared by the AI's own and its cheating
// view. Reads the simulation only; main thread or game-load thread. Unsynced.
#pragma once

#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitHandler.h"

#include <cstdint>

namespace AIUnitVisibility {
constexpr int MaxListCount = 32000;

inline const CUnit* ExistingUnit(int unitId)
{
	if (unitId < 0 || unitId >= unitHandler->MaxUnits())
		return nullptr;
	return unitHandler->GetUnit(unitId);
}

/// The unit's ally team (that of its team) counts the AI's ally team as an ally.
inline bool IsUnitSideAllied(const CUnit& unit, int aiAllyTeam)
{
	return teamHandler.IsAlly(teamHandler.AllyTeamOf(unit.team), aiAllyTeam);
}
/// The AI's ally team counts the unit's as an ally.
inline bool IsAISideAllied(const CUnit& unit, int aiAllyTeam)
{
	return teamHandler.IsAlly(aiAllyTeam, unit.allyteam);
}
inline bool IsInLos(const CUnit& unit, int aiAllyTeam)
{
	return (unit.losStatus[aiAllyTeam] & CUnit::LOS_INLOS) != 0;
}
inline bool IsInLosOrRadar(const CUnit& unit, int aiAllyTeam)
{
	return (unit.losStatus[aiAllyTeam] & (CUnit::LOS_INLOS | CUnit::LOS_INRADAR)) != 0;
}

/// The decoy an enemy in line of sight shows in place of its definition; null when none.
inline const UnitDef* ShownDecoy(const CUnit& unit, int aiAllyTeam)
{
	if (IsUnitSideAllied(unit, aiAllyTeam) || !IsInLos(unit, aiAllyTeam))
		return nullptr;
	return unit.unitDef->decoyDef;
}

/// Decoy over real value; a real value of 0 counts as 1, so that a careless definition shows a
/// finite number rather than infinity or NaN.
inline float DecoyRatio(float decoyValue, float realValue)
{
	return decoyValue / ((realValue != 0.0f) ? realValue : 1.0f);
}
inline float DecoyHealthRatio(const UnitDef& decoy, const UnitDef& real)
{
	return DecoyRatio(decoy.health, real.health);
}
inline float DecoyPowerRatio(const UnitDef& decoy, const UnitDef& real)
{
	return DecoyRatio(decoy.power, real.power);
}
/// The value as the AI sees it: scaled by the ratio when the unit shows a decoy.
template <typename Ratio> float DecoyScaled(const CUnit& unit, int aiAllyTeam, float value, Ratio ratio)
{
	const UnitDef* decoy = ShownDecoy(unit, aiAllyTeam);
	return (decoy != nullptr) ? value * ratio(*decoy, *unit.unitDef) : value;
}

inline bool IsFriendly(const CUnit& unit, int aiAllyTeam)
{
	return IsUnitSideAllied(unit, aiAllyTeam) && !unit.neutral;
}
inline bool IsEnemyAndInLos(const CUnit& unit, int aiAllyTeam)
{
	return !IsUnitSideAllied(unit, aiAllyTeam) && !unit.neutral &&
	       (IsAISideAllied(unit, aiAllyTeam) || IsInLos(unit, aiAllyTeam));
}
inline bool IsEnemyAndInLosOrRadar(const CUnit& unit, int aiAllyTeam)
{
	return !IsUnitSideAllied(unit, aiAllyTeam) && !unit.neutral && IsInLosOrRadar(unit, aiAllyTeam);
}
inline bool IsNeutralAndInLosOrRadar(const CUnit& unit, int aiAllyTeam)
{
	return unit.neutral && (IsAISideAllied(unit, aiAllyTeam) || IsInLosOrRadar(unit, aiAllyTeam));
}
inline bool IsEnemy(const CUnit& unit, int aiAllyTeam)
{
	return !IsUnitSideAllied(unit, aiAllyTeam) && !unit.neutral;
}
inline bool IsNeutral(const CUnit& unit, int)
{
	return unit.neutral;
}

/// The candidates passing the predicate, in their order: a negative maximum counts up to
/// MaxListCount without writing; otherwise at most maximum are counted, and written when
/// the array is not null.
template <typename Units, typename Predicate>
int ListUnits(const Units& candidates, int* unitIds, int maxUnits, int aiAllyTeam, Predicate passes)
{
	if (maxUnits < 0)
		unitIds = nullptr;
	const int limit = (maxUnits < 0) ? MaxListCount : maxUnits;
	const int unitLimit = unitHandler->MaxUnits();
	int count = 0;
	for (const CUnit* unit : candidates) {
		if (count >= limit)
			break;
		if (unit->id < 0 || unit->id >= unitLimit || !passes(*unit, aiAllyTeam))
			continue;
		if (unitIds != nullptr)
			unitIds[count] = unit->id;
		++count;
	}
	return count;
}

/// The same over the active units, in list order.
template <typename Predicate> int ListActiveUnits(int* unitIds, int maxUnits, int aiAllyTeam, Predicate passes)
{
	return ListUnits(unitHandler->GetActiveUnits(), unitIds, maxUnits, aiAllyTeam, passes);
}
} // namespace AIUnitVisibility
