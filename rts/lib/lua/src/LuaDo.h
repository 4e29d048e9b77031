// Stack and call-info growth, raising and catching errors (as exceptions
// carrying the error record), protected runs, calls and the protected parser.
// Thread of the state only.
#pragma once

#include "lib/lua/src/LuaState.h"

#include <csetjmp>

#if defined(__has_feature)
#define LUA_HAS_FEATURE(f) __has_feature(f)
#else
#define LUA_HAS_FEATURE(f) 0
#endif

// The jump back of a protected run. The compiler's own setjmp keeps only the frame and
// stack pointers and the resume point (it has the function save every other register
// itself), a tenth of the library's, which every pcall pays. The thread sanitizer follows
// the library's jumps only, so its builds keep those.
#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__) && !defined(__SANITIZE_THREAD__) &&      \
    !LUA_HAS_FEATURE(thread_sanitizer)
#define LUA_BUILTIN_JUMP 1
using LuaJumpBuffer = void* [5];
#else
#define LUA_BUILTIN_JUMP 0
using LuaJumpBuffer = jmp_buf;
#endif

/// One active protected run; `status` is written by the raiser before it throws.
///
/// Unwinding a C++ exception costs tens of thousands of instructions, most of a
/// `pcall` that fails. A raise therefore jumps straight back to a protected run
/// that allows it (`jumpable`) when every frame it leaves is the interpreter's
/// own and holds no object with a destructor: only Lua functions and the plain
/// raisers of luaD_isplainraiser on the call records above `ci`, no hook running
/// that was not already running at entry, no frame counted in `holders`.
/// Everything else is unwound as an exception.
struct lua_longjmp {
	lua_longjmp* previous;
	int placeholder;
	volatile int status;
	bool jumpable;
	lu_byte allowhook; // L->allowhook at entry
	int holders;       // frames of the run now holding objects with destructors
	ptrdiff_t ci;      // saveci of L->ci at entry
	LuaJumpBuffer jump;
};

/// Counts the enclosing frame in the current protected run's `holders` while it
/// holds objects with destructors and may raise.
class LuaDestructorScope {
public:
	explicit LuaDestructorScope(lua_State* L) : record(L->errorJmp)
	{
		if (record != nullptr)
			record->holders++;
	}
	~LuaDestructorScope()
	{
		if (record != nullptr)
			record->holders--;
	}
	LuaDestructorScope(const LuaDestructorScope&) = delete;
	LuaDestructorScope& operator=(const LuaDestructorScope&) = delete;

private:
	lua_longjmp* record;
};

/// What a raised Lua error throws; catchers compare the record with their own.
struct LuaThrow {
	lua_longjmp* record;
};

#define luaD_checkstack(L, n)                                                                                          \
	if ((char*)L->stack_last - (char*)L->top <= (n) * (int)sizeof(TValue))                                             \
		luaD_growstack(L, n);

/// The stack a call of the vararg function `p` needs above its arguments: its frame starts
/// above them, after the fixed parameters (padded with nils when missing) moved past them.
inline int VarargFrameSize(const Proto* p)
{
	return p->maxstacksize + p->numparams;
}

/// Sets the slots from `from` up to `to` to nil, four at a time: a caller makes sure that `to`
/// lies below stack_last, so that the at most three slots written past it are inside
/// EXTRA_STACK, where nothing lives.
inline void luaD_nilframe(StkId from, StkId to)
{
	static_assert(EXTRA_STACK >= 3, "room for the fill's overshoot");
	for (; from < to; from += 4) {
		setnilvalue(from);
		setnilvalue(from + 1);
		setnilvalue(from + 2);
		setnilvalue(from + 3);
	}
}

#define incr_top(L)                                                                                                    \
	{                                                                                                                  \
		luaD_checkstack(L, 1);                                                                                         \
		L->top++;                                                                                                      \
	}

#define savestack(L, p) ((char*)(p) - (char*)L->stack)
#define restorestack(L, n) ((TValue*)((char*)L->stack + (n)))
#define saveci(L, p) ((char*)(p) - (char*)L->base_ci)
#define restoreci(L, n) ((CallInfo*)((char*)L->base_ci + (n)))

constexpr int PCRLUA = 0;
constexpr int PCRC = 1;
constexpr int PCRYIELD = 2;

typedef void (*Pfunc)(lua_State* L, void* ud);

void luaD_callhook(lua_State* L, int event, int line);
int luaD_protectedparser(lua_State* L, ZIO* z, const char* name, bool privileged);
int luaD_precall(lua_State* L, StkId func, int nresults);
void luaD_call(lua_State* L, StkId func, int nResults);
/// `jumpable` tells whether a raise may jump back (see lua_longjmp): true only
/// where `func` and what it calls outside call records hold no destructors.
int luaD_pcall(lua_State* L, Pfunc func, void* u, ptrdiff_t oldtop, ptrdiff_t ef, bool jumpable = false);
int luaD_poscall(lua_State* L, StkId firstResult);
/// lua_resume(L, nargs) with the `nargs` values on the top of `from` as its arguments, taken
/// off `from`; the caller has made room for them on L's stack.
int luaD_resumewith(lua_State* from, lua_State* L, int nargs);
/// luaD_poscall without the return hooks, inline for the interpreter's return path
/// (the caller has checked that no return hook is set).
inline int luaD_poscallnohook(lua_State* L, StkId firstResult)
{
	CallInfo* ci = L->ci--;
	StkId res = ci->func;
	const int wanted = ci->nresults;
	L->base = (ci - 1)->base;
	L->savedpc = (ci - 1)->savedpc;
	// the top in a local: for all the compiler knows, each value stored could change it
	const StkId top = L->top;
	int i = wanted;
	for (; i != 0 && firstResult < top; i--)
		setobjs2s(L, res++, firstResult++);
	while (i-- > 0)
		setnilvalue(res++);
	L->top = res;
	return (wanted - LUA_MULTRET);
}

/// luaD_precall of a Lua function made in place, when the call needs no vararg frame, no
/// growth of the stack or the call records, no call hook and no run of the step budget's
/// handler: the common call from C (a protected call, a tag method, a sort's comparison).
/// False (nothing done) leaves the call to luaD_precall.
[[gnu::always_inline]] inline bool luaD_enterluafromc(lua_State* L, StkId func, int nresults)
{
	if (!ttisfunction(func) || clvalue(func)->c.isC)
		return false;
	const Proto* p = clvalue(func)->l.p;
	if (p->is_vararg || L->ci == L->end_ci || (L->hookmask & LUA_MASKCALL) ||
	    (char*)L->stack_last - (char*)L->top <= p->maxstacksize * (int)sizeof(TValue))
		return false;
	global_State* g = G(L);
	const long long cost = p->sizecode + CallStepCost;
	if (g->stepsleft < cost) // the handler may run code that moves the stack: the full path
		return false;
	g->stepsleft -= cost;
	L->ci->savedpc = L->savedpc;
	const StkId base = func + 1;
	StkId top = L->top;
	if (top > base + p->numparams)
		top = base + p->numparams;
	const StkId frameTop = base + p->maxstacksize;
	luaD_nilframe(top, frameTop); // below stack_last by the test above
	CallInfo* ci = ++L->ci;
	ci->func = func;
	ci->base = base;
	ci->top = frameTop;
	ci->nresults = nresults;
	ci->tailcalls = 0;
	ci->k = p->k;
	ci->cl = &clvalue(func)->l;
	ci->leavesRun = false;
	L->base = base;
	L->top = frameTop;
	L->savedpc = p->code;
	return true;
}

void luaD_reallocCI(lua_State* L, int newsize);
void luaD_reallocstack(lua_State* L, int newsize);
void luaD_growstack(lua_State* L, int n);
[[noreturn]] void luaD_throw(lua_State* L, int errcode);
int luaD_rawrunprotected(lua_State* L, Pfunc f, void* ud, bool jumpable = false);
/// True for the C functions of the interpreter's own libraries that hold no object
/// with a destructor when they raise (defined with them).
bool luaD_isplainraiser(lua_CFunction f);
void luaD_seterrorobj(lua_State* L, int errcode, StkId oldtop);
