// The per-thread state (lua_State), the global state shared by all threads
// of one interpreter, and call-info records. Field order is fixed for the
// saved-game serializer. A state is used by one OS thread at a time.
#pragma once

#include "lib/lua/src/LuaObject.h"
#include "lib/lua/src/LuaZio.h"

struct lua_longjmp;

constexpr int TM_N = 17;

#define gt(L) (&L->l_gt)
#define registry(L) (&G(L)->l_registry)

struct stringtable {
	GCObject** hash;
	lu_int32 nuse;
	int size;
};

struct CallInfo {
	StkId base;
	StkId func;
	StkId top;
	const Instruction* savedpc;
	int nresults;
	int tailcalls;
	/// A Lua frame's closure and its constants, which the interpreter reads here rather than
	/// through the frame's function slot: a call and a return keep nothing else. Unset in a C
	/// function's frame. Derived from the function: saves do not hold them, loading sets them again.
	const TValue* k;
	LClosure* cl;
};

/// What the count of memory in use holds of one call record: the size the record had before
/// it kept its closure and constants, so that a count reads as it did and the collector paces
/// as it did.
constexpr size_t CountedCallInfoBytes = 40;
static_assert(sizeof(CallInfo) >= CountedCallInfoBytes);

#define curr_func(L) (clvalue(L->ci->func))
#define ci_func(ci) (clvalue((ci)->func))
#define f_isLua(ci) (!ci_func(ci)->c.isC)
#define isLua(ci) (ttisfunction((ci)->func) && f_isLua(ci))

struct global_State {
	stringtable strt;
	lua_Alloc frealloc;
	void* ud;
	lu_byte currentwhite;
	lu_byte gcstate;
	int sweepstrgc;
	GCObject* rootgc;
	GCObject** sweepgc;
	GCObject* gray;
	GCObject* grayagain;
	GCObject* weak;
	GCObject* tmudata;
	Mbuffer buff;
	lu_mem GCthreshold;
	lu_mem totalbytes;
	lu_mem estimate;
	lu_mem gcdept;
	int gcpause;
	int gcstepmul;
	lua_CFunction panic;
	TValue l_registry;
	lua_State* mainthread;
	UpVal uvhead;
	Table* mt[NUM_TAGS];
	TString* tmname[TM_N];
	lua_Func_fopen fopen_func;
	lua_Func_popen popen_func;
	lua_Func_pclose pclose_func;
	lua_Func_system system_func;
	lua_Func_remove remove_func;
	lua_Func_rename rename_func;
	/// Blocks of swept tables, by their inline array slots, already counted as freed: the
	/// next tables of their size take them without a trip through the allocator. [0] holds
	/// what the current cycle's sweep kept, [1] what the last one kept; the last cycle's are
	/// taken first and what is left of them goes back when a sweep begins, all of them on a
	/// full collection, when an allocation fails and when the state closes.
	SKeptBlock* freetables[2][MaxInlineArray + 1];
	/// The host's step budget (lua_setstepbudget): what is left, and who is told when it runs out.
	long long stepsleft;
	lua_StepsOut stepsout;
	/// The same lists for records (1 to 2^MaxInlineNodesLog hash slots in their own block), by the
	/// log of their slots. Last, behind every member a saved state holds: saved states keep the
	/// layout they had before records had blocks of their own.
	SKeptBlock* freerecords[2][MaxInlineNodesLog + 1];
};

/// Bytes of a state's own block that its count of memory in use leaves out: the kept
/// table blocks' lists, which belong with the blocks they hold to the allocator's side,
/// and the host's step budget, so that the collector paces as it did before it.
constexpr size_t UncountedStateBytes =
    sizeof(global_State::freetables) + sizeof(global_State::stepsleft) + sizeof(global_State::stepsout) +
    sizeof(global_State::freerecords);

struct lua_State {
	CommonHeader;
	lu_byte status;
	StkId top;
	StkId base;
	global_State* l_G;
	CallInfo* ci;
	const Instruction* savedpc;
	StkId stack_last;
	StkId stack;
	CallInfo* end_ci;
	CallInfo* base_ci;
	int stacksize;
	int size_ci;
	unsigned short nCcalls;
	unsigned short baseCcalls;
	lu_byte hookmask;
	lu_byte allowhook;
	int basehookcount;
	int hookcount;
	lua_Hook hook;
	TValue l_gt;
	TValue env;
	GCObject* openupval;
	GCObject* gclist;
	lua_longjmp* errorJmp;
	ptrdiff_t errfunc;
};

#define G(L) (L->l_G)

/// The count of memory in use after a thread's call records went from `before` to `after`
/// records through the allocator, which counted them at their full size.
inline void luaE_countci(lua_State* L, int before, int after)
{
	constexpr lu_mem uncounted = sizeof(CallInfo) - CountedCallInfoBytes;
	global_State* g = G(L);
	g->totalbytes = (g->totalbytes + lu_mem(before) * uncounted) - lu_mem(after) * uncounted;
}

/// Runs the step budget's handler, or lifts a budget that has none.
void luaE_stepsout(lua_State* L);
/// Steps a raised error costs: building its message and unwinding to the catching call take
/// about what this many loop instructions do, so code that catches its own errors in a loop
/// spends its budget as fast as a plain loop does. Taken when the error is thrown, without
/// raising again: the next step outside the catching call raises the stop.
constexpr long long ErrorStepCost = 1024;
/// Steps a protected call from Lua (pcall, xpcall, a coroutine's resume) costs, paid before the
/// call is protected: once the budget ran out, no code can start a call that catches the stop.
constexpr long long ProtectedCallStepCost = 16;
/// Steps entering a Lua function costs on top of its length: setting up the frame takes about
/// what this many instructions do, so a call (a tail call without end among them) runs out of
/// budget about as fast as a loop does.
constexpr long long CallStepCost = 4;
/// Takes n steps off the budget.
inline void luaE_chargesteps(lua_State* L, long long n)
{
	global_State* g = G(L);
	g->stepsleft -= n;
	if (g->stepsleft < 0) [[unlikely]]
		luaE_stepsout(L);
}

union GCObject {
	GCheader gch;
	TString ts;
	Udata u;
	Closure cl;
	Table h;
	Proto p;
	UpVal uv;
	lua_State th;
};

#define rawgco2ts(o) (&((o)->ts))
#define gco2ts(o) (&rawgco2ts(o)->tsv)
#define rawgco2u(o) (&((o)->u))
#define gco2u(o) (&rawgco2u(o)->uv)
#define gco2cl(o) (&((o)->cl))
#define gco2h(o) (&((o)->h))
#define gco2p(o) (&((o)->p))
#define gco2uv(o) (&((o)->uv))
#define ngcotouv(o) gco2uv(o)
#define gco2th(o) (&((o)->th))
#define obj2gco(v) (cast(GCObject*, (v)))

lua_State* luaE_newthread(lua_State* L);
void luaE_freethread(lua_State* L, lua_State* L1);
