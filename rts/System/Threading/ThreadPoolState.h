// The thread pool's shared state and worker routines, for the pool's own
// sources only. The queues and flags are lock-free; the worker lists and the
// external-job lists are changed by one thread at a time (between loops).
#pragma once

#include "System/Threading/TaskGroup.h"
#include "System/Threading/ThreadPool.h"
#include "System/Threading/ThreadSignal.h"

#include <concurrentqueue/concurrentqueue.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <future>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

namespace ThreadPool::detail {
using TaskQueue = moodycamel::ConcurrentQueue<ITaskGroup*>;
/// [async kind][thread index]; index 0 is the shared queue and the main thread's.
using QueueFamily = std::array<std::array<TaskQueue, POOL_THREAD_LIMIT>, 2>;

/// Raised after a group is queued for the worker (or for all of them), lowered by the
/// worker before it looks at its queues: a raise the worker missed keeps it awake.
struct WorkerWake {
	mac_signal signal;
	std::atomic<bool> pending{false};
	/// Until this time (profiler clock, ns) a worker woken ahead of a loop looks for its copy
	/// instead of sleeping; 0 once a waited loop has started. Not ended by the worker running
	/// a group: that may be a spent copy of an earlier loop, still queued.
	std::atomic<std::int64_t> aheadUntil{0};
	/// The worker this one wakes as it wakes, for a wake-ahead (0: none).
	std::atomic<int> wakeOnWaking{0};
};

/// Tells a worker whether it shares its core with another busy thread, from the time it spent
/// runnable but waiting for its processor. On a core of its own the system's per-core
/// housekeeping cuts in a dozen times a second for microseconds each; beside another busy
/// thread a worker waits milliseconds at a time. Counting the preemptions could not tell the
/// two apart: a rule strict enough for the one put workers of free cores to sleep now and then.
/// Used by one worker only.
class SharedCoreWatch {
public:
	/// Runnable wait within one span that marks the core as shared, and how long the worker
	/// then sleeps between loops instead of watching for the next.
	static constexpr std::int64_t SpanNs = 100000000;
	static constexpr std::int64_t SharedWaitNs = 1000000;
	static constexpr std::int64_t RestNs = 1000000000;

	/// A reading, at `now`, of the thread's total runnable wait so far; `slept` when the thread
	/// slept since the last reading: the wait for its processor as it woke is its wake-up's
	/// (tens of microseconds on a free core), no other thread's turn. True while the worker
	/// should sleep between loops.
	bool Shared(std::int64_t now, std::int64_t totalWaitNs, bool slept)
	{
		if (lastWaitNs >= 0 && !slept) {
			if (now - spanStart >= SpanNs) {
				spanStart = now;
				spanWaitNs = 0;
			}
			spanWaitNs += totalWaitNs - lastWaitNs;
			if (spanWaitNs >= SharedWaitNs)
				restUntil = now + RestNs;
		}
		lastWaitNs = totalWaitNs;
		return now < restUntil;
	}

private:
	std::int64_t lastWaitNs = -1;
	std::int64_t spanStart = 0;
	std::int64_t spanWaitNs = 0;
	std::int64_t restUntil = 0;
};

struct PoolState {
	QueueFamily taskQueues;
	QueueFamily taskQueuesSyncBackground;
	/// Wakes the async workers; each normal worker has its own (workerWakes).
	mac_signal asyncTasksSignal;
	/// Wakes the threads waiting for a group whose last step has run.
	mac_signal stepsDoneSignal;
	/// A normal worker's own wake-up, by worker index: a loop wakes just the workers it
	/// queued a copy for, never the whole pool.
	std::array<WorkerWake, POOL_THREAD_LIMIT> workerWakes;
	std::array<std::atomic<bool>, POOL_THREAD_LIMIT> exitFlags{};
	/// The worker of index i stands at position i - 1 of both lists.
	std::array<std::vector<std::thread>, 2> workerThreads;
	/// Normal workers running; read by any thread, written by SetThreadCount.
	std::atomic<int> numWorkers{0};
	std::array<std::array<WorkerTaskStats, POOL_THREAD_LIMIT>, 2> threadStats;
	std::vector<std::thread> extThreads;
	std::vector<std::future<void>> extFutures;
};

/// Created on first use and never destroyed, so that workers still running
/// at process exit never see destroyed queues.
PoolState& State();

/// The queue index a thread helps with while it waits: a normal worker's own
/// number; 0, the shared queue, for every other thread, async workers included,
/// since a group queued for one worker (a pinning task) must run on that worker.
int QueueIndexOf(int threadNum);
/// Wakes the normal worker of that index (1 and up).
void WakeWorker(PoolState& state, int workerIndex);
/// The copies of a parallel loop wake as a binary tree under worker 1: worker k, as it
/// takes its copy, wakes 2k and 2k + 1. The waiting thread then makes one wake-up call
/// instead of one per worker, which on a pool larger than its free cores cost a small
/// loop more than its steps. Starts the tree once every copy is queued.
void WakeLoopHelpers(PoolState& state);
/// Wakes the subtrees of workerIndex's children in that tree, where their queues hold a group.
void WakeLoopChildren(PoolState& state, int workerIndex);
/// Sends the workers woken ahead of a loop (WakeHelpersAhead) back to sleeping when idle.
void EndWaitsAhead(PoolState& state);
/// A worker's share of a wake-ahead (WakeHelpersAhead): wakes the worker it was handed, if any
/// is handed and still runs.
void WakeHandedHelper(PoolState& state, int workerIndex);
/// The runnable wait (ns) in a thread's scheduler statistics line, "<run time> <runnable wait>
/// <time slices>"; none in a line of another form.
std::optional<std::int64_t> RunnableWaitNs(std::string_view schedstat);
/// Wakes every normal worker, to look at the shared queue or at its exit flag.
void WakeAllWorkers(PoolState& state);
/// Runs queued groups of queue 0 and of threadNum's own queue; true when any ran. Sets
/// *ranWaitedLoop, where given, when a copy of a waited parallel loop was among them.
bool DoTask(int threadNum, bool async, bool* ranWaitedLoop = nullptr);
/// Runs one dequeued group, keeps its statistics and puts a rescheduling
/// background group back into requeueTo (dropped when null).
void RunQueuedGroup(ITaskGroup* group, int threadNum, bool async, TaskQueue* requeueTo);
void WorkerLoop(int threadNum, bool async);
/// Hands the groups left in the queues of a stopped worker index to a remaining
/// worker, or runs them on the caller when no worker remains.
void RehomeQueuedGroups(PoolState& state, int removedIndex, int remainingWorkers);
} // namespace ThreadPool::detail
