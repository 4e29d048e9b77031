// The thread pool's wake-up signal: a condition variable that counts its
// sleepers so that notifiers can skip the call when nobody sleeps. Owned by
// the pool; any thread may wait or notify. Unsynced.
#pragma once

#include <atomic>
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

	int NumWaiters() const { return waiterCount.load(); }

private:
	std::mutex mutex;
	std::condition_variable cond;
	std::atomic<std::int32_t> waiterCount{0};
};
