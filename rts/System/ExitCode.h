// The process exit code the main loop returns when it ends normally: 0 unless
// the game, the pre-game controller or the game server stored another one
// (a desync, a failed load). Any thread may store it; the main thread reads it
// once the loop has ended. Unsynced.
#pragma once

#include <atomic>

namespace tarnel {
inline std::atomic<int> exitCode{0};
} // namespace tarnel
