// The part of the C interface the interpreter's foundation needs: stack
// access, pushing values (pre-hashed strings among them), collection
// control, and loading and dumping chunks.
#include "lib/lua/src/LuaApi.h"
#include "lib/lua/src/LuaDo.h"
#include "lib/lua/src/LuaFunc.h"
#include "lib/lua/src/LuaGC.h"
#include "lib/lua/src/LuaMem.h"
#include "lib/lua/src/LuaNumText.h"
#include "lib/lua/src/LuaString.h"
#include "lib/lua/src/LuaTM.h"
#include "lib/lua/src/LuaUndump.h"

namespace {
// Shared by both loaders. The parser runs protected, so syntax and memory errors come back as a
// status; a null chunk name becomes "?".
int Load(lua_State* L, lua_Reader reader, void* data, const char* chunkname, bool privileged)
{
	LuaMutexLock(L);
	ZIO z;
	luaZ_init(L, &z, reader, data);
	const int status = luaD_protectedparser(L, &z, (chunkname != nullptr) ? chunkname : "?", privileged);
	LuaMutexUnlock(L);
	return status;
}
} // namespace

// The inline stack calls of lua.h read these places.
static_assert(offsetof(lua_State, top) == lua_inline::TopAt && offsetof(lua_State, base) == lua_inline::BaseAt &&
              offsetof(lua_State, stack_last) == lua_inline::StackLastAt);
// The inline calls read a slot's tag as an int at a fixed offset, with the value at offset 0; a
// changed layout stops the build here.
static_assert(sizeof(TValue) == lua_inline::SlotSize && offsetof(TValue, tt) == lua_inline::TagAt &&
              offsetof(TValue, value) == 0 && sizeof(TValue::tt) == sizeof(int));

void lua_settop(lua_State* L, int idx)
{
	LuaMutexLock(L);
	if (idx >= 0) {
		// Newly exposed slots are set to nil, since they may still hold old values. Shrinking just
		// lowers top.
		while (L->top < L->base + idx)
			setnilvalue(L->top++);
		L->top = L->base + idx;
	} else {
		// -1 keeps everything and -2 drops one value: top moves by -2 + 1 = -1.
		L->top += idx + 1;
	}
	LuaMutexUnlock(L);
}

int lua_type_full(lua_State* L, int idx)
{
	const TValue* o = Index2Adr(L, idx);
	// The shared nil object is recognised by its address, which separates an index without a value
	// from a slot holding nil.
	return (o == luaO_nilobject) ? LUA_TNONE : ttype(o);
}

const char* lua_tolstring(lua_State* L, int idx, size_t* len)
{
	StkId o = Index2Adr(L, idx);
	if (ttisnumber(o)) {
		LuaMutexLock(L);
		char s[LUAI_MAXNUMBER2STR];
		const size_t slen = lua_number2str(s, nvalue(o));
		// The number is replaced by its string in the stack slot. That anchors the string before
		// the collector runs on the next line.
		setsvalue2s(L, o, luaS_newlstr(L, s, slen));
		luaC_checkGC(L);
		o = Index2Adr(L, idx); // the collector may have moved the stack
		LuaMutexUnlock(L);
	}
	if (!ttisstring(o)) {
		if (len != nullptr)
			*len = 0;
		return nullptr;
	}
	// The returned pointer is into the Lua string itself, so it lasts only while that string is
	// reachable.
	if (len != nullptr)
		*len = tsvalue(o)->len;
	return svalue(o);
}

const void* lua_topointer(lua_State* L, int idx)
{
	const TValue* o = Index2Adr(L, idx);
	switch (ttype(o)) {
	case LUA_TTABLE:
	case LUA_TFUNCTION:
	case LUA_TTHREAD:
	case LUA_TUSERDATA:
		// For a userdata this is the object's header, not the memory that lua_touserdata returns;
		// use the address for identity only.
		return gcvalue(o);
	case LUA_TLIGHTUSERDATA:
		return pvalue(o);
	default:
		return nullptr;
	}
}

void lua_pushnil(lua_State* L)
{
	setnilvalue(L->top);
	incr_top(L);
}

void lua_pushnumber_full(lua_State* L, lua_Number n)
{
	setnvalue(L->top, n);
	incr_top(L);
}

void lua_pushlstring(lua_State* L, const char* s, size_t len)
{
	LuaMutexLock(L);
	// This may collect before s is copied, so if s points into a Lua string, that string must
	// still be reachable.
	luaC_checkGC(L);
	setsvalue2s(L, L->top, luaS_newlstr(L, s, len));
	incr_top(L);
	LuaMutexUnlock(L);
}

void lua_pushhstring(lua_State* L, unsigned int hash, const char* s, size_t len)
{
	LuaMutexLock(L);
	luaC_checkGC(L);
	// The hash must match the string table's own for these bytes; a different one would break the
	// rule that equal strings are one object.
	setsvalue2s(L, L->top, luaS_newhstr(L, hash, s, len));
	incr_top(L);
	LuaMutexUnlock(L);
}

void lua_pushstring(lua_State* L, const char* s)
{
	// Null is accepted and pushes nil.
	if (s == nullptr)
		lua_pushnil(L);
	else
		lua_pushlstring(L, s, strlen(s));
}

void lua_pushcclosure(lua_State* L, lua_CFunction fn, int n)
{
	LuaMutexLock(L);
	luaC_checkGC(L);
	Closure* cl = luaF_newCclosure(L, n, GetCurrEnv(L));
	cl->c.f = fn;
	L->top -= n;
	// With upvalues [a b], n runs 1 then 0: b goes to upvalue[1] and a to upvalue[0]. The closure
	// then takes the slot of a. It is a new object, so the copies need no barrier.
	while (n--)
		setobj2n(L, &cl->c.upvalue[n], L->top + n);
	setclvalue(L, L->top, cl);
	incr_top(L);
	LuaMutexUnlock(L);
}

const char* lua_pushfstring(lua_State* L, const char* fmt, ...)
{
	LuaMutexLock(L);
	luaC_checkGC(L);
	va_list argp;
	va_start(argp, fmt);
	const char* ret = luaO_pushvfstring(L, fmt, argp);
	va_end(argp);
	LuaMutexUnlock(L);
	return ret;
}

int lua_gc(lua_State* L, int what, int data)
{
	int res = 0;
	LuaMutexLock(L);
	global_State* g = G(L);
	switch (what) {
	case LUA_GCSTOP:
		// With the largest possible threshold, allocation does not reach the point where a
		// collection step starts.
		g->GCthreshold = MAX_LUMEM;
		break;
	case LUA_GCRESTART:
		// Makes the threshold equal to current use, so the next check starts collecting again.
		g->GCthreshold = g->totalbytes;
		break;
	case LUA_GCCOLLECT:
		luaC_fullgc(L);
		break;
	case LUA_GCCOUNT:
		// Whole kilobytes here, the rest below: 5000 bytes give 4 from this query and 904 from
		// LUA_GCCOUNTB.
		res = cast_int(g->totalbytes >> 10);
		break;
	case LUA_GCCOUNTB:
		res = cast_int(g->totalbytes & 0x3ff);
		break;
	case LUA_GCSTEP: {
		// data is in kilobytes. With 5000 bytes in use, data 1 sets the threshold to 5000 - 1024 =
		// 3976; data 10 exceeds the total, so it becomes 0. Steps run until the threshold is above
		// the use again or the cycle ends, which returns 1.
		const lu_mem a = (cast(lu_mem, data) << 10);
		g->GCthreshold = (a <= g->totalbytes) ? g->totalbytes - a : 0;
		while (g->GCthreshold <= g->totalbytes) {
			luaC_step(L);
			if (g->gcstate == GCSpause) { // end of cycle
				res = 1;
				break;
			}
		}
		break;
	}
	case LUA_GCSETPAUSE:
		// The old setting is returned so the caller can restore it.
		res = g->gcpause;
		g->gcpause = data;
		break;
	case LUA_GCSETSTEPMUL:
		res = g->gcstepmul;
		g->gcstepmul = data;
		break;
	default:
		res = -1;
	}
	LuaMutexUnlock(L);
	return res;
}

int lua_load(lua_State* L, lua_Reader reader, void* data, const char* chunkname)
{
	return Load(L, reader, data, chunkname, false);
}

int lua_load_privileged(lua_State* L, lua_Reader reader, void* data, const char* chunkname)
{
	return Load(L, reader, data, chunkname, true);
}

int lua_dump(lua_State* L, lua_Writer writer, void* data)
{
	LuaMutexLock(L);
	const TValue* o = L->top - 1;
	int status = 1;
	// Only Lua functions have a prototype to write; for anything else the status stays 1. The
	// function is left on the stack, and the final 0 keeps its debug information.
	if (ttisfunction(o) && !clvalue(o)->c.isC)
		status = luaU_dump(L, clvalue(o)->l.p, writer, data, 0);
	LuaMutexUnlock(L);
	return status;
}
