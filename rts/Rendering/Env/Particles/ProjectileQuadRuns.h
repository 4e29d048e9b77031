// The quads of a translucent or shadow pass written on the thread pool. The pass's
// projectiles are cut into runs in their order; each run writes its quads and tracer
// lines into buffers of its own (lent to its thread), and the runs' buffers are then
// joined onto the shared ones in order, each index moved by where its run landed. The
// shared buffers end exactly as one walk in order leaves them, so the picture does not
// change. A projectile whose drawing calls into Lua (a shield asks whether game code draws
// it) is drawn on the calling thread instead, after the runs and in its place in the
// order. A pass may also be begun early, its runs written on the workers while the main
// thread draws other passes, and ended where its quads are drawn. Main thread. Unsynced.
#pragma once

#include "Sim/Projectiles/EffectResources.h"
#include "Sim/Projectiles/ProjectileBuffers.h"
#include "System/Threading/ThreadPool.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CProjectileQuadRuns {
public:
	/// Where the joined runs go: room at the end of the buffers the pass draws from.
	struct SRoom {
		/// Null: the quads (or the lines) are dropped.
		VA_TYPE_PROJ* verts = nullptr;
		std::uint32_t* indcs = nullptr;
		VA_TYPE_TC* lines = nullptr;
		/// The index the first vertex of the room has in its buffer.
		std::size_t firstVertex = 0;
	};
	/// Gives the room for the joined runs. By default they are appended to the shared
	/// buffers the effects write on the main thread.
	class IRoomMaker {
	public:
		virtual SRoom Make(std::size_t verts, std::size_t indcs, std::size_t lineVerts) = 0;

	protected:
		~IRoomMaker() = default;
	};

	/// Below this many entries a pass is walked on the calling thread alone.
	static constexpr std::size_t ParallelFrom = 256;
	/// The fewest entries a run takes.
	static constexpr std::size_t SmallestRun = 64;

	/// draw(i) for every i below count, as a walk in order would, with onCaller(i) telling
	/// the entries that must be drawn on the calling thread. draw may skip an entry; it
	/// runs on the pool's threads for every entry onCaller refuses.
	/// roomMaker (null: the shared buffers) takes the joined runs; a walk on the calling
	/// thread alone writes to the shared buffers whatever it is.
	template <typename Draw, typename OnCaller>
	void DrawAll(std::size_t count, const Draw& draw, const OnCaller& onCaller, IRoomMaker* roomMaker = nullptr)
	{
		const int threads = ThreadPool::GetNumThreads();
		if (threads <= 1 || count < ParallelFrom) {
			for (std::size_t i = 0; i < count; ++i)
				draw(i);
			return;
		}
		Begin(count, threads);
		for_mt(0, static_cast<int>(runs.size()),
		       [this, &draw, &onCaller](int k) { DrawRun(runs[static_cast<std::size_t>(k)], draw, onCaller); });
		DrawHoles(draw);
		Join(roomMaker);
	}

	/// DrawAll's walk begun on the pool's workers, for Finish to end: the calling thread is
	/// free meanwhile for work that neither changes what draw reads nor walks these runs
	/// (other passes walk runs of their own). The walk draws with the effect cameras of now,
	/// whatever camera the calling thread makes active before Finish. Where DrawAll would
	/// walk on the calling thread alone (too few entries, no workers), Finish walks so, with
	/// those cameras too; the answer says whether the walk went to the pool.
	bool Start(std::size_t count, std::function<void(std::size_t)> draw, std::function<bool(std::size_t)> onCaller);
	/// Whether a walk Start began is still to be finished.
	bool Started() const { return started; }
	/// Waits for the walk Start began (helping with the runs no worker took), draws the
	/// calling thread's entries with the cameras the walk began with, and joins the runs as
	/// DrawAll does. Nothing without a walk begun.
	void Finish(IRoomMaker* roomMaker = nullptr);
	/// The walk Finish ended, drawn again for a pass that draws the same quads (the view's
	/// other side of the water): the runs' quads as they were, the calling thread's entries
	/// drawn anew, as they call into Lua each time. Answers false, drawing nothing, without
	/// such a walk.
	bool Rejoin(IRoomMaker* roomMaker = nullptr);
	/// Whether Rejoin has a walk to draw again.
	bool Kept() const { return kept; }
	/// Waits for a walk begun and drops its quads, or those kept for Rejoin: before what
	/// the walk's entries read changes.
	void Abandon();

	~CProjectileQuadRuns();

	/// The runs the last parallel walk used; for tests.
	std::size_t NumRuns() const { return runs.size(); }

private:
	/// An entry left to the calling thread: the run's buffer sizes where it falls, and where
	/// its own quads and lines begin in the caller's buffers.
	struct Hole {
		std::size_t entry;
		std::size_t verts, indcs, lines;
		std::size_t callerVerts, callerIndcs, callerLines;
		std::size_t callerVertsEnd = 0, callerIndcsEnd = 0, callerLinesEnd = 0;
	};
	struct Run {
		std::size_t begin = 0;
		std::size_t end = 0;
		CpuRenderBuffer<VA_TYPE_PROJ> quads;
		CpuRenderBuffer<VA_TYPE_TC> lines;
		std::vector<Hole> holes;
		/// Where the run's first vertex, index and line vertex land in the shared buffers.
		std::size_t outVerts = 0, outIndcs = 0, outLines = 0;
	};
	/// Lends the calling thread both buffers for its scope.
	struct ScopedBuffers {
		ScopedBuffers(CpuRenderBuffer<VA_TYPE_PROJ>& quads, CpuRenderBuffer<VA_TYPE_TC>& lines);
		~ScopedBuffers();
		ScopedBuffers(const ScopedBuffers&) = delete;
		ScopedBuffers& operator=(const ScopedBuffers&) = delete;
	};

	/// Cuts [0, count) into runs and empties every buffer, locked as the shared ones are.
	void Begin(std::size_t count, int threads);
	/// Appends the runs, with the caller's entries in their places, to the room the maker
	/// (null: the shared buffers) gives.
	void Join(IRoomMaker* roomMaker);

	/// Runs one run's entries into its own buffers, the caller's entries marked as holes.
	template <typename Draw, typename OnCaller> void DrawRun(Run& run, const Draw& draw, const OnCaller& onCaller)
	{
		const ScopedBuffers lent(run.quads, run.lines);
		for (std::size_t i = run.begin; i < run.end; ++i) {
			if (onCaller(i))
				run.holes.push_back({i, run.quads.vertices.size(), run.quads.indices.size(),
				                     run.lines.vertices.size(), 0, 0, 0, 0, 0, 0});
			else
				draw(i);
		}
	}
	/// Draws every run's holes into the caller's buffers, in order.
	template <typename Draw> void DrawHoles(const Draw& draw)
	{
		const ScopedBuffers lent(callerQuads, callerLines);
		for (Run& run : runs) {
			for (Hole& h : run.holes) {
				h.callerVerts = callerQuads.vertices.size();
				h.callerIndcs = callerQuads.indices.size();
				h.callerLines = callerLines.vertices.size();
				draw(h.entry);
			}
		}
	}
	/// Waits for the runs Start queued.
	void WaitForRuns();
	/// Draws the caller's entries of the walk Finish ended and joins it with the runs.
	void DrawKept(IRoomMaker* roomMaker);

	std::vector<Run> runs;
	/// What Start's walk draws with: its entries, and the cameras of its start.
	std::function<void(std::size_t)> startedDraw;
	std::function<bool(std::size_t)> startedOnCaller;
	EffectCamera startedCamera;
	EffectCamera startedPlayerCamera;
	std::shared_ptr<ITaskGroup> startedRuns;
	bool started = false;
	/// Finish ended the walk; its runs and what it drew with stay for Rejoin.
	bool kept = false;
	/// The begun walk is left to Finish on the calling thread: this many entries.
	bool startedAlone = false;
	std::size_t startedCount = 0;
	CpuRenderBuffer<VA_TYPE_PROJ> callerQuads;
	CpuRenderBuffer<VA_TYPE_TC> callerLines;
};
