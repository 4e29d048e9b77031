/*
 * Moves a player between playing and spectating, works out which teams it may command and links it
 * to a unit it steers directly. Where IsLocal holds, the same calls also update gu, the selection,
 * the map view or the mouse. Unit control is a two-way link, from fpsController to the unit and
 * from the unit back to the player: StartControllingUnit makes it, GameFrame uses it and
 * StopControllingUnit undoes it. StartSpectating and JoinTeam leave controlledTeams alone, so
 * SetControlledTeams has to follow them.
 */
#include "Game/Players/Player.h"

#include "Game/GameView.h"
#include "Game/Players/PlayerHandler.h"
#include "Interface/SelectedUnitsHandler.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Interface/UI/MouseHandler.h"
#include "Game/UnitTracker.h"
#include "LuaHosting/EventHandler.h"
#include "Map/ReadMap.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/CommandAI/NetSelections.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Log/ILog.h"

CR_BIND_DERIVED(CPlayer, PlayerBase)
CR_REG_METADATA(CPlayer, (CR_MEMBER(active), CR_MEMBER(playerNum), CR_IGNORED(ping), CR_MEMBER(currentStats),
                          CR_IGNORED(fpsController), CR_MEMBER(modParams), CR_MEMBER(controlledTeams)))

CPlayer::CPlayer()
{
	fpsController.owner = this;
}

bool CPlayer::IsLocal() const
{
	return playerNum == gu->myPlayerNum;
}

void CPlayer::SetControlledTeams()
{
	controlledTeams.clear();
	controlledTeams.reserve(static_cast<size_t>(teamHandler.TeamCount()));

	const int godMode = gs->godMode;
	if (godMode == 0) {
		if (!spectator)
			controlledTeams.insert(team);
		return;
	}

	// A spectator's team may name no team at all; it then allies with nobody.
	const bool ownTeamValid = teamHandler.ValidTeam(team);
	// Bit 1 of godMode picks the allied teams and bit 2 the others, so 3 picks every team.
	for (int t = 0; t < teamHandler.TeamCount(); ++t) {
		const bool allied = ownTeamValid && teamHandler.IsAlly(teamHandler.AllyTeamOf(team), teamHandler.AllyTeamOf(t));
		if (((godMode & 1) != 0 && allied) || ((godMode & 2) != 0 && !allied))
			controlledTeams.insert(t);
	}
	// Lets CanControlTeam answer yes for any number, even one the loop did not visit.
	if (godMode == 3)
		controlledTeams.insert(AllTeams);
	controlledTeams.insert(team);
}

void CPlayer::UpdateControlledTeams()
{
	for (CPlayer& player : playerHandler.players)
		player.SetControlledTeams();
}

void CPlayer::StartSpectating()
{
	if (spectator)
		return;

	spectator = true;
	if (IsLocal()) {
		// The gu flags are set first because SetViewer below is given spectatingFullView.
		gu->spectating = true;
		gu->spectatingFullView = true;
		gu->spectatingFullSelect = true;
		GameView().UpdateTeams();
		selectedUnitsHandler.ClearSelected();
		if (readMap != nullptr)
			readMap->SetViewer({gu->myAllyTeam, gu->spectatingFullView});
		unitTracker.Disable();
	}
	// Outside the local branch, so every client releases the unit, and before PlayerChanged, so
	// listeners find it already released.
	StopControllingUnit();
	eventHandler.PlayerChanged(playerNum);
}

void CPlayer::JoinTeam(int newTeam)
{
	team = newTeam;
	spectator = false;
	if (IsLocal()) {
		gu->myTeam = newTeam;
		gu->myPlayingTeam = newTeam;
		gu->myAllyTeam = teamHandler.AllyTeamOf(newTeam);
		gu->myPlayingAllyTeam = gu->myAllyTeam;
		gu->spectating = false;
		gu->spectatingFullView = false;
		gu->spectatingFullSelect = false;
		if (readMap != nullptr)
			readMap->SetViewer({gu->myAllyTeam, gu->spectatingFullView});
		GameView().UpdateTeams();
		selectedUnitsHandler.ClearSelected();
		unitTracker.Disable();
	}
	eventHandler.PlayerChanged(playerNum);
}

void CPlayer::GameFrame(int /*frameNum*/)
{
	if (active && IsControllingUnit())
		fpsController.Update();
}

void CPlayer::StartControllingUnit()
{
	// The call toggles: a player with a unit gives it up and takes no other until the next call.
	if (IsControllingUnit()) {
		StopControllingUnit();
		return;
	}

	const std::vector<int>* selection = netSelections.NetSelection(playerNum);
	if (selection == nullptr || selection->empty())
		return;

	const int unitID = selection->front();
	if (unitID < 0 || unitID >= unitHandler->MaxUnits())
		return;
	CUnit* unit = unitHandler->GetUnit(unitID);
	if (unit == nullptr || unit->weapons.empty())
		return;

	if (unit->fpsControlPlayer != nullptr) {
		// The refusal holds on every client; only the asking player's own machine logs it.
		if (IsLocal())
			LOG_L(L_WARNING, "player %d (%s) is already controlling unit %d", unit->fpsControlPlayer->playerNum,
			      unit->fpsControlPlayer->name.c_str(), unit->id);
		return;
	}
	// Asked last, while nothing has changed yet, so a refusal needs no undoing.
	if (!eventHandler.AllowDirectUnitControl(playerNum, unit))
		return;

	unit->SetFpsControlPlayer(this);
	fpsController.SetControlledUnit(unit);
	netSelections.ClearNetSelect(playerNum);

	if (!IsLocal())
		return;
	selectedUnitsHandler.ClearSelected();
	gu->fpsMode = true;
	if (mouse != nullptr) {
		// Remembers the earlier lock, so that StopControllingUnit frees the mouse only if it was
		// locked here.
		mouse->wasLocked = mouse->locked;
		if (!mouse->locked) {
			mouse->locked = true;
			mouse->HideMouse();
		}
	}
	eventHandler.LocalDirectControlChanged(unit, true);
}

void CPlayer::StopControllingUnit()
{
	// Kept in a local because controlledUnit is cleared before LocalDirectControlChanged is given
	// the unit.
	CUnit* unit = fpsController.controlledUnit;
	if (unit == nullptr)
		return;

	// Every client unlinks alike; only the mouse and the camera are this machine's own.
	const bool wasLocalUnit = IsLocal();
	unit->AttackUnit(nullptr, false, false, false);
	unit->SetFpsControlPlayer(nullptr);
	fpsController.SetControlledUnit(nullptr);
	netSelections.ClearNetSelect(playerNum);

	if (!wasLocalUnit)
		return;
	selectedUnitsHandler.ClearSelected();
	gu->fpsMode = false;
	eventHandler.LocalDirectControlChanged(unit, false);
	if (mouse != nullptr && mouse->locked && !mouse->wasLocked) {
		mouse->locked = false;
		mouse->ShowMouse();
	}
}
