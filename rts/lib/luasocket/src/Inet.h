// IPv4 addressing for the socket objects: creating sockets, connecting and
// binding by address text or host name within the access rules, the peer and
// local addresses, and the `socket.dns` functions. Used on the thread of the
// Lua state given.
#pragma once

#include "lib/luasocket/src/Socket.h"

#include <cstdint>

struct lua_State;

/// Adds the `dns` table to the table on top of the stack.
void inet_open(lua_State* L);
/// A new IPv4 socket of the type; the error text or null.
const char* inet_trycreate(t_socket* ps, int type);
/// Asks the connect rules, resolves the address ("*" dissolves an earlier
/// association) and connects; the error text ("connect denied" on refusal) or null.
const char* inet_tryconnect(t_socket* ps, const char* address, uint16_t port, t_timeout_* tm);
/// Asks the listen rules, resolves the address ("*" is any local address) and
/// binds; a failed bind closes the socket. The error text ("bind denied") or null.
const char* inet_trybind(t_socket* ps, const char* address, uint16_t port);
/// Dotted address and port, or nil and "getpeername failed" / "getsockname failed".
int inet_meth_getpeername(lua_State* L, t_socket* ps);
int inet_meth_getsockname(lua_State* L, t_socket* ps);
/// The descriptor as a number.
int inet_meth_getfd(lua_State* L, t_socket* ps);
/// Replaces the descriptor; raises an argument error for one the library did
/// not create or has closed, so that Lua cannot take over the log, a replay or
/// the game's own socket.
int inet_meth_setfd(lua_State* L, t_socket* ps);
/// Closes the descriptor; returns 1.
int inet_meth_close(lua_State* L, t_socket* ps);
/// Pushes nil and the error text; returns 2.
int inet_pushfailure(lua_State* L, const char* err);
/// Dotted address and port of a socket address.
void inet_pushaddress(lua_State* L, const sockaddr_in& addr);
