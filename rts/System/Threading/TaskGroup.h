// Task groups: the units of work of the thread pool. Loop groups are pooled
// per call site and reused; one-shot tasks (SyncTask, AsyncTask) delete
// themselves after running. Counters are atomics: a group is set up by one
// thread, then run by any pool thread. Unsynced, though synced loops run in them.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

namespace ThreadPool::detail {
/// Wakes the threads that sleep in WaitForFinished; called by whoever ran a group's last step.
void NotifyStepsDone();
} // namespace ThreadPool::detail

class ITaskGroup {
public:
	/// One-shot tasks draw an id and start out queued; pooled loop groups do neither.
	ITaskGroup(bool drawId, bool startQueued) : stillQueued(startQueued), taskId(drawId ? lastId.fetch_add(1) : -1) {}
	virtual ~ITaskGroup() = default;
	ITaskGroup(const ITaskGroup&) = delete;
	ITaskGroup& operator=(const ITaskGroup&) = delete;

	virtual bool IsAsyncTask() const { return false; }
	/// One slice of a loop that several threads run at once.
	virtual bool IsSliceTask() const { return false; }
	/// Runs one step on thread threadNum; returns whether ExecuteLoop should call it again.
	virtual bool ExecuteStep(int threadNum) = 0;
	virtual bool SelfDelete() const { return false; }
	virtual bool IsHighPriority() const { return true; }
	/// A low-priority group that wants to be queued again after a run.
	virtual bool ShouldReschedule() const { return false; }

	/// Runs steps until the group has none left for this thread; returns the ns spent.
	/// A self-deleting group is gone when this returns.
	std::uint64_t ExecuteLoop(int threadNum, bool wait);
	/// Prepares a pooled group for reuse; the last two flags have no effect.
	void ResetState(bool inQueue, bool, bool);

	/// Claims a pooled group for one loop: false while another loop owns it or a
	/// queue still holds a copy of it from an earlier loop.
	bool TryClaim();
	/// Gives a claimed group back to its pool.
	void Release() { inUse.store(false); }

	std::atomic<std::int32_t> pendingSteps{0};
	std::atomic<std::int32_t> targetThread{0};
	std::atomic<bool> stillQueued;
	std::int32_t taskId;
	std::atomic<std::int64_t> queuedAt{0};
	/// Queue entries of a pooled group not yet taken and finished by a pool thread.
	std::atomic<std::int32_t> queuedCopies{0};

	static std::atomic<std::int32_t> lastId;

private:
	std::atomic<bool> inUse{false};
};

/// A parallel loop over rangeStart, rangeStart + rangeStep, ... below rangeEnd.
template <typename F> class ForTaskGroup : public ITaskGroup {
public:
	ForTaskGroup() : ITaskGroup(false, false) {}

	bool IsSliceTask() const override { return true; }
	bool ExecuteStep(int) override { return RunNextIndex(); }

	/// Only while the group is claimed and no queue holds it.
	void Setup(int start, int end, int step, const F& f)
	{
		nextIndex.store(0, std::memory_order_relaxed);
		rangeStart = start;
		rangeEnd = end;
		rangeStep = step;
		body.emplace(f);
	}

	std::atomic<std::int32_t> nextIndex{0};
	std::optional<F> body;
	std::int32_t rangeStart = 0;
	std::int32_t rangeEnd = 0;
	std::int32_t rangeStep = 1;

protected:
	bool RunNextIndex()
	{
		const std::int64_t k = nextIndex.fetch_add(1, std::memory_order_relaxed);
		const std::int64_t i = rangeStart + static_cast<std::int64_t>(rangeStep) * k;
		if (i >= rangeEnd)
			return false;
		(*body)(static_cast<int>(i));
		if (pendingSteps.fetch_sub(1, std::memory_order_acq_rel) == 1)
			ThreadPool::detail::NotifyStepsDone();
		return true;
	}
};

/// A low-priority loop: workers take one index per dequeue and put it back;
/// the main thread runs it to the end when it waits for it.
template <typename F> class ForBackgroundTaskGroup : public ForTaskGroup<F> {
public:
	bool IsHighPriority() const override { return false; }
	bool ShouldReschedule() const override { return this->pendingSteps.load() != 0; }
	bool ExecuteStep(int threadNum) override { return this->RunNextIndex() && threadNum == 0; }
};

/// Runs its callable once; the result or exception goes to its future.
template <typename R> class SyncTask : public ITaskGroup {
public:
	template <typename F> explicit SyncTask(F&& f) : ITaskGroup(true, true), task(std::forward<F>(f))
	{
		pendingSteps.fetch_add(1);
	}

	bool SelfDelete() const override { return deleteWhenDone.load(); }
	bool ExecuteStep(int) override
	{
		task();
		if (pendingSteps.fetch_sub(1) == 1)
			ThreadPool::detail::NotifyStepsDone();
		return false;
	}

	std::future<R> GetFuture() { return task.get_future(); }

	std::atomic<bool> deleteWhenDone{true};

private:
	std::packaged_task<R()> task;
};

/// A SyncTask for the async workers.
template <typename R> class AsyncTask : public SyncTask<R> {
public:
	using SyncTask<R>::SyncTask;
	bool IsAsyncTask() const override { return true; }
};

/// Per-thread figures of the pool, times in ns. Index 0 is shared by every
/// thread that is not a worker, hence atomics.
struct WorkerTaskStats {
	std::atomic<std::uint64_t> taskCount{0};
	std::atomic<std::uint64_t> execTimeSum{0};
	std::atomic<std::uint64_t> execTimeMin{UINT64_MAX};
	std::atomic<std::uint64_t> execTimeMax{0};
	std::atomic<std::uint64_t> waitTimeSum{0};
	std::atomic<std::uint64_t> waitTimeMin{UINT64_MAX};
	std::atomic<std::uint64_t> waitTimeMax{0};

	void Reset();
	void Add(std::uint64_t execTime, std::uint64_t waitTime);
};
