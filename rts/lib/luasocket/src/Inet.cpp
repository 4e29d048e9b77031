/*
 * Puts the access rules between Lua and IPv4 sockets. Connect and bind first ask isAllowed about
 * the address as written, then let ResolveChecked turn it into a binary address and ask again if
 * the text changed, and only then call the socket layer. Lookups pass the queried text and their
 * result to addIPToRules. Inside, failures travel as text with null for success; the functions
 * called from Lua return nil and a message instead.
 */
#include "lib/luasocket/src/Inet.h"

#include "System/Log/ILog.h"
#include "lib/lua/include/lauxlib.h"
#include "lib/luasocket/src/LuaSocketRestrictions.h"
#include "lib/luasocket/src/NumberConv.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <cstring>

namespace {
constexpr size_t HostNameBytes = 256;

// Leaves one table on the stack. Each lua_setfield pops the finished value, which brings the outer
// table back to the top for the next field.
void PushResolved(lua_State* L, const SHostEntry& entry)
{
	lua_newtable(L);
	lua_pushstring(L, entry.name.c_str());
	lua_setfield(L, -2, "name");
	lua_newtable(L);
	// Lua arrays start at 1, so element 0 is stored under key 1.
	for (size_t i = 0; i < entry.aliases.size(); i++) {
		lua_pushstring(L, entry.aliases[i].c_str());
		lua_rawseti(L, -2, static_cast<int>(i + 1));
	}
	lua_setfield(L, -2, "alias");
	lua_newtable(L);
	for (size_t i = 0; i < entry.addresses.size(); i++) {
		lua_pushstring(L, socket_addrtostr(entry.addresses[i]).c_str());
		lua_rawseti(L, -2, static_cast<int>(i + 1));
	}
	lua_setfield(L, -2, "ip");
}

/// A dotted address is looked up in reverse, anything else by name.
int GetHost(const char* address, SHostEntry& out)
{
	// inet_aton returns zero for text that is not an address, which is what selects the lookup by
	// name.
	in_addr addr;
	if (inet_aton(address, &addr) != 0)
		return socket_gethostbyaddr(addr, out);
	return socket_gethostbyname(address, out);
}

int DnsToIp(lua_State* L)
{
	const char* address = luaL_checkstring(L, 1);
	// Asked before any lookup, so a name that no rule allows causes no traffic at all.
	if (!isAllowedByRules(CLuaSocketRestrictions::ALL, address, -1)) {
		LOG_L(L_ERROR, "Access to '%s' denied", address);
		lua_pushnil(L);
		lua_pushstring(L, "hostname not in allowed list");
		return 2;
	}
	SHostEntry entry;
	if (const int err = GetHost(address, entry); err != IoDone) {
		lua_pushnil(L);
		lua_pushstring(L, socket_hoststrerror(err));
		return 2;
	}
	// front() needs a non-empty list, so this relies on a lookup returning IoDone only with at
	// least one address.
	const std::string first = socket_addrtostr(entry.addresses.front());
	addIPToRules(address, first.c_str());
	lua_pushstring(L, first.c_str());
	// The table becomes the second result, after the address string.
	PushResolved(L, entry);
	return 2;
}

int DnsToHostName(lua_State* L)
{
	const char* address = luaL_checkstring(L, 1);
	SHostEntry entry;
	if (const int err = GetHost(address, entry); err != IoDone) {
		lua_pushnil(L);
		lua_pushstring(L, socket_hoststrerror(err));
		return 2;
	}
	addIPToRules(address, entry.name.c_str());
	lua_pushstring(L, entry.name.c_str());
	PushResolved(L, entry);
	return 2;
}

int DnsGetHostName(lua_State* L)
{
	// The array is one byte longer than the size given to gethostname and starts zeroed, so a name
	// cut off at the limit still ends in a terminator.
	char name[HostNameBytes + 1] = {};
	if (gethostname(name, HostNameBytes) < 0) {
		lua_pushnil(L);
		lua_pushstring(L, "gethostname failed");
		return 2;
	}
	lua_pushstring(L, name);
	return 1;
}

const luaL_Reg dnsFuncs[] = {
    {"toip", DnsToIp},
    {"tohostname", DnsToHostName},
    {"gethostname", DnsGetHostName},
    {nullptr, nullptr},
};

/// Fills outAddr from a dotted address or a host name. A name's first address
/// inherits the name's rules; then the normalised address must pass the rules
/// as well, so that "127.1" or a name cannot get around a rule written for the
/// dotted form. The error text, or null.
const char* ResolveChecked(t_socket* ps, const char* address, uint16_t port, bool connect, in_addr* outAddr,
                           const char* deniedText)
{
	// Numeric text is converted in place without a lookup; only a name reaches the resolver.
	if (inet_aton(address, outAddr) == 0) {
		SHostEntry entry;
		if (const int err = socket_gethostbyname(address, entry); err != IoDone)
			return socket_hoststrerror(err);
		*outAddr = entry.addresses.front();
		addIPToRules(address, socket_addrtostr(*outAddr).c_str());
	}
	const std::string normalised = socket_addrtostr(*outAddr);
	// Text already in normal dotted form was asked about by the caller with the same port and
	// direction, so only changed text is asked about again. A name always differs from its address
	// and so always gets this second check.
	if (normalised != address && !isAllowed(*ps, normalised.c_str(), port, connect))
		return deniedText;
	return nullptr;
}

int PushAddressOrFail(lua_State* L, int res, const sockaddr_in& addr, const char* failure)
{
	// The address is read only when the call succeeded, because a failed getpeername or
	// getsockname leaves it unset.
	if (res < 0)
		return inet_pushfailure(L, failure);
	inet_pushaddress(L, addr);
	return 2;
}
} // namespace

void inet_open(lua_State* L)
{
	lua_newtable(L);
	luaL_register(L, nullptr, dnsFuncs);
	lua_setfield(L, -2, "dns");
}

const char* inet_trycreate(t_socket* ps, int type)
{
	return socket_strerror(socket_create(ps, AF_INET, type, 0));
}

const char* inet_tryconnect(t_socket* ps, const char* address, uint16_t port, t_timeout_* tm)
{
	constexpr const char* Denied = "connect denied";
	// Comes before any resolving, so a refused name causes no lookup.
	if (!isAllowed(*ps, address, port, true))
		return Denied;
	sockaddr_in remote;
	std::memset(&remote, 0, sizeof(remote));
	remote.sin_family = AF_INET;
	remote.sin_port = htons(port);
	// The wildcard passes the rules check above like any other text but is not resolved.
	// Connecting with AF_UNSPEC is how a datagram socket drops its peer.
	if (std::strcmp(address, "*") == 0)
		remote.sin_family = AF_UNSPEC;
	else if (const char* err = ResolveChecked(ps, address, port, true, &remote.sin_addr, Denied); err != nullptr)
		return err;
	return socket_strerror(socket_connect(ps, reinterpret_cast<const sockaddr*>(&remote), sizeof(remote), tm));
}

const char* inet_trybind(t_socket* ps, const char* address, uint16_t port)
{
	constexpr const char* Denied = "bind denied";
	if (!isAllowed(*ps, address, port, false))
		return Denied;
	sockaddr_in local;
	std::memset(&local, 0, sizeof(local));
	local.sin_family = AF_INET;
	local.sin_port = htons(port);
	local.sin_addr.s_addr = htonl(INADDR_ANY);
	// The wildcard keeps INADDR_ANY from above; other text has it overwritten by the resolved
	// address.
	if (std::strcmp(address, "*") != 0) {
		if (const char* err = ResolveChecked(ps, address, port, false, &local.sin_addr, Denied); err != nullptr)
			return err;
	}
	const int err = socket_bind(ps, reinterpret_cast<const sockaddr*>(&local), sizeof(local));
	// Only a failed socket_bind closes the socket; a refusal or failed lookup has returned earlier
	// and leaves it open. The code is held in err, so closing cannot change the error reported.
	if (err != IoDone)
		socket_destroy(ps);
	return socket_strerror(err);
}

int inet_meth_getpeername(lua_State* L, t_socket* ps)
{
	sockaddr_in peer;
	socklen_t len = sizeof(peer);
	const int res = getpeername(*ps, reinterpret_cast<sockaddr*>(&peer), &len);
	return PushAddressOrFail(L, res, peer, "getpeername failed");
}

int inet_meth_getsockname(lua_State* L, t_socket* ps)
{
	sockaddr_in local;
	socklen_t len = sizeof(local);
	const int res = getsockname(*ps, reinterpret_cast<sockaddr*>(&local), &len);
	return PushAddressOrFail(L, res, local, "getsockname failed");
}

int inet_meth_getfd(lua_State* L, t_socket* ps)
{
	lua_pushnumber(L, static_cast<lua_Number>(*ps));
	return 1;
}

int inet_meth_setfd(lua_State* L, t_socket* ps)
{
	const t_socket fd = SocketNumberToInt(luaL_checknumber(L, 2));
	// luaL_argerror does not return, so Lua sees either an error or a call without results.
	if (!socket_setfd(ps, fd))
		luaL_argerror(L, 2, "not a descriptor of the socket library");
	return 0;
}

int inet_meth_close(lua_State* L, t_socket* ps)
{
	socket_destroy(ps);
	lua_pushnumber(L, 1);
	return 1;
}

// The return value is the number of Lua results, so a Lua function can return this call directly.
int inet_pushfailure(lua_State* L, const char* err)
{
	lua_pushnil(L);
	lua_pushstring(L, err);
	return 2;
}

// Pushes two values but returns no count, so the caller must report 2 itself. The port is stored
// in network order: the bytes 0x1F 0x90 are pushed as 8080.
void inet_pushaddress(lua_State* L, const sockaddr_in& addr)
{
	lua_pushstring(L, socket_addrtostr(addr.sin_addr).c_str());
	lua_pushnumber(L, ntohs(addr.sin_port));
}
