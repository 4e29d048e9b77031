// Creation and destruction of states and threads.
#include "lib/lua/src/LuaState.h"

#include "lib/lua/src/LuaDebug.h"
#include "lib/lua/src/LuaDo.h"
#include "lib/lua/src/LuaFunc.h"
#include "lib/lua/src/LuaGC.h"
#include "lib/lua/src/LuaLexer.h"
#include "lib/lua/src/LuaMem.h"
#include "lib/lua/src/LuaSmallBlocks.h"
#include "lib/lua/src/LuaString.h"
#include "lib/lua/src/LuaTM.h"
#include "lib/lua/src/LuaTable.h"

#include <climits>

namespace {
/// The main thread and its global state, allocated as one block.
struct LG {
	lua_State l;
	global_State g;
};

// A coroutine starts with half the main thread's call records: most are short and
// shallow, and the records they never use are bytes the collector would make up for
// with more cycles. The records grow by doubling, as any thread's, through the same
// powers of two, so the depth at which calls overflow is the same.
constexpr int ThreadCISize = BASIC_CI_SIZE / 2;
static_assert(ThreadCISize >= 4 && (ThreadCISize & (ThreadCISize - 1)) == 0 && BASIC_CI_SIZE % ThreadCISize == 0,
              "room for a body, a call and a yield; doubling reaches the main thread's sizes");

void StackInit(lua_State* L1, lua_State* L, int ciSize)
{
	L1->base_ci = luaM_newvector(L, ciSize, CallInfo);
	luaE_countci(L, 0, ciSize);
	L1->ci = L1->base_ci;
	L1->size_ci = ciSize;
	L1->end_ci = L1->base_ci + L1->size_ci - 1;
	L1->stack = luaM_newvector(L, BASIC_STACK_SIZE + EXTRA_STACK, TValue);
	L1->stacksize = BASIC_STACK_SIZE + EXTRA_STACK;
	L1->top = L1->stack;
	L1->stack_last = L1->stack + (L1->stacksize - EXTRA_STACK) - 1;
	L1->ci->func = L1->top;
	setnilvalue(L1->top++);
	L1->base = L1->ci->base = L1->top;
	L1->ci->top = L1->top + LUA_MINSTACK;
	L1->ci->savedpc = nullptr;
	L1->ci->nresults = 0;
	L1->ci->tailcalls = 0;
	L1->ci->k = nullptr;
	L1->ci->cl = nullptr;
}

void FreeStack(lua_State* L, lua_State* L1)
{
	luaM_freearray(L, L1->base_ci, L1->size_ci, CallInfo);
	luaE_countci(L, L1->size_ci, 0);
	luaM_freearray(L, L1->stack, L1->stacksize, TValue);
}

void OpenState(lua_State* L, void*)
{
	global_State* g = G(L);
	StackInit(L, L, BASIC_CI_SIZE);
	sethvalue(L, gt(L), luaH_new(L, 0, 2));
	sethvalue(L, registry(L), luaH_new(L, 0, 2));
	luaS_resize(L, MINSTRTABSIZE);
	luaT_init(L);
	luaX_init(L);
	luaS_fix(luaS_newliteral(L, MEMERRMSG));
	g->GCthreshold = 4 * g->totalbytes;
}

void PreinitState(lua_State* L, global_State* g)
{
	G(L) = g;
	L->stack = nullptr;
	L->stack_last = nullptr;
	L->top = nullptr;
	L->base = nullptr;
	L->end_ci = nullptr;
	L->stacksize = 0;
	L->errorJmp = nullptr;
	L->hook = nullptr;
	L->hookmask = 0;
	L->basehookcount = 0;
	L->allowhook = 1;
	L->hookcount = L->basehookcount;
	L->openupval = nullptr;
	L->gclist = nullptr;
	L->size_ci = 0;
	L->nCcalls = L->baseCcalls = 0;
	L->status = 0;
	L->base_ci = L->ci = nullptr;
	L->savedpc = nullptr;
	L->errfunc = 0;
	setnilvalue(gt(L));
	setnilvalue(&L->env);
}

void CloseState(lua_State* L)
{
	global_State* g = G(L);
	luaF_close(L, L->stack);
	luaC_freeall(L);
	luaM_freearray(L, G(L)->strt.hash, G(L)->strt.size, TString*);
	luaZ_freebuffer(L, &g->buff);
	FreeStack(L, L);
	const lua_Alloc f = g->frealloc;
	void* const ud = g->ud;
	(*f)(ud, reinterpret_cast<LG*>(L), sizeof(LG), 0);
	if (f == luaM_poolalloc)
		luaM_closepool(ud, L);
}

void CallAllGCTM(lua_State* L, void*)
{
	luaC_callGCTM(L);
}
} // namespace

lua_State* luaE_newthread(lua_State* L)
{
	lua_State* L1 = cast(lua_State*, luaM_malloc(L, sizeof(lua_State)));
	luaC_link(L, obj2gco(L1), LUA_TTHREAD);
	PreinitState(L1, G(L));
	StackInit(L1, L, ThreadCISize);
	setobj2n(L, gt(L1), gt(L));
	L1->hookmask = L->hookmask;
	L1->basehookcount = L->basehookcount;
	L1->hook = L->hook;
	L1->hookcount = L1->basehookcount;
	return L1;
}

void luaE_freethread(lua_State* L, lua_State* L1)
{
	luaF_close(L1, L1->stack);
	LuaDestroyMutex(L1);
	FreeStack(L, L1);
	luaM_freemem(L, L1, sizeof(lua_State));
}

lua_State* lua_newstate(lua_Alloc f, void* ud)
{
	void* block = (*f)(ud, nullptr, 0, sizeof(LG));
	if (block == nullptr) {
		if (f == luaM_poolalloc)
			luaM_closepool(ud, nullptr); // the pool was made for this state alone
		return nullptr;
	}
	LG* lg = static_cast<LG*>(block);
	lua_State* L = &lg->l;
	if (f == luaM_poolalloc)
		luaM_poolowner(ud, L);
	global_State* g = &lg->g;
	L->next = nullptr;
	L->tt = LUA_TTHREAD;
	g->currentwhite = bit2mask(WHITE0BIT, FIXEDBIT);
	L->marked = luaC_white(g);
	set2bits(L->marked, FIXEDBIT, SFIXEDBIT);
	PreinitState(L, g);
	g->frealloc = f;
	g->ud = ud;
	g->mainthread = L;
	g->uvhead.u.l.prev = &g->uvhead;
	g->uvhead.u.l.next = &g->uvhead;
	// The list head is no upvalue and nothing reads its header, but a save writes it: left
	// unset it held whatever the block's last owner left there (another state's bytes, from
	// a shared pool), so two saves of the same game differed. These are the values a fresh
	// block gave it, which saves have always held.
	g->uvhead.next = nullptr;
	g->uvhead.tt = 0;
	g->uvhead.marked = 0;
	g->uvhead.v = nullptr;
	g->GCthreshold = 0;
	g->strt.size = 0;
	g->strt.nuse = 0;
	g->strt.hash = nullptr;
	setnilvalue(registry(L));
	luaZ_initbuffer(L, &g->buff);
	g->panic = nullptr;
	g->gcstate = GCSpause;
	g->rootgc = obj2gco(L);
	g->sweepstrgc = 0;
	g->sweepgc = &g->rootgc;
	g->gray = nullptr;
	g->grayagain = nullptr;
	g->weak = nullptr;
	g->tmudata = nullptr;
	g->totalbytes = sizeof(LG) - UncountedStateBytes;
	g->estimate = 0;
	g->gcpause = LUAI_GCPAUSE;
	g->gcstepmul = LUAI_GCMUL;
	g->gcdept = 0;
	for (int i = 0; i < NUM_TAGS; i++)
		g->mt[i] = nullptr;
	for (int i = 0; i < TM_N; i++)
		g->tmname[i] = nullptr;
	g->fopen_func = nullptr;
	g->popen_func = nullptr;
	g->pclose_func = nullptr;
	g->system_func = nullptr;
	g->remove_func = nullptr;
	g->rename_func = nullptr;
	for (auto& cycle : g->freetables) {
		for (SKeptBlock*& blocks : cycle)
			blocks = nullptr;
	}
	for (auto& cycle : g->freerecords) {
		for (SKeptBlock*& blocks : cycle)
			blocks = nullptr;
	}
	g->stepsleft = LLONG_MAX;
	g->stepsout = nullptr;
	if (luaD_rawrunprotected(L, OpenState, nullptr) != 0) {
		CloseState(L);
		return nullptr;
	}
	LuaCreateMutex(L);
	return L;
}

void lua_close(lua_State* L)
{
	L = G(L)->mainthread;
	LuaMutexLock(L);
	luaF_close(L, L->stack);
	luaC_separateudata(L, 1);
	L->errfunc = 0;
	do {
		// a failing finalizer must not keep the others from running
		L->ci = L->base_ci;
		L->base = L->top = L->ci->base;
		L->nCcalls = L->baseCcalls = 0;
	} while (luaD_rawrunprotected(L, CallAllGCTM, nullptr) != 0);
	LuaDestroyMutex(L);
	CloseState(L);
}

void luaE_stepsout(lua_State* L)
{
	global_State* g = G(L);
	if (g->stepsout == nullptr) {
		g->stepsleft = LLONG_MAX;
		return;
	}
	// a run-time error of the running code: position, message handler and all
	if (const char* message = g->stepsout(L))
		luaG_runerror(L, "%s", message);
}

void lua_setstepbudget(lua_State* L, long long steps, lua_StepsOut handler)
{
	global_State* g = G(L);
	g->stepsout = handler;
	g->stepsleft = (handler == nullptr) ? LLONG_MAX : steps;
}

long long lua_getstepbudget(lua_State* L)
{
	return G(L)->stepsleft;
}

void lua_chargesteps(lua_State* L, long long steps)
{
	luaE_chargesteps(L, steps);
}
