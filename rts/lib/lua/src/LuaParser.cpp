// Single-pass recursive-descent parser: statements, expressions with operator
// priorities, scoping of locals, upvalue resolution; drives the code generator.
#include "lib/lua/src/LuaParser.h"

#include "System/TarnelAssert.h"
#include "lib/lua/src/LuaCode.h"
#include "lib/lua/src/LuaDebug.h"
#include "lib/lua/src/LuaDo.h"
#include "lib/lua/src/LuaFunc.h"
#include "lib/lua/src/LuaGC.h"
#include "lib/lua/src/LuaMem.h"
#include "lib/lua/src/LuaString.h"
#include "lib/lua/src/LuaTable.h"

#include <climits>

// Turns tokens into instructions as they are read: no syntax tree is built, and an expdesc carries
// each half-finished value until its caller settles which register or constant it ends in.
// LexState holds the current token and, in ls->fs, the state of the function being compiled, whose
// prev links lead to the enclosing functions. Names are resolved along that chain. OpenFunc and
// CloseFunc must pair up, as must EnterBlock and LeaveBlock, because each pair pushes and pops the
// head of a linked list.
struct BlockCnt {
	BlockCnt* previous;
	int breaklist; // jumps out of this loop
	lu_byte nactvar;
	lu_byte upval; // a local of this block is captured by a closure
	lu_byte isbreakable;
};

namespace {
// Keyed items are stored at once, while list items gather in registers above the table until
// LFIELDS_PER_FLUSH of them are written together.
struct ConsControl {
	// The latest list item, still open; VVOID when none is waiting.
	expdesc v;
	expdesc* t;
	int nh;
	int na;
	// List items not yet written to the table, the one in v included.
	int tostore;
};

struct LHS_assign {
	LHS_assign* prev;
	expdesc v;
};

void Chunk(LexState* ls);
void Expr(LexState* ls, expdesc* v);

bool HasMultRet(expkind k)
{
	return k == VCALL || k == VVARARG;
}

// Index i is also the local's register. actvar stands between because locvars keeps the records of
// locals whose scope has ended. The reference does not survive a growth of locvars.
LocVar& GetLocVar(FuncState* fs, int i)
{
	return fs->f->locvars[fs->actvar[i]];
}

void AnchorToken(LexState* ls)
{
	if (ls->t.token == TK_NAME || ls->t.token == TK_STRING) {
		TString* ts = ls->t.seminfo.ts;
		luaX_newstring(ls, getstr(ts), ts->tsv.len);
	}
}

[[noreturn]] void ErrorExpected(LexState* ls, int token)
{
	luaX_syntaxerror(ls, luaO_pushfstring(ls->L, "'%s' expected", luaX_token2str(ls, token)));
}

[[noreturn]] void ErrorLimit(FuncState* fs, int limit, const char* what)
{
	const char* msg =
	    (fs->f->linedefined == 0)
	        ? luaO_pushfstring(fs->L, "main function has more than %d %s", limit, what)
	        : luaO_pushfstring(fs->L, "function at line %d has more than %d %s", fs->f->linedefined, limit, what);
	luaX_lexerror(fs->ls, msg, 0);
}

void CheckLimit(FuncState* fs, int v, int l, const char* what)
{
	if (v > l)
		ErrorLimit(fs, l, what);
}

bool TestNext(LexState* ls, int c)
{
	if (ls->t.token != c)
		return false;
	luaX_next(ls);
	return true;
}

void Check(LexState* ls, int c)
{
	if (ls->t.token != c)
		ErrorExpected(ls, c);
}

void CheckNext(LexState* ls, int c)
{
	Check(ls, c);
	luaX_next(ls);
}

void CheckCondition(LexState* ls, bool c, const char* msg)
{
	if (!c)
		luaX_syntaxerror(ls, msg);
}

void CheckMatch(LexState* ls, int what, int who, int where)
{
	if (TestNext(ls, what))
		return;
	if (where == ls->linenumber)
		ErrorExpected(ls, what);
	luaX_syntaxerror(ls, luaO_pushfstring(ls->L, "'%s' expected (to close '%s' at line %d)", luaX_token2str(ls, what),
	                                      luaX_token2str(ls, who), where));
}

TString* StrCheckName(LexState* ls)
{
	Check(ls, TK_NAME);
	// Taken before luaX_next, which replaces the current token.
	TString* ts = ls->t.seminfo.ts;
	luaX_next(ls);
	return ts;
}

// What info means depends on the kind: an instruction index for VRELOCABLE and VCALL, a constant
// for VK, an active local for VLOCAL.
void InitExp(expdesc* e, expkind k, int i)
{
	e->f = e->t = NO_JUMP;
	e->k = k;
	e->u.s.info = i;
}

void CodeString(LexState* ls, expdesc* e, TString* s)
{
	InitExp(e, VK, luaK_stringK(ls->fs, s));
}

void CheckName(LexState* ls, expdesc* e)
{
	CodeString(ls, e, StrCheckName(ls));
}

int RegisterLocalVar(LexState* ls, TString* varname)
{
	FuncState* fs = ls->fs;
	Proto* f = fs->f;
	int oldsize = f->sizelocvars;
	// nlocvars is a short, so the limit keeps the count representable.
	luaM_growvector(ls->L, f->locvars, fs->nlocvars, f->sizelocvars, LocVar, SHRT_MAX, "too many local variables");
	// The collector walks the whole array, not just the used part, so new slots must not hold
	// garbage.
	while (oldsize < f->sizelocvars)
		f->locvars[oldsize++].varname = nullptr;
	f->locvars[fs->nlocvars].varname = varname;
	luaC_objbarrier(ls->L, f, varname);
	return fs->nlocvars++;
}

// The name stays invisible to SearchVar until AdjustLocalVars raises nactvar. n counts names
// declared but not yet active: with 3 active and n = 1 the new local is the fifth and takes slot
// 4.
void NewLocalVar(LexState* ls, TString* name, int n)
{
	FuncState* fs = ls->fs;
	CheckLimit(fs, fs->nactvar + n + 1, LUAI_MAXVARS, "local variables");
	fs->actvar[fs->nactvar + n] = static_cast<unsigned short>(RegisterLocalVar(ls, name));
}

template <size_t N> void NewLocalVarLiteral(LexState* ls, const char (&name)[N], int n)
{
	NewLocalVar(ls, luaX_newstring(ls, name, N - 1), n);
}

void AdjustLocalVars(LexState* ls, int nvars)
{
	FuncState* fs = ls->fs;
	fs->nactvar = cast_byte(fs->nactvar + nvars);
	// When nactvar has gone from 2 to 4, this visits locals 2 and 3.
	for (; nvars; nvars--)
		GetLocVar(fs, fs->nactvar - nvars).startpc = fs->pc;
}

void RemoveVars(LexState* ls, int tolevel)
{
	FuncState* fs = ls->fs;
	while (fs->nactvar > tolevel)
		GetLocVar(fs, --fs->nactvar).endpc = fs->pc;
}

// v describes the variable as the enclosing function sees it, by kind and index. That pair
// identifies it, so repeated uses share one upvalue; names are not compared, since different
// variables may have the same one.
int IndexUpvalue(FuncState* fs, TString* name, expdesc* v)
{
	Proto* f = fs->f;
	int oldsize = f->sizeupvalues;
	for (int i = 0; i < f->nups; i++) {
		if (fs->upvalues[i].k == v->k && fs->upvalues[i].info == v->u.s.info)
			return i;
	}
	CheckLimit(fs, f->nups + 1, LUAI_MAXUPVALUES, "upvalues");
	luaM_growvector(fs->L, f->upvalues, f->nups, f->sizeupvalues, TString*, MAX_INT, "");
	while (oldsize < f->sizeupvalues)
		f->upvalues[oldsize++] = nullptr;
	f->upvalues[f->nups] = name;
	luaC_objbarrier(fs->L, f, name);
	fs->upvalues[f->nups].k = cast_byte(v->k);
	fs->upvalues[f->nups].info = cast_byte(v->u.s.info);
	return f->nups++;
}

int SearchVar(FuncState* fs, TString* n)
{
	// Newest first, so that an inner local hides an outer one of the same name. Strings are
	// interned, which makes comparing pointers enough.
	for (int i = fs->nactvar - 1; i >= 0; i--) {
		if (n == GetLocVar(fs, i).varname)
			return i;
	}
	return -1;
}

void MarkUpval(FuncState* fs, int level)
{
	BlockCnt* bl = fs->bl;
	// Finds the block that declared the local. With blocks entered at 0, 2 and 5 active locals,
	// local 3 belongs to the one entered at 2.
	while (bl && bl->nactvar > level)
		bl = bl->previous;
	if (bl)
		bl->upval = 1;
}

// Searches outward, then adds an upvalue to each function passed on the way back. If h inside g
// uses a local of the function around g, g captures the local and h captures g's upvalue. base is
// true only for the function using the name, where finding a local is no capture.
expkind SingleVarAux(FuncState* fs, TString* n, expdesc* var, bool base)
{
	if (fs == nullptr) {
		InitExp(var, VGLOBAL, NO_REG);
		return VGLOBAL;
	}
	const int v = SearchVar(fs, n);
	if (v >= 0) {
		InitExp(var, VLOCAL, v);
		if (!base)
			MarkUpval(fs, v); // the block must close this local when it ends
		return VLOCAL;
	}
	if (SingleVarAux(fs->prev, n, var, false) == VGLOBAL)
		return VGLOBAL;
	var->u.s.info = IndexUpvalue(fs, n, var);
	var->k = VUPVAL;
	return VUPVAL;
}

void SingleVar(LexState* ls, expdesc* var)
{
	TString* varname = StrCheckName(ls);
	FuncState* fs = ls->fs;
	if (SingleVarAux(fs, varname, var, true) == VGLOBAL)
		var->u.s.info = luaK_stringK(fs, varname);
}

// Matches nexps values, e being the last and still open, to nvars targets. For three targets and
// one call, extra goes from 2 to 3: the call is set to three results and two more registers are
// reserved. For three targets and one constant, two registers are filled with nil.
void AdjustAssign(LexState* ls, int nvars, int nexps, expdesc* e)
{
	FuncState* fs = ls->fs;
	int extra = nvars - nexps;
	if (HasMultRet(e->k)) {
		extra++; // the call itself counts
		if (extra < 0)
			extra = 0;
		luaK_setreturns(fs, e, extra);
		if (extra > 1)
			luaK_reserveregs(fs, extra - 1);
		return;
	}
	if (e->k != VVOID)
		luaK_exp2nextreg(fs, e);
	if (extra > 0) {
		const int reg = fs->freereg;
		luaK_reserveregs(fs, extra);
		luaK_nil(fs, reg, extra);
	}
}

// Bounds the recursion, so that deeply nested source ends in an error rather than exhausting the
// native stack.
void EnterLevel(LexState* ls)
{
	if (++ls->L->nCcalls > LUAI_MAXCCALLS)
		luaX_lexerror(ls, "chunk has too many syntax levels", 0);
}

void LeaveLevel(LexState* ls)
{
	ls->L->nCcalls--;
}

void EnterBlock(FuncState* fs, BlockCnt* bl, lu_byte isbreakable)
{
	bl->breaklist = NO_JUMP;
	bl->isbreakable = isbreakable;
	bl->nactvar = fs->nactvar;
	bl->upval = 0;
	bl->previous = fs->bl;
	fs->bl = bl;
}

void LeaveBlock(FuncState* fs)
{
	BlockCnt* bl = fs->bl;
	fs->bl = bl->previous;
	RemoveVars(fs->ls, bl->nactvar);
	if (bl->upval)
		luaK_codeABC(fs, OP_CLOSE, bl->nactvar, 0, 0);
	// Has to follow RemoveVars, which lowers nactvar; this releases the registers of the block's
	// locals.
	fs->freereg = fs->nactvar;
	luaK_patchtohere(fs, bl->breaklist);
}

void PushClosure(LexState* ls, FuncState* func, expdesc* v)
{
	FuncState* fs = ls->fs;
	Proto* f = fs->f;
	int oldsize = f->sizep;
	luaM_growvector(ls->L, f->p, fs->np, f->sizep, Proto*, MAXARG_Bx, "constant table overflow");
	while (oldsize < f->sizep)
		f->p[oldsize++] = nullptr;
	f->p[fs->np++] = func->f;
	luaC_objbarrier(ls->L, f, func->f);
	InitExp(v, VRELOCABLE, luaK_codeABx(fs, OP_CLOSURE, 0, static_cast<unsigned int>(fs->np - 1)));
	// The virtual machine reads these as operands of OP_CLOSURE, one per upvalue, so no other
	// instruction may come between.
	for (int i = 0; i < func->f->nups; i++) {
		const OpCode o = (func->upvalues[i].k == VLOCAL) ? OP_MOVE : OP_GETUPVAL;
		luaK_codeABC(fs, o, 0, func->upvalues[i].info, 0);
	}
}

// Takes two slots of the Lua stack, which CloseFunc pops; the top must be level again by then.
void OpenFunc(LexState* ls, FuncState* fs)
{
	lua_State* L = ls->L;
	Proto* f = luaF_newproto(L);
	fs->f = f;
	fs->prev = ls->fs;
	fs->ls = ls;
	fs->L = L;
	ls->fs = fs;
	fs->pc = 0;
	fs->lasttarget = -1;
	fs->jpc = NO_JUMP;
	fs->freereg = 0;
	fs->nk = 0;
	fs->np = 0;
	fs->nlocvars = 0;
	fs->nactvar = 0;
	fs->bl = nullptr;
	f->source = ls->source;
	f->maxstacksize = 2; // registers 0 and 1 are always valid
	fs->h = luaH_new(L, 0, 0);
	// both stay on the stack while the function is compiled, so the collector sees them
	sethvalue2s(L, L->top, fs->h);
	incr_top(L);
	setptvalue2s(L, L->top, f);
	incr_top(L);
}

void CloseFunc(LexState* ls)
{
	lua_State* L = ls->L;
	FuncState* fs = ls->fs;
	Proto* f = fs->f;
	RemoveVars(ls, 0);
	// Emitted even after an explicit return, so that execution cannot run off the end of the code.
	luaK_ret(fs, 0, 0);
	// Each array is cut to its used part and its recorded size updated with it, because the
	// allocator has to be told a block's exact size later.
	luaM_reallocvector(L, f->code, f->sizecode, fs->pc, Instruction);
	f->sizecode = fs->pc;
	luaM_reallocvector(L, f->lineinfo, f->sizelineinfo, fs->pc, int);
	f->sizelineinfo = fs->pc;
	luaM_reallocvector(L, f->k, f->sizek, fs->nk, TValue);
	f->sizek = fs->nk;
	luaM_reallocvector(L, f->p, f->sizep, fs->np, Proto*);
	f->sizep = fs->np;
	luaM_reallocvector(L, f->locvars, f->sizelocvars, fs->nlocvars, LocVar);
	f->sizelocvars = fs->nlocvars;
	luaM_reallocvector(L, f->upvalues, f->sizeupvalues, f->nups, TString*);
	f->sizeupvalues = f->nups;
	TARNEL_ASSERT_MSG(luaG_checkcode(f), "the code generator emitted code the verifier refuses");
	luaP_numberforms(f);
	ls->fs = fs->prev;
	if (ls->fs)
		AnchorToken(ls); // the lookahead token's string was anchored in the closed function
	// The prototype loses its anchor here, so it must be linked elsewhere before a collection can
	// run; PushClosure does so for nested functions.
	L->top -= 2;
}

void Field(LexState* ls, expdesc* v)
{
	FuncState* fs = ls->fs;
	expdesc key;
	luaK_exp2anyreg(fs, v);
	luaX_next(ls);
	CheckName(ls, &key);
	luaK_indexed(fs, v, &key);
}

void YIndex(LexState* ls, expdesc* v)
{
	luaX_next(ls);
	Expr(ls, v);
	luaK_exp2val(ls->fs, v);
	CheckNext(ls, ']');
}

void RecField(LexState* ls, ConsControl* cc)
{
	FuncState* fs = ls->fs;
	const int reg = ls->fs->freereg;
	expdesc key;
	expdesc val;
	if (ls->t.token == TK_NAME) {
		CheckLimit(fs, cc->nh, MAX_INT, "items in a constructor");
		CheckName(ls, &key);
	} else {
		YIndex(ls, &key);
	}
	cc->nh++;
	CheckNext(ls, '=');
	const int rkkey = luaK_exp2RK(fs, &key);
	Expr(ls, &val);
	luaK_codeABC(fs, OP_SETTABLE, cc->t->u.s.info, rkkey, luaK_exp2RK(fs, &val));
	// Drops the temporaries of key and value, so that the waiting list items stay in consecutive
	// registers.
	fs->freereg = reg;
}

// Runs once another item follows, so the waiting one is cut to a single value: {f(), 1} keeps only
// the first result of f.
void CloseListField(FuncState* fs, ConsControl* cc)
{
	if (cc->v.k == VVOID)
		return;
	luaK_exp2nextreg(fs, &cc->v);
	cc->v.k = VVOID;
	if (cc->tostore == LFIELDS_PER_FLUSH) {
		luaK_setlist(fs, cc->t->u.s.info, cc->na, cc->tostore);
		cc->tostore = 0;
	}
}

void LastListField(FuncState* fs, ConsControl* cc)
{
	if (cc->tostore == 0)
		return;
	if (HasMultRet(cc->v.k)) {
		luaK_setmultret(fs, &cc->v);
		luaK_setlist(fs, cc->t->u.s.info, cc->na, LUA_MULTRET);
		cc->na--; // the open item is not counted in the size hint
	} else {
		// v is empty when a keyed item came last, as in {1, x = 2}; earlier items may still wait
		// in registers.
		if (cc->v.k != VVOID)
			luaK_exp2nextreg(fs, &cc->v);
		luaK_setlist(fs, cc->t->u.s.info, cc->na, cc->tostore);
	}
}

void ListField(LexState* ls, ConsControl* cc)
{
	Expr(ls, &cc->v);
	CheckLimit(ls->fs, cc->na, MAX_INT, "items in a constructor");
	cc->na++;
	cc->tostore++;
}

void Constructor(LexState* ls, expdesc* t)
{
	FuncState* fs = ls->fs;
	const int line = ls->linenumber;
	const int pc = luaK_codeABC(fs, OP_NEWTABLE, 0, 0, 0);
	ConsControl cc;
	cc.na = cc.nh = cc.tostore = 0;
	cc.t = t;
	InitExp(t, VRELOCABLE, pc);
	InitExp(&cc.v, VVOID, 0);
	// The table needs its register before any item is read, since list items take those right
	// after it.
	luaK_exp2nextreg(ls->fs, t);
	CheckNext(ls, '{');
	do {
		// Tested before CloseListField, so a trailing separator leaves the last item open: {f(),}
		// takes all results of f, like {f()}.
		if (ls->t.token == '}')
			break;
		CloseListField(fs, &cc);
		switch (ls->t.token) {
		case TK_NAME:
			// A second token is needed to tell {x = 1} from {x}.
			luaX_lookahead(ls);
			if (ls->lookahead.token != '=')
				ListField(ls, &cc);
			else
				RecField(ls, &cc);
			break;
		case '[':
			RecField(ls, &cc);
			break;
		default:
			ListField(ls, &cc);
			break;
		}
	} while (TestNext(ls, ',') || TestNext(ls, ';'));
	CheckMatch(ls, '}', '{', line);
	LastListField(fs, &cc);
	SETARG_B(fs->f->code[pc], luaO_int2fb(static_cast<unsigned int>(cc.na)));
	SETARG_C(fs->f->code[pc], luaO_int2fb(static_cast<unsigned int>(cc.nh)));
}

void ParList(LexState* ls)
{
	FuncState* fs = ls->fs;
	Proto* f = fs->f;
	int nparams = 0;
	f->is_vararg = 0;
	if (ls->t.token != ')') {
		do {
			switch (ls->t.token) {
			case TK_NAME:
				NewLocalVar(ls, StrCheckName(ls), nparams++);
				break;
			case TK_DOTS:
				// extra arguments are reached through "..." only; no hidden table of them
				luaX_next(ls);
				f->is_vararg |= VARARG_ISVARARG;
				break;
			default:
				luaX_syntaxerror(ls, "<name> or '...' expected");
			}
		} while (!f->is_vararg && TestNext(ls, ','));
	}
	AdjustLocalVars(ls, nparams);
	f->numparams = cast_byte(fs->nactvar - (f->is_vararg & VARARG_HASARG));
	// Also covers self, which Body activates without reserving a register.
	luaK_reserveregs(fs, fs->nactvar);
}

void Body(LexState* ls, expdesc* e, bool needself, int line)
{
	FuncState newFs;
	OpenFunc(ls, &newFs);
	newFs.f->linedefined = line;
	CheckNext(ls, '(');
	if (needself) {
		NewLocalVarLiteral(ls, "self", 0);
		AdjustLocalVars(ls, 1);
	}
	ParList(ls);
	CheckNext(ls, ')');
	Chunk(ls);
	newFs.f->lastlinedefined = ls->linenumber;
	CheckMatch(ls, TK_END, TK_FUNCTION, line);
	// CloseFunc makes the enclosing function current again, and PushClosure then emits into that
	// one.
	CloseFunc(ls);
	PushClosure(ls, &newFs, e);
}

// Leaves the last expression open, so that the caller can still ask it for several values.
int ExpList1(LexState* ls, expdesc* v)
{
	int n = 1;
	Expr(ls, v);
	while (TestNext(ls, ',')) {
		luaK_exp2nextreg(ls->fs, v);
		Expr(ls, v);
		n++;
	}
	return n;
}

// The function must already sit in register f->u.s.info, with the arguments, and self for a method
// call, going right above it.
void FuncArgs(LexState* ls, expdesc* f)
{
	FuncState* fs = ls->fs;
	expdesc args;
	const int line = ls->linenumber;
	switch (ls->t.token) {
	case '(':
		if (line != ls->lastline)
			luaX_syntaxerror(ls, "ambiguous syntax (function call x new statement)");
		luaX_next(ls);
		if (ls->t.token == ')') {
			args.k = VVOID;
		} else {
			ExpList1(ls, &args);
			luaK_setmultret(fs, &args);
		}
		CheckMatch(ls, ')', '(', line);
		break;
	case '{':
		Constructor(ls, &args);
		break;
	case TK_STRING:
		CodeString(ls, &args, ls->t.seminfo.ts);
		luaX_next(ls);
		break;
	default:
		luaX_syntaxerror(ls, "function arguments expected");
	}
	const int base = f->u.s.info;
	int nparams;
	if (HasMultRet(args.k)) {
		nparams = LUA_MULTRET;
	} else {
		if (args.k != VVOID)
			luaK_exp2nextreg(fs, &args);
		// With the function in register 4 and two arguments, freereg is 7 and nparams 2; the
		// instruction stores 3, as 0 is kept for an open list.
		nparams = fs->freereg - (base + 1);
	}
	InitExp(f, VCALL, luaK_codeABC(fs, OP_CALL, base, nparams + 1, 2));
	luaK_fixline(fs, line);
	fs->freereg = base + 1; // the call leaves one result unless told otherwise
}

void PrefixExp(LexState* ls, expdesc* v)
{
	switch (ls->t.token) {
	case '(': {
		const int line = ls->linenumber;
		luaX_next(ls);
		Expr(ls, v);
		CheckMatch(ls, ')', '(', line);
		// Parentheses cut a call or "..." to one value, so (f()) never expands.
		luaK_dischargevars(ls->fs, v);
		return;
	}
	case TK_NAME:
		SingleVar(ls, v);
		return;
	default:
		luaX_syntaxerror(ls, "unexpected symbol");
	}
}

void PrimaryExp(LexState* ls, expdesc* v)
{
	FuncState* fs = ls->fs;
	PrefixExp(ls, v);
	for (;;) {
		switch (ls->t.token) {
		case '.':
			Field(ls, v);
			break;
		case '[': {
			expdesc key;
			luaK_exp2anyreg(fs, v);
			YIndex(ls, &key);
			luaK_indexed(fs, v, &key);
			break;
		}
		case ':': {
			expdesc key;
			luaX_next(ls);
			CheckName(ls, &key);
			// Places the method and its object in adjacent registers, evaluating the object only
			// once.
			luaK_self(fs, v, &key);
			FuncArgs(ls, v);
			break;
		}
		case '(':
		case TK_STRING:
		case '{':
			luaK_exp2nextreg(fs, v);
			FuncArgs(ls, v);
			break;
		default:
			return;
		}
	}
}

void SimpleExp(LexState* ls, expdesc* v)
{
	switch (ls->t.token) {
	case TK_NUMBER:
		InitExp(v, VKNUM, 0);
		v->u.nval = ls->t.seminfo.r;
		break;
	case TK_STRING:
		CodeString(ls, v, ls->t.seminfo.ts);
		break;
	case TK_NIL:
		InitExp(v, VNIL, 0);
		break;
	case TK_TRUE:
		InitExp(v, VTRUE, 0);
		break;
	case TK_FALSE:
		InitExp(v, VFALSE, 0);
		break;
	case TK_DOTS: {
		FuncState* fs = ls->fs;
		CheckCondition(ls, fs->f->is_vararg != 0, "cannot use '...' outside a vararg function");
		fs->f->is_vararg &= cast_byte(~VARARG_NEEDSARG);
		InitExp(v, VVARARG, luaK_codeABC(fs, OP_VARARG, 0, 1, 0));
		break;
	}
	case '{':
		Constructor(ls, v);
		return;
	case TK_FUNCTION:
		luaX_next(ls);
		Body(ls, v, false, ls->linenumber);
		return;
	default:
		PrimaryExp(ls, v);
		return;
	}
	// Only the single-token cases get here; the others have consumed their own tokens.
	luaX_next(ls);
}

UnOpr GetUnOpr(int op)
{
	switch (op) {
	case TK_NOT:
		return OPR_NOT;
	case '-':
		return OPR_MINUS;
	case '#':
		return OPR_LEN;
	default:
		return OPR_NOUNOPR;
	}
}

BinOpr GetBinOpr(int op)
{
	switch (op) {
	case '+':
		return OPR_ADD;
	case '-':
		return OPR_SUB;
	case '*':
		return OPR_MUL;
	case '/':
		return OPR_DIV;
	case '%':
		return OPR_MOD;
	case '^':
		return OPR_POW;
	case TK_CONCAT:
		return OPR_CONCAT;
	case TK_NE:
		return OPR_NE;
	case TK_EQ:
		return OPR_EQ;
	case '<':
		return OPR_LT;
	case TK_LE:
		return OPR_LE;
	case '>':
		return OPR_GT;
	case TK_GE:
		return OPR_GE;
	case TK_AND:
		return OPR_AND;
	case TK_OR:
		return OPR_OR;
	default:
		return OPR_NOBINOPR;
	}
}

struct SPriority {
	lu_byte left;
	lu_byte right;
};

// Indexed by BinOpr, so the rows must keep that enum's order. In a ^ b ^ c the right operand is
// parsed with limit 9 and takes the second ^, as 10 > 9; in a - b - c the limit is 6, and 6 > 6
// fails, so the left pair groups first.
constexpr SPriority Priority[] = {
    {6, 6},  {6, 6}, {7, 7}, {7, 7}, {7, 7},         // + - * / %
    {10, 9}, {5, 4},                                 // ^ and .. (right associative)
    {3, 3},  {3, 3}, {3, 3}, {3, 3}, {3, 3}, {3, 3}, // comparisons
    {2, 2},  {1, 1},                                 // and, or
};

// Lies between * and ^: -x ^ 2 means -(x ^ 2), while -x * 2 means (-x) * 2.
constexpr unsigned int UNARY_PRIORITY = 8;

/// Parses an expression whose binary operators bind tighter than `limit`.
BinOpr SubExpr(LexState* ls, expdesc* v, unsigned int limit)
{
	EnterLevel(ls);
	const UnOpr uop = GetUnOpr(ls->t.token);
	if (uop != OPR_NOUNOPR) {
		luaX_next(ls);
		SubExpr(ls, v, UNARY_PRIORITY);
		luaK_prefix(ls->fs, uop, v);
	} else {
		SimpleExp(ls, v);
	}
	BinOpr op = GetBinOpr(ls->t.token);
	while (op != OPR_NOBINOPR && Priority[op].left > limit) {
		expdesc v2;
		luaX_next(ls);
		// Must precede the right operand: for "and" and "or" it emits the jump that skips it.
		luaK_infix(ls->fs, op, v);
		const BinOpr nextop = SubExpr(ls, &v2, Priority[op].right);
		luaK_posfix(ls->fs, op, v, &v2);
		// The operator that stopped the inner call is still the current token, so this loop tests
		// it against its own limit.
		op = nextop;
	}
	LeaveLevel(ls);
	return op;
}

void Expr(LexState* ls, expdesc* v)
{
	SubExpr(ls, v, 0);
}

#include "lib/lua/src/LuaParserStatements.inl"
} // namespace

Proto* luaY_parser(lua_State* L, ZIO* z, Mbuffer* buff, const char* name)
{
	LexState lexstate;
	FuncState funcstate;
	lexstate.buff = buff;
	luaX_setinput(L, &lexstate, z, luaS_new(L, name));
	OpenFunc(&lexstate, &funcstate);
	funcstate.f->is_vararg = VARARG_ISVARARG; // a chunk receives its arguments as "..."
	// Needs the open function, since the strings of name and string tokens are anchored in it.
	luaX_next(&lexstate);
	Chunk(&lexstate);
	// Rejects anything left over, such as a surplus "end".
	Check(&lexstate, TK_EOS);
	CloseFunc(&lexstate);
	return funcstate.f;
}
