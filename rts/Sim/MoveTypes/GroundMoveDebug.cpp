/*
 * Buffers arrow lines per thread slot, then draws them from one sorted list. AddLine touches just
 * the calling thread's slot and so needs no lock, while Pending and HandOver walk the slots of all
 * threads and must not run alongside it.
 */
#include "Sim/MoveTypes/GroundMoveDebug.h"

#include "Sim/Projectiles/GeometricObjects.h"
#include "Sim/Units/Unit.h"
#include "Sim/World/GlobalSynced.h"
#include "System/InstalledHooks.h"
#include "System/Threading/ThreadPool.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {
struct SLine {
	int unitId;
	// Index in the thread's list when added, restarting at 0 after a hand-over.
	int sequence;
	float3 start;
	float3 end;
	float width;
	bool coloured;
};

/// Lines of debugging marks last four frames, as arrows.
constexpr int LineLifetime = 4;

// The alignment keeps two threads' vector headers off the same cache line, so appending in one
// slot does not slow the next.
struct alignas(ThreadPool::CacheLineBytes) SThreadLines {
	std::vector<SLine> lines;
};

std::array<SThreadLines, ThreadPool::MaxThreadSlots> threadLines;
} // namespace

namespace GroundMoveDebug {
bool PathDrawingVisible()
{
	const SGroundMoveDebugHooks& hooks = InstalledHooks<SGroundMoveDebugHooks>();
	return (gs->cheatEnabled || hooks.fullView()) && hooks.pathDrawerEnabled();
}

bool PathDrawingVisible(const CUnit* unit)
{
	return PathDrawingVisible() && InstalledHooks<SGroundMoveDebugHooks>().selected(unit);
}

void AddLine(const CUnit* unit, const float3& start, const float3& end, float width, bool coloured)
{
	const int thread = ThreadPool::GetThreadNum();
	if (!ThreadPool::CheckThreadSlot(thread))
		return;
	std::vector<SLine>& lines = threadLines[thread].lines;
	lines.push_back({unit->id, static_cast<int>(lines.size()), start, end, width, coloured});
}

int Pending()
{
	int n = 0;
	for (const SThreadLines& t : threadLines)
		n += static_cast<int>(t.lines.size());
	return n;
}

void HandOver()
{
	// Static so that its capacity is reused between calls; two calls at once would share it.
	static std::vector<SLine> all;
	all.clear();
	for (SThreadLines& t : threadLines) {
		all.insert(all.end(), t.lines.begin(), t.lines.end());
		t.lines.clear();
	}
	// The thread lists are already empty here, so lines do not pile up while there are no
	// geometric objects.
	if (all.empty() || geometricObjects == nullptr)
		return;
	// A unit's lines come from one thread in one phase, so (unit, sequence) orders them alike
	// for any number of workers.
	std::sort(all.begin(), all.end(), [](const SLine& a, const SLine& b) {
		return (a.unitId != b.unitId) ? (a.unitId < b.unitId) : (a.sequence < b.sequence);
	});
	for (const SLine& l : all) {
		const int group = geometricObjects->AddLine(l.start, l.end, l.width, 1, LineLifetime, 0);
		if (l.coloured)
			geometricObjects->SetColor(group, 1.0f, 0.3f, 0.3f, 0.6f);
	}
}
} // namespace GroundMoveDebug
