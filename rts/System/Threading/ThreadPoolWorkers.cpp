// Worker-count management, pinning and external jobs of the thread pool.
#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigVariable.h"
#include "System/Log/ILog.h"
#include "System/Threading/ThreadAffinity.h"
#include "System/Threading/ThreadPool.h"
#include "System/Threading/ThreadPoolState.h"
#include "System/Threading/Threading.h"
#include "System/TimeProfiler.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

CONFIG(int, WorkerThreadCount)
    .defaultValue(-1)
    .minimumValue(-1)
    .safemodeValue(0)
    .description("Number of workers (including the main thread!) used by ThreadPool.");

namespace ThreadPool {
namespace {
	constexpr const char* PoolTimerNames[] = {"ThreadPool::AddTask", "ThreadPool::RunTask", "ThreadPool::WaitFor"};

	// Before the settings exist (tools, tests) the declared default applies.
	int GetConfigNumWorkers()
	{
		if (configHandler == nullptr)
			return cfgdataWorkerThreadCount.defaultValue.Get();
		return configHandler->Get<int>("WorkerThreadCount");
	}
	// The application declares SetCoreAffinity; programs without that declaration pin nothing.
	std::string GetConfigCoreAffinity()
	{
		if (configHandler == nullptr || !configHandler->IsSet("SetCoreAffinity"))
			return "0";
		return configHandler->GetString("SetCoreAffinity");
	}

	void StartWorkers(detail::PoolState& state, int from, int to)
	{
		// Workers start under the game-load thread's conventions (its name and the
		// fatal-error catch list) and then take their own names. Nobody waits for
		// them to run: waiting for each in turn cost a scheduler slice per thread on
		// a busy machine, and start-up waited for them; a task queued meanwhile
		// waits in its queue.
		// A new thread inherits its creator's cores: a caller pinned to one core (a pinned main
		// thread growing the pool) would put every new worker on that core. Each starts on the
		// cores the process may use; pinning one to a core of its own is left to the pin policy.
		std::vector<std::function<void()>> loops;
		const std::uint32_t processCores = Threading::GetAvailableCoresMask();
		for (int i = from; i < to; ++i) {
			state.exitFlags[i].store(false);
			for (const bool async : {false, true}) {
				loops.emplace_back([i, async, processCores] {
					if (processCores != 0 && Threading::GetAffinity() != processCores)
						Threading::SetAffinity(processCores);
					detail::WorkerLoop(i, async);
				});
			}
		}
		std::vector<std::thread> threads = Threading::CreateNewThreads("gameload", std::move(loops));
		const int started = from + static_cast<int>(threads.size() / 2);
		if (threads.size() % 2 != 0) {
			// The system refused a thread: a worker without its second loop stops again.
			state.exitFlags[started].store(true);
			detail::WakeWorker(state, started);
			threads.back().join();
			threads.pop_back();
		}
		for (std::size_t k = 0; k < threads.size(); ++k)
			state.workerThreads[k % 2].push_back(std::move(threads[k]));
		state.numWorkers.store(started - 1);
	}

	void StopWorkers(detail::PoolState& state, int workers, int wanted)
	{
		for (int i = workers; i >= wanted; --i)
			state.exitFlags[i].store(true);
		detail::WakeAllWorkers(state);
		state.asyncTasksSignal.notify_all(0);

		for (auto& list : state.workerThreads) {
			while (static_cast<int>(list.size()) > wanted - 1) {
				list.back().join();
				list.pop_back();
			}
		}
		state.numWorkers.store(wanted - 1);

		for (int i = wanted; i <= workers; ++i)
			detail::RehomeQueuedGroups(state, i, wanted - 1);
		detail::WakeAllWorkers(state);
	}

	// A finished job's slot may be reused, but a failure must still reach
	// ClearExtJobs: a failed job stays in its slot. Returns whether the slot is free.
	bool KeepFailure(std::future<void>& finished)
	{
		try {
			finished.get();
			return true;
		} catch (...) {
			std::promise<void> failure;
			failure.set_exception(std::current_exception());
			finished = failure.get_future();
			return false;
		}
	}

	float Ms(std::uint64_t ns)
	{
		return static_cast<float>(ns) * 1e-6f;
	}

	void LogThreadStats(const detail::PoolState& state, int threads)
	{
		for (int async = 0; async < 2; ++async) {
			std::uint64_t tasks = 0, execSum = 0, waitSum = 0;
			for (int i = 0; i < threads; ++i) {
				tasks += state.threadStats[async][i].taskCount.load();
				execSum += state.threadStats[async][i].execTimeSum.load();
				waitSum += state.threadStats[async][i].waitTimeSum.load();
			}
			const float div = static_cast<float>(std::max<std::uint64_t>(tasks, 1));
			LOG_L(L_NOTICE,
			      "\t[async=%d] threads=%d tasks=%llu {sum,avg}{exec,wait}time={{%.3f, %.3f}, {%.3f, %.3f}}ms", async,
			      threads, static_cast<unsigned long long>(tasks), Ms(execSum), Ms(execSum) / div, Ms(waitSum),
			      Ms(waitSum) / div);

			for (int i = 0; i < threads; ++i) {
				const WorkerTaskStats& s = state.threadStats[async][i];
				const std::uint64_t count = s.taskCount.load();
				if (count == 0)
					continue;
				const float n = static_cast<float>(count);
				LOG_L(L_NOTICE,
				      "\t\tthread=%d tasks=%llu "
				      "{sum,min,max,avg}{exec,wait}time={{%.3f, %.3f, %.3f, %.3f}, {%.3f, %.3f, %.3f, %.3f}}ms",
				      i, static_cast<unsigned long long>(count), Ms(s.execTimeSum.load()), Ms(s.execTimeMin.load()),
				      Ms(s.execTimeMax.load()), Ms(s.execTimeSum.load()) / n, Ms(s.waitTimeSum.load()),
				      Ms(s.waitTimeMin.load()), Ms(s.waitTimeMax.load()), Ms(s.waitTimeSum.load()) / n);
			}
		}
	}
} // namespace

void SetThreadCount(int n)
{
	detail::PoolState& state = detail::State();
	const int workers = state.numWorkers.load();
	const int current = workers + 1;
	const int wanted = std::min(std::clamp(n, 1, POOL_THREAD_LIMIT), GetMaxThreads());

	LOG_L(L_NOTICE, "[ThreadPool::%s][1] wanted=%d current=%d maximum=%d (init=%d)", "SetThreadCount", n, current,
	      GetMaxThreads(), static_cast<int>(workers == 0));

	if (workers == 0) {
		for (auto& kind : state.threadStats) {
			for (WorkerTaskStats& stats : kind)
				stats.Reset();
		}
	}
	if (n != 0) {
		for (const char* name : PoolTimerNames)
			CTimeProfiler::RegisterTimer(name);
	}

	if (wanted > current)
		StartWorkers(state, current, wanted);
	else if (workers == 0 || wanted == current)
		detail::WakeAllWorkers(state);
	else
		StopWorkers(state, workers, wanted);

	if (n == 0) {
		for (const char* name : PoolTimerNames)
			CTimeProfiler::UnRegisterTimer(name);
	}
	if (state.numWorkers.load() == 0)
		LogThreadStats(state, current);

	LOG_L(L_NOTICE, "[ThreadPool::%s][2] workers=%u", "SetThreadCount", static_cast<unsigned>(state.numWorkers.load()));
}

void SetMaximumThreadCount()
{
	detail::PoolState& state = detail::State();
	if (state.numWorkers.load() == 0) {
		for (auto& list : state.workerThreads)
			list.reserve(POOL_THREAD_LIMIT);
		CTimeProfiler::GetInstance().ResetState();
	}
	if (GetConfigNumWorkers() > 0)
		SetThreadCount(GetMaxThreads());
}

int GetDefaultNumWorkers(int configured)
{
	if (configured < 0) {
		// More workers than the cores this process may run on only queue for them.
		const int optimal = Threading::GetOptimalThreadCount();
		const int usable = std::popcount(Threading::GetAvailableCoresMask());
		return (usable > 0) ? std::min(optimal, usable) : optimal;
	}

	const int hardwareThreads = GetMaxThreads();
	if (configured > hardwareThreads) {
		LOG_L(L_WARNING, "[ThreadPool::%s] workers set to %i, but there are just %i hardware threads!",
		      "GetDefaultNumWorkers", configured, hardwareThreads);
		return hardwareThreads;
	}
	return configured;
}

std::uint32_t FindWorkerThreadCore(int i, std::uint32_t availableCores, std::uint32_t mainThreadCores)
{
	for (std::uint32_t mask : {availableCores, mainThreadCores}) {
		for (int skip = i; mask != 0; mask &= mask - 1, --skip) {
			if (skip == 0)
				return mask & (~mask + 1);
		}
	}
	return 0xFFFFFFFFu;
}

void SetDefaultThreadCount()
{
	const int n = GetDefaultNumWorkers(GetConfigNumWorkers());
	SetThreadCount(n);

	const std::uint32_t systemCores = Threading::GetSystemAffinityMask(n);
	const Threading::ThreadPinPolicy policy = Threading::GetChosenThreadPinPolicy();
	const bool exclusive = (policy == Threading::PIN_POLICY_EXCLUSIVE_PERF_CORE);

	std::uint32_t requested = 0;
	std::istringstream(GetConfigCoreAffinity()) >> requested;
	if (requested == 0 && exclusive)
		requested = Threading::GetPreferredMainThreadMask(systemCores);

	const std::uint32_t mainCores = requested & systemCores;
	LOG_L(L_NOTICE, "[ThreadPool] Main thread affinity requested as 0x%08x", mainCores);
	const std::uint32_t availableCores = systemCores & ~mainCores;

	const auto pinWorker = [=]() -> std::uint32_t {
		const int t = GetThreadNum();
		if (t == 0)
			return 0;
		const std::uint32_t mask = exclusive ? FindWorkerThreadCore(t - 1, availableCores, mainCores) : availableCores;
		char name[20];
		std::snprintf(name, sizeof(name), "Worker %d", t);
		Threading::SetAffinityHelper(name, mask);
		return mask;
	};
	const std::uint32_t usedCores = parallel_reduce(
	    pinWorker, [](std::uint32_t acc, const std::shared_future<std::uint32_t>& f) { return acc | f.get(); });

	std::uint32_t finalMask = (mainCores != 0) ? mainCores : systemCores;
	if (exclusive)
		finalMask &= systemCores & ~usedCores;
	Threading::SetAffinityHelper("Main", finalMask);
}

void AddExtJob(std::thread&& job)
{
	std::vector<std::thread>& jobs = detail::State().extThreads;
	const auto idle = std::find_if(jobs.begin(), jobs.end(), [](const std::thread& t) { return !t.joinable(); });
	if (idle != jobs.end())
		*idle = std::move(job);
	else
		jobs.push_back(std::move(job));
}

void AddExtJob(std::future<void>&& job)
{
	std::vector<std::future<void>>& jobs = detail::State().extFutures;
	for (std::future<void>& slot : jobs) {
		if (slot.valid() && slot.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
			continue;
		if (slot.valid() && !KeepFailure(slot))
			continue;
		slot = std::move(job);
		return;
	}
	jobs.push_back(std::move(job));
}

void ClearExtJobs()
{
	detail::PoolState& state = detail::State();
	for (std::thread& job : state.extThreads) {
		if (job.joinable())
			job.join();
	}
	state.extThreads.clear();

	// A stored exception reaches the caller; the futures after it stay queued.
	while (!state.extFutures.empty()) {
		std::future<void> job = std::move(state.extFutures.front());
		state.extFutures.erase(state.extFutures.begin());
		if (job.valid())
			job.get();
	}
}
} // namespace ThreadPool

namespace ThreadPool::detail {
// Groups left in a stopped worker's queues would never run: a one-shot task's
// future would never become ready. Hand them to a remaining worker, or run
// them here when none remains.
void RehomeQueuedGroups(PoolState& state, int removedIndex, int remainingWorkers)
{
	const int target = (remainingWorkers > 0) ? 1 + (removedIndex - 1) % remainingWorkers : 0;
	for (QueueFamily* family : {&state.taskQueues, &state.taskQueuesSyncBackground}) {
		for (int async = 0; async < 2; ++async) {
			TaskQueue& from = (*family)[async][removedIndex];
			ITaskGroup* group = nullptr;
			while (from.try_dequeue(group)) {
				if (target > 0) {
					while (!(*family)[async][target].enqueue(group)) {
					}
					continue;
				}
				RunQueuedGroup(group, QueueIndexOf(GetThreadNum()), async != 0, nullptr);
			}
		}
	}
}
} // namespace ThreadPool::detail
