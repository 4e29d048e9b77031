// The process exit code the main loop returns when it ends normally: 0 unless
// the game, the pre-game controller or the game server stored another one
// (a desync, a failed load), or a signal stopped the game before its end. Any
// thread may store it; the main thread reads it once the loop has ended. Unsynced.
#pragma once

#include <atomic>

namespace tarnel {
inline std::atomic<int> exitCode{0};

/// What a run returns once it has shut down: the stored code, unless an interrupting
/// signal (SIGINT or SIGTERM; 0: none came) stopped it before its game over and nothing
/// else went wrong. Then it is 128 + the signal, as a shell reports a process that signal
/// ended, so whoever started it tells a game cut short from one played out; the shutdown
/// still completed the replay. A stop after the game over is the usual way to close: 0.
inline int StatusOfRun(int stored, int interrupt, bool afterGameOver)
{
	return (stored == 0 && interrupt != 0 && !afterGameOver) ? 128 + interrupt : stored;
}
} // namespace tarnel
