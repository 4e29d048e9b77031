// The steps of the unsynced globals that go through the player table and the teams.
#include "Game/Players/PlayerHandler.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Sim/Teams/TeamHandler.h"
#include "System/Exceptions.h"
#include "System/GlobalRNG.h"
#include "System/Misc/TarnelTime.h"

#include <ctime>

// Empties the player table as well, so LoadFromSetup and then SetMyPlayer have to come after it.
void CGlobalUnsynced::ResetState()
{
	simFPS = 0.0f;
	avgSimFrameTime = 0.001f;
	avgDrawFrameTime = 0.001f;
	avgFrameTime = 0.001f;
	modGameTime = 0.0f;
	gameTime = 0.0f;
	startTime = 0.0f;
	myPlayerNum = 0;
	myTeam = 1;
	myAllyTeam = 1;
	myPlayingTeam = -1;
	myPlayingAllyTeam = -1;
	spectating = false;
	spectatingFullView = false;
	spectatingFullSelect = false;
	fpsMode = false;
	globalQuit.store(false, std::memory_order_release);
	globalReload.store(false, std::memory_order_release);

	// Seeded from this machine's own clock and timer, so guRNG draws differ between clients and
	// must not feed synced state.
	const int64_t seed = RNGSeed(static_cast<int64_t>(std::time(nullptr)), tarnel_time::GetTime().ToNanoSecsi());
	guRNG.SetSeed(static_cast<uint64_t>(seed), false);
	playerHandler.ResetState();
}

void CGlobalUnsynced::LoadFromSetup(const CGameSetup* setup)
{
	playerHandler.LoadFromSetup(setup);
}

// Looks the player up in the table and its team in teamHandler, so both must be filled first. A
// number outside the table, an unknown team or an invalid ally team ends in content_error.
void CGlobalUnsynced::SetMyPlayer(int playerNum)
{
	myPlayerNum = playerNum;
	const CPlayer* player = playerHandler.Player(playerNum);
	if (player == nullptr)
		throw content_error("Invalid MyTeam in player setup");

	myTeam = player->team;
	if (!teamHandler.ValidTeam(myTeam))
		throw content_error("Invalid MyTeam in player setup");

	myAllyTeam = teamHandler.AllyTeamOf(myTeam);
	if (!teamHandler.ValidAllyTeam(myAllyTeam))
		throw content_error("Invalid MyAllyTeam in player setup");

	spectating = player->spectator;
	spectatingFullView = player->spectator;
	spectatingFullSelect = player->spectator;
	// A spectator keeps the former playing teams, which are -1 after ResetState.
	if (!player->spectator) {
		myPlayingTeam = myTeam;
		myPlayingAllyTeam = myAllyTeam;
	}
}

// Null right after ResetState: myPlayerNum is 0 while the table is empty.
CPlayer* CGlobalUnsynced::GetMyPlayer()
{
	return playerHandler.Player(myPlayerNum);
}
