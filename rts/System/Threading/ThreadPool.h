// The process-wide worker pool: task-group queues, worker threads (a normal and
// an async worker per index), waiting with help, and the parallel loops built
// on it. Thread 0 is the main thread and every thread that is not a worker;
// each worker, normal or async, has a thread number of its own.
// Any thread may submit and wait; SetThreadCount and the external-job calls run
// on one thread at a time, between loops. Loop bodies may be synced code.
#pragma once

#include "System/TarnelAssert.h"
#include "System/Threading/TaskGroup.h"
#include "System/Threading/ThreadSlots.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace ThreadPool {
constexpr int POOL_THREAD_LIMIT = 32;

/// The thread number of the async worker of index workerIndex (1 and up): past
/// every normal worker's, so that an async task and the loop that the normal
/// worker of the same index runs never share a per-thread slot.
constexpr int AsyncThreadNum(int workerIndex)
{
	return POOL_THREAD_LIMIT - 1 + workerIndex;
}
static_assert(AsyncThreadNum(POOL_THREAD_LIMIT - 1) < MaxThreadSlots,
              "every thread number of the pool must select a per-thread slot");

/// The calling thread's number, below MaxThreadSlots: 0 for every thread that is
/// not a worker, 1 up to POOL_THREAD_LIMIT - 1 for the normal workers, then the
/// async workers' numbers (AsyncThreadNum).
int GetThreadNum();
bool IsInMultiThreadedSection();
void SetInMultiThreadedSection(bool inSection);

/// Workers + 1: the calling thread always takes part.
int GetNumThreads();
/// min(logical cores, POOL_THREAD_LIMIT).
int GetMaxThreads();
/// Stands in for the logical core count when above 0, so that tests on a small
/// machine can still run several workers; 0 restores the hardware count.
void SetMaxThreadsOverride(int maxThreads);
bool HasThreads();

/// Starts or stops workers so that n threads (main included) run, clamped to
/// 1..GetMaxThreads(). Call between loops only.
void SetThreadCount(int n);
/// Early start with the most threads, before the file-system scan.
void SetMaximumThreadCount();
/// The configured or optimal count, then pins the pool's threads.
void SetDefaultThreadCount();
/// The worker count SetDefaultThreadCount uses for a WorkerThreadCount value;
/// warns when it exceeds the hardware threads.
int GetDefaultNumWorkers(int configured);
/// The core mask of worker index i: the i-th set bit of available, else of main, else all bits.
std::uint32_t FindWorkerThreadCore(int i, std::uint32_t availableCores, std::uint32_t mainThreadCores);

/// Queues a fully set-up group; a self-deleting group must not be touched afterwards.
void PushTaskGroup(ITaskGroup* taskGroup);
/// Queues the pointer held; the queue keeps no reference.
void PushTaskGroup(std::shared_ptr<ITaskGroup>&& taskGroup);
/// Returns when the group has no steps left and no queue holds it; the caller helps meanwhile.
void WaitForFinished(std::shared_ptr<ITaskGroup>&& taskGroup);
void NotifyWorkerThreads(bool force, bool async);
/// Wakes the helpers of a parallel loop of `threads` threads (the caller included) that the
/// caller is about to start, so that they are awake when it starts: a sleeping worker takes
/// tens of microseconds to wake, which a loop of short steps otherwise waits out. Each looks
/// at its queues without sleeping until the next waited loop starts or windowNs have passed,
/// whichever comes first; nothing polls after that loop.
void WakeHelpersAhead(int threads, std::int64_t windowNs);

/// Keeps a job until ClearExtJobs.
void AddExtJob(std::thread&& job);
void AddExtJob(std::future<void>&& job);
/// Joins and waits for every external job; rethrows the first stored exception.
void ClearExtJobs();

/// Groups handed out in rotation per call site; a group still owned by a
/// loop, or still sitting in a queue from an earlier loop, is skipped.
template <typename TG> class TaskPool {
public:
	static constexpr std::size_t PoolSize = 256;

	TaskPool()
	{
		for (auto& g : groups)
			g = std::make_shared<TG>();
	}

	std::shared_ptr<TG> Acquire()
	{
		for (std::size_t tries = 0; tries < PoolSize; ++tries) {
			std::shared_ptr<TG>& g = groups[counter.fetch_add(1) % PoolSize];
			if (g->TryClaim())
				return g;
		}
		return AcquireSpare();
	}

private:
	std::shared_ptr<TG> AcquireSpare()
	{
		std::scoped_lock lock(spareMutex);
		for (std::shared_ptr<TG>& g : spare) {
			if (g->TryClaim())
				return g;
		}
		spare.push_back(std::make_shared<TG>());
		spare.back()->TryClaim();
		return spare.back();
	}

	std::array<std::shared_ptr<TG>, PoolSize> groups;
	std::atomic<std::uint32_t> counter{0};
	/// Grows only when every pooled group is busy; guarded by spareMutex.
	std::vector<std::shared_ptr<TG>> spare;
	std::mutex spareMutex;
};

namespace detail {
	/// Marks the calling thread as inside a parallel section for a scope. A
	/// nested loop restores the outer state, so a worker stays marked.
	class ScopedSection {
	public:
		ScopedSection() : wasInSection(IsInMultiThreadedSection()) { SetInMultiThreadedSection(true); }
		~ScopedSection() { SetInMultiThreadedSection(wasInSection); }
		ScopedSection(const ScopedSection&) = delete;
		ScopedSection& operator=(const ScopedSection&) = delete;

	private:
		bool wasInSection;
	};

	int CountIndices(int start, int end, int step);
	/// Wakes the helpers of the loop just queued, before its caller waits for it.
	void WakeQueuedLoop();

	/// The "ThreadPool::AddTask" profiler timer around queueing a loop or task.
	class AddTaskTimer {
	public:
		AddTaskTimer();
		~AddTaskTimer();
		AddTaskTimer(const AddTaskTimer&) = delete;
		AddTaskTimer& operator=(const AddTaskTimer&) = delete;

	private:
		std::int64_t startTime;
	};

	/// The call site's pool lives until exit; it is never destroyed so that
	/// late queue entries stay valid while workers still run at exit.
	template <typename TG> TaskPool<TG>& GetTaskPool()
	{
		static TaskPool<TG>* pool = new TaskPool<TG>();
		return *pool;
	}

	template <template <typename> class TG, typename F>
	std::shared_ptr<TG<F>> QueueLoop(int start, int end, int step, int count, const F& f);
} // namespace detail

/// Runs f(args...) once on a worker, or at once on the caller when there are
/// no workers; the future carries the result or the exception.
template <typename F, typename... Args> auto SubmitAsync(F&& f, Args&&... args);
} // namespace ThreadPool

/// Calls f(i) for i = start, start + step, ... below end on the calling thread and
/// on as many workers as there are steps beyond the first (workers 1 and up);
/// returns when every call has returned. f must not throw.
template <typename F> void for_mt(int start, int end, int step, F&& f)
{
	using Body = std::decay_t<F>;
	ThreadPool::detail::ScopedSection section;
	const int count = ThreadPool::detail::CountIndices(start, end, step);
	if (count <= 0 || !ThreadPool::HasThreads()) {
		for (int k = 0; k < count; ++k)
			f(start + k * step);
		return;
	}
	auto group = ThreadPool::detail::QueueLoop<ForTaskGroup, Body>(start, end, step, count, f);
	ThreadPool::WaitForFinished(std::move(group));
}

template <typename F> void for_mt(int start, int end, F&& f)
{
	for_mt(start, end, 1, std::forward<F>(f));
}

/// for_mt over [start, end), while the calling thread first runs meanwhile() outside the
/// parallel section, as the workers start on the steps; it then helps with the steps left.
/// Without workers, meanwhile() runs first and then the steps.
template <typename F, typename M> void for_mt_meanwhile(int start, int end, F&& f, M&& meanwhile)
{
	using Body = std::decay_t<F>;
	const int count = ThreadPool::detail::CountIndices(start, end, 1);
	if (count <= 0 || !ThreadPool::HasThreads()) {
		meanwhile();
		ThreadPool::detail::ScopedSection section;
		for (int k = 0; k < count; ++k)
			f(start + k);
		return;
	}
	auto group = ThreadPool::detail::QueueLoop<ForTaskGroup, Body>(start, end, 1, count, f);
	ThreadPool::detail::WakeQueuedLoop();
	meanwhile();
	ThreadPool::detail::ScopedSection section;
	ThreadPool::WaitForFinished(std::move(group));
}

/// Calls f(i) for every i in [start, end) in contiguous chunks of at least
/// smallestChunk indices, one chunk per loop step. The thread count is read at
/// every call, so a loop started after SetThreadCount is split for the new count.
/// The last argument does not change the chunking.
template <typename F> void for_mt_chunk(int start, int end, F&& f, int smallestChunk = 1, int = 0)
{
	ThreadPool::detail::ScopedSection section;
	const int count = end - start;
	if (count <= 0)
		return;

	const int threads = ThreadPool::GetNumThreads();
	const int chunk = std::max((count + threads - 1) / threads, smallestChunk);
	const int chunks = (count + chunk - 1) / chunk;
	if (chunks == 1) {
		for (int i = start; i < end; ++i)
			f(i);
		return;
	}
	for_mt(0, chunks, [&f, start, end, chunk](int k) {
		const int last = std::min(end, start + (k + 1) * chunk);
		for (int i = start + k * chunk; i < last; ++i)
			f(i);
	});
}

/// Queues the loop as background work; wait for the handle with
/// ThreadPool::WaitForFinished. An empty handle means the loop has already run.
template <typename F> std::shared_ptr<ITaskGroup> for_mt_background(int start, int end, int step, F&& f)
{
	using Body = std::decay_t<F>;
	const int count = ThreadPool::detail::CountIndices(start, end, step);
	if (count <= 0 || !ThreadPool::HasThreads()) {
		for (int k = 0; k < count; ++k)
			f(start + k * step);
		return {};
	}
	return ThreadPool::detail::QueueLoop<ForBackgroundTaskGroup, Body>(start, end, step, count, f);
}

/// Runs f once on every pool thread, on its own thread, and folds the results in
/// thread order: result = reduce(result, future of thread j). Call it from thread 0.
template <typename F, typename R> auto parallel_reduce(F&& f, R&& reduce) -> std::invoke_result_t<F>
{
	using Result = std::invoke_result_t<F>;
	ThreadPool::detail::ScopedSection section;
	if (!ThreadPool::HasThreads())
		return f();

	// A worker would wait for its own task, which sits behind it in its queue.
	TARNEL_ASSERT_MSG(ThreadPool::GetThreadNum() == 0, "parallel_reduce called from a pool worker");

	ThreadPool::detail::AddTaskTimer timer;
	const int numThreads = ThreadPool::GetNumThreads();
	std::array<std::shared_future<Result>, ThreadPool::POOL_THREAD_LIMIT> results;

	auto* own = new SyncTask<Result>(f);
	results[0] = own->GetFuture().share();
	own->ExecuteLoop(0, false);

	for (int j = 1; j < numThreads; ++j) {
		auto* task = new SyncTask<Result>(f);
		results[j] = task->GetFuture().share();
		task->targetThread.store(j);
		ThreadPool::PushTaskGroup(task);
	}

	Result result{};
	for (int j = 0; j < numThreads; ++j)
		result = reduce(result, results[j]);
	return result;
}

template <typename F, typename... Args> auto ThreadPool::SubmitAsync(F&& f, Args&&... args)
{
	auto call = [f = std::forward<F>(f), ... args = std::forward<Args>(args)]() mutable {
		return std::invoke(f, args...);
	};
	using Result = decltype(call());

	if (!HasThreads()) {
		std::packaged_task<Result()> task(std::move(call));
		std::future<Result> future = task.get_future();
		task();
		return future;
	}

	auto* task = new AsyncTask<Result>(std::move(call));
	std::future<Result> future = task->GetFuture();
	const auto workers = static_cast<std::uint32_t>(GetNumThreads() - 1);
	task->targetThread.store(static_cast<std::int32_t>(1 + static_cast<std::uint32_t>(task->taskId) % workers));
	PushTaskGroup(task);
	return future;
}

template <template <typename> class TG, typename F>
std::shared_ptr<TG<F>> ThreadPool::detail::QueueLoop(int start, int end, int step, int count, const F& f)
{
	AddTaskTimer timer;
	std::shared_ptr<TG<F>> group = GetTaskPool<TG<F>>().Acquire();
	group->ResetState(true, true, true);
	group->pendingSteps.store(count);
	group->Setup(start, end, step, f);
	group->taskId = ITaskGroup::lastId.fetch_add(1);

	// The caller runs steps too: a loop of fewer steps than threads needs fewer
	// helpers, and every copy queued is a worker woken for it.
	const int helpers = std::min(count, GetNumThreads()) - 1;
	for (int k = 1; k <= helpers; ++k) {
		group->targetThread.store(k);
		PushTaskGroup(std::shared_ptr<ITaskGroup>(group));
	}
	return group;
}
