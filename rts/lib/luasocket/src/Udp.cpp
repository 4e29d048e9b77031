// UDP objects: "udp{unconnected}" from socket.udp, "udp{connected}" after
// setpeername; both belong to "udp{any}" and "select{able}". setpeername,
// setsockname and sendto ask the access rules first.
#include "lib/lua/include/lauxlib.h"
#include "lib/luasocket/src/Auxiliar.h"
#include "lib/luasocket/src/Inet.h"
#include "lib/luasocket/src/LuaSocketRestrictions.h"
#include "lib/luasocket/src/NumberConv.h"
#include "lib/luasocket/src/Options.h"
#include "lib/luasocket/src/SocketModules.h"
#include "lib/luasocket/src/Timeout.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {
// Has no buffer, unlike a TCP object: each send or receive passes one datagram straight through.
struct t_udp_ {
	t_socket sock;
	t_timeout_ tm;
};

// Size of the stack buffers used for receiving. A datagram socket discards what does not fit the
// requested count, so the tail of a longer datagram is lost.
constexpr size_t DatagramBytes = 8192;

const t_opt udpOptions[] = {
    {"dontroute", OptDontRoute},
    {"broadcast", OptBroadcast},
    {"reuseaddr", OptReuseAddr},
    {"ip-multicast-ttl", OptIpMulticastTtl},
    {"ip-multicast-loop", OptIpMulticastLoop},
    {"ip-add-membership", OptIpAddMembership},
    {"ip-drop-membership", OptIpDropMembership},
    {nullptr, nullptr},
};

const char* UdpErrorText(int err)
{
	// An empty datagram reads as a closed connection; for UDP that means refused.
	return (err == IoClosed) ? "refused" : socket_strerror(err);
}

// Both classes share one method table; this check is what separates send, for connected objects,
// from sendto and receivefrom, for unconnected ones.
t_udp_* CheckClass(lua_State* L, const char* classname)
{
	return static_cast<t_udp_*>(auxiliar_checkclass(L, classname, 1));
}

t_udp_* CheckAny(lua_State* L)
{
	return static_cast<t_udp_*>(auxiliar_checkgroup(L, "udp{any}", 1));
}

/// The size argument at index 2: at most one datagram buffer, never negative.
size_t ReceiveSize(lua_State* L)
{
	// The cap keeps the count within the callers' stack buffers: 100000 becomes 8192, and a
	// missing argument gives 8192 too.
	return std::min(SocketNumberToSize(luaL_optnumber(L, 2, static_cast<lua_Number>(DatagramBytes))), DatagramBytes);
}

int UdpSend(lua_State* L)
{
	t_udp_* udp = CheckClass(L, "udp{connected}");
	size_t count = 0;
	const char* data = luaL_checklstring(L, 2, &count);
	timeout_markstart(&udp->tm);
	size_t sent = 0;
	if (const int err = socket_send(&udp->sock, data, count, &sent, &udp->tm); err != IoDone)
		return inet_pushfailure(L, UdpErrorText(err));
	lua_pushnumber(L, static_cast<lua_Number>(sent));
	return 1;
}

int UdpSendTo(lua_State* L)
{
	t_udp_* udp = CheckClass(L, "udp{unconnected}");
	size_t count = 0;
	const char* data = luaL_checklstring(L, 2, &count);
	const char* ip = luaL_checkstring(L, 3);
	const uint16_t port = SocketNumberToPort(luaL_checknumber(L, 4));
	sockaddr_in addr;
	// inet_aton fills in only the address, so the remaining fields, padding included, have to
	// start at zero.
	std::memset(&addr, 0, sizeof(addr));
	// The checks that raise a Lua error come before the std::string below is built, since such an
	// error may leave by longjmp and skip its destructor.
	if (inet_aton(ip, &addr.sin_addr) == 0)
		luaL_argerror(L, 3, "invalid ip address");
	// The text as given and its normalised form, so "127.1" cannot get around a rule for "127.0.0.1".
	const std::string normalised = socket_addrtostr(addr.sin_addr);
	// Both forms must be allowed. A refusal is returned to the script as a failure, not raised,
	// and happens before the socket is touched.
	if (!isAllowedByRules(CLuaSocketRestrictions::UDP_CONNECT, ip, port) ||
	    !isAllowedByRules(CLuaSocketRestrictions::UDP_CONNECT, normalised.c_str(), port))
		return inet_pushfailure(L, "sendto: access not allowed");
	addr.sin_family = AF_INET;
	// The port argument is in host byte order; the socket address needs network order.
	addr.sin_port = htons(port);
	timeout_markstart(&udp->tm);
	size_t sent = 0;
	const int err =
	    socket_sendto(&udp->sock, data, count, &sent, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr), &udp->tm);
	if (err != IoDone)
		return inet_pushfailure(L, UdpErrorText(err));
	lua_pushnumber(L, static_cast<lua_Number>(sent));
	return 1;
}

int UdpReceive(lua_State* L)
{
	t_udp_* udp = CheckAny(L);
	char buffer[DatagramBytes];
	const size_t count = ReceiveSize(L);
	// Marked after the arguments are checked, so that the limits cover just the wait for the
	// datagram.
	timeout_markstart(&udp->tm);
	size_t got = 0;
	if (const int err = socket_recv(&udp->sock, buffer, count, &got, &udp->tm); err != IoDone)
		return inet_pushfailure(L, UdpErrorText(err));
	// Pushed with its length, so zero bytes inside the datagram survive.
	lua_pushlstring(L, buffer, got);
	return 1;
}

int UdpReceiveFrom(lua_State* L)
{
	t_udp_* udp = CheckClass(L, "udp{unconnected}");
	char buffer[DatagramBytes];
	const size_t count = ReceiveSize(L);
	sockaddr_in addr;
	// Goes in as the room available in addr and comes back as the length used, so it must be set
	// before each call.
	socklen_t len = sizeof(addr);
	timeout_markstart(&udp->tm);
	size_t got = 0;
	const int err =
	    socket_recvfrom(&udp->sock, buffer, count, &got, reinterpret_cast<sockaddr*>(&addr), &len, &udp->tm);
	if (err != IoDone)
		return inet_pushfailure(L, UdpErrorText(err));
	lua_pushlstring(L, buffer, got);
	inet_pushaddress(L, addr);
	// The datagram plus the two values inet_pushaddress adds for the sender.
	return 3;
}

int UdpGetFd(lua_State* L)
{
	return inet_meth_getfd(L, &CheckAny(L)->sock);
}

int UdpSetFd(lua_State* L)
{
	return inet_meth_setfd(L, &CheckAny(L)->sock);
}

int UdpDirty(lua_State* L)
{
	// Called only for its type error. Nothing is ever buffered here, so the answer is always
	// false; the method exists to match TCP objects.
	CheckAny(L);
	lua_pushboolean(L, 0);
	return 1;
}

int UdpGetPeerName(lua_State* L)
{
	return inet_meth_getpeername(L, &CheckClass(L, "udp{connected}")->sock);
}

int UdpGetSockName(lua_State* L)
{
	return inet_meth_getsockname(L, &CheckAny(L)->sock);
}

int UdpSetOption(lua_State* L)
{
	return opt_meth_setoption(L, udpOptions, &CheckAny(L)->sock);
}

int UdpSetTimeout(lua_State* L)
{
	return timeout_meth_settimeout(L, &CheckAny(L)->tm);
}

int UdpSetPeerName(lua_State* L)
{
	// Takes either class, so a connected object can be given another peer or released from its
	// peer.
	t_udp_* udp = CheckAny(L);
	const char* address = luaL_checkstring(L, 2);
	// "*" dissolves the association instead of making one. The port is then optional and defaults
	// to 0, while a real address requires it.
	const bool connecting = std::strcmp(address, "*") != 0;
	const uint16_t port = SocketNumberToPort(connecting ? luaL_checknumber(L, 3) : luaL_optnumber(L, 3, 0));
	if (const char* err = inet_tryconnect(&udp->sock, address, port, &udp->tm); err != nullptr)
		return inet_pushfailure(L, err);
	// Reached only on success, so a failed call leaves the object in its former class with the
	// same methods usable. TCP connect differs: it changes the class whatever the outcome.
	auxiliar_setclass(L, connecting ? "udp{connected}" : "udp{unconnected}", 1);
	lua_pushnumber(L, 1);
	return 1;
}

int UdpClose(lua_State* L)
{
	return inet_meth_close(L, &CheckAny(L)->sock);
}

int UdpSetSockName(lua_State* L)
{
	// Only an unconnected object can be bound, so a script that wants a fixed local port calls
	// setsockname before setpeername.
	t_udp_* udp = CheckClass(L, "udp{unconnected}");
	const char* address = luaL_checkstring(L, 2);
	const uint16_t port = SocketNumberToPort(luaL_checknumber(L, 3));
	if (const char* err = inet_trybind(&udp->sock, address, port); err != nullptr)
		return inet_pushfailure(L, err);
	lua_pushnumber(L, 1);
	return 1;
}

int CreateUdp(lua_State* L)
{
	t_udp_* udp = static_cast<t_udp_*>(lua_newuserdata(L, sizeof(t_udp_)));
	// Set before the class brings in __gc, so a collection at any later point finds a valid or an
	// invalid descriptor, not leftover memory. Creating the descriptor last means that a memory
	// error cannot leak it.
	udp->sock = SocketInvalid;
	timeout_init(&udp->tm, -1, -1);
	auxiliar_setclass(L, "udp{unconnected}", -1);
	if (const char* err = inet_trycreate(&udp->sock, SOCK_DGRAM); err != nullptr)
		return inet_pushfailure(L, err);
	return 1;
}

const luaL_Reg udpMethods[] = {
    {"__gc", UdpClose},
    {"__tostring", auxiliar_tostring},
    {"close", UdpClose},
    {"dirty", UdpDirty},
    {"getfd", UdpGetFd},
    {"getpeername", UdpGetPeerName},
    {"getsockname", UdpGetSockName},
    {"receive", UdpReceive},
    {"receivefrom", UdpReceiveFrom},
    {"send", UdpSend},
    {"sendto", UdpSendTo},
    {"setfd", UdpSetFd},
    {"setoption", UdpSetOption},
    {"setpeername", UdpSetPeerName},
    {"setsockname", UdpSetSockName},
    {"settimeout", UdpSetTimeout},
    {nullptr, nullptr},
};

const luaL_Reg udpFuncs[] = {
    {"udp", CreateUdp},
    {nullptr, nullptr},
};
} // namespace

void udp_open(lua_State* L)
{
	for (const char* classname : {"udp{connected}", "udp{unconnected}"}) {
		auxiliar_newclass(L, classname, udpMethods);
		auxiliar_add2group(L, classname, "udp{any}");
		// Membership of this group is separate from "udp{any}", which the methods here check.
		auxiliar_add2group(L, classname, "select{able}");
	}
	luaL_register(L, nullptr, udpFuncs);
}
