// The scrolled team list the quit and share dialogs share: every team but the
// local one, a list index standing for a team number, pages and a draggable
// thumb. Plain arithmetic over the team count; any thread. Unsynced.
#pragma once

#include <algorithm>
#include <cmath>

namespace TeamListScroll {
/// List index i stands for team i below the local team, else i + 1.
constexpr int TeamOfIndex(int index, int myTeam)
{
	return (index >= myTeam) ? index + 1 : index;
}
/// The first row after a page down: at most `visibleRows` on, never past the last page.
constexpr int PageDown(int first, int numTeams, int visibleRows)
{
	return first + std::min(numTeams - 1 - visibleRows - first, visibleRows);
}
constexpr int PageUp(int first, int visibleRows)
{
	return first - std::min(visibleRows, first);
}
/// Height of one list entry on the track.
inline float Step(float trackY1, float trackY2, int numTeams)
{
	return (trackY2 - trackY1) / float(std::max(numTeams - 1, 1));
}
/// The first row while the thumb is dragged: `grabTop` is the track top less the pointer
/// and the grab offset, in view fractions.
inline int DraggedFirst(float grabTop, float step, int numTeams, int visibleRows)
{
	const int first = static_cast<int>(std::lround(grabTop / step));
	return std::max(std::min(first, numTeams - 1 - visibleRows), 0);
}
} // namespace TeamListScroll
