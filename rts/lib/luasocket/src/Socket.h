// The thin layer over POSIX sockets that the socket objects use: creation and
// destruction, connect, bind, accept, send and receive with timeouts (waiting
// through poll), name resolution and error texts. It also keeps the set of
// descriptors the library created and still holds, so that Lua can never adopt
// a descriptor of the engine (log, replay, game network). Any thread; the set
// of descriptors is guarded by its own lock.
#pragma once

#include "lib/luasocket/src/IO.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <string>
#include <vector>

using t_socket = int;
constexpr t_socket SocketInvalid = -1;

/// What socket_waitfd waits for; a connect may end either way.
enum : int {
	WaitRead = 1,
	WaitWrite = 2,
	WaitConnect = WaitRead | WaitWrite,
};

/// The result of a name lookup.
struct SHostEntry {
	std::string name;
	std::vector<std::string> aliases;
	std::vector<in_addr> addresses;
};

/// Makes the process ignore the broken-pipe signal; false when that fails.
bool socket_open();
/// A new non-blocking descriptor, held by the caller; IoDone or the system error.
int socket_create(t_socket* ps, int domain, int type, int protocol);
/// Gives up the caller's hold and closes the descriptor when no other object
/// holds it; *ps becomes invalid. Harmless on an invalid one.
void socket_destroy(t_socket* ps);
/// Replaces the held descriptor by fd, which must be SocketInvalid or one the
/// library created and has not closed; false (and nothing changed) otherwise.
[[nodiscard]] bool socket_setfd(t_socket* ps, t_socket fd);

int socket_bind(t_socket* ps, const sockaddr* addr, socklen_t len);
int socket_listen(t_socket* ps, int backlog);
void socket_shutdown(t_socket* ps, int how);
int socket_connect(t_socket* ps, const sockaddr* addr, socklen_t len, t_timeout_* tm);
/// *pa receives the new connection, non-blocking and held by the caller.
int socket_accept(t_socket* ps, t_socket* pa, sockaddr* addr, socklen_t* len, t_timeout_* tm);
int socket_send(t_socket* ps, const char* data, size_t count, size_t* outSent, t_timeout_* tm);
int socket_sendto(t_socket* ps, const char* data, size_t count, size_t* outSent, const sockaddr* addr, socklen_t len,
                  t_timeout_* tm);
int socket_recv(t_socket* ps, char* data, size_t count, size_t* outGot, t_timeout_* tm);
int socket_recvfrom(t_socket* ps, char* data, size_t count, size_t* outGot, sockaddr* addr, socklen_t* len,
                    t_timeout_* tm);
void socket_setblocking(t_socket* ps);
void socket_setnonblocking(t_socket* ps);
/// Waits for one of WaitRead, WaitWrite, WaitConnect within the timeout.
int socket_waitfd(t_socket* ps, int sw, t_timeout_* tm);
/// Polls the descriptors within the timeout, again after interruptions; the
/// number ready, or -1 with errno set.
int socket_select(std::vector<pollfd>& fds, t_timeout_* tm);

/// IoDone, the resolver's error, a system error or IoUnknown.
int socket_gethostbyaddr(const in_addr& addr, SHostEntry& out);
int socket_gethostbyname(const char* name, SHostEntry& out);

/// Texts of resolver errors; results of zero and below as io_strerror.
const char* socket_hoststrerror(int err);
/// Texts of system errors; results of zero and below as io_strerror.
const char* socket_strerror(int err);
/// The error function of the socket I/O driver.
const char* socket_ioerror(void* ctx, int err);
/// The driver functions over a t_socket context.
int socket_iosend(void* ctx, const char* data, size_t count, size_t* outSent, t_timeout_* tm);
int socket_iorecv(void* ctx, char* data, size_t count, size_t* outGot, t_timeout_* tm);

/// Dotted text of an IPv4 address.
std::string socket_addrtostr(const in_addr& addr);
