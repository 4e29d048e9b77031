// Tagged values and the collectable object records of the interpreter. The
// field order of every record is fixed: the saved-game serializer walks them
// member by member. Objects belong to their global state; one thread at a time.
#pragma once

#include "lib/lua/src/LuaConf.h"

#include <bit>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__) && defined(__GNUC__)
#include <emmintrin.h>
#endif

constexpr int LAST_TAG = LUA_TTHREAD;
constexpr int NUM_TAGS = LAST_TAG + 1;
constexpr int LUA_TPROTO = LAST_TAG + 1;
constexpr int LUA_TUPVAL = LAST_TAG + 2;
constexpr int LUA_TDEADKEY = LAST_TAG + 3;

union GCObject;

#define CommonHeader                                                                                                   \
	GCObject* next;                                                                                                    \
	lu_byte tt;                                                                                                        \
	lu_byte marked

struct GCheader {
	CommonHeader;
};

union Value {
	GCObject* gc;
	void* p;
	lua_Number n;
	int b;
};

struct lua_TValue {
	Value value;
	int tt;
};
typedef lua_TValue TValue;
typedef TValue* StkId;

union TString {
	double dummy; // keeps the characters that follow suitably aligned
	struct {
		CommonHeader;
		lu_byte reserved;
		unsigned int hash;
		size_t len;
	} tsv;
};

union Udata {
	double dummy;
	struct {
		CommonHeader;
		struct Table* metatable;
		struct Table* env;
		size_t len;
	} uv;
};

struct LocVar {
	TString* varname;
	int startpc;
	int endpc;
};

struct Proto {
	CommonHeader;
	TValue* k;
	Instruction* code;
	Proto** p;
	int* lineinfo;
	LocVar* locvars;
	TString** upvalues;
	TString* source;
	int sizeupvalues;
	int sizek;
	int sizecode;
	int sizelineinfo;
	int sizep;
	int sizelocvars;
	int linedefined;
	int lastlinedefined;
	GCObject* gclist;
	lu_byte nups;
	lu_byte numparams;
	lu_byte is_vararg;
	lu_byte maxstacksize;
};

constexpr int VARARG_HASARG = 1;
constexpr int VARARG_ISVARARG = 2;
constexpr int VARARG_NEEDSARG = 4;

struct UpVal {
	CommonHeader;
	TValue* v;
	union {
		TValue value;
		struct {
			UpVal* prev;
			UpVal* next;
		} l;
	} u;
};

#define ClosureHeader                                                                                                  \
	CommonHeader;                                                                                                      \
	lu_byte isC;                                                                                                       \
	lu_byte nupvalues;                                                                                                 \
	GCObject* gclist;                                                                                                  \
	struct Table* env

struct CClosure {
	ClosureHeader;
	lua_CFunction f;
	TValue upvalue[1];
};

struct LClosure {
	ClosureHeader;
	Proto* p;
	UpVal* upvals[1];
};

union Closure {
	CClosure c;
	LClosure l;
};

union TKey {
	struct {
		Value value;
		int tt;
		struct Node* next;
	} nk;
	TValue tvk;
};

struct Node {
	TValue i_val;
	TKey i_key;
};

/// Array slots a table may start with in its own block (see luaH_new).
constexpr int MaxInlineArray = 4;
/// The log2 of the most hash slots a table may start with in its own block: a
/// constructor's few named fields (a record, a hit entry) cost one block instead of two.
constexpr int MaxInlineNodesLog = 2;
/// Kinds of table blocks: 0 to MaxInlineArray array slots, then 1 to 2^MaxInlineNodesLog
/// hash slots by powers of two.
constexpr int TableBlockKinds = MaxInlineArray + 1 + MaxInlineNodesLog + 1;

/// The first bytes of a swept table's block that its state keeps for the next table of
/// its size: the blocks below it in its list, nearest first. Kept blocks lie wherever
/// their tables were swept, so taking one fetches the block LookAhead places further
/// down, in time for its turn.
struct SKeptBlock {
	static constexpr int LookAhead = 8;
	SKeptBlock* below[LookAhead];
};

struct Table {
	CommonHeader;
	lu_byte flags;
	lu_byte lsizenode;
	/// Array slots made in the table's own block, right after it (0 for none).
	lu_byte inlinesize;
	/// 1 + the log2 of the hash slots made in the table's own block, right after it (0 for
	/// none; a block holds array slots or hash slots, never both).
	lu_byte inlinenodes;
	Table* metatable;
	TValue* array;
	Node* node;
	Node* lastfree;
	GCObject* gclist;
	int sizearray;
};

#define twoto(x) (1 << (x))
#define sizenode(t) (twoto((t)->lsizenode))
#define lmod(s, size) (cast(int, (s) & ((size)-1)))

extern const TValue luaO_nilobject_;
#define luaO_nilobject (&luaO_nilobject_)

// value access
#define ttype(o) ((o)->tt)
#define ttisnil(o) (ttype(o) == LUA_TNIL)
#define ttisnumber(o) (ttype(o) == LUA_TNUMBER)
#define ttisstring(o) (ttype(o) == LUA_TSTRING)
#define ttistable(o) (ttype(o) == LUA_TTABLE)
#define ttisfunction(o) (ttype(o) == LUA_TFUNCTION)
#define ttisboolean(o) (ttype(o) == LUA_TBOOLEAN)
#define ttisuserdata(o) (ttype(o) == LUA_TUSERDATA)
#define ttisthread(o) (ttype(o) == LUA_TTHREAD)
#define ttislightuserdata(o) (ttype(o) == LUA_TLIGHTUSERDATA)

#define gcvalue(o) ((o)->value.gc)
#define pvalue(o) ((o)->value.p)
#define nvalue(o) ((o)->value.n)
#define rawtsvalue(o) (&(o)->value.gc->ts)
#define tsvalue(o) (&rawtsvalue(o)->tsv)
#define rawuvalue(o) (&(o)->value.gc->u)
#define uvalue(o) (&rawuvalue(o)->uv)
#define clvalue(o) (&(o)->value.gc->cl)
#define hvalue(o) (&(o)->value.gc->h)
#define bvalue(o) ((o)->value.b)
#define thvalue(o) (&(o)->value.gc->th)

#define l_isfalse(o) (ttisnil(o) || (ttisboolean(o) && bvalue(o) == 0))
#define iscollectable(o) (ttype(o) >= LUA_TSTRING)

// Value setters. A number stores its whole value word in one store, the float in the low
// half and zero in the high half: a copy of the value that soon follows reads the word in
// one load, which the processor can only serve straight from a store of the same width,
// and the store waits for nothing the word held before.
inline void SetNumberValue(TValue* o, lua_Number x)
{
	static_assert(sizeof(Value) == 8 && sizeof(lua_Number) == 4, "a number is the low half of its value word");
	uint64_t word = 0;
	std::memcpy(&word, &x, sizeof(x)); // the float's bytes first, as in the union
	std::memcpy(&o->value, &word, sizeof(word));
	o->tt = LUA_TNUMBER;
}
// A boolean likewise: the int in the low half of the word, zero in the high half.
inline void SetBooleanValue(TValue* o, int b)
{
	static_assert(sizeof(Value) == 8 && sizeof(int) == 4, "a boolean is the low half of its value word");
	uint64_t word = 0;
	std::memcpy(&word, &b, sizeof(b)); // the int's bytes first, as in the union
	std::memcpy(&o->value, &word, sizeof(word));
	o->tt = LUA_TBOOLEAN;
}
#define setnilvalue(obj) ((obj)->tt = LUA_TNIL)
#define setnvalue(obj, x) SetNumberValue((obj), static_cast<lua_Number>(x))
#define setpvalue(obj, x)                                                                                              \
	do {                                                                                                               \
		TValue* i_o = (obj);                                                                                           \
		i_o->value.p = (x);                                                                                            \
		i_o->tt = LUA_TLIGHTUSERDATA;                                                                                  \
	} while (0)
#define setbvalue(obj, x) SetBooleanValue((obj), (x))
#define setgcovalue(obj, x, tag)                                                                                       \
	do {                                                                                                               \
		TValue* i_o = (obj);                                                                                           \
		i_o->value.gc = cast(GCObject*, (x));                                                                          \
		i_o->tt = (tag);                                                                                               \
	} while (0)
#define setsvalue(L, obj, x) setgcovalue(obj, x, LUA_TSTRING)
#define setuvalue(L, obj, x) setgcovalue(obj, x, LUA_TUSERDATA)
#define setthvalue(L, obj, x) setgcovalue(obj, x, LUA_TTHREAD)
#define setclvalue(L, obj, x) setgcovalue(obj, x, LUA_TFUNCTION)
#define sethvalue(L, obj, x) setgcovalue(obj, x, LUA_TTABLE)
#define setptvalue(L, obj, x) setgcovalue(obj, x, LUA_TPROTO)
#define setobj(L, obj1, obj2)                                                                                          \
	do {                                                                                                               \
		const TValue* o2 = (obj2);                                                                                     \
		TValue* o1 = (obj1);                                                                                           \
		o1->value = o2->value;                                                                                         \
		o1->tt = o2->tt;                                                                                               \
	} while (0)
#define setobjs2s setobj
#define setobj2s setobj
#define setsvalue2s setsvalue
#define sethvalue2s sethvalue
#define setptvalue2s setptvalue
#define setobjt2t setobj
#define setobj2t setobj
#define setobj2n setobj
#define setsvalue2n setsvalue
#define setttype(obj, tt) (ttype(obj) = (tt))

#define getstr(ts) cast(const char*, (ts) + 1)
#define svalue(o) getstr(rawtsvalue(o))

/// Whether the l bytes at a and b are equal. Names and keys are short, and a
/// library call for them would cost more than the comparison.
inline bool luaO_samebytes(const char* a, const char* b, size_t l)
{
	if (l < 8) {
		for (size_t i = 0; i < l; ++i) {
			if (a[i] != b[i])
				return false;
		}
		return true;
	}
	if (l <= 16) {
		// two loads from each end, overlapping for fewer than 16 bytes
		std::uint64_t a0, b0, a1, b1;
		memcpy(&a0, a, 8);
		memcpy(&b0, b, 8);
		memcpy(&a1, a + l - 8, 8);
		memcpy(&b1, b + l - 8, 8);
		return a0 == b0 && a1 == b1;
	}
	return memcmp(a, b, l) == 0;
}

#define ceillog2(x) (luaO_log2((x)-1) + 1)

/// floor(log2(x)), -1 for 0
inline int luaO_log2(unsigned int x)
{
	return static_cast<int>(std::bit_width(x)) - 1;
}
int luaO_int2fb(unsigned int x);
/// The size a "floating point byte" (eeeeexxx) stands for: (1xxx) * 2^(eeeee - 1), or x itself below 8.
inline int luaO_fb2int(int x)
{
	const int e = (x >> 3) & 31;
	if (e == 0)
		return x;
	return ((x & 7) + 8) << (e - 1);
}
int luaO_rawequalObj(const TValue* t1, const TValue* t2);
int luaO_str2d(const char* s, lua_Number* result);
const char* luaO_pushvfstring(lua_State* L, const char* fmt, va_list argp);
const char* luaO_pushfstring(lua_State* L, const char* fmt, ...);
void luaO_chunkid(char* out, const char* source, size_t len);
