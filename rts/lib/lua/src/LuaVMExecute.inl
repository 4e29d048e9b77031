// The interpreter loop, included by LuaVM.cpp so it sees that file's helpers.

// Operands as byte offsets, each taken from the instruction word with one shift and one
// mask. Constants are counted from `KBASE`, MAXINDEXRK + 1 slots before the first, so that
// the offset of an RK operand with its constant bit set lands on its constant: whether it
// is a register or a constant is then a select of the origin, not a jump.
static_assert(sizeof(TValue) == 16 && POS_A >= 4 && POS_B >= 4 && POS_C >= 4, "operand offsets are indexes * 16");
#define SLOTAT(origin, offset) reinterpret_cast<TValue*>(static_cast<uintptr_t>(origin) + (offset))
#define OFFA(i) (((i) >> (POS_A - 4)) & (static_cast<Instruction>(MAXARG_A) << 4))
#define OFFB(i) (((i) >> (POS_B - 4)) & (static_cast<Instruction>(MAXARG_B) << 4))
#define OFFC(i) (((i) >> (POS_C - 4)) & (static_cast<Instruction>(MAXARG_C) << 4))
#define RA(i) SLOTAT(reinterpret_cast<uintptr_t>(base), OFFA(i))
#define RB(i) SLOTAT(reinterpret_cast<uintptr_t>(base), OFFB(i))
#define RC(i) SLOTAT(reinterpret_cast<uintptr_t>(base), OFFC(i))
#define KBIAS(kp) (reinterpret_cast<uintptr_t>(kp) - (MAXINDEXRK + 1) * sizeof(TValue))
// the running frame's constants, from its record
#define KBASE KBIAS(ci->k)
#define RKB(i) SLOTAT(ISK(GETARG_B(i)) ? KBASE : reinterpret_cast<uintptr_t>(base), OFFB(i))
#define RKC(i) SLOTAT(ISK(GETARG_C(i)) ? KBASE : reinterpret_cast<uintptr_t>(base), OFFC(i))
#define KBx(i) SLOTAT(reinterpret_cast<uintptr_t>(ci->k), static_cast<uintptr_t>(GETARG_Bx(i)) * sizeof(TValue))

// a jump taken is a point where another thread could be let in; a jump back closes a loop,
// whose length in instructions the step budget pays for each round
#define dojump(L, pc, i)                                                                                               \
	{                                                                                                                  \
		const int jump_ = (i);                                                                                         \
		(pc) += jump_;                                                                                                 \
		if (jump_ < 0)                                                                                                 \
			chargeloop(L, pc, jump_);                                                                                  \
		LuaMutexYield(L);                                                                                              \
	}
// the budget's handler sees the loop's position; it raises or returns with a new budget
#define chargeloop(L, pc, jump)                                                                                        \
	{                                                                                                                  \
		global_State* g_ = G(L);                                                                                       \
		g_->stepsleft += (jump);                                                                                       \
		if (g_->stepsleft < 0) [[unlikely]] {                                                                          \
			L->savedpc = (pc) - (jump); /* reported at the jump, the end of the loop */                                \
			luaE_stepsout(L);                                                                                          \
			base = L->base;                                                                                            \
		}                                                                                                              \
	}

#if defined(__GNUC__) || defined(__clang__)
#define LUA_VM_THREADED 1
#else
#define LUA_VM_THREADED 0
#endif

// The last number stored into a register is also kept in a machine register, with the
// register's address: an operation that reads it again (most often the very next one)
// takes it from there instead of waiting for the store to come back from memory, which
// is what a chain of arithmetic costs most. The memory copy is always written too. Code
// that writes registers by other means, or runs anything outside the loop, forgets the
// kept number (vmnext); only the operations that keep it exact go on with vmnextkeep.
// A second pair keeps the index of the innermost numeric for loop between its steps:
// nothing but FORPREP and FORLOOP writes that register while the loop runs, so only
// leaving the loop (a call, a return, code outside the loop) forgets it.
#if defined(__GNUC__) && defined(__SSE2__)
// the read stays behind the test of the address: a conditional move would wait for it
#define loadnum(o) ([](const TValue* v) {                                                                             \
	lua_Number n;                                                                                                      \
	asm("movss %1, %0" : "=x"(n) : "m"(v->value.n));                                                                 \
	return n;                                                                                                          \
}(o))
#else
#define loadnum(o) nvalue(o)
#endif
#define numof(o) (((o) == keptAt) ? kept : loadnum(o))
#define keepnum(o, n) (keptAt = (o), kept = (n))
// With no address kept, a kept number is never read. Clearing it would cost an
// instruction on every opcode that forgets; leaving it as it is would keep it alive, and
// saved around every call out, for nothing. An empty statement that claims to write it
// tells the compiler it is dead.
#if defined(__GNUC__) && defined(__SSE2__)
#define dropnum(n) asm("" : "=x"(n))
#else
#define dropnum(n) ((n) = 0)
#endif
#define forgetnum()                                                                                                    \
	do {                                                                                                               \
		keptAt = nullptr;                                                                                              \
		dropnum(kept);                                                                                                 \
	} while (0)
#define forgetall()                                                                                                    \
	do {                                                                                                               \
		forgetnum();                                                                                                   \
		loopAt = nullptr;                                                                                              \
		dropnum(loopIndex);                                                                                            \
	} while (0)

#if LUA_VM_THREADED
// Each opcode's code ends in its own fetch and indirect jump, which predicts far better
// than the single jump of a switch. The fetch is one short block with no branch, so the
// compiler copies it into every opcode instead of sharing it; line and count hooks are
// served by swapping in a table whose every entry leads to the hook code first. Code
// that runs anything outside the loop (a call, a tag method, the collector) may have
// changed the hooks, so the table is chosen again after it.
#define vmcase(op) L_##op:
#define vmnextkeep                                                                                                     \
	{                                                                                                                  \
		i = *pc++;                                                                                                     \
		goto* disp[static_cast<lu_byte>(i)];                                                                           \
	}
#define vmnext                                                                                                         \
	{                                                                                                                  \
		forgetnum();                                                                                                   \
		vmnextkeep;                                                                                                    \
	}
#define vmrefresh() (disp = (L->hookmask & (LUA_MASKLINE | LUA_MASKCOUNT)) ? hookDispatch : opDispatch)
#else
#define vmcase(op) case op:
#define vmnextkeep continue
#define vmnext                                                                                                         \
	{                                                                                                                  \
		forgetnum();                                                                                                   \
		continue;                                                                                                      \
	}
#define vmrefresh() ((void)0)
#endif

// operations that may call back into Lua or raise save the pc, and reload base afterwards
#define Protect(x)                                                                                                     \
	{                                                                                                                  \
		L->savedpc = pc;                                                                                               \
		{                                                                                                              \
			x;                                                                                                         \
		};                                                                                                             \
		base = L->base;                                                                                                \
		ci = L->ci; /* a call out may have moved the frame records */                                                  \
		vmrefresh();                                                                                                   \
		forgetall();                                                                                                   \
	}

// The numbers of the RK operands B and C as nb and nc, for `body` (which leaves the
// instruction), when both are numbers; otherwise nothing. Which of the two are constants is
// a branch on the instruction's bits, not a select of the origin: each of the three kinds
// the code generator emits then reads its operands straight from where they are, and only a
// register can hold the kept number. Two constants (a string constant's conversion, never
// folded) are left to the caller's slow path.
#define withnumbers(body)                                                                                              \
	if (!ISK(GETARG_C(i))) {                                                                                           \
		const TValue* rc_ = RC(i);                                                                                     \
		if (!ISK(GETARG_B(i))) {                                                                                       \
			const TValue* rb_ = RB(i);                                                                                 \
			if (ttisnumber(rb_) && ttisnumber(rc_)) {                                                                  \
				const lua_Number nb = numof(rb_);                                                                      \
				const lua_Number nc = numof(rc_);                                                                      \
				body                                                                                                   \
			}                                                                                                          \
		} else {                                                                                                       \
			const TValue* kb_ = SLOTAT(KBASE, OFFB(i));                                                                \
			if (ttisnumber(kb_) && ttisnumber(rc_)) {                                                                  \
				const lua_Number nb = nvalue(kb_);                                                                     \
				const lua_Number nc = numof(rc_);                                                                      \
				body                                                                                                   \
			}                                                                                                          \
		}                                                                                                              \
	} else if (!ISK(GETARG_B(i))) {                                                                                    \
		const TValue* rb_ = RB(i);                                                                                     \
		const TValue* kc_ = SLOTAT(KBASE, OFFC(i));                                                                    \
		if (ttisnumber(rb_) && ttisnumber(kc_)) {                                                                      \
			const lua_Number nb = numof(rb_);                                                                          \
			const lua_Number nc = nvalue(kc_);                                                                         \
			body                                                                                                       \
		}                                                                                                              \
	}

#define arith_op(op, tm)                                                                                               \
	{                                                                                                                  \
		StkId ra = RA(i);                                                                                              \
		withnumbers({                                                                                                  \
			const lua_Number res = op(nb, nc);                                                                         \
			setnvalue(ra, res);                                                                                        \
			keepnum(ra, res);                                                                                          \
			vmnextkeep;                                                                                                \
		})                                                                                                             \
		Protect(Arith(L, ra, RKB(i), RKC(i), tm));                                                                     \
		vmnext;                                                                                                        \
	}

// a conditional jump: the instruction after a test is the JMP to take
#define condjump(cond)                                                                                                 \
	{                                                                                                                  \
		if (cond)                                                                                                      \
			dojump(L, pc, GETARG_sBx(*pc));                                                                            \
		pc++;                                                                                                          \
	}

// A number comparison's jump, taken when the result is what A asks for (any A but 0 asks
// for true): a branch on A, which each comparison keeps, costs less than comparing the two.
#define numcondjump(res) condjump((GETARG_A(i) != 0) ? (res) : !(res))

// the upvalues still open at or above a level need closing; most returns have none
#define needsclose(L, level) ((L)->openupval != nullptr && ngcotouv((L)->openupval)->v >= (level))

namespace {
void ExecuteInPlace(lua_State* L, StkId func, int nresults, SInPlaceRun::EKind kind);

/// luaV_execute's run. A plain run hands itself over to a run `inPlace` at its first resume
/// that may be made in place; that run keeps the coroutines it resumed in `inplace`, and a
/// raise that leaves it with some still running ends the innermost (inplace.died) in the next
/// call. Only runs that resume in place catch what unwinds through them.
template <bool inPlace>
[[gnu::aligned(64)]] void Execute(lua_State* L, SInPlaceRun* inplace)
{
	StkId base;
	const Instruction* pc;
	Instruction i;
	// L->ci, kept at hand: its record holds the running closure and constants, so that a call
	// or a return keeps nothing else
	CallInfo* ci;
	const TValue* keptAt;
	lua_Number kept;
	const TValue* loopAt;
	lua_Number loopIndex;
#if LUA_VM_THREADED
	// every 6-bit opcode value has an entry; the ones no instruction uses do nothing
	static_assert(NUM_OPCODES == 38, "the dispatch table lists every opcode in order");
#define LUA_VM_OPS(X)                                                                                                  \
	X(OP_MOVE)                                                                                                         \
	X(OP_LOADK) X(OP_LOADBOOL) X(OP_LOADNIL) X(OP_GETUPVAL) X(OP_GETGLOBAL) X(OP_GETTABLE) X(OP_SETGLOBAL)             \
	    X(OP_SETUPVAL) X(OP_SETTABLE) X(OP_NEWTABLE) X(OP_SELF) X(OP_ADD) X(OP_SUB) X(OP_MUL) X(OP_DIV) X(OP_MOD)     \
	        X(OP_POW) X(OP_UNM) X(OP_NOT) X(OP_LEN) X(OP_CONCAT) X(OP_JMP) X(OP_EQ) X(OP_LT) X(OP_LE) X(OP_TEST)       \
	            X(OP_TESTSET) X(OP_CALL) X(OP_TAILCALL) X(OP_RETURN) X(OP_FORLOOP) X(OP_FORPREP) X(OP_TFORLOOP)        \
	                X(OP_SETLIST) X(OP_CLOSE) X(OP_CLOSURE) X(OP_VARARG)
#define LUA_VM_LABEL(op) &&L_##op,
#define LUA_VM_UNUSED4 &&L_OP_INVALID, &&L_OP_INVALID, &&L_OP_INVALID, &&L_OP_INVALID,
#define LUA_VM_HOOK4 &&L_HOOK, &&L_HOOK, &&L_HOOK, &&L_HOOK,
#define LUA_VM_HOOK16 LUA_VM_HOOK4 LUA_VM_HOOK4 LUA_VM_HOOK4 LUA_VM_HOOK4
	// indexed by the instruction's low byte, the opcode and two bits of A, which one byte
	// load takes out: each opcode's row is there four times
#define LUA_VM_ROW                                                                                                     \
	LUA_VM_OPS(LUA_VM_LABEL) &&L_ADDNUM, &&L_SUBNUM, &&L_MULNUM, &&L_DIVNUM, &&L_EQNUM, &&L_LTNUM, &&L_LENUM,           \
	    &&L_OP_INVALID, LUA_VM_UNUSED4 LUA_VM_UNUSED4 LUA_VM_UNUSED4 LUA_VM_UNUSED4 &&L_OP_INVALID, &&L_OP_INVALID,
	static_assert(SIZE_OP == 6 && POS_OP == 0, "the low byte holds the opcode and two more bits");
	static_assert(OP_ADDNUM == 38 && NUM_CODEDOPS == 45, "the number-constant forms follow the opcodes");
	static const void* const opDispatch[256] = {LUA_VM_ROW LUA_VM_ROW LUA_VM_ROW LUA_VM_ROW};
#define LUA_VM_HOOK64 LUA_VM_HOOK16 LUA_VM_HOOK16 LUA_VM_HOOK16 LUA_VM_HOOK16
	static const void* const hookDispatch[256] = {LUA_VM_HOOK64 LUA_VM_HOOK64 LUA_VM_HOOK64 LUA_VM_HOOK64};
#undef LUA_VM_ROW
#undef LUA_VM_HOOK64
#undef LUA_VM_OPS
#undef LUA_VM_LABEL
#undef LUA_VM_UNUSED4
#undef LUA_VM_HOOK4
#undef LUA_VM_HOOK16
	const void* const* disp;
#endif
	SInPlaceRun::EKind resumedKind = SInPlaceRun::Resume;
	if constexpr (inPlace) {
		if (inplace->died) {
			inplace->died = false;
			if (inplace->protectedInnermost()) {
				L = luaD_failprotected(*inplace);
				goto reentry;
			}
			L = luaD_diedinplace(*inplace, resumedKind);
			goto resumed;
		}
		if (inplace->first != nullptr) { // the resume or protected call the plain run handed over
			const StkId func = inplace->first;
			inplace->first = nullptr;
			const SInPlaceRun::EKind kind = inplace->firstKind;
			if (kind == SInPlaceRun::Pcall || kind == SInPlaceRun::Xpcall) {
				const bool made = luaD_pcallinplace(L, func, inplace->firstResults, kind == SInPlaceRun::Xpcall,
				                                    *inplace);
				TARNEL_ASSERT(made);
			} else {
				L = luaD_resumeinplace(L, func, inplace->firstResults, kind, *inplace);
				TARNEL_ASSERT(L != nullptr);
			}
		}
	}
reentry: // a new Lua function, or the caller after a return
	ci = L->ci;
	LUA_VM_CHECK(isLua(ci));
	pc = L->savedpc;
	base = L->base;
	LUA_VM_CHECK(ci->cl == &clvalue(ci->func)->l && ci->k == ci->cl->p->k);
	vmrefresh();
	forgetall();
#if LUA_VM_THREADED
	vmnext;
L_HOOK: {
	// the instruction is fetched; hooks see pc past it, as they always did
	const lu_byte mask = L->hookmask;
	if ((mask & (LUA_MASKLINE | LUA_MASKCOUNT)) && (--L->hookcount == 0 || (mask & LUA_MASKLINE))) {
		TraceExec(L, pc);
		if (L->status == LUA_YIELD) { // a hook yielded
			L->savedpc = pc - 1;
			goto leave;
		}
		base = L->base;
		ci = L->ci; // the hook's calls may have moved the frame records
	}
	vmrefresh();
	forgetall();
	goto* opDispatch[static_cast<lu_byte>(i)];
}
#else
	for (;;) {
		i = *pc++;
		if ((L->hookmask & (LUA_MASKLINE | LUA_MASKCOUNT)) &&
		    (--L->hookcount == 0 || (L->hookmask & LUA_MASKLINE))) {
			TraceExec(L, pc);
			if (L->status == LUA_YIELD) { // a hook yielded
				L->savedpc = pc - 1;
				goto leave;
			}
			base = L->base;
			ci = L->ci; // the hook's calls may have moved the frame records
			forgetall();
		}
		switch (GET_OPCODE(i)) {
		default:
			vmnext;
#endif
#if LUA_VM_THREADED
	L_OP_INVALID:
		vmnext;
#endif
	vmcase(OP_MOVE)
	{
		StkId ra = RA(i);
		StkId rb = RB(i);
		setobjs2s(L, ra, rb);
		if (rb == keptAt) {
			keepnum(ra, kept);
			vmnextkeep;
		}
		vmnext;
	}
	vmcase(OP_LOADK)
	{
		StkId ra = RA(i);
		const TValue* rb = KBx(i);
		setobj2s(L, ra, rb);
		if (ttisnumber(rb)) {
			keepnum(ra, nvalue(rb));
			vmnextkeep;
		}
		vmnext;
	}
	vmcase(OP_LOADBOOL)
	{
		setbvalue(RA(i), GETARG_B(i));
		if (GETARG_C(i))
			pc++;
		vmnext;
	}
	vmcase(OP_LOADNIL)
	{
		StkId ra = RA(i);
		TValue* rb = RB(i);
		do {
			setnilvalue(rb--);
		} while (rb >= ra);
		vmnext;
	}
	vmcase(OP_GETUPVAL)
	{
		StkId ra = RA(i);
		const TValue* v = ci->cl->upvals[GETARG_B(i)]->v;
		setobj2s(L, ra, v);
		if (ttisnumber(v)) {
			keepnum(ra, nvalue(v));
			vmnextkeep;
		}
		vmnext;
	}
	vmcase(OP_GETGLOBAL)
	{
		StkId ra = RA(i);
		TValue* rb = KBx(i);
		const TValue* res = luaH_getstr(ci->cl->env, rawtsvalue(rb));
		if (!ttisnil(res)) {
			setobj2s(L, ra, res);
			if (ttisnumber(res)) {
				keepnum(ra, nvalue(res));
				vmnextkeep;
			}
			vmnext;
		}
		TValue g;
		sethvalue(L, &g, ci->cl->env);
		Protect(luaV_gettable(L, &g, rb, ra));
		vmnext;
	}
	vmcase(OP_GETTABLE)
	{
		StkId ra = RA(i);
		TValue* rb = RB(i);
		TValue* rc = RKC(i);
		if (ttistable(rb)) {
			Table* h = hvalue(rb);
			const TValue* res = ttisnumber(rc) ? luaH_numget(h, rc, numof(rc)) : luaH_fastget(h, rc);
			const TValue* tm;
			if (!ttisnil(res) || (tm = fasttm(L, h->metatable, TM_INDEX)) == nullptr ||
			    (ttistable(tm) && (res = IndexTableChain(L, hvalue(tm), rc)) != nullptr)) {
				setobj2s(L, ra, res);
				if (ttisnumber(res)) {
					keepnum(ra, nvalue(res));
					vmnextkeep;
				}
				vmnext;
			}
		}
		Protect(luaV_gettable(L, rb, rc, ra));
		vmnext;
	}
	vmcase(OP_SETGLOBAL)
	{
		StkId ra = RA(i);
		TValue* rb = KBx(i);
		if (FastSetStr(L, ci->cl->env, rb, ra, pc))
			vmnextkeep; // no register written
		TValue g;
		sethvalue(L, &g, ci->cl->env);
		Protect(luaV_settable(L, &g, rb, ra));
		vmnext;
	}
	vmcase(OP_SETUPVAL)
	{
		StkId ra = RA(i);
		UpVal* uv = ci->cl->upvals[GETARG_B(i)];
		setobj(L, uv->v, ra);
		luaC_barrier(L, uv, ra);
		vmnext;
	}
	vmcase(OP_SETTABLE)
	{
		StkId ra = RA(i);
		TValue* rb = RKB(i);
		TValue* rc = RKC(i);
		if (ttistable(ra)) {
			Table* h = hvalue(ra);
			if (ttisnumber(rb) ? FastSetNum(L, h, rb, numof(rb), rc, pc)
			                   : (ttisstring(rb) && FastSetStr(L, h, rb, rc, pc)))
				vmnextkeep; // no register written
		}
		Protect(luaV_settable(L, ra, rb, rc));
		vmnext;
	}
	vmcase(OP_NEWTABLE)
	{
		const int b = GETARG_B(i);
		const int c = GETARG_C(i);
		sethvalue(L, RA(i), luaH_new(L, luaO_fb2int(b), luaO_fb2int(c)));
		Protect(luaC_checkGC(L));
		vmnext;
	}
	vmcase(OP_SELF)
	{
		StkId ra = RA(i);
		StkId rb = RB(i);
		TValue* rc = RKC(i);
		setobjs2s(L, ra + 1, rb);
		if (ttistable(rb)) {
			Table* h = hvalue(rb);
			const TValue* res = luaH_fastget(h, rc);
			const TValue* tm;
			if (!ttisnil(res) || (tm = fasttm(L, h->metatable, TM_INDEX)) == nullptr ||
			    (ttistable(tm) && (res = IndexTableChain(L, hvalue(tm), rc)) != nullptr)) {
				setobj2s(L, ra, res);
				vmnext;
			}
		}
		Protect(luaV_gettable(L, rb, rc, ra));
		vmnext;
	}

#if LUA_VM_THREADED
	// The number-constant forms: B a register, C a constant that is a number. A register
	// that is no number takes the plain opcode's way, which these operands lead straight to.
	// A plain build runs them as their plain opcodes.
#define arith_num(op, tm)                                                                                              \
	{                                                                                                                  \
		StkId ra = RA(i);                                                                                              \
		const TValue* rb_ = RB(i);                                                                                     \
		const TValue* kc_ = SLOTAT(KBASE, OFFC(i));                                                                    \
		if (ttisnumber(rb_)) [[likely]] {                                                                              \
			const lua_Number res = op(numof(rb_), nvalue(kc_));                                                        \
			setnvalue(ra, res);                                                                                        \
			keepnum(ra, res);                                                                                          \
			vmnextkeep;                                                                                                \
		}                                                                                                              \
		Protect(Arith(L, ra, rb_, kc_, tm));                                                                           \
		vmnext;                                                                                                        \
	}
	L_ADDNUM: arith_num(luai_numadd, TM_ADD)
	L_SUBNUM: arith_num(luai_numsub, TM_SUB)
	L_MULNUM: arith_num(luai_nummul, TM_MUL)
	L_DIVNUM: arith_num(luai_numdiv, TM_DIV)
	L_EQNUM:
	{
		const TValue* rb_ = RB(i);
		if (ttisnumber(rb_)) {
			numcondjump(luai_numeq(numof(rb_), nvalue(SLOTAT(KBASE, OFFC(i)))));
			vmnextkeep;
		}
		condjump(GETARG_A(i) == 0);
		vmnextkeep;
	}
	L_LTNUM:
	{
		const TValue* rb_ = RB(i);
		const TValue* kc_ = SLOTAT(KBASE, OFFC(i));
		if (ttisnumber(rb_)) {
			numcondjump(luai_numlt(numof(rb_), nvalue(kc_)));
			vmnextkeep;
		}
		Protect(condjump(luaV_lessthan(L, rb_, kc_) == GETARG_A(i)));
		vmnext;
	}
	L_LENUM:
	{
		const TValue* rb_ = RB(i);
		const TValue* kc_ = SLOTAT(KBASE, OFFC(i));
		if (ttisnumber(rb_)) {
			numcondjump(luai_numle(numof(rb_), nvalue(kc_)));
			vmnextkeep;
		}
		Protect(condjump(LessEqual(L, rb_, kc_) == GETARG_A(i)));
		vmnext;
	}
#undef arith_num
#endif
	vmcase(OP_ADD)
	{
		arith_op(luai_numadd, TM_ADD);
	}
	vmcase(OP_SUB)
	{
		arith_op(luai_numsub, TM_SUB);
	}
	vmcase(OP_MUL)
	{
		arith_op(luai_nummul, TM_MUL);
	}
	vmcase(OP_DIV)
	{
		arith_op(luai_numdiv, TM_DIV);
	}
	vmcase(OP_MOD)
	{
		arith_op(luai_nummod, TM_MOD);
	}
	vmcase(OP_POW)
	{
		arith_op(luai_numpow, TM_POW);
	}
	vmcase(OP_UNM)
	{
		StkId ra = RA(i);
		TValue* rb = RB(i);
		if (ttisnumber(rb)) {
			const lua_Number res = luai_numunm(numof(rb));
			setnvalue(ra, res);
			keepnum(ra, res);
			vmnextkeep;
		}
		Protect(Arith(L, ra, rb, rb, TM_UNM));
		vmnext;
	}
	vmcase(OP_NOT)
	{
		const int res = l_isfalse(RB(i));
		setbvalue(RA(i), res);
		vmnext;
	}
	vmcase(OP_LEN)
	{
		StkId ra = RA(i);
		const TValue* rb = RB(i);
		if (ttistable(rb)) {
			setnvalue(ra, cast_num(luaH_getn(hvalue(rb))));
		} else if (ttisstring(rb)) {
			setnvalue(ra, cast_num(tsvalue(rb)->len));
		} else {
			Protect(if (!CallBinTM(L, rb, luaO_nilobject, ra, TM_LEN)) luaG_typeerror(L, rb, "get length of"));
		}
		vmnext;
	}
	vmcase(OP_CONCAT)
	{
		const int b = GETARG_B(i);
		const int c = GETARG_C(i);
		Protect(luaV_concat(L, c - b + 1, c); luaC_checkGC(L));
		setobjs2s(L, RA(i), base + b);
		vmnext;
	}
	vmcase(OP_JMP)
	{
		dojump(L, pc, GETARG_sBx(i));
		vmnextkeep;
	}
	vmcase(OP_EQ)
	{
		withnumbers({
			numcondjump(luai_numeq(nb, nc));
			vmnextkeep;
		})
		TValue* rb = RKB(i);
		TValue* rc = RKC(i);
		if (ttype(rb) != ttype(rc)) {
			condjump(GETARG_A(i) == 0);
			vmnextkeep;
		}
		if (ttisstring(rb)) { // interned: the same text is the same string
			condjump((rawtsvalue(rb) == rawtsvalue(rc)) == GETARG_A(i));
			vmnextkeep;
		}
		Protect(condjump(luaV_equalval(L, rb, rc) == GETARG_A(i)));
		vmnext;
	}
	vmcase(OP_LT)
	{
		withnumbers({
			numcondjump(luai_numlt(nb, nc));
			vmnextkeep;
		})
		TValue* rb = RKB(i);
		TValue* rc = RKC(i);
		Protect(condjump(luaV_lessthan(L, rb, rc) == GETARG_A(i)));
		vmnext;
	}
	vmcase(OP_LE)
	{
		withnumbers({
			numcondjump(luai_numle(nb, nc));
			vmnextkeep;
		})
		TValue* rb = RKB(i);
		TValue* rc = RKC(i);
		Protect(condjump(LessEqual(L, rb, rc) == GETARG_A(i)));
		vmnext;
	}
	vmcase(OP_TEST)
	{
		// a branch on C, which each test keeps, instead of comparing it with the value's falsity
		const TValue* ra = RA(i);
		if (GETARG_C(i) == 0) {
			condjump(l_isfalse(ra));
		} else {
			condjump(l_isfalse(ra) != GETARG_C(i));
		}
		vmnextkeep;
	}
	vmcase(OP_TESTSET)
	{
		TValue* rb = RB(i);
		if (l_isfalse(rb) != GETARG_C(i)) {
			setobjs2s(L, RA(i), rb);
			dojump(L, pc, GETARG_sBx(*pc));
		}
		pc++;
		vmnext;
	}
	vmcase(OP_CALL)
	{
		StkId ra = RA(i);
		const int b = GETARG_B(i);
		const int nresults = GETARG_C(i) - 1;
		StkId top = (b != 0) ? ra + b : L->top; // with no count the previous instruction set top
		if (ttisfunction(ra)) {
			if (!clvalue(ra)->c.isC) {
				LClosure* ncl = &clvalue(ra)->l;
				Proto* p = ncl->p;
				if (EnterLuaFrame(L, ci, ra, top, ncl, p, nresults, pc, base)) {
					// the callee's registers are at hand; no need to read them back from its frame
					pc = p->code;
					vmnext;
				}
			} else {
				L->top = top;
				L->savedpc = pc;
				const lua_CFunction f = clvalue(ra)->c.f;
				if (f == LuaCoYield && inPlace && inplace->depth > 0) {
					if (lua_State* resumer = luaD_yieldinplace(L, ra, nresults, *inplace, resumedKind)) {
						L = resumer;
						goto resumed;
					}
				} else if (f == LuaCoResume || f == LuaCoWrapped) {
					const auto kind = (f == LuaCoResume) ? SInPlaceRun::Resume : SInPlaceRun::Wrap;
					if constexpr (inPlace) {
						if (lua_State* co = luaD_resumeinplace(L, ra, nresults, kind, *inplace)) {
							L = co;
							goto reentry;
						}
					} else if (luaD_inplacetarget(L, ra, kind, 0) != nullptr) {
						ExecuteInPlace(L, ra, nresults, kind);
						return;
					}
				} else if (inPlace ? (f == LuaPcall || f == LuaXpcall) : (f == LuaPcall)) {
					// a plain run hands itself over at a pcall only: one test less on every other
					// call of a C function, and xpcall is rarely the first protected call
					const bool handler = (f == LuaXpcall);
					if constexpr (inPlace) {
						if (luaD_pcalleligible(L, ra, handler) &&
						    luaD_pcallinplace(L, ra, nresults, handler, *inplace)) {
							goto reentry;
						}
					} else if (luaD_pcalleligible(L, ra, false)) {
						ExecuteInPlace(L, ra, nresults, SInPlaceRun::Pcall);
						return;
					}
				}
				const int done = CallCFunction(L, ra, nresults);
				if (done == PCRC) {
					ci = L->ci;
					if (nresults >= 0)
						L->top = ci->top;
					base = L->base;
					vmrefresh();
					forgetall();
					vmnextkeep;
				}
				if (done == PCRYIELD)
					goto leave;
			}
		}
		L->top = top; // a Lua frame entered here sets its own
		L->savedpc = pc;
		switch (luaD_precall(L, ra, nresults)) {
		case PCRLUA:
			goto reentry;
		case PCRC:
			ci = L->ci;
			if (nresults >= 0)
				L->top = ci->top;
			base = L->base;
			vmrefresh();
			forgetall();
			vmnextkeep;
		default:
			goto leave; // yield
		}
	}
	vmcase(OP_TAILCALL)
	{
		StkId ra = RA(i);
		const int b = GETARG_B(i);
		if (b != 0)
			L->top = ra + b;
		L->savedpc = pc;
		LUA_VM_CHECK(GETARG_C(i) - 1 == LUA_MULTRET);
		if (ttisfunction(ra)) {
			if (!clvalue(ra)->c.isC) {
				LClosure* ncl = &clvalue(ra)->l;
				Proto* p = ncl->p;
				if (EnterTailFrame(L, ci, ra, L->top, p, pc, base)) {
					pc = p->code;
					vmrefresh();
					forgetall();
					vmnextkeep;
				}
			} else {
				// a C function gets no frame of its own to move: its results land at ra
				const int done = CallCFunction(L, ra, LUA_MULTRET);
				if (done == PCRC) {
					base = L->base;
					ci = L->ci;
					vmrefresh();
					forgetall();
					vmnextkeep;
				}
				if (done == PCRYIELD)
					goto leave;
			}
		}
		switch (luaD_precall(L, ra, LUA_MULTRET)) {
		case PCRLUA:
			MoveTailFrame(L);
			goto reentry;
		case PCRC:
			base = L->base;
			ci = L->ci;
			vmrefresh();
			forgetall();
			vmnextkeep;
		default:
			goto leave;
		}
	}
	vmcase(OP_RETURN)
	{
		StkId ra = RA(i);
		const int b = GETARG_B(i);
		if (needsclose(L, base))
			luaF_close(L, base);
		if (L->hookmask & LUA_MASKRET) {
			L->top = (b != 0) ? ra + b - 1 : L->top;
			L->savedpc = pc;
			const bool leaves = ci->leavesRun;
			const int fixed = luaD_poscall(L, ra);
			if (leaves)
				goto leave;
			if (fixed)
				L->top = L->ci->top;
			goto reentry;
		}
		// luaD_poscall, with the caller's registers taken from its frame record at hand
		StkId res = ci->func;
		const int wanted = ci->nresults;
		--ci;
		L->ci = ci;
		L->base = ci->base;
		L->savedpc = ci->savedpc;
		// the run's end is tested as soon as the record is read, so that the flag is not kept
		// across the copies (where it would go to the stack)
		if (b == 2 && wanted == 1) {
			// one value for a call that wants one, the commonest return: no counting
			if ((ci + 1)->leavesRun) [[unlikely]] {
				setobjs2s(L, res, ra);
				L->top = res + 1;
				goto leave;
			}
			setobjs2s(L, res, ra);
			L->top = ci->top;
			base = ci->base;
			pc = ci->savedpc;
			LUA_VM_CHECK(ci->cl == &clvalue(ci->func)->l && ci->k == ci->cl->p->k);
			if (ra == keptAt) {
				keepnum(res, kept);
				vmnextkeep;
			}
			vmnext;
		}
		StkId top = (b != 0) ? ra + b - 1 : L->top;
		const auto copyResults = [&]() {
			int n = wanted;
			for (; n != 0 && ra < top; n--)
				setobjs2s(L, res++, ra++);
			while (n-- > 0)
				setnilvalue(res++);
		};
		if ((ci + 1)->leavesRun) [[unlikely]] {
			copyResults();
			L->top = res;
			goto leave;
		}
		const bool firstKept = (ra == keptAt && ra < top);
		StkId firstRes = res;
		copyResults();
		L->top = (wanted != LUA_MULTRET) ? ci->top : res;
		LUA_VM_CHECK(isLua(ci) && GET_OPCODE(*(ci->savedpc - 1)) == OP_CALL);
		base = ci->base;
		pc = ci->savedpc;
		LUA_VM_CHECK(ci->cl == &clvalue(ci->func)->l && ci->k == ci->cl->p->k);
		if (firstKept && wanted != 0) {
			// the caller's first result is the number the callee just computed
			keepnum(firstRes, kept);
			vmnextkeep;
		}
		vmnext;
	}
	vmcase(OP_FORLOOP)
	{
		StkId ra = RA(i);
		const lua_Number step = nvalue(ra + 2);
		const lua_Number idx = luai_numadd((ra == loopAt) ? loopIndex : loadnum(ra), step);
		const lua_Number limit = nvalue(ra + 1);
		// each direction's test jumps on its own: one test of a ready-made boolean less
		if (luai_numlt(0, step)) {
			if (luai_numle(idx, limit))
				goto forloop_again;
		} else if (luai_numle(limit, idx)) {
			goto forloop_again;
		}
		vmnext;
	forloop_again: {
			// dojump, the jump back to the body laid out in line: a loop's end jumps backwards
			const int jump = GETARG_sBx(i);
			pc += jump;
			if (jump < 0) [[likely]]
				chargeloop(L, pc, jump);
			LuaMutexYield(L);
			setnvalue(ra, idx);
			setnvalue(ra + 3, idx);
			loopAt = ra;
			loopIndex = idx;
			keepnum(ra + 3, idx);
			vmnextkeep;
		}
	}
	vmcase(OP_FORPREP)
	{
		StkId ra = RA(i);
		const TValue* init = ra;
		const TValue* plimit = ra + 1;
		const TValue* pstep = ra + 2;
		L->savedpc = pc;
		if (!tonumber(init, ra))
			luaG_runerror(L, LUA_QL("for") " initial value must be a number");
		else if (!tonumber(plimit, ra + 1))
			luaG_runerror(L, LUA_QL("for") " limit must be a number");
		else if (!tonumber(pstep, ra + 2))
			luaG_runerror(L, LUA_QL("for") " step must be a number");
		setnvalue(ra, luai_numsub(nvalue(ra), nvalue(pstep)));
		dojump(L, pc, GETARG_sBx(i));
		// a new loop at this register: what is kept of an earlier one there is stale
		loopAt = ra;
		loopIndex = nvalue(ra);
		vmnext;
	}
	vmcase(OP_TFORLOOP)
	{
		StkId ra = RA(i);
		StkId cb = ra + 3;
		setobjs2s(L, cb + 2, ra + 2);
		setobjs2s(L, cb + 1, ra + 1);
		setobjs2s(L, cb, ra);
		L->top = cb + 3;
		if (ttisfunction(cb) && clvalue(cb)->c.isC && clvalue(cb)->c.f == LuaCoWrapped) {
			L->savedpc = pc;
			if constexpr (inPlace) {
				if (lua_State* co = luaD_resumeinplace(L, cb, GETARG_C(i), SInPlaceRun::ForWrap, *inplace)) {
					L = co;
					goto reentry;
				}
			} else if (luaD_inplacetarget(L, cb, SInPlaceRun::ForWrap, 0) != nullptr) {
				ExecuteInPlace(L, cb, GETARG_C(i), SInPlaceRun::ForWrap);
				return;
			}
		}
		// iterators written in C (next, those of ipairs, gmatch and wrapped coroutines) in place
		Protect(if (!CallCInPlace(L, cb, GETARG_C(i))) luaD_call(L, cb, GETARG_C(i)));
		L->top = ci->top;
		cb = RA(i) + 3;
		if (!ttisnil(cb)) {
			setobjs2s(L, cb - 1, cb);
			dojump(L, pc, GETARG_sBx(*pc));
		}
		pc++;
		vmnext;
	}
	vmcase(OP_SETLIST)
	{
		StkId ra = RA(i);
		int n = GETARG_B(i);
		int c = GETARG_C(i);
		if (n == 0) {
			n = cast_int(L->top - ra) - 1;
			L->top = ci->top;
		}
		if (c == 0)
			c = cast_int(*pc++);
		if (!ttistable(ra))
			vmnext;
		Table* h = hvalue(ra);
		int last = ((c - 1) * LFIELDS_PER_FLUSH) + n;
		if (last > h->sizearray)
			luaH_resizearray(L, h, last);
		for (; n > 0; n--) {
			TValue* val = ra + n;
			setobj2t(L, luaH_setnum(L, h, last--), val);
			luaC_barriert(L, h, val);
		}
		vmnext;
	}
	vmcase(OP_CLOSE)
	{
		luaF_close(L, RA(i));
		vmnext;
	}
	vmcase(OP_CLOSURE)
	{
		Proto* p = ci->cl->p->p[GETARG_Bx(i)];
		const int nup = p->nups;
		Closure* ncl = luaF_newLclosure(L, nup, ci->cl->env);
		ncl->l.p = p;
		for (int j = 0; j < nup; j++, pc++) {
			if (GET_OPCODE(*pc) == OP_GETUPVAL)
				ncl->l.upvals[j] = ci->cl->upvals[GETARG_B(*pc)];
			else
				ncl->l.upvals[j] = luaF_findupval(L, base + GETARG_B(*pc));
		}
		setclvalue(L, RA(i), ncl);
		Protect(luaC_checkGC(L));
		vmnext;
	}
	vmcase(OP_VARARG)
	{
		StkId ra = RA(i);
		int b = GETARG_B(i) - 1;
		const int n = cast_int(ci->base - ci->func) - ci->cl->p->numparams - 1;
		if (b == LUA_MULTRET) {
			if ((char*)L->stack_last - (char*)L->top <= n * (int)sizeof(TValue)) {
				Protect(luaD_growstack(L, n));
				ra = RA(i); // the stack has moved
			}
			b = n;
			L->top = ra + n;
		}
		const TValue* from = ci->base - n;
		const int copied = (b < n) ? b : n;
		for (int j = 0; j < copied; j++)
			setobj2s(L, ra + j, from + j);
		for (int j = copied; j < b; j++)
			setnilvalue(ra + j);
		vmnext;
	}
#if !LUA_VM_THREADED
		}
	}
#endif
leave: // the run's bottom frame returned or yielded
	if constexpr (!inPlace) {
		return;
	} else {
		if (inplace->protectedInnermost()) { // a protected call's function returned (it cannot yield)
			L = luaD_returnprotected(*inplace);
			goto reentry;
		}
		if (inplace->depth == 0)
			return;
	}
	L = luaD_leaveinplace(*inplace, resumedKind);
resumed: // back in the resumer, the resuming function's results in place
	if (resumedKind == SInPlaceRun::ForWrap) {
		// the rest of the generic for's step
		ci = L->ci;
		base = L->base;
		pc = L->savedpc;
		i = *(pc - 1);
		L->top = ci->top;
		StkId cb = RA(i) + 3;
		if (!ttisnil(cb)) {
			setobjs2s(L, cb - 1, cb);
			dojump(L, pc, GETARG_sBx(*pc));
		}
		pc++;
		L->savedpc = pc;
	}
	goto reentry;
}

/// A catching run of Execute<true>: false where a raise ended it that the innermost coroutine
/// resumed in place or protected call must take (the next run ends that call).
[[gnu::noinline]] bool RunInPlace(lua_State* L, SInPlaceRun& inplace)
{
	try {
		Execute<true>(L, &inplace);
		return true;
	} catch (...) {
		// with neither, a raise is the caller's
		if (inplace.depth == 0 && inplace.pdepth == 0)
			throw;
		return false;
	}
}

/// The rest of a plain run, from its call at `func` of a function that resumes a coroutine in
/// place or of pcall or xpcall made in place. A raise that a protected call's record lets jump
/// comes back to the jump here; one that unwinds, to RunInPlace's catch.
[[gnu::noinline]] void ExecuteInPlace(lua_State* L, StkId func, int nresults, SInPlaceRun::EKind kind)
{
	SInPlaceRun inplace;
	inplace.first = func;
	inplace.firstResults = nresults;
	inplace.firstKind = kind;
	for (;;) {
#if LUA_BUILTIN_JUMP
		if (__builtin_setjmp(inplace.jump) == 0) {
#else
		if (_setjmp(inplace.jump) == 0) {
#endif
			if (RunInPlace(L, inplace))
				return;
		}
		inplace.died = true;
	}
}
} // namespace

void luaV_execute(lua_State* L, int nexeccalls)
{
	// the run ends with the return of the frame nexeccalls - 1 records below the running one;
	// the frames between are its own, made by its calls
	(L->ci - (nexeccalls - 1))->leavesRun = true;
	Execute<false>(L, nullptr); // a plain run keeps no coroutines
}
