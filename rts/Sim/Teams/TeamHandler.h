// Every team and ally team of the running game: built from the game setup with
// the gaia team last, stepped each frame (overflow hand-off, slow updates every
// 30 frames), keeping the per-team unit limits consistent, and answering the
// team and alliance queries of the whole simulation. One instance,
// `teamHandler`. Synced; main thread only.
#pragma once

#include "Records/Setup/AllyTeam.h"
#include "Sim/Teams/Team.h"
#include "Sim/World/GlobalSynced.h"
#include "System/creg/Creg.h"

#include <vector>

class CGameSetup;

class CTeamHandler {
public:
	CR_DECLARE_STRUCT(CTeamHandler)

	/// The unit budget of all teams together.
	static constexpr int MaxUnitBudget = 32000;

	/// Empties both lists; both gaia ids become -1.
	void ResetState();
	/// Builds teams and ally teams from the setup, with the gaia team when the game uses it.
	/// Throws content_error for more than 255 teams or ally teams.
	void LoadFromSetup(const CGameSetup* setup);
	/// Fills missing or off-map start positions when they are chosen in game.
	void SetDefaultStartPositions(const CGameSetup* setup);

	/// The overflow hand-off every frame, and every 30 frames the period change and the
	/// slow update of all teams, in index order.
	void GameFrame(int frameNum);
	void HandleFrameExcess();

	int GetNumTeamsInAllyTeam(unsigned allyTeam, bool countDead) const;
	void UpdateTeamUnitLimitsPreSpawn(int liveTeamNum);
	void UpdateTeamUnitLimitsOnDeath(int deadTeamNum);
	/// Moves `amount` of the donor's limit; false, changing nothing, when it is negative,
	/// above the donor's limit or would leave the donor less than its unit count.
	bool TransferTeamMaxUnits(CTeam* from, CTeam* to, int amount);

	// Queries: callers validate numbers with ValidTeam and ValidAllyTeam first.

	CTeam* Team(int teamNum) { return &teams[teamNum]; }
	const CTeam* Team(int teamNum) const { return &teams[teamNum]; }
	const AllyTeam* GetAllyTeam(int allyTeamNum) const { return &allyTeams[allyTeamNum]; }
	int AllyTeamOf(int teamNum) const { return teams[teamNum].teamAllyteam; }
	/// One-way: whether ally team a treats ally team b as an ally.
	bool IsAlly(int a, int b) const { return allyTeams[a].allies[b]; }
	bool TeamsAllied(int teamA, int teamB) const { return IsAlly(AllyTeamOf(teamA), AllyTeamOf(teamB)); }
	void SetAllied(int a, int b, bool allied)
	{
		allyTeams[a].allies[b] = allied;
		gs->NoteSearchedWrite();
	}

	int TeamCount() const { return static_cast<int>(teams.size()); }
	int AllyTeamCount() const { return static_cast<int>(allyTeams.size()); }
	bool ValidTeam(int teamNum) const { return teamNum >= 0 && teamNum < TeamCount(); }
	bool ValidAllyTeam(int allyTeamNum) const { return allyTeamNum >= 0 && allyTeamNum < AllyTeamCount(); }

	int GaiaTeamID() const { return gaiaTeamID; }
	int GaiaAllyTeamID() const { return gaiaAllyTeamID; }

	int gaiaTeamID = -1;
	int gaiaAllyTeamID = -1;
	std::vector<CTeam> teams;
	std::vector<AllyTeam> allyTeams;

private:
	/// min(the setup's per-team limit clamped to [0, 32000], 32000 / count).
	static uint32_t LimitPerTeam(const CGameSetup* setup, int teamCount);
};

extern CTeamHandler teamHandler;
