// The "table" library of the interpreter: list functions over raw element
// access, with the quicksort whose comparison order scripts can observe
// through their comparators (and through which "invalid order function"
// arises), so its steps are kept exactly.
#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lualib.h"

#include "lib/lua/src/LuaApi.h"
#include "lib/lua/src/LuaDo.h"
#include "lib/lua/src/LuaGC.h"
#include "lib/lua/src/LuaState.h"
#include "lib/lua/src/LuaString.h"
#include "lib/lua/src/LuaTable.h"

#include <cstring>

namespace {
/// Checks that argument n is a table and answers its length.
int CheckedLength(lua_State* L, int n)
{
	luaL_checktype(L, n, LUA_TTABLE);
	return static_cast<int>(lua_objlen(L, n));
}

int TableForeachI(lua_State* L)
{
	const int n = CheckedLength(L, 1);
	luaL_checktype(L, 2, LUA_TFUNCTION);
	for (int i = 1; i <= n; i++) {
		lua_pushvalue(L, 2);
		lua_pushinteger(L, i);
		lua_rawgeti(L, 1, i);
		lua_call(L, 2, 1);
		if (!lua_isnil(L, -1))
			return 1;
		lua_pop(L, 1);
	}
	return 0;
}

int TableForeach(lua_State* L)
{
	luaL_checktype(L, 1, LUA_TTABLE);
	luaL_checktype(L, 2, LUA_TFUNCTION);
	lua_pushnil(L);
	while (lua_next(L, 1) != 0) {
		lua_pushvalue(L, 2);
		lua_pushvalue(L, -3);
		lua_pushvalue(L, -3);
		lua_call(L, 2, 1);
		if (!lua_isnil(L, -1))
			return 1;
		lua_pop(L, 2); // the result and the value; the key stays for lua_next
	}
	return 0;
}

int TableMaxN(lua_State* L)
{
	lua_Number largest = 0;
	luaL_checktype(L, 1, LUA_TTABLE);
	lua_pushnil(L);
	while (lua_next(L, 1) != 0) {
		lua_pop(L, 1);
		if (lua_type(L, -1) == LUA_TNUMBER) {
			const lua_Number key = lua_tonumber(L, -1);
			if (key > largest)
				largest = key;
		}
	}
	lua_pushnumber(L, largest);
	return 1;
}

int TableGetN(lua_State* L)
{
	lua_pushinteger(L, CheckedLength(L, 1));
	return 1;
}

int TableSetN(lua_State* L)
{
	luaL_checktype(L, 1, LUA_TTABLE);
	return luaL_error(L, LUA_QL("setn") " is obsolete");
}

int TableInsert(lua_State* L)
{
	int end = CheckedLength(L, 1) + 1; // the first empty slot
	int pos;
	switch (lua_gettop(L)) {
	case 2:
		pos = end;
		break;
	case 3:
		pos = luaL_checkint(L, 2);
		// a position past the end is stored as it is: nothing above it to move
		if (pos > end)
			end = pos;
		if (luaH_movearray(hvalue(Index2Adr(L, 1)), pos, pos + 1, end - pos))
			break;
		for (int i = end; i > pos; i--) {
			lua_rawgeti(L, 1, i - 1);
			lua_rawseti(L, 1, i);
		}
		break;
	default:
		return luaL_error(L, "wrong number of arguments to " LUA_QL("insert"));
	}
	lua_rawseti(L, 1, pos);
	return 0;
}

int TableRemove(lua_State* L)
{
	const int last = CheckedLength(L, 1);
	int pos = luaL_optint(L, 2, last);
	if (pos < 1 || pos > last)
		return 0;
	lua_rawgeti(L, 1, pos);
	if (luaH_movearray(hvalue(Index2Adr(L, 1)), pos + 1, pos, last - pos))
		pos = last;
	for (; pos < last; pos++) {
		lua_rawgeti(L, 1, pos + 1);
		lua_rawseti(L, 1, pos);
	}
	lua_pushnil(L);
	lua_rawseti(L, 1, last);
	return 1;
}

void AddConcatField(lua_State* L, luaL_Buffer* b, int i)
{
	lua_rawgeti(L, 1, i);
	if (!lua_isstring(L, -1))
		luaL_error(L, "invalid value (%s) at index %d in table for " LUA_QL("concat"), luaL_typename(L, -1), i);
	luaL_addvalue(b);
}

/// table.concat of elements first..last of h, all strings, as one string made at once
/// (the buffer would make a string of each block it fills and then join them); false,
/// with nothing done, when an element is anything else.
bool JoinStrings(lua_State* L, Table* h, int first, int last, const char* sep, size_t sepLen)
{
	// the collector's check first, where the buffer's first push would make it: a finalizer
	// it runs may change the table, which must not happen between the two passes below
	luaC_checkGC(L);
	size_t total = sepLen * static_cast<size_t>(static_cast<long long>(last) - first);
	for (int k = first;; k++) {
		const TValue* v = luaH_getint(h, k);
		if (!ttisstring(v))
			return false;
		total += tsvalue(v)->len;
		if (k == last)
			break;
	}
	const auto fill = [&](char* out) {
		// most elements and separators are a few bytes: copied in line rather than by a call
		const auto copy = [&out](const char* from, size_t len) {
			if (len <= 16) {
				for (size_t j = 0; j < len; j++)
					out[j] = from[j];
			} else {
				memcpy(out, from, len);
			}
			out += len;
		};
		for (int k = first;; k++) {
			const TValue* v = luaH_getint(h, k);
			copy(svalue(v), tsvalue(v)->len);
			if (k == last)
				break;
			copy(sep, sepLen);
		}
	};
	if (total <= LUAL_BUFFERSIZE) {
		char text[LUAL_BUFFERSIZE];
		fill(text);
		setsvalue2s(L, L->top, luaS_newlstr(L, text, total));
	} else {
		char* text = luaS_openstring(L, total);
		fill(text);
		setsvalue2s(L, L->top, luaS_internopened(L, text));
	}
	incr_top(L);
	return true;
}

int TableConcat(lua_State* L)
{
	size_t sepLen;
	const char* sep = luaL_optlstring(L, 2, "", &sepLen);
	luaL_checktype(L, 1, LUA_TTABLE);
	int i = luaL_optint(L, 3, 1);
	const int last = lua_isnoneornil(L, 4) ? static_cast<int>(lua_objlen(L, 1)) : luaL_checkint(L, 4);
	Table* h = hvalue(L->base);
	if (i <= last && JoinStrings(L, h, i, last, sep, sepLen))
		return 1;
	luaL_Buffer b;
	luaL_buffinit(L, &b);
	// a string that fits in the buffer is copied from its slot, as luaL_addvalue would copy
	// it after the push; everything else takes the way through the stack
	const auto add = [&](int k) {
		const TValue* v = luaH_getnum(h, k);
		if (ttisstring(v)) {
			const size_t len = tsvalue(v)->len;
			if (len <= static_cast<size_t>(b.buffer + LUAL_BUFFERSIZE - b.p)) {
				memcpy(b.p, svalue(v), len);
				b.p += len;
				return;
			}
		}
		AddConcatField(L, &b, k);
	};
	for (; i < last; i++) {
		add(i);
		luaL_addlstring(&b, sep, sepLen);
	}
	if (i == last)
		add(i);
	luaL_pushresult(&b);
	return 1;
}

/// Stores the two values on top of the stack at t[i] (the top one) and t[j].
void Set2(lua_State* L, int i, int j)
{
	lua_rawseti(L, 1, i);
	lua_rawseti(L, 1, j);
}

/// "a < b" by the comparator at argument 2 when there is one, else by the language's "<".
bool SortLess(lua_State* L, int a, int b)
{
	// a step of the host's budget per comparison: a comparator of Lua's pays its own calls besides
	luaE_chargesteps(L, 1);
	if (lua_isnil(L, 2))
		return lua_lessthan(L, a, b) != 0;
	lua_pushvalue(L, 2);
	lua_pushvalue(L, a - 1); // each push moves relative indices one further
	lua_pushvalue(L, b - 2);
	lua_call(L, 2, 1);
	const bool less = lua_toboolean(L, -1) != 0;
	lua_pop(L, 1);
	return less;
}

/// Orders t[l], t[m] and t[u] among themselves; answers false when the range needs no partition.
bool OrderEnds(lua_State* L, int l, int m, int u)
{
	lua_rawgeti(L, 1, l);
	lua_rawgeti(L, 1, u);
	if (SortLess(L, -1, -2))
		Set2(L, l, u);
	else
		lua_pop(L, 2);
	if (u - l == 1)
		return false;
	lua_rawgeti(L, 1, m);
	lua_rawgeti(L, 1, l);
	if (SortLess(L, -2, -1)) {
		Set2(L, m, l);
	} else {
		lua_pop(L, 1);
		lua_rawgeti(L, 1, u);
		if (SortLess(L, -1, -2))
			Set2(L, m, u);
		else
			lua_pop(L, 2);
	}
	return u - l != 2;
}

/// Partitions [l, u] around t[m], which is parked at u - 1; answers the pivot's final place.
/// A comparator that is not a strict order lets a scan run off the range, which is an error.
int Partition(lua_State* L, int l, int m, int u)
{
	lua_rawgeti(L, 1, m);
	lua_pushvalue(L, -1);
	lua_rawgeti(L, 1, u - 1);
	Set2(L, m, u - 1); // the pivot copy stays on the stack below the scans
	int i = l;
	int j = u - 1;
	for (;;) {
		while (lua_rawgeti(L, 1, ++i), SortLess(L, -1, -2)) {
			if (i > u)
				luaL_error(L, "invalid order function for sorting");
			lua_pop(L, 1);
		}
		while (lua_rawgeti(L, 1, --j), SortLess(L, -3, -1)) {
			if (j < l)
				luaL_error(L, "invalid order function for sorting");
			lua_pop(L, 1);
		}
		if (j < i) {
			lua_pop(L, 3);
			break;
		}
		Set2(L, i, j);
	}
	lua_rawgeti(L, 1, u - 1);
	lua_rawgeti(L, 1, i);
	Set2(L, u - 1, i);
	return i;
}

void SortRange(lua_State* L, int l, int u)
{
	while (l < u) {
		const int m = l + (u - l) / 2;
		if (!OrderEnds(L, l, m, u))
			return;
		const int p = Partition(L, l, m, u);
		// recurse into the smaller side so the depth stays logarithmic; loop on the larger
		if (p - l < u - p) {
			SortRange(L, l, p - 1);
			l = p + 1;
		} else {
			SortRange(L, p + 1, u);
			u = p - 1;
		}
	}
}

int TableSort(lua_State* L)
{
	const int n = CheckedLength(L, 1);
	luaL_checkstack(L, 40, "");
	if (!lua_isnoneornil(L, 2))
		luaL_checktype(L, 2, LUA_TFUNCTION);
	lua_settop(L, 2);
	SortRange(L, 1, n);
	return 0;
}

const luaL_Reg Functions[] = {
    {"concat", TableConcat}, {"foreach", TableForeach}, {"foreachi", TableForeachI}, {"getn", TableGetN},
    {"maxn", TableMaxN},     {"insert", TableInsert},   {"remove", TableRemove},     {"setn", TableSetN},
    {"sort", TableSort},     {nullptr, nullptr},
};
} // namespace

int luaopen_table(lua_State* L)
{
	luaL_register(L, LUA_TABNAME, Functions);
	return 1;
}
