// The incremental mark-and-sweep collector of a state: colours, write
// barriers, weak tables and finalizers. Runs on the thread of its state.
#pragma once

#include "lib/lua/src/LuaState.h"

// Keeps an object's colour in its marked byte and offers the ways into the collector. White is
// either of two bits, black a third, and gray means none of them. luaC_checkGC steps the collector
// once the allocated bytes reach the threshold, and luaC_link enters new objects. The barrier
// macros go with stores of a reference into an object and call out only if the holder is black and
// the stored object white.
constexpr int GCSpause = 0;
// The order of the states counts: luaC_fullgc takes those up to this one as not yet sweeping.
constexpr int GCSpropagate = 1;
constexpr int GCSsweepstring = 2;
constexpr int GCSsweep = 3;
constexpr int GCSfinalize = 4;

#define resetbits(x, m) ((x) &= cast(lu_byte, ~(m)))
#define setbits(x, m) ((x) |= (m))
#define testbits(x, m) ((x) & (m))
#define bitmask(b) (1 << (b))
#define bit2mask(b1, b2) (bitmask(b1) | bitmask(b2))
#define l_setbit(x, b) setbits(x, bitmask(b))
#define resetbit(x, b) resetbits(x, bitmask(b))
#define testbit(x, b) testbits(x, bitmask(b))
#define set2bits(x, b1, b2) setbits(x, (bit2mask(b1, b2)))
#define reset2bits(x, b1, b2) resetbits(x, (bit2mask(b1, b2)))
#define test2bits(x, b1, b2) testbits(x, (bit2mask(b1, b2)))

constexpr int WHITE0BIT = 0;
constexpr int WHITE1BIT = 1;
constexpr int BLACKBIT = 2;
constexpr int FINALIZEDBIT = 3;
// Shares bit 3 with FINALIZEDBIT: on a table it means weak keys, on a userdata finalized, so the
// type must be known before the bit is tested.
constexpr int KEYWEAKBIT = 3;
constexpr int VALUEWEAKBIT = 4;
constexpr int FIXEDBIT = 5;
constexpr int SFIXEDBIT = 6;
#define WHITEBITS bit2mask(WHITE0BIT, WHITE1BIT)

#define iswhite(x) test2bits((x)->gch.marked, WHITE0BIT, WHITE1BIT)
#define isblack(x) testbit((x)->gch.marked, BLACKBIT)
#define isgray(x) (!isblack(x) && !iswhite(x))
#define otherwhite(g) (g->currentwhite ^ WHITEBITS)
// True only for the white that is not current. With currentwhite 1, an object marked 2 is dead,
// while one marked 1 is new or already swept.
#define isdead(g, v) ((v)->gch.marked & otherwhite(g) & WHITEBITS)
#define changewhite(x) ((x)->gch.marked ^= WHITEBITS)
#define gray2black(x) l_setbit((x)->gch.marked, BLACKBIT)
#define valiswhite(x) (iscollectable(x) && iswhite(gcvalue(x)))
#define luaC_white(g) cast(lu_byte, (g)->currentwhite& WHITEBITS)

void luaC_step(lua_State* L);

#ifdef TARNEL_LUA_GC_STRESS
// every allocation point runs a collector step, to shake out missing roots
#define luaC_checkGC(L) luaC_step(L)
#else
// The threshold itself already triggers a step. A step may free unreachable objects and run
// finalizers, so a fresh object must be reachable, for example from the stack, before this is
// used.
#define luaC_checkGC(L)                                                                                                \
	do {                                                                                                               \
		if (G(L)->totalbytes >= G(L)->GCthreshold)                                                                     \
			luaC_step(L);                                                                                              \
	} while (0)
#endif

// `v` is a tagged value here and a bare object in luaC_objbarrier. Both evaluate their arguments
// more than once, so these must have no side effects.
#define luaC_barrier(L, p, v)                                                                                          \
	do {                                                                                                               \
		if (valiswhite(v) && isblack(obj2gco(p)))                                                                      \
			luaC_barrierf(L, obj2gco(p), gcvalue(v));                                                                  \
	} while (0)
// Turns the table gray again instead of marking the value: after the first such store it is no
// longer black, so a run of stores into one table costs a single call.
#define luaC_barriert(L, t, v)                                                                                         \
	do {                                                                                                               \
		if (valiswhite(v) && isblack(obj2gco(t)))                                                                      \
			luaC_barrierback(L, t);                                                                                    \
	} while (0)
#define luaC_objbarrier(L, p, o)                                                                                       \
	do {                                                                                                               \
		if (iswhite(obj2gco(o)) && isblack(obj2gco(p)))                                                                \
			luaC_barrierf(L, obj2gco(p), obj2gco(o));                                                                  \
	} while (0)
#define luaC_objbarriert(L, t, o)                                                                                      \
	do {                                                                                                               \
		if (iswhite(obj2gco(o)) && isblack(obj2gco(t)))                                                                \
			luaC_barrierback(L, t);                                                                                    \
	} while (0)

// With `all` nonzero, reachable userdata are picked as well; otherwise only white ones are.
size_t luaC_separateudata(lua_State* L, int all);
void luaC_callGCTM(lua_State* L);
void luaC_freeall(lua_State* L);
void luaC_fullgc(lua_State* L);
/// Puts a new object at the head of the list of everything collectable, white.
inline void luaC_link(lua_State* L, GCObject* o, lu_byte tt)
{
	// The current white suits either phase: while marking, the object still has to be reached, and
	// while sweeping, it differs from the dead white and is kept.
	global_State* g = G(L);
	o->gch.next = g->rootgc;
	g->rootgc = o;
	o->gch.marked = luaC_white(g);
	o->gch.tt = tt;
}
void luaC_linkupval(lua_State* L, UpVal* uv);
void luaC_barrierf(lua_State* L, GCObject* o, GCObject* v);
void luaC_barrierback(lua_State* L, Table* t);
