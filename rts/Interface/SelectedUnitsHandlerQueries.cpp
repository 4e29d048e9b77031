// The command menu's questions to the selection: the commands it offers, the
// default command under the cursor and the remembered menu page.
#include "Interface/SelectedUnitsHandler.h"

#include "Interface/UI/TooltipTexts.h"
#include "LuaHosting/EventHandler.h"
#include "Sim/Features/Feature.h"
#include "Sim/Teams/Team.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitToolTipMap.h"

#include <algorithm>
#include <map>
#include <string>

namespace {
// A kamikaze unit counts without any weapon; otherwise both the attack flag and a definition in
// the first weapon slot are needed.
bool AttackCapable(const UnitDef* d)
{
	return d->canKamikaze || (d->canAttack && d->weapons[0].def != nullptr);
}

/// 1 when n wins over l, -1 when l wins, 0 for a tie.
int Prefer(bool n, bool l)
{
	return (n == l) ? 0 : (n ? 1 : -1);
}

// Strictly faster, so between equally fast units the current leader stays.
bool Faster(const UnitDef* n, const UnitDef* l)
{
	return n->speed > l->speed;
}

// Being able to reclaim outweighs speed, which decides when both or neither can.
bool ReclaimRule(const UnitDef* n, const UnitDef* l)
{
	if (const int p = Prefer(n->canReclaim, l->canReclaim); p != 0)
		return p > 0;
	return Faster(n, l);
}

/// Whether the candidate's definition n replaces the leader's l for a right click on the target.
bool Beats(const UnitDef* n, const UnitDef* l, const CUnit* targetUnit, bool targetIsEnemy,
           const CFeature* targetFeature)
{
	if (targetUnit != nullptr && targetIsEnemy) {
		if (const int p = Prefer(AttackCapable(n), AttackCapable(l)); p != 0)
			return p > 0;
		// Here both can attack or neither can. Speed decides against a target that can attack;
		// against any other the ability to reclaim comes first.
		if (targetUnit->unitDef != nullptr && AttackCapable(targetUnit->unitDef))
			return Faster(n, l);
		return ReclaimRule(n, l);
	}
	if (targetUnit != nullptr) {
		// The ability to repair matters only for a damaged target; at full health the choice
		// starts with transport room.
		if (targetUnit->health < targetUnit->maxHealth) {
			if (const int p = Prefer(n->canRepair, l->canRepair); p != 0)
				return p > 0;
		}
		if (const int p = Prefer(n->transportCapacity > 0, l->transportCapacity > 0); p != 0)
			return p > 0;
		if (const int p = Prefer(n->canGuard, l->canGuard); p != 0)
			return p > 0;
		return Faster(n, l);
	}
	if (targetFeature != nullptr) {
		if (targetFeature->udef != nullptr) {
			if (const int p = Prefer(n->canResurrect, l->canResurrect); p != 0)
				return p > 0;
		}
		return ReclaimRule(n, l);
	}
	return Faster(n, l);
}

// Kept from one question to the next, as the cursor keeps pointing at it.
bool targetIsEnemy = false;
} // namespace

// Works in two steps: states first records for each command id whether it is still to be offered,
// then the descriptions are copied out once per id. Two units that both offer id 10 therefore
// yield one entry, taken from the unit that comes first.
SAvailableCommands CSelectedUnitsHandler::GetAvailableCommands()
{
	possibleCommandsChanged = false;
	SAvailableCommands out;
	std::map<int, int> states;
	std::vector<const CCommandAI*> ais;
	for (const int id : selectedUnits) {
		const CUnit* unit = UnitOf(id);
		if (unit != nullptr && unit->commandAI != nullptr)
			ais.push_back(unit->commandAI);
	}
	const bool several = selectedUnits.size() > 1;
	for (const CCommandAI* ai : ais) {
		for (const SCommandDescription* d : ai->GetPossibleCommands())
			states[d->id] = (d->showUnique && several) ? 0 : 1;
		out.commandPage = std::min(out.commandPage, static_cast<int>(ai->lastSelectedCommandPage));
	}
	// build options (negative ids) in one pass, the other commands in the other
	for (const bool buildOptions : {buildIconsFirst, !buildIconsFirst}) {
		for (const CCommandAI* ai : ais) {
			for (const SCommandDescription* d : ai->GetPossibleCommands()) {
				if ((d->id < 0) != buildOptions)
					continue;
				int& state = states[d->id];
				if (state <= 0)
					continue;
				out.commands.push_back(*d);
				state = 0;
			}
		}
	}
	return out;
}

// Picks a leader by letting each usable unit challenge the best so far, then asks the leader's
// command AI. Units of the same definition would tie, so Beats is not called for them.
int CSelectedUnitsHandler::GetDefaultCmd(const CUnit* unit, const CFeature* feature)
{
	if (selectedUnits.empty())
		return CMD_STOP;
	if (unit != nullptr) {
		// A unit is an enemy unless both ally teams are valid and allied, so an invalid ally team
		// on either side means enemy.
		targetIsEnemy = !(teamHandler.ValidAllyTeam(gu->myAllyTeam) && teamHandler.ValidAllyTeam(unit->allyteam) &&
		                  teamHandler.IsAlly(gu->myAllyTeam, unit->allyteam));
	}
	const CUnit* leader = nullptr;
	for (const int id : selectedUnits) {
		const CUnit* candidate = UnitOf(id);
		if (candidate == nullptr || candidate->unitDef == nullptr || candidate->commandAI == nullptr)
			continue;
		if (leader == nullptr) {
			leader = candidate;
			continue;
		}
		if (candidate->unitDef != leader->unitDef &&
		    Beats(candidate->unitDef, leader->unitDef, unit, targetIsEnemy, feature))
			leader = candidate;
	}
	if (leader == nullptr)
		return CMD_STOP;
	const int cmd = leader->commandAI->GetDefaultCmd(unit, feature, gu->myAllyTeam);
	return eventHandler.DefaultCommand(unit, feature, cmd);
}

std::string CSelectedUnitsHandler::GetTooltip()
{
	if (selectedUnits.empty())
		return {};
	auto controllerName = [](int team) -> std::string {
		if (!teamHandler.ValidTeam(team))
			return {};
		CTeam* t = teamHandler.Team(team);
		t->UpdateControllerName();
		return t->controllerName;
	};
	const CUnit* first = UnitOf(*selectedUnits.begin());
	std::string text;
	if (first != nullptr && first->unitDef != nullptr && first->unitDef->showPlayerName)
		text = controllerName(first->team);
	else if (first != nullptr)
		text = unitToolTipMap.Get(first->id);
	// A non-empty text from the event handler replaces the whole tooltip, statistics and team line
	// included.
	if (std::string custom = eventHandler.WorldTooltip(nullptr, nullptr, nullptr); !custom.empty())
		return custom;

	SUnitStats stats;
	int team = -1;
	bool severalTeams = false;
	for (const int id : selectedUnits) {
		const CUnit* unit = UnitOf(id);
		if (unit == nullptr)
			continue;
		stats.AddUnit(unit, false);
		// team holds the previous unit's team, or -1 before the first. Teams 2, 2, 5 set the flag
		// at the third unit, and it stays set.
		severalTeams = severalTeams || (team != -1 && unit->team != team);
		team = unit->team;
	}
	text += TooltipTexts::MakeUnitStatsString(stats);
	text += "\n\xff\xff\xff\xff";
	text += severalTeams ? std::string("(Multiple teams)") : controllerName(team);
	return text;
}

// Stores the page in the command AI of each selected unit, from where GetAvailableCommands reads
// it back.
void CSelectedUnitsHandler::SetCommandPage(int page)
{
	for (const int id : selectedUnits) {
		if (CUnit* unit = UnitOf(id); unit != nullptr && unit->commandAI != nullptr)
			unit->commandAI->lastSelectedCommandPage = page;
	}
}
