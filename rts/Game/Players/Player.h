// One player at run time: the start script's record plus activity, ping,
// statistics, rules parameters, the teams it may command and its direct unit
// control. Held by the player table at a fixed address (units and the
// controller refer to it). Main thread only; the team fields are synced.
#pragma once

#include "Game/Players/FPSUnitController.h"
#include "Records/Setup/PlayerBase.h"
#include "Records/Setup/PlayerStatistics.h"
#include "LuaHosting/LuaRulesParams.h"
#include "System/HashSet.h"
#include "System/SyncedHash.h"

class CPlayer : public PlayerBase {
	CR_DECLARE_DERIVED(CPlayer)

	/// The team number that stands for every team in `controlledTeams`.
	static constexpr int AllTeams = -2;

	CPlayer();
	~CPlayer() override = default;
	/// Copies every field; the copy's controller still names the original's player until
	/// the holder re-points it.
	CPlayer(const CPlayer&) = default;
	CPlayer& operator=(const CPlayer&) = default;

	/// Recomputes the teams this player may command from the god mode and its team.
	void SetControlledTeams();
	/// SetControlledTeams for every player of the table, in table order.
	static void UpdateControlledTeams();

	void StartSpectating();
	/// The team must exist; callers check.
	void JoinTeam(int newTeam);
	void GameFrame(int frameNum);

	/// Takes direct control of the first unit of the player's network selection, or gives
	/// up control when it already has a unit.
	void StartControllingUnit();
	/// Unlinks the controlled unit, if any.
	void StopControllingUnit();

	bool IsLocal() const;
	bool IsControllingUnit() const { return fpsController.controlledUnit != nullptr; }
	bool CanControlTeam(int teamID) const
	{
		return controlledTeams.count(teamID) != 0 || controlledTeams.count(AllTeams) != 0;
	}

	bool active = false;
	int playerNum = -1;
	int ping = 0;
	PlayerStatistics currentStats;
	FPSUnitController fpsController;
	LuaRulesParams::Params modParams;
	emilib::HashSet<int, tarnel::synced_hash<int>> controlledTeams;
};
