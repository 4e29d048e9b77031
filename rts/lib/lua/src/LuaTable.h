// Lua tables: an array part for integer keys 1..n and a chained hash part.
// Number keys are floats; integer keys are those whose int truncation is exact.
// Owned by the collector of their state; thread of the state only.
#pragma once

#include "lib/lua/src/LuaState.h"

#define gnode(t, i) (&(t)->node[i])
#define gkey(n) (&(n)->i_key.nk)
#define gval(n) (&(n)->i_val)
#define gnext(n) ((n)->i_key.nk.next)
#define key2tval(n) (&(n)->i_key.tvk)

/// The hash part of every table without one; never written.
extern const Node luaH_dummynode_;
#define luaH_dummynode (&luaH_dummynode_)

const TValue* luaH_getnum(Table* t, int key);
TValue* luaH_setnum(lua_State* L, Table* t, int key);
/// luaH_getnum with the array part inline.
inline const TValue* luaH_getint(Table* t, int key)
{
	if (static_cast<unsigned int>(key) - 1 < static_cast<unsigned int>(t->sizearray))
		return &t->array[key - 1];
	return luaH_getnum(t, key);
}
/// luaH_setnum with the array part inline.
inline TValue* luaH_setint(lua_State* L, Table* t, int key)
{
	if (static_cast<unsigned int>(key) - 1 < static_cast<unsigned int>(t->sizearray))
		return &t->array[key - 1];
	return luaH_setnum(L, t, key);
}
/// Chain walk from the string's main position comparing pointers (strings are interned).
/// The main position is taken unsigned, with no widening of its index, and tested before
/// the loop: most reads find their key there.
inline const TValue* luaH_getstr(Table* t, TString* key)
{
	Node* n = gnode(t, key->tsv.hash & (static_cast<unsigned int>(sizenode(t)) - 1));
	if (ttisstring(gkey(n)) && rawtsvalue(gkey(n)) == key)
		return gval(n);
	while ((n = gnext(n)) != nullptr) {
		if (ttisstring(gkey(n)) && rawtsvalue(gkey(n)) == key)
			return gval(n);
	}
	return luaO_nilobject;
}

/// The slot of a string key that `t` does not hold, made as luaH_newkey would make it when
/// the key's main position is free (a record's fields, each in its own place); null where
/// it is taken and luaH_newkey must resolve the collision or grow the table. The key's
/// barrier is the caller's.
inline TValue* luaH_freestrslot(Table* t, TString* key)
{
	Node* mp = gnode(t, key->tsv.hash & (static_cast<unsigned int>(sizenode(t)) - 1));
	if (!ttisnil(gval(mp)) || mp == luaH_dummynode)
		return nullptr;
	t->flags = 0;
	setsvalue(nullptr, key2tval(mp), key);
	return gval(mp);
}

/// luaH_getstr for a key given by its text and its hash (lua_calchash), without
/// interning it: a call-in name that the script never defined costs no string.
inline const TValue* luaH_gethstr(Table* t, unsigned int h, const char* str, size_t l)
{
	Node* n = gnode(t, lmod(h, sizenode(t)));
	do {
		if (ttisstring(gkey(n))) {
			const TString* k = rawtsvalue(gkey(n));
			if (k->tsv.hash == h && k->tsv.len == l && luaO_samebytes(getstr(k), str, l))
				return gval(n);
		}
		n = gnext(n);
	} while (n);
	return luaO_nilobject;
}

/// The array slot of a number key that is an integer in 1..sizearray, else null.
inline TValue* luaH_arrayslot(Table* t, lua_Number n)
{
#if defined(__SSE2__)
	// the machine's truncation gives INT_MIN for NaN and for numbers out of int range,
	// which fails the bound test like every key below 1; a C++ cast of those is undefined
	const int k = _mm_cvttss_si32(_mm_set_ss(n));
	const unsigned int index = static_cast<unsigned int>(k) - 1;
	if (index < static_cast<unsigned int>(t->sizearray) && static_cast<lua_Number>(k) == n) {
		TValue* slot = &t->array[index];
#if defined(__GNUC__)
		if (slot == nullptr) // never: told so that a caller's test of the result folds away
			__builtin_unreachable();
#endif
		return slot;
	}
	return nullptr;
#else
	if (n >= 1.0f && n <= static_cast<lua_Number>(t->sizearray)) {
		const int k = static_cast<int>(n);
		if (static_cast<lua_Number>(k) == n && k <= t->sizearray)
			return &t->array[k - 1];
	}
	return nullptr;
#endif
}
TValue* luaH_setstr(lua_State* L, Table* t, TString* key);
const TValue* luaH_get(Table* t, const TValue* key);

/// luaH_get of a number key whose value `n` the caller has at hand, the array part inline.
inline const TValue* luaH_numget(Table* t, const TValue* key, lua_Number n)
{
	if (const TValue* slot = luaH_arrayslot(t, n))
		return slot;
	// a list's end or an empty table (a tree's leaf) has no hash part to look in
	if (t->node == luaH_dummynode)
		return luaO_nilobject;
	return luaH_get(t, key);
}

/// luaH_get with the string and array cases inline, for the interpreter loop.
inline const TValue* luaH_fastget(Table* t, const TValue* key)
{
	if (ttisstring(key))
		return luaH_getstr(t, rawtsvalue(key));
	if (ttisnumber(key)) {
		const TValue* slot = luaH_arrayslot(t, nvalue(key));
		if (slot != nullptr)
			return slot;
	}
	return luaH_get(t, key);
}
TValue* luaH_set(lua_State* L, Table* t, const TValue* key);
/// luaH_set of a key, neither nil nor NaN, that the table does not hold.
TValue* luaH_newkey(lua_State* L, Table* t, const TValue* key);
/// Moves the `count` values at positions from..from+count-1 to to..to+count-1, as raw reads
/// and writes one by one would, when both ranges lie in the array part; false (nothing
/// moved) otherwise. No barrier is needed: the values already belong to the table.
bool luaH_movearray(Table* t, int from, int to, int count);
Table* luaH_new(lua_State* L, int narray, int lnhash);
void luaH_resizearray(lua_State* L, Table* t, int nasize);
/// Keeps the block for the next table of its size (see luaH_releaseblocks), unless the
/// state allocates from the small-block pool, which reuses it itself.
void luaH_free(lua_State* L, Table* t);
/// Gives every kept table block back to the allocator; whether there was one.
bool luaH_releaseblocks(lua_State* L);
/// When a sweep begins: gives back the blocks the last cycle kept and no table took, and
/// makes the current cycle's the last one's.
void luaH_agekeptblocks(lua_State* L);
int luaH_next(lua_State* L, Table* t, StkId key);
int luaH_getn(Table* t);
