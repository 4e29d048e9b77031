// The I/O workers of an HTTP run: order per worker, callbacks on the driving
// thread, back-pressure of a full queue.
#include "Downloader/IOThreadPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <latch>
#include <mutex>
#include <thread>
#include <vector>

namespace {
// Limit for a result that should arrive at once: a worker that hangs then fails the expectation
// instead of blocking the test there without end.
constexpr auto BoundedWait = std::chrono::seconds(20);

/// Holds a worker until released.
struct SGate {
	// Counted down by the worker, so a test that waits for it knows the task has begun and no
	// longer sits in the queue.
	std::latch started{1};
	std::latch released{1};
	// The task captures this, so the gate must outlive its run. Both latches start at 1, so a gate
	// serves one submit.
	IOThreadPool::Task Task()
	{
		return [this]() -> std::optional<IOThreadPool::Callback> {
			started.count_down();
			released.wait();
			return std::nullopt;
		};
	}
};
} // namespace

TEST(IOThreadPool, OneWorkerRunsEverythingInOrderAndCallbacksOnTheCaller)
{
	IOThreadPool pool(1, 1000);
	// No lock is needed: the single worker fills this vector, and the test reads it only after
	// finish() has returned.
	std::vector<int> ran;
	std::vector<int> called;
	std::vector<std::thread::id> callbackThreads;
	for (int i = 0; i < 200; ++i) {
		const IOThreadPool::Handle handle = pool.getHandle();
		EXPECT_EQ(handle.worker, 0u);
		handle.submit([&, i]() -> std::optional<IOThreadPool::Callback> {
			ran.push_back(i);
			if (i % 3 != 0)
				return std::nullopt;
			return [&, i] {
				called.push_back(i);
				callbackThreads.push_back(std::this_thread::get_id());
			};
		});
	}
	pool.finish();
	ASSERT_EQ(ran.size(), 200u);
	for (int i = 0; i < 200; ++i)
		EXPECT_EQ(ran[i], i);
	// Every third task returns a callback: 0, 3, ... 198 makes 67 of the 200.
	EXPECT_EQ(called.size(), 67u);
	for (const std::thread::id id : callbackThreads)
		EXPECT_EQ(id, std::this_thread::get_id());
}

TEST(IOThreadPool, PullResultsTakesOnlyWhatIsThere)
{
	IOThreadPool pool(2, 10);
	pool.pullResults(); // nothing queued: returns at once
	SGate gate;
	std::atomic<int> callbacks{0};
	// A handle built by hand pins both tasks to worker 0, so the second has to wait behind the
	// gate.
	const IOThreadPool::Handle held{&pool, 0};
	held.submit(gate.Task());
	held.submit([&]() -> std::optional<IOThreadPool::Callback> { return [&] { ++callbacks; }; });
	gate.started.wait();
	pool.pullResults();
	EXPECT_EQ(callbacks, 0) << "the callback's task has not run";
	gate.released.count_down();
	pool.finish();
	EXPECT_EQ(callbacks, 1);
}

TEST(IOThreadPool, AFullQueueBlocksOnlyItsOwnWorker)
{
	IOThreadPool pool(2, 1000);
	SGate gate;
	const IOThreadPool::Handle first{&pool, 0};
	const IOThreadPool::Handle second{&pool, 1};
	first.submit(gate.Task());
	// The gate's task must have left the queue before it is filled. Otherwise it could still take
	// one of the 1000 places, and the last submit below would block this thread before it reaches
	// the release.
	gate.started.wait();
	std::atomic<int> ran{0};
	const auto count = [&]() -> std::optional<IOThreadPool::Callback> {
		++ran;
		return std::nullopt;
	};
	for (int i = 0; i < 1000; ++i)
		first.submit(count);

	std::promise<void> otherDone;
	second.submit([&]() -> std::optional<IOThreadPool::Callback> {
		otherDone.set_value();
		return std::nullopt;
	});
	EXPECT_EQ(otherDone.get_future().wait_for(BoundedWait), std::future_status::ready)
	    << "the other worker is not held up";

	std::mutex mutex;
	std::condition_variable changed;
	std::vector<std::string> order;
	std::thread submitter([&] {
		first.submit(count);
		const std::scoped_lock lock(mutex);
		order.push_back("submitted");
		changed.notify_all();
	});
	{
		// A bounded queue cannot let the submit return before the worker takes a task, however
		// long this waits; an unbounded one would let it return at once.
		std::unique_lock lock(mutex);
		EXPECT_FALSE(changed.wait_for(lock, std::chrono::milliseconds(100), [&] { return !order.empty(); }));
		// Recorded under the same lock as the failed wait, so the submitter cannot slip its own
		// entry in between.
		order.push_back("released");
	}
	gate.released.count_down();
	submitter.join();
	pool.finish();
	EXPECT_EQ(order, (std::vector<std::string>{"released", "submitted"}));
	EXPECT_EQ(ran, 1001);
}

TEST(IOThreadPool, DestroyingFinishesFirst)
{
	// Both counters are declared before the pool's scope because tasks and callbacks may still run
	// while the pool is being destroyed.
	std::atomic<int> ran{0};
	std::atomic<int> called{0};
	{
		IOThreadPool pool(4, 8);
		for (int i = 0; i < 100; ++i) {
			pool.getHandle().submit([&]() -> std::optional<IOThreadPool::Callback> {
				++ran;
				return [&] { ++called; };
			});
		}
	}
	EXPECT_EQ(ran, 100);
	EXPECT_EQ(called, 100);
}
