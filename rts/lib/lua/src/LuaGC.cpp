// Incremental tri-colour collector with two whites, weak tables and
// finalizers for full userdata; driven by allocation debt.
#include "lib/lua/src/LuaGC.h"

#include "lib/lua/src/LuaDo.h"
#include "lib/lua/src/LuaFunc.h"
#include "lib/lua/src/LuaMem.h"
#include "lib/lua/src/LuaString.h"
#include "lib/lua/src/LuaTM.h"
#include "lib/lua/src/LuaTable.h"

#include "System/TarnelAssert.h"

#include <cstring>

namespace {
// Marks what the roots reach, then frees what stayed white, in slices paid for by allocation.
// luaC_step and luaC_fullgc drive SingleStep through pause, propagate, sweepstring, sweep and
// finalize, a state kept in global_State. ReallyMarkObject turns white objects gray and chains
// those with children on g->gray; PropagateMark takes them off again and marks the children.
// Atomic ends the marking in one go and swaps the current white, so that the sweeps can tell dead
// objects from new ones. Finalizers run last, and between steps the barriers repair black objects
// that come to point at white ones.
constexpr lu_mem GCSTEPSIZE = 1024u;
constexpr int GCSWEEPMAX = 40;
constexpr int GCSWEEPCOST = 10;
constexpr int GCFINALIZECOST = 100;
constexpr int StringPrefetchDistance = 16; // buckets

constexpr lu_byte maskmarks = cast_byte(~(bitmask(BLACKBIT) | WHITEBITS));
// Replaces the colour alone: black and both whites are cleared, the fixed, finalized and weak bits
// stay. With current white 1, a byte of 12 (black and finalized) becomes 9.
#define makewhite(g, x) ((x)->gch.marked = cast_byte(((x)->gch.marked & maskmarks) | luaC_white(g)))
#define white2gray(x) reset2bits((x)->gch.marked, WHITE0BIT, WHITE1BIT)
#define black2gray(x) resetbit((x)->gch.marked, BLACKBIT)
#define stringmark(s) reset2bits((s)->tsv.marked, WHITE0BIT, WHITE1BIT)
#define isfinalized(u) testbit((u)->marked, FINALIZEDBIT)
#define markfinalized(u) l_setbit((u)->marked, FINALIZEDBIT)
constexpr int KEYWEAK = bitmask(KEYWEAKBIT);
constexpr int VALUEWEAK = bitmask(VALUEWEAKBIT);

void ReallyMarkObject(global_State* g, GCObject* o);

inline void MarkValue(global_State* g, const TValue* o)
{
	if (iscollectable(o) && iswhite(gcvalue(o)))
		ReallyMarkObject(g, gcvalue(o));
}

template <typename T> inline void MarkObject(global_State* g, T* t)
{
	if (t != nullptr && iswhite(obj2gco(t)))
		ReallyMarkObject(g, obj2gco(t));
}

void SetThreshold(global_State* g)
{
	// Dividing first keeps the product small but rounds down: an estimate of 1050 with a pause of
	// 200 gives 10 * 200 = 2000. Below 100 the threshold is 0, so the next check starts a step.
	g->GCthreshold = (g->estimate / 100) * static_cast<lu_mem>(g->gcpause);
}

void RemoveEntry(Node* n)
{
	// Only the tag changes; the key's pointer and the node's place in its chain stay, so walks
	// along the chain still work. The dead tag keeps the marker from following a pointer whose
	// object may be freed.
	if (iscollectable(gkey(n)))
		setttype(gkey(n), LUA_TDEADKEY);
}

// Expects a white object and takes it out of white first, so cycles end here. Strings need no more
// and stay gray. The kinds with a gclist are pushed on g->gray instead of being followed, which
// keeps the recursion shallow.
void ReallyMarkObject(global_State* g, GCObject* o)
{
	white2gray(o);
	switch (o->gch.tt) {
	case LUA_TSTRING:
		return;
	case LUA_TUSERDATA: {
		gray2black(o);
		MarkObject(g, gco2u(o)->metatable);
		MarkObject(g, gco2u(o)->env);
		return;
	}
	case LUA_TUPVAL: {
		UpVal* uv = gco2uv(o);
		MarkValue(g, uv->v);
		if (uv->v == &uv->u.value) // closed: nothing more to see; open ones are remarked atomically
			gray2black(o);
		return;
	}
	case LUA_TFUNCTION:
		gco2cl(o)->c.gclist = g->gray;
		break;
	case LUA_TTABLE: {
		// it is traversed soon (the gray list is a stack): its slots are fetched meanwhile
		Table* h = gco2h(o);
		h->gclist = g->gray;
		__builtin_prefetch(h->node);
		__builtin_prefetch(reinterpret_cast<const char*>(h->node) + 64);
		break;
	}
	case LUA_TTHREAD:
		gco2th(o)->gclist = g->gray;
		break;
	case LUA_TPROTO:
		gco2p(o)->gclist = g->gray;
		break;
	default:
		return;
	}
	g->gray = o;
}

void MarkTmu(global_State* g)
{
	GCObject* u = g->tmudata;
	if (u) {
		do {
			u = u->gch.next;
			// luaC_fullgc may start a new mark while userdata still wait here, so their colour can
			// be stale; white is what ReallyMarkObject expects.
			makewhite(g, u);
			ReallyMarkObject(g, u);
		} while (u != g->tmudata);
	}
}

// A table's values are marked one after another, and each first look at a white object
// waits on memory: the objects a few slots further on are fetched meanwhile, so that a
// record's children (a tree's nodes) arrive together instead of one wait each.
constexpr int MarkAhead = 8;

inline void PrefetchValue(const TValue* o)
{
	if (iscollectable(o))
		__builtin_prefetch(gcvalue(o));
}

// Returns nonzero for a weak table. Only strong references are marked: weak values still leave the
// keys to mark, weak keys leave the values, and a table weak both ways has nothing to mark.
int TraverseTable(global_State* g, Table* h)
{
	int weakkey = 0;
	int weakvalue = 0;
	MarkObject(g, h->metatable);
	const TValue* mode = gfasttm(g, h->metatable, TM_MODE);
	if (mode && ttisstring(mode)) {
		weakkey = (strchr(svalue(mode), 'k') != nullptr);
		weakvalue = (strchr(svalue(mode), 'v') != nullptr);
		if (weakkey || weakvalue) {
			h->marked &= cast_byte(~(KEYWEAK | VALUEWEAK));
			h->marked |= cast_byte((weakkey << KEYWEAKBIT) | (weakvalue << VALUEWEAKBIT));
			h->gclist = g->weak;
			g->weak = obj2gco(h);
		}
	}
	if (weakkey && weakvalue)
		return 1;
	if (!weakvalue) {
		int i = h->sizearray;
		// With 20 slots this fetches the objects of slots 19 to 12; the loop below then fetches
		// slot 11 while it marks slot 19, and so stays eight ahead.
		for (int j = i - 1; j >= 0 && j >= i - MarkAhead; j--)
			PrefetchValue(&h->array[j]);
		while (i--) {
			if (i >= MarkAhead)
				PrefetchValue(&h->array[i - MarkAhead]);
			MarkValue(g, &h->array[i]);
		}
	}
	int i = sizenode(h);
	if (!weakvalue) {
		for (int j = i - 1; j >= 0 && j >= i - MarkAhead; j--)
			PrefetchValue(gval(gnode(h, j)));
	}
	while (i--) {
		if (!weakvalue && i >= MarkAhead)
			PrefetchValue(gval(gnode(h, i - MarkAhead)));
		Node* n = gnode(h, i);
		// A nil value means the entry is gone, so its key must not keep an object alive.
		if (ttisnil(gval(n))) {
			RemoveEntry(n);
		} else {
			if (!weakkey)
				MarkValue(g, key2tval(n));
			if (!weakvalue)
				MarkValue(g, gval(n));
		}
	}
	return weakkey || weakvalue;
}

void TraverseProto(global_State* g, Proto* f)
{
	if (f->source)
		stringmark(f->source);
	for (int i = 0; i < f->sizek; i++)
		MarkValue(g, &f->k[i]);
	for (int i = 0; i < f->sizeupvalues; i++) {
		if (f->upvalues[i])
			stringmark(f->upvalues[i]);
	}
	for (int i = 0; i < f->sizep; i++)
		MarkObject(g, f->p[i]);
	for (int i = 0; i < f->sizelocvars; i++) {
		if (f->locvars[i].varname)
			stringmark(f->locvars[i].varname);
	}
}

void TraverseClosure(global_State* g, Closure* cl)
{
	MarkObject(g, cl->c.env);
	if (cl->c.isC) {
		for (int i = 0; i < cl->c.nupvalues; i++)
			MarkValue(g, &cl->c.upvalue[i]);
	} else {
		MarkObject(g, cl->l.p);
		for (int i = 0; i < cl->l.nupvalues; i++)
			MarkObject(g, cl->l.upvals[i]);
	}
}

// Halves an array that is less than a quarter used: with 40 of 200 slots in use, 160 < 200 and the
// stack goes to 100. The second test stops the shrinking near the basic size. Reallocation may
// move the stack, so TraverseStack calls this last.
void CheckStackSizes(lua_State* L, StkId max)
{
	const int ciUsed = cast_int(L->ci - L->base_ci);
	const int sUsed = cast_int(max - L->stack);
	if (L->size_ci > LUAI_MAXCALLS) // handling an overflow: leave it alone
		return;
	if (4 * ciUsed < L->size_ci && 2 * BASIC_CI_SIZE < L->size_ci)
		luaD_reallocCI(L, L->size_ci / 2);
	if (4 * sUsed < L->stacksize && 2 * (BASIC_STACK_SIZE + EXTRA_STACK) < L->stacksize)
		luaD_reallocstack(L, L->stacksize / 2);
}

void TraverseStack(global_State* g, lua_State* l)
{
	MarkValue(g, gt(l));
	StkId lim = l->top;
	for (CallInfo* ci = l->base_ci; ci <= l->ci; ci++) {
		if (lim < ci->top)
			lim = ci->top;
	}
	StkId o = l->stack;
	for (; o < l->top; o++)
		MarkValue(g, o);
	// Slots above the top hold leftovers of finished calls; they become nil up to the highest
	// call's limit, so no stale pointer outlives its object there.
	for (; o <= lim; o++)
		setnilvalue(o);
	CheckStackSizes(l, lim);
}

// Needs a non-empty gray list. Each case unlinks the object before traversing it, because the
// traversal pushes children on the same list and may reuse the gclist field. The result, a size in
// bytes, is the work charged to the step.
l_mem PropagateMark(global_State* g)
{
	GCObject* o = g->gray;
	gray2black(o);
	switch (o->gch.tt) {
	case LUA_TTABLE: {
		Table* h = gco2h(o);
		g->gray = h->gclist;
		if (TraverseTable(g, h))
			black2gray(o); // weak tables are revisited in the atomic phase
		return sizeof(Table) + sizeof(TValue) * h->sizearray + sizeof(Node) * sizenode(h);
	}
	case LUA_TFUNCTION: {
		Closure* cl = gco2cl(o);
		g->gray = cl->c.gclist;
		TraverseClosure(g, cl);
		return (cl->c.isC) ? sizeCclosure(cl->c.nupvalues) : sizeLclosure(cl->l.nupvalues);
	}
	case LUA_TTHREAD: {
		lua_State* th = gco2th(o);
		g->gray = th->gclist;
		// a stack changes without barriers, so threads are always retraversed atomically
		th->gclist = g->grayagain;
		g->grayagain = o;
		black2gray(o);
		TraverseStack(g, th);
		return sizeof(lua_State) + sizeof(TValue) * th->stacksize + CountedCallInfoBytes * th->size_ci;
	}
	case LUA_TPROTO: {
		Proto* p = gco2p(o);
		g->gray = p->gclist;
		TraverseProto(g, p);
		return sizeof(Proto) + sizeof(Instruction) * p->sizecode + sizeof(Proto*) * p->sizep +
		       sizeof(TValue) * p->sizek + sizeof(int) * p->sizelineinfo + sizeof(LocVar) * p->sizelocvars +
		       sizeof(TString*) * p->sizeupvalues;
	}
	default:
		TARNEL_ASSERT_MSG(false, "gray object of unexpected type");
		return 0;
	}
}

size_t PropagateAll(global_State* g)
{
	size_t m = 0;
	while (g->gray)
		m += PropagateMark(g);
	return m;
}

// Tells whether a weak table must drop `o`. A userdata picked for finalization is dropped as a
// value although MarkTmu has marked it, but stays as a key, so its finalizer can still look up
// what is stored under it.
bool IsCleared(const TValue* o, bool iskey)
{
	if (!iscollectable(o))
		return false;
	if (ttisstring(o)) {
		stringmark(rawtsvalue(o)); // strings are values, never weak
		return false;
	}
	return iswhite(gcvalue(o)) || (ttisuserdata(o) && (!iskey && isfinalized(uvalue(o))));
}

void ClearTable(GCObject* l)
{
	while (l) {
		Table* h = gco2h(l);
		int i = h->sizearray;
		if (testbit(h->marked, VALUEWEAKBIT)) {
			while (i--) {
				TValue* o = &h->array[i];
				if (IsCleared(o, false))
					setnilvalue(o);
			}
		}
		i = sizenode(h);
		while (i--) {
			Node* n = gnode(h, i);
			if (!ttisnil(gval(n)) && (IsCleared(key2tval(n), true) || IsCleared(gval(n), false))) {
				setnilvalue(gval(n));
				RemoveEntry(n);
			}
		}
		l = h->gclist;
	}
}

void FreeObj(lua_State* L, GCObject* o)
{
	switch (o->gch.tt) {
	case LUA_TPROTO:
		luaF_freeproto(L, gco2p(o));
		break;
	case LUA_TFUNCTION:
		luaF_freeclosure(L, gco2cl(o));
		break;
	case LUA_TUPVAL:
		luaF_freeupval(L, gco2uv(o));
		break;
	case LUA_TTABLE:
		luaH_free(L, gco2h(o));
		break;
	case LUA_TTHREAD:
		luaE_freethread(L, gco2th(o));
		break;
	case LUA_TSTRING:
		G(L)->strt.nuse--;
		luaM_freemem(L, o, sizestring(gco2ts(o)));
		break;
	case LUA_TUSERDATA:
		luaM_freemem(L, o, sizeudata(gco2u(o)));
		break;
	default:
		TARNEL_ASSERT_MSG(false, "freeing object of unexpected type");
	}
}

GCObject** SweepList(lua_State* L, GCObject** p, lu_mem count)
{
	global_State* g = G(L);
	const int deadmask = otherwhite(g);
	GCObject* curr;
	while ((curr = *p) != nullptr && count-- > 0) {
		// the next object is fetched while this one is looked at or freed
		__builtin_prefetch(curr->gch.next);
		// Open upvalues hang from their thread and not from the root list, so they are swept with
		// it, in full and outside `count`, before the thread itself may be freed.
		if (curr->gch.tt == LUA_TTHREAD)
			SweepList(L, &gco2th(curr)->openupval, MAX_LUMEM);
		// With current white 1 the dead mask is 2. An old white object (2) gives (2 ^ 3) & 2 = 0
		// and is freed; a new one (1) and a marked one (no white bit) give 2 and are kept.
		if ((curr->gch.marked ^ WHITEBITS) & deadmask) {
			makewhite(g, curr);
			p = &curr->gch.next;
		} else {
			*p = curr->gch.next;
			if (curr == g->rootgc)
				g->rootgc = curr->gch.next;
			FreeObj(L, curr);
		}
	}
	return p;
}

void CheckSizes(lua_State* L)
{
	global_State* g = G(L);
	if (g->strt.nuse < cast(lu_int32, g->strt.size / 4) && g->strt.size > MINSTRTABSIZE * 2)
		luaS_resize(L, g->strt.size / 2);
	if (luaZ_sizebuffer(&g->buff) > LUA_MINBUFFER * 2) {
		const size_t newsize = luaZ_sizebuffer(&g->buff) / 2;
		luaZ_resizebuffer(L, &g->buff, newsize);
	}
}

void GCTM(lua_State* L)
{
	global_State* g = G(L);
	// tmudata points at the last entry of a ring, so its next is the oldest: after A and B were
	// queued, tmudata is B and A is finalized first. The ring must not be empty.
	GCObject* o = g->tmudata->gch.next;
	Udata* udata = rawgco2u(o);
	if (o == g->tmudata)
		g->tmudata = nullptr;
	else
		g->tmudata->gch.next = udata->uv.next;
	// The userdata lives on for now, as its finalizer may store it somewhere. Its finalized bit
	// stays set, so it is never queued again and a later sweep frees it once unreachable.
	udata->uv.next = g->mainthread->next; // back to the userdata list
	g->mainthread->next = o;
	makewhite(g, o);
	const TValue* tm = fasttm(L, udata->uv.metatable, TM_GC);
	if (tm != nullptr) {
		const lu_byte oldah = L->allowhook;
		const lu_mem oldt = g->GCthreshold;
		L->allowhook = 0;
		g->GCthreshold = 2 * g->totalbytes; // no collection while the finalizer runs
		setobj2s(L, L->top, tm);
		setuvalue(L, L->top + 1, udata);
		L->top += 2;
		luaD_call(L, L->top - 2, 0);
		L->allowhook = oldah;
		g->GCthreshold = oldt;
	}
}

void MarkMt(global_State* g)
{
	for (int i = 0; i < NUM_TAGS; i++)
		MarkObject(g, g->mt[i]);
}

void MarkRoot(lua_State* L)
{
	global_State* g = G(L);
	g->gray = nullptr;
	g->grayagain = nullptr;
	g->weak = nullptr;
	MarkObject(g, g->mainthread);
	MarkValue(g, gt(g->mainthread));
	MarkValue(g, registry(L));
	MarkMt(g);
	g->gcstate = GCSpropagate;
}

// An open upvalue's value sits in a stack slot, which changes without barriers, and its thread may
// itself be unreached. Gray upvalues are reached ones, so their present values are marked here.
void RemarkUpvals(global_State* g)
{
	for (UpVal* uv = g->uvhead.u.l.next; uv != &g->uvhead; uv = uv->u.l.next) {
		if (isgray(obj2gco(uv)))
			MarkValue(g, uv->v);
	}
}

void Atomic(lua_State* L)
{
	global_State* g = G(L);
	RemarkUpvals(g);
	PropagateAll(g);
	// Weak tables are traversed again, since their strong parts may have changed while they were
	// gray; TraverseTable builds g->weak anew meanwhile.
	g->gray = g->weak;
	g->weak = nullptr;
	MarkObject(g, L);
	MarkMt(g);
	PropagateAll(g);
	g->gray = g->grayagain;
	g->grayagain = nullptr;
	PropagateAll(g);
	// This must follow all other marking, as only now does white mean unreachable, and must
	// precede MarkTmu, which revives what it picks.
	size_t udsize = luaC_separateudata(L, 0);
	MarkTmu(g); // finalizers need what their userdata reach
	udsize += PropagateAll(g);
	ClearTable(g->weak);
	// what the last cycle's sweep kept and no new table took goes back: the blocks kept
	// never outnumber two cycles' dead tables
	luaH_agekeptblocks(L);
	// From here on, what is still white carries the other white and counts as dead, while objects
	// made during the sweep get the new one.
	g->currentwhite = cast_byte(otherwhite(g));
	g->sweepstrgc = 0;
	g->sweepgc = &g->rootgc;
	g->gcstate = GCSsweepstring;
	g->estimate = g->totalbytes - udsize;
}

/// Sweeps string buckets, each worth GCSWEEPCOST of the step's work `lim`, while the
/// work lasts and strings are left to sweep; returns the work left, as many calls of
/// SingleStep would leave it.
l_mem SweepStringBuckets(lua_State* L, l_mem lim)
{
	global_State* g = G(L);
	const lu_mem old = g->totalbytes;
	const int deadmask = otherwhite(g);
	do {
		// strings are scattered over the heap: each bucket's first one is fetched well
		// before its turn, so the sweep does not wait on memory for every string
		if (g->sweepstrgc + StringPrefetchDistance < g->strt.size)
			__builtin_prefetch(g->strt.hash[g->sweepstrgc + StringPrefetchDistance]);
		GCObject** p = &g->strt.hash[g->sweepstrgc++];
		while (GCObject* curr = *p) {
			if ((curr->gch.marked ^ WHITEBITS) & deadmask) {
				makewhite(g, curr);
				p = &curr->gch.next;
			} else {
				*p = curr->gch.next;
				FreeObj(L, curr);
			}
		}
		lim -= GCSWEEPCOST;
		if (g->sweepstrgc >= g->strt.size)
			g->gcstate = GCSsweep;
	} while (lim > 0 && g->gcstate == GCSsweepstring);
	// Freed bytes leave the estimate too, so that it ends near the size of what survives.
	g->estimate -= old - g->totalbytes;
	return lim;
}

l_mem SingleStep(lua_State* L)
{
	global_State* g = G(L);
	switch (g->gcstate) {
	case GCSpause:
		MarkRoot(L);
		return 0;
	case GCSpropagate:
		if (g->gray)
			return PropagateMark(g);
		Atomic(L);
		return 0;
	case GCSsweepstring:
		SweepStringBuckets(L, GCSWEEPCOST); // one bucket
		return GCSWEEPCOST;
	case GCSsweep: {
		const lu_mem old = g->totalbytes;
		// sweepgc addresses a link, not an object, so the next step resumes exactly there; a null
		// link is the end of the list.
		g->sweepgc = SweepList(L, g->sweepgc, GCSWEEPMAX);
		if (*g->sweepgc == nullptr) {
			CheckSizes(L);
			g->gcstate = GCSfinalize;
		}
		g->estimate -= old - g->totalbytes;
		return GCSWEEPMAX * GCSWEEPCOST;
	}
	case GCSfinalize:
		if (g->tmudata) {
			GCTM(L);
			if (g->estimate > GCFINALIZECOST)
				g->estimate -= GCFINALIZECOST;
			return GCFINALIZECOST;
		}
		g->gcstate = GCSpause;
		g->gcdept = 0;
		return 0;
	default:
		TARNEL_ASSERT_MSG(false, "unknown collector state");
		return 0;
	}
}
} // namespace

// Everything behind the main thread on the list is taken for a userdata, without a look at its
// tag. Those picked are unlinked and appended to the tmudata ring; the result is their size in
// bytes.
size_t luaC_separateudata(lua_State* L, int all)
{
	global_State* g = G(L);
	size_t deadmem = 0;
	GCObject** p = &g->mainthread->next;
	GCObject* curr;
	while ((curr = *p) != nullptr) {
		if (!(iswhite(curr) || all) || isfinalized(gco2u(curr))) {
			p = &curr->gch.next;
		} else if (fasttm(L, gco2u(curr)->metatable, TM_GC) == nullptr) {
			markfinalized(gco2u(curr)); // nothing to call: never look at it again
			p = &curr->gch.next;
		} else {
			deadmem += sizeudata(gco2u(curr));
			markfinalized(gco2u(curr));
			*p = curr->gch.next;
			if (g->tmudata == nullptr) {
				g->tmudata = curr->gch.next = curr;
			} else {
				curr->gch.next = g->tmudata->gch.next;
				g->tmudata->gch.next = curr;
				g->tmudata = curr;
			}
		}
	}
	return deadmem;
}

void luaC_callGCTM(lua_State* L)
{
	while (G(L)->tmudata)
		GCTM(L);
}

void luaC_freeall(lua_State* L)
{
	global_State* g = G(L);
	// The dead mask becomes the SFIXEDBIT alone, so objects with that bit survive the sweeps
	// below, while FIXEDBIT no longer protects anything.
	g->currentwhite = WHITEBITS | bitmask(SFIXEDBIT); // every object looks dead, even fixed ones
	SweepList(L, &g->rootgc, MAX_LUMEM);
	for (int i = 0; i < g->strt.size; i++)
		SweepList(L, &g->strt.hash[i], MAX_LUMEM);
	luaH_releaseblocks(L);
}

void luaC_step(lua_State* L)
{
	global_State* g = G(L);
#ifdef TARNEL_LUA_GC_STRESS
	// Steps run at every check here, so the threshold may still lie ahead; lowering it keeps the
	// unsigned subtraction below from wrapping.
	if (g->GCthreshold > g->totalbytes)
		g->GCthreshold = g->totalbytes;
#endif
	// A multiplier of 200 allows 10 * 200 = 2000 units of work. Zero means no limit in practice:
	// the step runs on until the cycle ends.
	l_mem lim = static_cast<l_mem>((GCSTEPSIZE / 100) * static_cast<lu_mem>(g->gcstepmul));
	if (lim == 0)
		lim = static_cast<l_mem>((MAX_LUMEM - 1) / 2);
	g->gcdept += g->totalbytes - g->GCthreshold;
	do {
		// the two phases of many short steps, each in one loop, as SingleStep would take them
		if (g->gcstate == GCSsweepstring) {
			lim = SweepStringBuckets(L, lim);
			continue;
		}
		if (g->gcstate == GCSpropagate && g->gray != nullptr) {
			do
				lim -= PropagateMark(g);
			while (lim > 0 && g->gray != nullptr);
			continue;
		}
		lim -= SingleStep(L);
		if (g->gcstate == GCSpause)
			break;
	} while (lim > 0);
	if (g->gcstate != GCSpause) {
		// A small debt buys 1024 more bytes before the next step. A debt of 1500 drops to 476 and
		// leaves the threshold at the current total, so the very next check steps again.
		if (g->gcdept < GCSTEPSIZE) {
			g->GCthreshold = g->totalbytes + GCSTEPSIZE;
		} else {
			g->gcdept -= GCSTEPSIZE;
			g->GCthreshold = g->totalbytes;
		}
	} else {
		SetThreshold(g);
	}
}

void luaC_fullgc(lua_State* L)
{
	global_State* g = G(L);
	// The white has not been swapped yet, so no object carries the dead one and this sweep frees
	// nothing. A cycle already sweeping is simply finished before the new mark.
	if (g->gcstate <= GCSpropagate) {
		// drop the marks of this cycle: sweeping now only makes everything white again
		g->sweepstrgc = 0;
		g->sweepgc = &g->rootgc;
		g->gray = nullptr;
		g->grayagain = nullptr;
		g->weak = nullptr;
		g->gcstate = GCSsweepstring;
	}
	while (g->gcstate != GCSfinalize)
		SingleStep(L);
	MarkRoot(L);
	while (g->gcstate != GCSpause)
		SingleStep(L);
	SetThreshold(g);
	luaH_releaseblocks(L); // a full collection gives the allocator every free byte
}

void luaC_barrierf(lua_State* L, GCObject* o, GCObject* v)
{
	global_State* g = G(L);
	// While marking, the new child is marked at once. While sweeping, colours no longer matter, so
	// the parent turns white early and its further stores skip the barrier.
	if (g->gcstate == GCSpropagate)
		ReallyMarkObject(g, v);
	else
		makewhite(g, o);
}

void luaC_barrierback(lua_State* L, Table* t)
{
	global_State* g = G(L);
	GCObject* o = obj2gco(t);
	// The table must be black: a gray one may already be on a list, and its gclist would be
	// overwritten. It waits on grayagain for the atomic phase.
	black2gray(o);
	t->gclist = g->grayagain;
	g->grayagain = o;
}

void luaC_linkupval(lua_State* L, UpVal* uv)
{
	global_State* g = G(L);
	GCObject* o = obj2gco(uv);
	o->gch.next = g->rootgc;
	g->rootgc = o;
	// The upvalue was reached while open and stayed gray. Now it owns its value, so during marking
	// it turns black and passes that value through the barrier.
	if (isgray(o)) {
		if (g->gcstate == GCSpropagate) {
			gray2black(o);
			luaC_barrier(L, uv, uv->v);
		} else {
			makewhite(g, o);
		}
	}
}
