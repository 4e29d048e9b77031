// The one lock of all shared model state (the loader's cache and states, the
// geometry buffers' CPU copies, the transform storage). Recursive while models
// may load on several threads; switched to a no-op form by the game-load owner
// once all models are preloaded. Any thread; not synced.
#pragma once

#include "System/Threading/WrappedSync.h"

#include <mutex>

class CModelsLock {
public:
	using LockType = tarnel::WrappedSync<std::recursive_mutex>;
	using ScopedLock = std::unique_lock<tarnel::mutex_wrapper_concept>;

	/// Locks the form active now and releases that same form when it ends, even
	/// when the active form changes meanwhile.
	[[nodiscard]] static ScopedLock GetScopedLock() { return ScopedLock(*lock.GetActiveMutex()); }

	static LockType lock;
};
