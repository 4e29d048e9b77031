// The end of a game: the game-over message to the server, the GameOver
// call-in and the replay's closing record (times, winners, statistics); a
// lost server link either ends the game or lets it go on locally. Also the
// save request the main loop carries out.
#include "Game/Game.h"

#include "Game/GameView.h"
#include "Game/Players/Player.h"
#include "Game/Players/PlayerHandler.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "LuaHosting/EventHandler.h"
#include "LuaSynced/LuaSyncedGameState.h"
#include "Net/Protocol/BaseNetProtocol.h"
#include "Net/Protocol/NetProtocol.h"
#include "Sim/Teams/Team.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Config/ConfigHandler.h"
#include "System/ExitCode.h"
#include "Net/Save/DemoRecorder.h"
#include "System/Log/ILog.h"

#include <utility>

SSaveFileData globalSaveFileData;

namespace {
/// The game-over message's size byte counts its three header bytes too.
constexpr size_t MaxGameOverWinners = 255 - 3;
/// As a connection that timed out before the game.
constexpr int LostHostExitCode = 1001;

/// Whether the game goes on: a lost link with GameEndOnConnectionLoss off becomes a local game.
bool ContinueAfterLostLink()
{
	if (configHandler != nullptr && !configHandler->Get<bool>("GameEndOnConnectionLoss")) {
		LOG_L(L_WARNING, "[%s] lost connection to server; continuing game", "GameEnd");
		if (clientNet != nullptr)
			clientNet->InitLocalClient();
		return true;
	}
	if (clientNet != nullptr)
		clientNet->Close();
	LOG_L(L_ERROR, "[%s] lost connection to the host; terminating game", "GameEnd");
	// A game that ended without its result is a failure to whoever started the program.
	tarnel::exitCode.store(LostHostExitCode);
	return false;
}

void SendGameOver(std::vector<unsigned char> winners)
{
	if (winners.size() > MaxGameOverWinners) {
		LOG_L(L_WARNING, "[%s] %zu winning ally teams, the game-over message takes %zu: %zu dropped", "GameEnd",
		      winners.size(), MaxGameOverWinners, winners.size() - MaxGameOverWinners);
		winners.resize(MaxGameOverWinners);
	}
	if (clientNet != nullptr)
		clientNet->Send(CBaseNetProtocol::Get().SendGameOver(static_cast<uint8_t>(gu->myPlayerNum), winners));
}

/// Without an end-game box (the headless program) the log is where a host learns who won.
void LogGameOver(const std::vector<unsigned char>& winners)
{
	std::string list;
	for (const unsigned char allyTeam : winners) {
		if (!list.empty())
			list += ' ';
		list += std::to_string(allyTeam);
	}
	LOG_L(L_NOTICE, "[Game::%s] game over at frame %d, winning ally teams: %s", "GameEnd", gs->frameNum,
	      list.empty() ? "none" : list.c_str());
}

void RecordStatistics(CDemoRecorder& record, const std::vector<unsigned char>& winners, bool timeout)
{
	record.SetTime(gs->frameNum / 30, static_cast<int>(gu->gameTime));
	const int numPlayers = playerHandler.NumPlayers();
	const bool gaia = gs->useLuaGaia && teamHandler.ValidTeam(teamHandler.GaiaTeamID());
	const int numTeams = teamHandler.TeamCount() - (gaia ? 1 : 0);
	record.InitializeStats(numPlayers, numTeams);
	record.SetWinningAllyTeams(winners);

	CBaseNetProtocol& proto = CBaseNetProtocol::Get();
	const CPlayer* me = playerHandler.Player(gu->myPlayerNum);
	if (!timeout && me != nullptr && clientNet != nullptr)
		clientNet->Send(proto.SendPlayerStat(static_cast<uint8_t>(gu->myPlayerNum), me->currentStats));
	for (int p = 0; p < numPlayers; ++p)
		record.SetPlayerStats(p, playerHandler.Player(p)->currentStats);
	for (int t = 0; t < numTeams; ++t) {
		const CTeam* team = teamHandler.Team(t);
		record.SetTeamStats(t, team->statHistory);
		if (!timeout && clientNet != nullptr && !team->statHistory.empty())
			clientNet->Send(proto.SendTeamStat(static_cast<uint8_t>(t), team->GetCurrentStats()));
	}
}
} // namespace

void CGame::GameEnd(const std::vector<unsigned char>& winningAllyTeams, bool timeout)
{
	if (IsGameOver())
		return;
	if (timeout && ContinueAfterLostLink())
		return;
	if (!timeout)
		SendGameOver(winningAllyTeams);

	gameOver.store(true, std::memory_order_release);
	LuaSyncedGameState::Get().gameOver = true;
	// Without the host there is no result to report, only the loss above.
	if (!timeout)
		LogGameOver(winningAllyTeams);
	eventHandler.GameOver(winningAllyTeams);
	GameView().GameOver(winningAllyTeams);

	CDemoRecorder* record = (clientNet != nullptr) ? clientNet->GetDemoRecorder() : nullptr;
	if (record != nullptr)
		RecordStatistics(*record, winningAllyTeams, timeout);
}

void CGame::Save(std::string fileName, std::string saveArgs)
{
	globalSaveFileData.name = std::move(fileName);
	globalSaveFileData.args = std::move(saveArgs);
}
