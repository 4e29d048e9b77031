// The debugging lines of ground movement: where a selected unit's path and
// avoidance point and where it meets a static obstacle, while the local player
// may see path drawing. Whether that holds is the local player's (unsynced)
// state, which the program shell answers through SGroundMoveDebugHooks. The
// parallel phases only collect the lines, each thread in its own list; the main
// thread hands them to the geometric objects after the phase, in unit order,
// so that no worker takes projectile slots and no synced bit depends on them.
#pragma once

#include "System/float3.h"
#include "System/float4.h"

class CUnit;

struct SGroundMoveDebugHooks {
	/// Whether the local player spectates with full view.
	bool (*fullView)() = [] { return false; };
	/// Whether the path drawer is on.
	bool (*pathDrawerEnabled)() = [] { return false; };
	/// Whether the unit is among the local player's selected units.
	bool (*selected)(const CUnit* unit) = [](const CUnit*) { return false; };
};

namespace GroundMoveDebug {
/// Cheats or a full view, and the path drawer on.
bool PathDrawingVisible();
/// The same, for a unit the local player has selected.
bool PathDrawingVisible(const CUnit* unit);
/// Collects an arrow line on the calling thread's list; coloured lines take (1, 0.3, 0.3, 0.6).
void AddLine(const CUnit* unit, const float3& start, const float3& end, float width, bool coloured);
/// Main thread: the lines collected since the last hand-over go to the geometric objects
/// (dropped without them), ordered by unit id and then as collected.
void HandOver();
/// Lines collected and not yet handed over.
int Pending();
} // namespace GroundMoveDebug
