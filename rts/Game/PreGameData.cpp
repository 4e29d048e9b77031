// The game-data task: the received setup becomes this client's game setup,
// globals and player table, the archives are mounted and checked against the
// host's, and the client's own replay starts. Runs on the game-data task's
// thread while the main thread waits for it.
#include "Game/PreGame.h"

#include "Game/Players/Player.h"
#include "Game/Players/PlayerHandler.h"
#include "Records/Setup/ClientSetup.h"
#include "Records/Setup/GameSetup.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Game/SyncedCode.h"
#include "Net/Protocol/NetProtocol.h"
#include "Net/Server/GameServer.h"
#include "Net/Transport/NetExceptions.h"
#include "World/SimWorld.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Exceptions.h"
#include "System/FileSystem/ArchiveScanner.h"
#include "System/FileSystem/VFSHandler.h"
#include "System/GlobalRNG.h"
#include "Net/Save/DemoRecorder.h"
#include "System/Log/ILog.h"
#include "System/TimeProfiler.h"

// The steps depend on each other: the packet gives the setup, the setup the globals and teams, and
// only then can players be checked and archives mounted. A content_error from any step ends the
// task and is thrown again on the main thread when CollectTask takes the result.
void CPreGame::GameDataReceived(std::shared_ptr<const netcode::RawPacket> packet)
{
	const ScopedOnceTimer timer("PreGame::GameDataReceived");
	// Update's own marker ends when that call returns, while this thread works on, so the task
	// holds one itself.
	const ScopedSyncedCode synced;

	try {
		gameData = std::make_shared<GameData>(packet);
	} catch (const netcode::UnpackPacketException& ex) {
		// Turned into a content_error, so a broken packet and a broken setup reach the main thread
		// as the same type.
		throw content_error(std::string("invalid GameData received: ") + ex.what());
	}

	if (!CGameSetup::LoadReceivedScript(gameData->GetSetupText(), clientSetup->isHost))
		throw content_error("error loading received setup-script");

	gu->LoadFromSetup(gameSetup);
	// The world's first services: the synced globals (which start the synced generator
	// afresh) with the setup's flags, teams and AIs; the game's seed goes in after them.
	SimWorld::Kill();
	SimWorld::Start(gameSetup);
	gsRNG.SetSeed(static_cast<uint32_t>(gameData->GetRandomSeed()), true);
	CPlayer::UpdateControlledTeams();
	// Needs the teams created by the world's start, and runs before any archive is mounted, so a
	// bad setup fails early.
	CheckPlayersTeams();

	// The waiting screen shows this counter, so it starts again from zero for the archives of this
	// game.
	archiveScanner->numFilesHashed.store(0);
	AddMapArchivesToVFS(gameSetup);
	AddModArchivesToVFS(gameSetup);
	// Needs `modArchive`, which AddModArchivesToVFS has just set.
	CompareChecksums();
	// Comes last: if an earlier step throws, no recording has been started.
	StartClientRecording();
}

// Covers the whole table, including players that AddNewPlayer accepted before any team existed.
void CPreGame::CheckPlayersTeams() const
{
	for (int i = 0; i < playerHandler.NumPlayers(); ++i) {
		const CPlayer* player = playerHandler.Player(i);
		// A player's number must lie below the table's count: with 3 players, number 3 throws.
		if (player->playerNum >= playerHandler.NumPlayers())
			throw content_error("Invalid player in game-data");
		// Checked before the next test, which uses the team to look up its allyteam.
		if (!teamHandler.ValidTeam(player->team))
			throw content_error("Invalid team in game-data");
		if (!teamHandler.ValidAllyTeam(teamHandler.AllyTeamOf(player->team)))
			throw content_error("Invalid allyteam in game-data");
	}
}

void CPreGame::CompareChecksums()
{
	// Initialised, so the reports below read defined bytes even if a check throws before it has
	// filled in a digest.
	GameData::Checksum mapClient{};
	GameData::Checksum modClient{};
	// A differing archive is reported, not refused: the host's log gets both reports,
	// and everyone a plain word on which archive it is.
	differingArchives.clear();
	// Map and game have a try block each, so a differing map does not keep the game from being
	// checked.
	try {
		archiveScanner->CheckArchive(gameSetup->mapName, gameData->GetMapChecksum(), mapClient);
	} catch (const content_error& ex) {
		LOG_L(L_WARNING, "[PreGame::%s] %s", "GameDataReceived", ex.what());
		differingArchives.push_back(
		    {archiveScanner->ArchiveFromName(gameSetup->mapName), mapClient, gameData->GetMapChecksum()});
	}
	try {
		archiveScanner->CheckArchive(modArchive, gameData->GetModChecksum(), modClient);
	} catch (const content_error& ex) {
		LOG_L(L_WARNING, "[PreGame::%s] %s", "GameDataReceived", ex.what());
		differingArchives.push_back({modArchive, modClient, gameData->GetModChecksum()});
	}
	// Written for matching archives as well; ReceivePlayerNumber sends both texts in any case.
	WriteChecksumReports(gameData->GetMapChecksum(), mapClient, gameData->GetModChecksum(), modClient);
}

// The setup's recording flag binds only the host; another client looks at `wantDemo` alone.
void CPreGame::StartClientRecording()
{
	if (clientSetup->isHost && !gameSetup->recordDemo) {
		wantDemo = false;
		return;
	}
	if (clientNet == nullptr || !wantDemo)
		return;

	CDemoRecorder recorder(gameSetup->mapName, gameSetup->modName, false);
	// The link delivered the game data before it had a recorder, so the setup text and that packet
	// are written by hand before the link takes over.
	recorder.WriteSetupText(gameData->GetSetupText());
	const std::unique_ptr<netcode::RawPacket> packed = gameData->Pack();
	recorder.SaveToDemo(packed->data, packed->length, clientNet->GetPacketTime(gs->frameNum));
	// Read before the recorder is handed to the link; the log line below uses only this copy.
	const std::string name = recorder.GetFileName();
	clientNet->SetDemoRecorder(recorder);
	LOG_L(L_NOTICE, "[PreGame::%s] recording demo to \"%s\"", "GameDataReceived", name.c_str());
}

void CPreGame::AddMapArchivesToVFS(const CGameSetup* setup)
{
	CVFSHandler* vfs = CVFSHandler::GetGlobalInstance();
	const CVFSHandler::Section section = CVFSHandler::GetArchiveSection(setup->mapName);
	// The server pointer is only printed, not followed, so a client without a server can run this
	// line.
	LOG_L(L_NOTICE, "[PreGame::%s][server=%p] using map \"%s\" (loaded=%d cached=%d)", "AddMapArchivesToVFS",
	      static_cast<const void*>(gameServer), setup->mapName.c_str(), vfs->HasArchive(setup->mapName, section),
	      vfs->HasArchive(setup->mapName, static_cast<CVFSHandler::Section>(section + 5)));
	vfs->AddArchiveWithDeps(setup->mapName, false);
}

void CPreGame::AddModArchivesToVFS(const CGameSetup* setup)
{
	CVFSHandler* vfs = CVFSHandler::GetGlobalInstance();
	const CVFSHandler::Section section = CVFSHandler::GetArchiveSection(setup->modName);
	LOG_L(L_NOTICE, "[PreGame::%s][server=%p] using game \"%s\" (loaded=%d cached=%d)", "AddModArchivesToVFS",
	      static_cast<const void*>(gameServer), setup->modName.c_str(), vfs->HasArchive(setup->modName, section),
	      vfs->HasArchive(setup->modName, static_cast<CVFSHandler::Section>(section + 5)));
	// Mutators are mounted in list order and before the game itself; an empty list adds nothing.
	for (const std::string& mutator : setup->mutatorsList) {
		LOG_L(L_NOTICE, "[PreGame::%s] using mutator \"%s\"", "AddModArchivesToVFS", mutator.c_str());
		vfs->AddArchiveWithDeps(mutator, true);
	}
	vfs->AddArchiveWithDeps(setup->modName, false);
	// The name from the setup is resolved to its archive once here; the checksum comparison and
	// the load screen both use the result.
	modArchive = archiveScanner->ArchiveFromName(setup->modName);
}
