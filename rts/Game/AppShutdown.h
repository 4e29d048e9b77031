// The application's shutdown entry points used by the fatal-error path: the
// hand-over of a worker thread's error to the main loop (PostKill) and the
// once-only orderly shutdown (Kill). Process-wide functions over the thread
// error record of Threading and the quit flag of `gu`; any thread may call
// PostKill, Kill belongs to the main thread. Unsynced.
#pragma once

#include "System/Threading/Threading.h"

#include <functional>

namespace TarnelAppShutdown {
/// An empty error deregisters the calling thread from the watchdog and returns that result
/// (0 or 1). Otherwise: -1 on the main thread (nothing changes); elsewhere the error moves
/// into the thread error record (unless one is pending there already: the first report
/// stays, a later one is only logged), `error` is cleared, the quit flag is set and 1 is
/// returned.
int PostKill(Threading::Error&& error);

/// The pending thread error, emptying the record; an empty error when there is none.
Threading::Error TakeError();

/// Runs the application's teardown once; later calls return at once.
void Kill(bool fromRun);

/// The application's own teardown that Kill runs; replaces any earlier one and
/// lets Kill run once more, for the application it belongs to.
void SetShutdown(std::function<void(bool fromRun)> shutdown);

/// Connects the fatal-error path and the crash handler's interrupt to PostKill,
/// Kill and the quit flag. The program entry calls it before anything can fail.
void InstallHooks();

/// Whether `error` carries anything (caption, message or flags).
bool HasError(const Threading::Error& error);
} // namespace TarnelAppShutdown
