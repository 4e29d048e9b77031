/*
 * Rates how far each team has lost its human control, then derives a brightened or darkened copy
 * of the team colours from that rating. Update stores the strengths and the highlight flag, Enable
 * turns them into the pulsed colours, and TeamColor serves those until Disable drops them. All
 * state is static and indexed by team number, so Enable has an effect only after an Update that
 * set highlight.
 */
#include "Rendering/TeamHighlight.h"

#include "ExternalAI/SkirmishAIHandler.h"
#include "Sim/Teams/Team.h"
#include "Sim/Teams/TeamHandler.h"

#include <algorithm>
#include <climits>

void CTeamHighlight::Update(int frameNum, const std::vector<STeamHighlightPlayer>& players,
                            const STeamHighlightViewer& viewer, int mode, int networkTimeoutSecs)
{
	if (frameNum % 30 != 0)
		return;
	// Mode 1 is off for full-view spectators, mode 2 works for them too, and other values switch
	// highlighting off.
	if ((mode == 1 && viewer.spectatingFullView) || (mode != 1 && mode != 2)) {
		highlight = false;
		return;
	}
	const int numTeams = teamHandler.TeamCount();
	if (numTeams <= 0) {
		highlight = false;
		return;
	}
	strengths.resize(static_cast<std::size_t>(numTeams), 0.0f);

	// The extra second keeps the divisor positive for a timeout of 0. With 120 seconds it is
	// 121000 ms, so a best ping of 12100 gives strength 0.1.
	const int timeoutMs = networkTimeoutSecs * 1000 + 1000;
	bool any = false;
	for (int t = 0; t < numTeams; ++t) {
		const CTeam* team = teamHandler.Team(t);
		if (team->gaia || team->isDead || team->numUnits == 0)
			continue;
		if (!skirmishAIHandler.GetSkirmishAIsInTeam(t, -1).empty())
			continue;
		if (!viewer.spectatingFullView &&
		    (!teamHandler.ValidAllyTeam(viewer.allyTeam) || !teamHandler.IsAlly(viewer.allyTeam, team->teamAllyteam)))
			continue;

		float& strength = strengths[static_cast<std::size_t>(t)];
		if (players.empty()) {
			strength = 1.0f;
			any = true;
			continue;
		}
		bool counted = false;
		int bestPing = INT_MAX;
		for (const STeamHighlightPlayer& p : players) {
			if (!p.active || p.spectator || p.team != t)
				continue;
			counted = true;
			// An unmeasured ping still counts the player as present but leaves bestPing alone. If
			// no ping was measured it stays INT_MAX, which gives strength 0 below.
			if (p.ping >= 0)
				bestPing = std::min(bestPing, p.ping);
		}
		if (!counted || team->leader == -1) {
			strength = 1.0f;
			any = true;
		} else if (bestPing > 1000 && bestPing < INT_MAX) {
			strength = static_cast<float>(std::min(bestPing, timeoutMs)) / static_cast<float>(timeoutMs);
			any = true;
		} else {
			strength = 0.0f;
		}
	}
	highlight = any;
}

void CTeamHighlight::Enable(std::uint32_t timeMs)
{
	// a pulse never stacks on another one
	Disable();
	if (!highlight)
		return;

	// A triangle wave that repeats every 256 ms: the phase runs from 0 to 4, and the wave climbs
	// from -1 to 1 at phase 2 and falls back to -1.
	const float phase = static_cast<float>(timeMs & 0xFF) * 4.0f / 255.0f;
	const float wave = (phase > 2.0f) ? 3.0f - phase : phase - 1.0f;
	// The team count may differ from that of the last Update, so neither array is read past its
	// end.
	const int numTeams = std::min(teamHandler.TeamCount(), static_cast<int>(strengths.size()));
	pulsed.resize(static_cast<std::size_t>(std::max(numTeams, 0)));
	for (int t = 0; t < numTeams; ++t) {
		const CTeam* team = teamHandler.Team(t);
		Color c = {team->color[0], team->color[1], team->color[2], team->color[3]};
		const float strength = strengths[static_cast<std::size_t>(t)];
		if (strength > 0.0f) {
			// At wave -1 and strength 0.1 the delta is -25: a channel of 200 becomes 175 and one
			// of 10 stops at 0. Alpha is not changed.
			const int delta = static_cast<int>(static_cast<float>(static_cast<int>(wave * 255.0f)) * strength);
			for (int k = 0; k < 3; ++k)
				c[k] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(c[k]) + delta, 0, 255));
		}
		pulsed[static_cast<std::size_t>(t)] = c;
	}
	pulsing = true;
}

void CTeamHighlight::Disable()
{
	pulsing = false;
	pulsed.clear();
}

CTeamHighlight::Color CTeamHighlight::TeamColor(int team)
{
	// Teams beyond the pulsed array fall through to their own colour, and invalid team numbers get
	// opaque white.
	if (pulsing && team >= 0 && static_cast<std::size_t>(team) < pulsed.size())
		return pulsed[static_cast<std::size_t>(team)];
	if (!teamHandler.ValidTeam(team))
		return {255, 255, 255, 255};
	const CTeam* t = teamHandler.Team(team);
	return {t->color[0], t->color[1], t->color[2], t->color[3]};
}

float CTeamHighlight::Strength(int team)
{
	return (team >= 0 && static_cast<std::size_t>(team) < strengths.size()) ? strengths[static_cast<std::size_t>(team)]
	                                                                        : 0.0f;
}

// With highlight cleared, Enable does nothing until an Update finds a team to highlight again.
void CTeamHighlight::Reset()
{
	Disable();
	strengths.clear();
	highlight = false;
}
