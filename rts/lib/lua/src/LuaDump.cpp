// Writer of binary chunks.
#include "lib/lua/src/LuaUndump.h"

#include "lib/lua/src/LuaOpcodes.h"
#include "lib/lua/src/LuaState.h"

#include <cstring>
#include <vector>

namespace {
// Serialises a function prototype and, recursively, the ones nested in it, passing the bytes piece
// by piece to a caller's writer. The header goes first, then each prototype's fields, code,
// constants and debug data in a fixed order. One state object travels through every step, and all
// output funnels through DumpBlock. Values are written in the machine's own layout, which is why
// the header records byte order and type sizes.
struct DumpState {
	lua_State* L;
	lua_Writer writer;
	void* data;
	int strip;
	int status;
};

void DumpBlock(const void* b, size_t size, DumpState* D)
{
	// Once the writer returns non-zero, later blocks are dropped: the walk still runs to its end,
	// and that first code is what luaU_dump returns.
	if (D->status != 0)
		return;
	LuaMutexUnlock(D->L);
	D->status = (*D->writer)(D->L, b, size, D->data);
	LuaMutexLock(D->L);
}

template <typename T> void DumpVar(const T& x, DumpState* D)
{
	DumpBlock(&x, sizeof(x), D);
}

void DumpChar(int y, DumpState* D)
{
	DumpVar(static_cast<char>(y), D);
}

void DumpInt(int x, DumpState* D)
{
	DumpVar(x, D);
}

void DumpVector(const void* b, int n, size_t size, DumpState* D)
{
	DumpInt(n, D);
	DumpBlock(b, static_cast<size_t>(n) * size, D);
}

// the code as it was made, without the number-constant forms of a loaded function
void DumpCode(const Proto* f, DumpState* D)
{
	// The rewrite is done on a copy, as the function keeps using its own instructions.
	std::vector<Instruction> plain(f->code, f->code + f->sizecode);
	for (Instruction& i : plain)
		i = luaP_plaincode(i);
	DumpVector(plain.data(), f->sizecode, sizeof(Instruction), D);
}

void DumpString(const TString* s, DumpState* D)
{
	if (s == nullptr) {
		// A null string is a bare size of 0; an empty one has size 1 for its terminator, so the
		// two stay distinct.
		DumpVar(size_t(0), D);
		return;
	}
	const size_t size = s->tsv.len + 1; // with the terminating zero
	DumpVar(size, D);
	DumpBlock(getstr(s), size, D);
}

void DumpFunction(const Proto* f, const TString* p, DumpState* D);

void DumpConstants(const Proto* f, DumpState* D)
{
	DumpInt(f->sizek, D);
	for (int i = 0; i < f->sizek; i++) {
		const TValue* o = &f->k[i];
		DumpChar(ttype(o), D);
		switch (ttype(o)) {
		case LUA_TBOOLEAN:
			DumpChar(bvalue(o), D);
			break;
		case LUA_TNUMBER:
			DumpVar(nvalue(o), D);
			break;
		case LUA_TSTRING:
			DumpString(rawtsvalue(o), D);
			break;
		// Other types, nil among them, are their tag alone.
		default:
			break;
		}
	}
	DumpInt(f->sizep, D);
	for (int i = 0; i < f->sizep; i++)
		DumpFunction(f->p[i], f->source, D);
}

void DumpDebug(const Proto* f, DumpState* D)
{
	// Stripping writes zero counts and keeps the fields, so the layout does not change.
	DumpVector(f->lineinfo, D->strip ? 0 : f->sizelineinfo, sizeof(int), D);
	const int nloc = D->strip ? 0 : f->sizelocvars;
	DumpInt(nloc, D);
	for (int i = 0; i < nloc; i++) {
		DumpString(f->locvars[i].varname, D);
		DumpInt(f->locvars[i].startpc, D);
		DumpInt(f->locvars[i].endpc, D);
	}
	const int nup = D->strip ? 0 : f->sizeupvalues;
	DumpInt(nup, D);
	for (int i = 0; i < nup; i++)
		DumpString(f->upvalues[i], D);
}

void DumpFunction(const Proto* f, const TString* p, DumpState* D)
{
	// A nested function with its parent's source writes null instead of repeating it. The
	// outermost call passes a null parent, so its source is written unless stripped.
	DumpString((f->source == p || D->strip) ? nullptr : f->source, D);
	DumpInt(f->linedefined, D);
	DumpInt(f->lastlinedefined, D);
	DumpChar(f->nups, D);
	DumpChar(f->numparams, D);
	DumpChar(f->is_vararg, D);
	DumpChar(f->maxstacksize, D);
	DumpCode(f, D);
	DumpConstants(f, D);
	DumpDebug(f, D);
}
} // namespace

void luaU_header(char* h)
{
	const int x = 1;
	// The signature goes in without its terminating zero, and eight single bytes follow it.
	memcpy(h, LUA_SIGNATURE, sizeof(LUA_SIGNATURE) - 1);
	h += sizeof(LUA_SIGNATURE) - 1;
	*h++ = static_cast<char>(LUAC_VERSION);
	*h++ = static_cast<char>(LUAC_FORMAT);
	*h++ = static_cast<char>(*reinterpret_cast<const char*>(&x)); // 1 on little-endian machines
	*h++ = static_cast<char>(sizeof(int));
	*h++ = static_cast<char>(sizeof(size_t));
	*h++ = static_cast<char>(sizeof(Instruction));
	*h++ = static_cast<char>(sizeof(lua_Number));
	*h++ = static_cast<char>(static_cast<lua_Number>(0.5) == 0); // floating-point numbers
}

int luaU_dump(lua_State* L, const Proto* f, lua_Writer w, void* data, int strip)
{
	DumpState D;
	D.L = L;
	D.writer = w;
	D.data = data;
	D.strip = strip;
	D.status = 0;
	char h[LUAC_HEADERSIZE];
	luaU_header(h);
	DumpBlock(h, LUAC_HEADERSIZE, &D);
	DumpFunction(f, nullptr, &D);
	return D.status;
}
