// The openers of the socket library's modules, run in order by
// luaopen_socket_core; each adds its functions to the `socket` table on top
// of the stack. Internal to the library.
#pragma once

struct lua_State;

void except_open(lua_State* L);
void tcp_open(lua_State* L);
void udp_open(lua_State* L);
void select_open(lua_State* L);
