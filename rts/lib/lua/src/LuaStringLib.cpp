// The "string" library of the interpreter and the metatable shared by all
// strings. Pattern functions live in LuaStringPattern.cpp, format in
// LuaStringFormat.cpp. Positions are 1-based; negative ones count from the end.
#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lualib.h"
#include "lib/lua/src/LuaDo.h"
#include "lib/lua/src/LuaGC.h"
#include "lib/lua/src/LuaState.h"
#include "lib/lua/src/LuaString.h"

#include <climits>
#include <cstddef>
#include <cstring>

int LuaStrFind(lua_State* L);
int LuaStrMatch(lua_State* L);
int LuaStrGmatch(lua_State* L);
int LuaStrGsub(lua_State* L);
int LuaStrFormat(lua_State* L);

/// Copies l bytes into the buffer; a piece of a block or more goes in as one string.
void LuaStrAddBytes(luaL_Buffer* b, const char* s, size_t l)
{
	if (l >= LUAL_BUFFERSIZE) {
		lua_pushlstring(b->L, s, l);
		luaL_addvalue(b);
		return;
	}
	while (l > 0) {
		size_t room = static_cast<size_t>(b->buffer + LUAL_BUFFERSIZE - b->p);
		if (room == 0) {
			luaL_prepbuffer(b);
			room = LUAL_BUFFERSIZE;
		}
		const size_t n = (l < room) ? l : room;
		memcpy(b->p, s, n);
		luaL_addsize(b, n);
		s += n;
		l -= n;
	}
}

namespace {
// No string may outgrow what a position (a 32-bit integer) can address.
constexpr size_t MaxResultBytes = INT_MAX;

/// luaL_checklstring of argument n where it is a string already, without the API's lookups.
const char* CheckStr(lua_State* L, int n, size_t* l)
{
	const TValue* o = L->base + (n - 1);
	if (o < L->top && ttisstring(o)) {
		*l = tsvalue(o)->len;
		return svalue(o);
	}
	return luaL_checklstring(L, n, l);
}

/// luaL_optinteger of argument n where it is a number, nil or absent, without the API's lookups.
lua_Integer OptInt(lua_State* L, int n, lua_Integer def)
{
	const TValue* o = L->base + (n - 1);
	if (o >= L->top || ttisnil(o))
		return def;
	if (ttisnumber(o))
		return lua_number2int(nvalue(o));
	return luaL_optinteger(L, n, def);
}

/// luaL_checkinteger of argument n where it is a number, without the API's lookups.
lua_Integer CheckInt(lua_State* L, int n)
{
	const TValue* o = L->base + (n - 1);
	if (o < L->top && ttisnumber(o))
		return lua_number2int(nvalue(o));
	return luaL_checkinteger(L, n);
}

ptrdiff_t PosRelat(ptrdiff_t pos, size_t len)
{
	if (pos < 0)
		pos += static_cast<ptrdiff_t>(len) + 1;
	return (pos >= 0) ? pos : 0;
}

int StrLen(lua_State* L)
{
	size_t l;
	luaL_checklstring(L, 1, &l);
	lua_pushinteger(L, static_cast<lua_Integer>(l));
	return 1;
}

int StrSub(lua_State* L)
{
	size_t l;
	const char* s = CheckStr(L, 1, &l);
	ptrdiff_t start = PosRelat(CheckInt(L, 2), l);
	ptrdiff_t end = PosRelat(OptInt(L, 3, -1), l);
	if (start < 1)
		start = 1;
	if (end > static_cast<ptrdiff_t>(l))
		end = static_cast<ptrdiff_t>(l);
	if (start <= end)
		lua_pushlstring(L, s + start - 1, end - start + 1);
	else
		lua_pushliteral(L, "");
	return 1;
}

/// Pushes the string of the l bytes, l > 0, that fill(out) writes to out, without touching
/// the state. What a buffer would push: a text that fits one is made on the C stack and
/// pushed as one string; a longer one is written straight into its new string object (the
/// buffer would make a string of each block and then join them).
template <typename Fill> void PushBuilt(lua_State* L, size_t l, Fill fill)
{
	if (l <= LUAL_BUFFERSIZE) {
		char bytes[LUAL_BUFFERSIZE];
		fill(bytes);
		lua_pushlstring(L, bytes, l);
		return;
	}
	luaC_checkGC(L); // where the buffer's first push would make it
	char* text = luaS_openstring(L, l);
	fill(text);
	setsvalue2s(L, L->top, luaS_internopened(L, text));
	incr_top(L);
}

/// Pushes the l bytes made by step(i) for i in 0..l-1.
template <typename Step> void BuildBytes(lua_State* L, size_t l, Step step)
{
	if (l == 0) {
		luaL_Buffer b;
		luaL_buffinit(L, &b);
		luaL_pushresult(&b);
		return;
	}
	PushBuilt(L, l, [l, &step](char* out) {
		for (size_t k = 0; k < l; k++)
			out[k] = step(k);
	});
}

int StrReverse(lua_State* L)
{
	size_t l;
	const char* s = luaL_checklstring(L, 1, &l);
	BuildBytes(L, l, [s, l](size_t i) { return s[l - 1 - i]; });
	return 1;
}

struct SCaseTables {
	char lower[256];
	char upper[256];
};

/// The case mappings of the C locale, in which the engine runs; fixed here so
/// that a host that changes its locale cannot change the results.
constexpr SCaseTables MakeCaseTables()
{
	SCaseTables t{};
	for (int c = 0; c < 256; c++) {
		t.lower[c] = static_cast<char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
		t.upper[c] = static_cast<char>((c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c);
	}
	return t;
}

constexpr SCaseTables CaseTables = MakeCaseTables();

int StrLower(lua_State* L)
{
	size_t l;
	const char* s = luaL_checklstring(L, 1, &l);
	const char* map = CaseTables.lower;
	BuildBytes(L, l, [s, map](size_t i) { return map[static_cast<unsigned char>(s[i])]; });
	return 1;
}

int StrUpper(lua_State* L)
{
	size_t l;
	const char* s = luaL_checklstring(L, 1, &l);
	const char* map = CaseTables.upper;
	BuildBytes(L, l, [s, map](size_t i) { return map[static_cast<unsigned char>(s[i])]; });
	return 1;
}

int StrRep(lua_State* L)
{
	size_t l;
	const char* s = luaL_checklstring(L, 1, &l);
	const lua_Integer n = luaL_checkinteger(L, 2);
	if (n <= 0 || l == 0) {
		lua_pushliteral(L, "");
		return 1;
	}
	// checked before anything is built: a huge count would otherwise run for minutes toward a memory error
	if (l > MaxResultBytes / static_cast<size_t>(n))
		luaL_error(L, "resulting string too large");
	// a step of the host's budget per byte built, charged first: a bound stops it before the work
	luaE_chargesteps(L, static_cast<long long>(l * static_cast<size_t>(n)));
	if (l == 1) {
		const char c = s[0];
		BuildBytes(L, static_cast<size_t>(n), [c](size_t) { return c; });
		return 1;
	}
	PushBuilt(L, l * static_cast<size_t>(n), [s, l, n](char* out) {
		for (lua_Integer i = 0; i < n; i++, out += l)
			memcpy(out, s, l);
	});
	return 1;
}

#if defined(__GNUC__)
[[gnu::noinline]]
#endif
int StrByteGeneral(lua_State* L)
{
	size_t l;
	const char* s = CheckStr(L, 1, &l);
	ptrdiff_t posi = PosRelat(OptInt(L, 2, 1), l);
	ptrdiff_t pose = PosRelat(OptInt(L, 3, posi), l);
	if (posi <= 0)
		posi = 1;
	if (pose > static_cast<ptrdiff_t>(l))
		pose = static_cast<ptrdiff_t>(l);
	if (posi > pose)
		return 0;
	if (pose - posi >= INT_MAX)
		luaL_error(L, "string slice too long");
	const int n = static_cast<int>(pose - posi + 1);
	// a C function's frame has room for a few results, below the stack's end: what the
	// check would find for them without growing anything
	if (L->ci->top - L->top < n)
		luaL_checkstack(L, n, "string slice too long");
	// room for n was just made sure of: the values go straight in
	StkId top = L->top;
	for (int i = 0; i < n; i++)
		setnvalue(top++, cast_num(static_cast<unsigned char>(s[posi + i - 1])));
	L->top = top;
	return n;
}

/// string.byte(s, i) of one byte inside s, the commonest use, without the general path's
/// register saves: what that path gives for it.
int StrByte(lua_State* L)
{
	const TValue* a = L->base;
	if (L->top - a == 2 && ttisstring(a) && ttisnumber(a + 1) && L->top < L->ci->top) {
		const size_t l = tsvalue(a)->len;
		const ptrdiff_t pos = PosRelat(lua_number2int(nvalue(a + 1)), l);
		if (pos >= 1 && pos <= static_cast<ptrdiff_t>(l)) {
			setnvalue(L->top, cast_num(static_cast<unsigned char>(svalue(a)[pos - 1])));
			L->top++;
			return 1;
		}
	}
	return StrByteGeneral(L);
}

#if defined(__GNUC__)
[[gnu::noinline]]
#endif
int StrCharGeneral(lua_State* L)
{
	const int n = lua_gettop(L);
	if (n >= 1 && n <= 32) {
		// what the buffer would push, one string of the n bytes, without the buffer
		char bytes[32];
		for (int i = 1; i <= n; i++) {
			const int c = static_cast<int>(CheckInt(L, i));
			luaL_argcheck(L, static_cast<unsigned char>(c) == c, i, "invalid value");
			bytes[i - 1] = static_cast<char>(static_cast<unsigned char>(c));
		}
		lua_pushlstring(L, bytes, static_cast<size_t>(n));
		return 1;
	}
	luaL_Buffer b;
	luaL_buffinit(L, &b);
	for (int i = 1; i <= n; i++) {
		const int c = static_cast<int>(CheckInt(L, i));
		luaL_argcheck(L, static_cast<unsigned char>(c) == c, i, "invalid value");
		luaL_addchar(&b, static_cast<unsigned char>(c));
	}
	luaL_pushresult(&b);
	return 1;
}

/// string.char(c) of one number that is a byte, the commonest use, without the general
/// path's register saves: what that path gives for it.
int StrChar(lua_State* L)
{
	const TValue* a = L->base;
	if (L->top - a == 1 && ttisnumber(a)) {
		const int c = static_cast<int>(lua_number2int(nvalue(a)));
		if (static_cast<unsigned char>(c) == c) {
			const char byte = static_cast<char>(c);
			lua_pushlstring(L, &byte, 1);
			return 1;
		}
	}
	return StrCharGeneral(L);
}

int DumpWriter(lua_State*, const void* p, size_t sz, void* b)
{
	LuaStrAddBytes(static_cast<luaL_Buffer*>(b), static_cast<const char*>(p), sz);
	return 0;
}

int StrDump(lua_State* L)
{
	luaL_checktype(L, 1, LUA_TFUNCTION);
	lua_settop(L, 1);
	luaL_Buffer b;
	luaL_buffinit(L, &b);
	if (lua_dump(L, DumpWriter, &b) != 0)
		luaL_error(L, "unable to dump given function");
	luaL_pushresult(&b);
	return 1;
}

int StrGfind(lua_State* L)
{
	luaL_error(L, "'string.gfind' was renamed to 'string.gmatch'");
}

const luaL_Reg Functions[] = {
    {"byte", StrByte},        {"char", StrChar},   {"dump", StrDump},        {"find", LuaStrFind},
    {"format", LuaStrFormat}, {"gfind", StrGfind}, {"gmatch", LuaStrGmatch}, {"gsub", LuaStrGsub},
    {"len", StrLen},          {"lower", StrLower}, {"match", LuaStrMatch},   {"rep", StrRep},
    {"reverse", StrReverse},  {"sub", StrSub},     {"upper", StrUpper},      {nullptr, nullptr},
};

/// Gives every string a metatable whose __index is the library table (at the top of the stack).
void CreateMetatable(lua_State* L)
{
	lua_createtable(L, 0, 1);
	lua_pushliteral(L, "");
	lua_pushvalue(L, -2);
	lua_setmetatable(L, -2);
	lua_pop(L, 1);
	lua_pushvalue(L, -2);
	lua_setfield(L, -2, "__index");
	lua_pop(L, 1);
}
} // namespace

int luaopen_string(lua_State* L)
{
	luaL_register(L, LUA_STRLIBNAME, Functions);
	CreateMetatable(L);
	return 1;
}
