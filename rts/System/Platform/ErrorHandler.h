// The one path for unrecoverable errors: logs the error at Fatal, hands it to
// the main thread from a worker, or on the main thread runs the application's
// shutdown and ends the process with status -1003, a guard thread forcing the
// end 5 seconds later should the shutdown hang. A forced end runs no
// destructors: it saves what must survive, flushes the log and leaves. The
// application and the replay recorder, higher layers, take part through the
// hooks they install. Any thread may call these. Unsynced.
#pragma once

#include <functional>

struct tarnel_time;
namespace Threading {
struct Error;
}

/// Exit status of every forced end after a fatal error.
inline constexpr int TarnelFatalExitStatus = -1003;

/// Does not return on the main thread; on other threads returns once the error
/// has been handed to the main loop (ErrorHandler::SetRethrowFatalErrors aside).
void ErrorMessageBox(const char* message, const char* caption, unsigned int flags);

/// The exit step of ErrorMessageBox; its name tags the Fatal record.
void ExitTarnelProcess(const char* message, const char* caption, unsigned int flags);

/// Sleeps the shutdown grace delay first when `waitFirst`, then stops forwarding
/// log records to in-game sinks and ends the process with status -1003: through
/// the exit function on the main thread, as a forced end (ForceProcessEnd) on
/// any other, whose destructors would free what the main thread still uses.
[[noreturn]] void ExitTarnelProcessAux(bool waitFirst);

/// Ends the process with `status` at once, running neither exit handlers nor
/// static destructors, so that threads still running keep what they use. Before
/// that it writes what the forced-end hook saves (skipped once the process has
/// begun its normal exit, whose destructors may have taken it) and flushes the log.
[[noreturn]] void ForceProcessEnd(int status);

/// Runs `body` inside the fatal-error catch list: an exception of a reported
/// kind (the project's error types, the standard exceptions, a thrown C string)
/// goes to ErrorMessageBox with its kind's caption and style. Exceptions of
/// other types pass through.
void CatchFatalErrors(const std::function<void()>& body);

namespace ErrorHandler {
/// What the application, a higher layer, adds to the fatal-error path and to the
/// crash handler's interrupt; the application installs them at start-up
/// (TarnelAppShutdown::InstallHooks). The defaults stand for a program without a
/// main loop: no one to hand an error to, nothing to shut down, no loop to end.
struct SApplicationHooks {
	/// The hand-over of an error (see TarnelApp::PostKill): -1 on the main thread, 1
	/// once another thread's error is with the main loop; any other result ends the
	/// process at once.
	int (*postKill)(Threading::Error&& error) = [](Threading::Error&&) { return 0; };
	/// The orderly shutdown; runs once.
	void (*kill)(bool fromRun) = [](bool) {};
	/// Asks the main loop to end. Runs inside the interrupt signal handler, so it may
	/// only do async-signal-safe work such as an atomic store.
	void (*requestQuit)() = [] {};
};
/// Null members take the defaults. Each hook is swapped atomically.
void InstallApplicationHooks(const SApplicationHooks& hooks);
inline void ResetApplicationHooks()
{
	InstallApplicationHooks({});
}
/// The installed hooks; lock-free, so signal handlers may read them.
SApplicationHooks ApplicationHooks();

/// The lobby library's way, set while it loads: ErrorMessageBox shows and ends
/// nothing and re-throws the exception being handled (without one, a
/// std::runtime_error of the message), so the library's caller gets the failure.
void SetRethrowFatalErrors(bool rethrow);

/// What the layers above add to a forced end (ForceProcessEnd): the replay
/// recorder installs it while the program starts (DemoRecorder.cpp, linked whole).
struct SForcedEndHooks {
	/// Completes and writes what must not be lost (the replays being recorded).
	/// Runs on the ending thread while others may still run; false when something
	/// could not be written whole.
	bool (*saveUnfinished)() = [] { return true; };
};
/// Null members take the defaults.
void InstallForcedEndHooks(const SForcedEndHooks& hooks);
inline void ResetForcedEndHooks()
{
	InstallForcedEndHooks({});
}
/// The installed hooks; lock-free, so signal handlers may read them.
SForcedEndHooks ForcedEndHooks();

/// From now on the process notes when its normal exit begins (exit handlers,
/// static destructors): a forced end or a crash report then touches nothing that
/// may be gone. Called by the crash handler's installation; idempotent.
void WatchNormalExit();
/// The normal exit has begun.
bool IsExiting();

/// How long a forced end waits for the orderly shutdown (5 s); tests shorten it.
void SetShutdownGraceDelay(tarnel_time delay);
tarnel_time GetShutdownGraceDelay();
} // namespace ErrorHandler

namespace Quenor {
/// Console set-up after the command line is parsed; nothing to do on this platform.
void InitConsole();
} // namespace Quenor
