/*
 * Fills the driver record and words the library's own result codes; other values, system error
 * numbers included, read as unknown.
 */
#include "lib/luasocket/src/IO.h"

void io_init(t_io_* io, p_send send, p_recv recv, p_error error, void* ctx)
{
	io->ctx = ctx;
	io->send = send;
	io->recv = recv;
	io->error = error;
}

const char* io_strerror(int err)
{
	switch (err) {
	case IoDone:
		return nullptr;
	case IoTimeout:
		return "timeout";
	case IoClosed:
		return "closed";
	default:
		return "unknown error";
	}
}
