// Error raising as exceptions, protected runs, stack growth, calls of C
// functions and the protected parser.
#include "lib/lua/src/LuaDo.h"

#include "System/TarnelAssert.h"
#include "lib/lua/src/LuaCoInPlace.h"
#include "lib/lua/src/LuaDebug.h"
#include "lib/lua/src/LuaFunc.h"
#include "lib/lua/src/LuaGC.h"
#include "lib/lua/src/LuaMem.h"
#include "lib/lua/src/LuaOpcodes.h"
#include "lib/lua/src/LuaParser.h"
#include "lib/lua/src/LuaString.h"
#include "lib/lua/src/LuaTM.h"
#include "lib/lua/src/LuaUndump.h"
#include "lib/lua/src/LuaVM.h"

#include <cstdlib>
#if LUA_BUILTIN_JUMP && (defined(__SANITIZE_ADDRESS__) || LUA_HAS_FEATURE(address_sanitizer))
#include <sanitizer/asan_interface.h>
#endif

void luaD_seterrorobj(lua_State* L, int errcode, StkId oldtop)
{
	switch (errcode) {
	case LUA_ERRMEM:
		setsvalue2s(L, oldtop, luaS_newliteral(L, MEMERRMSG));
		break;
	case LUA_ERRERR:
		setsvalue2s(L, oldtop, luaS_newliteral(L, "error in error handling"));
		break;
	case LUA_ERRSYNTAX:
	case LUA_ERRRUN:
		setobjs2s(L, oldtop, L->top - 1);
		break;
	default:
		// a foreign exception has no message; whatever the slot held must not pass for one
		setnilvalue(oldtop);
		break;
	}
	L->top = oldtop + 1;
}

namespace {
void RestoreStackLimit(lua_State* L)
{
	if (L->size_ci > LUAI_MAXCALLS) {
		const int inuse = cast_int(L->ci - L->base_ci);
		if (inuse + 1 < LUAI_MAXCALLS)
			luaD_reallocCI(L, LUAI_MAXCALLS);
	}
}

void ResetStack(lua_State* L, int status)
{
	L->ci = L->base_ci;
	L->base = L->ci->base;
	luaF_close(L, L->base);
	luaD_seterrorobj(L, status, L->base);
	L->nCcalls = L->baseCcalls;
	L->allowhook = 1;
	RestoreStackLimit(L);
	L->errfunc = 0;
	L->errorJmp = nullptr;
}

void CorrectStack(lua_State* L, TValue* oldstack)
{
	const auto move = [&](StkId p) { return L->stack + (p - oldstack); };
	L->top = move(L->top);
	for (GCObject* up = L->openupval; up != nullptr; up = up->gch.next)
		gco2uv(up)->v = move(gco2uv(up)->v);
	for (CallInfo* ci = L->base_ci; ci <= L->ci; ci++) {
		ci->top = move(ci->top);
		ci->base = move(ci->base);
		ci->func = move(ci->func);
	}
	L->base = move(L->base);
}

CallInfo* GrowCI(lua_State* L)
{
	if (L->size_ci > LUAI_MAXCALLS) // overflow while handling an overflow
		luaD_throw(L, LUA_ERRERR);
	luaD_reallocCI(L, 2 * L->size_ci);
	if (L->size_ci > LUAI_MAXCALLS)
		luaG_runerror(L, "stack overflow");
	return ++L->ci;
}

CallInfo* IncCI(lua_State* L)
{
	return (L->ci == L->end_ci) ? GrowCI(L) : ++L->ci;
}

StkId TryFuncTM(lua_State* L, StkId func)
{
	const TValue* tm = luaT_gettmbyobj(L, func, TM_CALL);
	const ptrdiff_t funcr = savestack(L, func);
	if (!ttisfunction(tm))
		luaG_typeerror(L, func, "call");
	// the called value becomes the first argument of its "__call"
	for (StkId p = L->top; p > func; p--)
		setobjs2s(L, p, p - 1);
	incr_top(L);
	func = restorestack(L, funcr);
	setobj2s(L, func, tm);
	return func;
}

struct SParser {
	ZIO* z;
	Mbuffer buff;
	const char* name;
	bool privileged;
};

void ParseChunk(lua_State* L, void* ud)
{
	SParser* p = static_cast<SParser*>(ud);
	const int c = luaZ_lookahead(p->z);
	luaC_checkGC(L);
	Proto* tf;
	if (c == LUA_SIGNATURE[0]) {
		if (!p->privileged)
			luaG_runerror(L, "bytecode unsupported");
		tf = luaU_undump(L, p->z, &p->buff, p->name);
	} else {
		tf = luaY_parser(L, p->z, &p->buff, p->name);
	}
	Closure* cl = luaF_newLclosure(L, tf->nups, hvalue(gt(L)));
	cl->l.p = tf;
	for (int i = 0; i < tf->nups; i++)
		cl->l.upvals[i] = luaF_newupval(L);
	setclvalue(L, L->top, cl);
	incr_top(L);
}
} // namespace

namespace {
/// Whether a raise may jump back to the run of `lj` (see lua_longjmp).
bool CanJump(const lua_State* L, const lua_longjmp* lj)
{
	if (!lj->jumpable || lj->holders != 0 || (lj->allowhook && !L->allowhook))
		return false;
	const CallInfo* entry = restoreci(L, lj->ci);
	for (const CallInfo* ci = L->ci; ci > entry; ci--) {
		if (!ttisfunction(ci->func))
			return false;
		const Closure* f = clvalue(ci->func);
		if (f->c.isC && !luaD_isplainraiser(f->c.f))
			return false;
	}
	return true;
}

[[noreturn]] void JumpBack(lua_longjmp* lj)
{
#if LUA_BUILTIN_JUMP
#if defined(__SANITIZE_ADDRESS__) || LUA_HAS_FEATURE(address_sanitizer)
	// the frames left behind lose their poisoning, as the library's longjmp would do
	__asan_handle_no_return();
#endif
	__builtin_longjmp(lj->jump, 1);
#else
	_longjmp(lj->jump, 1);
#endif
}
} // namespace

void luaD_throw(lua_State* L, int errcode)
{
	// paid by every error, the ones a pcall catches too (a budget without a handler is unbounded)
	if (G(L)->stepsout != nullptr)
		G(L)->stepsleft -= ErrorStepCost;
	if (lua_longjmp* lj = L->errorJmp) {
		lj->status = errcode;
		if (CanJump(L, lj))
			JumpBack(lj);
		throw LuaThrow{lj};
	}
	L->status = cast_byte(errcode);
	if (G(L)->panic) {
		ResetStack(L, errcode);
		LuaMutexUnlock(L);
		G(L)->panic(L);
	}
	std::exit(EXIT_FAILURE);
}

namespace {
void RunCatching(lua_State* L, Pfunc f, void* ud, lua_longjmp& lj)
{
	try {
		(*f)(L, ud);
	} catch (...) {
		// anything thrown that is not a Lua error (engine code called from Lua) ends the run as well
		if (lj.status == 0)
			lj.status = LUA_ERREXCEPTION;
	}
}

/// RunCatching with the jump back set up. A frame of its own: the registers that setjmp
/// has its caller save are saved here, by the runs that may jump only.
[[gnu::noinline]] void RunJumpable(lua_State* L, Pfunc f, void* ud, lua_longjmp& lj)
{
#if LUA_BUILTIN_JUMP
	if (__builtin_setjmp(lj.jump) == 0)
#else
	if (_setjmp(lj.jump) == 0)
#endif
		RunCatching(L, f, ud, lj);
}
} // namespace

int luaD_rawrunprotected(lua_State* L, Pfunc f, void* ud, bool jumpable)
{
	lua_longjmp lj;
	lj.status = 0;
	lj.placeholder = 0;
	lj.previous = L->errorJmp;
	lj.jumpable = jumpable;
	lj.allowhook = L->allowhook;
	lj.holders = 0;
	lj.ci = saveci(L, L->ci);
	L->errorJmp = &lj;
	if (jumpable)
		RunJumpable(L, f, ud, lj);
	else
		RunCatching(L, f, ud, lj);
	L->errorJmp = lj.previous;
	return lj.status;
}

void luaD_reallocstack(lua_State* L, int newsize)
{
	TValue* oldstack = L->stack;
	const int realsize = newsize + 1 + EXTRA_STACK;
	luaM_reallocvector(L, L->stack, L->stacksize, realsize, TValue);
	L->stacksize = realsize;
	L->stack_last = L->stack + newsize;
	CorrectStack(L, oldstack);
}

void luaD_reallocCI(lua_State* L, int newsize)
{
	CallInfo* oldci = L->base_ci;
	luaM_reallocvector(L, L->base_ci, L->size_ci, newsize, CallInfo);
	luaE_countci(L, L->size_ci, newsize);
	L->size_ci = newsize;
	L->ci = L->base_ci + (L->ci - oldci);
	L->end_ci = L->base_ci + L->size_ci - 1;
}

void luaD_growstack(lua_State* L, int n)
{
	if (n <= L->stacksize)
		luaD_reallocstack(L, 2 * L->stacksize);
	else
		luaD_reallocstack(L, L->stacksize + n);
}

namespace {
StkId AdjustVarargs(lua_State* L, Proto* p, int actual)
{
	const int nfixargs = p->numparams;
	for (; actual < nfixargs; ++actual)
		setnilvalue(L->top++);
	// the fixed parameters move above the extra arguments, which stay below base
	StkId fixed = L->top - actual;
	StkId base = L->top;
	for (int i = 0; i < nfixargs; i++) {
		setobjs2s(L, L->top++, fixed + i);
		setnilvalue(fixed + i);
	}
	return base;
}

int PrecallLua(lua_State* L, StkId func, int nresults)
{
	const ptrdiff_t funcr = savestack(L, func);
	Proto* p = clvalue(func)->l.p;
	// paid before the frame exists, so that a budget that ran out stops the call in its caller
	luaE_chargesteps(L, p->sizecode + CallStepCost);
	func = restorestack(L, funcr);
	luaD_checkstack(L, p->is_vararg ? VarargFrameSize(p) : p->maxstacksize);
	func = restorestack(L, funcr);
	StkId base;
	if (!p->is_vararg) {
		base = func + 1;
		if (L->top > base + p->numparams)
			L->top = base + p->numparams;
	} else {
		const int nargs = cast_int(L->top - func) - 1;
		base = AdjustVarargs(L, p, nargs);
		func = restorestack(L, funcr);
	}
	CallInfo* ci = IncCI(L);
	ci->func = func;
	L->base = ci->base = base;
	ci->top = L->base + p->maxstacksize;
	L->savedpc = p->code;
	ci->tailcalls = 0;
	ci->nresults = nresults;
	ci->k = p->k;
	ci->cl = &clvalue(func)->l;
	ci->leavesRun = false;
	luaD_nilframe(L->top, ci->top); // below stack_last by the check above
	L->top = ci->top;
	if (L->hookmask & LUA_MASKCALL) {
		L->savedpc++; // hooks assume 'pc' is already incremented
		luaD_callhook(L, LUA_HOOKCALL, -1);
		L->savedpc--;
	}
	return PCRLUA;
}

int PrecallC(lua_State* L, StkId func, int nresults)
{
	const ptrdiff_t funcr = savestack(L, func);
	luaD_checkstack(L, LUA_MINSTACK);
	CallInfo* ci = IncCI(L);
	ci->func = restorestack(L, funcr);
	L->base = ci->base = ci->func + 1;
	ci->top = L->top + LUA_MINSTACK;
	ci->nresults = nresults;
	ci->tailcalls = 0;
	if (L->hookmask & LUA_MASKCALL)
		luaD_callhook(L, LUA_HOOKCALL, -1);
	LuaMutexUnlock(L);
	const int n = (*curr_func(L)->c.f)(L);
	LuaMutexLock(L);
	if (n < 0)
		return PCRYIELD;
	luaD_poscall(L, L->top - n);
	return PCRC;
}

StkId CallRetHooks(lua_State* L, StkId firstResult)
{
	const ptrdiff_t fr = savestack(L, firstResult);
	luaD_callhook(L, LUA_HOOKRET, -1);
	if (f_isLua(L->ci)) {
		while ((L->hookmask & LUA_MASKRET) && L->ci->tailcalls--)
			luaD_callhook(L, LUA_HOOKTAILRET, -1);
	}
	return restorestack(L, fr);
}
} // namespace

void luaD_callhook(lua_State* L, int event, int line)
{
	lua_Hook hook = L->hook;
	if (hook == nullptr || !L->allowhook)
		return;
	const ptrdiff_t top = savestack(L, L->top);
	const ptrdiff_t ci_top = savestack(L, L->ci->top);
	lua_Debug ar;
	ar.event = event;
	ar.currentline = line;
	ar.i_ci = (event == LUA_HOOKTAILRET) ? 0 : cast_int(L->ci - L->base_ci);
	luaD_checkstack(L, LUA_MINSTACK);
	L->ci->top = L->top + LUA_MINSTACK;
	L->allowhook = 0;
	LuaMutexUnlock(L);
	(*hook)(L, &ar);
	LuaMutexLock(L);
	L->allowhook = 1;
	L->ci->top = restorestack(L, ci_top);
	L->top = restorestack(L, top);
}

int luaD_precall(lua_State* L, StkId func, int nresults)
{
	if (!ttisfunction(func))
		func = TryFuncTM(L, func);
	L->ci->savedpc = L->savedpc;
	if (!clvalue(func)->c.isC)
		return PrecallLua(L, func, nresults);
	return PrecallC(L, func, nresults);
}

int luaD_poscall(lua_State* L, StkId firstResult)
{
	if (L->hookmask & LUA_MASKRET)
		firstResult = CallRetHooks(L, firstResult);
	return luaD_poscallnohook(L, firstResult);
}

void luaD_call(lua_State* L, StkId func, int nResults)
{
	if (++L->nCcalls >= LUAI_MAXCCALLS) {
		if (L->nCcalls == LUAI_MAXCCALLS)
			luaG_runerror(L, "C stack overflow");
		else if (L->nCcalls >= (LUAI_MAXCCALLS + (LUAI_MAXCCALLS >> 3)))
			luaD_throw(L, LUA_ERRERR); // error while handling the stack error
	}
	if (luaD_enterluafromc(L, func, nResults) || luaD_precall(L, func, nResults) == PCRLUA)
		luaV_execute(L, 1);
	L->nCcalls--;
	luaC_checkGC(L);
}

int luaD_pcall(lua_State* L, Pfunc func, void* u, ptrdiff_t old_top, ptrdiff_t ef, bool jumpable)
{
	const unsigned short oldnCcalls = L->nCcalls;
	const ptrdiff_t old_ci = saveci(L, L->ci);
	const lu_byte old_allowhooks = L->allowhook;
	const ptrdiff_t old_errfunc = L->errfunc;
	L->errfunc = ef;
	const int status = luaD_rawrunprotected(L, func, u, jumpable);
	if (status != 0) {
		StkId oldtop = restorestack(L, old_top);
		luaF_close(L, oldtop);
		luaD_seterrorobj(L, status, oldtop);
		L->nCcalls = oldnCcalls;
		L->ci = restoreci(L, old_ci);
		L->base = L->ci->base;
		L->savedpc = L->ci->savedpc;
		L->allowhook = old_allowhooks;
		RestoreStackLimit(L);
	}
	L->errfunc = old_errfunc;
	return status;
}

void luaD_endprotectedfully(lua_State* L, bool handler, bool ok)
{
	CallInfo* ci = L->ci;
	if (L->top >= ci->top) // AdjustResults
		ci->top = L->top;
	const StkId base = L->base;
	if (!handler) {
		for (StkId p = L->top; p > base; p--)
			setobjs2s(L, p, p - 1);
		L->top++;
	}
	setbvalue(base, ok);
	const int nresults = ci->nresults;
	if (L->hookmask & LUA_MASKRET)
		luaD_poscall(L, base);
	else
		luaD_poscallnohook(L, base);
	if (nresults >= 0) // OP_CALL's
		L->top = L->ci->top;
}

lua_State* luaD_failprotected(SInPlaceRun& run)
{
	SInPlaceRun::SProtected& level = run.plevels[--run.pdepth];
	lua_State* L = level.L;
	// anything thrown that is not a Lua error fails the call as well, as RunCatching has it
	int status = level.record.status;
	level.record.status = 0;
	if (status == 0)
		status = LUA_ERREXCEPTION;
	L->errorJmp = level.record.previous;
	StkId oldtop = restorestack(L, level.oldtop);
	luaF_close(L, oldtop);
	luaD_seterrorobj(L, status, oldtop);
	L->nCcalls = level.nCcalls;
	L->ci = restoreci(L, level.record.ci);
	L->base = L->ci->base;
	L->savedpc = L->ci->savedpc;
	L->allowhook = level.record.allowhook;
	RestoreStackLimit(L);
	L->errfunc = level.errfunc;
	luaD_endprotected(L, level.handler, false);
	return L;
}

int luaD_protectedparser(lua_State* L, ZIO* z, const char* name, bool privileged)
{
	SParser p;
	p.z = z;
	p.name = name;
	p.privileged = privileged;
	luaZ_initbuffer(L, &p.buff);
	const int status = luaD_pcall(L, ParseChunk, &p, savestack(L, L->top), L->errfunc);
	luaZ_freebuffer(L, &p.buff);
	return status;
}

namespace {
void Resume(lua_State* L, void* ud)
{
	StkId firstArg = cast(StkId, ud);
	CallInfo* ci = L->ci;
	if (L->status == 0) { // a fresh coroutine: call its body
		TARNEL_ASSERT(ci == L->base_ci && firstArg > L->base);
		if (luaD_precall(L, firstArg - 1, LUA_MULTRET) != PCRLUA)
			return;
	} else {
		TARNEL_ASSERT(L->status == LUA_YIELD);
		L->status = 0;
		if (!f_isLua(ci)) { // yielded from a C function: its results are the resume's arguments
			TARNEL_ASSERT(GET_OPCODE(*((ci - 1)->savedpc - 1)) == OP_CALL ||
			              GET_OPCODE(*((ci - 1)->savedpc - 1)) == OP_TAILCALL);
			const int fixed = (L->hookmask & LUA_MASKRET) ? luaD_poscall(L, firstArg) : luaD_poscallnohook(L, firstArg);
			if (fixed)
				L->top = L->ci->top;
		} else { // yielded inside a hook: continue the frame
			L->base = L->ci->base;
		}
	}
	luaV_execute(L, cast_int(L->ci - L->base_ci));
}

int ResumeError(lua_State* L, const char* msg)
{
	L->top = L->ci->base;
	setsvalue2s(L, L->top, luaS_new(L, msg));
	incr_top(L);
	LuaMutexUnlock(L);
	return LUA_ERRRUN;
}
} // namespace

namespace {
/// lua_resume's protected run of `body` and what follows it. `entryci` is the saveci of
/// L->ci when the resume began: the record of the run holds it whatever `body` starts from.
int RunResume(lua_State* L, Pfunc body, void* ud, ptrdiff_t entryci)
{
	// luaD_rawrunprotected's run, written out: a resume is a switch of coroutines, which
	// costs little else, and no raise may jump back to it
	lua_longjmp lj;
	lj.status = 0;
	lj.placeholder = 0;
	lj.previous = L->errorJmp;
	lj.jumpable = false;
	lj.allowhook = L->allowhook;
	lj.holders = 0;
	lj.ci = entryci;
	L->errorJmp = &lj;
	RunCatching(L, body, ud, lj);
	L->errorJmp = lj.previous;
	int status = lj.status;
	if (status != 0) { // the coroutine is dead
		L->status = cast_byte(status);
		luaD_seterrorobj(L, status, L->top);
		L->ci->top = L->top;
	} else {
		status = L->status;
	}
	--L->nCcalls;
	LuaMutexUnlock(L);
	return status;
}

void ContinueYielded(lua_State* L, void*)
{
	luaV_execute(L, cast_int(L->ci - L->base_ci));
}
} // namespace

int lua_resume(lua_State* L, int nargs)
{
	LuaMutexLock(L);
	if (L->status != LUA_YIELD && (L->status != 0 || L->ci != L->base_ci))
		return ResumeError(L, "cannot resume non-suspended coroutine");
	if (L->nCcalls >= LUAI_MAXCCALLS)
		return ResumeError(L, "C stack overflow");
	L->baseCcalls = ++L->nCcalls;
	return RunResume(L, Resume, L->top - nargs, saveci(L, L->ci));
}

int luaD_resumewith(lua_State* from, lua_State* L, int nargs)
{
	CallInfo* ci = L->ci;
	const StkId src = from->top - nargs;
	if (L->status != LUA_YIELD || f_isLua(ci) || (L->hookmask & LUA_MASKRET) || L->nCcalls >= LUAI_MAXCCALLS) {
		const StkId dst = L->top;
		from->top = src;
		for (int k = 0; k < nargs; k++)
			setobj2s(L, dst + k, src + k);
		L->top = dst + nargs;
		return lua_resume(L, nargs);
	}
	// Suspended in a yield from a C function with no return hook: the arguments become
	// that call's results here, without the trip through L's top and Resume's return. The
	// stack ends as that trip leaves it, copies of the arguments above the results included
	// (the slots stay marked until reused, so the collector sees the same values).
	LuaMutexLock(L);
	TARNEL_ASSERT(GET_OPCODE(*((ci - 1)->savedpc - 1)) == OP_CALL || GET_OPCODE(*((ci - 1)->savedpc - 1)) == OP_TAILCALL);
	L->baseCcalls = ++L->nCcalls;
	const ptrdiff_t entryci = saveci(L, ci);
	const StkId above = L->top; // in room: the caller has checked it for nargs values
	from->top = src;
	for (int k = 0; k < nargs; k++)
		setobj2s(L, above + k, src + k);
	L->status = 0;
	L->ci = ci - 1;
	StkId res = ci->func;
	const int wanted = ci->nresults;
	L->base = (ci - 1)->base;
	L->savedpc = (ci - 1)->savedpc;
	int i = wanted;
	for (int k = 0; i != 0 && k < nargs; i--, k++)
		setobj2s(L, res++, src + k);
	while (i-- > 0)
		setnilvalue(res++);
	L->top = (wanted != LUA_MULTRET) ? L->ci->top : res;
	return RunResume(L, ContinueYielded, nullptr, entryci);
}

int lua_yield(lua_State* L, int nresults)
{
	LuaMutexLock(L);
	if (L->nCcalls > L->baseCcalls)
		luaG_runerror(L, "attempt to yield across metamethod/C-call boundary");
	L->base = L->top - nresults; // only the results stay visible
	L->status = LUA_YIELD;
	LuaMutexUnlock(L);
	return -1;
}
