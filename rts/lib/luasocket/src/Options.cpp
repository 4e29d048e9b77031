/*
 * Turns a Lua `setoption` call into one setsockopt call. opt_meth_setoption picks the handler by
 * the name at argument 2, the handler converts the value at argument 3 to the C type the option
 * needs, and OptSet makes the call and pushes the results. Wrong argument types raise a Lua error,
 * while a refusal by the system is returned as nil and a message.
 */
#include "lib/luasocket/src/Options.h"

#include "lib/lua/include/lauxlib.h"
#include "lib/luasocket/src/Auxiliar.h"
#include "lib/luasocket/src/NumberConv.h"

#include <arpa/inet.h>
#include <netinet/tcp.h>

#include <cstdio>
#include <cstring>

namespace {
int OptSet(lua_State* L, t_socket* ps, int level, int name, const void* value, socklen_t len)
{
	if (setsockopt(*ps, level, name, value, len) < 0) {
		lua_pushnil(L);
		lua_pushstring(L, "setsockopt failed");
		return 2;
	}
	lua_pushnumber(L, 1);
	return 1;
}

int OptSetBoolean(lua_State* L, t_socket* ps, int level, int name)
{
	// An int rather than a bool, since these socket options are read as an int of this size.
	const int value = auxiliar_checkboolean(L, 3) ? 1 : 0;
	return OptSet(L, ps, level, name, &value, sizeof(value));
}

/// Reads the multicast request table at argument 3.
int OptSetMembership(lua_State* L, t_socket* ps, int name)
{
	// luaL_typerror and luaL_argerror do not return, so the code past each check runs only with a
	// valid value.
	if (!lua_istable(L, 3))
		luaL_typerror(L, 3, lua_typename(L, LUA_TTABLE));
	ip_mreq request;
	lua_getfield(L, 3, "multiaddr");
	if (!lua_isstring(L, -1))
		luaL_argerror(L, 3, "string 'multiaddr' field expected");
	if (inet_aton(lua_tostring(L, -1), &request.imr_multiaddr) == 0)
		luaL_argerror(L, 3, "invalid 'multiaddr' ip address");
	lua_getfield(L, 3, "interface");
	if (!lua_isstring(L, -1))
		luaL_argerror(L, 3, "string 'interface' field expected");
	// Stays in place when the field is "*", which leaves the choice of interface to the system.
	request.imr_interface.s_addr = htonl(INADDR_ANY);
	if (std::strcmp(lua_tostring(L, -1), "*") != 0 && inet_aton(lua_tostring(L, -1), &request.imr_interface) == 0)
		luaL_argerror(L, 3, "invalid 'interface' ip address");
	return OptSet(L, ps, IPPROTO_IP, name, &request, sizeof(request));
}
} // namespace

int opt_meth_setoption(lua_State* L, const t_opt* opt, t_socket* ps)
{
	const char* name = luaL_checkstring(L, 2);
	while (opt->name != nullptr && std::strcmp(name, opt->name) != 0)
		opt++;
	// The loop stops at a match or at the end entry, so the end entry needs a null func as well as
	// a null name.
	if (opt->func == nullptr) {
		// Large enough for the longest message: 20 characters, up to 35 of the name, the closing
		// quote and the terminator make 57.
		char msg[64];
		std::snprintf(msg, sizeof(msg), "unsupported option `%.35s'", name);
		luaL_argerror(L, 2, msg);
	}
	return opt->func(L, ps);
}

int OptKeepAlive(lua_State* L, t_socket* ps)
{
	return OptSetBoolean(L, ps, SOL_SOCKET, SO_KEEPALIVE);
}

int OptReuseAddr(lua_State* L, t_socket* ps)
{
	return OptSetBoolean(L, ps, SOL_SOCKET, SO_REUSEADDR);
}

int OptDontRoute(lua_State* L, t_socket* ps)
{
	return OptSetBoolean(L, ps, SOL_SOCKET, SO_DONTROUTE);
}

int OptBroadcast(lua_State* L, t_socket* ps)
{
	return OptSetBoolean(L, ps, SOL_SOCKET, SO_BROADCAST);
}

int OptTcpNoDelay(lua_State* L, t_socket* ps)
{
	return OptSetBoolean(L, ps, IPPROTO_TCP, TCP_NODELAY);
}

int OptLinger(lua_State* L, t_socket* ps)
{
	if (!lua_istable(L, 3))
		luaL_typerror(L, 3, lua_typename(L, LUA_TTABLE));
	linger li;
	lua_getfield(L, 3, "on");
	if (!lua_isboolean(L, -1))
		luaL_argerror(L, 3, "boolean 'on' field expected");
	li.l_onoff = lua_toboolean(L, -1);
	// A timeout of 70000 ends up as 4464 (70000 - 65536), and -1 as 65535.
	lua_getfield(L, 3, "timeout");
	if (!lua_isnumber(L, -1))
		luaL_argerror(L, 3, "number 'timeout' field expected");
	// Seconds, cut to 16 bits as the option always took them.
	li.l_linger = static_cast<uint16_t>(static_cast<unsigned>(SocketNumberToInt(lua_tonumber(L, -1))));
	return OptSet(L, ps, SOL_SOCKET, SO_LINGER, &li, sizeof(li));
}

int OptIpMulticastTtl(lua_State* L, t_socket* ps)
{
	// No range check here: a value the system refuses, such as 300, comes back from OptSet as nil
	// and a message.
	const int ttl = SocketNumberToInt(luaL_checknumber(L, 3));
	return OptSet(L, ps, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof(ttl));
}

int OptIpMulticastLoop(lua_State* L, t_socket* ps)
{
	return OptSetBoolean(L, ps, IPPROTO_IP, IP_MULTICAST_LOOP);
}

int OptIpAddMembership(lua_State* L, t_socket* ps)
{
	return OptSetMembership(L, ps, IP_ADD_MEMBERSHIP);
}

int OptIpDropMembership(lua_State* L, t_socket* ps)
{
	return OptSetMembership(L, ps, IP_DROP_MEMBERSHIP);
}
