#include "lib/luasocket/src/LuaSocket.h"

#include "lib/lua/include/lauxlib.h"
#include "lib/luasocket/src/Inet.h"
#include "lib/luasocket/src/Socket.h"
#include "lib/luasocket/src/SocketModules.h"
#include "lib/luasocket/src/Timeout.h"

namespace {
/// skip(d, ...): the arguments after the first d of the rest.
int Skip(lua_State* L)
{
	const int rest = lua_gettop(L) - 1;
	// A negative count must not return values from below this call's own arguments.
	const int amount = luaL_checkint(L, 1);
	if (amount < 0 || amount >= rest)
		return (amount < 0) ? rest : 0;
	return rest - amount;
}

int Unload(lua_State*)
{
	return 0;
}

const luaL_Reg baseFuncs[] = {
    {"skip", Skip},
    {"__unload", Unload},
    {nullptr, nullptr},
};
} // namespace

int luaopen_socket_core(lua_State* L)
{
	if (!socket_open())
		return luaL_error(L, "unable to initialize library");
	luaL_register(L, "socket", baseFuncs);
	lua_pushstring(L, "LuaSocket 2.0.2");
	lua_setfield(L, -2, "_VERSION");
	except_open(L);
	timeout_open(L);
	inet_open(L);
	tcp_open(L);
	udp_open(L);
	select_open(L);
	return 1;
}
