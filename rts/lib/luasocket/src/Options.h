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

int opt_keepalive(lua_State* L, t_socket* ps);
int opt_reuseaddr(lua_State* L, t_socket* ps);
int opt_dontroute(lua_State* L, t_socket* ps);
int opt_broadcast(lua_State* L, t_socket* ps);
int opt_tcp_nodelay(lua_State* L, t_socket* ps);
int opt_linger(lua_State* L, t_socket* ps);
int opt_ip_multicast_ttl(lua_State* L, t_socket* ps);
int opt_ip_multicast_loop(lua_State* L, t_socket* ps);
int opt_ip_add_membership(lua_State* L, t_socket* ps);
int opt_ip_drop_membership(lua_State* L, t_socket* ps);
