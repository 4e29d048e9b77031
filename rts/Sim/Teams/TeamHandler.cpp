#include "Sim/Teams/TeamHandler.h"

#include "Records/Setup/GameSetup.h"
#include "LuaHosting/EventHandler.h"
#include "Records/GlobalConstants.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Exceptions.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>

CR_BIND(CTeamHandler)
CR_REG_METADATA(CTeamHandler,
                (CR_MEMBER(gaiaTeamID), CR_MEMBER(gaiaAllyTeamID), CR_MEMBER(teams), CR_MEMBER(allyTeams)))

CTeamHandler teamHandler;

namespace {
/// Limits are unsigned 32-bit; a product or sum beyond that saturates instead of wrapping.
uint32_t SaturatedLimit(uint64_t v)
{
	return static_cast<uint32_t>(std::min<uint64_t>(v, UINT32_MAX));
}

/// The setup's per-team limit inside [0, 32000]; 32000 without a setup.
int SetupMaxUnitsPerTeam(const CGameSetup* setup)
{
	if (setup == nullptr)
		return CTeamHandler::MaxUnitBudget;
	return std::clamp(setup->maxUnitsPerTeam, 0, CTeamHandler::MaxUnitBudget);
}
} // namespace

uint32_t CTeamHandler::LimitPerTeam(const CGameSetup* setup, int teamCount)
{
	const int share = (teamCount > 0) ? MaxUnitBudget / teamCount : MaxUnitBudget;
	return static_cast<uint32_t>(std::min(SetupMaxUnitsPerTeam(setup), share));
}

void CTeamHandler::ResetState()
{
	teams.clear();
	allyTeams.clear();
	gaiaTeamID = -1;
	gaiaAllyTeamID = -1;
}

void CTeamHandler::LoadFromSetup(const CGameSetup* setup)
{
	const std::vector<TeamBase>& teamData = setup->teamStartingData;
	const std::vector<AllyTeam>& allyData = setup->allyStartingData;
	// Team and ally-team numbers travel as single bytes, with gaia after the last team.
	if (teamData.size() > size_t(MAX_TEAMS))
		throw content_error("game setup: " + std::to_string(teamData.size()) + " teams, at most " +
		                    std::to_string(MAX_TEAMS) + " are supported; remove some TEAM sections");
	if (allyData.size() > size_t(MAX_TEAMS))
		throw content_error("game setup: " + std::to_string(allyData.size()) + " ally teams, at most " +
		                    std::to_string(MAX_TEAMS) + " are supported; remove some ALLYTEAM sections");
	for (size_t j = 0; j < teamData.size(); ++j) {
		const int allyTeam = teamData[j].teamAllyteam;
		if (allyTeam < 0 || static_cast<size_t>(allyTeam) >= allyData.size())
			throw content_error("game setup: team " + std::to_string(j) + " belongs to ally team " +
			                    std::to_string(allyTeam) + ", which does not exist");
	}

	const bool useGaia = gs->useLuaGaia;
	const int numTeams = static_cast<int>(teamData.size());

	// A load without a reset before it must not keep a former game's teams.
	ResetState();
	teams.reserve(teamData.size() + 1);
	teams.resize(teamData.size());
	allyTeams = allyData;
	// Every query indexes `allies` by ally-team number: keep one bit per ally team.
	for (AllyTeam& at : allyTeams)
		at.allies.resize(allyTeams.size(), false);

	const uint32_t limit = (numTeams > 0) ? LimitPerTeam(setup, numTeams + (useGaia ? 1 : 0)) : 0;
	for (int j = 0; j < numTeams; ++j) {
		CTeam& team = teams[j];
		static_cast<TeamBase&>(team) = teamData[j];
		team.teamNum = j;
		team.maxUnits = limit;
	}

	if (!useGaia)
		return;

	gaiaTeamID = numTeams;
	gaiaAllyTeamID = static_cast<int>(allyTeams.size());

	CTeam& gaia = teams.emplace_back();
	gaia.teamNum = gaiaTeamID;
	std::fill(std::begin(gaia.color), std::end(gaia.color), uint8_t(255));
	gaia.gaia = true;
	gaia.startPos = float3();
	gaia.teamAllyteam = gaiaAllyTeamID;
	// Whatever the other teams do not use; with no other team, the whole budget.
	gaia.maxUnits = static_cast<uint32_t>(MaxUnitBudget - static_cast<int32_t>(limit) * numTeams);

	for (AllyTeam& at : allyTeams)
		at.allies.push_back(false);

	AllyTeam& gaiaAllyTeam = allyTeams.emplace_back();
	gaiaAllyTeam.allies.assign(allyTeams.size(), false);
	gaiaAllyTeam.allies[gaiaAllyTeamID] = true;
}

void CTeamHandler::SetDefaultStartPositions(const CGameSetup* setup)
{
	// Only when players choose their start positions in game.
	if (setup == nullptr || setup->startPosType != 2)
		return;
	const float3 eps(0.0001f, 0.0001f, 0.0001f);
	for (CTeam& team : teams) {
		if (team.teamNum == gaiaTeamID)
			continue;
		if (team.startPos.equals(ZeroVector, eps) || !team.startPos.IsInBounds())
			team.SetDefaultStartPos();
	}
}

void CTeamHandler::GameFrame(int frameNum)
{
	HandleFrameExcess();
	if ((frameNum % 30) != 0)
		return;
	// All periods close before any slow update reads them.
	for (CTeam& team : teams)
		team.ResetResourceState();
	for (CTeam& team : teams)
		team.SlowUpdate();
}

void CTeamHandler::HandleFrameExcess()
{
	std::map<int, SResourcePack> excess;
	for (const CTeam& team : teams)
		excess[team.teamNum] = team.resExcessThisFrame;

	// A handler that answers true has taken the overflow: it is dropped.
	if (!eventHandler.ResourceExcess(excess)) {
		for (CTeam& team : teams)
			team.resDelayedShare += team.resExcessThisFrame;
	}
	for (CTeam& team : teams)
		team.resExcessThisFrame = {};
}

int CTeamHandler::GetNumTeamsInAllyTeam(unsigned allyTeam, bool countDead) const
{
	int count = 0;
	for (const CTeam& team : teams) {
		if (team.teamAllyteam == static_cast<int>(allyTeam) && (countDead || !team.isDead))
			++count;
	}
	return count;
}

void CTeamHandler::UpdateTeamUnitLimitsPreSpawn(int liveTeamNum)
{
	if (liveTeamNum == gaiaTeamID)
		return;
	CTeam& live = teams[liveTeamNum];
	const uint32_t n = static_cast<uint32_t>(GetNumTeamsInAllyTeam(live.teamAllyteam, false));

	if (n == 0) {
		live.maxUnits = LimitPerTeam(gameSetup, TeamCount());
		return;
	}
	for (CTeam& team : teams) {
		if (team.teamNum == liveTeamNum || team.isDead || team.teamAllyteam != live.teamAllyteam)
			continue;
		team.maxUnits = SaturatedLimit(uint64_t(n) * team.maxUnits / (n + 1));
		live.maxUnits = team.maxUnits;
	}
}

void CTeamHandler::UpdateTeamUnitLimitsOnDeath(int deadTeamNum)
{
	if (deadTeamNum == gaiaTeamID)
		return;
	CTeam& dead = teams[deadTeamNum];
	const uint32_t n = static_cast<uint32_t>(GetNumTeamsInAllyTeam(dead.teamAllyteam, false));

	// The last living team of its ally team: nobody inherits its limit.
	if (n <= 1) {
		dead.maxUnits = 0;
		return;
	}
	if (dead.maxUnits == 0)
		return;
	for (CTeam& team : teams) {
		if (team.teamNum == deadTeamNum || team.isDead || team.teamAllyteam != dead.teamAllyteam)
			continue;
		team.maxUnits = SaturatedLimit(uint64_t(n) * team.maxUnits / (n - 1));
	}
	dead.maxUnits = 0;
}

bool CTeamHandler::TransferTeamMaxUnits(CTeam* from, CTeam* to, int amount)
{
	if (amount < 0)
		return false;
	const uint32_t a = static_cast<uint32_t>(amount);
	// The donor must keep room for the units it has.
	if (from->maxUnits < a || from->maxUnits - a < from->numUnits)
		return false;
	from->maxUnits -= a;
	to->maxUnits = SaturatedLimit(uint64_t(to->maxUnits) + a);
	return true;
}
