// The teams' share of a simulation frame: the per-frame overflow hand-off every
// frame and, every 30th frame, the period change and slow update of every team,
// with allies sharing overflow. Measured for a duel, a large team game and the
// largest setup (255 teams in 16 ally teams, plus gaia).
#include "Records/Setup/GameSetup.h"
#include "Map/ReadMap.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/World/GlobalSynced.h"

#include <benchmark/benchmark.h>

namespace {
void LoadTeams(int numTeams, int numAllyTeams, CGameSetup& setup)
{
	setup.maxUnitsPerTeam = 32000;
	setup.teamStartingData.assign(numTeams, TeamBase());
	for (int j = 0; j < numTeams; ++j)
		setup.teamStartingData[j].teamAllyteam = j % numAllyTeams;
	setup.allyStartingData.assign(numAllyTeams, AllyTeam());
	gs->useLuaGaia = true;
	teamHandler.ResetState();
	teamHandler.LoadFromSetup(&setup);
	for (CTeam& team : teamHandler.teams)
		team.resStorage = {1000.0f, 1000.0f};
}

/// Frames 0 to 29: one slow update and thirty overflow hand-offs, with every other team
/// producing above its storage each frame.
void BM_TeamFrames(benchmark::State& state)
{
	CGameSetup setup;
	LoadTeams(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), setup);
	for (auto _ : state) {
		for (int frame = 0; frame < 30; ++frame) {
			gs->frameNum = frame;
			for (size_t t = 0; t < teamHandler.teams.size(); t += 2)
				teamHandler.teams[t].AddResources({40.0f, 60.0f}, true);
			teamHandler.GameFrame(frame);
		}
		// Keeps the history from growing with the iterations.
		for (CTeam& team : teamHandler.teams)
			team.statHistory.resize(1);
	}
	state.SetItemsProcessed(state.iterations() * 30);
	teamHandler.ResetState();
	gs->frameNum = -1;
}
} // namespace

BENCHMARK(BM_TeamFrames)->Args({2, 2})->Args({32, 2})->Args({255, 16});
