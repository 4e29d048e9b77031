// The rest of the C interface: stack shuffling, type tests and conversions,
// table access, metatables and environments, calls, coroutines, errors,
// upvalues and the host's file and process hooks.
#include "lib/lua/src/LuaApi.h"

#include "lib/lua/src/LuaDebug.h"
#include "lib/lua/src/LuaDo.h"
#include "lib/lua/src/LuaFunc.h"
#include "lib/lua/src/LuaGC.h"
#include "lib/lua/src/LuaNumText.h"
#include "lib/lua/src/LuaString.h"
#include "lib/lua/src/LuaTM.h"
#include "lib/lua/src/LuaTable.h"
#include "lib/lua/src/LuaVM.h"

namespace {
// The slot at top must be written before this runs, and the caller must already have room for one
// more value.
#define api_incr_top(L)                                                                                                \
	{                                                                                                                  \
		L->top++;                                                                                                      \
	}

// Carries the two arguments of luaD_call through the single pointer that luaD_pcall hands to the
// function it protects.
struct SCallS {
	StkId func;
	int nresults;
};

void FCall(lua_State* L, void* ud)
{
	// func is a raw stack pointer, so it is used at once, before the called function can make the
	// stack grow and move.
	SCallS* c = cast(SCallS*, ud);
	luaD_call(L, c->func, c->nresults);
}

struct SCCallS {
	lua_CFunction func;
	void* ud;
};

// Builds the closure inside the protected call, so that running out of memory while creating it
// comes back as a status from lua_cpcall instead of escaping to the caller.
void FCCall(lua_State* L, void* ud)
{
	SCCallS* c = cast(SCCallS*, ud);
	Closure* cl = luaF_newCclosure(L, 0, GetCurrEnv(L));
	cl->c.f = c->func;
	setclvalue(L, L->top, cl);
	api_incr_top(L);
	setpvalue(L->top, c->ud);
	api_incr_top(L);
	// The closure sits two below top with the light userdata as its one argument; asking for 0
	// results drops whatever the function returns.
	luaD_call(L, L->top - 2, 0);
}

// With LUA_MULTRET the callee decides how many values come back, so top may pass the limit of the
// caller's frame; the limit is raised to cover them.
void AdjustResults(lua_State* L, int nres)
{
	if (nres == LUA_MULTRET && L->top >= L->ci->top)
		L->ci->top = L->top;
}

// Finds upvalue n, counted from 1, and points val at it. A null result means no such upvalue and
// leaves val untouched, so callers test the name before they use val.
const char* AuxUpvalue(StkId fi, int n, TValue** val)
{
	if (!ttisfunction(fi))
		return nullptr;
	Closure* f = clvalue(fi);
	if (f->c.isC) {
		if (!(1 <= n && n <= f->c.nupvalues))
			return nullptr;
		*val = &f->c.upvalue[n - 1];
		// Upvalues of C functions have no names; the empty string still tells the caller that the
		// upvalue exists.
		return "";
	}
	Proto* p = f->l.p;
	// The bound is the size of the name array, which keeps the name lookup below in range.
	if (!(1 <= n && n <= p->sizeupvalues))
		return nullptr;
	*val = f->l.upvals[n - 1]->v;
	return getstr(p->upvalues[n - 1]);
}
} // namespace

// Returns the handler it replaces, so a host can put it back or chain to it.
lua_CFunction lua_atpanic(lua_State* L, lua_CFunction panicf)
{
	LuaMutexLock(L);
	lua_CFunction old = G(L)->panic;
	G(L)->panic = panicf;
	LuaMutexUnlock(L);
	return old;
}

lua_State* lua_newthread(lua_State* L)
{
	LuaMutexLock(L);
	// The collector gets its turn before the thread exists: until it is pushed, nothing refers to
	// the new thread. Afterwards the pushed slot is what keeps it alive, so the caller must leave
	// it there or store it elsewhere.
	luaC_checkGC(L);
	lua_State* L1 = luaE_newthread(L);
	setthvalue(L, L->top, L1);
	api_incr_top(L);
	LuaMutexUnlock(L);
	LuaLinkMutex(L, L1);
	return L1;
}

void lua_pushvalue(lua_State* L, int idx)
{
	LuaMutexLock(L);
	// An index past the top resolves to the shared nil object, so it pushes nil.
	setobj2s(L, L->top, Index2Adr(L, idx));
	api_incr_top(L);
	LuaMutexUnlock(L);
}

// Closes the gap by moving each value above idx down one slot: removing 1 from [a b c] gives [b
// c]. The index must be a real stack position, since the loop walks from it up to top.
void lua_remove(lua_State* L, int idx)
{
	LuaMutexLock(L);
	StkId p = Index2Adr(L, idx);
	while (++p < L->top)
		setobjs2s(L, p - 1, p);
	L->top--;
	LuaMutexUnlock(L);
}

void lua_insert(lua_State* L, int idx)
{
	LuaMutexLock(L);
	StkId p = Index2Adr(L, idx);
	// Uses the free slot at top as scratch. Inserting at 1 in [a b c] first shifts to [a a b c],
	// then copies the old top value c into slot 1, leaving [c a b] below the unchanged top.
	for (StkId q = L->top; q > p; q--)
		setobjs2s(L, q, q - 1);
	setobjs2s(L, p, L->top);
	LuaMutexUnlock(L);
}

void lua_replace(lua_State* L, int idx)
{
	LuaMutexLock(L);
	// The environment belongs to the running function, and at the base level there is none.
	if (idx == LUA_ENVIRONINDEX && L->ci == L->base_ci)
		luaG_runerror(L, "no calling environment");
	StkId o = Index2Adr(L, idx);
	// Index2Adr answers this pseudo-index with L->env, a mere copy, so writing there would not
	// reach the function; its env field is set directly. The value on top must be a table, as
	// hvalue reads it as one.
	if (idx == LUA_ENVIRONINDEX) {
		Closure* func = curr_func(L);
		func->c.env = hvalue(L->top - 1);
		// The closure may already have been marked in this collection cycle; without the barrier
		// the collector could miss the new table and free it while in use.
		luaC_barrier(L, func, L->top - 1);
	} else {
		setobj(L, o, L->top - 1);
		if (idx < LUA_GLOBALSINDEX) // an upvalue of the running closure
			luaC_barrier(L, curr_func(L), L->top - 1);
	}
	L->top--;
	LuaMutexUnlock(L);
}

// Reports a request beyond LUAI_MAXCSTACK by returning 0. The limit counts the slots of the
// current frame, used and requested together; a size of zero or less succeeds without doing
// anything.
int lua_checkstack(lua_State* L, int size)
{
	int res = 1;
	LuaMutexLock(L);
	if (size > LUAI_MAXCSTACK || (L->top - L->base + size) > LUAI_MAXCSTACK) {
		res = 0;
	} else if (size > 0) {
		// Growing may move the stack, so TValue pointers taken before this call must not be used
		// after it. The frame's own limit is then raised to match the promised room.
		luaD_checkstack(L, size);
		if (L->ci->top < L->top + size)
			L->ci->top = L->top + size;
	}
	LuaMutexUnlock(L);
	return res;
}

// Moves the top n values in their order, popping them from the source. Moving within one thread
// changes nothing.
void lua_xmove(lua_State* from, lua_State* to, int n)
{
	if (from == to)
		return;
	LuaMutexLock(to);
	MoveValues(from, to, n);
	LuaMutexUnlock(to);
}

// Hands the depth of nested C calls over to the other thread, so that its count goes on from
// there.
void lua_setlevel(lua_State* from, lua_State* to)
{
	to->nCcalls = from->nCcalls;
}

int lua_iscfunction(lua_State* L, int idx)
{
	StkId o = Index2Adr(L, idx);
	return ttisfunction(o) && clvalue(o)->c.isC;
}

// True for strings that convert as well: both 10 and "10" pass. The conversion goes into the local
// n, so the stack value keeps its type.
int lua_isnumber_full(lua_State* L, int idx)
{
	TValue n;
	const TValue* o = Index2Adr(L, idx);
	return tonumber(o, &n);
}

int lua_isstring(lua_State* L, int idx)
{
	// Numbers count as strings because lua_tolstring can convert them.
	const int t = lua_type(L, idx);
	return (t == LUA_TSTRING || t == LUA_TNUMBER);
}

int lua_isuserdata(lua_State* L, int idx)
{
	const TValue* o = Index2Adr(L, idx);
	return (ttisuserdata(o) || ttislightuserdata(o));
}

const char* lua_typename(lua_State*, int t)
{
	return luaT_typename(t);
}

int lua_rawequal(lua_State* L, int index1, int index2)
{
	StkId o1 = Index2Adr(L, index1);
	StkId o2 = Index2Adr(L, index2);
	// An index without a value compares unequal, even to another such index, while two nils really
	// on the stack are equal.
	return (o1 == luaO_nilobject || o2 == luaO_nilobject) ? 0 : luaO_rawequalObj(o1, o2);
}

int lua_equal(lua_State* L, int index1, int index2)
{
	LuaMutexLock(L);
	StkId o1 = Index2Adr(L, index1);
	StkId o2 = Index2Adr(L, index2);
	// Unlike lua_rawequal this may run an __eq metamethod, and so script code.
	const int i = (o1 == luaO_nilobject || o2 == luaO_nilobject) ? 0 : equalobj(L, o1, o2);
	LuaMutexUnlock(L);
	return i;
}

int lua_lessthan(lua_State* L, int index1, int index2)
{
	LuaMutexLock(L);
	StkId o1 = Index2Adr(L, index1);
	StkId o2 = Index2Adr(L, index2);
	// May call __lt, and raises an error for values that have no order.
	const int i = (o1 == luaO_nilobject || o2 == luaO_nilobject) ? 0 : luaV_lessthan(L, o1, o2);
	LuaMutexUnlock(L);
	return i;
}

lua_Number lua_tonumber_full(lua_State* L, int idx)
{
	TValue n;
	const TValue* o = Index2Adr(L, idx);
	// When the value is a string, the tonumber macro stores the result in n and redirects o to it;
	// that is why nvalue(o) is correct in both cases.
	if (tonumber(o, &n))
		return nvalue(o);
	return 0;
}

lua_Integer lua_tointeger(lua_State* L, int idx)
{
	TValue n;
	const TValue* o = Index2Adr(L, idx);
	if (tonumber(o, &n))
		return lua_number2int(nvalue(o));
	// 0 also stands for a value that does not convert; callers that care must ask lua_isnumber
	// too.
	return 0;
}

int lua_toboolean_full(lua_State* L, int idx)
{
	const TValue* o = Index2Adr(L, idx);
	// Nil, false and an index without a value give 0; everything else is true, the number 0 and
	// the empty string included.
	return !l_isfalse(o);
}

size_t lua_objlen(lua_State* L, int idx)
{
	StkId o = Index2Adr(L, idx);
	switch (ttype(o)) {
	case LUA_TSTRING:
		return tsvalue(o)->len;
	case LUA_TUSERDATA:
		return uvalue(o)->len;
	case LUA_TTABLE:
		return luaH_getn(hvalue(o));
	case LUA_TNUMBER: {
		LuaMutexLock(L);
		// Converts the number in its stack slot, so 12 becomes the string "12" and the length is
		// 2. The slot stays a string afterwards, which would upset lua_next if it held the key of
		// a traversal.
		const size_t l = luaV_tostring(L, o) ? tsvalue(o)->len : 0;
		LuaMutexUnlock(L);
		return l;
	}
	default:
		return 0;
	}
}

lua_CFunction lua_tocfunction(lua_State* L, int idx)
{
	StkId o = Index2Adr(L, idx);
	// The test comes first because a Lua closure has no C function field to read.
	return (!lua_iscfunction(L, idx)) ? nullptr : clvalue(o)->c.f;
}

void* lua_touserdata(lua_State* L, int idx)
{
	StkId o = Index2Adr(L, idx);
	switch (ttype(o)) {
	case LUA_TUSERDATA:
		// The user's memory starts right behind the header, the same address that lua_newuserdata
		// returned.
		return (rawuvalue(o) + 1);
	case LUA_TLIGHTUSERDATA:
		return pvalue(o);
	default:
		return nullptr;
	}
}

lua_State* lua_tothread(lua_State* L, int idx)
{
	StkId o = Index2Adr(L, idx);
	return (!ttisthread(o)) ? nullptr : thvalue(o);
}

const char* lua_pushvfstring(lua_State* L, const char* fmt, va_list argp)
{
	LuaMutexLock(L);
	luaC_checkGC(L);
	// The result points into the string left on top of the stack, so it stays valid while that
	// string is reachable.
	const char* ret = luaO_pushvfstring(L, fmt, argp);
	LuaMutexUnlock(L);
	return ret;
}

void lua_pushlightuserdata(lua_State* L, void* p)
{
	LuaMutexLock(L);
	setpvalue(L->top, p);
	api_incr_top(L);
	LuaMutexUnlock(L);
}

int lua_pushthread(lua_State* L)
{
	LuaMutexLock(L);
	setthvalue(L, L->top, L);
	api_incr_top(L);
	LuaMutexUnlock(L);
	// Returns 1 for the main thread and 0 for a coroutine.
	return (G(L)->mainthread == L);
}

void lua_gettable(lua_State* L, int idx)
{
	LuaMutexLock(L);
	StkId t = Index2Adr(L, idx);
	// The key's slot also receives the result, so the stack height does not change. An __index
	// metamethod may run here.
	luaV_gettable(L, t, L->top - 1, L->top - 1);
	LuaMutexUnlock(L);
}

void lua_getfield(lua_State* L, int idx, const char* k)
{
	LuaMutexLock(L);
	StkId t = Index2Adr(L, idx);
	TValue key;
	setsvalue(L, &key, luaS_new(L, k));
	// The result is written to the free slot at top, which becomes part of the stack only with the
	// increment that follows.
	luaV_gettable(L, t, &key, L->top);
	api_incr_top(L);
	LuaMutexUnlock(L);
}

// Like lua_getfield with a precomputed hash, but returns the type of the pushed value. The hash
// must be the one the string table would compute for these bytes, or the lookup misses existing
// keys.
int lua_gethstr(lua_State* L, int idx, unsigned int hash, const char* s, size_t len)
{
	LuaMutexLock(L);
	StkId t = Index2Adr(L, idx);
	if (ttistable(t)) {
		// What luaV_gettable decides on its first step, without the key string.
		Table* h = hvalue(t);
		const TValue* res = luaH_gethstr(h, hash, s, len);
		// A value that was found is final, and so is nil when the table has no __index. In both
		// cases no key string has to be created.
		if (!ttisnil(res) || fasttm(L, h->metatable, TM_INDEX) == nullptr) {
			setobj2s(L, L->top, res);
			api_incr_top(L);
			const int type = ttype(L->top - 1);
			LuaMutexUnlock(L);
			return type;
		}
	}
	// Reached for a non-table, or for a nil field whose metatable has __index; the metamethod
	// needs the key as a real string.
	TValue key;
	setsvalue(L, &key, luaS_newhstr(L, hash, s, len));
	luaV_gettable(L, t, &key, L->top);
	api_incr_top(L);
	const int type = ttype(L->top - 1);
	LuaMutexUnlock(L);
	return type;
}

void lua_rawget(lua_State* L, int idx)
{
	LuaMutexLock(L);
	StkId t = Index2Adr(L, idx);
	// The value at idx must be a table, as hvalue does not test it; the key on top is replaced by
	// the result without metamethods.
	setobj2s(L, L->top - 1, luaH_get(hvalue(t), L->top - 1));
	LuaMutexUnlock(L);
}

int lua_rawgethstr(lua_State* L, int idx, unsigned int hash, const char* s, size_t len)
{
	LuaMutexLock(L);
	StkId t = Index2Adr(L, idx);
	// Pushes nil for a missing key, so exactly one value is added either way.
	setobj2s(L, L->top, luaH_gethstr(hvalue(t), hash, s, len));
	api_incr_top(L);
	const int type = ttype(L->top - 1);
	LuaMutexUnlock(L);
	return type;
}

void lua_rawgeti(lua_State* L, int idx, int n)
{
	LuaMutexLock(L);
	StkId o = Index2Adr(L, idx);
	setobj2s(L, L->top, luaH_getint(hvalue(o), n));
	api_incr_top(L);
	LuaMutexUnlock(L);
}

void lua_createtable(lua_State* L, int narray, int nrec)
{
	LuaMutexLock(L);
	// The collection check comes before the allocation, as the new table has no reference until it
	// is pushed.
	luaC_checkGC(L);
	sethvalue(L, L->top, luaH_new(L, narray, nrec));
	api_incr_top(L);
	LuaMutexUnlock(L);
}

// Pushes the metatable and returns 1, or pushes nothing and returns 0; callers must pop only in
// the first case.
int lua_getmetatable(lua_State* L, int objindex)
{
	LuaMutexLock(L);
	const TValue* obj = Index2Adr(L, objindex);
	Table* mt;
	switch (ttype(obj)) {
	case LUA_TTABLE:
		mt = hvalue(obj)->metatable;
		break;
	case LUA_TUSERDATA:
		mt = uvalue(obj)->metatable;
		break;
	default:
		// Types other than tables and full userdata share one metatable per type, held in the
		// global state.
		mt = G(L)->mt[ttype(obj)];
		break;
	}
	int res = 0;
	if (mt != nullptr) {
		sethvalue(L, L->top, mt);
		api_incr_top(L);
		res = 1;
	}
	LuaMutexUnlock(L);
	return res;
}

void lua_getfenv(lua_State* L, int idx)
{
	LuaMutexLock(L);
	StkId o = Index2Adr(L, idx);
	switch (ttype(o)) {
	case LUA_TFUNCTION:
		// The env field lies in the part common to C and Lua closures, so reading it through c
		// works for both.
		sethvalue(L, L->top, clvalue(o)->c.env);
		break;
	case LUA_TUSERDATA:
		sethvalue(L, L->top, uvalue(o)->env);
		break;
	case LUA_TTHREAD:
		// A thread's environment is its table of globals.
		setobj2s(L, L->top, gt(thvalue(o)));
		break;
	default:
		// Other types push nil, so the caller can count on one new value.
		setnilvalue(L->top);
		break;
	}
	api_incr_top(L);
	LuaMutexUnlock(L);
}

void lua_settable(lua_State* L, int idx)
{
	LuaMutexLock(L);
	StkId t = Index2Adr(L, idx);
	// Key and value stay on the stack until the assignment is done, which keeps them alive while a
	// __newindex metamethod runs.
	luaV_settable(L, t, L->top - 2, L->top - 1);
	L->top -= 2;
	LuaMutexUnlock(L);
}

void lua_setfield(lua_State* L, int idx, const char* k)
{
	LuaMutexLock(L);
	StkId t = Index2Adr(L, idx);
	TValue key;
	setsvalue(L, &key, luaS_new(L, k));
	luaV_settable(L, t, &key, L->top - 1);
	L->top--;
	LuaMutexUnlock(L);
}

void lua_rawset(lua_State* L, int idx)
{
	LuaMutexLock(L);
	StkId t = Index2Adr(L, idx);
	// luaH_set returns the slot for the key, adding the key if it is new, and raises an error for
	// a nil or NaN key. The value is then copied into that slot.
	setobj2t(L, luaH_set(L, hvalue(t), L->top - 2), L->top - 1);
	// The table may already be marked; the barrier makes the collector look at it again, so the
	// new value is not lost.
	luaC_barriert(L, hvalue(t), L->top - 1);
	L->top -= 2;
	LuaMutexUnlock(L);
}

void lua_rawseti(lua_State* L, int idx, int n)
{
	LuaMutexLock(L);
	StkId o = Index2Adr(L, idx);
	setobj2t(L, luaH_setint(L, hvalue(o), n), L->top - 1);
	luaC_barriert(L, hvalue(o), L->top - 1);
	L->top--;
	LuaMutexUnlock(L);
}

int lua_setmetatable(lua_State* L, int objindex)
{
	LuaMutexLock(L);
	TValue* obj = Index2Adr(L, objindex);
	// Nil on top removes the metatable; anything else must be a table.
	Table* mt = ttisnil(L->top - 1) ? nullptr : hvalue(L->top - 1);
	switch (ttype(obj)) {
	case LUA_TTABLE:
		hvalue(obj)->metatable = mt;
		// Removing a metatable adds no reference, so a barrier is needed only for a real table.
		if (mt != nullptr)
			luaC_objbarriert(L, hvalue(obj), mt);
		break;
	case LUA_TUSERDATA:
		uvalue(obj)->metatable = mt;
		if (mt != nullptr)
			luaC_objbarrier(L, rawuvalue(obj), mt);
		break;
	default:
		// This changes the whole type: a metatable set through one number applies to every number.
		G(L)->mt[ttype(obj)] = mt;
		break;
	}
	L->top--;
	LuaMutexUnlock(L);
	return 1;
}

// Sets the table on top as environment and pops it. A type without an environment returns 0, but
// the table is popped all the same.
int lua_setfenv(lua_State* L, int idx)
{
	int res = 1;
	LuaMutexLock(L);
	StkId o = Index2Adr(L, idx);
	switch (ttype(o)) {
	case LUA_TFUNCTION:
		clvalue(o)->c.env = hvalue(L->top - 1);
		break;
	case LUA_TUSERDATA:
		uvalue(o)->env = hvalue(L->top - 1);
		break;
	case LUA_TTHREAD:
		sethvalue(L, gt(thvalue(o)), hvalue(L->top - 1));
		break;
	default:
		res = 0;
		break;
	}
	// Limited to the types handled above, since gcvalue is meaningful only for a collectable
	// object.
	if (res)
		luaC_objbarrier(L, gcvalue(o), hvalue(L->top - 1));
	L->top--;
	LuaMutexUnlock(L);
	return res;
}

void lua_call(lua_State* L, int nargs, int nresults)
{
	LuaMutexLock(L);
	// The function lies below its arguments: with nargs 2 it is at top - 3. The call consumes it
	// and the arguments and leaves the results from that slot on.
	StkId func = L->top - (nargs + 1);
	luaD_call(L, func, nresults);
	AdjustResults(L, nresults);
	LuaMutexUnlock(L);
}

int lua_pcall(lua_State* L, int nargs, int nresults, int errfunc)
{
	LuaMutexLock(L);
	// The handler is kept as an offset from the stack's start, since the call may move the stack.
	// Offset 0 means no handler.
	const ptrdiff_t func = (errfunc == 0) ? 0 : savestack(L, Index2Adr(L, errfunc));
	SCallS c;
	c.func = L->top - (nargs + 1);
	c.nresults = nresults;
	// no jump back: a host's calls into Lua seldom fail, and preparing the jump costs more
	// than a whole call of a small function
	const int status = luaD_pcall(L, FCall, &c, savestack(L, c.func), func);
	AdjustResults(L, nresults);
	LuaMutexUnlock(L);
	return status;
}

int luaA_pcallframe(lua_State* L)
{
	// lua_pcall of everything in the frame, then the status pushed and moved below the results;
	// scripts use pcall to catch errors they expect, so a failure may jump straight back
	SCallS c;
	c.func = L->base;
	c.nresults = LUA_MULTRET;
	const int status = luaD_pcall(L, FCall, &c, savestack(L, c.func), 0, true);
	AdjustResults(L, LUA_MULTRET);
	// Read only now, as the call may have moved the stack.
	StkId base = L->base;
	// Makes room below the results: [r1 r2] becomes [r1 r1 r2], then the status overwrites the
	// first slot, giving [true r1 r2] and a count of 3.
	for (StkId p = L->top; p > base; p--)
		setobjs2s(L, p, p - 1);
	setbvalue(base, status == 0);
	L->top++;
	return cast_int(L->top - base);
}

int luaA_xpcallframe(lua_State* L)
{
	// lua_pcall of the function with the handler below it as its error function, then the
	// status over the handler; like pcall's, a failure may jump straight back
	SCallS c;
	// The results land where the function was, one above the handler, so the status can simply
	// replace the handler: [h f] turns into [h r1], then [true r1], count 2.
	c.func = L->base + 1;
	c.nresults = LUA_MULTRET;
	const int status = luaD_pcall(L, FCall, &c, savestack(L, c.func), savestack(L, L->base), true);
	AdjustResults(L, LUA_MULTRET);
	setbvalue(L->base, status == 0);
	return cast_int(L->top - L->base);
}

int lua_cpcall(lua_State* L, lua_CFunction func, void* ud)
{
	LuaMutexLock(L);
	SCCallS c;
	c.func = func;
	c.ud = ud;
	// The present top is the level to restore, so after a failure the error value is left there.
	const int status = luaD_pcall(L, FCCall, &c, savestack(L, L->top), 0);
	LuaMutexUnlock(L);
	return status;
}

int lua_status(lua_State* L)
{
	return L->status;
}

int lua_error(lua_State* L)
{
	LuaMutexLock(L);
	// Raises the value on top of the stack and does not come back, hence no return statement.
	luaG_errormsg(L);
}

int lua_next(lua_State* L, int idx)
{
	LuaMutexLock(L);
	StkId t = Index2Adr(L, idx);
	// The key on top is replaced by the next key and its value is written just above it, so a hit
	// needs top raised by one. A nil key starts the traversal.
	const int more = luaH_next(L, hvalue(t), L->top - 1);
	if (more) {
		api_incr_top(L);
	} else {
		L->top -= 1; // no more elements: remove the key
	}
	LuaMutexUnlock(L);
	return more;
}

void lua_concat(lua_State* L, int n)
{
	LuaMutexLock(L);
	if (n >= 2) {
		luaC_checkGC(L);
		// Joins the top n values into the lowest of their slots; for n = 3 top then drops by 2,
		// leaving the result on top. A single value falls through both branches and stays as it
		// is.
		luaV_concat(L, n, cast_int(L->top - L->base) - 1);
		L->top -= (n - 1);
	} else if (n == 0) {
		setsvalue2s(L, L->top, luaS_newlstr(L, "", 0));
		api_incr_top(L);
	}
	LuaMutexUnlock(L);
}

int lua_isprotected(lua_State* L)
{
	// Non-null while a protected call is active on this thread, so that an error has somewhere to
	// land.
	return L->errorJmp != nullptr ? 1 : 0;
}

lua_Alloc lua_getallocf(lua_State* L, void** ud)
{
	LuaMutexLock(L);
	if (ud != nullptr)
		*ud = G(L)->ud;
	lua_Alloc f = G(L)->frealloc;
	LuaMutexUnlock(L);
	return f;
}

// Blocks obtained from the previous allocator stay in use, so the new one must be able to resize
// and free them.
void lua_setallocf(lua_State* L, lua_Alloc f, void* ud)
{
	LuaMutexLock(L);
	G(L)->ud = ud;
	G(L)->frealloc = f;
	LuaMutexUnlock(L);
}

void* lua_newuserdata(lua_State* L, size_t size)
{
	LuaMutexLock(L);
	luaC_checkGC(L);
	Udata* u = luaS_newudata(L, size, GetCurrEnv(L));
	setuvalue(L, L->top, u);
	api_incr_top(L);
	LuaMutexUnlock(L);
	// Skips the header. The memory belongs to the collector and lasts while the userdata is
	// reachable, so the host must not free it.
	return u + 1;
}

const char* lua_getupvalue(lua_State* L, int funcindex, int n)
{
	TValue* val = nullptr;
	LuaMutexLock(L);
	const char* name = AuxUpvalue(Index2Adr(L, funcindex), n, &val);
	// Nothing is pushed when the upvalue does not exist.
	if (name != nullptr) {
		setobj2s(L, L->top, val);
		api_incr_top(L);
	}
	LuaMutexUnlock(L);
	return name;
}

const char* lua_setupvalue(lua_State* L, int funcindex, int n)
{
	TValue* val = nullptr;
	LuaMutexLock(L);
	StkId fi = Index2Adr(L, funcindex);
	const char* name = AuxUpvalue(fi, n, &val);
	if (name != nullptr) {
		// The value is popped only if the upvalue exists; otherwise it stays for the caller to
		// remove. The popped slot keeps its contents, so it can still be copied from.
		L->top--;
		setobj(L, val, L->top);
		luaC_barrier(L, clvalue(fi), L->top);
	}
	LuaMutexUnlock(L);
	return name;
}

// Kept in the global state, so one setting covers all coroutines of the state.
void lua_set_fopen(lua_State* L, lua_Func_fopen fopen_func)
{
	G(L)->fopen_func = fopen_func;
}

lua_Func_fopen lua_get_fopen(lua_State* L)
{
	return G(L)->fopen_func;
}

void lua_set_popen(lua_State* L, lua_Func_popen popen_func, lua_Func_pclose pclose_func)
{
	// A stream opened by one hook has to be closed by its partner, so a lone function is refused
	// and both are cleared.
	const bool both = (popen_func != nullptr && pclose_func != nullptr);
	G(L)->popen_func = both ? popen_func : nullptr;
	G(L)->pclose_func = both ? pclose_func : nullptr;
}

void lua_set_system(lua_State* L, lua_Func_system system_func)
{
	G(L)->system_func = system_func;
}

void lua_set_remove(lua_State* L, lua_Func_remove remove_func)
{
	G(L)->remove_func = remove_func;
}

void lua_set_rename(lua_State* L, lua_Func_rename rename_func)
{
	G(L)->rename_func = rename_func;
}
