/*
 * Wraps an eventfd counter that Notify raises and Wait polls beside an optional socket. Notices
 * add up in the counter, so one read clears however many came before.
 */
#include "Net/Transport/WakeSignal.h"

#include "Net/Transport/NetExceptions.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

namespace netcode {
CWakeSignal::CWakeSignal() : fd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
	if (fd < 0)
		throw network_error(std::string("no wake signal for the server thread: ") + std::strerror(errno));
}

CWakeSignal::~CWakeSignal()
{
	// The descriptor is valid here: a constructor that throws runs no destructor.
	close(fd);
}

void CWakeSignal::Notify()
{
	const uint64_t one = 1;
	// A full counter already wakes the waiter; nothing else can go wrong here.
	(void)!write(fd, &one, sizeof(one));
}

bool CWakeSignal::Wait(int socketFd, int ms)
{
	pollfd fds[2] = {{fd, POLLIN, 0}, {socketFd, POLLIN, 0}};
	const nfds_t count = (socketFd >= 0) ? 2 : 1;
	// A timeout and a failed poll, an interrupted one included, both give false.
	if (::poll(fds, count, ms) <= 0)
		return false;
	if ((fds[0].revents & POLLIN) != 0) {
		uint64_t notices = 0;
		(void)!read(fd, &notices, sizeof(notices));
	}
	return count == 2 && (fds[1].revents & POLLIN) != 0;
}
} // namespace netcode
