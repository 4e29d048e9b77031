// Stack and call-info growth, raising and catching errors (as exceptions
// carrying the error record), protected runs, calls and the protected parser.
// Thread of the state only.
#pragma once

#include "lib/lua/src/LuaState.h"

/// One active protected run; `status` is written by the raiser before it throws.
struct lua_longjmp {
	lua_longjmp* previous;
	int placeholder;
	volatile int status;
};

/// What a raised Lua error throws; catchers compare the record with their own.
struct LuaThrow {
	lua_longjmp* record;
};

#define luaD_checkstack(L, n)                                                                                          \
	if ((char*)L->stack_last - (char*)L->top <= (n) * (int)sizeof(TValue))                                             \
		luaD_growstack(L, n);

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
int luaD_pcall(lua_State* L, Pfunc func, void* u, ptrdiff_t oldtop, ptrdiff_t ef);
int luaD_poscall(lua_State* L, StkId firstResult);
/// luaD_poscall without the return hooks, inline for the interpreter's return path
/// (the caller has checked that no return hook is set).
inline int luaD_poscallnohook(lua_State* L, StkId firstResult)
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
void luaD_reallocCI(lua_State* L, int newsize);
void luaD_reallocstack(lua_State* L, int newsize);
void luaD_growstack(lua_State* L, int n);
[[noreturn]] void luaD_throw(lua_State* L, int errcode);
int luaD_rawrunprotected(lua_State* L, Pfunc f, void* ud);
void luaD_seterrorobj(lua_State* L, int errcode, StkId oldtop);
