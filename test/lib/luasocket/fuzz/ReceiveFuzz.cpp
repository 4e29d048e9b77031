// Feeds arbitrary bytes, cut into arbitrary pieces, through the receive
// buffer of TCP objects with every receive pattern, prefixes and counts.
// Input: pattern seed, count, prefix length, flags, then the byte stream,
// each piece led by its length byte.
#include "lib/lua/fuzz/FuzzCommon.h"
#include "lib/lua/include/lauxlib.h"
#include "lib/luasocket/src/Buffer.h"
#include "lib/luasocket/src/IO.h"
#include "lib/luasocket/src/Timeout.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {
struct SStream {
	const uint8_t* data;
	size_t size;
	size_t pos;
	bool endsInTimeout;
	size_t delivered;
};

int StreamRecv(void* ctx, char* out, size_t count, size_t* outGot, t_timeout_*)
{
	SStream* s = static_cast<SStream*>(ctx);
	*outGot = 0;
	if (s->pos >= s->size)
		return s->endsInTimeout ? IoTimeout : IoClosed;
	size_t piece = s->data[s->pos++];
	piece = std::min({piece, count, s->size - s->pos});
	for (size_t i = 0; i < piece; i++)
		out[i] = static_cast<char>(s->data[s->pos + i]);
	s->pos += piece;
	s->delivered += piece;
	*outGot = piece;
	return IoDone;
}

int StreamSend(void*, const char*, size_t, size_t* outSent, t_timeout_*)
{
	*outSent = 0;
	return IoClosed;
}

const char* StreamError(void*, int err)
{
	return io_strerror(err);
}

struct SRun {
	t_buffer_* buf;
	uint8_t seed;
	uint8_t count;
	uint8_t prefixSize;
};

/// One receive call with arguments (object, pattern, prefix), as a method call has them.
int ReceiveOnce(lua_State* L)
{
	SRun* run = static_cast<SRun*>(lua_touserdata(L, 1));
	const char* patterns[] = {"*l", "*a", nullptr, "*line", "x"};
	const char* pattern = patterns[run->seed % 5];
	if (pattern != nullptr)
		lua_pushstring(L, pattern);
	else
		lua_pushnumber(L, static_cast<lua_Number>(run->count) - 8);
	lua_pushlstring(L, "prefix-prefix", run->prefixSize % 14);
	return buffer_meth_receive(L, run->buf);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 4)
		return 0;
	fuzz::SCappedHeap heap;
	lua_State* L = lua_newstate(fuzz::CappedAlloc, &heap);
	if (L == nullptr)
		return 0;

	SStream stream{data + 4, size - 4, 0, (data[3] & 1) != 0, 0};
	t_io_ io;
	io_init(&io, StreamSend, StreamRecv, StreamError, &stream);
	t_timeout_ tm;
	timeout_init(&tm, -1, -1);
	t_buffer_ buf;
	buffer_init(&buf, &io, &tm);

	SRun run{&buf, data[0], data[1], data[2]};
	for (int call = 0; call < 64; call++) {
		run.seed = static_cast<uint8_t>(data[0] + call);
		lua_settop(L, 0);
		lua_pushcfunction(L, ReceiveOnce);
		lua_pushlightuserdata(L, &run);
		if (lua_pcall(L, 1, 3, 0) != 0)
			continue;
		// Bytes handed out never exceed what the stream delivered, and the buffer stays inside itself.
		if (buf.received > stream.delivered || buf.first > buf.last || buf.last > BUF_SIZE)
			abort();
		if (lua_isnil(L, 1) && stream.pos >= stream.size)
			break;
	}
	lua_close(L);
	return 0;
}
