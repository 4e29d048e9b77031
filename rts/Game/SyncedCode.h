// The synced-code marker for a scope: raised on entry, lowered on exit, also
// when the scope throws. The main thread and a pre-game task (or the load
// thread) may hold it at once, so the counter is only ever changed atomically.
// Any thread. Unsynced itself; marks synced work.
#pragma once

#include "System/Sync/SyncChecker.h"

#include <atomic>
#include <cstdint>

class ScopedSyncedCode {
public:
	ScopedSyncedCode() { Depth().fetch_add(1, std::memory_order_relaxed); }
	~ScopedSyncedCode() { Depth().fetch_sub(1, std::memory_order_relaxed); }
	ScopedSyncedCode(const ScopedSyncedCode&) = delete;
	ScopedSyncedCode& operator=(const ScopedSyncedCode&) = delete;

	/// The marker's depth now.
	static int32_t Get() { return Depth().load(std::memory_order_relaxed); }

private:
	static std::atomic_ref<int32_t> Depth() { return std::atomic_ref<int32_t>(CSyncChecker::inSyncedCode); }
};
