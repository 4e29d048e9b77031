#include "System/Threading/ThreadSignal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

TEST(ThreadSignal, NotifyWakesEverySleeperOnceEnoughSleep)
{
	mac_signal signal;
	std::atomic<int> woken{0};
	std::vector<std::thread> sleepers;
	for (int k = 0; k < 3; ++k)
		sleepers.emplace_back([&] {
			signal.wait();
			woken.fetch_add(1);
		});

	// A sleeper counted but not yet waiting misses a notification; repeat until all are out.
	while (woken.load() < 3) {
		if (signal.NumWaiters() == 3 - woken.load())
			signal.notify_all(3 - woken.load());
		std::this_thread::yield();
	}
	for (std::thread& t : sleepers)
		t.join();
	EXPECT_EQ(signal.NumWaiters(), 0);
}

TEST(ThreadSignal, TimedWaitReturnsWithoutNotification)
{
	mac_signal signal;
	signal.wait_for(1000000);
	signal.notify_all(0);
	EXPECT_EQ(signal.NumWaiters(), 0) << "a notification with nobody asleep is dropped";
}

TEST(ThreadSignal, WaitUnlessDoneNeverSleepsThroughTheChangeItWaitsFor)
{
	mac_signal signal;
	// Already done: an hour's wait returns at once.
	signal.wait_for_unless(3600LL * 1000000000LL, [] { return true; });

	// Changes made at every moment of a sleeper's way into its wait: each is seen, or
	// its notification wakes the sleeper; none waits out its hour.
	for (int round = 0; round < 2000; ++round) {
		std::atomic<bool> done{false};
		std::thread changer([&] {
			done.store(true);
			signal.notify_done();
		});
		while (!done.load())
			signal.wait_for_unless(3600LL * 1000000000LL, [&] { return done.load(); });
		changer.join();
	}
	EXPECT_EQ(signal.NumWaiters(), 0);
}
