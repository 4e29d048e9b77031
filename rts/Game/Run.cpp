#include "Game/Run.h"

#include "Game/AppShutdown.h"
#include "Game/TarnelApp.h"
#include "System/Log/ILog.h"
#include "System/Platform/ErrorHandler.h"
#include "System/Threading/ThreadAffinity.h"
#include "System/Threading/Threading.h"

#include <clocale>

int Run(int argc, char** argv, std::unique_ptr<IAppGraphics> graphics, std::unique_ptr<IGameView> view)
{
	// Settings, listings and every number text rely on the C formats.
	std::setlocale(LC_ALL, "C");

	// The main thread is known and the application's side of the fatal-error
	// path is in place before anything can fail, so that every failure from
	// here on ends in the fatal-error report of the main thread.
	Threading::SetMainThread();
	TarnelAppShutdown::InstallHooks();

	int exitCode = 0;
	CatchFatalErrors([argc, argv, &graphics, &view, &exitCode] {
		Threading::DetectCores();
		LOG_L(L_NOTICE, "%s: thread affinity %x", "Run", Threading::GetAffinity());
		TarnelApp app(argc, argv, std::move(graphics), std::move(view));
		// The application may pin the main thread while it starts.
		LOG_L(L_NOTICE, "%s: thread affinity %x", "Run", Threading::GetAffinity());
		exitCode = app.Run();
	});
	return exitCode;
}
