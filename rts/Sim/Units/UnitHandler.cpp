#include "Sim/Units/UnitHandler.h"

#include "Sim/Misc/TeamHandler.h"
#include "Sim/Units/Unit.h"

#include <algorithm>

namespace {
std::vector<CUnit*> noUnits;

void EraseSwap(std::vector<CUnit*>& list, CUnit* unit)
{
	const auto it = std::find(list.begin(), list.end(), unit);
	if (it == list.end())
		return;
	*it = list.back();
	list.pop_back();
}
} // namespace

std::vector<CUnit*>& CUnitHandler::GetUnitsByTeamAndDef(int team, int defId)
{
	if (team < 0 || team >= MaxTeams || defId < 0) {
		noUnits.clear();
		return noUnits;
	}
	if (unitsByDefs.size() <= static_cast<size_t>(team))
		unitsByDefs.resize(team + 1);
	std::vector<std::vector<CUnit*>>& byDef = unitsByDefs[team];
	if (byDef.size() <= static_cast<size_t>(defId))
		byDef.resize(defId + 1);
	return byDef[defId];
}

bool CUnitHandler::AddUnit(CUnit* unit)
{
	if (unit->id < 0 || GetUnit(unit->id) != nullptr)
		return false;
	if (units.size() <= static_cast<size_t>(unit->id))
		units.resize(unit->id + 1, nullptr);
	units[unit->id] = unit;
	GetUnitsByTeamAndDef(unit->team, 0).push_back(unit);
	if (teamHandler.ValidTeam(unit->team))
		teamHandler.Team(unit->team)->AddUnit(unit, CTeam::AddBuilt);
	return true;
}

void CUnitHandler::DeleteUnit(CUnit* unit)
{
	if (GetUnit(unit->id) != unit)
		return;
	units[unit->id] = nullptr;
	EraseSwap(GetUnitsByTeamAndDef(unit->team, 0), unit);
	if (teamHandler.ValidTeam(unit->team))
		teamHandler.Team(unit->team)->RemoveUnit(unit, CTeam::RemoveDied);
}

void CUnitHandler::ChangeUnitTeam(CUnit* unit, int oldTeam, int newTeam)
{
	EraseSwap(GetUnitsByTeamAndDef(oldTeam, 0), unit);
	GetUnitsByTeamAndDef(newTeam, 0).push_back(unit);
}
