// TCP objects: "tcp{master}" from socket.tcp, which becomes "tcp{server}" by
// listen or "tcp{client}" by connect; accept gives new clients. All belong to
// "tcp{any}". Connects and binds ask the access rules first.
#include "lib/lua/include/lauxlib.h"
#include "lib/luasocket/src/Auxiliar.h"
#include "lib/luasocket/src/Buffer.h"
#include "lib/luasocket/src/Inet.h"
#include "lib/luasocket/src/NumberConv.h"
#include "lib/luasocket/src/Options.h"
#include "lib/luasocket/src/SocketModules.h"
#include "lib/luasocket/src/Timeout.h"

#include <sys/socket.h>

#include <cstring>

namespace {
// Lives in memory owned by Lua. PushObject hands the addresses of sock, io and tm to the sibling
// members that work through them, so an object has to stay where it was set up and must not be
// copied.
struct t_tcp_ {
	/// SocketInvalid once closed.
	t_socket sock;
	t_io_ io;
	t_buffer_ buf;
	t_timeout_ tm;
};

constexpr int DefaultBacklog = 32;

const t_opt tcpOptions[] = {
    {"keepalive", OptKeepAlive}, {"reuseaddr", OptReuseAddr}, {"tcp-nodelay", OptTcpNoDelay},
    {"linger", OptLinger},       {nullptr, nullptr},
};

// All three classes share one method table, so this check on argument 1, not the method lookup, is
// what keeps accept to servers or send to clients. Since a state change swaps the class, it also
// enforces the order of calls.
t_tcp_* CheckClass(lua_State* L, const char* classname)
{
	return static_cast<t_tcp_*>(auxiliar_checkclass(L, classname, 1));
}

t_tcp_* CheckAny(lua_State* L)
{
	return static_cast<t_tcp_*>(auxiliar_checkgroup(L, "tcp{any}", 1));
}

/// A new object of the class on top of the stack, holding no descriptor yet:
/// it exists (with its collector) before any descriptor is made, so that a
/// memory error cannot leak one.
t_tcp_* PushObject(lua_State* L, const char* classname)
{
	// Lua returns this memory uninitialised. Every member must be set before auxiliar_setclass
	// attaches the metatable with __gc, or the collector could close whatever number happens to be
	// in sock.
	t_tcp_* tcp = static_cast<t_tcp_*>(lua_newuserdata(L, sizeof(t_tcp_)));
	tcp->sock = SocketInvalid;
	io_init(&tcp->io, socket_iosend, socket_iorecv, socket_ioerror, &tcp->sock);
	// No limits to begin with: calls wait as long as needed until the script calls settimeout.
	timeout_init(&tcp->tm, -1, -1);
	buffer_init(&tcp->buf, &tcp->io, &tcp->tm);
	auxiliar_setclass(L, classname, -1);
	return tcp;
}

int TcpSend(lua_State* L)
{
	return buffer_meth_send(L, &CheckClass(L, "tcp{client}")->buf);
}

int TcpReceive(lua_State* L)
{
	return buffer_meth_receive(L, &CheckClass(L, "tcp{client}")->buf);
}

int TcpGetStats(lua_State* L)
{
	return buffer_meth_getstats(L, &CheckClass(L, "tcp{client}")->buf);
}

int TcpSetStats(lua_State* L)
{
	return buffer_meth_setstats(L, &CheckClass(L, "tcp{client}")->buf);
}

int TcpSetOption(lua_State* L)
{
	return opt_meth_setoption(L, tcpOptions, &CheckAny(L)->sock);
}

int TcpGetFd(lua_State* L)
{
	return inet_meth_getfd(L, &CheckAny(L)->sock);
}

int TcpSetFd(lua_State* L)
{
	return inet_meth_setfd(L, &CheckAny(L)->sock);
}

int TcpDirty(lua_State* L)
{
	// Bytes already read into the buffer no longer make the descriptor readable, so a script that
	// waits for input needs this to learn of them.
	lua_pushboolean(L, !buffer_isempty(&CheckAny(L)->buf));
	return 1;
}

int TcpAccept(lua_State* L)
{
	t_tcp_* server = CheckClass(L, "tcp{server}");
	// On failure this object stays on the stack below the failure values, is not returned, and is
	// left to the collector.
	t_tcp_* client = PushObject(L, "tcp{client}");
	// The wait runs under the server's limits; the new client does not inherit them and starts
	// without any.
	timeout_markstart(&server->tm);
	const int err = socket_accept(&server->sock, &client->sock, nullptr, nullptr, &server->tm);
	if (err != IoDone)
		return inet_pushfailure(L, socket_strerror(err));
	// The client pushed above is still on top of the stack, so it is the one result.
	return 1;
}

int TcpBind(lua_State* L)
{
	// Binding leaves the class unchanged, because listen also demands a master and must still be
	// possible afterwards.
	t_tcp_* tcp = CheckClass(L, "tcp{master}");
	const char* address = luaL_checkstring(L, 2);
	const uint16_t port = SocketNumberToPort(luaL_checknumber(L, 3));
	if (const char* err = inet_trybind(&tcp->sock, address, port); err != nullptr)
		return inet_pushfailure(L, err);
	lua_pushnumber(L, 1);
	return 1;
}

int TcpConnect(lua_State* L)
{
	// Any class is accepted, so a script can call connect again on an object that an earlier
	// attempt already made a client.
	t_tcp_* tcp = CheckAny(L);
	const char* address = luaL_checkstring(L, 2);
	const uint16_t port = SocketNumberToPort(luaL_checknumber(L, 3));
	timeout_markstart(&tcp->tm);
	const char* err = inet_tryconnect(&tcp->sock, address, port, &tcp->tm);
	// A client whatever the outcome: a connect in progress is finished by send or receive.
	auxiliar_setclass(L, "tcp{client}", 1);
	if (err != nullptr)
		return inet_pushfailure(L, err);
	lua_pushnumber(L, 1);
	return 1;
}

int TcpClose(lua_State* L)
{
	return inet_meth_close(L, &CheckAny(L)->sock);
}

int TcpShutdown(lua_State* L)
{
	t_tcp_* tcp = CheckClass(L, "tcp{client}");
	const char* how = luaL_optstring(L, 2, "both");
	// The first letters b, s and r differ, so at most one entry is applied.
	const struct {
		const char* word;
		int how;
	} methods[] = {{"both", SHUT_RDWR}, {"send", SHUT_WR}, {"receive", SHUT_RD}};
	for (const auto& method : methods) {
		// Only the first letter selects; a word that starts like one but is not it is an error.
		if (how[0] != method.word[0])
			continue;
		// "send" passes, while "sending" or a bare "s" matches the letter but not the word.
		// luaL_argerror does not return, so the shutdown below is not reached then.
		if (std::strcmp(how, method.word) != 0)
			luaL_argerror(L, 2, "invalid shutdown method");
		socket_shutdown(&tcp->sock, method.how);
	}
	lua_pushnumber(L, 1);
	return 1;
}

int TcpGetPeerName(lua_State* L)
{
	return inet_meth_getpeername(L, &CheckAny(L)->sock);
}

int TcpGetSockName(lua_State* L)
{
	return inet_meth_getsockname(L, &CheckAny(L)->sock);
}

int TcpListen(lua_State* L)
{
	t_tcp_* tcp = CheckClass(L, "tcp{master}");
	const int backlog = SocketNumberToInt(luaL_optnumber(L, 2, DefaultBacklog));
	// The class changes only after success; a failed listen leaves a master that can be bound or
	// tried again.
	if (const int err = socket_listen(&tcp->sock, backlog); err != IoDone)
		return inet_pushfailure(L, socket_strerror(err));
	auxiliar_setclass(L, "tcp{server}", 1);
	lua_pushnumber(L, 1);
	return 1;
}

int TcpSetTimeout(lua_State* L)
{
	return timeout_meth_settimeout(L, &CheckAny(L)->tm);
}

int CreateTcp(lua_State* L)
{
	t_tcp_* tcp = PushObject(L, "tcp{master}");
	if (const char* err = inet_trycreate(&tcp->sock, SOCK_STREAM); err != nullptr)
		return inet_pushfailure(L, err);
	return 1;
}

// __gc and close share TcpClose, so an object closed by the script is closed again when collected;
// it must therefore tolerate SocketInvalid. setpeername and setsockname are connect and bind under
// the names UDP objects use.
const luaL_Reg tcpMethods[] = {
    {"__gc", TcpClose},
    {"__tostring", auxiliar_tostring},
    {"accept", TcpAccept},
    {"bind", TcpBind},
    {"close", TcpClose},
    {"connect", TcpConnect},
    {"dirty", TcpDirty},
    {"getfd", TcpGetFd},
    {"getpeername", TcpGetPeerName},
    {"getsockname", TcpGetSockName},
    {"getstats", TcpGetStats},
    {"setstats", TcpSetStats},
    {"listen", TcpListen},
    {"receive", TcpReceive},
    {"send", TcpSend},
    {"setfd", TcpSetFd},
    {"setoption", TcpSetOption},
    {"setpeername", TcpConnect},
    {"setsockname", TcpBind},
    {"settimeout", TcpSetTimeout},
    {"shutdown", TcpShutdown},
    {nullptr, nullptr},
};

const luaL_Reg tcpFuncs[] = {
    {"tcp", CreateTcp},
    {nullptr, nullptr},
};
} // namespace

void tcp_open(lua_State* L)
{
	for (const char* classname : {"tcp{master}", "tcp{client}", "tcp{server}"}) {
		auxiliar_newclass(L, classname, tcpMethods);
		auxiliar_add2group(L, classname, "tcp{any}");
	}
	// With a null name the functions go into the table on top of the stack, so the loop above has
	// to leave the stack as it found it.
	luaL_register(L, nullptr, tcpFuncs);
}
