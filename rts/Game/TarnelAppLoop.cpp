// The main loop, the reload for a new start script and the shutdown.
#include "Game/TarnelApp.h"

#include "Game/AppShutdown.h"
#include "Game/Game.h"
#include "Interface/GameController.h"
#include "Game/LoadScreen.h"
#include "Game/PreGame.h"
#include "Records/Setup/GameSetup.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "LuaHosting/EventHandler.h"
#include "LuaHosting/LuaMemPool.h"
#include "LuaSynced/LuaVFSDownload.h"
#include "Net/Protocol/NetProtocol.h"
#include "Net/Server/GameServer.h"
#include "System/Threading/LoadLock.h"
#include "Sim/Models/ModelsMemStorage.h"
#include "Sim/Rules/ModInfo.h"
#include "World/SimWorld.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Config/ConfigHandler.h"
#include "System/ExitCode.h"
#include "System/FileSystem/DataDirLocater.h"
#include "System/FileSystem/FileSystemInitializer.h"
#include "Interface/Save/LoadSaveHandler.h"
#include "System/Log/ILog.h"
#include "System/Platform/CrashHandler.h"
#include "System/Platform/ErrorHandler.h"
#include "System/Platform/Watchdog.h"
#include "System/Sync/SyncChecker.h"
#include "System/Threading/ThreadPool.h"
#include "System/TimeProfiler.h"
#include "lib/luasocket/src/LuaSocketRestrictions.h"

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

namespace {
unsigned int reloadCount = 0;

/// Whatever controller start-up or a reload made: the game with its load screen, the
/// pre-game and the menus; then the game link and the server of this process.
void DeleteControllers(std::unique_ptr<CGameController>& selectMenu)
{
	// The load screen first: it waits for a load still running.
	CLoadScreen::DeleteInstance();
	CGame* oldGame = game;
	delete oldGame;
	// The game data builds the world's first services before any game exists.
	SimWorld::Kill();
	activeController = nullptr;
	CPreGame* oldPreGame = pregame;
	pregame = nullptr;
	delete oldPreGame;
	selectMenu.reset();

	CNetProtocol* oldLink = clientNet;
	clientNet = nullptr;
	delete oldLink;
	CGameServer* oldServer = gameServer;
	gameServer = nullptr;
	delete oldServer;
}
} // namespace

int TarnelApp::Run()
{
	CrashHandler::Install();
	TarnelAppShutdown::SetShutdown([this](bool fromRun) { Kill(fromRun); });

	CatchFatalErrors([this] {
		if (!Init() || gu->globalQuit.load()) {
			gu->globalQuit.store(true);
			tarnel::exitCode.store(-1002);
		}
	});
	CatchFatalErrors([this] {
		while (!gu->globalQuit.load(std::memory_order_acquire)) {
			Watchdog::ClearTimer(WDT_MAIN);
			graphics->PumpEvents();
			TakeSaveRequest();
			if (gu->globalReload.load(std::memory_order_acquire)) {
				Reload(std::string(gameSetup->reloadScript));
			} else if (!Update()) {
				gu->globalQuit.store(true);
			}
		}
	});

	// Taken while the game still stands: a signal that stopped it before its game over is
	// told by the status once the shutdown has completed the replay (and a failure the
	// shutdown stores wins).
	const int interrupt = CrashHandler::CaughtInterrupt();
	const bool afterGameOver = game != nullptr && game->IsGameOver();
	if (const int status = tarnel::StatusOfRun(tarnel::exitCode.load(), interrupt, afterGameOver);
	    status != tarnel::exitCode.load()) {
		LOG_L(L_NOTICE, "[TarnelApp::%s] stopped by %s before the game over: exit status %d", "Run",
		      (interrupt == SIGTERM) ? "SIGTERM" : "SIGINT", status);
	}

	// On the main thread the report ends the process.
	ReportThreadError();
	CatchFatalErrors([] { TarnelAppShutdown::Kill(true); });
	CrashHandler::Remove();
	return tarnel::StatusOfRun(tarnel::exitCode.load(), interrupt, afterGameOver);
}

void TarnelApp::TakeSaveRequest()
{
	// Only the latest request is held; the save runs between two updates, so
	// the simulation stands still while it is taken.
	SSaveFileData request = std::exchange(globalSaveFileData, SSaveFileData{});
	if (!request.name.empty())
		ILoadSaveHandler::CreateSave(request.name, request.args);
}

void TarnelApp::ReportThreadError()
{
	const Threading::Error error = TarnelAppShutdown::TakeError();
	if (!TarnelAppShutdown::HasError(error))
		return;
	const std::string caption(error.caption, strnlen(error.caption, sizeof(error.caption) - 1));
	const std::string message =
	    "[thread::error::run] " + std::string(error.message, strnlen(error.message, sizeof(error.message) - 1));
	ErrorMessageBox(message.c_str(), caption.c_str(), error.flags);
}

void TarnelApp::ResetSyncedState()
{
	// The reset writes synced values, which only synced code may; the pool's
	// workers read the depth meanwhile.
	std::atomic_ref<std::int32_t> depth(CSyncChecker::inSyncedCode);
	depth.fetch_add(1, std::memory_order_relaxed);
	gs->ResetState();
	depth.fetch_sub(1, std::memory_order_relaxed);
}

bool TarnelApp::Update()
{
	configHandler->Update();
	graphics->BeginFrame();

	const bool result = activeController == nullptr || activeController->Update();

	// A game loading on its own thread may hold the context; the update above did not need it.
	const auto lock = CLoadLock::GetScopedLock();
	const bool drawn = result && activeController != nullptr && activeController->Draw();
	graphics->SwapBuffers(drawn);
	return result;
}

void TarnelApp::Reload(const std::string& script)
{
	LOG_L(L_NOTICE, "[TarnelApp::%s][1]", "Reload");
	ThreadPool::SetThreadCount(0);
	ThreadPool::SetDefaultThreadCount();

	// Steps that stop the game's Lua and the download queue join here when
	// those exist. The sound object stays; its channels are built anew.
	LOG_L(L_NOTICE, "[TarnelApp::%s][2]", "Reload");
	graphics->ShutdownSound(true);
	LOG_L(L_NOTICE, "[TarnelApp::%s][3]", "Reload");

	LOG_L(L_NOTICE, "[TarnelApp::%s][4]", "Reload");
	DeleteControllers(selectMenu);

	LOG_L(L_NOTICE, "[TarnelApp::%s][5]", "Reload");
	LOG_L(L_NOTICE, "[TarnelApp::%s][6]", "Reload");
	FileSystemInitializer::Reload();

	LOG_L(L_NOTICE, "[TarnelApp::%s][7]", "Reload");
	LOG_L(L_NOTICE, "[TarnelApp::%s][8]", "Reload");
	eventHandler.ResetState();

	LOG_L(L_NOTICE, "[TarnelApp::%s][10]", "Reload");
	transformsMemStorage.Reset();
	// Clears the quit flag too: a quit raised meanwhile (a thread's failure
	// report) must survive the reset, or the failure would be lost.
	const bool quitDuringReload = gu->globalQuit.load();
	gu->ResetState();
	if (quitDuringReload)
		gu->globalQuit.store(true);
	ResetSyncedState();
	gLocalGameSetup.ResetState();
	gameSetup = &gLocalGameSetup;
	CTimeProfiler::GetInstance().ResetState();
	modInfo.ResetState();

	graphics->InitSound(true, false);

	LOG_L(L_NOTICE, "[TarnelApp::%s][11]", "Reload");
	graphics->ResetLuaMenu();
	configHandler->Update();

	LOG_L(L_NOTICE, "[TarnelApp::%s][12] #script=%llu", "Reload", static_cast<unsigned long long>(script.size()));
	if (!script.empty()) {
		activeController = RunScript(script);
	} else {
		LoadTarnelMenu();
	}

	++reloadCount;
	LOG_L(L_NOTICE, "[TarnelApp::%s][13] reloadCount=%u\n\n\n", "Reload", reloadCount);
}

void TarnelApp::Kill(bool fromRun)
{
	// A fatal error's message box has already taken the main thread off the watchdog
	// (an open box is no hang): there is nothing to clear or deregister then.
	const bool watched = Watchdog::HasThread(WDT_MAIN);
	if (!fromRun && watched)
		Watchdog::ClearTimer(WDT_MAIN);

	LOG_L(L_NOTICE, "[TarnelApp::%s][1] fromRun=%d", "Kill", fromRun ? 1 : 0);
	ThreadPool::SetThreadCount(0);

	LOG_L(L_NOTICE, "[TarnelApp::%s][2]", "Kill");
	// A download still running would call into Lua states deleted below.
	LuaVFSDownload::Free(true);
	graphics->SaveWindowState();
	DeleteControllers(selectMenu);
	graphics->KillLuaMenu();
	// every Lua state is gone by now
	LuaMemPool::KillStatic();

	LOG_L(L_NOTICE, "[TarnelApp::%s][3]", "Kill");
	graphics->ShutdownSound(false);
	LOG_L(L_NOTICE, "[TarnelApp::%s][4] font=%p", "Kill", static_cast<const void*>(nullptr));
	graphics->KillMenus();
	graphics->CleanFonts();
	LOG_L(L_NOTICE, "[TarnelApp::%s][5]", "Kill");

	LOG_L(L_NOTICE, "[TarnelApp::%s][6]", "Kill");
	gs->Kill();
	gu->ResetState();

	LOG_L(L_NOTICE, "[TarnelApp::%s][7]", "Kill");
	graphics->Kill();
	CLuaSocketRestrictions::KillStatic();
	// Writes the archive cache when it changed; the settings go last.
	FileSystemInitializer::Cleanup(true);
	DataDirLocater::FreeInstance();
	ThreadPool::ClearExtJobs();

	LOG_L(L_NOTICE, "[TarnelApp::%s][8]", "Kill");
	if (watched)
		Watchdog::DeregisterThread(WDT_MAIN);
	Watchdog::Uninstall();
	LOG_L(L_NOTICE, "[TarnelApp::%s][9]", "Kill");
}
