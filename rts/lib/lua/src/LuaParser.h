// The parser's per-function compilation state and the entry point that
// compiles a chunk into a prototype. Compilation runs on the state's thread.
#pragma once

#include "lib/lua/src/LuaLexer.h"
#include "lib/lua/src/LuaObject.h"

enum expkind {
	VVOID,
	VNIL,
	VTRUE,
	VFALSE,
	VK,
	VKNUM,
	VLOCAL,
	VUPVAL,
	VGLOBAL,
	VINDEXED,
	VJMP,
	VRELOCABLE,
	VNONRELOC,
	VCALL,
	VVARARG
};

struct expdesc {
	expkind k;
	union {
		struct {
			int info;
			int aux;
		} s;
		lua_Number nval;
	} u;
	int t; // patch list of "exit when true"
	int f; // patch list of "exit when false"
};

struct upvaldesc {
	lu_byte k;
	lu_byte info;
};

struct BlockCnt;

struct FuncState {
	Proto* f;
	Table* h;
	FuncState* prev;
	LexState* ls;
	lua_State* L;
	BlockCnt* bl;
	int pc;
	int lasttarget;
	int jpc;
	int freereg;
	int nk;
	int np;
	short nlocvars;
	lu_byte nactvar;
	upvaldesc upvalues[LUAI_MAXUPVALUES];
	unsigned short actvar[LUAI_MAXVARS];
};

/// Compiles a text chunk; raises a syntax error (status 3) on any fault.
Proto* luaY_parser(lua_State* L, ZIO* z, Mbuffer* buff, const char* name);
