// The load lock: carries the single GL context to the thread that holds it, so a
// loading thread may upload while the main thread draws the load screen. It sits
// under every layer that loads (the model loader, the synced Lua handles, the map's
// drawing) so each takes this one lock itself; it moves the context only through
// what the window side installs, and without that (the headless program, the
// simulation's tests) the threaded form is a plain recursive lock.
// The load screen turns the moves on for a threaded load and off again once the
// load thread was joined; outside a threaded load the context stays where it is.
// Any thread; unsynced.
#pragma once

#include "System/Threading/WrappedSync.h"

#include <atomic>
#include <mutex>
#include <thread>

/// How the context moves between threads: plain function pointers, installed once
/// by the window side before any thread takes the lock.
struct SLoadLockContextHooks {
	/// Makes the context current on the calling thread (release false) or gives it
	/// up there (release true); false when the graphics driver refused.
	bool (*makeCurrent)(bool release) = [](bool) { return true; };
	/// Re-applies what a context that arrived on a thread needs (multisampling).
	void (*contextArrived)() = [] {};
};

/// The threaded form: recursive; the first lock on a thread brings the context to
/// it, the last unlock gives it up. Only one thread holds the mutex at a time, so
/// the depth is that thread's.
class CLoadLockMtx {
public:
	void lock()
	{
		mutex.lock();
		Entered();
	}
	bool try_lock()
	{
		if (!mutex.try_lock())
			return false;
		Entered();
		return true;
	}
	void unlock()
	{
		if (--depth == 0) {
			owner.store(std::thread::id(), std::memory_order_release);
			if (movesContext.load(std::memory_order_relaxed))
				hooks.makeCurrent(true);
		}
		mutex.unlock();
	}
	/// Whether the calling thread holds the lock. Any thread: only the holder stores its
	/// own id, so no other thread can read that id back while it does not hold the lock.
	bool HeldByThisThread() const { return owner.load(std::memory_order_acquire) == std::this_thread::get_id(); }

	static void InstallContextHooks(const SLoadLockContextHooks& installed) { hooks = installed; }
	static void ResetContextHooks() { hooks = SLoadLockContextHooks{}; }
	static const SLoadLockContextHooks& ContextHooks() { return hooks; }

	/// Turned on by the load screen while a threaded load runs (no thread holds the
	/// lock then); turning it on gives the context up on the calling thread, so the
	/// first thread to lock can take it. False when the context could not be given up.
	static bool SetMovesContext(bool moves)
	{
		movesContext.store(moves, std::memory_order_relaxed);
		return !moves || hooks.makeCurrent(true);
	}
	static bool MovesContext() { return movesContext.load(std::memory_order_relaxed); }

private:
	void Entered()
	{
		if (depth++ == 0) {
			owner.store(std::this_thread::get_id(), std::memory_order_release);
			TakeContext();
		}
	}
	static void TakeContext()
	{
		if (!movesContext.load(std::memory_order_relaxed))
			return;
		hooks.makeCurrent(false);
		hooks.contextArrived();
	}

	std::recursive_mutex mutex;
	int depth = 0;
	std::atomic<std::thread::id> owner{};
	static inline constinit SLoadLockContextHooks hooks{};
	static inline constinit std::atomic<bool> movesContext{false};
};

class CLoadLock {
public:
	using ScopedLock = std::unique_lock<tarnel::mutex_wrapper_concept>;

	[[nodiscard]] static ScopedLock GetScopedLock() { return ScopedLock(*loadLockImpl.GetActiveMutex()); }
	/// Whether the real lock is in force (a threaded load) and the calling thread holds it.
	static bool HeldByThisThread()
	{
		return loadLockImpl.GetActive() != loadLockImpl.NoopIndex && loadLockImpl.Real().HeldByThisThread();
	}

	static inline tarnel::WrappedSync<CLoadLockMtx> loadLockImpl;
};
