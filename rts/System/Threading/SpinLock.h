// A test-and-test-and-set spin lock for sections that only move a pointer or
// run one short update, such as the client link's. Any thread; not recursive.
// Satisfies Lockable, so std::scoped_lock works with it. Unsynced.
#pragma once

#include <atomic>
#include <cstdint>

namespace Threading {
class SpinLock {
public:
	void lock()
	{
		while (flag.exchange(1, std::memory_order_acquire) != 0) {
			// Spinning on plain loads keeps the cache line shared until the holder lets go.
			while (flag.load(std::memory_order_relaxed) != 0)
				__builtin_ia32_pause();
		}
	}
	bool try_lock() { return flag.exchange(1, std::memory_order_acquire) == 0; }
	void unlock() { flag.store(0, std::memory_order_release); }

private:
	std::atomic<uint8_t> flag{0};
};
} // namespace Threading
