// The one path for unrecoverable errors: logs the error at Fatal, hands it to
// the main thread from a worker, or on the main thread runs the application's
// shutdown and ends the process with status -1003, a guard thread forcing the
// end 5 seconds later should the shutdown hang. Any thread may call it. Unsynced.
#pragma once

/// Exit status of every forced end after a fatal error.
inline constexpr int TarnelFatalExitStatus = -1003;

/// Does not return on the main thread; on other threads returns once the error
/// has been handed to the main loop.
void ErrorMessageBox(const char* message, const char* caption, unsigned int flags);

/// The exit step of ErrorMessageBox; its name tags the Fatal record.
void ExitTarnelProcess(const char* message, const char* caption, unsigned int flags);

/// Sleeps 5 s first when `waitFirst`, then stops forwarding log records to
/// in-game sinks and ends the process with status -1003.
[[noreturn]] void ExitTarnelProcessAux(bool waitFirst);

namespace Quenor {
/// Console set-up after the command line is parsed; nothing to do on this platform.
void InitConsole();
} // namespace Quenor
