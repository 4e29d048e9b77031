#include "System/Threading/ThreadPool.h"

#include "System/Config/ConfigHandler.h"
#include "System/Log/LogCapture.h"
#include "System/Sync/SyncChecker.h"
#include "System/TarnelAssert.h"
#include "System/Threading/ThreadAffinity.h"
#include "System/Threading/ThreadPoolState.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <ctime>
#include <dirent.h>
#include <fstream>
#include <latch>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {
class ThreadPoolTest : public testing::Test {
protected:
	// The pool may run more threads than the machine has cores: every test runs
	// with the workers it needs, also on a two-core machine.
	void SetUp() override { ThreadPool::SetMaxThreadsOverride(8); }
	void TearDown() override
	{
		ThreadPool::SetThreadCount(0);
		ThreadPool::SetMaxThreadsOverride(0);
	}
};

std::map<std::string, int> CountThreadNames()
{
	std::map<std::string, int> names;
	DIR* tasks = opendir("/proc/self/task");
	if (tasks == nullptr)
		return names;
	while (const dirent* entry = readdir(tasks)) {
		if (entry->d_name[0] == '.')
			continue;
		std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
		std::string name;
		if (std::getline(comm, name))
			++names[name];
	}
	closedir(tasks);
	return names;
}

// A bounded wait on a future: a hang becomes a failure instead of a stuck test run.
template <typename T> bool BecomesReady(std::future<T>& future)
{
	return future.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
}
} // namespace

TEST_F(ThreadPoolTest, ThreadCountIsClampedToOneAndTheHardwareLimit)
{
	const int maxThreads = ThreadPool::GetMaxThreads();
	ASSERT_GE(maxThreads, 1);
	EXPECT_LE(maxThreads, ThreadPool::POOL_THREAD_LIMIT);

	struct Case {
		int requested;
		int expected;
		const char* why;
	};
	const Case cases[] = {
	    {100, maxThreads, "never more than the logical cores or 32"},
	    {std::min(2, maxThreads), std::min(2, maxThreads), "a count in range is kept"},
	    {-4, 1, "negative counts leave the main thread alone"},
	    {0, 1, "zero stops every worker"},
	    {maxThreads + 1, maxThreads, "one more than the hardware threads"},
	    {1, 1, "the main thread only"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		ThreadPool::SetThreadCount(c.requested);
		EXPECT_EQ(ThreadPool::GetNumThreads(), c.expected);
		EXPECT_EQ(ThreadPool::HasThreads(), c.expected > 1);
	}
}

TEST_F(ThreadPoolTest, WorkersCarryTheirIndexAsThreadName)
{
	ThreadPool::SetThreadCount(3);
	// Workers name themselves when they start; wait until both pairs are named.
	std::map<std::string, int> names;
	for (int attempt = 0; attempt < 100000; ++attempt) {
		names = CountThreadNames();
		if (names["worker1"] == 2 && names["worker2"] == 2)
			break;
		std::this_thread::yield();
	}
	EXPECT_EQ(names["worker1"], 2) << "a normal and an async worker per index";
	EXPECT_EQ(names["worker2"], 2);
	EXPECT_EQ(names.count("worker3"), 0u);

	ThreadPool::SetThreadCount(0);
	// A joined thread can stay listed for a moment while the kernel reaps it; a
	// worker that was not stopped stays listed for good.
	const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
	do {
		names = CountThreadNames();
		if (names.count("worker1") == 0)
			break;
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	} while (std::chrono::steady_clock::now() < until);
	EXPECT_EQ(names.count("worker1"), 0u) << "stopped workers are joined";
}

TEST_F(ThreadPoolTest, SetThreadCountLogsTheRequestAndTheStatisticsWhenAllWorkersStop)
{
	const int maxThreads = ThreadPool::GetMaxThreads();
	{
		CLogCapture capture;
		ThreadPool::SetThreadCount(3);
		const std::string log = capture.AllText();
		EXPECT_NE(log.find("[ThreadPool::SetThreadCount][1] wanted=3 current=1 maximum=" + std::to_string(maxThreads) +
		                   " (init=1)"),
		          std::string::npos)
		    << log;
		EXPECT_NE(log.find("[ThreadPool::SetThreadCount][2] workers=2"), std::string::npos) << log;
	}

	for_mt(0, 1000, [](int) {});
	CLogCapture capture;
	ThreadPool::SetThreadCount(0);
	const std::string log = capture.AllText();
	EXPECT_NE(log.find("[ThreadPool::SetThreadCount][1] wanted=0 current=3 maximum=" + std::to_string(maxThreads) +
	                   " (init=0)"),
	          std::string::npos)
	    << log;
	EXPECT_NE(log.find("\t[async=0] threads=3 tasks="), std::string::npos) << log;
	EXPECT_NE(log.find("\t[async=1] threads=3 tasks=0 {sum,avg}{exec,wait}time={{0.000, 0.000}, {0.000, 0.000}}ms"),
	          std::string::npos)
	    << log;
	EXPECT_NE(log.find("[ThreadPool::SetThreadCount][2] workers=0"), std::string::npos) << log;
}

TEST(ThreadPool, DefaultWorkerCountWarnsAboveTheHardwareThreads)
{
	const int maxThreads = ThreadPool::GetMaxThreads();
	{
		CLogCapture capture;
		EXPECT_EQ(ThreadPool::GetDefaultNumWorkers(maxThreads + 8), maxThreads);
		EXPECT_NE(capture.AllText().find("[ThreadPool::GetDefaultNumWorkers] workers set to " +
		                                 std::to_string(maxThreads + 8) + ", but there are just " +
		                                 std::to_string(maxThreads) + " hardware threads!"),
		          std::string::npos);
	}
	CLogCapture capture;
	EXPECT_EQ(ThreadPool::GetDefaultNumWorkers(0), 0) << "zero means no workers";
	EXPECT_EQ(ThreadPool::GetDefaultNumWorkers(maxThreads), maxThreads);
	const int usable = std::popcount(Threading::GetAvailableCoresMask());
	EXPECT_EQ(ThreadPool::GetDefaultNumWorkers(-1), std::min(Threading::GetOptimalThreadCount(), usable))
	    << "automatic: no more workers than the cores the process may run on";
	EXPECT_EQ(capture.AllText().find("hardware threads!"), std::string::npos);
}

TEST(ThreadPool, FindWorkerThreadCorePicksTheNthSetBit)
{
	struct Case {
		int index;
		std::uint32_t available;
		std::uint32_t main;
		std::uint32_t expected;
		const char* why;
	};
	const Case cases[] = {
	    {2, 0xB0, 0x0, 0x80, "bits 4, 5, 7: the third is bit 7"},
	    {2, 0xB0, 0xF, 0x80, "the main mask is not needed"},
	    {0, 0x6, 0x1, 0x2, "the lowest set bit first"},
	    {1, 0x1, 0x6, 0x4, "falls back to the main thread's mask"},
	    {5, 0x1, 0x6, 0xFFFFFFFF, "no such bit anywhere: every core"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(ThreadPool::FindWorkerThreadCore(c.index, c.available, c.main), c.expected);
	}
}

TEST_F(ThreadPoolTest, ParallelReduceRunsOncePerThreadOnThatThreadAndFoldsInOrder)
{
	ThreadPool::SetThreadCount(4);

	std::atomic<int> calls{0};
	std::vector<int> order;
	const std::uint32_t mask = parallel_reduce(
	    [&calls]() -> std::uint32_t {
		    calls.fetch_add(1);
		    return 1u << ThreadPool::GetThreadNum();
	    },
	    [&order](std::uint32_t acc, const std::shared_future<std::uint32_t>& f) {
		    order.push_back(std::countr_zero(f.get()));
		    return acc | f.get();
	    });

	EXPECT_EQ(mask, 0xFu) << "threads 0 to 3 each ran it on their own thread";
	EXPECT_EQ(calls.load(), 4);
	EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(ThreadPoolTest, WorkersStartOnTheProcessCoresWhateverCoreTheirCreatorIsPinnedTo)
{
	const std::uint32_t process = Threading::GetAvailableCoresMask();
	if (std::popcount(process) < 2)
		GTEST_SKIP() << "the process may use one core only";
	const std::uint32_t before = Threading::GetAffinity();
	const std::uint32_t oneCore = process & (~process + 1);
	ASSERT_EQ(Threading::SetAffinity(oneCore), oneCore);

	// Started from nothing, and grown from two threads to eight: no worker may share the
	// creator's one core by inheritance.
	for (const int from : {1, 2}) {
		SCOPED_TRACE(from);
		ThreadPool::SetThreadCount(from);
		ThreadPool::SetThreadCount(8);
		ASSERT_EQ(ThreadPool::GetNumThreads(), 8);
		std::vector<std::uint32_t> masks;
		parallel_reduce([] { return Threading::GetAffinity(); },
		                [&masks](std::uint32_t, const std::shared_future<std::uint32_t>& f) {
			                masks.push_back(f.get());
			                return f.get();
		                });
		ASSERT_EQ(masks.size(), 8u);
		EXPECT_EQ(masks[0], oneCore) << "the creator keeps its own pin";
		for (std::size_t t = 1; t < masks.size(); ++t)
			EXPECT_EQ(masks[t], process) << "worker " << t;
		ThreadPool::SetThreadCount(0);
	}
	Threading::SetAffinity(before);
}

TEST_F(ThreadPoolTest, ParallelReduceRethrowsATaskException)
{
	ThreadPool::SetThreadCount(2);
	const auto failOnWorker = []() -> int {
		if (ThreadPool::GetThreadNum() != 0)
			throw std::runtime_error("worker failed");
		return 1;
	};
	EXPECT_THROW(parallel_reduce(failOnWorker, [](int acc, const std::shared_future<int>& f) { return acc + f.get(); }),
	             std::runtime_error);
}

TEST_F(ThreadPoolTest, ParallelReduceWithoutWorkersRunsOnTheCaller)
{
	ThreadPool::SetThreadCount(1);
	const int result = parallel_reduce([] { return 41 + ThreadPool::GetThreadNum() + 1; },
	                                   [](int acc, const std::shared_future<int>& f) { return acc + f.get(); });
	EXPECT_EQ(result, 42);
}

TEST_F(ThreadPoolTest, GroupsLeftInAStoppedWorkersQueueStillRun)
{
	// Index 7 has no worker here, as after a shrink: whatever sits in its queues
	// must still run, or its future never becomes ready.
	const auto queueForGone = [](int async) {
		auto* task = async ? static_cast<SyncTask<int>*>(new AsyncTask<int>([] { return ThreadPool::GetThreadNum(); }))
		                   : new SyncTask<int>([] { return ThreadPool::GetThreadNum(); });
		std::future<int> future = task->GetFuture();
		task->targetThread.store(7);
		ThreadPool::PushTaskGroup(task);
		return future;
	};

	{
		SCOPED_TRACE("no worker remains: the caller runs them");
		ThreadPool::SetThreadCount(1);
		std::future<int> normal = queueForGone(0);
		std::future<int> async = queueForGone(1);
		ThreadPool::detail::RehomeQueuedGroups(ThreadPool::detail::State(), 7, 0);
		ASSERT_EQ(normal.wait_for(std::chrono::seconds(0)), std::future_status::ready);
		ASSERT_EQ(async.wait_for(std::chrono::seconds(0)), std::future_status::ready);
		EXPECT_EQ(normal.get(), 0);
		EXPECT_EQ(async.get(), 0);
	}
	{
		SCOPED_TRACE("workers remain: one of them takes them over");
		ThreadPool::SetThreadCount(3);
		std::future<int> normal = queueForGone(0);
		std::future<int> async = queueForGone(1);
		ThreadPool::detail::RehomeQueuedGroups(ThreadPool::detail::State(), 7, 2);
		ThreadPool::NotifyWorkerThreads(true, false);
		ASSERT_TRUE(BecomesReady(normal));
		ASSERT_TRUE(BecomesReady(async));
		EXPECT_EQ(normal.get(), 1) << "index 7 maps onto worker 1 + (7 - 1) % 2";
		EXPECT_EQ(async.get(), ThreadPool::AsyncThreadNum(1));
	}
}

TEST_F(ThreadPoolTest, ShrinkingKeepsTheRemainingWorkersServing)
{
	ThreadPool::SetThreadCount(4);
	ThreadPool::SetThreadCount(2);
	EXPECT_EQ(ThreadPool::GetNumThreads(), 2);

	std::future<int> onWorker = ThreadPool::SubmitAsync([] { return ThreadPool::GetThreadNum(); });
	ASSERT_TRUE(BecomesReady(onWorker));
	EXPECT_EQ(onWorker.get(), ThreadPool::AsyncThreadNum(1));

	ThreadPool::SetThreadCount(4);
	std::vector<std::uint8_t> hits(10000, 0);
	for_mt(0, 10000, [&hits](int i) { ++hits[i]; });
	EXPECT_EQ(std::count(hits.begin(), hits.end(), 1), 10000) << "regrown indices serve loops again";
}

// An async worker's number lies past the normal workers' queues: waiting for its
// loop, it helps through the shared queue, and its own steps keep its number.
TEST_F(ThreadPoolTest, ALoopStartedByAnAsyncTaskRunsEveryIndexOnce)
{
	ThreadPool::SetThreadCount(4);
	std::future<std::pair<int, std::set<int>>> nested = ThreadPool::SubmitAsync([] {
		std::mutex seenMutex;
		std::set<int> seen;
		std::atomic<int> visits{0};
		for_mt(0, 2000, [&](int) {
			visits.fetch_add(1);
			std::scoped_lock lock(seenMutex);
			seen.insert(ThreadPool::GetThreadNum());
		});
		seen.erase(ThreadPool::GetThreadNum());
		return std::make_pair(visits.load(), seen);
	});
	ASSERT_TRUE(BecomesReady(nested));
	const auto [visits, others] = nested.get();
	EXPECT_EQ(visits, 2000);
	for (const int t : others)
		EXPECT_TRUE(t >= 1 && t < 4) << "the other steps ran on normal workers, not on " << t;
}

// Synced writes belong to the simulation thread outside parallel sections; debug
// and sanitizer builds report any other writer.
TEST_F(ThreadPoolTest, SyncedWritesFromPoolThreadsOrParallelSectionsAreReported)
{
	if constexpr (!SyncThreadChecks)
		GTEST_SKIP() << "only debug and sanitizer builds check the writing thread";
	static std::atomic<int> failures{0};
	failures.store(0);
	const Assert::Handler previous = Assert::SetHandler([](const char*, const char*, int, const char*) { ++failures; });

	ThreadPool::SetThreadCount(4);
	CSyncChecker::Sync(1u);
	EXPECT_EQ(failures.load(), 0) << "the simulation thread outside a loop";

	// Inside a loop even the calling thread's steps are refused: their order among
	// the other threads' writes would depend on scheduling.
	ThreadPool::SetInMultiThreadedSection(true);
	CSyncChecker::Sync(2u);
	ThreadPool::SetInMultiThreadedSection(false);
	EXPECT_EQ(failures.load(), 1);

	// Workers only run the check: a real write from them would race on the checksum.
	failures.store(0);
	for_mt(0, 64, [](int) { CSyncChecker::debugSyncCheckThreading(); });
	EXPECT_EQ(failures.load(), 64) << "every step, the caller's included";
	std::future<void> async = ThreadPool::SubmitAsync([] { CSyncChecker::debugSyncCheckThreading(); });
	ASSERT_TRUE(BecomesReady(async));
	EXPECT_EQ(failures.load(), 65) << "an async worker";
	Assert::SetHandler(previous);
}

TEST(ThreadPool, ExternalJobsAreJoinedAndTheirExceptionsReachTheCaller)
{
	std::atomic<int> ran{0};
	ThreadPool::AddExtJob(std::thread([&ran] { ran.fetch_add(1); }));
	ThreadPool::AddExtJob(std::async(std::launch::async, [&ran] { ran.fetch_add(1); }));
	ThreadPool::AddExtJob(std::async(std::launch::async, [] { throw std::runtime_error("replay writer failed"); }));
	ThreadPool::AddExtJob(std::async(std::launch::async, [&ran] { ran.fetch_add(1); }));

	// Finished futures may give their slot to later jobs, but a failure is kept.
	EXPECT_THROW(ThreadPool::ClearExtJobs(), std::runtime_error);
	EXPECT_NO_THROW(ThreadPool::ClearExtJobs()) << "the futures after the failure are still waited for";
	EXPECT_EQ(ran.load(), 3);
}

TEST_F(ThreadPoolTest, StartUpCountsFollowTheDefaultWorkerSetting)
{
	// WorkerThreadCount defaults to automatic: the early start runs no workers,
	// the default count is the optimal one and every pool thread gets pinned.
	ThreadPool::SetMaximumThreadCount();
	EXPECT_EQ(ThreadPool::GetNumThreads(), 1);

	const std::uint32_t before = Threading::GetAffinity();
	CLogCapture capture;
	ThreadPool::SetDefaultThreadCount();
	EXPECT_EQ(ThreadPool::GetNumThreads(),
	          std::min({Threading::GetOptimalThreadCount(), ThreadPool::GetMaxThreads(),
	                    std::popcount(Threading::GetAvailableCoresMask())}));
	const std::string log = capture.AllText();
	EXPECT_NE(log.find("[ThreadPool] Main thread affinity requested as 0x00000000"), std::string::npos) << log;
	EXPECT_NE(log.find("Main thread CPU affinity"), std::string::npos) << log;
	if (ThreadPool::HasThreads()) {
		EXPECT_NE(log.find("Worker 1 thread CPU affinity"), std::string::npos) << log;
	}
	Threading::SetAffinity(before);
}

TEST_F(ThreadPoolTest, MaximumThreadCountStartsWorkersOnlyWhenTheSettingAsksForThem)
{
	ASSERT_EQ(configHandler, nullptr);
	ThreadPool::SetMaximumThreadCount();
	EXPECT_EQ(ThreadPool::GetNumThreads(), 1) << "the declared default starts nothing here";

	CTempDir dir;
	ConfigHandler::Instantiate(dir.Path("tarnelsettings.cfg"), false);
	configHandler->SetString("WorkerThreadCount", "2");
	ThreadPool::SetMaximumThreadCount();
	EXPECT_EQ(ThreadPool::GetNumThreads(), ThreadPool::GetMaxThreads());
	ConfigHandler::Deallocate();
}

namespace {
std::int64_t ThreadCpuNs()
{
	timespec t{};
	clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
	return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}
} // namespace

TEST_F(ThreadPoolTest, AWaitForOtherThreadsStepsSleepsInsteadOfTakingTheirCore)
{
	// The caller's own step ends at once; a worker's lasts 300 ms. Polling through that
	// wait would cost the caller about as much processor time as the wait lasts, which
	// a pool with more workers than free cores takes from the very workers it waits for.
	ThreadPool::SetThreadCount(2);
	std::atomic<bool> workerStarted{false};
	std::atomic<int> ran{0};
	std::int64_t cpu = 0;
	std::int64_t wall = 0;
	const auto wallStart = std::chrono::steady_clock::now();
	const std::int64_t cpuStart = ThreadCpuNs();
	for_mt(0, 2, [&](int) {
		if (ThreadPool::GetThreadNum() != 0) {
			workerStarted.store(true);
			std::this_thread::sleep_for(std::chrono::milliseconds(300));
		} else {
			// Leave the second index to the worker.
			while (!workerStarted.load() && ran.load() == 0)
				std::this_thread::yield();
		}
		ran.fetch_add(1);
	});
	cpu = ThreadCpuNs() - cpuStart;
	wall = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - wallStart).count();
	ASSERT_EQ(ran.load(), 2);
	if (!workerStarted.load())
		GTEST_SKIP() << "the caller ran both indices";
	EXPECT_GE(wall, 300000000);
	EXPECT_LT(cpu, wall / 10) << "the waiting caller used " << cpu / 1000000 << " ms of processor time in "
	                           << wall / 1000000 << " ms";
}

TEST_F(ThreadPoolTest, ASleepingWaiterWakesAsTheLastStepEnds)
{
	// Many loops whose last step always runs on a worker while the caller sleeps: a lost
	// wake-up would leave each waiting out its whole sleep, a missed step would hang.
	ThreadPool::SetThreadCount(3);
	std::atomic<int> total{0};
	for (int round = 0; round < 200; ++round) {
		for_mt(0, 3, [&](int i) {
			if (i == 2)
				std::this_thread::sleep_for(std::chrono::microseconds(300));
			total.fetch_add(1);
		});
	}
	EXPECT_EQ(total.load(), 600);
}

TEST_F(ThreadPoolTest, ALoopRunsOnlyOnTheCallerAndAsManyWorkersAsItHasFurtherSteps)
{
	// Every worker woken for a loop it cannot help with takes a core from those at work:
	// a loop of three steps queues for workers 1 and 2 only, and the others run nothing.
	ThreadPool::SetThreadCount(8);
	ASSERT_EQ(ThreadPool::GetNumThreads(), 8);
	std::mutex mutex;
	std::set<int> threads;
	for (int round = 0; round < 300; ++round) {
		for_mt(0, 3, [&](int) {
			std::this_thread::sleep_for(std::chrono::microseconds(50));
			const std::scoped_lock lock(mutex);
			threads.insert(ThreadPool::GetThreadNum());
		});
	}
	for (const int t : threads)
		EXPECT_LE(t, 2) << "a worker without a copy of the loop ran it";

	const ThreadPool::detail::PoolState& state = ThreadPool::detail::State();
	for (int k = 3; k < 8; ++k)
		EXPECT_EQ(state.threadStats[0][k].taskCount.load(), 0u) << "worker " << k << " took a queued group";
	EXPECT_GT(state.threadStats[0][1].taskCount.load(), 0u) << "worker 1 never took its copy";
}

TEST_F(ThreadPoolTest, AWorkerWithACopyWakesWhileOtherWorkersAreBusy)
{
	// Worker 1 stays busy in a long task; each short loop's second step must still be
	// taken by worker 2, woken for it, and not wait out a sleep until the caller is done.
	ThreadPool::SetThreadCount(3);
	std::atomic<bool> release{false};
	auto* task = new SyncTask<void>([&] {
		while (!release.load())
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
	});
	std::future<void> busy = task->GetFuture();
	task->targetThread.store(1);
	ThreadPool::PushTaskGroup(task);
	int helped = 0;
	const auto start = std::chrono::steady_clock::now();
	for (int round = 0; round < 100; ++round) {
		std::atomic<int> taken{0};
		std::atomic<int> by{0};
		for_mt(0, 3, [&](int) {
			const int t = ThreadPool::GetThreadNum();
			if (taken.fetch_add(1) == 0 && t == 0) {
				// Hold the first step until a worker has taken a later one.
				const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
				while (taken.load() < 2 && std::chrono::steady_clock::now() < until)
					std::this_thread::yield();
			}
			if (t != 0)
				by.store(t);
		});
		helped += (by.load() != 0) ? 1 : 0;
	}
	release.store(true);
	ASSERT_TRUE(BecomesReady(busy));
	const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
	EXPECT_EQ(helped, 100);
	// A wake-up lost every round would cost a whole worker sleep (30 ms) each.
	EXPECT_LT(ms.count(), 2500) << "the loops' helpers slept through their wake-ups";
}

// Whether each of the normal workers 1..3 sleeps, within two seconds: a worker between two
// looks at its queues counts as awake, so the answer must hold for a while to count.
bool WorkersSettle(const std::array<bool, 3>& asleep)
{
	const ThreadPool::detail::PoolState& state = ThreadPool::detail::State();
	const auto matches = [&] {
		for (int k = 1; k <= 3; ++k) {
			if ((state.workerWakes[k].signal.NumWaiters() > 0) != asleep[k - 1])
				return false;
		}
		return true;
	};
	const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
	int heldFor = 0;
	while (std::chrono::steady_clock::now() < until) {
		heldFor = matches() ? heldFor + 1 : 0;
		if (heldFor == 20)
			return true;
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	return false;
}

TEST_F(ThreadPoolTest, HelpersWokenAheadOfALoopStayAwakeOnlyUntilItStarts)
{
	// Woken ahead, the helpers of a loop of that many threads wait for it awake, the others
	// sleep on; once a loop starts, those it gives no step to included, or once the window
	// passes without one, every one sleeps again. A window left open would keep them polling
	// for its whole ten seconds.
	ThreadPool::SetThreadCount(4);
	std::atomic<int> ran{0};
	const auto loop = [&](int steps) { for_mt(0, steps, [&](int) { ran.fetch_add(1); }); };
	loop(4);
	ASSERT_TRUE(WorkersSettle({true, true, true}));

	struct Case {
		int threads;
		std::int64_t windowNs;
		int loopSteps;
		std::array<bool, 3> asleepWhileWaiting;
	};
	constexpr std::int64_t Long = 10'000'000'000;
	// Long enough for the awake helpers to be seen for a while on a loaded machine (a 50-ms
	// window failed there: the check's own sleeps took most of it), short against the settle.
	constexpr std::int64_t Passing = 1'000'000'000;
	const Case cases[] = {
	    {4, Long, 4, {false, false, false}},
	    {2, Long, 4, {false, true, true}},
	    {4, Long, 2, {false, false, false}},
	    {3, Passing, 0, {false, false, true}},
	    {1, Long, 4, {true, true, true}},
	};
	int steps = 4;
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << c.threads << " threads, window " << c.windowNs / 1000000 << " ms, a loop of "
		                                << c.loopSteps << " steps");
		ThreadPool::WakeHelpersAhead(c.threads, c.windowNs);
		EXPECT_TRUE(WorkersSettle(c.asleepWhileWaiting)) << "the helpers woken ahead are not the loop's";
		loop(c.loopSteps);
		steps += c.loopSteps;
		EXPECT_TRUE(WorkersSettle({true, true, true})) << "a helper woken ahead polls on";
	}
	EXPECT_EQ(ran.load(), steps);
}

TEST_F(ThreadPoolTest, APoolLeftIdleAfterItsLoopsUsesNoProcessorTime)
{
	// Loops wake their helpers and the waiting caller polls for their last steps, but once
	// the loops stop every pool thread must sleep: a worker or a caller polling on would
	// cost about the whole window each.
	ThreadPool::SetThreadCount(4);
	std::atomic<int> ran{0};
	for (int round = 0; round < 50; ++round) {
		for_mt(0, 4, [&](int) {
			const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(20);
			while (std::chrono::steady_clock::now() < until) {
			}
			ran.fetch_add(1);
		});
	}
	ASSERT_EQ(ran.load(), 200);
	timespec before{};
	timespec after{};
	clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &before);
	std::this_thread::sleep_for(std::chrono::milliseconds(300));
	clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &after);
	const std::int64_t cpuNs = (after.tv_sec - before.tv_sec) * 1000000000LL + (after.tv_nsec - before.tv_nsec);
	EXPECT_LT(cpuNs, 60000000) << "the idle pool used " << cpuNs / 1000000 << " ms of processor time in 300 ms";
}

TEST(ThreadPool, WorkersRestBetweenLoopsOnlyWhenAnotherThreadHoldsTheirCore)
{
	// A worker reads its total runnable wait after each loop it helped with. Only waits for
	// another thread's turn count: the system's brief housekeeping and the wait of a wake-up
	// after a sleep do not, nor what the thread waited before its first reading.
	using Watch = ThreadPool::detail::SharedCoreWatch;
	struct Reading {
		std::int64_t afterNs;
		std::int64_t waitedNs;
		bool slept;
	};
	struct Case {
		const char* name;
		std::vector<Reading> pattern;
		int repeats;
		bool sharedAtEnd;
	};
	constexpr std::int64_t Us = 1000;
	const Case cases[] = {
	    {"housekeeping cutting in four times within 6 ms, every tenth of a second",
	     {{2000 * Us, 20 * Us, false},
	      {2000 * Us, 20 * Us, false},
	      {2000 * Us, 20 * Us, false},
	      {2000 * Us, 20 * Us, false},
	      {92000 * Us, 0, false}},
	     30,
	     false},
	    {"a wake-up's 60 us after each sleep, loops every 100 us", {{100 * Us, 60 * Us, true}}, 3000, false},
	    {"0.5 ms waited in each tenth of a second", {{Watch::SpanNs, Watch::SharedWaitNs / 2, false}}, 30, false},
	    {"a 3-ms turn of another thread", {{50 * Us, 3000 * Us, false}}, 1, true},
	    {"four quarters of the shared wait within a span",
	     {{10 * Us, Watch::SharedWaitNs / 4, false}, {10 * Us, 0, false}},
	     4,
	     true},
	    {"a 3-ms turn, then a second of free loops",
	     {{50 * Us, 3000 * Us, false}, {Watch::RestNs + 1, 0, false}},
	     1,
	     false},
	    {"a 3-ms turn, then a second of loops slept between, then a 50-us wait",
	     {{50 * Us, 3000 * Us, false}, {Watch::RestNs + 1, 5000 * Us, true}, {50 * Us, 50 * Us, false}},
	     1,
	     false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		Watch watch;
		// Waited before the worker's first reading: nobody's turn of this watch.
		std::int64_t now = 5'000'000'000;
		std::int64_t total = 40 * Watch::SharedWaitNs;
		EXPECT_FALSE(watch.Shared(now, total, false));
		bool shared = false;
		for (int r = 0; r < c.repeats; ++r) {
			for (const Reading& reading : c.pattern) {
				now += reading.afterNs;
				total += reading.waitedNs;
				shared = watch.Shared(now, total, reading.slept);
			}
		}
		EXPECT_EQ(shared, c.sharedAtEnd);
	}
}

TEST(ThreadPool, AWorkerWokenAheadWakesTheHelperHandedToItOnce)
{
	// The caller of a wake-ahead wakes half of the helpers and hands each of them one of the
	// others. Left unwoken, a handed helper would sleep until its wait's bound, long after the
	// loop it was woken for; a hand-off kept would wake it again at every later look.
	struct Case {
		const char* name;
		int workers;
		int handedTo;
		int expectWoken;
	};
	const Case cases[] = {
	    {"a handed helper is woken", 7, 5, 5},
	    {"none handed", 7, 0, 0},
	    {"the pool shrank below the handed helper", 4, 6, 0},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		const auto state = std::make_unique<ThreadPool::detail::PoolState>();
		state->numWorkers.store(c.workers);
		state->workerWakes[2].wakeOnWaking.store(c.handedTo);
		for (int look = 0; look < 2; ++look) {
			ThreadPool::detail::WakeHandedHelper(*state, 2);
			for (int k = 1; k < ThreadPool::POOL_THREAD_LIMIT; ++k) {
				EXPECT_EQ(state->workerWakes[k].pending.exchange(false), look == 0 && k == c.expectWoken)
				    << "worker " << k << " at look " << look;
			}
		}
		EXPECT_EQ(state->workerWakes[2].wakeOnWaking.load(), 0);
	}
}

TEST(ThreadPool, TheRunnableWaitIsTheSchedulerLinesSecondNumber)
{
	// Read wrong, a worker would take its run time for waits and sleep between all loops, or
	// never stop spinning on a shared core.
	struct Case {
		const char* line;
		std::optional<std::int64_t> waitNs;
	};
	const Case cases[] = {
	    {"2150000 64707 12\n", 64707},
	    {"2150000 0 1\n", 0},
	    {"9 18446744 3", 18446744},
	    {"2150000\n", std::nullopt},
	    {"2150000  64707 12\n", std::nullopt},
	    {"2150000 64x07 12\n", std::nullopt},
	    {"", std::nullopt},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.line);
		EXPECT_EQ(ThreadPool::detail::RunnableWaitNs(c.line), c.waitNs);
	}

	std::ifstream own("/proc/thread-self/schedstat");
	std::string line;
	if (!std::getline(own, line))
		GTEST_SKIP() << "the system keeps no scheduler statistics per thread";
	EXPECT_TRUE(ThreadPool::detail::RunnableWaitNs(line + "\n").has_value()) << line;
}
