/*
 * Runs the steps of a task group on whichever thread calls it, and keeps the flags that decide
 * when a pooled group may be used again. A pooled group is claimed, set up, queued and run; its
 * claim holds until it is released. The timing figures are gathered without locks, by atomic adds
 * and compare-and-swap loops.
 */
#include "System/Threading/TaskGroup.h"

#include "System/ProfilerClock.h"

std::atomic<std::int32_t> ITaskGroup::lastId{0};

std::uint64_t ITaskGroup::ExecuteLoop(int threadNum, bool wait)
{
	const std::int64_t start = profiler_clock::NowNs();
	while (ExecuteStep(threadNum)) {
	}
	const auto elapsed = static_cast<std::uint64_t>(profiler_clock::NowNs() - start);

	// SelfDelete is asked only after the last step, and nothing may touch the group after the
	// delete, so the elapsed time sits in a local.
	if (IsSliceTask()) {
		// The waiting thread owns the bookkeeping of a loop; a helper just leaves.
		if (!wait)
			return elapsed;
		stillQueued.store(false);
	} else if (!wait) {
		stillQueued.store(false);
	}

	if (SelfDelete())
		delete this;

	return elapsed;
}

void ITaskGroup::ResetState(bool inQueue, bool, bool)
{
	pendingSteps.store(0);
	targetThread.store(0);
	stillQueued.store(inQueue);
}

bool ITaskGroup::TryClaim()
{
	if (inUse.exchange(true))
		return false;
	// Only the owner pushes copies, so once claimed the count can only fall.
	if (queuedCopies.load() == 0)
		return true;
	// An earlier loop's copy is still queued, so the claim is handed back and the caller must try
	// another group.
	inUse.store(false);
	return false;
}

namespace {
void StoreMin(std::atomic<std::uint64_t>& target, std::uint64_t value)
{
	std::uint64_t current = target.load(std::memory_order_relaxed);
	// A failed exchange reloads current, so the loop ends once value is stored or another thread
	// has stored one as small.
	while (value < current && !target.compare_exchange_weak(current, value, std::memory_order_relaxed)) {
	}
}

void StoreMax(std::atomic<std::uint64_t>& target, std::uint64_t value)
{
	std::uint64_t current = target.load(std::memory_order_relaxed);
	while (value > current && !target.compare_exchange_weak(current, value, std::memory_order_relaxed)) {
	}
}
} // namespace

void WorkerTaskStats::Reset()
{
	taskCount.store(0);
	execTimeSum.store(0);
	// Starting at the largest value lets the first smaller time replace it.
	execTimeMin.store(UINT64_MAX);
	execTimeMax.store(0);
	waitTimeSum.store(0);
	waitTimeMin.store(UINT64_MAX);
	waitTimeMax.store(0);
}

void WorkerTaskStats::Add(std::uint64_t execTime, std::uint64_t waitTime)
{
	// Diagnostic figures: relaxed updates are enough, they only must not tear.
	taskCount.fetch_add(1, std::memory_order_relaxed);
	execTimeSum.fetch_add(execTime, std::memory_order_relaxed);
	waitTimeSum.fetch_add(waitTime, std::memory_order_relaxed);
	StoreMin(execTimeMin, execTime);
	StoreMax(execTimeMax, execTime);
	StoreMin(waitTimeMin, waitTime);
	StoreMax(waitTimeMax, waitTime);
}
