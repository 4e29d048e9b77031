// Run-time error raising with source positions, and the verifier that every
// loaded binary chunk passes before it can run.
#include "lib/lua/src/LuaDebug.h"

#include "lib/lua/src/LuaDo.h"
#include "lib/lua/src/LuaOpcodes.h"
#include "lib/lua/src/LuaTM.h"

// Builds run-time error messages with chunk name and line, passes them to the error handler and
// throws, and checks bytecode by walking it. An error goes from luaG_runerror through AddInfo to
// luaG_errormsg, which does not return. One walk, SymbolicExec, serves two callers: luaG_checkcode
// runs it over a whole function to accept or refuse it, and luaG_symbexec stops at a given pc to
// find what last wrote a register.
int luaG_currentline(lua_State* L, CallInfo* ci)
{
	if (!isLua(ci))
		return -1;
	if (ci == L->ci)
		ci->savedpc = L->savedpc;
	const Proto* p = ci_func(ci)->l.p;
	const int pc = pcRel(ci->savedpc, p);
	if (pc < 0 || p->lineinfo == nullptr)
		return 0;
	return p->lineinfo[pc];
}

namespace {
// The prefixed message, such as "chunk:12: text", is pushed above the plain one, which stays on
// the stack while it is being formatted. In a C frame nothing is added and the plain message
// remains on top.
void AddInfo(lua_State* L, const char* msg)
{
	CallInfo* ci = L->ci;
	if (!isLua(ci))
		return;
	char buff[LUA_IDSIZE];
	const int line = luaG_currentline(L, ci);
	luaO_chunkid(buff, getstr(ci_func(ci)->l.p->source), LUA_IDSIZE);
	luaO_pushfstring(L, "%s:%d: %s", buff, line, msg);
}

constexpr int MAXSTACK = 250;

#define check(x)                                                                                                       \
	if (!(x))                                                                                                          \
		return 0;
#define checkreg(pt, reg) check((reg) < (pt)->maxstacksize)

int PreCheck(const Proto* pt)
{
	check(pt->maxstacksize <= MAXSTACK);
	check(pt->numparams + (pt->is_vararg & VARARG_HASARG) <= pt->maxstacksize);
	check(!(pt->is_vararg & VARARG_NEEDSARG) || (pt->is_vararg & VARARG_HASARG));
	check(pt->sizeupvalues <= pt->nups);
	check(pt->sizelineinfo == pt->sizecode || pt->sizelineinfo == 0);
	// With a RETURN at the end, any other opcode has a word after it, so the walk may read code[pc
	// + 1] after a CALL or VARARG.
	check(pt->sizecode > 0 && GET_OPCODE(pt->code[pt->sizecode - 1]) == OP_RETURN);
	return 1;
}

int CheckArgMode(const Proto* pt, int r, OpArgMask mode)
{
	switch (mode) {
	case OpArgN:
		check(r == 0);
		break;
	case OpArgU:
		break;
	case OpArgR:
		checkreg(pt, r);
		break;
	case OpArgK:
		check(ISK(r) ? INDEXK(r) < pt->sizek : r < pt->maxstacksize);
		break;
	}
	return 1;
}

/// Whether a jump target is a data word of a SETLIST (odd count of such words before it).
bool JumpsIntoSetlistData(const Proto* pt, int dest)
{
	// Walks back over words that look like a SETLIST with C == 0. One such word makes dest its
	// data; with two, the second is itself the data of the first, so dest is an instruction again.
	int j = 0;
	for (; j < dest; j++) {
		const Instruction d = pt->code[dest - 1 - j];
		if (!(GET_OPCODE(d) == OP_SETLIST && GETARG_C(d) == 0))
			break;
	}
	return (j & 1) != 0;
}

int CheckOperands(const Proto* pt, int pc, Instruction i, int* b, int* c)
{
	const OpCode op = GET_OPCODE(i);
	switch (getOpMode(op)) {
	case iABC:
		*b = GETARG_B(i);
		*c = GETARG_C(i);
		check(CheckArgMode(pt, *b, getBMode(op)));
		check(CheckArgMode(pt, *c, getCMode(op)));
		break;
	case iABx:
		*b = GETARG_Bx(i);
		if (getBMode(op) == OpArgK)
			check(*b < pt->sizek);
		break;
	case iAsBx: {
		*b = GETARG_sBx(i);
		if (getBMode(op) == OpArgR) {
			// Offsets count from the following instruction: at pc 10 an sBx of -4 lands on 7.
			const int dest = pc + 1 + *b;
			check(0 <= dest && dest < pt->sizecode);
			check(dest == 0 || !JumpsIntoSetlistData(pt, dest));
		}
		break;
	}
	}
	return 1;
}

/// Verifies the code up to lastpc and answers the last instruction before it that set register reg
/// (the final RETURN when none did, or with reg NO_REG); 0 when the code is unsound.
Instruction SymbolicExec(const Proto* pt, int lastpc, int reg)
{
	check(PreCheck(pt));
	int last = pt->sizecode - 1;
	for (int pc = 0; pc < lastpc; pc++) {
		const Instruction i = pt->code[pc];
		// code to verify is plain; a running function's may hold the number-constant forms
		check(GET_CODEDOP(i) < ((reg == NO_REG) ? NUM_OPCODES : NUM_CODEDOPS));
		const OpCode op = GET_OPCODE(i);
		const int a = GETARG_A(i);
		int b = 0;
		int c = 0;
		checkreg(pt, a);
		check(CheckOperands(pt, pc, i, &b, &c));
		if (testTMode(op)) {
			check(pc + 2 < pt->sizecode);
			check(GET_OPCODE(pt->code[pc + 1]) == OP_JMP);
		}
		if (testAMode(op) && a == reg)
			last = pc;
		switch (op) {
		case OP_LOADNIL:
			if (a <= reg && reg <= b)
				last = pc;
			break;
		case OP_LOADBOOL:
			if (c == 1) {
				check(pc + 2 < pt->sizecode);
				// The skip lands on pc + 2, which would be a data word if the skipped instruction
				// were a SETLIST with C == 0.
				check(GET_OPCODE(pt->code[pc + 1]) != OP_SETLIST || GETARG_C(pt->code[pc + 1]) != 0);
			}
			break;
		case OP_GETUPVAL:
		case OP_SETUPVAL:
			check(b < pt->nups);
			break;
		case OP_GETGLOBAL:
		case OP_SETGLOBAL:
			check(ttisstring(&pt->k[b]));
			break;
		case OP_SELF:
			checkreg(pt, a + 1);
			break;
		case OP_CONCAT:
			check(b < c);
			break;
		case OP_TFORLOOP:
			check(c >= 1);
			checkreg(pt, a + 2 + c);
			if (reg >= a + 2)
				last = pc;
			break;
		case OP_FORLOOP:
		case OP_FORPREP:
			checkreg(pt, a + 3);
			[[fallthrough]];
		case OP_JMP: {
			// follow forward jumps that stay before lastpc, so skipped code does not count
			const int dest = pc + 1 + b;
			// The loop's own pc++ completes the step: at pc 4 with b 3, pc becomes 7 and then 8,
			// which is dest. When verifying, jumps are not followed, so the code they pass over is
			// checked too.
			if (reg != NO_REG && pc < dest && dest <= lastpc)
				pc += b;
			break;
		}
		case OP_CALL:
		case OP_TAILCALL:
			if (b != 0)
				checkreg(pt, a + b - 1);
			// C holds the result count plus one: 3 means two results, in a and a + 1, and 0
			// becomes LUA_MULTRET.
			c--;
			// A call reuses the registers from a upward, so it counts as the last writer of those
			// above a too.
			if (reg >= a)
				last = pc;
			if (c == LUA_MULTRET) {
				check(luaG_checkopenop(pt->code[pc + 1]));
			} else if (c != 0) {
				checkreg(pt, a + c - 1);
			}
			break;
		case OP_RETURN:
			b--;
			if (b > 0)
				checkreg(pt, a + b - 1);
			break;
		case OP_SETLIST:
			if (b > 0)
				checkreg(pt, a + b);
			if (c == 0) {
				pc++; // the batch number follows as a data word
				check(pc < pt->sizecode - 1);
			}
			break;
		case OP_CLOSURE: {
			check(b < pt->sizep);
			const int nup = pt->p[b]->nups;
			check(pc + nup < pt->sizecode);
			for (int j = 1; j <= nup; j++) {
				const OpCode op1 = GET_OPCODE(pt->code[pc + j]);
				check(op1 == OP_GETUPVAL || op1 == OP_MOVE);
			}
			// When verifying, these words still go through the ordinary checks. When looking for a
			// writer, a MOVE among them would pass for a write to its register A.
			if (reg != NO_REG)
				pc += nup; // the upvalue words are not instructions
			break;
		}
		case OP_VARARG:
			check((pt->is_vararg & VARARG_ISVARARG) && !(pt->is_vararg & VARARG_NEEDSARG));
			b--;
			if (b == LUA_MULTRET)
				check(luaG_checkopenop(pt->code[pc + 1]));
			checkreg(pt, a + b - 1);
			break;
		default:
			break;
		}
	}
	return pt->code[last];
}
#undef check
#undef checkreg
} // namespace

int luaG_checkopenop(Instruction i)
{
	switch (GET_OPCODE(i)) {
	case OP_CALL:
	case OP_TAILCALL:
	case OP_RETURN:
	case OP_SETLIST:
		return GETARG_B(i) == 0;
	default:
		return 0;
	}
}

int luaG_checkcode(const Proto* pt)
{
	return SymbolicExec(pt, pt->sizecode, NO_REG) != 0;
}

Instruction luaG_symbexec(const Proto* pt, int lastpc, int reg)
{
	return SymbolicExec(pt, lastpc, reg);
}

void luaG_errormsg(lua_State* L)
{
	if (L->errfunc != 0) {
		StkId errfunc = restorestack(L, L->errfunc);
		if (!ttisfunction(errfunc))
			luaD_throw(L, LUA_ERRERR);
		// The message is copied up one slot and the handler takes its old place, giving the
		// function-then-argument layout that luaD_call needs. The handler's single result then
		// replaces the message as the error value.
		setobjs2s(L, L->top, L->top - 1);
		setobjs2s(L, L->top - 1, errfunc);
		incr_top(L);
		luaD_call(L, L->top - 2, 1);
	}
	luaD_throw(L, LUA_ERRRUN);
}

void luaG_runerror(lua_State* L, const char* fmt, ...)
{
	va_list argp;
	va_start(argp, fmt);
	AddInfo(L, luaO_pushvfstring(L, fmt, argp));
	va_end(argp);
	luaG_errormsg(L);
}
