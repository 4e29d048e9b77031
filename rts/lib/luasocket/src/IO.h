// The I/O driver behind a buffered socket object: the functions that move
// bytes for the buffer (sockets use the socket layer; the fuzz target an
// in-memory source) and the result codes every layer of the library shares.
// Used on the thread of the owning Lua state.
#pragma once

#include <cstddef>

struct t_timeout_;

/// Results of the I/O layer; a positive value is a system error number.
enum : int {
	IoDone = 0,
	IoTimeout = -1,
	IoClosed = -2,
	IoUnknown = -3,
};

/// Send or receive up to count bytes within the timeout; the count moved goes to the out-parameter.
using p_send = int (*)(void* ctx, const char* data, size_t count, size_t* outSent, t_timeout_* tm);
using p_recv = int (*)(void* ctx, char* data, size_t count, size_t* outGot, t_timeout_* tm);
/// The text of a result code; null for IoDone.
using p_error = const char* (*)(void* ctx, int err);

struct t_io_ {
	/// The driver's own state, for sockets the object's descriptor.
	void* ctx;
	p_send send;
	p_recv recv;
	p_error error;
};

void io_init(t_io_* io, p_send send, p_recv recv, p_error error, void* ctx);
/// "timeout", "closed", "unknown error"; null for IoDone.
const char* io_strerror(int err);
