#include "System/Platform/ScopedFileLock.h"
#include "System/Log/ILog.h"
#include "System/Platform/Misc.h"

#include <fcntl.h>

#include <cerrno>

namespace {
/// F_SETLKW over the whole file; a signal arriving while it waits is not a failure, so it waits again.
int SetWholeFileLock(int fd, short type)
{
	struct flock lock {};
	lock.l_type = type;
	lock.l_whence = SEEK_SET;
	lock.l_start = 0;
	lock.l_len = 0;

	int result = 0;
	do {
		result = fcntl(fd, F_SETLKW, &lock);
	} while (result == -1 && errno == EINTR);
	return result;
}
} // namespace

ScopedFileLock::ScopedFileLock(int fd, bool exclusive) : filedes(fd)
{
	if (SetWholeFileLock(filedes, exclusive ? F_WRLCK : F_RDLCK) == 0) {
		locked = true;
		return;
	}
	LOG_L(L_WARNING, "[%s] could not lock file descriptor %d: %s", "ScopedFileLock", filedes,
	      Platform::GetLastErrorAsString().c_str());
}

ScopedFileLock::~ScopedFileLock()
{
	if (!locked)
		return;
	if (SetWholeFileLock(filedes, F_UNLCK) != 0) {
		LOG_L(L_WARNING, "[%s] could not unlock file descriptor %d: %s", "~ScopedFileLock", filedes,
		      Platform::GetLastErrorAsString().c_str());
	}
}
