// The hosting tasks: the in-process game server started from a start script,
// a replay or a saved game, on the pre-game's "pregame" thread.
#include "Game/PreGame.h"
#include "Game/GameView.h"

#include "Records/Setup/ClientSetup.h"
#include "Records/Setup/GameSetup.h"
#include "Map/BlankMapGenerator.h"
#include "Net/Server/GameServer.h"
#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigVariable.h"
#include "System/Exceptions.h"
#include "System/FileSystem/ArchiveScanner.h"
#include "System/FileSystem/VFSHandler.h"
#include "System/GameVersion/TarnelVersion.h"
#include "Net/Transport/NetExceptions.h"
#include "System/GlobalRNG.h"
#include "Net/Save/DemoReader.h"
#include "Interface/Save/LoadSaveHandler.h"
#include "System/Log/ILog.h"
#include "System/Platform/Misc.h"
#include "System/Sync/FPUCheck.h"
#include "System/Sync/SHA512.h"
#include "System/TdfParser.h"
#include "System/TimeProfiler.h"

#include <sstream>

CONFIG(bool, DemoFromDemo).defaultValue(false).description("Enable recording a demo while playing back a demo.");
// When set, a save whose start info fails to load is used anyway: LoadSaveFile goes on with
// whatever script text the handler holds.
CONFIG(bool, LoadBadSaves).defaultValue(false);

namespace {
constexpr const char* MapHelperArchive = "Map Helper v1";

// Last step of both hosting paths, the script's and the replay's. The setup pointer is moved in,
// so the caller's own pointer is null afterwards and must not be read again.
void CreateServer(const std::shared_ptr<ClientSetup>& clientSetup, const std::shared_ptr<GameData>& gameData,
                  std::shared_ptr<const CGameSetup> setup)
{
	good_fpu_control_registers("before CGameServer creation");
	gameServer = new CGameServer(clientSetup, gameData, std::move(setup));
	gameServer->AddLocalClient(clientSetup->myPlayerName, TarnelVersion::GetSync(), Platform::GetPlatformStr());
	good_fpu_control_registers("after CGameServer creation");
}
/// A generated map exists only in memory: every process that hosts it, from a start
/// script or a replay of one, makes it again from the setup's options.
void GenerateBlankMap(const CGameSetup& setup)
{
	if (!setup.initBlank)
		return;
	// The generator writes the map helper's template; the helper is mounted with the
	// map it belongs to, which does not exist yet.
	CVFSHandler::GetGlobalInstance()->AddArchiveWithDeps(MapHelperArchive, false);
	CBlankMapGenerator generator(&setup);
	generator.Generate();
}
} // namespace

void CPreGame::LoadSetupScript(const std::string& script)
{
	StartServer(script);
}

void CPreGame::LoadDemoFile(const std::string& demo)
{
	// Recording goes on only if it was wanted already and the setting allows it during playback;
	// the setting alone never turns it on.
	wantDemo = wantDemo && configHandler->Get<bool>("DemoFromDemo");
	ReadDataFromDemo(demo);
}

void CPreGame::LoadSaveFile(const std::string& save)
{
	saveFile = ILoadSaveHandler::CreateHandler(save, GameView().DrawnState());
	// The load stands first in the condition, so the start info is read whatever LoadBadSaves
	// says; the setting only decides whether a failure stops here.
	if (!saveFile->LoadGameStartInfo(save) && !configHandler->Get<bool>("LoadBadSaves")) {
		LOG_L(L_ERROR,
		      "[PreGame::%s] incompatible save-file specified: \"%s\" was saved by another build or cannot be read "
		      "(the lines above say which); this build loads only its own saves",
		      "LoadSaveFile", save.c_str());
		saveFile.reset();
		// The menu, this controller's deletion and the quit belong to the main thread.
		taskOutcome = ETaskOutcome::UnusableSave;
		return;
	}
	// The saved game goes on with the player who saved it: the server knows this
	// client by that name, and the restored state by that player's number.
	const TdfParser saved(saveFile->GetScriptText().data(), saveFile->GetScriptText().size());
	// A script without this key yields the empty default, and the client then keeps the name it
	// already has.
	const std::string savingPlayer = saved.SGetValueDef("", "GAME\\MyPlayerName");
	if (!savingPlayer.empty())
		clientSetup->myPlayerName = savingPlayer;
	StartServer(saveFile->GetScriptText());
}

// Hosts a game from script text, for a start script and a saved game alike. The game data is
// filled step by step with seed, checksums and setup text, and must be complete before
// CreateServer hands it over. Throws content_error when the script names no map.
void CPreGame::StartServer(const std::string& setupScript)
{
	const ScopedOnceTimer timer("PreGame::StartServer");

	auto startGameData = std::make_shared<GameData>();
	auto startGameSetup = std::make_shared<CGameSetup>();
	startGameSetup->Init(setupScript);

	// A nonzero fixedRNGSeed makes the seed repeatable; 0 means that none was given, and one is
	// drawn. The cast below keeps the 32 bits, so a seed of 4294967295 is stored as -1.
	const uint32_t seed = (startGameSetup->fixedRNGSeed != 0) ? startGameSetup->fixedRNGSeed
	                                                           : guRNG.NextInt(4294967295u);
	startGameData->SetRandomSeed(static_cast<int32_t>(seed));

	if (startGameSetup->mapName.empty())
		throw content_error("No map selected in startscript");

	// A generated map has to exist before its archives can be mounted, and both steps come before
	// the start positions and checksums that depend on the map.
	GenerateBlankMap(*startGameSetup);
	AddMapArchivesToVFS(startGameSetup.get());
	startGameSetup->LoadStartPositions(false);

	// The count of hashed files starts again from zero for the two checksum requests below.
	archiveScanner->numFilesHashed.store(0);
	startGameData->SetMapChecksum(
	    archiveScanner->GetArchiveCompleteChecksumBytes(archiveScanner->ArchiveFromName(startGameSetup->mapName)));
	startGameData->SetModChecksum(
	    archiveScanner->GetArchiveCompleteChecksumBytes(archiveScanner->ArchiveFromName(startGameSetup->modName)));

	archiveScanner->WriteCache();
	LOG_L(L_NOTICE, "[PreGame::%s]\n\tmod-checksum=%s\n\tmap-checksum=%s", "StartServer",
	      sha512::dump_digest(startGameData->GetModChecksum()).c_str(),
	      sha512::dump_digest(startGameData->GetMapChecksum()).c_str());
	LOG_L(L_NOTICE, "[PreGame::%s] Game/Map archives checksum acquisition took = %lld microseconds", "StartServer",
	      static_cast<long long>((tarnel_time::GetTime() - connectTimer).ToMicroSecsi()));
	archiveScanner->WriteCache();

	// This copy has to be made before the next line, which moves the setup away.
	startGameData->SetSetupText(startGameSetup->setupText);
	CreateServer(clientSetup, startGameData, std::move(startGameSetup));
}

// Takes the game data from the replay's first packet and then hosts the replay. A missing, empty,
// mistyped or undecodable packet and an unusable script all end in the same content_error.
void CPreGame::ReadDataFromDemo(const std::string& demoPath)
{
	const ScopedOnceTimer timer("PreGame::ReadDataFromDemo");
	LOG_L(L_NOTICE, "[PreGame::%s] pre-scanning demo file \"%s\" for game data...", "ReadDataFromDemo",
	      demoPath.c_str());

	// The reader serves this scan alone; the server is told the path through the Demofile key of
	// the rewritten script.
	CDemoReader reader(demoPath, 0.0f);
	std::shared_ptr<const netcode::RawPacket> first = reader.GetData(0.0f);
	// Only a game data message can start the game.
	if (first == nullptr || first->length == 0 || first->data[0] != 52)
		throw content_error("Demo contains incorrect script");
	// Unpacking reports a malformed packet with the network layer's exception; it is turned into
	// content_error so that callers meet one type for every bad replay.
	try {
		gameData = std::make_shared<GameData>(first);
	} catch (const netcode::UnpackPacketException&) {
		throw content_error("Demo contains incorrect script");
	}

	// StartServerForDemo takes the map and game names from gameSetup, so the recorded script has
	// to be loaded first.
	if (!CGameSetup::LoadReceivedScript(gameData->GetSetupText(), true))
		throw content_error("Demo contains incorrect script");

	StartServerForDemo(demoPath);
}

// Works on a parsed copy of the recorded script and returns it as new text; the caller's text
// stays as it was until the caller replaces it.
std::string CPreGame::RewriteDemoScript(const std::string& recorded, const std::string& mapName,
                                        const std::string& modName, const std::string& demoPath)
{
	TdfParser script(recorded.c_str(), recorded.size());
	TdfParser::TdfSection* game = script.GetRootSection()->construct_subsection("game");

	game->AddPair("MapName", mapName);
	game->AddPair("Gametype", modName);
	game->AddPair("Demofile", demoPath);
	// These keys describe the network session that was recorded, not the one that plays it back.
	for (const char* key : {"OnlyLocal", "HostIP", "HostPort", "AutohostPort", "SourcePort"})
		game->remove(key, false);

	// "player" alone is no player section.
	for (auto& [name, section] : game->sections) {
		// The name "player0" has seven characters and is marked, while "player" has six and is
		// not. The comparison is case-sensitive, and what follows the prefix is not checked.
		if (name.size() > 6 && name.compare(0, 6, "player") == 0)
			section->AddPair("isfromdemo", 1);
	}

	TdfParser::TdfSection* modOptions = game->construct_subsection("MODOPTIONS");
	// The recorded speed limits are dropped so that they do not bind the playback.
	modOptions->remove("maxspeed", false);
	modOptions->remove("minspeed", false);

	std::ostringstream text;
	script.print(text);
	return text.str();
}

// The rewritten text replaces the one in gameData and is also what the server's setup is parsed
// from, so both describe the same game. Unlike StartServer, this sets no seed or checksums: those
// in gameData stay as recorded.
void CPreGame::StartServerForDemo(const std::string& demoPath)
{
	gameData->SetSetupText(RewriteDemoScript(gameData->GetSetupText(), gameSetup->mapName, gameSetup->modName, demoPath));

	auto demoGameSetup = std::make_shared<CGameSetup>();
	if (!demoGameSetup->Init(gameData->GetSetupText()))
		throw content_error("Demo contains incorrect script");

	GenerateBlankMap(*demoGameSetup);
	LOG_L(L_NOTICE, "[PreGame::%s] starting GameServer", "StartServerForDemo");
	CreateServer(clientSetup, gameData, std::move(demoGameSetup));
	LOG_L(L_NOTICE, "[PreGame::%s] started GameServer", "StartServerForDemo");
}
