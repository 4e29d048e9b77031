/*
 * Wraps the system socket calls for non-blocking descriptors with timeouts. Each transfer tries
 * the call first and, only if it would block, waits in socket_waitfd and tries again. Results are
 * IoDone, another Io code or a positive system or resolver error, which the strerror functions
 * turn into text. Descriptors are counted in `ownedHolders` under a mutex, since several socket
 * objects may share one and the last to be destroyed closes it.
 */
#include "lib/luasocket/src/Socket.h"

#include "lib/luasocket/src/Timeout.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <map>
#include <mutex>

namespace {
/// Descriptors the library created and has not closed, with the number of
/// socket objects holding each. An entry may have no holder: setfd can leave
/// a descriptor behind, which stays open and may be taken up again.
std::mutex ownedMutex;
std::map<t_socket, int> ownedHolders;

void Own(t_socket fd)
{
	const std::scoped_lock lock(ownedMutex);
	// Set to 1, not incremented: a descriptor fresh from the system has exactly one holder.
	ownedHolders[fd] = 1;
}

/// True when the caller held the last hold and must close the descriptor.
bool Release(t_socket fd)
{
	const std::scoped_lock lock(ownedMutex);
	const auto it = ownedHolders.find(fd);
	// A descriptor that is not in the map is never closed from here.
	if (it == ownedHolders.end())
		return false;
	if (--it->second > 0)
		return false;
	// Forgotten before it is closed: once closed, the number may come back for anything.
	ownedHolders.erase(it);
	return true;
}

short PollEvents(int sw)
{
	return static_cast<short>(((sw & WaitRead) != 0 ? POLLIN : 0) | ((sw & WaitWrite) != 0 ? POLLOUT : 0));
}

constexpr size_t MaxHostBufferBytes = 1 << 20;

void FillHostEntry(const hostent& he, SHostEntry& out)
{
	out.name = (he.h_name != nullptr) ? he.h_name : "";
	out.aliases.clear();
	for (char** alias = he.h_aliases; alias != nullptr && *alias != nullptr; alias++)
		out.aliases.emplace_back(*alias);
	out.addresses.clear();
	// Leaving the addresses empty makes LookupHost report NO_DATA. Each address is copied with
	// memcpy because the list holds plain char pointers with no promised alignment.
	if (he.h_addrtype != AF_INET || he.h_length != sizeof(in_addr))
		return;
	for (char** addr = he.h_addr_list; addr != nullptr && *addr != nullptr; addr++) {
		in_addr a;
		std::memcpy(&a, *addr, sizeof(a));
		out.addresses.push_back(a);
	}
}

/// Runs one reentrant lookup, growing its scratch buffer as asked.
template <typename Lookup> int LookupHost(SHostEntry& out, Lookup lookup)
{
	std::vector<char> scratch(1024);
	for (;;) {
		hostent he;
		hostent* result = nullptr;
		int hostErr = 0;
		errno = 0;
		const int rc = lookup(he, scratch, &result, &hostErr);
		// The buffer doubles from 1024 bytes up to 1048576; if that is still too small, the lookup
		// ends with an error instead of looping on.
		if (rc == ERANGE && scratch.size() < MaxHostBufferBytes) {
			scratch.resize(scratch.size() * 2);
			continue;
		}
		// `result` points into `scratch`, so everything is copied out before the buffer goes away.
		if (result != nullptr) {
			FillHostEntry(*result, out);
			// A name without an IPv4 address is as good as unknown to an IPv4 library.
			return out.addresses.empty() ? NO_DATA : IoDone;
		}
		// NETDB_INTERNAL (-1) means "see errno"; it must not read as a timeout.
		if (hostErr > 0)
			return hostErr;
		if (rc > 0)
			return rc;
		if (errno > 0)
			return errno;
		return IoUnknown;
	}
}
} // namespace

bool socket_open()
{
	// Applies to the whole process: writing to a connection the peer has closed then fails with
	// EPIPE instead of ending the process.
	return std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
}

int socket_create(t_socket* ps, int domain, int type, int protocol)
{
	*ps = socket(domain, type | SOCK_NONBLOCK | SOCK_CLOEXEC, protocol);
	if (*ps == SocketInvalid)
		return errno;
	Own(*ps);
	return IoDone;
}

void socket_destroy(t_socket* ps)
{
	if (*ps == SocketInvalid)
		return;
	// If A holds descriptor 5 and B takes it with socket_setfd, the count is 2: destroying A
	// leaves it open, destroying B closes it.
	if (Release(*ps)) {
		socket_setblocking(ps);
		close(*ps);
	}
	*ps = SocketInvalid;
}

bool socket_setfd(t_socket* ps, t_socket fd)
{
	const std::scoped_lock lock(ownedMutex);
	// The new hold is taken before the old one is dropped, so setting the same descriptor again
	// leaves its count unchanged. An unknown descriptor returns early with `*ps` untouched.
	if (fd != SocketInvalid) {
		const auto it = ownedHolders.find(fd);
		if (it == ownedHolders.end())
			return false;
		it->second++;
	}
	if (*ps != SocketInvalid) {
		// The old descriptor stays open, as it always did; only the hold goes.
		if (const auto it = ownedHolders.find(*ps); it != ownedHolders.end() && it->second > 0)
			it->second--;
	}
	*ps = fd;
	return true;
}

int socket_bind(t_socket* ps, const sockaddr* addr, socklen_t len)
{
	int err = IoDone;
	socket_setblocking(ps);
	// errno is saved at once, because the fcntl calls in socket_setnonblocking may overwrite it.
	if (bind(*ps, addr, len) < 0)
		err = errno;
	socket_setnonblocking(ps);
	return err;
}

int socket_listen(t_socket* ps, int backlog)
{
	int err = IoDone;
	socket_setblocking(ps);
	if (listen(*ps, backlog) < 0)
		err = errno;
	socket_setnonblocking(ps);
	return err;
}

void socket_shutdown(t_socket* ps, int how)
{
	socket_setblocking(ps);
	shutdown(*ps, how);
	socket_setnonblocking(ps);
}

int socket_connect(t_socket* ps, const sockaddr* addr, socklen_t len, t_timeout_* tm)
{
	if (*ps == SocketInvalid)
		return IoClosed;
	int err;
	do {
		if (connect(*ps, addr, len) == 0)
			return IoDone;
	} while ((err = errno) == EINTR);
	if (err != EINPROGRESS && err != EAGAIN)
		return err;
	// The connect goes on in the background; the caller only learns that it has not finished yet.
	if (timeout_iszero(tm))
		return IoTimeout;
	// IoDone here means writable only, which is success. IoClosed covers readable, error and
	// hang-up, which needs the probe below: a refused connection ends there with ECONNREFUSED.
	err = socket_waitfd(ps, WaitConnect, tm);
	if (err != IoClosed)
		return err;
	// Readable after a connect: a zero-byte receive tells success from failure.
	char probe;
	// Calls recv directly, since socket_recv would report the zero-byte success as IoClosed.
	if (recv(*ps, &probe, 0, 0) == 0)
		return IoDone;
	return errno;
}

int socket_accept(t_socket* ps, t_socket* pa, sockaddr* addr, socklen_t* len, t_timeout_* tm)
{
	if (*ps == SocketInvalid)
		return IoClosed;
	sockaddr_storage unused;
	socklen_t unusedLen = sizeof(unused);
	if (addr == nullptr) {
		addr = reinterpret_cast<sockaddr*>(&unused);
		len = &unusedLen;
	}
	for (;;) {
		const t_socket fd = accept4(*ps, addr, len, SOCK_NONBLOCK | SOCK_CLOEXEC);
		if (fd != SocketInvalid) {
			Own(fd);
			*pa = fd;
			return IoDone;
		}
		const int err = errno;
		if (err == EINTR)
			continue;
		// ECONNABORTED means a client gave up before it was accepted, so the wait goes on for the
		// next one.
		if (err != EAGAIN && err != ECONNABORTED)
			return err;
		if (const int waited = socket_waitfd(ps, WaitRead, tm); waited != IoDone)
			return waited;
	}
}

int socket_send(t_socket* ps, const char* data, size_t count, size_t* outSent, t_timeout_* tm)
{
	// Without an address, sendto is send on a connected socket.
	return socket_sendto(ps, data, count, outSent, nullptr, 0, tm);
}

int socket_sendto(t_socket* ps, const char* data, size_t count, size_t* outSent, const sockaddr* addr, socklen_t len,
                  t_timeout_* tm)
{
	*outSent = 0;
	if (*ps == SocketInvalid)
		return IoClosed;
	for (;;) {
		// May take fewer bytes than asked; `outSent` tells the caller where to resume.
		const ssize_t put = sendto(*ps, data, count, MSG_NOSIGNAL, addr, len);
		if (put > 0) {
			*outSent = static_cast<size_t>(put);
			return IoDone;
		}
		const int err = errno;
		if (put == 0 || err == EPIPE)
			return IoClosed;
		if (err == EINTR)
			continue;
		if (err != EAGAIN)
			return err;
		if (const int waited = socket_waitfd(ps, WaitWrite, tm); waited != IoDone)
			return waited;
	}
}

int socket_recv(t_socket* ps, char* data, size_t count, size_t* outGot, t_timeout_* tm)
{
	return socket_recvfrom(ps, data, count, outGot, nullptr, nullptr, tm);
}

int socket_recvfrom(t_socket* ps, char* data, size_t count, size_t* outGot, sockaddr* addr, socklen_t* len,
                    t_timeout_* tm)
{
	*outGot = 0;
	if (*ps == SocketInvalid)
		return IoClosed;
	for (;;) {
		const ssize_t taken = recvfrom(*ps, data, count, 0, addr, len);
		if (taken > 0) {
			*outGot = static_cast<size_t>(taken);
			return IoDone;
		}
		const int err = errno;
		if (taken == 0)
			return IoClosed;
		if (err == EINTR)
			continue;
		if (err != EAGAIN)
			return err;
		if (const int waited = socket_waitfd(ps, WaitRead, tm); waited != IoDone)
			return waited;
	}
}

void socket_setblocking(t_socket* ps)
{
	// The current flags are read first so that only O_NONBLOCK changes; if the read fails, nothing
	// is written.
	const int flags = fcntl(*ps, F_GETFL, 0);
	if (flags >= 0)
		fcntl(*ps, F_SETFL, flags & ~O_NONBLOCK);
}

void socket_setnonblocking(t_socket* ps)
{
	const int flags = fcntl(*ps, F_GETFL, 0);
	if (flags >= 0)
		fcntl(*ps, F_SETFL, flags | O_NONBLOCK);
}

int socket_waitfd(t_socket* ps, int sw, t_timeout_* tm)
{
	if (timeout_iszero(tm))
		return IoTimeout;
	// poll, not select: a descriptor past the select set size must not write outside a set.
	pollfd pfd{*ps, PollEvents(sw), 0};
	int ret;
	do {
		ret = poll(&pfd, 1, timeout_getretrymillis(tm));
	} while (ret == -1 && errno == EINTR);
	if (ret == -1)
		return errno;
	if (ret == 0)
		return IoTimeout;
	if ((pfd.revents & POLLNVAL) != 0)
		return EBADF;
	// Only a connect treats these as special. For other waits an error or hang-up counts as done,
	// and the send or receive that follows reports it.
	if (sw == WaitConnect && (pfd.revents & (POLLIN | POLLERR | POLLHUP)) != 0)
		return IoClosed;
	return IoDone;
}

int socket_select(std::vector<pollfd>& fds, t_timeout_* tm)
{
	int ret;
	do {
		// Results are left in each entry's `revents`. On -1 the caller must read errno before
		// making another call.
		ret = poll(fds.data(), fds.size(), timeout_getretrymillis(tm));
	} while (ret == -1 && errno == EINTR);
	return ret;
}

int socket_gethostbyaddr(const in_addr& addr, SHostEntry& out)
{
	return LookupHost(out, [&addr](hostent& he, std::vector<char>& scratch, hostent** result, int* hostErr) {
		return gethostbyaddr_r(&addr, sizeof(addr), AF_INET, &he, scratch.data(), scratch.size(), result, hostErr);
	});
}

int socket_gethostbyname(const char* name, SHostEntry& out)
{
	return LookupHost(out, [name](hostent& he, std::vector<char>& scratch, hostent** result, int* hostErr) {
		return gethostbyname_r(name, &he, scratch.data(), scratch.size(), result, hostErr);
	});
}

const char* socket_hoststrerror(int err)
{
	if (err <= 0)
		return io_strerror(err);
	if (err == HOST_NOT_FOUND)
		return "host not found";
	return hstrerror(err);
}

const char* socket_strerror(int err)
{
	// Zero and negative values are the library's own codes; positive ones are errno values.
	if (err <= 0)
		return io_strerror(err);
	switch (err) {
	case EADDRINUSE:
		return "address already in use";
	case EISCONN:
		return "already connected";
	case EACCES:
		return "permission denied";
	case ECONNREFUSED:
		return "connection refused";
	case ECONNABORTED:
	case ECONNRESET:
		return "closed";
	case ETIMEDOUT:
		return "timeout";
	default: {
		// The text of the code given; errno may have moved on since.
		thread_local char text[128];
		// The returned pointer counts, not `text`, because this form of strerror_r may return a
		// fixed string. Text placed in the buffer lasts until the next such call on this thread.
		return strerror_r(err, text, sizeof(text));
	}
	}
}

const char* socket_ioerror(void*, int err)
{
	return socket_strerror(err);
}

int socket_iosend(void* ctx, const char* data, size_t count, size_t* outSent, t_timeout_* tm)
{
	// `ctx` must point to a t_socket; the void pointer lets generic I/O code call this without
	// knowing the type.
	return socket_send(static_cast<t_socket*>(ctx), data, count, outSent, tm);
}

int socket_iorecv(void* ctx, char* data, size_t count, size_t* outGot, t_timeout_* tm)
{
	return socket_recv(static_cast<t_socket*>(ctx), data, count, outGot, tm);
}

std::string socket_addrtostr(const in_addr& addr)
{
	char text[INET_ADDRSTRLEN];
	if (inet_ntop(AF_INET, &addr, text, sizeof(text)) == nullptr)
		return std::string();
	return text;
}
