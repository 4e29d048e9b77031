// The open of outside files that never waits: FileSystem::OpenRegularFile and its
// stdio form. Apart from the rest of FileSystem because the log's file sink, below
// the system services, opens its file so too. Any thread. Unsynced.
#include "System/FileSystem/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {
/// The open(2) flags of an fopen mode; -1 for a mode fopen would refuse.
int FlagsOfStreamMode(const char* mode)
{
	int flags = 0;
	switch (mode[0]) {
	case 'r':
		flags = O_RDONLY;
		break;
	case 'w':
		flags = O_WRONLY | O_CREAT | O_TRUNC;
		break;
	case 'a':
		flags = O_WRONLY | O_CREAT | O_APPEND;
		break;
	default:
		return -1;
	}
	for (const char* c = mode + 1; *c != '\0'; ++c) {
		if (*c == '+')
			flags = (flags & ~(O_RDONLY | O_WRONLY)) | O_RDWR;
		else if (*c == 'x')
			flags |= O_EXCL;
	}
	return flags;
}
} // namespace

namespace FileSystem {

int OpenRegularFile(const std::string& path, int flags, mode_t mode)
{
	// Checked before the open too: a truncating or creating open must not reach a device.
	struct stat info {};
	if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
		errno = EINVAL;
		return -1;
	}
	// The name may be swapped between the check and the open, so what was opened is checked again.
	const int fd = open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, mode);
	if (fd < 0)
		return -1;
	if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
		close(fd);
		errno = EINVAL;
		return -1;
	}
	// Regular files never block; the flag is cleared for plain semantics all the same.
	fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
	return fd;
}

std::FILE* OpenRegularFileStream(const std::string& path, const char* mode)
{
	const int flags = FlagsOfStreamMode(mode);
	if (flags < 0) {
		errno = EINVAL;
		return nullptr;
	}
	const int fd = OpenRegularFile(path, flags);
	if (fd < 0)
		return nullptr;
	std::FILE* stream = fdopen(fd, mode);
	if (stream == nullptr)
		close(fd);
	return stream;
}
} // namespace FileSystem
