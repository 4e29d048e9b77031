/*
 * Runs the thread pool's loops and async tasks at different thread counts and checks which indices
 * ran, how often and on which thread. A test first sets the thread count, then submits work, and
 * reads its counters once the loop has returned or the handle or future has been waited for. With
 * a count of one there are no workers, so everything runs on the caller before the call returns;
 * several tests cover that path beside the parallel one.
 */
#include "System/Threading/ThreadPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {
class ParallelLoopsTest : public testing::Test {
protected:
	// The pool may run more threads than the machine has cores: every test runs
	// with the workers it needs, also on a two-core machine.
	void SetUp() override { ThreadPool::SetMaxThreadsOverride(8); }
	void TearDown() override
	{
		// The thread count is dropped first, while the override that permitted it is still in
		// force.
		ThreadPool::SetThreadCount(0);
		ThreadPool::SetMaxThreadsOverride(0);
	}
};

/// Indices each pool thread ran, in the order it ran them; indexed by GetThreadNum.
struct PerThreadLog {
	// Sized for every slot up front, so the outer vector never grows during a loop. Each thread
	// appends only to its own list, which is why Add takes no lock.
	std::vector<std::vector<int>> indices = std::vector<std::vector<int>>(ThreadPool::MaxThreadSlots);
	void Add(int i) { indices[ThreadPool::GetThreadNum()].push_back(i); }
};

/// Maximal runs of consecutive indices on one thread: a chunk never splits.
std::vector<std::pair<int, int>> ConsecutiveRuns(const PerThreadLog& log)
{
	// A list of 0, 1, 2, 8, 9 gives the runs (0, 2) and (8, 9). If one thread takes two
	// neighbouring chunks in a row they merge into one run, so a run may be longer than a chunk.
	std::vector<std::pair<int, int>> runs;
	for (const std::vector<int>& list : log.indices) {
		for (std::size_t k = 0; k < list.size(); ++k) {
			// The test for k == 0 comes first so that list[k - 1] is not read for the first
			// element.
			if (k == 0 || list[k] != list[k - 1] + 1)
				runs.emplace_back(list[k], list[k]);
			else
				runs.back().second = list[k];
		}
	}
	std::sort(runs.begin(), runs.end());
	return runs;
}
} // namespace

TEST_F(ParallelLoopsTest, EveryIndexOfAMillionRunsExactlyOnceForEveryThreadCount)
{
	constexpr int count = 1000000;
	for (int threads = 1; threads <= ThreadPool::GetMaxThreads(); ++threads) {
		SCOPED_TRACE(threads);
		ThreadPool::SetThreadCount(threads);
		// Plain bytes suffice, since different elements are separate memory locations and each
		// index should run on one thread only. A skipped index stays 0 and a repeated one goes
		// past 1, so counting the ones finds both.
		std::vector<std::uint8_t> hits(count, 0);
		std::atomic<bool> badThreadNum{false};

		for_mt(0, count, [&](int i) {
			++hits[i];
			// Code that keeps one slot per thread relies on numbers below the thread count.
			if (ThreadPool::GetThreadNum() >= threads)
				badThreadNum = true;
		});

		EXPECT_EQ(std::count(hits.begin(), hits.end(), 1), count);
		EXPECT_FALSE(badThreadNum.load());
		EXPECT_FALSE(ThreadPool::IsInMultiThreadedSection()) << "the caller leaves the parallel section";
	}
}

TEST_F(ParallelLoopsTest, SteppedAndEmptyRangesVisitExactlyTheirIndices)
{
	struct Case {
		int start;
		int end;
		int step;
		std::vector<int> expected;
		const char* why;
	};
	const Case cases[] = {
	    {0, 0, 1, {}, "empty range calls nothing"},
	    {5, 3, 1, {}, "reversed range calls nothing"},
	    {0, 10, 3, {0, 3, 6, 9}, "step reaches the last index below end"},
	    {-4, 4, 4, {-4, 0}, "negative start"},
	    {7, 8, 5, {7}, "a single index"},
	};
	for (const int threads : {1, std::min(4, ThreadPool::GetMaxThreads())}) {
		ThreadPool::SetThreadCount(threads);
		for (const Case& c : cases) {
			SCOPED_TRACE(c.why);
			SCOPED_TRACE(threads);
			std::vector<std::atomic<int>> hits(32);
			// The offset of 8 makes room for negative indices: -4 lands in slot 4, and the 32
			// slots cover -8 to 23. Visits outside the wanted range but within these slots are
			// therefore noticed too.
			for_mt(c.start, c.end, c.step, [&hits](int i) { hits[i + 8].fetch_add(1); });
			for (int i = -8; i < 24; ++i) {
				const bool wanted = std::find(c.expected.begin(), c.expected.end(), i) != c.expected.end();
				EXPECT_EQ(hits[i + 8].load(), wanted ? 1 : 0) << "index " << i;
			}
		}
	}
}

TEST_F(ParallelLoopsTest, WithoutWorkersTheCallerRunsTheLoopInOrder)
{
	ThreadPool::SetThreadCount(1);
	// Filled without a lock, which works only because a pool of one thread runs the loop on the
	// caller.
	std::vector<int> order;
	const std::thread::id caller = std::this_thread::get_id();
	bool onCaller = true;
	for_mt(0, 5, [&](int i) {
		order.push_back(i);
		onCaller = onCaller && std::this_thread::get_id() == caller;
	});
	EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
	EXPECT_TRUE(onCaller);
}

TEST_F(ParallelLoopsTest, CallerAndWorkersShareTheLoop)
{
	ThreadPool::SetThreadCount(2);
	// Index 0 blocks until some other thread has run an index: only a worker can.
	std::atomic<int> others{0};
	std::atomic<bool> workerSeen{false};
	for_mt(0, 64, [&](int i) {
		if (ThreadPool::GetThreadNum() != 0)
			workerSeen = true;
		if (i != 0) {
			others.fetch_add(1);
			return;
		}
		// If the worker takes index 0, workerSeen is already set. If the caller takes it first,
		// the caller is stuck here until the worker has run another index.
		while (others.load() == 0)
			std::this_thread::yield();
	});
	EXPECT_TRUE(workerSeen.load());
}

TEST_F(ParallelLoopsTest, ChunkedLoopUsesChunksOfTheMinimumSizeWhenThatIsLarger)
{
	ThreadPool::SetThreadCount(8);
	PerThreadLog log;
	for_mt_chunk(
	    0, 1000, [&log](int i) { log.Add(i); }, 128);

	// ceil(1000 / 8) = 125 is raised to 128: chunks start at multiples of 128 and
	// the last one covers 896 to 999.
	const auto runs = ConsecutiveRuns(log);
	ASSERT_FALSE(runs.empty());
	EXPECT_EQ(runs.front().first, 0);
	EXPECT_EQ(runs.back().second, 999);
	for (std::size_t k = 0; k < runs.size(); ++k) {
		SCOPED_TRACE(k);
		// A run starts where a chunk starts, even when it spans several chunks.
		EXPECT_EQ(runs[k].first % 128, 0);
		if (k + 1 < runs.size()) {
			// The runs are sorted, so a gap would be a skipped index and an overlap a repeated
			// one.
			EXPECT_EQ(runs[k].second + 1, runs[k + 1].first) << "every index once";
		}
	}
	EXPECT_EQ(runs.back().first % 128, 0);
	// The last chunk starts at 7 * 128 = 896, but its run starts earlier when the same thread ran
	// the chunk before it too, for example 768 to 999.
	EXPECT_LE(runs.back().first, 896);
}

TEST_F(ParallelLoopsTest, ChunkedLoopThatFitsOneChunkRunsSeriallyOnTheCaller)
{
	ThreadPool::SetThreadCount(ThreadPool::GetMaxThreads());
	PerThreadLog log;
	for_mt_chunk(
	    0, 100, [&log](int i) { log.Add(i); }, 128);

	std::vector<int> expected(100);
	for (int i = 0; i < 100; ++i)
		expected[i] = i;
	// Slot 0 belongs to the caller. Finding all 100 indices there in ascending order means that no
	// worker took part.
	EXPECT_EQ(log.indices[0], expected);

	std::atomic<int> calls{0};
	for_mt_chunk(
	    5, 5, [&calls](int) { calls.fetch_add(1); }, 1);
	EXPECT_EQ(calls.load(), 0);
}

namespace {
/// One call site for every thread count: a thread count kept from the site's
/// first call would show here as fewer chunks than threads. Each chunk's first
/// index waits until every expected chunk has started, so the chunks of one call
/// must run at once, one per thread; the wait gives up after a while instead of
/// hanging when they cannot.
struct ChunkRendezvous {
	// Number of chunks that have begun; the waiting chunks watch it.
	std::atomic<int> started{0};
	// Once this is nonzero the other waiting chunks stop as well, so a failed run costs one
	// timeout and not one for each chunk.
	std::atomic<int> timedOut{0};
	// Guards chunkThreads, which several chunks append to at the same time.
	std::mutex mutex;
	std::vector<int> chunkThreads;
};

void RunRendezvousLoop(ChunkRendezvous& r, int count, int expectedChunks)
{
	// Must match the size that for_mt_chunk picks. With 4 threads and 960 indices it is 240, so
	// the first indices are 0, 240, 480 and 720, and the body returns at once for the rest.
	const int chunk = count / expectedChunks;
	for_mt_chunk(0, count, [&r, chunk, expectedChunks](int i) {
		if (i % chunk != 0)
			return;
		{
			std::scoped_lock lock(r.mutex);
			r.chunkThreads.push_back(ThreadPool::GetThreadNum());
		}
		r.started.fetch_add(1);
		const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
		// A thread waiting here cannot take a second chunk, so the loop gets past this point in
		// time only if every chunk has a thread of its own.
		while (r.started.load() < expectedChunks && r.timedOut.load() == 0) {
			if (std::chrono::steady_clock::now() > giveUp) {
				r.timedOut.fetch_add(1);
				return;
			}
			std::this_thread::yield();
		}
	});
}
} // namespace

TEST_F(ParallelLoopsTest, ChunkedLoopSplitsForTheThreadCountOfEachCall)
{
	// Serial first, as a program's start does before its workers run.
	for (const int threads : {1, 4, 2, 8, 3}) {
		// The counts go up and down between calls, so a value kept from an earlier call would give
		// the wrong number of chunks.
		SCOPED_TRACE(threads);
		ThreadPool::SetThreadCount(threads);
		ASSERT_EQ(ThreadPool::GetNumThreads(), threads);
		ChunkRendezvous r;
		RunRendezvousLoop(r, 240 * threads, threads);
		EXPECT_EQ(r.timedOut.load(), 0) << "the chunks did not run side by side";
		EXPECT_EQ(r.started.load(), threads) << "one chunk per thread";
		std::sort(r.chunkThreads.begin(), r.chunkThreads.end());
		// After sorting, a thread number that occurs twice stands next to itself, which
		// adjacent_find would report.
		EXPECT_EQ(std::adjacent_find(r.chunkThreads.begin(), r.chunkThreads.end()), r.chunkThreads.end())
		    << "no thread ran two chunks";
	}
}

TEST_F(ParallelLoopsTest, BackgroundLoopWithoutWorkersRunsAtOnceAndReturnsAnEmptyHandle)
{
	ThreadPool::SetThreadCount(1);
	std::vector<int> order;
	const std::shared_ptr<ITaskGroup> handle = for_mt_background(0, 4, 1, [&order](int i) { order.push_back(i); });
	// The loop is already done and there is nothing to wait for, so callers must check the handle
	// for null before they pass it on.
	EXPECT_EQ(handle, nullptr);
	EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(ParallelLoopsTest, BackgroundLoopRunsEveryIndexOnceByTheTimeItsWaitReturns)
{
	ThreadPool::SetThreadCount(3);
	for (int round = 0; round < 20; ++round) {
		SCOPED_TRACE(round);
		std::vector<std::uint8_t> hits(5000, 0);
		std::shared_ptr<ITaskGroup> handle = for_mt_background(0, 5000, 1, [&hits](int i) { ++hits[i]; });
		ASSERT_NE(handle, nullptr);
		// The loop body holds a reference to hits and may still be running, so hits must be
		// neither read nor destroyed before this returns.
		ThreadPool::WaitForFinished(std::move(handle));
		EXPECT_EQ(std::count(hits.begin(), hits.end(), 1), 5000);
	}
}

TEST_F(ParallelLoopsTest, AsyncTasksRotateOverTheWorkersByTaskId)
{
	ThreadPool::SetThreadCount(5);
	// With 5 threads, ids 10, 11, 12 go to workers 3, 4, 1: 1 + id % 4. Each async worker
	// has a thread number of its own, past the normal workers': a task never shares the
	// per-thread slots of the loop a normal worker of the same index runs meanwhile.
	const std::int32_t firstId = ITaskGroup::lastId.load();
	std::vector<std::future<int>> futures;
	for (int k = 0; k < 6; ++k)
		futures.push_back(ThreadPool::SubmitAsync([] { return ThreadPool::GetThreadNum(); }));

	for (int k = 0; k < 6; ++k) {
		SCOPED_TRACE(k);
		// The time limit turns a task that never runs into a failure instead of a hang.
		ASSERT_EQ(futures[k].wait_for(std::chrono::seconds(30)), std::future_status::ready);
		// firstId was read before the first submission, so task k has the id firstId + k provided
		// nothing else creates task groups meanwhile. The unsigned cast keeps the remainder from
		// going negative: an id of -1 gives 3, where signed arithmetic would give -1 and thus
		// worker 0.
		const int worker = 1 + static_cast<int>(static_cast<std::uint32_t>(firstId + k) % 4);
		EXPECT_EQ(futures[k].get(), ThreadPool::AsyncThreadNum(worker));
	}
}

TEST_F(ParallelLoopsTest, AsyncTaskPassesArgumentsAndCarriesExceptionsToItsFuture)
{
	for (const int threads : {1, std::min(3, ThreadPool::GetMaxThreads())}) {
		SCOPED_TRACE(threads);
		ThreadPool::SetThreadCount(threads);
		std::future<int> sum = ThreadPool::SubmitAsync([](int a, int b) { return a + b; }, 40, 2);
		// The exception must not leave SubmitAsync, even with one thread where the task runs
		// inside the call; it is stored and comes out of get() below.
		std::future<void> failing = ThreadPool::SubmitAsync([] { throw std::invalid_argument("bad task"); });
		ASSERT_EQ(sum.wait_for(std::chrono::seconds(30)), std::future_status::ready);
		EXPECT_EQ(sum.get(), 42);
		EXPECT_THROW(failing.get(), std::invalid_argument);
	}
}

TEST_F(ParallelLoopsTest, AsyncTaskWithoutWorkersRunsAtOnceOnTheCaller)
{
	ThreadPool::SetThreadCount(1);
	const std::thread::id caller = std::this_thread::get_id();
	std::future<bool> onCaller = ThreadPool::SubmitAsync([caller] { return std::this_thread::get_id() == caller; });
	// A wait of zero seconds reports ready only if the task had finished before SubmitAsync
	// returned.
	ASSERT_EQ(onCaller.wait_for(std::chrono::seconds(0)), std::future_status::ready);
	EXPECT_TRUE(onCaller.get());
}

TEST_F(ParallelLoopsTest, ManyLoopsInFlightFromSeveralThreadsEachRunEveryIndexOnce)
{
	ThreadPool::SetThreadCount(ThreadPool::GetMaxThreads());
	// Far more loops than a call site's ring holds, from submitters that are
	// not pool threads, so late queue entries meet reused groups.
	constexpr int rounds = 600;
	std::atomic<int> wrong{0};
	const auto submitter = [&wrong] {
		// Local to the lambda, so the two submitters have a buffer each. It is reused every round,
		// so an index that ran after its loop had returned would disturb a later count.
		std::vector<std::uint8_t> hits(97);
		for (int round = 0; round < rounds; ++round) {
			std::fill(hits.begin(), hits.end(), 0);
			for_mt(0, 97, [&hits](int i) { ++hits[i]; });
			if (std::count(hits.begin(), hits.end(), 1) != 97)
				wrong.fetch_add(1);
		}
	};
	std::thread other(submitter);
	// The test's own thread submits at the same time as the other one, so loops from the same call
	// site overlap.
	submitter();
	other.join();
	EXPECT_EQ(wrong.load(), 0);
}

TEST_F(ParallelLoopsTest, NestedLoopInsideALoopBodyCompletes)
{
	ThreadPool::SetThreadCount(3);
	std::vector<std::atomic<int>> hits(16 * 16);
	std::atomic<int> leftSection{0};
	for_mt(0, 16, [&](int outer) {
		// Each pair has its own slot: outer 2 and inner 3 give 2 * 16 + 3 = 35.
		for_mt(0, 16, [&hits, outer](int inner) { hits[outer * 16 + inner]++; });
		// Asked after the inner loop has returned but still within the outer body, where the
		// parallel section must still be open.
		if (!ThreadPool::IsInMultiThreadedSection())
			leftSection.fetch_add(1);
	});
	for (std::size_t k = 0; k < hits.size(); ++k)
		ASSERT_EQ(hits[k].load(), 1) << "index " << k;
	EXPECT_EQ(leftSection.load(), 0) << "an inner loop must not end the outer parallel section";
	EXPECT_FALSE(ThreadPool::IsInMultiThreadedSection());
}

TEST_F(ParallelLoopsTest, NonPositiveStepVisitsNothing)
{
	// A step of 0 would never reach the end and -1 would move away from it, so both the serial and
	// the threaded path have to refuse them before calling the body.
	for (const int threads : {1, std::min(2, ThreadPool::GetMaxThreads())}) {
		SCOPED_TRACE(threads);
		ThreadPool::SetThreadCount(threads);
		std::atomic<int> calls{0};
		for_mt(0, 10, 0, [&calls](int) { calls.fetch_add(1); });
		for_mt(0, 10, -1, [&calls](int) { calls.fetch_add(1); });
		// The handle is null here even with a worker available, as no work was started.
		EXPECT_EQ(for_mt_background(0, 10, 0, [&calls](int) { calls.fetch_add(1); }), nullptr);
		EXPECT_EQ(calls.load(), 0);
	}
}

TEST_F(ParallelLoopsTest, MixedWorkFromSeveralThreadsAllCompletes)
{
	ThreadPool::SetThreadCount(ThreadPool::GetMaxThreads());
	std::atomic<int> wrong{0};
	const auto submitter = [&wrong](int seed) {
		for (int round = 0; round < 100; ++round) {
			std::vector<std::uint8_t> loop(200, 0), background(300, 0);
			std::shared_ptr<ITaskGroup> handle =
			    for_mt_background(0, 300, 1, [&background](int i) { ++background[i]; });
			// The result is unique to its submission, as round stays below 100: seed 2 in round 7
			// gives 2007. A future that received another task's result would be noticed.
			std::future<int> async = ThreadPool::SubmitAsync([seed, round] { return seed * 1000 + round; });
			for_mt(0, 200, [&loop](int i) { ++loop[i]; });
			// The handle is null when the pool has no workers. Otherwise the wait must come before
			// the end of the round, which destroys the buffer that the background loop writes to.
			if (handle != nullptr)
				ThreadPool::WaitForFinished(std::move(handle));
			if (std::count(loop.begin(), loop.end(), 1) != 200 ||
			    std::count(background.begin(), background.end(), 1) != 300)
				wrong.fetch_add(1);
			// get() is called only when the future is ready, since the || stops at the first true
			// operand; a stuck task is counted as wrong and get() does not block on it.
			if (async.wait_for(std::chrono::seconds(30)) != std::future_status::ready ||
			    async.get() != seed * 1000 + round)
				wrong.fetch_add(1);
		}
	};
	std::thread first(submitter, 1);
	std::thread second(submitter, 2);
	submitter(3);
	first.join();
	second.join();
	EXPECT_EQ(wrong.load(), 0);
}
