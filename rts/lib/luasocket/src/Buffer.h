// The buffered send and receive engine of TCP client objects: the receive
// patterns ("*l", "*a", a byte count, with a prefix), sends by index range in
// bounded pieces, and the byte statistics. A buffer lives inside its socket
// object and is used on the thread of that object's Lua state.
#pragma once

#include <cstddef>

struct lua_State;
struct t_io_;
struct t_timeout_;

constexpr size_t BUF_SIZE = 8192;

struct t_buffer_ {
	/// Clock value at creation, moved by setstats.
	double birthday;
	size_t sent;
	size_t received;
	t_io_* io;
	t_timeout_* tm;
	/// The unread bytes are data[first, last).
	size_t first;
	size_t last;
	char data[BUF_SIZE];
};

void buffer_init(t_buffer_* buf, t_io_* io, t_timeout_* tm);
bool buffer_isempty(const t_buffer_* buf);
/// Lua methods; the object is argument 1.
int buffer_meth_send(lua_State* L, t_buffer_* buf);
int buffer_meth_receive(lua_State* L, t_buffer_* buf);
int buffer_meth_getstats(lua_State* L, t_buffer_* buf);
int buffer_meth_setstats(lua_State* L, t_buffer_* buf);
