// The resume of a coroutine in place (see SInPlaceRun), inline in the interpreter's run.
#pragma once

#include "System/TarnelAssert.h"
#include "lib/lua/src/LuaApi.h"
#include "lib/lua/src/LuaDo.h"
#include "lib/lua/src/LuaGC.h"
#include "lib/lua/src/LuaOpcodes.h"

#include <cstring>

// Invariant checks of the switch between threads: in the debug and sanitizer builds only,
// where the tests run; a release build would pay for them on every resume and yield.
#if !defined(NDEBUG) || defined(TARNEL_SANITIZE)
#define LUA_CO_CHECK(expr) TARNEL_ASSERT(expr)
#else
#define LUA_CO_CHECK(expr) ((void)0)
#endif

/// The coroutines one run of luaV_execute has resumed in place: a call of coroutine.resume
/// or of a wrapped coroutine, in a Lua frame, on a coroutine suspended at its start or in a
/// yield called from Lua, goes on in the coroutine's frames within the same run, and its
/// yield, its end or its error goes back to the resumer's frame the same way. Everything
/// else (hooks, a yield across a C call, deeper chains) takes lua_resume's way.
/// The run also makes the protected calls of Lua functions by pcall and xpcall from its Lua
/// frames: the called function's frame goes above pcall's as in luaD_call, in the same run,
/// and a raise inside it jumps (or unwinds) to the run, which ends the call as luaD_pcall and
/// pcall would. Both kinds nest in each other; the innermost catches.
struct SInPlaceRun {
	enum EKind : lu_byte {
		Resume,  // coroutine.resume called: true or false before the results
		Wrap,    // a wrapped coroutine called: its error raised in the resumer
		ForWrap, // a wrapped coroutine called by a generic for, which then tests its first result
		Pcall,   // pcall called (only as the call a plain run hands over)
		Xpcall,  // xpcall called (the same)
	};
	/// A protected call the run makes: what luaD_pcall and luaD_rawrunprotected keep in their
	/// frames, and the record L->errorJmp names while the called function runs.
	struct SProtected {
		lua_longjmp record; // its jump goes back to the run's catching loop
		lua_State* L;
		ptrdiff_t oldtop;       // savestack of the called function's slot, where an error goes
		ptrdiff_t errfunc;      // L->errfunc before the call
		int coroutines;         // the run's depth of coroutines at the call
		unsigned short nCcalls; // L->nCcalls before the call
		bool handler;           // xpcall's: the status goes over the handler, no results move
	};
	static constexpr int MaxProtected = 8;
	int pdepth = 0;
	int pready = 0; // the records of plevels set up so far
	struct SLevel {
		lua_State* resumer;
		lua_State* co;
		lua_longjmp* resumerJmp; // co's errorJmp before the resume
		EKind kind;
	};
	static constexpr int MaxDepth = 8;
	int depth = 0;
	bool died = false;  // the innermost coroutine raised: the run's next Execute ends it
	bool armed = false; // the record is set up
	// the resume a plain run handed over with the rest of its work
	StkId first = nullptr;
	int firstResults;
	EKind firstKind;
	SLevel levels[MaxDepth];
	/// Every coroutine's errorJmp while it runs in place: never jumped to, so that a raise
	/// unwinds to the run, which takes its status as the coroutine's. Set up by the first
	/// resume: most runs resume none.
	lua_longjmp record;
	/// The catching loop's jump back, copied into each protected call's record.
	LuaJumpBuffer jump;
	SProtected plevels[MaxProtected];
	/// Whether the innermost of the run's calls is a protected call (not a coroutine).
	bool protectedInnermost() const { return pdepth > 0 && plevels[pdepth - 1].coroutines == depth; }
};
/// coroutine.resume and the function coroutine.wrap makes (in the coroutine library).
int LuaCoResume(lua_State* L);
int LuaCoWrapped(lua_State* L);
int LuaCoYield(lua_State* L);
/// pcall and xpcall (in the base library).
int LuaPcall(lua_State* L);
int LuaXpcall(lua_State* L);
/// The innermost coroutine of `run` yielded or returned: its results go to the resumer's
/// frame, which it answers, with the kind of call.
lua_State* luaD_leaveinplace(SInPlaceRun& run, SInPlaceRun::EKind& kind);
/// The innermost coroutine of `run` raised: it is dead, and its resumer gets the error as
/// lua_resume's caller would (a wrapped coroutine's error raised again in it).
lua_State* luaD_diedinplace(SInPlaceRun& run, SInPlaceRun::EKind& kind);

/// lua_checkstack(L, n) where it is sure to succeed without growing anything, which is
/// almost always: a resume passes a handful of values each way.
inline bool luaD_hasroom(lua_State* L, int n)
{
	// the frame's size as addresses: no count of slots to work out
	const StkId newTop = L->top + n;
	return n <= LUA_MINSTACK && newTop <= L->ci->top &&
	       reinterpret_cast<uintptr_t>(newTop) <= reinterpret_cast<uintptr_t>(L->base) + LUAI_MAXCSTACK * sizeof(TValue);
}

/// lua_checkstack(L, n) for a resume's results, raising "too many results to resume" where it fails.
void luaD_roomforresults(lua_State* L, int n);

/// Counts `co` in `run` and has its raises unwind to the run.
[[gnu::always_inline]] inline void luaD_enterinplace(SInPlaceRun& run, lua_State* co)
{
	run.depth++;
	if (!run.armed) {
		run.armed = true;
		lua_longjmp& record = run.record;
		record.previous = nullptr;
		record.placeholder = 0;
		record.status = 0;
		record.jumpable = false;
		record.allowhook = 1;
		record.holders = 0;
		record.ci = 0;
	}
	co->errorJmp = &run.record;
}

/// Enters the coroutine that `func`, coroutine.resume or a wrapped coroutine called from the
/// running Lua frame of L with its arguments up to L->top (L->savedpc saved), resumes: answers
/// the coroutine, whose frame the run continues, its bottom frame marked as the one whose
/// return leaves it, or nullptr with nothing done. It does what CallCFunction,
/// AuxResume, luaD_resumewith (or lua_resume and its first call of the body) and RunResume
/// do, in their order, so that the same steps are charged, the same counts kept and the same
/// values left on both stacks.
/// The coroutine that the call of `func` (as luaD_resumeinplace has it) resumes, where the
/// resume may be made in place by a run keeping `depth` coroutines; nullptr where it takes
/// the plain way.
[[gnu::always_inline]] inline lua_State* luaD_inplacetarget(lua_State* L, StkId func, SInPlaceRun::EKind kind,
                                                            int depth)
{
	// what CallCFunction and the plain resume would turn down or treat apart is theirs
	const CallInfo* ci = L->ci;
	if (depth == SInPlaceRun::MaxDepth || ci == L->end_ci || L->hookmask != 0 ||
	    (char*)L->stack_last - (char*)L->top <= LUA_MINSTACK * (int)sizeof(TValue))
		return nullptr;
	StkId args = func + 1;
	lua_State* co;
	if (kind == SInPlaceRun::Resume) {
		if (args >= L->top || !ttisthread(args))
			return nullptr;
		co = thvalue(args++);
	} else {
		co = thvalue(&clvalue(func)->c.upvalue[0]);
	}
	const int narg = cast_int(L->top - args);
	const int nCcalls = L->nCcalls + (kind == SInPlaceRun::ForWrap ? 1 : 0);
	// co == L needs no test of its own: a running thread has status 0 and a frame above its
	// first, which the test of a coroutine not yet started turns down
	if (co->hookmask != 0 || nCcalls + 1 >= LUAI_MAXCCALLS || !luaD_hasroom(co, narg))
		return nullptr;
	const CallInfo* coci = co->ci;
	if (co->status == 0) {
		// not started yet, its body a Lua function (one from lua_newthread may be anything)
		const StkId body = co->top - 1;
		if (coci != co->base_ci || co->top == co->base || !ttisfunction(body) || clvalue(body)->c.isC)
			return nullptr;
	} else if (co->status != LUA_YIELD || f_isLua(coci)) { // dead, or yielded inside a hook
		return nullptr;
	}
	return co;
}

[[gnu::always_inline]] inline lua_State* luaD_resumeinplace(lua_State* L, StkId func, int nresults,
                                                            SInPlaceRun::EKind kind, SInPlaceRun& run)
{
	lua_State* co = luaD_inplacetarget(L, func, kind, run.depth);
	if (co == nullptr)
		return nullptr;
	CallInfo* ci = L->ci;
	const StkId args = func + ((kind == SInPlaceRun::Resume) ? 2 : 1);
	const int narg = cast_int(L->top - args);
	CallInfo* coci = co->ci;
	const bool fresh = (co->status == 0);
	L->nCcalls += (kind == SInPlaceRun::ForWrap) ? 1 : 0;
	// CallCFunction's frame of the resuming function
	ci->savedpc = L->savedpc;
	++ci;
	ci->func = func;
	L->base = ci->base = func + 1;
	ci->top = L->top + LUA_MINSTACK;
	ci->nresults = nresults;
	ci->tailcalls = 0;
	L->ci = ci;
	luaE_chargesteps(L, ProtectedCallStepCost);
	co->nCcalls = L->nCcalls;
	L->top = args;
	SInPlaceRun::SLevel& level = run.levels[run.depth];
	level.resumer = L;
	level.co = co;
	level.resumerJmp = co->errorJmp;
	level.kind = kind;
	if (fresh) {
		const StkId dst = co->top;
		for (int k = 0; k < narg; k++)
			setobj2s(co, dst + k, args + k);
		co->top = dst + narg;
		co->baseCcalls = ++co->nCcalls;
		luaD_enterinplace(run, co);
		// may raise in co (a budget run out): the run ends it as any raise of the body
		luaD_precall(co, dst - 1, LUA_MULTRET);
		co->ci->leavesRun = true;
		return co;
	}
	// suspended in a yield from Lua: the arguments become that call's results, with the
	// copies above them that luaD_resumewith leaves
	LUA_CO_CHECK(GET_OPCODE(*((coci - 1)->savedpc - 1)) == OP_CALL ||
	             GET_OPCODE(*((coci - 1)->savedpc - 1)) == OP_TAILCALL);
	co->baseCcalls = ++co->nCcalls;
	const StkId above = co->top;
	for (int k = 0; k < narg; k++)
		setobj2s(co, above + k, args + k);
	co->status = 0;
	co->ci = coci - 1;
	StkId res = coci->func;
	const int wanted = coci->nresults;
	co->base = (coci - 1)->base;
	co->savedpc = (coci - 1)->savedpc;
	int i = wanted;
	for (int k = 0; i != 0 && k < narg; i--, k++)
		setobj2s(co, res++, args + k);
	while (i-- > 0)
		setnilvalue(res++);
	co->top = (wanted != LUA_MULTRET) ? co->ci->top : res;
	luaD_enterinplace(run, co);
	(co->base_ci + 1)->leavesRun = true;
	return co;
}

/// The resumer's side of a resume that is over: the resuming function's frame returns its
/// `n` values on the top of L, as CallCFunction (and, under a generic for, CallCInPlace) ends it.
[[gnu::always_inline]] inline void luaD_returnfromresume(lua_State* L, int n, SInPlaceRun::EKind kind)
{
	const int fixed = (L->hookmask & LUA_MASKRET) ? luaD_poscall(L, L->top - n) : luaD_poscallnohook(L, L->top - n);
	if (kind == SInPlaceRun::ForWrap) {
		L->nCcalls--;
		luaC_checkGC(L);
	} else if (fixed) {
		L->top = L->ci->top;
	}
}

/// The end of luaD_leave where a return hook was set on the resumer meanwhile: the hook sees
/// the `nres` results (after true for coroutine.resume) on L's top, as CallCFunction has them.
[[gnu::noinline]] void luaD_leavehooked(lua_State* co, lua_State* L, int nres, SInPlaceRun::EKind kind);

[[gnu::always_inline]] inline lua_State* luaD_leave(SInPlaceRun& run, SInPlaceRun::EKind& kind)
{
	const SInPlaceRun::SLevel& level = run.levels[--run.depth];
	lua_State* co = level.co;
	lua_State* L = level.resumer;
	kind = level.kind;
	co->errorJmp = level.resumerJmp;
	--co->nCcalls;
	const int nres = cast_int(co->top - co->base);
	if (!luaD_hasroom(L, nres + 1))
		luaD_roomforresults(L, nres + 1);
	if (L->hookmask & LUA_MASKRET) [[unlikely]] {
		luaD_leavehooked(co, L, nres, kind);
		return L;
	}
	// The values (true first for coroutine.resume, then co's) go straight to the resuming
	// function's slot, and once more where the general path stages them on L's top before
	// it moves them down, wherever the results do not cover that copy: the same slots hold
	// the same values as under CallCFunction's return.
	CallInfo* ci = L->ci;
	const StkId func = ci->func;
	const int wanted = ci->nresults;
	const StkId staged = L->top;
	const StkId from = co->top - nres;
	const StkId fromEnd = co->top;
	co->top = from;
	const bool flagged = (kind == SInPlaceRun::Resume);
	const int nvalues = nres + (flagged ? 1 : 0);
	const StkId resEnd = func + ((wanted == LUA_MULTRET) ? nvalues : wanted);
	StkId d = func;
	const TValue* s = from;
	if (flagged && d < resEnd)
		setbvalue(d++, 1);
	for (; d < resEnd && s < fromEnd; d++, s++)
		setobj2s(L, d, s);
	for (; d < resEnd; d++)
		setnilvalue(d);
	d = staged;
	s = from;
	if (flagged) {
		if (d >= resEnd)
			setbvalue(d, 1);
		d++;
	}
	if (d < resEnd) { // the results cover the first copies
		const ptrdiff_t covered = resEnd - d;
		s = (covered < fromEnd - s) ? s + covered : fromEnd;
		d = resEnd;
	}
	for (; s < fromEnd; d++, s++)
		setobj2s(L, d, s);
	L->ci = --ci;
	L->base = ci->base;
	L->savedpc = ci->savedpc;
	if (kind == SInPlaceRun::ForWrap) {
		L->top = resEnd;
		L->nCcalls--;
		luaC_checkGC(L);
	} else {
		L->top = (wanted != LUA_MULTRET) ? ci->top : resEnd;
	}
	return L;
}

/// The innermost coroutine of `run`, `co`, calls coroutine.yield at `func` from its running
/// Lua frame with the arguments up to co->top (co->savedpc saved): suspends it and goes on as
/// luaD_leaveinplace, or answers nullptr with nothing done.
[[gnu::always_inline]] inline lua_State* luaD_yieldinplace(lua_State* co, StkId func, int nresults, SInPlaceRun& run,
                                                           SInPlaceRun::EKind& kind)
{
	// CallCFunction's call of coroutine.yield and lua_yield's suspension, where they would
	// go through: no hook, no growth, no C call in between
	CallInfo* ci = co->ci;
	if (ci == co->end_ci || co->hookmask != 0 || co->nCcalls != co->baseCcalls ||
	    (char*)co->stack_last - (char*)co->top <= LUA_MINSTACK * (int)sizeof(TValue))
		return nullptr;
	LUA_CO_CHECK(run.depth > 0 && run.levels[run.depth - 1].co == co);
	ci->savedpc = co->savedpc;
	++ci;
	ci->func = func;
	co->base = ci->base = func + 1; // every argument is a result
	ci->top = co->top + LUA_MINSTACK;
	ci->nresults = nresults;
	ci->tailcalls = 0;
	co->ci = ci;
	co->status = LUA_YIELD;
	return luaD_leave(run, kind);
}

/// Whether the call of pcall (xpcall where `handler`) at `func` from the running Lua frame of
/// L, its arguments up to L->top, may be made in place: the called value is a Lua function,
/// and nothing stands in the way that the C call would treat apart (a hook, growth, a run of
/// the step budget's handler, the C-call limit, a missing argument's error).
[[gnu::always_inline]] inline bool luaD_pcalleligible(const lua_State* L, StkId func, bool handler)
{
	const StkId f = func + 1;
	const StkId top = L->top;
	return L->hookmask == 0 && top >= f + (handler ? 2 : 1) && ttisfunction(f) && !clvalue(f)->c.isC &&
	       L->ci != L->end_ci && (char*)L->stack_last - (char*)top > LUA_MINSTACK * (int)sizeof(TValue) &&
	       G(L)->stepsleft >= ProtectedCallStepCost && L->nCcalls + 1 < LUAI_MAXCCALLS;
}

/// Makes the call of pcall or xpcall at `func` from the running Lua frame of L (L->savedpc
/// saved; luaD_pcalleligible checked) in place: pcall's frame as CallCFunction sets it up, the
/// arguments as xpcall arranges them, the protection as luaD_pcall and luaD_rawrunprotected
/// set it up, then the called function's frame as luaD_call enters it, which the run goes on
/// in with that frame marked as the one whose return ends the call. A raise from here on is the
/// protected call's. False, with nothing done, where the run keeps as many as it can.
[[gnu::always_inline]] inline bool luaD_pcallinplace(lua_State* L, StkId func, int nresults, bool handler,
                                                     SInPlaceRun& run)
{
	const int depth = run.pdepth;
	if (depth == SInPlaceRun::MaxProtected)
		return false;
	SInPlaceRun::SProtected& level = run.plevels[depth];
	lua_longjmp& record = level.record;
	if (depth == run.pready) {
		// what stays the same from call to call: a failure sets the status back, the holders
		// are back to none once the frames holding them are gone, the jump is the run's
		run.pready++;
		record.status = 0;
		record.placeholder = 0;
		record.jumpable = true;
		record.holders = 0;
		std::memcpy(&record.jump, &run.jump, sizeof(LuaJumpBuffer));
	}
	LUA_CO_CHECK(record.status == 0 && record.holders == 0);
	CallInfo* ci = L->ci;
	ci->savedpc = L->savedpc;
	++ci;
	ci->func = func;
	const StkId base = func + 1;
	const StkId top = L->top;
	L->base = ci->base = base;
	ci->top = top + LUA_MINSTACK;
	ci->nresults = nresults;
	ci->tailcalls = 0;
	L->ci = ci;
	G(L)->stepsleft -= ProtectedCallStepCost; // the budget's handler cannot be due: checked
	StkId f = base;
	if (handler) {
		// lua_settop(L, 2), then lua_insert(L, 1): the handler below the function
		L->top = base + 2;
		setobjs2s(L, base + 2, base + 1);
		setobjs2s(L, base + 1, base);
		setobjs2s(L, base, base + 2);
		f = base + 1;
	}
	level.L = L;
	level.oldtop = savestack(L, f);
	level.errfunc = L->errfunc;
	level.coroutines = run.depth;
	level.nCcalls = L->nCcalls;
	level.handler = handler;
	record.previous = L->errorJmp;
	record.allowhook = L->allowhook;
	record.ci = saveci(L, ci);
	run.pdepth = depth + 1;
	L->errfunc = handler ? savestack(L, base) : 0;
	L->errorJmp = &record;
	L->nCcalls++;
	if (!luaD_enterluafromc(L, f, LUA_MULTRET))
		luaD_precall(L, f, LUA_MULTRET); // a Lua function's frame, or a raise
	L->ci->leavesRun = true;
	return true;
}

/// What pcall or xpcall and then CallCFunction do once the protected call is over, its
/// results (or the error value) from the called function's slot up to L->top, where a return
/// hook is set or for xpcall: the status goes before them (over xpcall's handler), and
/// pcall's frame returns them all.
[[gnu::noinline]] void luaD_endprotectedfully(lua_State* L, bool handler, bool ok);

/// luaD_endprotectedfully, where pcall's status would go below its results only to be moved
/// down with them: the status goes to pcall's slot, below the results, which are already
/// where pcall's return would move them, and the slots above the results get the copies that
/// the move up leaves there, so that every slot holds what it holds after the general path.
[[gnu::always_inline]] inline void luaD_endprotected(lua_State* L, bool handler, bool ok)
{
	if (handler || (L->hookmask & LUA_MASKRET)) [[unlikely]] {
		luaD_endprotectedfully(L, handler, ok);
		return;
	}
	CallInfo* ci = L->ci;
	const StkId base = L->base;
	const StkId func = base - 1;
	const int nresults = ci->nresults;
	const StkId top = L->top;
	// the status and the values take func up to top - 1
	const StkId resEnd = (nresults == LUA_MULTRET) ? top : func + nresults;
	if (resEnd <= top) {
		// the values the call does not take: the copies above base, then the status in base
		const StkId low = (resEnd > base) ? resEnd : base + 1;
		for (StkId s = top; s >= low; s--)
			setobjs2s(L, s, s - 1);
		if (resEnd <= base) {
			setbvalue(base, ok);
			if (resEnd == func) // no results
				goto popped;
		}
	} else {
		for (StkId d = top; d < resEnd; d++)
			setnilvalue(d);
	}
	setbvalue(func, ok);
popped:
	L->ci = --ci;
	L->base = ci->base;
	L->savedpc = ci->savedpc;
	L->top = (nresults >= 0) ? ci->top : resEnd;
}

/// The called function of the innermost protected call of `run` returned: luaD_call's end,
/// still protected, then the protection's and pcall's. Answers the caller's thread.
[[gnu::always_inline]] inline lua_State* luaD_returnprotected(SInPlaceRun& run)
{
	const SInPlaceRun::SProtected& level = run.plevels[run.pdepth - 1];
	lua_State* L = level.L;
	LUA_CO_CHECK(L->status == 0 && L->errorJmp == &level.record);
	L->nCcalls--;
	luaC_checkGC(L); // a finalizer's error fails the call
	run.pdepth--;
	L->errorJmp = level.record.previous;
	L->errfunc = level.errfunc;
	luaD_endprotected(L, level.handler, true);
	return L;
}

/// A raise ended the innermost protected call of `run`: the call's end as luaD_pcall has it
/// after a failure, then pcall's. Answers as luaD_returnprotected.
lua_State* luaD_failprotected(SInPlaceRun& run);
