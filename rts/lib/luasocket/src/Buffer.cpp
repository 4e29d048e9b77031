/*
 * Serves Lua's receive patterns from one fixed block of bytes, while sends go straight to the
 * driver without being buffered. The receive helpers loop over BufferGet, which exposes unread
 * bytes, and BufferSkip, which consumes what they took; leftovers stay for the next call. The send
 * and receive methods call timeout_markstart once per request, not once per piece. buffer_init
 * must run first, since the rest relies on the io and tm pointers it stores.
 */
#include "lib/luasocket/src/Buffer.h"

#include "lib/lua/include/lauxlib.h"
#include "lib/luasocket/src/IO.h"
#include "lib/luasocket/src/NumberConv.h"
#include "lib/luasocket/src/Timeout.h"

#include <algorithm>

namespace {
/// Largest piece handed to the driver in one send.
constexpr size_t StepSize = 8192;

/// The unread bytes, refilled with one receive when there are none.
int BufferGet(t_buffer_* buf, const char** outData, size_t* outCount)
{
	int err = IoDone;
	if (buffer_isempty(buf)) {
		size_t got = 0;
		// A failing receive still publishes the bytes it reported; callers consume them before
		// acting on the error.
		err = buf->io->recv(buf->io->ctx, buf->data, BUF_SIZE, &got, buf->tm);
		buf->first = 0;
		buf->last = std::min(got, BUF_SIZE);
	}
	*outCount = buf->last - buf->first;
	*outData = buf->data + buf->first;
	return err;
}

// Counts bytes as received when a caller takes them, so bytes still waiting in the block are not
// in the statistic. The count must not exceed what BufferGet returned.
void BufferSkip(t_buffer_* buf, size_t count)
{
	buf->received += count;
	buf->first += count;
	if (buffer_isempty(buf))
		buf->first = buf->last = 0;
}

int SendRaw(t_buffer_* buf, const char* data, size_t count, size_t* outSent)
{
	size_t total = 0;
	int err = IoDone;
	while (total < count && err == IoDone) {
		size_t done = 0;
		// 20000 bytes go out as 8192, 8192 and 3616 when each send is complete. After a short send
		// the next piece starts at the first unsent byte.
		const size_t step = std::min(count - total, StepSize);
		err = buf->io->send(buf->io->ctx, data + total, step, &done, buf->tm);
		total += std::min(done, step);
	}
	*outSent = total;
	buf->sent += total;
	return err;
}

int RecvRaw(t_buffer_* buf, size_t wanted, luaL_Buffer* b)
{
	size_t total = 0;
	int err = IoDone;
	// A count already met by the prefix must not wait for bytes it does not take.
	while (total < wanted && err == IoDone) {
		const char* data;
		size_t count;
		err = BufferGet(buf, &data, &count);
		// Takes only what the request still needs; the surplus stays unread for the next receive.
		count = std::min(count, wanted - total);
		luaL_addlstring(b, data, count);
		BufferSkip(buf, count);
		total += count;
	}
	// An error that arrives together with the last wanted byte is dropped, because the request was
	// met.
	return (total >= wanted) ? IoDone : err;
}

int RecvAll(t_buffer_* buf, luaL_Buffer* b)
{
	int err = IoDone;
	size_t total = 0;
	while (err == IoDone) {
		const char* data;
		size_t count;
		err = BufferGet(buf, &data, &count);
		total += count;
		luaL_addlstring(b, data, count);
		BufferSkip(buf, count);
	}
	// A closed connection is the normal end of "*a" and counts as a failure only if no byte
	// arrived; a prefix does not change that.
	if (err == IoClosed)
		return (total > 0) ? IoDone : IoClosed;
	return err;
}

int RecvLine(t_buffer_* buf, luaL_Buffer* b)
{
	int err = IoDone;
	while (err == IoDone) {
		const char* data;
		size_t count;
		err = BufferGet(buf, &data, &count);
		size_t pos = 0;
		while (pos < count && data[pos] != '\n') {
			// Carriage returns are dropped wherever they stand.
			if (data[pos] != '\r')
				luaL_addchar(b, data[pos]);
			pos++;
		}
		// The newline is consumed but not stored: from "ab\r\ncd" the line gains "ab", four bytes
		// are skipped and "cd" stays unread.
		if (pos < count) {
			BufferSkip(buf, pos + 1);
			return IoDone;
		}
		BufferSkip(buf, pos);
	}
	return err;
}
} // namespace

void buffer_init(t_buffer_* buf, t_io_* io, t_timeout_* tm)
{
	buf->first = buf->last = 0;
	buf->received = buf->sent = 0;
	buf->io = io;
	buf->tm = tm;
	buf->birthday = timeout_gettime();
}

bool buffer_isempty(const t_buffer_* buf)
{
	return buf->first >= buf->last;
}

int buffer_meth_send(lua_State* L, t_buffer_* buf)
{
	size_t size = 0;
	const char* data = luaL_checklstring(L, 2, &size);
	long long start = SocketNumberToInt(luaL_optnumber(L, 3, 1));
	long long end = SocketNumberToInt(luaL_optnumber(L, 4, -1));
	const long long length = static_cast<long long>(size);
	// Negative indices count from the end: for five bytes, -2 and -1 become 4 and 5, so two bytes
	// from data + 3 are sent.
	if (start < 0)
		start = length + start + 1;
	if (end < 0)
		end = length + end + 1;
	start = std::max(start, 1LL);
	end = std::min(end, length);

	timeout_markstart(buf->tm);
	int err = IoDone;
	size_t sent = 0;
	if (start <= end)
		err = SendRaw(buf, data + start - 1, static_cast<size_t>(end - start + 1), &sent);
	// An index into the caller's string, not a count: start 4 with two bytes sent gives 5. After a
	// partial send, Lua can resume at the next index.
	const lua_Number lastSent = static_cast<lua_Number>(static_cast<long long>(sent) + start - 1);
	if (err != IoDone) {
		lua_pushnil(L);
		lua_pushstring(L, buf->io->error(buf->io->ctx, err));
		lua_pushnumber(L, lastSent);
	} else {
		lua_pushnumber(L, lastSent);
		lua_pushnil(L);
		lua_pushnil(L);
	}
	return 3;
}

int buffer_meth_receive(lua_State* L, t_buffer_* buf)
{
	size_t prefixSize = 0;
	const char* prefix = luaL_optlstring(L, 3, "", &prefixSize);
	enum class EPattern { Count, Line, All } pattern = EPattern::Line;
	size_t wanted = 0;
	// lua_isnumber also accepts numeric strings, so "10" is a count and not a pattern.
	if (lua_isnumber(L, 2)) {
		pattern = EPattern::Count;
		// The count includes the prefix.
		const size_t count = SocketNumberToSize(luaL_checknumber(L, 2));
		// The comparison prevents unsigned wraparound: count 10 with a 4-byte prefix leaves 6 to
		// read, while a 12-byte prefix leaves 0 and is returned whole.
		wanted = (count > prefixSize) ? count - prefixSize : 0;
	} else {
		const char* p = luaL_optstring(L, 2, "*l");
		if (p[0] == '*' && p[1] == 'l')
			pattern = EPattern::Line;
		else if (p[0] == '*' && p[1] == 'a')
			pattern = EPattern::All;
		else
			luaL_argerror(L, 2, "invalid receive pattern");
	}

	timeout_markstart(buf->tm);
	luaL_Buffer b;
	luaL_buffinit(L, &b);
	luaL_addlstring(&b, prefix, prefixSize);
	int err = IoDone;
	switch (pattern) {
	case EPattern::Count:
		err = RecvRaw(buf, wanted, &b);
		break;
	case EPattern::Line:
		err = RecvLine(buf, &b);
		break;
	case EPattern::All:
		err = RecvAll(buf, &b);
		break;
	}
	luaL_pushresult(&b);
	if (err != IoDone) {
		// The partial data is already on the stack; the results are nil, the error text, the partial data.
		lua_pushstring(L, buf->io->error(buf->io->ctx, err));
		// The stack grows from partial, text to partial, text, partial, nil; replacing slot -4
		// then puts the nil over the first copy.
		lua_pushvalue(L, -2);
		lua_pushnil(L);
		lua_replace(L, -4);
	} else {
		lua_pushnil(L);
		lua_pushnil(L);
	}
	return 3;
}

int buffer_meth_getstats(lua_State* L, t_buffer_* buf)
{
	lua_pushnumber(L, static_cast<lua_Number>(buf->received));
	lua_pushnumber(L, static_cast<lua_Number>(buf->sent));
	lua_pushnumber(L, static_cast<lua_Number>(timeout_gettime() - buf->birthday));
	return 3;
}

int buffer_meth_setstats(lua_State* L, t_buffer_* buf)
{
	// Only the counts given change; the others keep their exact values.
	if (!lua_isnoneornil(L, 2))
		buf->received = SocketNumberToSize(luaL_checknumber(L, 2));
	if (!lua_isnoneornil(L, 3))
		buf->sent = SocketNumberToSize(luaL_checknumber(L, 3));
	// The argument is an age, not a clock value: the birthday is set that far back, so getstats
	// continues from it.
	if (lua_isnumber(L, 4))
		buf->birthday = timeout_gettime() - luaL_checknumber(L, 4);
	lua_pushnumber(L, 1);
	return 1;
}
