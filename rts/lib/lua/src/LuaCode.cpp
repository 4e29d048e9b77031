// Code generator: register allocation, constants, jump lists, expression
// discharge and constant folding in single precision.
#include "lib/lua/src/LuaCode.h"

#include "lib/lua/src/LuaGC.h"
#include "lib/lua/src/LuaMem.h"
#include "lib/lua/src/LuaTable.h"

#include <cstdlib>
#include <utility>

namespace {
// Turns expression descriptors into instructions appended to the Proto that a FuncState is
// building. An expdesc is left unplaced as long as possible and is discharged into a register only
// when an operand needs one. Conditions carry two lists of unresolved jumps, t for true and f for
// false, linked through the offset fields of the jumps themselves. The functions share fs->pc,
// fs->freereg, fs->jpc and fs->lasttarget, and luaK_code does every append. Temporaries are taken
// and released like a stack.
constexpr int MAXSTACK = 250;

bool HasJumps(const expdesc* e)
{
	return e->t != e->f;
}

bool IsNumeral(const expdesc* e)
{
	return e->k == VKNUM && e->t == NO_JUMP && e->f == NO_JUMP;
}

int CondJump(FuncState* fs, OpCode op, int A, int B, int C)
{
	luaK_codeABC(fs, op, A, B, C);
	return luaK_jump(fs);
}

// The offset counts from the instruction after the jump: a jump at 10 to 14 stores 14 - 11 = 3,
// which GetJump turns back into 14.
void FixJump(FuncState* fs, int pc, int dest)
{
	Instruction* jmp = &fs->f->code[pc];
	const int offset = dest - (pc + 1);
	if (abs(offset) > MAXARG_sBx)
		luaX_syntaxerror(fs->ls, "control structure too long");
	SETARG_sBx(*jmp, offset);
}

int GetJump(FuncState* fs, int pc)
{
	const int offset = GETARG_sBx(fs->f->code[pc]);
	if (offset == NO_JUMP) // a jump to itself ends the list
		return NO_JUMP;
	return (pc + 1) + offset;
}

// Finds the instruction that decides whether the jump is taken: the test just before it, or the
// jump itself when unconditional.
Instruction* GetJumpControl(FuncState* fs, int pc)
{
	Instruction* pi = &fs->f->code[pc];
	if (pc >= 1 && testTMode(GET_OPCODE(*(pi - 1))))
		return pi - 1;
	return pi;
}

// An OP_TESTSET can copy the tested value itself; a single jump without one makes Exp2Reg emit
// explicit boolean loads.
bool NeedValue(FuncState* fs, int list)
{
	for (; list != NO_JUMP; list = GetJump(fs, list)) {
		if (GET_OPCODE(*GetJumpControl(fs, list)) != OP_TESTSET)
			return true;
	}
	return false;
}

// A test whose value is already in reg also becomes a plain OP_TEST. False tells PatchListAux that
// the jump delivers no value.
bool PatchTestReg(FuncState* fs, int node, int reg)
{
	Instruction* i = GetJumpControl(fs, node);
	if (GET_OPCODE(*i) != OP_TESTSET)
		return false;
	if (reg != NO_REG && reg != GETARG_B(*i))
		SETARG_A(*i, reg);
	else // no register to put the value in: a plain test
		*i = CREATE_ABC(OP_TEST, GETARG_B(*i), 0, GETARG_C(*i));
	return true;
}

void RemoveValues(FuncState* fs, int list)
{
	for (; list != NO_JUMP; list = GetJump(fs, list))
		PatchTestReg(fs, list, NO_REG);
}

void PatchListAux(FuncState* fs, int list, int vtarget, int reg, int dtarget)
{
	while (list != NO_JUMP) {
		// FixJump overwrites the field that links to the next jump, so the link is read first.
		const int next = GetJump(fs, list);
		if (PatchTestReg(fs, list, reg))
			FixJump(fs, list, vtarget);
		else
			FixJump(fs, list, dtarget);
		list = next;
	}
}

void DischargeJpc(FuncState* fs)
{
	PatchListAux(fs, fs->jpc, fs->pc, NO_REG, fs->pc);
	fs->jpc = NO_JUMP;
}

// Constants and active locals are left alone. The count drops by one whichever temporary is
// passed, so reg should be the topmost one.
void FreeReg(FuncState* fs, int reg)
{
	if (!ISK(reg) && reg >= fs->nactvar)
		fs->freereg--;
}

void FreeExp(FuncState* fs, expdesc* e)
{
	if (e->k == VNONRELOC)
		FreeReg(fs, e->u.s.info);
}

// fs->h maps a constant to its index in f->k, so a repeated constant returns the index it got the
// first time.
int AddK(FuncState* fs, TValue* k, TValue* v)
{
	lua_State* L = fs->L;
	TValue* idx = luaH_set(L, fs->h, k);
	Proto* f = fs->f;
	int oldsize = f->sizek;
	if (ttisnumber(idx))
		return cast_int(nvalue(idx));
	setnvalue(idx, cast_num(fs->nk));
	luaM_growvector(L, f->k, fs->nk, f->sizek, TValue, MAXARG_Bx, "constant table overflow");
	// The collector may visit the whole array, so slots gained by growth need a valid value before
	// they are used.
	while (oldsize < f->sizek)
		setnilvalue(&f->k[oldsize++]);
	setobj(L, &f->k[fs->nk], v);
	// The prototype may already be marked in this collection cycle; the barrier keeps the new
	// value from being missed.
	luaC_barrier(L, f, v);
	return fs->nk++;
}

int BoolK(FuncState* fs, int b)
{
	TValue o;
	setbvalue(&o, b);
	return AddK(fs, &o, &o);
}

int NilK(FuncState* fs)
{
	TValue k;
	TValue v;
	setnilvalue(&v);
	sethvalue(fs->L, &k, fs->h); // nil cannot be a key: the lookup table stands for it
	return AddK(fs, &k, &v);
}

// Each load is a jump target and is marked as one. A nonzero jump operand makes OP_LOADBOOL skip
// the next instruction.
int CodeLabel(FuncState* fs, int A, int b, int jump)
{
	luaK_getlabel(fs);
	return luaK_codeABC(fs, OP_LOADBOOL, A, b, jump);
}

void Discharge2Reg(FuncState* fs, expdesc* e, int reg)
{
	luaK_dischargevars(fs, e);
	switch (e->k) {
	case VNIL:
		luaK_nil(fs, reg, 1);
		break;
	case VFALSE:
	case VTRUE:
		luaK_codeABC(fs, OP_LOADBOOL, reg, e->k == VTRUE, 0);
		break;
	case VK:
		luaK_codeABx(fs, OP_LOADK, reg, static_cast<unsigned int>(e->u.s.info));
		break;
	case VKNUM:
		luaK_codeABx(fs, OP_LOADK, reg, static_cast<unsigned int>(luaK_numberK(fs, e->u.nval)));
		break;
	case VRELOCABLE:
		// The instruction exists already with a provisional A; filling it in saves a move.
		SETARG_A(getcode(fs, e), reg);
		break;
	case VNONRELOC:
		if (reg != e->u.s.info)
			luaK_codeABC(fs, OP_MOVE, reg, e->u.s.info, 0);
		break;
	default:
		return; // void or jump: nothing to load
	}
	e->u.s.info = reg;
	e->k = VNONRELOC;
}

void Discharge2AnyReg(FuncState* fs, expdesc* e)
{
	if (e->k != VNONRELOC) {
		luaK_reserveregs(fs, 1);
		Discharge2Reg(fs, e, fs->freereg - 1);
	}
}

// Brings every path of e to one register. For a < b into register 3, the taken jump reaches
// LOADBOOL 3 1 0, while falling through runs LOADBOOL 3 0 1, which loads false and skips the other
// load.
void Exp2Reg(FuncState* fs, expdesc* e, int reg)
{
	Discharge2Reg(fs, e, reg);
	if (e->k == VJMP)
		luaK_concat(fs, &e->t, e->u.s.info);
	if (HasJumps(e)) {
		int pf = NO_JUMP;
		int pt = NO_JUMP;
		if (NeedValue(fs, e->t) || NeedValue(fs, e->f)) {
			// A value already in reg must bypass both loads; after a comparison, falling through
			// is the false case and has to enter them.
			const int fj = (e->k == VJMP) ? NO_JUMP : luaK_jump(fs);
			pf = CodeLabel(fs, reg, 0, 1);
			pt = CodeLabel(fs, reg, 1, 0);
			luaK_patchtohere(fs, fj);
		}
		const int final = luaK_getlabel(fs);
		PatchListAux(fs, e->f, final, reg, pf);
		PatchListAux(fs, e->t, final, reg, pt);
	}
	e->f = e->t = NO_JUMP;
	e->u.s.info = reg;
	e->k = VNONRELOC;
}

// Flips the expected outcome in A. The control must be a comparison, because OP_TEST and
// OP_TESTSET keep their condition in C.
void InvertJump(FuncState* fs, expdesc* e)
{
	Instruction* pc = GetJumpControl(fs, e->u.s.info);
	SETARG_A(*pc, !(GETARG_A(*pc)));
}

// The jump is taken when the truth of e equals cond. NO_REG holds the place of the target until
// PatchTestReg knows it.
int JumpOnCond(FuncState* fs, expdesc* e, int cond)
{
	if (e->k == VRELOCABLE) {
		const Instruction ie = getcode(fs, e);
		if (GET_OPCODE(ie) == OP_NOT) {
			// Stepping back relies on the OP_NOT being the last instruction emitted.
			fs->pc--; // test the operand of the NOT with the inverted sense instead
			return CondJump(fs, OP_TEST, GETARG_B(ie), 0, !cond);
		}
	}
	Discharge2AnyReg(fs, e);
	FreeExp(fs, e);
	return CondJump(fs, OP_TESTSET, NO_REG, e->u.s.info, cond);
}

// Falls through when e is false and jumps when it is true, as the left side of an "or" needs.
// Earlier false exits land here, where the right side starts.
void GoIfFalse(FuncState* fs, expdesc* e)
{
	int pc;
	luaK_dischargevars(fs, e);
	switch (e->k) {
	case VNIL:
	case VFALSE:
		pc = NO_JUMP;
		break;
	case VJMP:
		pc = e->u.s.info;
		break;
	default:
		pc = JumpOnCond(fs, e, 1);
		break;
	}
	luaK_concat(fs, &e->t, pc);
	luaK_patchtohere(fs, e->f);
	e->f = NO_JUMP;
}

void CodeNot(FuncState* fs, expdesc* e)
{
	luaK_dischargevars(fs, e);
	switch (e->k) {
	case VNIL:
	case VFALSE:
		e->k = VTRUE;
		break;
	case VK:
	case VKNUM:
	case VTRUE:
		e->k = VFALSE;
		break;
	case VJMP:
		InvertJump(fs, e);
		break;
	case VRELOCABLE:
	case VNONRELOC:
		Discharge2AnyReg(fs, e);
		FreeExp(fs, e);
		e->u.s.info = luaK_codeABC(fs, OP_NOT, 0, e->u.s.info, 0);
		e->k = VRELOCABLE;
		break;
	default:
		break;
	}
	// Negation exchanges the exits, and the jumps must stop carrying the operand's value because
	// the result is a boolean.
	std::swap(e->f, e->t);
	RemoveValues(fs, e->f);
	RemoveValues(fs, e->t);
}

/// Folds arithmetic on two literals exactly as the VM would compute it.
bool ConstFolding(OpCode op, expdesc* e1, const expdesc* e2)
{
	// Literals with pending jumps are refused. On success e1 holds the result and no code is
	// emitted: 2 + 3 leaves 5 in e1.
	if (!IsNumeral(e1) || !IsNumeral(e2))
		return false;
	const lua_Number v1 = e1->u.nval;
	const lua_Number v2 = e2->u.nval;
	lua_Number r;
	switch (op) {
	case OP_ADD:
		r = luai_numadd(v1, v2);
		break;
	case OP_SUB:
		r = luai_numsub(v1, v2);
		break;
	case OP_MUL:
		r = luai_nummul(v1, v2);
		break;
	case OP_DIV:
		if (v2 == 0)
			return false; // left to run time, which gives an infinity or NaN
		r = luai_numdiv(v1, v2);
		break;
	case OP_MOD:
		if (v2 == 0)
			return false;
		// The quotient is floored, not truncated: -5 % 3 floors to -2, and -5 - (-6) gives 1.
		r = luai_nummod(v1, v2);
		break;
	case OP_POW:
		r = luai_numpow(v1, v2);
		break;
	case OP_UNM:
		r = luai_numunm(v1);
		break;
	default:
		return false;
	}
	if (luai_numisnan(r)) // NaN cannot be a constant-table key
		return false;
	e1->u.nval = r;
	return true;
}

void CodeArith(FuncState* fs, OpCode op, expdesc* e1, expdesc* e2)
{
	if (ConstFolding(op, e1, e2))
		return;
	const int o2 = (op != OP_UNM && op != OP_LEN) ? luaK_exp2RK(fs, e2) : 0;
	// luaK_infix holds a literal back for folding, so e1 may get its register only now, above that
	// of e2; the comparison below then frees the higher one first.
	const int o1 = luaK_exp2RK(fs, e1);
	if (o1 > o2) {
		FreeExp(fs, e1);
		FreeExp(fs, e2);
	} else {
		FreeExp(fs, e2);
		FreeExp(fs, e1);
	}
	e1->u.s.info = luaK_codeABC(fs, op, 0, o1, o2);
	e1->k = VRELOCABLE;
}

// Yields a VJMP taken when the comparison holds. a > b arrives as OP_LT with cond 0 and becomes b
// < a with cond 1; a ~= b stays OP_EQ with cond 0.
void CodeComp(FuncState* fs, OpCode op, int cond, expdesc* e1, expdesc* e2)
{
	int o1 = luaK_exp2RK(fs, e1);
	int o2 = luaK_exp2RK(fs, e2);
	FreeExp(fs, e2);
	FreeExp(fs, e1);
	if (cond == 0 && op != OP_EQ) {
		// a > b is b < a, a >= b is b <= a
		std::swap(o1, o2);
		cond = 1;
	}
	e1->u.s.info = CondJump(fs, op, cond, o1, o2);
	e1->k = VJMP;
}
} // namespace

// Widens a preceding OP_LOADNIL where the ranges touch or overlap: after one clearing 2 to 3, from
// 4 with n 2 just raises its B to 5.
void luaK_nil(FuncState* fs, int from, int n)
{
	if (fs->pc > fs->lasttarget) { // no jump lands here, so the previous instruction always runs first
		if (fs->pc == 0) {
			if (from >= fs->nactvar)
				return; // registers of a fresh frame are nil already
		} else {
			Instruction* previous = &fs->f->code[fs->pc - 1];
			if (GET_OPCODE(*previous) == OP_LOADNIL) {
				const int pfrom = GETARG_A(*previous);
				const int pto = GETARG_B(*previous);
				if (pfrom <= from && from <= pto + 1) {
					if (from + n - 1 > pto)
						SETARG_B(*previous, from + n - 1);
					return;
				}
			}
		}
	}
	luaK_codeABC(fs, OP_LOADNIL, from, from + n - 1, 0);
}

// Jumps waiting for this position join the new jump's list and so go straight to its target. jpc
// is emptied first, or luaK_code would aim them at the new instruction.
int luaK_jump(FuncState* fs)
{
	const int jpc = fs->jpc;
	fs->jpc = NO_JUMP;
	int j = luaK_codeAsBx(fs, OP_JMP, 0, NO_JUMP);
	luaK_concat(fs, &j, jpc);
	return j;
}

void luaK_ret(FuncState* fs, int first, int nret)
{
	luaK_codeABC(fs, OP_RETURN, first, nret + 1, 0);
}

// Recording the position stops luaK_nil from merging into an earlier instruction that a jump to
// here would bypass.
int luaK_getlabel(FuncState* fs)
{
	fs->lasttarget = fs->pc;
	return fs->pc;
}

void luaK_patchlist(FuncState* fs, int list, int target)
{
	if (target == fs->pc)
		luaK_patchtohere(fs, list);
	else
		PatchListAux(fs, list, target, NO_REG, target);
}

void luaK_patchtohere(FuncState* fs, int list)
{
	luaK_getlabel(fs);
	luaK_concat(fs, &fs->jpc, list);
}

// Walks l1 to its last jump and links that to l2. The lists must not share jumps, or the chain
// would loop.
void luaK_concat(FuncState* fs, int* l1, int l2)
{
	if (l2 == NO_JUMP)
		return;
	if (*l1 == NO_JUMP) {
		*l1 = l2;
		return;
	}
	int list = *l1;
	int next;
	while ((next = GetJump(fs, list)) != NO_JUMP)
		list = next;
	FixJump(fs, list, l2);
}

// maxstacksize only grows here, and refusing 250 and above keeps the value within the byte it is
// cast to.
void luaK_checkstack(FuncState* fs, int n)
{
	const int newstack = fs->freereg + n;
	if (newstack > fs->f->maxstacksize) {
		if (newstack >= MAXSTACK)
			luaX_syntaxerror(fs->ls, "function or expression too complex");
		fs->f->maxstacksize = cast_byte(newstack);
	}
}

void luaK_reserveregs(FuncState* fs, int n)
{
	luaK_checkstack(fs, n);
	fs->freereg += n;
}

int luaK_stringK(FuncState* fs, TString* s)
{
	TValue o;
	setsvalue(fs->L, &o, s);
	return AddK(fs, &o, &o);
}

int luaK_numberK(FuncState* fs, lua_Number r)
{
	TValue o;
	setnvalue(&o, r);
	return AddK(fs, &o, &o);
}

// Counts are stored plus one: one result gives 2, LUA_MULTRET gives 0. A vararg has no register
// yet, so it takes the next free one.
void luaK_setreturns(FuncState* fs, expdesc* e, int nresults)
{
	if (e->k == VCALL) {
		SETARG_C(getcode(fs, e), nresults + 1);
	} else if (e->k == VVARARG) {
		SETARG_B(getcode(fs, e), nresults + 1);
		SETARG_A(getcode(fs, e), fs->freereg);
		luaK_reserveregs(fs, 1);
	}
}

// A call's first result lands in its A register, so its place is fixed; a vararg with B = 2 yields
// one value and can still go anywhere.
void luaK_setoneret(FuncState* fs, expdesc* e)
{
	if (e->k == VCALL) {
		e->k = VNONRELOC;
		e->u.s.info = GETARG_A(getcode(fs, e));
	} else if (e->k == VVARARG) {
		SETARG_B(getcode(fs, e), 2);
		e->k = VRELOCABLE;
	}
}

void luaK_dischargevars(FuncState* fs, expdesc* e)
{
	switch (e->k) {
	case VLOCAL:
		e->k = VNONRELOC;
		break;
	case VUPVAL:
		e->u.s.info = luaK_codeABC(fs, OP_GETUPVAL, 0, e->u.s.info, 0);
		e->k = VRELOCABLE;
		break;
	case VGLOBAL:
		e->u.s.info = luaK_codeABx(fs, OP_GETGLOBAL, 0, static_cast<unsigned int>(e->u.s.info));
		e->k = VRELOCABLE;
		break;
	case VINDEXED:
		// The key and table registers are released before the load, so its result can reuse one of
		// them.
		FreeReg(fs, e->u.s.aux);
		FreeReg(fs, e->u.s.info);
		e->u.s.info = luaK_codeABC(fs, OP_GETTABLE, 0, e->u.s.info, e->u.s.aux);
		e->k = VRELOCABLE;
		break;
	case VVARARG:
	case VCALL:
		luaK_setoneret(fs, e);
		break;
	default:
		break;
	}
}

// Freeing before reserving keeps a topmost temporary in place: with e in 4 and freereg 5, the
// target is 4 again and no move is needed.
void luaK_exp2nextreg(FuncState* fs, expdesc* e)
{
	luaK_dischargevars(fs, e);
	FreeExp(fs, e);
	luaK_reserveregs(fs, 1);
	Exp2Reg(fs, e, fs->freereg - 1);
}

int luaK_exp2anyreg(FuncState* fs, expdesc* e)
{
	luaK_dischargevars(fs, e);
	if (e->k == VNONRELOC) {
		if (!HasJumps(e))
			return e->u.s.info;
		// Resolving the jumps writes to the register, which must not alter an active local, so a
		// local is copied to a new one.
		if (e->u.s.info >= fs->nactvar) {
			Exp2Reg(fs, e, e->u.s.info);
			return e->u.s.info;
		}
	}
	luaK_exp2nextreg(fs, e);
	return e->u.s.info;
}

void luaK_exp2val(FuncState* fs, expdesc* e)
{
	if (HasJumps(e))
		luaK_exp2anyreg(fs, e);
	else
		luaK_dischargevars(fs, e);
}

// Returns a register or a constant index flagged by RKASK. Constants beyond MAXINDEXRK do not fit
// the operand and are loaded into a register.
int luaK_exp2RK(FuncState* fs, expdesc* e)
{
	luaK_exp2val(fs, e);
	switch (e->k) {
	case VKNUM:
	case VTRUE:
	case VFALSE:
	case VNIL:
		if (fs->nk <= MAXINDEXRK) {
			e->u.s.info = (e->k == VNIL)    ? NilK(fs)
			              : (e->k == VKNUM) ? luaK_numberK(fs, e->u.nval)
			                                : BoolK(fs, (e->k == VTRUE));
			e->k = VK;
			return RKASK(e->u.s.info);
		}
		break;
	case VK:
		if (e->u.s.info <= MAXINDEXRK)
			return RKASK(e->u.s.info);
		break;
	default:
		break;
	}
	return luaK_exp2anyreg(fs, e);
}

void luaK_storevar(FuncState* fs, expdesc* var, expdesc* ex)
{
	switch (var->k) {
	case VLOCAL:
		FreeExp(fs, ex);
		// The value is built directly in the local's register, so ex gives up its temporary
		// beforehand.
		Exp2Reg(fs, ex, var->u.s.info);
		return;
	case VUPVAL: {
		const int e = luaK_exp2anyreg(fs, ex);
		luaK_codeABC(fs, OP_SETUPVAL, e, var->u.s.info, 0);
		break;
	}
	case VGLOBAL: {
		const int e = luaK_exp2anyreg(fs, ex);
		luaK_codeABx(fs, OP_SETGLOBAL, e, static_cast<unsigned int>(var->u.s.info));
		break;
	}
	case VINDEXED: {
		const int e = luaK_exp2RK(fs, ex);
		luaK_codeABC(fs, OP_SETTABLE, var->u.s.info, var->u.s.aux, e);
		break;
	}
	default:
		break;
	}
	FreeExp(fs, ex);
}

// OP_SELF puts the method in func and the object in func + 1. An object in temporary 4 is freed
// first, so the pair takes 4 and 5.
void luaK_self(FuncState* fs, expdesc* e, expdesc* key)
{
	luaK_exp2anyreg(fs, e);
	FreeExp(fs, e);
	const int func = fs->freereg;
	luaK_reserveregs(fs, 2);
	luaK_codeABC(fs, OP_SELF, func, e->u.s.info, luaK_exp2RK(fs, key));
	FreeExp(fs, key);
	e->u.s.info = func;
	e->k = VNONRELOC;
}

// Counterpart of GoIfFalse: false exits collect in e->f, and a comparison is inverted because it
// would otherwise jump when true.
void luaK_goiftrue(FuncState* fs, expdesc* e)
{
	int pc;
	luaK_dischargevars(fs, e);
	switch (e->k) {
	case VK:
	case VKNUM:
	case VTRUE:
		pc = NO_JUMP;
		break; // always true: fall through
	case VJMP:
		InvertJump(fs, e);
		pc = e->u.s.info;
		break;
	default:
		pc = JumpOnCond(fs, e, 0);
		break;
	}
	luaK_concat(fs, &e->f, pc);
	luaK_patchtohere(fs, e->t);
	e->t = NO_JUMP;
}

// Emits no access yet: luaK_dischargevars later reads the element or luaK_storevar writes it. t
// must already be in a register.
void luaK_indexed(FuncState* fs, expdesc* t, expdesc* k)
{
	t->u.s.aux = luaK_exp2RK(fs, k);
	t->k = VINDEXED;
}

// The zero in e2 only satisfies the two-literal check of ConstFolding; unary minus does not use
// its value.
void luaK_prefix(FuncState* fs, UnOpr op, expdesc* e)
{
	expdesc e2;
	e2.t = e2.f = NO_JUMP;
	e2.k = VKNUM;
	e2.u.nval = 0;
	switch (op) {
	case OPR_MINUS:
		if (!IsNumeral(e))
			luaK_exp2anyreg(fs, e);
		CodeArith(fs, OP_UNM, e, &e2);
		break;
	case OPR_NOT:
		CodeNot(fs, e);
		break;
	case OPR_LEN:
		luaK_exp2anyreg(fs, e);
		CodeArith(fs, OP_LEN, e, &e2);
		break;
	default:
		break;
	}
}

// Runs between the operands, so that the left value is placed or its jump emitted before any code
// of the right one.
void luaK_infix(FuncState* fs, BinOpr op, expdesc* v)
{
	switch (op) {
	case OPR_AND:
		luaK_goiftrue(fs, v);
		break;
	case OPR_OR:
		GoIfFalse(fs, v);
		break;
	case OPR_CONCAT:
		luaK_exp2nextreg(fs, v);
		break; // operands must sit in consecutive registers
	case OPR_ADD:
	case OPR_SUB:
	case OPR_MUL:
	case OPR_DIV:
	case OPR_MOD:
	case OPR_POW:
		if (!IsNumeral(v)) // keep literals for folding
			luaK_exp2RK(fs, v);
		break;
	default:
		luaK_exp2RK(fs, v);
		break;
	}
}

void luaK_posfix(FuncState* fs, BinOpr op, expdesc* e1, expdesc* e2)
{
	switch (op) {
	case OPR_AND:
		luaK_dischargevars(fs, e2);
		// luaK_infix has closed the true exits of e1; its false exits join those of e2, which then
		// stands for the whole expression.
		luaK_concat(fs, &e2->f, e1->f);
		*e1 = *e2;
		break;
	case OPR_OR:
		luaK_dischargevars(fs, e2);
		luaK_concat(fs, &e2->t, e1->t);
		*e1 = *e2;
		break;
	case OPR_CONCAT:
		luaK_exp2val(fs, e2);
		// Concatenation groups to the right: with operands in 3, 4 and 5, the inner CONCAT covers
		// 4 to 5, and lowering B to 3 joins all three at once.
		if (e2->k == VRELOCABLE && GET_OPCODE(getcode(fs, e2)) == OP_CONCAT) {
			FreeExp(fs, e1); // extend the right-hand CONCAT down to this operand
			SETARG_B(getcode(fs, e2), e1->u.s.info);
			e1->k = VRELOCABLE;
			e1->u.s.info = e2->u.s.info;
		} else {
			luaK_exp2nextreg(fs, e2);
			CodeArith(fs, OP_CONCAT, e1, e2);
		}
		break;
	case OPR_ADD:
		CodeArith(fs, OP_ADD, e1, e2);
		break;
	case OPR_SUB:
		CodeArith(fs, OP_SUB, e1, e2);
		break;
	case OPR_MUL:
		CodeArith(fs, OP_MUL, e1, e2);
		break;
	case OPR_DIV:
		CodeArith(fs, OP_DIV, e1, e2);
		break;
	case OPR_MOD:
		CodeArith(fs, OP_MOD, e1, e2);
		break;
	case OPR_POW:
		CodeArith(fs, OP_POW, e1, e2);
		break;
	case OPR_EQ:
		CodeComp(fs, OP_EQ, 1, e1, e2);
		break;
	case OPR_NE:
		CodeComp(fs, OP_EQ, 0, e1, e2);
		break;
	case OPR_LT:
		CodeComp(fs, OP_LT, 1, e1, e2);
		break;
	case OPR_LE:
		CodeComp(fs, OP_LE, 1, e1, e2);
		break;
	case OPR_GT:
		CodeComp(fs, OP_LT, 0, e1, e2);
		break;
	case OPR_GE:
		CodeComp(fs, OP_LE, 0, e1, e2);
		break;
	default:
		break;
	}
}

void luaK_fixline(FuncState* fs, int line)
{
	fs->f->lineinfo[fs->pc - 1] = line;
}

// Pending jumps are resolved while pc is still the new instruction's index. lineinfo grows in step
// with code, one line per instruction.
int luaK_code(FuncState* fs, Instruction i, int line)
{
	Proto* f = fs->f;
	DischargeJpc(fs); // pending jumps to "here" now land on this instruction
	luaM_growvector(fs->L, f->code, fs->pc, f->sizecode, Instruction, MAX_INT, "code size overflow");
	f->code[fs->pc] = i;
	luaM_growvector(fs->L, f->lineinfo, fs->pc, f->sizelineinfo, int, MAX_INT, "code size overflow");
	f->lineinfo[fs->pc] = line;
	return fs->pc++;
}

int luaK_codeABC(FuncState* fs, OpCode o, int a, int b, int c)
{
	return luaK_code(fs, CREATE_ABC(o, a, b, c), fs->ls->lastline);
}

int luaK_codeABx(FuncState* fs, OpCode o, int a, unsigned int bc)
{
	return luaK_code(fs, CREATE_ABx(o, a, bc), fs->ls->lastline);
}

// c numbers the batch from 1: LFIELDS_PER_FLUSH elements give 1, one more gives 2. A b of 0 stores
// everything up to the stack top.
void luaK_setlist(FuncState* fs, int base, int nelems, int tostore)
{
	const int c = (nelems - 1) / LFIELDS_PER_FLUSH + 1;
	const int b = (tostore == LUA_MULTRET) ? 0 : tostore;
	if (c <= MAXARG_C) {
		luaK_codeABC(fs, OP_SETLIST, base, b, c);
	} else {
		// C = 0 announces that the batch number follows as a raw word in the code array.
		luaK_codeABC(fs, OP_SETLIST, base, b, 0);
		luaK_code(fs, cast(Instruction, c), fs->ls->lastline);
	}
	// The items are consumed; of these registers only the table at base stays reserved.
	fs->freereg = base + 1;
}
