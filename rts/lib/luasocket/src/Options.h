// Socket options that Lua may set through `setoption`: each object class has
// a table of option names and their handlers. Used on the thread of the Lua
// state given.
#pragma once

#include "lib/luasocket/src/Socket.h"

struct lua_State;

/// Sets one option from the value at argument 3; returns its Lua results.
using p_opt = int (*)(lua_State* L, t_socket* ps);

struct t_opt {
	/// Null ends a table.
	const char* name;
	p_opt func;
};

/// Looks the name at argument 2 up in the table; raises "unsupported option `<name>'" for an unknown one.
int opt_meth_setoption(lua_State* L, const t_opt* opt, t_socket* ps);

int OptKeepAlive(lua_State* L, t_socket* ps);
int OptReuseAddr(lua_State* L, t_socket* ps);
int OptDontRoute(lua_State* L, t_socket* ps);
int OptBroadcast(lua_State* L, t_socket* ps);
int OptTcpNoDelay(lua_State* L, t_socket* ps);
int OptLinger(lua_State* L, t_socket* ps);
int OptIpMulticastTtl(lua_State* L, t_socket* ps);
int OptIpMulticastLoop(lua_State* L, t_socket* ps);
int OptIpAddMembership(lua_State* L, t_socket* ps);
int OptIpDropMembership(lua_State* L, t_socket* ps);
