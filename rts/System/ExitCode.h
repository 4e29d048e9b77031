// The value the program returns when its main loop ends: 0 unless the game,
// the pre-game controller or the game server stored a code of their own (a
// desync, a failed start). Written from any thread, read by the main thread
// once the loop has ended.
#pragma once

#include <atomic>

namespace tarnel {
inline std::atomic<int> exitCode{0};
} // namespace tarnel
