// Reader of binary chunks, with the verifier run on every function.
#include "lib/lua/src/LuaUndump.h"

#include "lib/lua/src/LuaDebug.h"
#include "lib/lua/src/LuaDo.h"
#include "lib/lua/src/LuaFunc.h"
#include "lib/lua/src/LuaMem.h"
#include "lib/lua/src/LuaOpcodes.h"
#include "lib/lua/src/LuaString.h"

#include <cstring>

namespace {
// Carries what one load needs through the recursive readers: the Lua state that receives objects
// and errors, the input stream, the scratch buffer shared by successive string reads, and the name
// used in error messages.
struct LoadState {
	lua_State* L;
	ZIO* Z;
	Mbuffer* b;
	const char* name;
};

// Leaves the message on the Lua stack and throws, so the readers need no error returns: a caller
// continues only when its read succeeded.
[[noreturn]] void Error(LoadState* S, const char* why)
{
	luaO_pushfstring(S->L, "%s: %s in precompiled chunk", S->name, why);
	luaD_throw(S->L, LUA_ERRSYNTAX);
}

void LoadBlock(LoadState* S, void* b, size_t size)
{
	if (luaZ_read(S->Z, b, size) != 0)
		Error(S, "unexpected end");
}

// Takes the raw bytes of T as they lie in memory, so size and byte order must match the writer's;
// LoadHeader therefore runs before the first such read.
template <typename T> T LoadVar(LoadState* S)
{
	T x;
	LoadBlock(S, &x, sizeof(x));
	return x;
}

int LoadChar(LoadState* S)
{
	return LoadVar<char>(S);
}

int LoadInt(LoadState* S)
{
	const int x = LoadVar<int>(S);
	if (x < 0)
		Error(S, "bad integer");
	return x;
}

/// A string field; null when stored as absent (size 0).
TString* LoadString(LoadState* S)
{
	const size_t size = LoadVar<size_t>(S);
	if (size == 0)
		return nullptr;
	// The scratch space is reused by the next string, so the text must become a string object
	// before another read. A stored size of 4 gives a three-character string; size 1 gives an
	// empty string, which is distinct from an absent one.
	char* s = luaZ_openspace(S->L, S->b, size);
	LoadBlock(S, s, size);
	return luaS_newlstr(S->L, s, size - 1); // the stored size counts the terminating zero
}

/// A string that must exist (constant, local or upvalue name): an absent one is refused.
TString* LoadRequiredString(LoadState* S)
{
	TString* ts = LoadString(S);
	if (ts == nullptr)
		Error(S, "bad constant");
	return ts;
}

Proto* LoadFunction(LoadState* S, TString* p);

void LoadCode(LoadState* S, Proto* f)
{
	const int n = LoadInt(S);
	f->code = luaM_newvector(S->L, n, Instruction);
	// Set only after the allocation succeeded, so the size never describes an array that is not
	// there.
	f->sizecode = n;
	LoadBlock(S, f->code, static_cast<size_t>(n) * sizeof(Instruction));
}

void LoadConstants(LoadState* S, Proto* f)
{
	int n = LoadInt(S);
	f->k = luaM_newvector(S->L, n, TValue);
	f->sizek = n;
	// The function is already reachable by the collector, and later string loads allocate, so no
	// slot may hold garbage meanwhile.
	for (int i = 0; i < n; i++)
		setnilvalue(&f->k[i]);
	for (int i = 0; i < n; i++) {
		TValue* o = &f->k[i];
		switch (LoadChar(S)) {
		case LUA_TNIL:
			setnilvalue(o);
			break;
		case LUA_TBOOLEAN:
			setbvalue(o, LoadChar(S) != 0);
			break;
		case LUA_TNUMBER:
			setnvalue(o, LoadVar<lua_Number>(S));
			break;
		case LUA_TSTRING:
			setsvalue2n(S->L, o, LoadRequiredString(S));
			break;
		default:
			Error(S, "bad constant");
		}
	}
	n = LoadInt(S);
	f->p = luaM_newvector(S->L, n, Proto*);
	f->sizep = n;
	for (int i = 0; i < n; i++)
		f->p[i] = nullptr;
	// Recurses through LoadFunction, so nested functions are complete and verified before their
	// parent is checked. Each gets this function's source as its fallback.
	for (int i = 0; i < n; i++)
		f->p[i] = LoadFunction(S, f->source);
}

void LoadDebug(LoadState* S, Proto* f)
{
	int n = LoadInt(S);
	f->lineinfo = luaM_newvector(S->L, n, int);
	f->sizelineinfo = n;
	LoadBlock(S, f->lineinfo, static_cast<size_t>(n) * sizeof(int));
	n = LoadInt(S);
	f->locvars = luaM_newvector(S->L, n, LocVar);
	f->sizelocvars = n;
	for (int i = 0; i < n; i++)
		f->locvars[i].varname = nullptr;
	for (int i = 0; i < n; i++) {
		f->locvars[i].varname = LoadRequiredString(S);
		f->locvars[i].startpc = LoadInt(S);
		f->locvars[i].endpc = LoadInt(S);
	}
	n = LoadInt(S);
	f->upvalues = luaM_newvector(S->L, n, TString*);
	f->sizeupvalues = n;
	for (int i = 0; i < n; i++)
		f->upvalues[i] = nullptr;
	for (int i = 0; i < n; i++)
		f->upvalues[i] = LoadRequiredString(S);
}

Proto* LoadFunction(LoadState* S, TString* p)
{
	lua_State* L = S->L;
	// Bounds the recursion for nested functions; the matching decrement is at the successful end.
	if (++L->nCcalls > LUAI_MAXCCALLS)
		Error(S, "code too deep");
	Proto* f = luaF_newproto(L);
	setptvalue2s(L, L->top, f); // visible to the collector while it is filled
	incr_top(L);
	f->source = LoadString(S);
	if (f->source == nullptr)
		f->source = p;
	f->linedefined = LoadInt(S);
	f->lastlinedefined = LoadInt(S);
	f->nups = cast_byte(LoadChar(S));
	f->numparams = cast_byte(LoadChar(S));
	f->is_vararg = cast_byte(LoadChar(S));
	// The cast undoes a possible sign extension in LoadChar: byte 250 may arrive as -6 and is
	// stored as 250 again.
	f->maxstacksize = cast_byte(LoadChar(S));
	LoadCode(S, f);
	LoadConstants(S, f);
	LoadDebug(S, f);
	// Needs the code, constants and debug data in place, and must accept them before
	// luaP_numberforms processes the function.
	if (!luaG_checkcode(f))
		Error(S, "bad code");
	luaP_numberforms(f);
	L->top--;
	L->nCcalls--;
	return f;
}

void LoadHeader(LoadState* S)
{
	char h[LUAC_HEADERSIZE];
	char s[LUAC_HEADERSIZE];
	luaU_header(h);
	LoadBlock(S, s, LUAC_HEADERSIZE);
	if (memcmp(h, s, LUAC_HEADERSIZE) != 0)
		Error(S, "bad header");
}
} // namespace

Proto* luaU_undump(lua_State* L, ZIO* Z, Mbuffer* buff, const char* name)
{
	// The name loses its marker character, so "@a.lua" is reported as "a.lua"; a name starting
	// like a binary chunk is replaced by readable text.
	LoadState S;
	if (*name == '@' || *name == '=')
		S.name = name + 1;
	else if (*name == LUA_SIGNATURE[0])
		S.name = "binary string";
	else
		S.name = name;
	S.L = L;
	S.Z = Z;
	S.b = buff;
	LoadHeader(&S);
	return LoadFunction(&S, luaS_newliteral(L, "=?"));
}
