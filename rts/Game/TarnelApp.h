// The application object: reads the command line (a command flag prints and
// ends the process before any window exists), starts every engine-wide
// service, runs the main loop over the active controller, reloads for a new
// start script and shuts down in a fixed order. Exactly one lives on the
// stack of Run, on the main thread. Unsynced.
#pragma once

#include "Game/AppGraphics.h"
#include "Game/GameView.h"
#include "System/Log/ConsoleSink.h"

#include <memory>
#include <string>

class ClientSetup;
class CGameController;
class CPreGame;

class TarnelApp {
public:
	/// Reads the command line; a command flag prints its output and ends the process. The
	/// view is the game's from here until the application is gone.
	TarnelApp(int argc, char** argv, std::unique_ptr<IAppGraphics> graphics, std::unique_ptr<IGameView> view);
	~TarnelApp();
	TarnelApp(const TarnelApp&) = delete;
	TarnelApp& operator=(const TarnelApp&) = delete;

	/// Start-up, the main loop and the shutdown; the process exit code.
	int Run();

private:
	/// The constructor's work: flags, commands and the early start-up.
	void Start(int argc, char** argv);
	void ParseCmdLine(int argc, char** argv);
	/// The command flags in their order of precedence; the first one given ends the process.
	void RunCommands(bool headlessValues);

	/// Every engine-wide service in its order; false when there is no window or
	/// the file system failed (then the failure is the thread error).
	bool Init();
	/// Brings the file system up on the "vfsi" thread while the splash shows.
	bool InitFileSystem();
	/// Makes the first controller active from the command line.
	void Startup();
	CPreGame* LoadDemoFile(const std::string& path);
	CPreGame* LoadSaveFile(const std::string& path);
	void StartScript(const std::string& path);
	CPreGame* RunScript(const std::string& script);
	void LoadTarnelMenu();

	/// One frame; false asks for the end of the program.
	bool Update();
	/// Rebuilds the game state for a new start script (empty: back to the menu).
	void Reload(const std::string& script);
	/// The orderly shutdown (runs once, through TarnelAppShutdown::Kill).
	void Kill(bool fromRun);
	/// Performs the pending save request, if any, and clears it.
	static void TakeSaveRequest();
	/// Turns a failure another thread reported into the final report.
	static void ReportThreadError();
	/// The synced globals back to their start, as synced code.
	static void ResetSyncedState();

	std::string inputArgument;
	std::shared_ptr<ClientSetup> clientSetup;
	/// Console logging works from the object's first line on.
	ConsoleSinkRegistrator consoleSink;
	std::unique_ptr<IAppGraphics> graphics;
	std::unique_ptr<IGameView> view;
	/// What runs in place of the built-in menu where none can be shown.
	std::unique_ptr<CGameController> selectMenu;
};
