/*
 * Spreads the drawing of a list of projectiles over private buffers, one set per run of entries,
 * and copies those buffers end to end in list order. Start queues the runs and returns; Finish
 * waits for them, draws the entries reserved for the calling thread and joins everything, and
 * Rejoin can repeat those last two steps until Abandon drops the walk. The flags started and kept
 * hold that state. Finish, Abandon and the destructor wait for queued runs before the runs'
 * buffers are read, emptied or destroyed.
 */
#include "Rendering/Env/Particles/ProjectileQuadRuns.h"

#include "Rendering/Env/Particles/Effects/TracerProjectile.h"
#include "Sim/Projectiles/ExpGenSpawnable.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {
/// Appends vertices [from, to) of src at dst and their indices [iFrom, iTo), each moved so
/// that vertex `from` of src lands at dst's vertex position dstVerts.
void CopySpan(const CpuRenderBuffer<VA_TYPE_PROJ>& src, std::size_t from, std::size_t to, std::size_t iFrom,
              std::size_t iTo, VA_TYPE_PROJ* dstVerts, std::uint32_t* dstIndcs, std::size_t dstFirstVertex)
{
	// An empty buffer may have no storage, and memcpy must not be given a null pointer even for
	// zero bytes.
	if (to > from)
		std::memcpy(dstVerts, src.vertices.data() + from, (to - from) * sizeof(VA_TYPE_PROJ));
	// unsigned arithmetic wraps, so a run landing before its own position moves back alike
	const auto shift = static_cast<std::uint32_t>(dstFirstVertex - from);
	// With from = 4 and dstFirstVertex = 100 the shift is 96, so index 5 becomes 101. With from =
	// 8 and dstFirstVertex = 4 it wraps to 2^32 - 4, and index 9 becomes 5.
	const std::uint32_t* in = src.indices.data();
	for (std::size_t i = iFrom; i < iTo; ++i)
		*dstIndcs++ = in[i] + shift;
}

void CopyLines(const CpuRenderBuffer<VA_TYPE_TC>& src, std::size_t from, std::size_t to, VA_TYPE_TC* dst)
{
	if (to > from)
		std::memcpy(dst, src.vertices.data() + from, (to - from) * sizeof(VA_TYPE_TC));
}
} // namespace

CProjectileQuadRuns::ScopedBuffers::ScopedBuffers(CpuRenderBuffer<VA_TYPE_PROJ>& quads,
                                                  CpuRenderBuffer<VA_TYPE_TC>& lines)
{
	CExpGenSpawnable::SetThreadRenderBuffer(&quads);
	CTracerProjectile::SetThreadLinesRB(&lines);
}

CProjectileQuadRuns::ScopedBuffers::~ScopedBuffers()
{
	// Null is put back, not an earlier pointer, so these scopes must not nest on one thread: the
	// end of the inner one would take the outer one's buffers away.
	CExpGenSpawnable::SetThreadRenderBuffer(nullptr);
	CTracerProjectile::SetThreadLinesRB(nullptr);
}

CProjectileQuadRuns::~CProjectileQuadRuns()
{
	// Queued tasks hold this and write into runs, so the members must outlive them.
	WaitForRuns();
}

bool CProjectileQuadRuns::Start(std::size_t count, std::function<void(std::size_t)> draw,
                                std::function<bool(std::size_t)> onCaller)
{
	Abandon();
	startedDraw = std::move(draw);
	startedOnCaller = std::move(onCaller);
	startedCamera = ThreadEffectCamera();
	startedPlayerCamera = ThreadPlayerCamera();
	started = true;
	const int threads = ThreadPool::GetNumThreads();
	startedAlone = threads <= 1 || count < ParallelFrom;
	startedCount = count;
	// Nothing is drawn yet in this case: started stays true, and Finish does the whole walk.
	if (startedAlone)
		return false;
	Begin(count, threads);
	// The tasks run on after this call returns, so they capture only this and read the functions
	// and cameras from members, not from locals.
	startedRuns = for_mt_background(0, static_cast<int>(runs.size()), 1, [this](int k) {
		const ScopedEffectCameras cameras(startedCamera, startedPlayerCamera);
		DrawRun(runs[static_cast<std::size_t>(k)], startedDraw, startedOnCaller);
	});
	return true;
}

void CProjectileQuadRuns::WaitForRuns()
{
	if (startedRuns != nullptr)
		ThreadPool::WaitForFinished(std::move(startedRuns));
	startedRuns.reset();
}

void CProjectileQuadRuns::Finish(IRoomMaker* roomMaker)
{
	if (!started)
		return;
	WaitForRuns();
	started = false;
	// Set for a walk done on the calling thread alone as well; Rejoin then calls startedDraw again
	// for each entry.
	kept = true;
	DrawKept(roomMaker);
}

bool CProjectileQuadRuns::Rejoin(IRoomMaker* roomMaker)
{
	if (!kept)
		return false;
	DrawKept(roomMaker);
	return true;
}

void CProjectileQuadRuns::DrawKept(IRoomMaker* roomMaker)
{
	const ScopedEffectCameras cameras(startedCamera, startedPlayerCamera);
	if (startedAlone) {
		// as DrawAll walks alone: straight into the shared buffers
		for (std::size_t i = 0; i < startedCount; ++i)
			startedDraw(i);
		return;
	}
	// Only the caller's buffers are emptied: the runs' quads are reused at each call, while
	// DrawHoles and Join work out the holes' caller offsets afresh.
	callerQuads.Clear();
	callerLines.Clear();
	DrawHoles(startedDraw);
	Join(roomMaker);
}

void CProjectileQuadRuns::Abandon()
{
	if (!started && !kept)
		return;
	WaitForRuns();
	started = false;
	kept = false;
	// Dropped only after the wait, since a worker may be calling them until then.
	startedDraw = nullptr;
	startedOnCaller = nullptr;
	for (Run& run : runs) {
		run.quads.Clear();
		run.lines.Clear();
		run.holes.clear();
	}
}

// count must not be zero, or length would be zero and divide below; both callers come here only
// with ParallelFrom entries or more.
void CProjectileQuadRuns::Begin(std::size_t count, int threads)
{
	// a few runs a thread: a run of big particle systems does not hold the others up
	const std::size_t wanted = std::max<std::size_t>(1, std::min(count / SmallestRun, std::size_t(threads) * 4));
	// For 1000 entries and 4 threads, wanted is min(15, 16) = 15 and length rounds up to 67, which
	// gives 15 runs; the last covers 938 to 1000.
	const std::size_t length = (count + wanted - 1) / wanted;
	const bool quadsLocked = CExpGenSpawnable::GetPrimaryRenderBuffer().IsLocked();
	const bool linesLocked = CTracerProjectile::GetLinesRB().IsLocked();
	runs.resize((count + length - 1) / length);
	for (std::size_t k = 0; k < runs.size(); ++k) {
		Run& run = runs[k];
		run.begin = k * length;
		run.end = std::min(count, run.begin + length);
		run.quads.Clear();
		run.lines.Clear();
		run.quads.SetLocked(quadsLocked);
		run.lines.SetLocked(linesLocked);
		run.holes.clear();
	}
	callerQuads.Clear();
	callerLines.Clear();
	callerQuads.SetLocked(quadsLocked);
	callerLines.SetLocked(linesLocked);
}

void CProjectileQuadRuns::Join(IRoomMaker* roomMaker)
{
	// each caller's entry ends where the next one begins
	Hole* previous = nullptr;
	// DrawHoles drew in this same order, so the offsets never decrease, across runs too, and an
	// entry that drew nothing gets an empty span.
	for (Run& run : runs) {
		for (Hole& h : run.holes) {
			if (previous != nullptr) {
				previous->callerVertsEnd = h.callerVerts;
				previous->callerIndcsEnd = h.callerIndcs;
				previous->callerLinesEnd = h.callerLines;
			}
			previous = &h;
		}
	}
	if (previous != nullptr) {
		previous->callerVertsEnd = callerQuads.vertices.size();
		previous->callerIndcsEnd = callerQuads.indices.size();
		previous->callerLinesEnd = callerLines.vertices.size();
	}
	// where each run lands, counted from the room's start
	std::size_t verts = 0, indcs = 0, lineVerts = 0;
	// Fixing each landing place beforehand lets the runs be copied in parallel without
	// overlapping. If the first run has 40 vertices and a hole that drew 8, the second lands at
	// 48.
	for (Run& run : runs) {
		run.outVerts = verts;
		run.outIndcs = indcs;
		run.outLines = lineVerts;
		verts += run.quads.vertices.size();
		indcs += run.quads.indices.size();
		lineVerts += run.lines.vertices.size();
		for (const Hole& h : run.holes) {
			verts += h.callerVertsEnd - h.callerVerts;
			indcs += h.callerIndcsEnd - h.callerIndcs;
			lineVerts += h.callerLinesEnd - h.callerLines;
		}
	}
	if (verts == 0 && lineVerts == 0)
		return;
	SRoom room;
	if (roomMaker != nullptr) {
		room = roomMaker->Make(verts, indcs, lineVerts);
	} else {
		CpuRenderBuffer<VA_TYPE_PROJ>& quads = CExpGenSpawnable::GetPrimaryRenderBuffer();
		CpuRenderBuffer<VA_TYPE_TC>& lines = CTracerProjectile::GetLinesRB();
		// Read before Grow, which moves the end of the buffer.
		room.firstVertex = quads.vertices.size();
		room.verts = quads.vertices.Grow(verts);
		room.indcs = quads.indices.Grow(indcs);
		room.lines = lines.vertices.Grow(lineVerts);
	}
	for_mt(0, static_cast<int>(runs.size()), [this, &room](int k) {
		const Run& run = runs[static_cast<std::size_t>(k)];
		std::size_t v = run.outVerts, i = run.outIndcs, l = run.outLines;
		const auto copy = [&](const CpuRenderBuffer<VA_TYPE_PROJ>& quads, const CpuRenderBuffer<VA_TYPE_TC>& lines,
		                      std::size_t fromV, std::size_t toV, std::size_t fromI, std::size_t toI, std::size_t fromL,
		                      std::size_t toL) {
			if (room.verts != nullptr)
				CopySpan(quads, fromV, toV, fromI, toI, room.verts + v, room.indcs + i, room.firstVertex + v);
			if (room.lines != nullptr)
				CopyLines(lines, fromL, toL, room.lines + l);
			// Advanced even when a null pointer skipped the copy, so later spans still land where
			// they were counted.
			v += toV - fromV;
			i += toI - fromI;
			l += toL - fromL;
		};
		// These mark how much of the run's own output is copied. A run of 40 vertices with a hole
		// at 12 copies 0 to 12, the caller's span, then 12 to 40.
		std::size_t fromV = 0, fromI = 0, fromL = 0;
		for (const Hole& h : run.holes) {
			copy(run.quads, run.lines, fromV, h.verts, fromI, h.indcs, fromL, h.lines);
			copy(callerQuads, callerLines, h.callerVerts, h.callerVertsEnd, h.callerIndcs, h.callerIndcsEnd,
			     h.callerLines, h.callerLinesEnd);
			fromV = h.verts;
			fromI = h.indcs;
			fromL = h.lines;
		}
		copy(run.quads, run.lines, fromV, run.quads.vertices.size(), fromI, run.quads.indices.size(), fromL,
		     run.lines.vertices.size());
	});
}
