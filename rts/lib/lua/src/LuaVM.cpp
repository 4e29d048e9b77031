// Value operations with tag methods and the main interpreter loop. All
// arithmetic is single-precision; % and ^ use the deterministic floor and pow.
#include "lib/lua/src/LuaVM.h"

#include "System/TarnelAssert.h"
#include "lib/lua/src/LuaDebug.h"
#include "lib/lua/src/LuaDo.h"
#include "lib/lua/src/LuaCoInPlace.h"
#include "lib/lua/src/LuaFunc.h"
#include "lib/lua/src/LuaGC.h"
#include "lib/lua/src/LuaNumText.h"
#include "lib/lua/src/LuaOpcodes.h"
#include "lib/lua/src/LuaString.h"
#include "lib/lua/src/LuaTM.h"
#include "lib/lua/src/LuaTable.h"

#include <algorithm>
#include <cstring>

// Invariant checks of the interpreter loop's hot paths: in the debug and sanitizer
// builds only, where the tests run; a release build would pay for them on every call.
#if !defined(NDEBUG) || defined(TARNEL_SANITIZE)
#define LUA_VM_CHECK(expr) TARNEL_ASSERT(expr)
#else
#define LUA_VM_CHECK(expr) ((void)0)
#endif

const TValue* luaV_tonumber(const TValue* obj, TValue* n)
{
	lua_Number num;
	if (ttisnumber(obj))
		return obj;
	if (ttisstring(obj) && luaO_str2d(svalue(obj), &num)) {
		setnvalue(n, num);
		return n;
	}
	return nullptr;
}

int luaV_tostring(lua_State* L, StkId obj)
{
	if (!ttisnumber(obj))
		return 0;
	char s[LUAI_MAXNUMBER2STR];
	const size_t len = lua_number2str(s, nvalue(obj));
	setsvalue2s(L, obj, luaS_newlstr(L, s, len));
	return 1;
}

namespace {
void TraceExec(lua_State* L, const Instruction* pc)
{
	const lu_byte mask = L->hookmask;
	const Instruction* oldpc = L->savedpc;
	L->savedpc = pc;
	if ((mask & LUA_MASKCOUNT) && L->hookcount == 0) {
		L->hookcount = L->basehookcount;
		luaD_callhook(L, LUA_HOOKCOUNT, -1);
	}
	if (mask & LUA_MASKLINE) {
		const Proto* p = ci_func(L->ci)->l.p;
		const int npc = pcRel(pc, p);
		const int newline = getline(p, npc);
		// a new line, or a jump backwards (a loop), reports the line
		if (npc == 0 || pc <= oldpc || newline != getline(p, pcRel(oldpc, p)))
			luaD_callhook(L, LUA_HOOKLINE, newline);
	}
}

void CallTMres(lua_State* L, StkId res, const TValue* f, const TValue* p1, const TValue* p2)
{
	const ptrdiff_t result = savestack(L, res);
	setobj2s(L, L->top, f);
	setobj2s(L, L->top + 1, p1);
	setobj2s(L, L->top + 2, p2);
	luaD_checkstack(L, 3);
	L->top += 3;
	luaD_call(L, L->top - 3, 1);
	res = restorestack(L, result);
	L->top--;
	setobjs2s(L, res, L->top);
}

void CallTM(lua_State* L, const TValue* f, const TValue* p1, const TValue* p2, const TValue* p3)
{
	setobj2s(L, L->top, f);
	setobj2s(L, L->top + 1, p1);
	setobj2s(L, L->top + 2, p2);
	setobj2s(L, L->top + 3, p3);
	luaD_checkstack(L, 4);
	L->top += 4;
	luaD_call(L, L->top - 4, 0);
}

int CallBinTM(lua_State* L, const TValue* p1, const TValue* p2, StkId res, TMS event)
{
	const TValue* tm = luaT_gettmbyobj(L, p1, event);
	if (ttisnil(tm))
		tm = luaT_gettmbyobj(L, p2, event);
	if (ttisnil(tm))
		return 0;
	CallTMres(L, res, tm, p1, p2);
	return 1;
}

const TValue* GetCompTM(lua_State* L, Table* mt1, Table* mt2, TMS event)
{
	const TValue* tm1 = fasttm(L, mt1, event);
	if (tm1 == nullptr)
		return nullptr;
	if (mt1 == mt2)
		return tm1;
	const TValue* tm2 = fasttm(L, mt2, event);
	if (tm2 == nullptr)
		return nullptr;
	return luaO_rawequalObj(tm1, tm2) ? tm1 : nullptr;
}

int CallOrderTM(lua_State* L, const TValue* p1, const TValue* p2, TMS event)
{
	const TValue* tm1 = luaT_gettmbyobj(L, p1, event);
	if (ttisnil(tm1))
		return -1;
	const TValue* tm2 = luaT_gettmbyobj(L, p2, event);
	if (!luaO_rawequalObj(tm1, tm2))
		return -1;
	CallTMres(L, L->top, tm1, p1, p2);
	return !l_isfalse(L->top);
}

/// Byte order; an embedded zero in both strings at the same place continues the comparison after it.
int StrCmp(const TString* ls, const TString* rs)
{
	const char* l = getstr(ls);
	size_t ll = ls->tsv.len;
	const char* r = getstr(rs);
	size_t lr = rs->tsv.len;
	for (;;) {
		const size_t lenl = strlen(l);
		const size_t lenr = strlen(r);
		const int temp = memcmp(l, r, std::min(lenl, lenr) + 1);
		if (temp != 0)
			return temp;
		if (lenr == lr)
			return (lenl == ll) ? 0 : 1;
		if (lenl == ll)
			return -1;
		l += lenl + 1;
		ll -= lenl + 1;
		r += lenr + 1;
		lr -= lenr + 1;
	}
}

int LessEqual(lua_State* L, const TValue* l, const TValue* r)
{
	if (ttype(l) != ttype(r))
		luaG_ordererror(L, l, r);
	if (ttisnumber(l))
		return luai_numle(nvalue(l), nvalue(r));
	if (ttisstring(l))
		return StrCmp(rawtsvalue(l), rawtsvalue(r)) <= 0;
	int res = CallOrderTM(L, l, r, TM_LE);
	if (res != -1)
		return res;
	res = CallOrderTM(L, r, l, TM_LT);
	if (res != -1)
		return !res;
	luaG_ordererror(L, l, r);
}

void Arith(lua_State* L, StkId ra, const TValue* rb, const TValue* rc, TMS op)
{
	TValue tempb;
	TValue tempc;
	const TValue* b;
	const TValue* c;
	if ((b = luaV_tonumber(rb, &tempb)) != nullptr && (c = luaV_tonumber(rc, &tempc)) != nullptr) {
		const lua_Number nb = nvalue(b);
		const lua_Number nc = nvalue(c);
		switch (op) {
		case TM_ADD:
			setnvalue(ra, luai_numadd(nb, nc));
			break;
		case TM_SUB:
			setnvalue(ra, luai_numsub(nb, nc));
			break;
		case TM_MUL:
			setnvalue(ra, luai_nummul(nb, nc));
			break;
		case TM_DIV:
			setnvalue(ra, luai_numdiv(nb, nc));
			break;
		case TM_MOD:
			setnvalue(ra, luai_nummod(nb, nc));
			break;
		case TM_POW:
			setnvalue(ra, luai_numpow(nb, nc));
			break;
		case TM_UNM:
			setnvalue(ra, luai_numunm(nb));
			break;
		default:
			break;
		}
	} else if (!CallBinTM(L, rb, rc, ra, op)) {
		luaG_aritherror(L, rb, rc);
	}
}
/// A raw store of `val` into `slot`, an existing slot of `h` (or null), when no "__newindex"
/// can intervene; false leaves the work to luaV_settable. A table without a metatable is
/// written without reading the slot first: in a large array the read would wait for memory.
inline bool FastStore(lua_State* L, Table* h, TValue* slot, const TValue* val)
{
	if (slot == nullptr ||
	    (h->metatable != nullptr && ttisnil(slot) && fasttm(L, h->metatable, TM_NEWINDEX) != nullptr))
		return false;
	setobj2t(L, slot, val);
	h->flags = 0;
	luaC_barriert(L, h, val);
	return true;
}

/// The value of t[key] for a table `h` whose own slot for `key` is nil but whose __index
/// is the table `next`: the chain of __index tables followed as luaV_gettable would, as
/// long as it meets only tables. Null where it reaches a function or some other value, or
/// runs too long: luaV_gettable then walks it again and calls or raises as it must.
inline const TValue* IndexTableChain(lua_State* L, Table* next, const TValue* key)
{
	for (int loop = 1; loop < MAXTAGLOOP; loop++) {
		const TValue* res = luaH_fastget(next, key);
		if (!ttisnil(res))
			return res;
		const TValue* tm = fasttm(L, next->metatable, TM_INDEX);
		if (tm == nullptr)
			return res;
		if (!ttistable(tm))
			return nullptr;
		next = hvalue(tm);
	}
	return nullptr;
}

/// A raw store of `val` under the string key `key` of `h`, into the key's slot or, where
/// the table has none yet and no "__newindex" can intervene, a new one made as luaV_settable
/// would make it; false leaves the work to luaV_settable. `pc` is saved for the errors of
/// growing the table.
inline bool FastSetStr(lua_State* L, Table* h, const TValue* key, const TValue* val, const Instruction* pc)
{
	const TValue* s = luaH_getstr(h, rawtsvalue(key));
	if (s != luaO_nilobject)
		return FastStore(L, h, const_cast<TValue*>(s), val);
	if (fasttm(L, h->metatable, TM_NEWINDEX) != nullptr)
		return false;
	TValue* slot = luaH_freestrslot(h, rawtsvalue(key));
	if (slot != nullptr) {
		luaC_barriert(L, h, key);
	} else {
		L->savedpc = pc;
		slot = luaH_newkey(L, h, key);
	}
	setobj2t(L, slot, val);
	luaC_barriert(L, h, val);
	return true;
}

/// FastSetStr for a number key `key` whose value `n` is at hand: the array part inline, else
/// the key's slot in the hash part or, where it has none and no "__newindex" can intervene,
/// a new one. A NaN key is left to luaV_settable, which raises.
inline bool FastSetNum(lua_State* L, Table* h, const TValue* key, lua_Number n, const TValue* val,
                       const Instruction* pc)
{
	if (TValue* slot = luaH_arrayslot(h, n))
		return FastStore(L, h, slot, val);
	const TValue* s = luaH_get(h, key);
	if (s != luaO_nilobject)
		return FastStore(L, h, const_cast<TValue*>(s), val);
	if (luai_numisnan(n) || fasttm(L, h->metatable, TM_NEWINDEX) != nullptr)
		return false;
	L->savedpc = pc;
	setobj2t(L, luaH_newkey(L, h, key), val);
	luaC_barriert(L, h, val);
	return true;
}

/// The frame of a call to the Lua closure `cl` (its function `p`) at `func`, whose arguments
/// end at `top`, set up as luaD_precall would when it needs no stack or call-info growth and no
/// call hook; false leaves the call to luaD_precall. `ci` is the caller's record (L->ci), moved
/// to the callee's; `pc` is the caller's resume point; `base` receives the callee's base.
inline bool EnterLuaFrame(lua_State* L, CallInfo*& ci, StkId func, StkId top, LClosure* cl, const Proto* p,
                          int nresults, const Instruction* pc, StkId& base)
{
	// the room test as luaD_precall makes it, on addresses: stack_last - top <= maxstacksize
	if (ci == L->end_ci || (L->hookmask & LUA_MASKCALL) ||
	    reinterpret_cast<uintptr_t>(top) + p->maxstacksize * sizeof(TValue) >=
	        reinterpret_cast<uintptr_t>(L->stack_last))
		return false;
	// paid before the frame exists: a budget that ran out stops the call at the caller's
	// position, which only the budget's handler reads (the frame set-up below writes savedpc)
	global_State* g = G(L);
	g->stepsleft -= p->sizecode + CallStepCost;
	if (g->stepsleft < 0) [[unlikely]] {
		L->savedpc = pc;
		luaE_stepsout(L);
	}
	ci->savedpc = pc;
	CallInfo* const callee = ci + 1;
	// the result count and the tail calls, next to each other, written at once while the count
	// is still at hand; the record above the caller's is free, whichever way the call goes on
	static_assert(offsetof(CallInfo, tailcalls) == offsetof(CallInfo, nresults) + sizeof(int));
	const uint64_t countAndTails = static_cast<uint32_t>(nresults);
	std::memcpy(&callee->nresults, &countAndTails, sizeof(countAndTails));
	const int nfixargs = p->numparams;
	StkId frameTop;
	if (!p->is_vararg) {
		base = func + 1;
		if (top > base + nfixargs)
			top = base + nfixargs;
		frameTop = base + p->maxstacksize; // below stack_last by the test above
		luaD_nilframe(top, frameTop);
	} else {
		// the frame starts above the arguments and the fixed parameters moved past them
		if ((char*)L->stack_last - (char*)top <= VarargFrameSize(p) * (int)sizeof(TValue))
			return false;
		// the fixed parameters move above the extra arguments, which stay below base
		int actual = cast_int(top - func) - 1;
		for (; actual < nfixargs; ++actual)
			setnilvalue(top++);
		StkId fixed = top - actual;
		base = top;
		for (int n = 0; n < nfixargs; n++) {
			setobjs2s(L, top++, fixed + n);
			setnilvalue(fixed + n);
		}
		frameTop = base + p->maxstacksize; // below stack_last by the test above
		luaD_nilframe(top, frameTop);
	}
	ci = callee;
	ci->func = func;
	ci->base = base;
	ci->top = frameTop;
	ci->k = p->k;
	ci->cl = cl;
	ci->leavesRun = false;
	L->ci = ci;
	L->base = base;
	L->top = frameTop;
	L->savedpc = p->code;
	return true;
}

/// A tail call of the Lua function `p` at `func`, its arguments up to `top`, made as
/// luaD_precall and MoveTailFrame would make it when it needs no stack or call-info growth
/// and no call hook, false leaving it to them: the function and its arguments move down over
/// the caller's frame first and the frame is set up there, in the caller's record `ci`, so that
/// no frame is set up above the caller's only to be copied down. `base` receives the callee's.
inline bool EnterTailFrame(lua_State* L, CallInfo* ci, StkId func, StkId top, const Proto* p, const Instruction* pc,
                           StkId& base)
{
	// the room tests luaD_precall makes, at the place above the caller where it sets the frame up
	if (ci == L->end_ci || (L->hookmask & LUA_MASKCALL) ||
	    reinterpret_cast<uintptr_t>(top) + p->maxstacksize * sizeof(TValue) >=
	        reinterpret_cast<uintptr_t>(L->stack_last) ||
	    (p->is_vararg && (char*)L->stack_last - (char*)top <= VarargFrameSize(p) * (int)sizeof(TValue)))
		return false;
	// paid before the frame exists: a budget that ran out stops the call at the caller's position
	L->savedpc = pc;
	luaE_chargesteps(L, p->sizecode + CallStepCost);
	if (L->openupval != nullptr && ngcotouv(L->openupval)->v >= ci->base) // the caller's upvalues
		luaF_close(L, ci->base);
	const StkId dst = ci->func;
	const int n = cast_int(top - func);
	for (int k = 0; k < n; k++)
		setobjs2s(L, dst + k, func + k);
	func = dst;
	top = dst + n;
	const int nfixargs = p->numparams;
	if (!p->is_vararg) {
		base = func + 1;
		if (top > base + nfixargs)
			top = base + nfixargs;
	} else {
		// the fixed parameters move above the extra arguments, which stay below base
		int actual = n - 1;
		for (; actual < nfixargs; ++actual)
			setnilvalue(top++);
		StkId fixed = top - actual;
		base = top;
		for (int k = 0; k < nfixargs; k++) {
			setobjs2s(L, top++, fixed + k);
			setnilvalue(fixed + k);
		}
	}
	const StkId frameTop = base + p->maxstacksize; // below where the test above looked
	luaD_nilframe(top, frameTop);
	ci->base = base;
	ci->top = frameTop;
	ci->savedpc = p->code;
	ci->tailcalls++;
	ci->k = p->k;
	ci->cl = &clvalue(func)->l;
	L->base = base;
	L->top = frameTop;
	L->savedpc = p->code;
	return true;
}

/// A call of the C function at `func`, whose arguments end at L->top, made as luaD_precall
/// and luaD_poscall would when it needs no stack or call-info growth and no call hook.
/// Returns PCRC when done, PCRYIELD when the function yielded, or PCRLUA (nothing done)
/// to leave the call to luaD_precall.
inline int CallCFunction(lua_State* L, StkId func, int nresults)
{
	CallInfo* ci = L->ci;
	if (ci == L->end_ci || (L->hookmask & LUA_MASKCALL) ||
	    (char*)L->stack_last - (char*)L->top <= LUA_MINSTACK * (int)sizeof(TValue))
		return PCRLUA;
	ci->savedpc = L->savedpc;
	++ci;
	ci->func = func;
	L->base = ci->base = func + 1;
	ci->top = L->top + LUA_MINSTACK;
	ci->nresults = nresults;
	ci->tailcalls = 0;
	L->ci = ci;
	LuaMutexUnlock(L);
	const int n = (*clvalue(func)->c.f)(L);
	LuaMutexLock(L);
	if (n < 0)
		return PCRYIELD;
	if (L->hookmask & LUA_MASKRET)
		luaD_poscall(L, L->top - n);
	else
		luaD_poscallnohook(L, L->top - n);
	return PCRC;
}

/// luaD_call of the C function at `func`, whose arguments end at L->top, made in place when
/// it needs no stack or call-info growth and no call hook; false (nothing done) leaves the
/// call to luaD_call. The call counts as one level of C calls, as in luaD_call, so that the
/// function cannot yield.
inline bool CallCInPlace(lua_State* L, StkId func, int nresults)
{
	if (!ttisfunction(func) || !clvalue(func)->c.isC || L->nCcalls + 1 >= LUAI_MAXCCALLS)
		return false;
	L->nCcalls++;
	const bool done = CallCFunction(L, func, nresults) != PCRLUA;
	L->nCcalls--;
	if (done)
		luaC_checkGC(L);
	return done;
}

/// After a tail call set up its frame above the caller's: moves it down over the caller's.
void MoveTailFrame(lua_State* L)
{
	CallInfo* ci = L->ci - 1;
	StkId func = ci->func;
	StkId pfunc = (ci + 1)->func;
	if (L->openupval)
		luaF_close(L, ci->base);
	L->base = ci->base = ci->func + ((ci + 1)->base - pfunc);
	int aux;
	for (aux = 0; pfunc + aux < L->top; aux++)
		setobjs2s(L, func + aux, pfunc + aux);
	ci->top = L->top = func + aux;
	ci->savedpc = L->savedpc;
	ci->tailcalls++;
	ci->k = (ci + 1)->k;
	ci->cl = (ci + 1)->cl;
	L->ci--;
}

} // namespace

void luaV_gettable(lua_State* L, const TValue* t, TValue* key, StkId val)
{
	for (int loop = 0; loop < MAXTAGLOOP; loop++) {
		const TValue* tm;
		if (ttistable(t)) {
			Table* h = hvalue(t);
			const TValue* res = luaH_fastget(h, key);
			if (!ttisnil(res) || (tm = fasttm(L, h->metatable, TM_INDEX)) == nullptr) {
				setobj2s(L, val, res);
				return;
			}
		} else if (ttisnil(tm = luaT_gettmbyobj(L, t, TM_INDEX))) {
			luaG_typeerror(L, t, "index");
		}
		if (ttisfunction(tm)) {
			CallTMres(L, val, tm, t, key);
			return;
		}
		t = tm;
	}
	luaG_runerror(L, "loop in gettable");
}

void luaV_settable(lua_State* L, const TValue* t, TValue* key, StkId val)
{
	TValue temp;
	for (int loop = 0; loop < MAXTAGLOOP; loop++) {
		const TValue* tm;
		if (ttistable(t)) {
			Table* h = hvalue(t);
			TValue* oldval = luaH_set(L, h, key);
			if (!ttisnil(oldval) || (tm = fasttm(L, h->metatable, TM_NEWINDEX)) == nullptr) {
				setobj2t(L, oldval, val);
				h->flags = 0;
				luaC_barriert(L, h, val);
				return;
			}
		} else if (ttisnil(tm = luaT_gettmbyobj(L, t, TM_NEWINDEX))) {
			luaG_typeerror(L, t, "index");
		}
		if (ttisfunction(tm)) {
			CallTM(L, tm, t, key, val);
			return;
		}
		// the tag method may live in a table that a call could free; keep a copy
		setobj(L, &temp, tm);
		t = &temp;
	}
	luaG_runerror(L, "loop in settable");
}

int luaV_lessthan(lua_State* L, const TValue* l, const TValue* r)
{
	if (ttype(l) != ttype(r))
		luaG_ordererror(L, l, r);
	if (ttisnumber(l))
		return luai_numlt(nvalue(l), nvalue(r));
	if (ttisstring(l))
		return StrCmp(rawtsvalue(l), rawtsvalue(r)) < 0;
	const int res = CallOrderTM(L, l, r, TM_LT);
	if (res != -1)
		return res;
	luaG_ordererror(L, l, r);
}

int luaV_equalval(lua_State* L, const TValue* t1, const TValue* t2)
{
	const TValue* tm;
	switch (ttype(t1)) {
	case LUA_TNIL:
		return 1;
	case LUA_TNUMBER:
		return luai_numeq(nvalue(t1), nvalue(t2));
	case LUA_TBOOLEAN:
		return bvalue(t1) == bvalue(t2);
	case LUA_TLIGHTUSERDATA:
		return pvalue(t1) == pvalue(t2);
	case LUA_TUSERDATA:
		if (uvalue(t1) == uvalue(t2))
			return 1;
		tm = GetCompTM(L, uvalue(t1)->metatable, uvalue(t2)->metatable, TM_EQ);
		break;
	case LUA_TTABLE:
		if (hvalue(t1) == hvalue(t2))
			return 1;
		tm = GetCompTM(L, hvalue(t1)->metatable, hvalue(t2)->metatable, TM_EQ);
		break;
	default:
		return gcvalue(t1) == gcvalue(t2);
	}
	if (tm == nullptr)
		return 0;
	CallTMres(L, L->top, tm, t1, t2);
	return !l_isfalse(L->top);
}

namespace {
// Numbers among the pieces of one join whose text goes straight into the result instead
// of becoming a string object first; any more are turned into strings where they lie.
constexpr int ConcatNumberTexts = 8;
// From this length a join writes its result straight into the new string object: a long
// text is seldom already interned, and a second copy of it costs what the join does.
constexpr size_t ConcatDirectLength = 128;
} // namespace

void luaV_concat(lua_State* L, int total, int last)
{
	do {
		StkId top = L->base + last + 1;
		int n = 2;
		if (!(ttisstring(top - 2) || ttisnumber(top - 2)) || !(ttisstring(top - 1) || ttisnumber(top - 1))) {
			if (!CallBinTM(L, top - 2, top - 1, top - 2, TM_CONCAT))
				luaG_concaterror(L, top - 2, top - 1);
		} else if (ttisstring(top - 1) && tsvalue(top - 1)->len == 0) {
			(void)tostring(L, top - 2); // "x" .. "" is "x", but a number still becomes text
		} else {
			// the pieces from the top down while they are strings or numbers
			char numText[ConcatNumberTexts][LUAI_MAXNUMBER2STR];
			size_t numLen[ConcatNumberTexts];
			int nums = 0;
			size_t tl = 0;
			for (n = 0; n < total; n++) {
				TValue* piece = top - n - 1;
				size_t l;
				if (ttisstring(piece)) {
					l = tsvalue(piece)->len;
				} else if (ttisnumber(piece) && nums < ConcatNumberTexts) {
					l = numLen[nums] = lua_number2str(numText[nums], nvalue(piece));
					nums++;
				} else if (tostring(L, piece)) {
					l = tsvalue(piece)->len;
				} else {
					break;
				}
				if (l >= MAX_SIZET - tl)
					luaG_runerror(L, "string length overflow");
				tl += l;
			}
			const bool direct = tl >= ConcatDirectLength;
			char* buffer = direct ? luaS_openstring(L, tl) : luaZ_openspace(L, &G(L)->buff, tl);
			// from the bottom up: the number texts in the reverse of the order they were made
			char* out = buffer;
			for (int i = n; i > 0; i--) {
				const TValue* piece = top - i;
				if (ttisstring(piece)) {
					const size_t l = tsvalue(piece)->len;
					memcpy(out, svalue(piece), l);
					out += l;
				} else {
					--nums;
					memcpy(out, numText[nums], numLen[nums]);
					out += numLen[nums];
				}
			}
			setsvalue2s(L, top - n, direct ? luaS_internopened(L, buffer) : luaS_newlstr(L, buffer, tl));
		}
		total -= n - 1;
		last -= n - 1;
	} while (total > 1);
}

#include "lib/lua/src/LuaVMExecute.inl"
