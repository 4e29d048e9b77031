// Counts the engine's GL calls by kind while counting is on: draw calls (a
// multi-draw or an immediate-mode batch counts once), state changes (switches,
// bindings, blending, depth and matrix state) and uniform uploads. Counting
// puts counting entries in the function table in place of the driver's, so
// that it costs nothing while off; a table filled again (a new context) counts
// again only when turned on anew. GL thread only. Unsynced.
#pragma once

#include <cstdint>

namespace GL {
struct SCallCounts {
	std::uint64_t draws = 0;
	std::uint64_t stateChanges = 0;
	std::uint64_t uniforms = 0;
};

/// Puts the counting entries in the table (on) or the driver's back (off); the counts start at zero.
void CountCalls(bool on);
bool CountingCalls();
/// The counts since the last call (or since counting started), which start again at zero.
SCallCounts TakeCallCounts();
} // namespace GL
