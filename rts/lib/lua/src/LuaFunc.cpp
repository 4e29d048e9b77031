// Prototypes, closures and upvalues (open ones point into a thread's stack).
#include "lib/lua/src/LuaFunc.h"

#include "lib/lua/src/LuaGC.h"
#include "lib/lua/src/LuaMem.h"
#include "lib/lua/src/LuaState.h"

// Creates and frees prototypes, closures and upvalues. While a captured variable lives on the
// stack, its upvalue is open: v points at the slot, and the object sits in both its thread's
// openupval list and the global uvhead list. Closures capturing the same slot share one upvalue
// through luaF_findupval. luaF_close ends the open state by moving the value into the upvalue
// itself.
Closure* luaF_newCclosure(lua_State* L, int nelems, Table* e)
{
	Closure* c = cast(Closure*, luaM_malloc(L, sizeCclosure(nelems)));
	luaC_link(L, obj2gco(c), LUA_TFUNCTION);
	c->c.isC = 1;
	c->c.env = e;
	c->c.nupvalues = cast_byte(nelems);
	c->c.gclist = nullptr;
	return c;
}

Closure* luaF_newLclosure(lua_State* L, int nelems, Table* e)
{
	Closure* c = cast(Closure*, luaM_malloc(L, sizeLclosure(nelems)));
	luaC_link(L, obj2gco(c), LUA_TFUNCTION);
	c->l.isC = 0;
	c->l.env = e;
	c->l.nupvalues = cast_byte(nelems);
	c->l.gclist = nullptr;
	c->l.p = nullptr;
	// The collector already knows the closure while its upvalues are still to be made, so unfilled
	// slots must be null.
	while (nelems--)
		c->l.upvals[nelems] = nullptr;
	return c;
}

UpVal* luaF_newupval(lua_State* L)
{
	UpVal* uv = luaM_new(L, UpVal);
	luaC_link(L, obj2gco(uv), LUA_TUPVAL);
	uv->v = &uv->u.value;
	setnilvalue(uv->v);
	return uv;
}

UpVal* luaF_findupval(lua_State* L, StkId level)
{
	global_State* g = G(L);
	GCObject** pp = &L->openupval;
	UpVal* p;
	// The list is sorted by stack address, highest first. With upvalues at slots 9, 5 and 2 and
	// level 4, the search stops at 2, and pp is the link between 5 and 2 where the new one goes.
	while (*pp != nullptr && (p = ngcotouv(*pp))->v >= level) {
		if (p->v == level) {
			// Dead but not yet freed: flipping its white revives it for the new user.
			if (isdead(g, obj2gco(p)))
				changewhite(obj2gco(p));
			return p;
		}
		pp = &p->next;
	}
	UpVal* uv = luaM_new(L, UpVal);
	uv->tt = LUA_TUPVAL;
	uv->marked = luaC_white(g);
	uv->v = level;
	uv->next = *pp;
	*pp = obj2gco(uv);
	uv->u.l.prev = &g->uvhead;
	uv->u.l.next = g->uvhead.u.l.next;
	uv->u.l.next->u.l.prev = uv;
	g->uvhead.u.l.next = uv;
	return uv;
}

namespace {
void UnlinkUpval(UpVal* uv)
{
	uv->u.l.next->u.l.prev = uv->u.l.prev;
	uv->u.l.prev->u.l.next = uv->u.l.next;
}
} // namespace

void luaF_freeupval(lua_State* L, UpVal* uv)
{
	// Only an open upvalue is in the uvhead list; a closed one points at its own value.
	if (uv->v != &uv->u.value)
		UnlinkUpval(uv);
	luaM_free(L, uv);
}

void luaF_close(lua_State* L, StkId level)
{
	global_State* g = G(L);
	UpVal* uv;
	while (L->openupval != nullptr && (uv = ngcotouv(L->openupval))->v >= level) {
		GCObject* o = obj2gco(uv);
		L->openupval = uv->next;
		if (isdead(g, o)) {
			luaF_freeupval(L, uv);
		} else {
			// Unlinking comes before the copy, because the links and the value share storage in u.
			UnlinkUpval(uv);
			setobj(L, &uv->u.value, uv->v);
			uv->v = &uv->u.value;
			luaC_linkupval(L, uv);
		}
	}
}

Proto* luaF_newproto(lua_State* L)
{
	Proto* f = luaM_new(L, Proto);
	luaC_link(L, obj2gco(f), LUA_TPROTO);
	f->k = nullptr;
	f->sizek = 0;
	f->p = nullptr;
	f->sizep = 0;
	f->code = nullptr;
	f->sizecode = 0;
	f->sizelineinfo = 0;
	f->sizeupvalues = 0;
	f->nups = 0;
	f->upvalues = nullptr;
	f->numparams = 0;
	f->is_vararg = 0;
	f->maxstacksize = 0;
	f->lineinfo = nullptr;
	f->sizelocvars = 0;
	f->locvars = nullptr;
	f->linedefined = 0;
	f->lastlinedefined = 0;
	f->source = nullptr;
	f->gclist = nullptr;
	return f;
}

void luaF_freeproto(lua_State* L, Proto* f)
{
	luaM_freearray(L, f->code, f->sizecode, Instruction);
	luaM_freearray(L, f->p, f->sizep, Proto*);
	luaM_freearray(L, f->k, f->sizek, TValue);
	luaM_freearray(L, f->lineinfo, f->sizelineinfo, int);
	luaM_freearray(L, f->locvars, f->sizelocvars, LocVar);
	luaM_freearray(L, f->upvalues, f->sizeupvalues, TString*);
	luaM_free(L, f);
}

void luaF_freeclosure(lua_State* L, Closure* c)
{
	const int size = (c->c.isC) ? sizeCclosure(c->c.nupvalues) : sizeLclosure(c->l.nupvalues);
	luaM_freemem(L, c, size);
}

const char* luaF_getlocalname(const Proto* f, int local_number, int pc)
{
	// Counts the variables live at pc, relying on startpc order. With ranges 0-10, 2-5 and 6-10
	// (end excluded), pc 7 and number 2, the second is skipped and the third is returned.
	for (int i = 0; i < f->sizelocvars && f->locvars[i].startpc <= pc; i++) {
		if (pc < f->locvars[i].endpc) {
			local_number--;
			if (local_number == 0)
				return getstr(f->locvars[i].varname);
		}
	}
	return nullptr;
}
