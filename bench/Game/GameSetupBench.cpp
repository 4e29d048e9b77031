// The start-script reader against the TDF parse alone of the same text (a lobby's
// script of 200 players, about 5,000 lines): the reader's own work (lookups,
// records, renumbering) may add at most half of the parse. And the controlled teams
// of a full player table in god mode 3 (budget 2 ms for all players).
#include "Game/Players/PlayerHandler.h"
#include "Records/Setup/GameSetup.h"
#include "LuaHosting/LuaMemPool.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/World/GlobalSynced.h"
#include "System/TdfParser.h"
#include "System/TdfTestUtil.h"
#include "TestBaseContent.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {
const std::string& Script()
{
	static const std::string script = SampleStartScript(200);
	return script;
}

void BM_TdfParseAlone(benchmark::State& state)
{
	LuaMemPool::InitStatic(true);
	const CTestBaseContent content;
	for (auto _ : state) {
		TdfParser parser(Script().data(), Script().size());
		benchmark::DoNotOptimize(parser.GetRootSection());
	}
	LuaMemPool::KillStatic();
}
BENCHMARK(BM_TdfParseAlone)->Unit(benchmark::kMillisecond);

void BM_GameSetupInit(benchmark::State& state)
{
	LuaMemPool::InitStatic(true);
	const CTestBaseContent content;
	for (auto _ : state) {
		CGameSetup setup;
		benchmark::DoNotOptimize(setup.Init(Script()));
	}
	LuaMemPool::KillStatic();
}
BENCHMARK(BM_GameSetupInit)->Unit(benchmark::kMillisecond);

void BM_UpdateControlledTeamsGodMode3(benchmark::State& state)
{
	CGameSetup setup;
	setup.teamStartingData.assign(255, TeamBase());
	setup.allyStartingData.assign(16, AllyTeam());
	for (int t = 0; t < 255; ++t)
		setup.teamStartingData[t].teamAllyteam = t % 16;
	for (int a = 0; a < 16; ++a) {
		setup.allyStartingData[a].allies.assign(16, false);
		setup.allyStartingData[a].allies[a] = true;
	}
	setup.maxUnitsPerTeam = 100;
	gs->useLuaGaia = false;
	teamHandler.ResetState();
	teamHandler.LoadFromSetup(&setup);

	playerHandler.ResetState();
	for (int j = 0; j < CPlayerHandler::MaxPlayers; ++j) {
		CPlayer p;
		p.playerNum = j;
		p.team = j % 255;
		playerHandler.AddPlayer(p);
	}
	gs->godMode = 3;
	for (auto _ : state) {
		CPlayer::UpdateControlledTeams();
		benchmark::DoNotOptimize(playerHandler.players.back().controlledTeams.size());
	}
	gs->godMode = 0;
	playerHandler.ResetState();
	teamHandler.ResetState();
}
BENCHMARK(BM_UpdateControlledTeamsGodMode3)->Unit(benchmark::kMillisecond);
} // namespace
