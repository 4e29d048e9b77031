// socket.select: waits until objects of the receive list are readable or
// objects of the send list writable. Objects give their descriptors through
// their own getfd method; those with buffered data (dirty) count as readable
// at once. Waits with poll, so any descriptor number is safe.
#include "lib/lua/include/lauxlib.h"
#include "lib/luasocket/src/Socket.h"
#include "lib/luasocket/src/SocketModules.h"
#include "lib/luasocket/src/Timeout.h"

#include <cerrno>
#include <map>
#include <vector>

namespace {
/// Calls the method of the object on top of the stack; leaves its one result on top.
bool CallMethod(lua_State* L, const char* name)
{
	const int type = lua_type(L, -1);
	if (type != LUA_TTABLE && type != LUA_TUSERDATA)
		return false;
	lua_getfield(L, -1, name);
	if (!lua_isfunction(L, -1)) {
		lua_pop(L, 1);
		return false;
	}
	lua_pushvalue(L, -2);
	lua_call(L, 1, 1);
	return true;
}

/// The descriptor of the object on top of the stack, or SocketInvalid.
t_socket GetFd(lua_State* L)
{
	if (!CallMethod(L, "getfd"))
		return SocketInvalid;
	t_socket fd = SocketInvalid;
	if (lua_isnumber(L, -1)) {
		const lua_Number n = lua_tonumber(L, -1);
		// A negative or non-integral number names no descriptor.
		if (n >= 0 && n < 2147483647.0f && n == static_cast<lua_Number>(static_cast<int>(n)))
			fd = static_cast<int>(n);
	}
	lua_pop(L, 1);
	return fd;
}

bool IsDirty(lua_State* L)
{
	if (!CallMethod(L, "dirty"))
		return false;
	const bool dirty = lua_toboolean(L, -1) != 0;
	lua_pop(L, 1);
	return dirty;
}

void Append(lua_State* L, int tab)
{
	lua_rawseti(L, tab, static_cast<int>(lua_objlen(L, tab)) + 1);
}

/// Walks the array at `list` (nil is empty): each object with a descriptor is
/// recorded in `fdMap` under it and watched for `events`; with `result` given,
/// dirty objects go straight into it instead. Returns the number of dirty objects.
int Collect(lua_State* L, int list, int fdMap, short events, int result, std::map<t_socket, short>& watch)
{
	if (lua_isnoneornil(L, list))
		return 0;
	luaL_checktype(L, list, LUA_TTABLE);
	int dirty = 0;
	for (int i = 1;; i++) {
		lua_pushinteger(L, i);
		lua_gettable(L, list);
		if (lua_isnil(L, -1)) {
			lua_pop(L, 1);
			return dirty;
		}
		const t_socket fd = GetFd(L);
		if (fd == SocketInvalid) {
			lua_pop(L, 1);
			continue;
		}
		if (result != 0 && IsDirty(L)) {
			Append(L, result);
			dirty++;
			continue;
		}
		lua_pushinteger(L, fd);
		lua_insert(L, -2);
		lua_settable(L, fdMap);
		watch[fd] |= events;
	}
}

/// Appends the objects of `fdMap` whose descriptors are ready, in descriptor order.
void ReturnReady(lua_State* L, const std::vector<pollfd>& fds, short events, short readyMask, int fdMap, int result)
{
	for (const pollfd& p : fds) {
		if ((p.events & events) == 0 || (p.revents & readyMask) == 0)
			continue;
		lua_pushinteger(L, p.fd);
		lua_gettable(L, fdMap);
		Append(L, result);
	}
}

/// Adds object -> index for every array element.
void MakeAssoc(lua_State* L, int tab)
{
	const int count = static_cast<int>(lua_objlen(L, tab));
	for (int i = 1; i <= count; i++) {
		lua_rawgeti(L, tab, i);
		lua_pushinteger(L, i);
		lua_rawset(L, tab);
	}
}

int Select(lua_State* L)
{
	const double limit = luaL_optnumber(L, 3, -1);
	lua_settop(L, 3);
	constexpr int RecvList = 1, SendList = 2, Readable = 4, Writable = 5, ReadFds = 6, WriteFds = 7;
	lua_newtable(L);
	lua_newtable(L);
	lua_newtable(L);
	lua_newtable(L);

	std::map<t_socket, short> watch;
	const int dirty = Collect(L, RecvList, ReadFds, POLLIN, Readable, watch);
	Collect(L, SendList, WriteFds, POLLOUT, 0, watch);

	std::vector<pollfd> fds;
	fds.reserve(watch.size());
	for (const auto& [fd, events] : watch)
		fds.push_back({fd, events, 0});
	t_timeout_ tm;
	timeout_init(&tm, (dirty > 0) ? 0.0 : limit, -1);
	timeout_markstart(&tm);
	int ready = socket_select(fds, &tm);
	int err = (ready < 0) ? errno : 0;
	for (const pollfd& p : fds) {
		// As a select would: a descriptor that is not open fails the whole wait.
		if ((p.revents & POLLNVAL) != 0) {
			ready = -1;
			err = EBADF;
		}
	}

	if (ready > 0) {
		// Errors and hang-ups count as ready: the next call on the object reports them.
		ReturnReady(L, fds, POLLIN, POLLIN | POLLERR | POLLHUP, ReadFds, Readable);
		ReturnReady(L, fds, POLLOUT, POLLOUT | POLLERR | POLLHUP, WriteFds, Writable);
	}
	if (ready > 0 || dirty > 0) {
		MakeAssoc(L, Readable);
		MakeAssoc(L, Writable);
		lua_pushvalue(L, Readable);
		lua_pushvalue(L, Writable);
		return 2;
	}
	lua_pushvalue(L, Readable);
	lua_pushvalue(L, Writable);
	lua_pushstring(L, (ready == 0) ? "timeout" : socket_strerror(err));
	return 3;
}

const luaL_Reg selectFuncs[] = {
    {"select", Select},
    {nullptr, nullptr},
};
} // namespace

void select_open(lua_State* L)
{
	luaL_register(L, nullptr, selectFuncs);
}
