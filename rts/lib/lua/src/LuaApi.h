// Index translation shared by the files of the C API: stack positions,
// pseudo-indices and the environment new objects get. Thread of the state only.
#pragma once

#include "lib/lua/src/LuaState.h"

inline TValue* Index2Adr(lua_State* L, int idx)
{
	if (idx > 0) {
		TValue* o = L->base + (idx - 1);
		return (o >= L->top) ? const_cast<TValue*>(luaO_nilobject) : o;
	}
	if (idx > LUA_REGISTRYINDEX)
		return L->top + idx;
	switch (idx) {
	case LUA_REGISTRYINDEX:
		return registry(L);
	case LUA_ENVIRONINDEX: {
		Closure* func = curr_func(L);
		sethvalue(L, &L->env, func->c.env);
		return &L->env;
	}
	case LUA_GLOBALSINDEX:
		return gt(L);
	default: {
		Closure* func = curr_func(L);
		idx = LUA_GLOBALSINDEX - idx;
		return (idx <= func->c.nupvalues) ? &func->c.upvalue[idx - 1] : const_cast<TValue*>(luaO_nilobject);
	}
	}
}

inline Table* GetCurrEnv(lua_State* L)
{
	if (L->ci == L->base_ci) // no function running: the globals
		return hvalue(gt(L));
	return curr_func(L)->c.env;
}

/// Moves the n values at the top of `from` onto the top of `to` (another thread of the same
/// state, with room for them), as lua_xmove does.
inline void MoveValues(lua_State* from, lua_State* to, int n)
{
	// both tops in locals: a value stored through `to->top` could, for all the compiler
	// knows, change either top, which it would then read again for every value
	const StkId src = from->top - n;
	const StkId dst = to->top;
	from->top = src;
	// a plain loop: a resume moves one or two values, for which the set-up of a
	// vectorised copy costs more than the copy
	for (StkId s = src, d = dst; s != src + n; s++, d++)
		setobj2s(to, d, s);
	to->top = dst + n;
}

/// The work of the base library's pcall, whose frame holds the function to call and its
/// arguments: calls it protected and leaves true and its results, or false and the error
/// value; returns their count.
int luaA_pcallframe(lua_State* L);
/// The work of xpcall, whose frame holds the handler and then the function to call: calls it
/// protected with that handler and leaves true and its results, or false and what the
/// handler returned; returns their count.
int luaA_xpcallframe(lua_State* L);
