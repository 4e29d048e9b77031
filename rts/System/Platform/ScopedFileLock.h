// A POSIX record lock over a whole open file, held for the lifetime of the
// object; the settings file is shared between engine and lobby processes this
// way. The caller owns the descriptor. Record locks belong to the process, so
// this coordinates processes, not threads. Unsynced.
#pragma once

class ScopedFileLock {
public:
	/// Blocks until the lock is granted: exclusive (write) or shared (read). A failure (bad
	/// descriptor, no locks available) is logged and leaves the object unlocked.
	ScopedFileLock(int fd, bool exclusive);
	~ScopedFileLock();

	ScopedFileLock(const ScopedFileLock&) = delete;
	ScopedFileLock& operator=(const ScopedFileLock&) = delete;

	[[nodiscard]] bool IsLocked() const { return locked; }

private:
	int filedes;
	bool locked = false;
};
