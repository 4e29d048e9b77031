/*
 * Puts the process into the state a game needs, then runs games in it and tears them down. The
 * constructor fills a temporary data directory, starts the file system from it and resets the
 * globals. Host starts a pre-game from a script text, which Script can build, and RunUntil then
 * drives whichever controller is active. The controllers, network objects and setup live in
 * process-wide globals, so one game must be deleted before the next is hosted.
 */
#include "GameHostFixture.h"

#include "Game/Game.h"
#include "Interface/GameController.h"
#include "Game/LoadScreen.h"
#include "Game/PreGame.h"
#include "Records/Setup/ClientSetup.h"
#include "Records/Setup/GameSetup.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "LuaUnsynced/LuaIntro.h"
#include "LuaHosting/LuaMemPool.h"
#include "Map/BlankMapGenerator.h"
#include "Net/Protocol/NetProtocol.h"
#include "Net/Server/GameServer.h"
#include "System/Threading/LoadLock.h"
#include "World/SimWorld.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Config/GlobalConfig.h"
#include "System/ExitCode.h"
#include "System/FileSystem/ArchiveScanner.h"
#include "System/FileSystem/DataDirLocater.h"
#include "System/FileSystem/FileSystemInitializer.h"
#include "System/FileSystem/VFSHandler.h"
#include "System/TarnelMath.h"
#include "System/Threading/ThreadPool.h"
#include "System/Threading/Threading.h"

#include <cstdlib>
#include <memory>
#include <thread>

// May run more than once: tests call it between games and the fixture's destructor calls it again,
// so each pointer has to be null or valid when it returns.
void DeleteGameObjects()
{
	CLoadScreen::DeleteInstance();
	// Neither pointer is cleared here. Deleting a game or pre-game clears its own global, which
	// the second call depends on.
	delete game;
	delete pregame;
	// RunUntil skips its pass while this is null, so it cannot call into a deleted controller.
	activeController = nullptr;
	delete clientNet;
	clientNet = nullptr;
	delete gameServer;
	gameServer = nullptr;
	// Finished replays are written by jobs of their own; the application's
	// shutdown waits for them, and so does the next test's clean data directory.
	ThreadPool::ClearExtJobs();
	SimWorld::Kill();
	luaIntro = nullptr;
	// The next game mounts its own map and game, as after the application's reload.
	if (CVFSHandler* vfs = CVFSHandler::GetGlobalInstance()) {
		vfs->DeleteArchives(CVFSHandler::Mod);
		vfs->DeleteArchives(CVFSHandler::Map);
	}
}

CGameHostFixture::CGameHostFixture(const std::map<std::string, std::string>& dataFiles)
    : cwd(std::filesystem::current_path())
{
	Threading::SetMainThread();
	// The program's start-up fills the heading table; without it every unit's directions are zero.
	TarnelMath::Init();
	setenv("HOME", root.Path("home").c_str(), 1);
	setenv("TARNEL_ISOLATED", DataDir().c_str(), 1);
	// Also creates the data directory itself, which the copy of the base content below needs as
	// its parent.
	std::filesystem::create_directories(DataDir() + "games");
	std::filesystem::copy(std::string(TARNEL_TEST_DATA_DIR) + "/games/deftest.qdd", DataDir() + "games/deftest.qdd",
	                      std::filesystem::copy_options::recursive);
	std::filesystem::copy(std::string(TARNEL_BASE_DATA_DIR) + "/base", DataDir() + "base",
	                      std::filesystem::copy_options::recursive);

	for (const auto& [path, text] : dataFiles)
		root.Write("data/" + path, text);

	FileSystemInitializer::PreInitializeConfigHandler("", "", false);
	FileSystemInitializer::Initialize();
	globalConfig.Init();
	LuaMemPool::KillStatic();
	LuaMemPool::InitStatic(true);
	gu->ResetState();
	gs->ResetState();
	gLocalGameSetup.ResetState();
	gameSetup = &gLocalGameSetup;
	tarnel::exitCode.store(0);
	CLoadLock::loadLockImpl.SetActive(tarnel::WrappedSync<std::recursive_mutex>::RealIndex);
}

// The game objects go first because their teardown still uses the VFS. The working directory is
// restored in the body, before the temporary directory member is destroyed.
CGameHostFixture::~CGameHostFixture()
{
	DeleteGameObjects();
	gu->ResetState();
	gs->ResetState();
	gLocalGameSetup.ResetState();
	gameSetup = &gLocalGameSetup;
	tarnel::exitCode.store(0);
	LuaMemPool::KillStatic();
	FileSystemInitializer::Cleanup(true);
	DataDirLocater::FreeInstance();
	std::filesystem::current_path(cwd);
}

std::string CGameHostFixture::Script(const std::map<std::string, std::string>& gameKeys,
                                     const std::string& extraSections)
{
	std::map<std::string, std::string> keys = {
	    {"GameType", "Definition Test 1.0"},
	    {"MapName", "Blank Fixture 1"},
	    {"InitBlank", "1"},
	    {"GameStartDelay", "0"},
	    {"StartPosType", "3"},
	    {"IsHost", "1"},
	    {"MyPlayerName", "Host"},
	    {"HostIP", "localhost"},
	    {"HostPort", "8452"},
	    {"OnlyLocal", "1"},
	    {"NumPlayers", "1"},
	    {"NumTeams", "1"},
	};
	// With {"FixedRNGSeed", "7"} the script gains the line FixedRNGSeed=7; and, as the map is
	// sorted, it comes first, ahead of GameStartDelay. Erasing a key that is absent does nothing.
	for (const auto& [key, value] : gameKeys) {
		if (value.empty())
			keys.erase(key);
		else
			keys[key] = value;
	}
	std::string script = "[GAME]\n{\n";
	for (const auto& [key, value] : keys)
		script += "\t" + key + "=" + value + ";\n";
	script += "\t[MAPOPTIONS]\n\t{\n\t\tblank_map_x=1;\n\t\tblank_map_y=1;\n\t}\n";
	script += "\t[PLAYER0]\n\t{\n\t\tName=Host;\n\t\tTeam=0;\n\t\tSpectator=0;\n\t}\n";
	script += "\t[TEAM0]\n\t{\n\t\tTeamLeader=0;\n\t\tAllyTeam=0;\n\t}\n";
	script += "\t[ALLYTEAM0]\n\t{\n\t\tNumAllies=0;\n\t}\n";
	// Inserted verbatim before GAME's closing brace, so the caller supplies the section's own
	// braces and line ends.
	script += extraSections;
	script += "}\n";
	return script;
}

void CGameHostFixture::Host(const std::string& script)
{
	auto clientSetup = std::make_shared<ClientSetup>();
	clientSetup->LoadFromStartScript(script);
	clientSetup->SanityCheck();
	// Overwrites the global without deleting it, so an earlier pre-game must already be gone.
	pregame = new CPreGame(clientSetup);
	pregame->AsyncExecute(&CPreGame::LoadSetupScript, script);
}

std::shared_ptr<const netcode::RawPacket> CGameHostFixture::GameDataMessage(const std::string& script,
                                                                            const GameData::Checksum& mapChecksum,
                                                                            const GameData::Checksum& modChecksum,
                                                                            int32_t seed)
{
	CGameSetup setup;
	setup.Init(script);
	// A map name the scanner already knows is not generated again, so repeated calls with the same
	// script can share one map.
	if (setup.initBlank && archiveScanner->GetArchiveData(setup.mapName).IsEmpty()) {
		CVFSHandler::GetGlobalInstance()->AddArchiveWithDeps("Map Helper v1", false);
		CBlankMapGenerator(&setup).Generate();
	}
	GameData data(script);
	data.SetMapChecksum(mapChecksum);
	data.SetModChecksum(modChecksum);
	data.SetRandomSeed(seed);
	return std::shared_ptr<const netcode::RawPacket>(data.Pack());
}

GameData::Checksum CGameHostFixture::SkipMarker()
{
	GameData::Checksum marker{};
	marker[0] = 0x80;
	return marker;
}

// The condition is tested before the first pass, so one that already holds returns true without an
// update. The limit is checked only between passes; a long Update can overrun it.
bool CGameHostFixture::RunUntil(const std::function<bool()>& done, std::chrono::seconds limit)
{
	const auto end = std::chrono::steady_clock::now() + limit;
	while (!done()) {
		if (std::chrono::steady_clock::now() > end)
			return false;
		if (activeController != nullptr) {
			activeController->Update();
			// Update may replace or clear the active controller, as when the load screen hands
			// over to the game, so the global is read again before drawing.
			if (activeController != nullptr) {
				const auto lock = CLoadLock::GetScopedLock();
				activeController->Draw();
			}
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	return true;
}

// A raised quit flag also yields true, so callers that need a running game must check globalQuit
// afterwards. False means the default 60 seconds ran out.
bool CGameHostFixture::RunUntilGameActive()
{
	return RunUntil(
	    [] { return gu->globalQuit.load() || (game != nullptr && activeController == game && game->IsLoadDone()); });
}
