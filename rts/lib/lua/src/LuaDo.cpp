// Error raising as exceptions, protected runs, stack growth, calls of C
// functions and the protected parser.
#include "lib/lua/src/LuaDo.h"

#include "System/TarnelAssert.h"
#include "lib/lua/src/LuaDebug.h"
#include "lib/lua/src/LuaFunc.h"
#include "lib/lua/src/LuaGC.h"
#include "lib/lua/src/LuaMem.h"
#include "lib/lua/src/LuaParser.h"
#include "lib/lua/src/LuaString.h"
#include "lib/lua/src/LuaTM.h"
#include "lib/lua/src/LuaUndump.h"

#include <cstdlib>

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
		break; // a foreign exception leaves no message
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

void luaD_throw(lua_State* L, int errcode)
{
	if (L->errorJmp) {
		L->errorJmp->status = errcode;
		throw LuaThrow{L->errorJmp};
	}
	L->status = cast_byte(errcode);
	if (G(L)->panic) {
		ResetStack(L, errcode);
		LuaMutexUnlock(L);
		G(L)->panic(L);
	}
	std::exit(EXIT_FAILURE);
}

int luaD_rawrunprotected(lua_State* L, Pfunc f, void* ud)
{
	lua_longjmp lj;
	lj.status = 0;
	lj.placeholder = 0;
	lj.previous = L->errorJmp;
	L->errorJmp = &lj;
	try {
		(*f)(L, ud);
	} catch (...) {
		// anything thrown that is not a Lua error (engine code called from Lua) ends the run as well
		if (lj.status == 0)
			lj.status = LUA_ERREXCEPTION;
	}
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

int luaD_precall(lua_State* L, StkId func, int nresults)
{
	if (!ttisfunction(func))
		func = TryFuncTM(L, func);
	const ptrdiff_t funcr = savestack(L, func);
	L->ci->savedpc = L->savedpc;
	TARNEL_ASSERT_MSG(clvalue(func)->c.isC, "Lua functions need the virtual machine");
	luaD_checkstack(L, LUA_MINSTACK);
	CallInfo* ci = IncCI(L);
	ci->func = restorestack(L, funcr);
	L->base = ci->base = ci->func + 1;
	ci->top = L->top + LUA_MINSTACK;
	ci->nresults = nresults;
	ci->tailcalls = 0;
	LuaMutexUnlock(L);
	const int n = (*curr_func(L)->c.f)(L);
	LuaMutexLock(L);
	if (n < 0)
		return PCRYIELD;
	luaD_poscall(L, L->top - n);
	return PCRC;
}

int luaD_poscall(lua_State* L, StkId firstResult)
{
	CallInfo* ci = L->ci--;
	StkId res = ci->func;
	const int wanted = ci->nresults;
	L->base = (ci - 1)->base;
	L->savedpc = (ci - 1)->savedpc;
	int i = wanted;
	for (; i != 0 && firstResult < L->top; i--)
		setobjs2s(L, res++, firstResult++);
	while (i-- > 0)
		setnilvalue(res++);
	L->top = res;
	return (wanted - LUA_MULTRET);
}

void luaD_call(lua_State* L, StkId func, int nResults)
{
	if (++L->nCcalls >= LUAI_MAXCCALLS) {
		if (L->nCcalls == LUAI_MAXCCALLS)
			luaG_runerror(L, "C stack overflow");
		else if (L->nCcalls >= (LUAI_MAXCCALLS + (LUAI_MAXCCALLS >> 3)))
			luaD_throw(L, LUA_ERRERR); // error while handling the stack error
	}
	luaD_precall(L, func, nResults);
	L->nCcalls--;
	luaC_checkGC(L);
}

int luaD_pcall(lua_State* L, Pfunc func, void* u, ptrdiff_t old_top, ptrdiff_t ef)
{
	const unsigned short oldnCcalls = L->nCcalls;
	const ptrdiff_t old_ci = saveci(L, L->ci);
	const lu_byte old_allowhooks = L->allowhook;
	const ptrdiff_t old_errfunc = L->errfunc;
	L->errfunc = ef;
	const int status = luaD_rawrunprotected(L, func, u);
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
