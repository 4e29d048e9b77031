#include "System/Threading/ThreadPool.h"

#include "System/ProfilerClock.h"
#include "System/Sync/SyncChecker.h"
#include "System/TarnelAssert.h"
#include "System/Threading/ThreadAffinity.h"
#include "System/Threading/ThreadPoolState.h"
#include "System/Threading/Threading.h"
#include "System/TimeProfiler.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace ThreadPool {
namespace {
	thread_local int threadnum = 0;
	thread_local bool inMultiThreadedSection = false;
	std::atomic<int> maxThreadsOverride{0};

	constexpr std::int64_t WorkerSpinNs = 30000;
	// After a step of a waited loop, how long a normal worker watches for its next copy
	// before it sleeps: the frame's passes follow one another within microseconds, and each
	// sleeping helper cost the next pass a kernel wake-up of several microseconds on the
	// waking thread, and the helper tens more before it ran.
	constexpr std::int64_t LoopSpinNs = 50000;
	constexpr std::int64_t MaxSleepNs = 30000000;
	constexpr std::int64_t WaitResignalNs = 500000000;
	// A waiter's polling before it yields, its yielding before it sleeps, and its sleeps
	// (doubling): the last step's notification ends a sleep early, the bound only
	// covers a group whose steps end without one.
	constexpr std::int64_t WaitSpinNs = 20000;
	constexpr std::int64_t WaitYieldNs = 200000;
	constexpr std::int64_t WaitMinSleepNs = 50000;
	constexpr std::int64_t WaitMaxSleepNs = 2000000;

	constexpr std::uint32_t AddTaskTimerHash = TimerNameHash("ThreadPool::AddTask");
	constexpr std::uint32_t RunTaskTimerHash = TimerNameHash("ThreadPool::RunTask");
	constexpr std::uint32_t WaitForTimerHash = TimerNameHash("ThreadPool::WaitFor");

	// The calling thread's total time runnable but waiting for a processor (ns), as the
	// scheduler keeps it. Where it keeps none, each preemption counts as a quarter of a shared
	// core's wait: four within a span mark the core as shared.
	class CProcessorWait {
	public:
		CProcessorWait() : fd(open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC)) {}
		~CProcessorWait()
		{
			if (fd >= 0)
				close(fd);
		}
		CProcessorWait(const CProcessorWait&) = delete;
		CProcessorWait& operator=(const CProcessorWait&) = delete;

		std::int64_t TotalNs() const
		{
			std::array<char, 96> text{};
			const ssize_t size = (fd >= 0) ? pread(fd, text.data(), text.size(), 0) : -1;
			if (size > 0) {
				if (const std::optional<std::int64_t> waitNs =
				        detail::RunnableWaitNs(std::string_view(text.data(), static_cast<std::size_t>(size))))
					return *waitNs;
			}
			rusage usage{};
			const long preemptions = (getrusage(RUSAGE_THREAD, &usage) == 0) ? usage.ru_nivcsw : 0;
			return preemptions * (detail::SharedCoreWatch::SharedWaitNs / 4);
		}

	private:
		int fd;
	};

	// The depth is written by the main thread only; workers just need to see it
	// eventually, as a priority hint.
	bool IsInSyncedCode()
	{
		return std::atomic_ref<std::int32_t>(CSyncChecker::inSyncedCode).load(std::memory_order_relaxed) > 0;
	}

	void Enqueue(detail::TaskQueue& queue, ITaskGroup* group)
	{
		// An enqueue fails only when a queue block cannot be allocated; retry.
		while (!queue.enqueue(group)) {
		}
	}

	// Synced values belong to the thread that runs the simulation, outside parallel
	// loops: only there is the order of the writes the same on every machine.
	bool MayWriteSyncedValues()
	{
		return threadnum == 0 && !inMultiThreadedSection;
	}
	const bool syncThreadCheckInstalled = (CSyncChecker::SetThreadCheck(&MayWriteSyncedValues), true);

	// A loop whose caller waits for it as soon as its copies are queued (for_mt); a
	// background loop runs before anybody waits for it.
	bool IsWaitedLoop(const ITaskGroup* group)
	{
		return group->IsSliceTask() && group->IsHighPriority();
	}

	// The worker index whose exit flag a waiting thread watches (0, never set, for non-workers).
	int WorkerIndexOf(int threadNum)
	{
		return (threadNum < POOL_THREAD_LIMIT) ? threadNum : threadNum - AsyncThreadNum(0);
	}
} // namespace

int GetThreadNum()
{
	return threadnum;
}
bool IsInMultiThreadedSection()
{
	return inMultiThreadedSection;
}
void SetInMultiThreadedSection(bool inSection)
{
	inMultiThreadedSection = inSection;
}

int GetNumThreads()
{
	return detail::State().numWorkers.load() + 1;
}
int GetMaxThreads()
{
	const int overridden = maxThreadsOverride.load();
	return std::min(overridden > 0 ? overridden : Threading::GetLogicalCpuCores(), POOL_THREAD_LIMIT);
}
void SetMaxThreadsOverride(int maxThreads)
{
	maxThreadsOverride.store(maxThreads);
}
bool HasThreads()
{
	return detail::State().numWorkers.load() > 0;
}

void PushTaskGroup(ITaskGroup* taskGroup)
{
	detail::PoolState& state = detail::State();
	const bool async = taskGroup->IsAsyncTask();
	const bool selfDelete = taskGroup->SelfDelete();
	const int target = taskGroup->targetThread.load();
	const bool waitedLoop = IsWaitedLoop(taskGroup);
	TARNEL_ASSERT(target >= 0 && target < POOL_THREAD_LIMIT);

	detail::QueueFamily& family = taskGroup->IsHighPriority() ? state.taskQueues : state.taskQueuesSyncBackground;
	if (!selfDelete)
		taskGroup->queuedCopies.fetch_add(1);
	taskGroup->queuedAt.store(profiler_clock::NowNs());

	// A self-deleting group may be gone as soon as it is queued: nothing below reads it.
	Enqueue(family[async][target], taskGroup);

	// Async groups wake nobody: their workers look within one sleep period. A group for
	// one worker wakes that worker alone; one in the shared queue wakes them all. The
	// copies of a parallel loop wake once all are queued, when the loop is waited for
	// (WakeLoopHelpers).
	if (async || waitedLoop)
		return;
	if (target == 0)
		detail::WakeAllWorkers(state);
	else
		detail::WakeWorker(state, target);
}

void PushTaskGroup(std::shared_ptr<ITaskGroup>&& taskGroup)
{
	PushTaskGroup(taskGroup.get());
}

void WaitForFinished(std::shared_ptr<ITaskGroup>&& taskGroup)
{
	detail::PoolState& state = detail::State();
	const int t = detail::QueueIndexOf(threadnum);
	const std::atomic<bool>& exitFlag = state.exitFlags[WorkerIndexOf(threadnum)];
	if (IsWaitedLoop(taskGroup.get())) {
		detail::WakeLoopHelpers(state);
		// The loop that helpers were woken ahead for, or a later one: those that take no copy
		// of it sleep again.
		detail::EndWaitsAhead(state);
		// A worker waiting here takes its own copy only once the loop's steps are out:
		// its subtree would wait for that.
		if (t > 0)
			detail::WakeLoopChildren(state, t);
	}
	{
		ScopedMtTimer timer(WaitForTimerHash);
		taskGroup->ExecuteLoop(t, true);
	}

	if (taskGroup->pendingSteps.load() != 0) {
		// The workers that hold a copy were woken above; waking the others would only have
		// them find nothing. The last steps run on other threads. Polling for them without
		// end took the processor from those very threads wherever the pool outnumbers the
		// free cores: poll briefly, then poll yielding the core, then sleep until the last
		// step wakes us.
		const auto finished = [&] { return taskGroup->pendingSteps.load() == 0 || exitFlag.load(); };
		const std::int64_t start = profiler_clock::NowNs();
		std::int64_t resignalAt = start + WaitResignalNs;
		std::int64_t sleepNs = WaitMinSleepNs;
		while (!finished()) {
			if (detail::DoTask(t, false))
				continue;
			if (finished())
				break;
			const std::int64_t now = profiler_clock::NowNs();
			if (now >= resignalAt) {
				detail::WakeAllWorkers(state);
				resignalAt = now + WaitResignalNs;
			}
			if (now - start < WaitSpinNs)
				continue;
			if (now - start < WaitYieldNs) {
				std::this_thread::yield();
				continue;
			}
			state.stepsDoneSignal.wait_for_unless(sleepNs, finished);
			sleepNs = std::min(sleepNs * 2, WaitMaxSleepNs);
		}
	}

	while (taskGroup->stillQueued.load())
		detail::DoTask(t, false);

	taskGroup->pendingSteps.store(0);
	taskGroup->targetThread.store(0);
	taskGroup->stillQueued.store(false);
	taskGroup->Release();
}

void WakeHelpersAhead(int threads, std::int64_t windowNs)
{
	detail::PoolState& state = detail::State();
	const int helpers = std::min(threads, GetNumThreads()) - 1;
	if (helpers <= 0 || windowNs <= 0)
		return;
	// The window is set before the wake-up: a woken worker reads it once it sees the wake-up.
	const std::int64_t until = profiler_clock::NowNs() + windowNs;
	for (int k = 1; k <= helpers; ++k)
		state.workerWakes[k].aheadUntil.store(until);
	// A sleeping worker's wake-up costs its waker several microseconds, which the caller would
	// spend in its own serial work: it wakes the first half of the helpers, and each of them,
	// once awake, one of the others. Longer chains, or the loop's tree, took a wake-up time a
	// link, more than the caller's work ahead covered, and the loop waited for them. One that
	// is awake may be busy: the caller wakes its partner itself.
	const int first = (helpers + 1) / 2;
	for (int k = 1; k <= first; ++k) {
		const int partner = first + k;
		const bool asleep = state.workerWakes[k].signal.NumWaiters() > 0;
		if (partner <= helpers && asleep)
			state.workerWakes[k].wakeOnWaking.store(partner);
		detail::WakeWorker(state, k);
		if (partner <= helpers && !asleep)
			detail::WakeWorker(state, partner);
	}
}

void NotifyWorkerThreads(bool force, bool async)
{
	detail::PoolState& state = detail::State();
	if (async)
		state.asyncTasksSignal.notify_all(force ? 0 : state.numWorkers.load());
	else
		detail::WakeAllWorkers(state);
}

} // namespace ThreadPool

namespace ThreadPool::detail {
void NotifyStepsDone()
{
	State().stepsDoneSignal.notify_done();
}

void WakeWorker(PoolState& state, int workerIndex)
{
	if (workerIndex <= 0 || workerIndex >= POOL_THREAD_LIMIT)
		return;
	WorkerWake& wake = state.workerWakes[workerIndex];
	wake.pending.store(true);
	wake.signal.notify_done();
}

namespace {
	bool HoldsGroups(PoolState& state, int workerIndex)
	{
		return state.taskQueues[0][workerIndex].size_approx() != 0;
	}

	// Wakes the trees under the first `count` entries of `pending`. A sleeping worker that
	// holds a group wakes its own subtree once it takes the group, which is after every copy
	// was queued; the subtree of an awake one (busy, or one that took its copy before the
	// last was queued) and of an empty queue is walked here.
	void WakeTrees(PoolState& state, std::array<int, POOL_THREAD_LIMIT>& pending, int count)
	{
		const int workers = state.numWorkers.load();
		while (count > 0) {
			const int node = pending[--count];
			if (HoldsGroups(state, node)) {
				const bool asleep = state.workerWakes[node].signal.NumWaiters() > 0;
				WakeWorker(state, node);
				if (asleep)
					continue;
			}
			for (const int child : {2 * node, 2 * node + 1}) {
				if (child <= workers)
					pending[count++] = child;
			}
		}
	}
} // namespace

void WakeLoopChildren(PoolState& state, int workerIndex)
{
	const int workers = state.numWorkers.load();
	std::array<int, POOL_THREAD_LIMIT> pending{};
	int count = 0;
	for (const int child : {2 * workerIndex, 2 * workerIndex + 1}) {
		if (child <= workers)
			pending[count++] = child;
	}
	WakeTrees(state, pending, count);
}

void WakeLoopHelpers(PoolState& state)
{
	std::array<int, POOL_THREAD_LIMIT> pending{};
	int count = 0;
	if (state.numWorkers.load() >= 1)
		pending[count++] = 1;
	WakeTrees(state, pending, count);
}

void EndWaitsAhead(PoolState& state)
{
	const int workers = state.numWorkers.load();
	for (int k = 1; k <= workers; ++k) {
		std::atomic<std::int64_t>& until = state.workerWakes[k].aheadUntil;
		if (until.load(std::memory_order_relaxed) != 0)
			until.store(0, std::memory_order_relaxed);
	}
}

void WakeHandedHelper(PoolState& state, int workerIndex)
{
	std::atomic<int>& handed = state.workerWakes[workerIndex].wakeOnWaking;
	if (handed.load(std::memory_order_relaxed) == 0)
		return;
	// A pool shrunk since the hand-off has no such worker left.
	if (const int partner = handed.exchange(0); partner <= state.numWorkers.load())
		WakeWorker(state, partner);
}

std::optional<std::int64_t> RunnableWaitNs(std::string_view schedstat)
{
	// "<run time> <runnable wait> <time slices>\n", in nanoseconds.
	const std::size_t space = schedstat.find(' ');
	if (space == std::string_view::npos)
		return std::nullopt;
	std::int64_t waitNs = 0;
	std::size_t c = space + 1;
	for (; c < schedstat.size() && schedstat[c] >= '0' && schedstat[c] <= '9'; ++c)
		waitNs = waitNs * 10 + (schedstat[c] - '0');
	if (c == space + 1 || (c < schedstat.size() && schedstat[c] != ' ' && schedstat[c] != '\n'))
		return std::nullopt;
	return waitNs;
}

void WakeAllWorkers(PoolState& state)
{
	const int workers = state.numWorkers.load();
	for (int k = 1; k <= workers; ++k)
		WakeWorker(state, k);
}

PoolState& State()
{
	static PoolState* state = new PoolState();
	return *state;
}

int QueueIndexOf(int threadNum)
{
	return (threadNum < POOL_THREAD_LIMIT) ? threadNum : 0;
}

void WakeQueuedLoop()
{
	WakeLoopHelpers(State());
}

int CountIndices(int start, int end, int step)
{
	if (step <= 0 || end <= start)
		return 0;
	return static_cast<int>((static_cast<std::int64_t>(end) - start + step - 1) / step);
}

AddTaskTimer::AddTaskTimer() : startTime(profiler_clock::NowNs()) {}

AddTaskTimer::~AddTaskTimer()
{
	CTimeProfiler& profiler = CTimeProfiler::GetInstance();
	if (!profiler.enabled.load())
		return;
	profiler.QueueTime(AddTaskTimerHash, startTime, profiler_clock::NowNs() - startTime, false, false, true);
}

namespace {
	void AddRunTaskTime(std::int64_t startTime)
	{
		CTimeProfiler& profiler = CTimeProfiler::GetInstance();
		if (!profiler.enabled.load())
			return;
		profiler.QueueTime(RunTaskTimerHash, startTime, profiler_clock::NowNs() - startTime, false, false, true);
	}
} // namespace

void RunQueuedGroup(ITaskGroup* group, int threadNum, bool async, TaskQueue* requeueTo)
{
	// Decide before running: a self-deleting group is gone afterwards.
	const bool selfDelete = group->SelfDelete();
	const bool requeue = !group->IsHighPriority() && !selfDelete && group->ShouldReschedule();
	const std::int64_t queuedAt = group->queuedAt.load();
	const std::int64_t waitTime = std::max(profiler_clock::NowNs(), queuedAt) - queuedAt;

	const std::uint64_t execTime = group->ExecuteLoop(threadNum, false);
	State().threadStats[async][threadNum].Add(execTime, static_cast<std::uint64_t>(waitTime));

	if (requeue && requeueTo != nullptr) {
		Enqueue(*requeueTo, group);
		return;
	}
	// The last touch of a pooled group: after this its loop may reuse it.
	if (!selfDelete)
		group->queuedCopies.fetch_sub(1);
}

bool DoTask(int threadNum, bool async, bool* ranWaitedLoop)
{
	if (threadNum < 0)
		return false;

	const std::int64_t startTime = profiler_clock::NowNs();
	PoolState& state = State();
	const bool highFirst = IsInSyncedCode();
	bool ranAny = false;

	for (int c = 0; c <= threadNum; c += std::max(threadNum, 1)) {
		TaskQueue& high = state.taskQueues[async][c];
		TaskQueue& low = state.taskQueuesSyncBackground[async][c];
		TaskQueue& first = highFirst ? high : low;
		TaskQueue& second = highFirst ? low : high;

		for (bool firstAttempt = true;; firstAttempt = false) {
			ITaskGroup* group = nullptr;
			if (!first.try_dequeue(group) && !second.try_dequeue(group))
				break;
			// Work in the shared queue: let sleeping workers look at it too.
			if (!async && threadNum > 0 && c == threadNum && IsWaitedLoop(group) && group->pendingSteps.load() > 0)
				WakeLoopChildren(state, threadNum);
			if (firstAttempt && c == 0) {
				if (async)
					state.asyncTasksSignal.notify_all(0);
				else
					WakeAllWorkers(state);
			}
			if (ranWaitedLoop != nullptr && IsWaitedLoop(group))
				*ranWaitedLoop = true;
			RunQueuedGroup(group, threadNum, async, &low);
			ranAny = true;
		}
	}
	// Only passes that ran something are timed: idle polls would flood the
	// profiler's thread slices while a waiter or a worker spins.
	if (ranAny)
		AddRunTaskTime(startTime);
	return ranAny;
}

void WorkerLoop(int threadNum, bool async)
{
	threadnum = async ? AsyncThreadNum(threadNum) : threadNum;
	inMultiThreadedSection = true;
	Threading::SetThreadName("worker" + std::to_string(threadNum));

	PoolState& state = State();
	// Worker 1 spins briefly so that short successive loops skip a wake-up.
	const std::int64_t spinNs = (threadNum == 1) ? WorkerSpinNs : 0;
	const std::atomic<bool>& exitFlag = state.exitFlags[threadNum];
	WorkerWake& wake = state.workerWakes[threadNum];
	const auto woken = [&] { return wake.pending.load() || exitFlag.load(); };

	// Until then the worker watches for a wake-up without sleeping: set after a step of a
	// waited loop.
	std::int64_t loopSpinUntil = 0;
	// Only normal workers run waited loops.
	std::optional<CProcessorWait> processorWait;
	if (!async)
		processorWait.emplace();
	SharedCoreWatch sharedCore;
	bool slept = false;
	const auto watchUntil = [&] {
		return std::max(loopSpinUntil, wake.aheadUntil.load(std::memory_order_relaxed));
	};

	while (!exitFlag.load(std::memory_order_relaxed)) {
		const std::int64_t deadline = profiler_clock::NowNs() + spinNs;
		std::int64_t sleepNs = 1000;

		for (;;) {
			// Lowered before looking: a group queued after the look raises it again.
			if (!async) {
				wake.pending.store(false);
				WakeHandedHelper(state, threadNum);
			}
			bool ranWaitedLoop = false;
			if (DoTask(threadNum, async, &ranWaitedLoop)) {
				if (ranWaitedLoop) {
					// A core shared with another program's busy thread makes a spinner the one the
					// scheduler cuts short, in the middle of the next pass if not in the spin; a
					// thread that sleeps between passes gets the core back as it is woken.
					const std::int64_t now = profiler_clock::NowNs();
					if (!sharedCore.Shared(now, processorWait->TotalNs(), slept))
						loopSpinUntil = now + LoopSpinNs;
					slept = false;
				}
				break;
			}
			if (exitFlag.load(std::memory_order_relaxed))
				return;
			if (!async && profiler_clock::NowNs() < watchUntil()) {
				// Woken ahead of a loop, or just done with one: a copy comes with a wake-up, which
				// this watches for until the window closes.
				while (!wake.pending.load(std::memory_order_relaxed) && !exitFlag.load(std::memory_order_relaxed) &&
				       profiler_clock::NowNs() < watchUntil())
					__builtin_ia32_pause();
				continue;
			}
			if (profiler_clock::NowNs() < deadline) {
				// Spinning, but leaving the core to any thread that waits for it.
				std::this_thread::yield();
				continue;
			}
			if (async) {
				sleepNs = std::min(static_cast<std::int64_t>(static_cast<float>(sleepNs) * 1.25f), MaxSleepNs);
				state.asyncTasksSignal.wait_for(sleepNs);
				continue;
			}
			// Every group for this worker, or for all, raises its wake-up: no polling, which
			// on a machine with fewer free cores than workers took the cores of those at
			// work. The bound only covers a queue entry moved here without one.
			wake.signal.wait_for_unless(MaxSleepNs, woken);
			slept = true;
		}
	}
}
} // namespace ThreadPool::detail
