// Start-up: the engine-wide services in their order, the file system on its
// own thread, and the first active controller chosen from the command line.
#include "Game/TarnelApp.h"

#include "Interface/GameController.h"
#include "Game/PreGame.h"
#include "Records/Setup/ClientSetup.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Game/StartScriptGen.h"
#include "LuaHosting/LuaMemPool.h"
#include "LuaSynced/LuaVFSDownload.h"
#include "Interface/Menu/MenuStarts.h"
#include "System/Config/ConfigHandler.h"
#include "System/Config/GlobalConfig.h"
#include "System/Exceptions.h"
#include "System/ExitCode.h"
#include "System/FileSystem/FileHandler.h"
#include "System/FileSystem/FileSystem.h"
#include "System/FileSystem/FileSystemInitializer.h"
#include "System/FileSystem/FileSystemMisc.h"
#include "System/FontHandler.h"
#include "System/GameVersion/TarnelVersion.h"
#include "System/GlobalRNG.h"
#include "Net/Save/DemoReader.h"
#include "System/Log/ILog.h"
#include "System/Platform/Watchdog.h"
#include "System/Sync/FPUCheck.h"
#include "System/TarnelMath.h"
#include "System/Threading/ThreadAffinity.h"
#include "System/Threading/ThreadPool.h"
#include "System/Threading/Threading.h"
#include "System/UriParser.h"
#include "lib/luasocket/src/LuaSocketRestrictions.h"

#include <gflags/gflags.h>

#include <atomic>
#include <cfenv>
#include <thread>
#include <vector>

DECLARE_bool(window);
DECLARE_bool(fullscreen);
DECLARE_bool(oldmenu);
DECLARE_string(server);
DECLARE_string(game);
DECLARE_string(map);
DECLARE_string(menu);

namespace {
constexpr const char* ScriptFileModes = "prMmeb";

bool IsSaveExtension(const std::string& extension)
{
	return extension == "qlsf" || extension == "qsf";
}

/// What runs where no menu can be shown: it says so once and ends the program,
/// so that a start without a script, game or menu ends cleanly.
class CNoSelectMenu final : public CGameController {
public:
	bool Update() override
	{
		LOG_L(L_NOTICE, "[SelectMenu] no menu yet: nothing to start");
		return false;
	}
	bool Draw() override { return false; }
};

/// What the headless program runs where a menu would be shown: it says plainly that it
/// has none and ends the program. A menu asked for by name (--menu) is a failure; a
/// start with nothing to play ends as it always has, cleanly, since hosts and scripts
/// start the program bare to check that it starts.
class CNoMenu final : public CGameController {
public:
	explicit CNoMenu(bool asked) : asked(asked) {}
	bool Update() override
	{
		if (asked) {
			LOG_L(L_ERROR, "[TarnelApp] %s", Message);
			tarnel::exitCode.store(AskedExitCode);
		} else {
			LOG_L(L_NOTICE, "[TarnelApp] %s", Message);
		}
		return false;
	}
	bool Draw() override { return false; }

private:
	static constexpr const char* Message =
	    "the headless program has no menu: give it a start script, a replay or a saved game";
	static constexpr int AskedExitCode = 2;
	bool asked;
};

/// The built-in menu's start paths: each makes the pre-game with the menu's setup.
SMenuStartHooks MenuStartHooks()
{
	SMenuStartHooks hooks;
	hooks.hasPreGame = [] { return pregame != nullptr; };
	hooks.startPreGame = [](const std::shared_ptr<ClientSetup>& setup, const SMenuStart& start) {
		// As a script given on the command line: its host flag and player name count.
		if (start.kind == SMenuStart::Kind::StartScript) {
			setup->LoadFromStartScript(start.startScript);
			setup->SanityCheck();
		}
		pregame = new CPreGame(setup);
		switch (start.kind) {
		case SMenuStart::Kind::TestGame:
			pregame->AsyncExecute(
			    &CPreGame::LoadSetupScript,
			    StartScriptGen::CreateDefaultSetup(start.map, start.game, start.script, start.playerName));
			break;
		case SMenuStart::Kind::Demo:
			pregame->AsyncExecute(&CPreGame::LoadDemoFile, start.path);
			break;
		case SMenuStart::Kind::Save:
			pregame->AsyncExecute(&CPreGame::LoadSaveFile, start.path);
			break;
		case SMenuStart::Kind::StartScript:
			pregame->AsyncExecute(&CPreGame::LoadSetupScript, start.startScript);
			break;
		case SMenuStart::Kind::Connect:
			break;
		}
	};
	return hooks;
}
} // namespace

bool TarnelApp::Init()
{
	TarnelMath::Init();
	LuaMemPool::InitStatic(configHandler->Get<bool>("UseLuaMemPools"));
	good_fpu_control_registers("Init");
	globalConfig.Init();

	Watchdog::Install();
	Watchdog::RegisterThread(WDT_MAIN, true);

	if (!graphics->InitWindow("Quenor " + TarnelVersion::GetFull(), FLAGS_window, FLAGS_fullscreen))
		return false;
	Threading::SetThreadName("quenor-main");

	fontHandler.Init();
	if (!InitFileSystem())
		return false;
	// fonts are read through the file system
	graphics->InitFonts();
	Threading::SetThreadScheduler();

	ResetSyncedState();
	gu->ResetState();
	graphics->InitMenus();

	graphics->InitSound(false, false);
	// Without the rules every socket question is answered "denied", and LuaUI
	// refuses to load its socket library at all.
	CLuaSocketRestrictions::InitStatic();
	LuaVFSDownload::Init();

	Startup();
	return true;
}

bool TarnelApp::InitFileSystem()
{
	// Every core scans; the pool returns to its configured size afterwards.
	ThreadPool::SetMaximumThreadCount();

	std::atomic<bool> result{false};
	std::thread fsThread = Threading::CreateNewThread([&result] { result.store(FileSystemInitializer::Initialize()); });
	const std::vector<std::string> images = FileSystemMisc::GetSplashScreenFiles();
	const std::string image = images.empty() ? "" : images[guRNG.NextInt(static_cast<uint32_t>(images.size()))];
	graphics->WaitWithSplash(image, TarnelVersion::GetFull(), [] { return FileSystemInitializer::IsDone(); });
	fsThread.join();
	ThreadPool::SetDefaultThreadCount();

	// Whatever the scan's threads left in the control word stays theirs.
	std::fesetround(FE_TONEAREST);
	return result.load();
}

void TarnelApp::Startup()
{
	const std::string extension = FileSystem::GetExtensionLowerCase(inputArgument);

	clientSetup = std::make_shared<ClientSetup>();
	if (!FLAGS_server.empty()) {
		clientSetup->hostIP = FLAGS_server;
		clientSetup->isHost = true;
	}
	clientSetup->myPlayerName = configHandler->GetString("name");
	clientSetup->SanityCheck();

	if (!graphics->HasMenus() && !FLAGS_menu.empty()) {
		selectMenu = std::make_unique<CNoMenu>(true);
		activeController = selectMenu.get();
		return;
	}
	graphics->CreateLuaMenu(FLAGS_menu);

	if (inputArgument.empty()) {
		clientSetup->isHost = true;
		if (!FLAGS_game.empty() && !FLAGS_map.empty()) {
			activeController = RunScript(StartScriptGen::CreateMinimalSetup(FLAGS_game, FLAGS_map));
		} else {
			LoadTarnelMenu();
		}
		return;
	}

	if (inputArgument.rfind("tarnel://", 0) == 0) {
		ClientSetup& cs = *clientSetup;
		if (!ParseTarnelUri(inputArgument, cs.myPlayerName, cs.myPasswd, cs.hostIP, cs.hostPort))
			throw content_error("invalid url specified: " + inputArgument);
		cs.isHost = false;
		pregame = new CPreGame(clientSetup);
	} else if (IsDemoExtension(extension) || ContentsLookLikeAReplay(inputArgument)) {
		LoadDemoFile(inputArgument);
	} else if (IsSaveExtension(extension)) {
		LoadSaveFile(inputArgument);
	} else {
		StartScript(inputArgument);
	}
}

CPreGame* TarnelApp::LoadDemoFile(const std::string& path)
{
	clientSetup->isHost = true;
	clientSetup->myPlayerName += " (spec)";
	pregame = new CPreGame(clientSetup);
	pregame->AsyncExecute(&CPreGame::LoadDemoFile, path);
	return pregame;
}

CPreGame* TarnelApp::LoadSaveFile(const std::string& path)
{
	clientSetup->isHost = true;
	pregame = new CPreGame(clientSetup);
	pregame->AsyncExecute(&CPreGame::LoadSaveFile, path);
	return pregame;
}

void TarnelApp::StartScript(const std::string& path)
{
	LOG_L(L_NOTICE, "[%s] Loading StartScript from: %s", "StartScript", path.c_str());
	CFileHandler file(path, ScriptFileModes);
	if (!file.FileExists())
		throw content_error("Setup-script does not exist in given location: " + path);
	std::string script;
	if (!file.LoadStringData(script))
		throw content_error("Setup-script cannot be read: " + path);
	activeController = RunScript(script);
}

CPreGame* TarnelApp::RunScript(const std::string& script)
{
	clientSetup = std::make_shared<ClientSetup>();
	clientSetup->LoadFromStartScript(script);
	if (!clientSetup->demoFile.empty())
		return LoadDemoFile(clientSetup->demoFile);
	if (!clientSetup->saveFile.empty())
		return LoadSaveFile(clientSetup->saveFile);

	if (!FLAGS_server.empty()) {
		clientSetup->hostIP = FLAGS_server;
		clientSetup->isHost = true;
	}
	clientSetup->SanityCheck();
	pregame = new CPreGame(clientSetup);
	if (clientSetup->isHost)
		pregame->AsyncExecute(&CPreGame::LoadSetupScript, script);
	return pregame;
}

void TarnelApp::LoadTarnelMenu()
{
	std::string script = configHandler->GetString("DefaultStartScript");
	if (script.empty() && CFileHandler::FileExists("defaultstartscript.txt", ScriptFileModes))
		script = "defaultstartscript.txt";

	if (graphics->ActivateLuaMenu(""))
		return;
	if (FLAGS_oldmenu || script.empty()) {
		selectMenu.reset();
		if (!graphics->HasMenus()) {
			selectMenu = std::make_unique<CNoMenu>(false);
			activeController = selectMenu.get();
			return;
		}
		CGameController* menu = graphics->ShowSelectMenu(clientSetup, MenuStartHooks());
		if (menu == nullptr) {
			selectMenu = std::make_unique<CNoSelectMenu>();
			menu = selectMenu.get();
		}
		activeController = menu;
		return;
	}
	StartScript(script);
}
