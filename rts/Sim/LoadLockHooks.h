// The lock that work which may touch the GL context takes while the game loads
// (the model loader's uploads, Lua entry files that may create GL objects). It
// belongs to drawing, which carries the single GL context to the thread that
// holds it (Rendering/GL/LoadLock.h); the program shell installs it while the
// program starts (Game/LoadLockHooks.cpp). Until then, and in programs without
// the shell, a plain recursive lock serves. Any thread; unsynced.
#pragma once

#include "System/InstalledHooks.h"
#include "System/Threading/WrappedSync.h"

#include <mutex>

namespace load_lock_detail {
inline tarnel::mutex_wrapper_concept* PlainLock()
{
	static tarnel::mutex_wrapper<std::recursive_mutex> lock;
	return &lock;
}
} // namespace load_lock_detail

struct SLoadLockHooks {
	/// The form of the lock active now; a scoped lock keeps it, so it releases that one.
	tarnel::mutex_wrapper_concept* (*activeMutex)() = load_lock_detail::PlainLock;
};

using ScopedLoadLock = std::unique_lock<tarnel::mutex_wrapper_concept>;

/// Holds the load lock until the result goes.
[[nodiscard]] inline ScopedLoadLock TakeLoadLock()
{
	return ScopedLoadLock(*InstalledHooks<SLoadLockHooks>().activeMutex());
}
