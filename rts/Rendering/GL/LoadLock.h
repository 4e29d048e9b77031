// The load lock: moves the single GL context to the thread that holds it, so a
// loading thread may upload while the main thread draws the load screen. Until
// the GL context layer exists it is a plain recursive lock that switches
// nothing. Any thread; unsynced.
#pragma once

#include "System/Threading/WrappedSync.h"

#include <mutex>

class CLoadLock {
public:
	using ScopedLock = std::unique_lock<tarnel::mutex_wrapper_concept>;

	[[nodiscard]] static ScopedLock GetScopedLock() { return ScopedLock(*loadLockImpl.GetActiveMutex()); }

	static inline tarnel::WrappedSync<std::recursive_mutex> loadLockImpl;
};
