/*
 * Counts each waiter around its condition-variable sleep, so notify_all decides from the atomic
 * alone, without taking the mutex.
 */
#include "System/Threading/ThreadSignal.h"

#include <algorithm>
#include <chrono>

void mac_signal::wait()
{
	waiterCount.fetch_add(1);
	{
		std::unique_lock lock(mutex);
		cond.wait(lock);
	}
	waiterCount.fetch_sub(1);
}

void mac_signal::wait_for(std::int64_t waitNs)
{
	waiterCount.fetch_add(1);
	{
		std::unique_lock lock(mutex);
		cond.wait_for(lock, std::chrono::nanoseconds(waitNs));
	}
	waiterCount.fetch_sub(1);
}

void mac_signal::notify_all(int minWaiters)
{
	// A minWaiters of 0 still needs one waiter; with 3, a count of 2 wakes nobody.
	if (waiterCount.load() < std::max(minWaiters, 1))
		return;

	cond.notify_all();
}
