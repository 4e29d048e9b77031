// The thread pool's wake-up signal: a condition variable that counts its
// sleepers so that notifiers can skip the call when nobody sleeps. Owned by
// the pool; any thread may wait or notify. Unsynced.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class mac_signal {
public:
	/// Sleeps until notified; a spurious wake-up returns too.
	void wait();
	/// As wait, but returns at the latest after waitNs nanoseconds.
	void wait_for(std::int64_t waitNs);
	/// Wakes every sleeper, but only when at least max(minWaiters, 1) threads sleep.
	/// A notification that finds too few sleepers is dropped: every wait is bounded.
	void notify_all(int minWaiters);

	/// As wait_for, but never sleeps once done() answers true: the answer is read after
	/// this thread counts as a sleeper, under the lock. Paired with notify_done, a change
	/// that makes done() true and is followed by notify_done is never slept through.
	template <typename Done> void wait_for_unless(std::int64_t waitNs, Done&& done)
	{
		std::unique_lock lock(mutex);
		waiterCount.fetch_add(1);
		if (!done())
			cond.wait_for(lock, std::chrono::nanoseconds(waitNs));
		waiterCount.fetch_sub(1);
	}
	/// Wakes every sleeper of wait_for_unless; costs one atomic read when nobody sleeps.
	/// Call it after the change that makes their done() true.
	void notify_done()
	{
		// A read-modify-write, not a load: it reads the latest count, and a sleeper's later
		// increment reads from it, which orders the caller's change before that sleeper's done().
		if (waiterCount.fetch_add(0) == 0)
			return;
		// Taking the lock waits out a sleeper between its done() and its sleep.
		{ std::lock_guard lock(mutex); }
		cond.notify_all();
	}

	int NumWaiters() const { return waiterCount.load(); }

private:
	std::mutex mutex;
	std::condition_variable cond;
	std::atomic<std::int32_t> waiterCount{0};
};
