// The base library: the global functions of every state. tostring never
// shows addresses, pairs honours __pairs, and no loader here accepts
// precompiled chunks.
#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lualib.h"
#include "lib/lua/src/LuaApi.h"
#include "lib/lua/src/LuaCoInPlace.h"
#include "lib/lua/src/LuaDo.h"
#include "lib/lua/src/LuaGC.h"
#include "lib/lua/src/LuaTable.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int LuaCoroutineOpen(lua_State* L);

namespace {
int LuaPrint(lua_State* L)
{
	const int n = lua_gettop(L);
	lua_getglobal(L, "tostring");
	for (int i = 1; i <= n; i++) {
		lua_pushvalue(L, -1);
		lua_pushvalue(L, i);
		lua_call(L, 1, 1);
		const char* s = lua_tostring(L, -1);
		if (s == nullptr)
			return luaL_error(L, LUA_QL("tostring") " must return a string to " LUA_QL("print"));
		if (i > 1)
			fputs("\t", stdout);
		fputs(s, stdout);
		lua_pop(L, 1);
	}
	fputs("\n", stdout);
	return 0;
}

/// Reads an unsigned integer in the given base; trailing white space is allowed, anything else fails.
bool ParseInBase(const char* s, int base, unsigned long* out)
{
	char* e;
	*out = strtoul(s, &e, base);
	if (s == e)
		return false;
	while (isspace(static_cast<unsigned char>(*e)))
		e++;
	return *e == '\0';
}

int LuaToNumber(lua_State* L)
{
	const int base = luaL_optint(L, 2, 10);
	if (base == 10) {
		luaL_checkany(L, 1);
		if (lua_isnumber(L, 1)) {
			lua_pushnumber(L, lua_tonumber(L, 1));
			return 1;
		}
	} else {
		const char* s1 = luaL_checkstring(L, 1);
		luaL_argcheck(L, 2 <= base && base <= 36, 2, "base out of range");
		unsigned long n;
		if (ParseInBase(s1, base, &n)) {
			lua_pushnumber(L, static_cast<lua_Number>(n));
			return 1;
		}
	}
	lua_pushnil(L);
	return 1;
}

int LuaError(lua_State* L)
{
	const int level = luaL_optint(L, 2, 1);
	lua_settop(L, 1);
	if (lua_isstring(L, 1) && level > 0) {
		luaL_where(L, level);
		lua_pushvalue(L, 1);
		lua_concat(L, 2);
	}
	return lua_error(L);
}

int LuaGetMetatable(lua_State* L)
{
	luaL_checkany(L, 1);
	if (!lua_getmetatable(L, 1)) {
		lua_pushnil(L);
		return 1;
	}
	luaL_getmetafield(L, 1, "__metatable");
	return 1; // either the __metatable field or the metatable
}

int LuaSetMetatable(lua_State* L)
{
	// a table that has no metatable yet, the usual case, has no protection to ask about
	StkId base = L->base;
	if (L->top - base >= 2 && ttistable(base) && hvalue(base)->metatable == nullptr &&
	    (ttisnil(base + 1) || ttistable(base + 1))) {
		if (ttistable(base + 1)) {
			Table* h = hvalue(base);
			h->metatable = hvalue(base + 1);
			luaC_objbarriert(L, h, h->metatable);
		}
		L->top = base + 1;
		return 1;
	}
	const int t = lua_type(L, 2);
	luaL_checktype(L, 1, LUA_TTABLE);
	luaL_argcheck(L, t == LUA_TNIL || t == LUA_TTABLE, 2, "nil or table expected");
	if (luaL_getmetafield(L, 1, "__metatable"))
		luaL_error(L, "cannot change a protected metatable");
	lua_settop(L, 2);
	lua_setmetatable(L, 1);
	return 1;
}

void GetFunc(lua_State* L)
{
	if (lua_isfunction(L, 1)) {
		lua_pushvalue(L, 1);
		return;
	}
	lua_Debug ar;
	const int level = luaL_optint(L, 1, 1);
	luaL_argcheck(L, level >= 0, 1, "level must be non-negative");
	if (lua_getstack(L, level, &ar) == 0)
		luaL_argerror(L, 1, "invalid level");
	lua_getinfo(L, "f", &ar);
	if (lua_isnil(L, -1))
		luaL_error(L, "no function environment for tail call at level %d", level);
}

int LuaGetFenv(lua_State* L)
{
	GetFunc(L);
	if (lua_iscfunction(L, -1))
		lua_pushvalue(L, LUA_GLOBALSINDEX); // a C function shows the globals
	else
		lua_getfenv(L, -1);
	return 1;
}

int LuaSetFenv(lua_State* L)
{
	luaL_checktype(L, 2, LUA_TTABLE);
	GetFunc(L);
	lua_pushvalue(L, 2);
	if (lua_isnumber(L, 1) && lua_tonumber(L, 1) == 0) {
		lua_pushthread(L);
		lua_insert(L, -2);
		lua_setfenv(L, -2);
		return 0;
	}
	if (lua_iscfunction(L, -2) || lua_setfenv(L, -2) == 0)
		luaL_error(L, LUA_QL("setfenv") " cannot change environment of given object");
	return 1;
}

int LuaRawEqual(lua_State* L)
{
	luaL_checkany(L, 1);
	luaL_checkany(L, 2);
	lua_pushboolean(L, lua_rawequal(L, 1, 2));
	return 1;
}

int LuaRawGet(lua_State* L)
{
	luaL_checktype(L, 1, LUA_TTABLE);
	luaL_checkany(L, 2);
	lua_settop(L, 2);
	lua_rawget(L, 1);
	return 1;
}

int LuaRawSet(lua_State* L)
{
	luaL_checktype(L, 1, LUA_TTABLE);
	luaL_checkany(L, 2);
	luaL_checkany(L, 3);
	lua_settop(L, 3);
	lua_rawset(L, 1);
	return 1;
}

int LuaGcInfo(lua_State* L)
{
	lua_pushinteger(L, lua_gc(L, LUA_GCCOUNT, 0));
	return 1;
}

int LuaCollectGarbage(lua_State* L)
{
	static const char* const opts[] = {"stop", "restart",  "collect",    "count",
	                                   "step", "setpause", "setstepmul", nullptr};
	static const int optsnum[] = {LUA_GCSTOP, LUA_GCRESTART,  LUA_GCCOLLECT,   LUA_GCCOUNT,
	                              LUA_GCSTEP, LUA_GCSETPAUSE, LUA_GCSETSTEPMUL};
	const int o = luaL_checkoption(L, 1, "collect", opts);
	const int ex = luaL_optint(L, 2, 0);
	const int res = lua_gc(L, optsnum[o], ex);
	switch (optsnum[o]) {
	case LUA_GCCOUNT: {
		const int b = lua_gc(L, LUA_GCCOUNTB, 0);
		lua_pushnumber(L, res + (static_cast<lua_Number>(b) / 1024));
		return 1;
	}
	case LUA_GCSTEP:
		lua_pushboolean(L, res);
		return 1;
	default:
		lua_pushnumber(L, res);
		return 1;
	}
}

int LuaType(lua_State* L)
{
	luaL_checkany(L, 1);
	lua_pushstring(L, luaL_typename(L, 1));
	return 1;
}

int LuaNext(lua_State* L)
{
	luaL_checktype(L, 1, LUA_TTABLE);
	lua_settop(L, 2);
	if (lua_next(L, 1))
		return 2;
	lua_pushnil(L);
	return 1;
}

int LuaPairs(lua_State* L)
{
	if (luaL_getmetafield(L, 1, "__pairs")) {
		lua_pushvalue(L, 1);
		lua_call(L, 1, 3);
		return 3;
	}
	lua_pushvalue(L, lua_upvalueindex(1)); // next
	lua_pushvalue(L, 1);
	lua_pushnil(L);
	return 3;
}

int IpairsAux(lua_State* L)
{
	const int i = luaL_checkint(L, 2);
	luaL_checktype(L, 1, LUA_TTABLE);
	lua_pushinteger(L, i + 1);
	lua_rawgeti(L, 1, i + 1);
	return lua_isnil(L, -1) ? 0 : 2;
}

int LuaIpairs(lua_State* L)
{
	luaL_checktype(L, 1, LUA_TTABLE);
	lua_pushvalue(L, lua_upvalueindex(1));
	lua_pushvalue(L, 1);
	lua_pushinteger(L, 0);
	return 3;
}

int LoadAux(lua_State* L, int status)
{
	if (status == 0)
		return 1;
	lua_pushnil(L);
	lua_insert(L, -2); // nil before the message
	return 2;
}

int LuaLoadString(lua_State* L)
{
	size_t l;
	const char* s = luaL_checklstring(L, 1, &l);
	const char* chunkname = luaL_optstring(L, 2, s);
	return LoadAux(L, luaL_loadbuffer(L, s, l, chunkname));
}

int LuaLoadFile(lua_State* L)
{
	const char* fname = luaL_optstring(L, 1, nullptr);
	return LoadAux(L, luaL_loadfile(L, fname));
}

constexpr int ReservedSlot = 3; // the reader keeps its last piece here, safe from the collector

const char* GenericReader(lua_State* L, void*, size_t* size)
{
	luaL_checkstack(L, 2, "too many nested functions");
	lua_pushvalue(L, 1);
	lua_call(L, 0, 1);
	if (lua_isnil(L, -1)) {
		*size = 0;
		return nullptr;
	}
	if (lua_isstring(L, -1)) {
		lua_replace(L, ReservedSlot);
		return lua_tolstring(L, ReservedSlot, size);
	}
	luaL_error(L, "reader function must return a string");
}

int LuaLoad(lua_State* L)
{
	const char* cname = luaL_optstring(L, 2, "=(load)");
	luaL_checktype(L, 1, LUA_TFUNCTION);
	lua_settop(L, ReservedSlot);
	return LoadAux(L, lua_load(L, GenericReader, nullptr, cname));
}

int LuaDoFile(lua_State* L)
{
	const char* fname = luaL_optstring(L, 1, nullptr);
	const int n = lua_gettop(L);
	if (luaL_loadfile(L, fname) != 0)
		lua_error(L);
	lua_call(L, 0, LUA_MULTRET);
	return lua_gettop(L) - n;
}

int LuaAssert(lua_State* L)
{
	luaL_checkany(L, 1);
	if (!lua_toboolean(L, 1))
		return luaL_error(L, "%s", luaL_optstring(L, 2, "assertion failed!"));
	return lua_gettop(L);
}

/// luaL_optint of argument `narg` (one of the `nargs` given) with a number or nothing in it
/// read in place; other values (a numeric string, a wrong type) the general way.
inline int OptIntArg(lua_State* L, int narg, int nargs, int def)
{
	const TValue* o = L->base + (narg - 1);
	if (narg > nargs || ttisnil(o))
		return def;
	if (ttisnumber(o))
		return lua_number2int(nvalue(o));
	return luaL_checkint(L, narg);
}

int LuaUnpack(lua_State* L)
{
	const int nargs = cast_int(L->top - L->base);
	if (nargs < 1 || !ttistable(L->base))
		luaL_checktype(L, 1, LUA_TTABLE);
	const int i = OptIntArg(L, 2, nargs, 1);
	// the length only when no end is given
	const int e = (nargs < 3 || ttisnil(L->base + 2)) ? luaH_getn(hvalue(L->base)) : OptIntArg(L, 3, nargs, 0);
	if (i > e)
		return 0;
	// counted in 64 bits: a range as wide as the int span must fail, not wrap to a small count
	const int64_t n = static_cast<int64_t>(e) - i + 1;
	// lua_checkstack changes nothing when the frame already has the room
	const bool room = n <= L->ci->top - L->top && L->top - L->base + n <= LUAI_MAXCSTACK;
	if (!room && (n <= 0 || n >= INT32_MAX || !lua_checkstack(L, static_cast<int>(n))))
		return luaL_error(L, "too many results to unpack");
	// lua_rawgeti of each, straight from the table
	Table* t = hvalue(L->base);
	for (int k = i;; k++) {
		setobj2s(L, L->top, luaH_getint(t, k));
		L->top++;
		if (k == e)
			break;
	}
	return static_cast<int>(n);
}

int LuaSelect(lua_State* L)
{
	// select("#", ...) and select(i, ...) take their first argument as it stands
	const int n = static_cast<int>(L->top - L->base);
	const TValue* first = L->base;
	if (n >= 1 && ttisstring(first) && *svalue(first) == '#') {
		setnvalue(L->top, cast_num(n - 1));
		L->top++;
		return 1;
	}
	// a number needs none of the conversion checks (the common select(i, ...))
	int i = (n >= 1 && ttisnumber(first)) ? lua_number2int(nvalue(first)) : luaL_checkint(L, 1);
	if (i < 0)
		i = n + i;
	else if (i > n)
		i = n;
	luaL_argcheck(L, 1 <= i, 1, "index out of range");
	return n - i;
}

} // namespace

// pcall and xpcall called from Lua frames mostly take the interpreter's own way (see
// SInPlaceRun); this is the way of every other call, whose steps that one follows.
int LuaPcall(lua_State* L)
{
	if (L->top <= L->base)
		luaL_checkany(L, 1); // raises
	luaE_chargesteps(L, ProtectedCallStepCost);
	return luaA_pcallframe(L);
}

int LuaXpcall(lua_State* L)
{
	luaL_checkany(L, 2);
	luaE_chargesteps(L, ProtectedCallStepCost);
	lua_settop(L, 2);
	lua_insert(L, 1); // the handler below the function
	return luaA_xpcallframe(L);
}

namespace {
int LuaToString(lua_State* L)
{
	luaL_checkany(L, 1);
	if (luaL_callmeta(L, 1, "__tostring"))
		return 1;
	switch (lua_type(L, 1)) {
	case LUA_TNUMBER:
		// the text made in the argument's slot is the string a push of it would find: pushed
		// as it is, after the collector's check that push makes
		lua_tolstring(L, 1, nullptr);
		luaC_checkGC(L);
		lua_pushvalue(L, 1);
		break;
	case LUA_TSTRING:
		lua_pushvalue(L, 1);
		break;
	case LUA_TBOOLEAN:
		lua_pushstring(L, (lua_toboolean(L, 1) ? "true" : "false"));
		break;
	case LUA_TNIL:
		lua_pushliteral(L, "nil");
		break;
	case LUA_TLIGHTUSERDATA:
		lua_pushliteral(L, "<lightuserdata>"); // addresses would make output differ between runs
		break;
	case LUA_TTABLE:
		lua_pushliteral(L, "<table>");
		break;
	case LUA_TFUNCTION:
		lua_pushliteral(L, "<function>");
		break;
	case LUA_TUSERDATA:
		lua_pushliteral(L, "<userdata>");
		break;
	case LUA_TTHREAD:
		lua_pushliteral(L, "<thread>");
		break;
	default:
		lua_pushliteral(L, "<unknown>");
		break;
	}
	return 1;
}

int LuaNewProxy(lua_State* L)
{
	lua_settop(L, 1);
	lua_newuserdata(L, 0);
	if (lua_toboolean(L, 1) == 0)
		return 1;
	if (lua_isboolean(L, 1)) {
		lua_newtable(L);
		lua_pushvalue(L, -1);
		lua_pushboolean(L, 1);
		lua_rawset(L, lua_upvalueindex(1)); // remember the metatable as a proxy's
	} else {
		bool validproxy = false;
		if (lua_getmetatable(L, 1)) {
			lua_rawget(L, lua_upvalueindex(1));
			validproxy = lua_toboolean(L, -1);
			lua_pop(L, 1);
		}
		luaL_argcheck(L, validproxy, 1, "boolean or proxy expected");
		lua_getmetatable(L, 1);
	}
	lua_setmetatable(L, 2);
	return 1;
}

const luaL_Reg BaseFuncs[] = {
    {"assert", LuaAssert},
    {"collectgarbage", LuaCollectGarbage},
    {"dofile", LuaDoFile},
    {"error", LuaError},
    {"gcinfo", LuaGcInfo},
    {"getfenv", LuaGetFenv},
    {"getmetatable", LuaGetMetatable},
    {"loadfile", LuaLoadFile},
    {"load", LuaLoad},
    {"loadstring", LuaLoadString},
    {"next", LuaNext},
    {"pcall", LuaPcall},
    {"print", LuaPrint},
    {"rawequal", LuaRawEqual},
    {"rawget", LuaRawGet},
    {"rawset", LuaRawSet},
    {"select", LuaSelect},
    {"setfenv", LuaSetFenv},
    {"setmetatable", LuaSetMetatable},
    {"tonumber", LuaToNumber},
    {"tostring", LuaToString},
    {"type", LuaType},
    {"unpack", LuaUnpack},
    {"xpcall", LuaXpcall},
    {nullptr, nullptr},
};

void AuxOpen(lua_State* L, const char* name, lua_CFunction f, lua_CFunction u)
{
	lua_pushcfunction(L, u);
	lua_pushcclosure(L, f, 1);
	lua_setfield(L, -2, name);
}

void BaseOpen(lua_State* L)
{
	lua_pushvalue(L, LUA_GLOBALSINDEX);
	lua_setglobal(L, "_G");
	luaL_register(L, "_G", BaseFuncs);
	lua_pushliteral(L, "Lua 5.1 with Quenor-specific changes");
	lua_setglobal(L, "_VERSION");
	AuxOpen(L, "ipairs", LuaIpairs, IpairsAux);
	AuxOpen(L, "pairs", LuaPairs, LuaNext);
	lua_createtable(L, 0, 1); // the weak table of proxy metatables, its own metatable
	lua_pushvalue(L, -1);
	lua_setmetatable(L, -2);
	lua_pushliteral(L, "kv");
	lua_setfield(L, -2, "__mode");
	lua_pushcclosure(L, LuaNewProxy, 1);
	lua_setglobal(L, "newproxy");
}
} // namespace

bool luaD_isplainraiser(lua_CFunction f)
{
	return f == LuaError || f == LuaAssert;
}

int luaopen_base(lua_State* L)
{
	BaseOpen(L);
	LuaCoroutineOpen(L);
	return 2;
}
