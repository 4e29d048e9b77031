// The interpreter loop, included by LuaVM.cpp so it sees that file's helpers.

#define RA(i) (base + GETARG_A(i))
#define RB(i) (base + GETARG_B(i))
#define RC(i) (base + GETARG_C(i))
#define RKB(i) (ISK(GETARG_B(i)) ? k + INDEXK(GETARG_B(i)) : base + GETARG_B(i))
#define RKC(i) (ISK(GETARG_C(i)) ? k + INDEXK(GETARG_C(i)) : base + GETARG_C(i))
#define KBx(i) (k + GETARG_Bx(i))

// a jump taken is a point where another thread could be let in
#define dojump(L, pc, i)                                                                                               \
	{                                                                                                                  \
		(pc) += (i);                                                                                                   \
		LuaMutexYield(L);                                                                                              \
	}

// operations that may call back into Lua or raise save the pc, and reload base afterwards
#define Protect(x)                                                                                                     \
	{                                                                                                                  \
		L->savedpc = pc;                                                                                               \
		{                                                                                                              \
			x;                                                                                                         \
		};                                                                                                             \
		base = L->base;                                                                                                \
	}

#define arith_op(op, tm)                                                                                               \
	{                                                                                                                  \
		TValue* rb = RKB(i);                                                                                           \
		TValue* rc = RKC(i);                                                                                           \
		if (ttisnumber(rb) && ttisnumber(rc)) {                                                                        \
			const lua_Number nb = nvalue(rb), nc = nvalue(rc);                                                         \
			setnvalue(ra, op(nb, nc));                                                                                 \
		} else                                                                                                         \
			Protect(Arith(L, ra, rb, rc, tm));                                                                         \
	}

// the upvalues still open at or above a level need closing; most returns have none
#define needsclose(L, level) ((L)->openupval != nullptr && ngcotouv((L)->openupval)->v >= (level))

// Fetches the next instruction, runs the line and count hooks, and jumps straight to
// the code of its opcode: one indirect jump per opcode site predicts far better than
// the single one of a switch.
#define vmfetch()                                                                                                      \
	i = *pc++;                                                                                                         \
	if ((L->hookmask & (LUA_MASKLINE | LUA_MASKCOUNT)) && (--L->hookcount == 0 || (L->hookmask & LUA_MASKLINE))) {     \
		TraceExec(L, pc);                                                                                              \
		if (L->status == LUA_YIELD) { /* a hook yielded */                                                             \
			L->savedpc = pc - 1;                                                                                       \
			return;                                                                                                    \
		}                                                                                                              \
		base = L->base;                                                                                                \
	}                                                                                                                  \
	ra = RA(i)
#define vmnext                                                                                                         \
	{                                                                                                                  \
		vmfetch();                                                                                                     \
		goto* dispatch[GET_OPCODE(i)];                                                                                 \
	}

void luaV_execute(lua_State* L, int nexeccalls)
{
	// every 6-bit opcode value has an entry; the ones no instruction uses do nothing, as the switch did
	static_assert(NUM_OPCODES == 38, "the dispatch table lists every opcode in order");
	static const void* const dispatch[64] = {
	    &&L_OP_MOVE,     &&L_OP_LOADK,     &&L_OP_LOADBOOL, &&L_OP_LOADNIL,  &&L_OP_GETUPVAL, &&L_OP_GETGLOBAL,
	    &&L_OP_GETTABLE, &&L_OP_SETGLOBAL, &&L_OP_SETUPVAL, &&L_OP_SETTABLE, &&L_OP_NEWTABLE, &&L_OP_SELF,
	    &&L_OP_ADD,      &&L_OP_SUB,       &&L_OP_MUL,      &&L_OP_DIV,      &&L_OP_MOD,      &&L_OP_POW,
	    &&L_OP_UNM,      &&L_OP_NOT,       &&L_OP_LEN,      &&L_OP_CONCAT,   &&L_OP_JMP,      &&L_OP_EQ,
	    &&L_OP_LT,       &&L_OP_LE,        &&L_OP_TEST,     &&L_OP_TESTSET,  &&L_OP_CALL,     &&L_OP_TAILCALL,
	    &&L_OP_RETURN,   &&L_OP_FORLOOP,   &&L_OP_FORPREP,  &&L_OP_TFORLOOP, &&L_OP_SETLIST,  &&L_OP_CLOSE,
	    &&L_OP_CLOSURE,  &&L_OP_VARARG,    &&L_OP_INVALID,  &&L_OP_INVALID,  &&L_OP_INVALID,  &&L_OP_INVALID,
	    &&L_OP_INVALID,  &&L_OP_INVALID,   &&L_OP_INVALID,  &&L_OP_INVALID,  &&L_OP_INVALID,  &&L_OP_INVALID,
	    &&L_OP_INVALID,  &&L_OP_INVALID,   &&L_OP_INVALID,  &&L_OP_INVALID,  &&L_OP_INVALID,  &&L_OP_INVALID,
	    &&L_OP_INVALID,  &&L_OP_INVALID,   &&L_OP_INVALID,  &&L_OP_INVALID,  &&L_OP_INVALID,  &&L_OP_INVALID,
	    &&L_OP_INVALID,  &&L_OP_INVALID,   &&L_OP_INVALID,  &&L_OP_INVALID,
	};
	LClosure* cl;
	StkId base;
	TValue* k;
	const Instruction* pc;
	Instruction i;
	StkId ra;
reentry: // a new Lua function
	TARNEL_ASSERT(isLua(L->ci));
	pc = L->savedpc;
	cl = &clvalue(L->ci->func)->l;
	base = L->base;
	k = cl->p->k;
	for (;;) {
		vmfetch();
		switch (GET_OPCODE(i)) {
		default:
		L_OP_INVALID:
			vmnext;
		case OP_MOVE:
		L_OP_MOVE:
			setobjs2s(L, ra, RB(i));
			vmnext;
		case OP_LOADK:
		L_OP_LOADK:
			setobj2s(L, ra, KBx(i));
			vmnext;
		case OP_LOADBOOL:
		L_OP_LOADBOOL:
			setbvalue(ra, GETARG_B(i));
			if (GETARG_C(i))
				pc++;
			vmnext;
		case OP_LOADNIL:
		L_OP_LOADNIL : {
			TValue* rb = RB(i);
			do {
				setnilvalue(rb--);
			} while (rb >= ra);
			vmnext;
		}
		case OP_GETUPVAL:
		L_OP_GETUPVAL:
			setobj2s(L, ra, cl->upvals[GETARG_B(i)]->v);
			vmnext;
		case OP_GETGLOBAL:
		L_OP_GETGLOBAL : {
			TValue* rb = KBx(i);
			const TValue* res = luaH_getstr(cl->env, rawtsvalue(rb));
			if (!ttisnil(res)) {
				setobj2s(L, ra, res);
				vmnext;
			}
			TValue g;
			sethvalue(L, &g, cl->env);
			Protect(luaV_gettable(L, &g, rb, ra));
			vmnext;
		}
		case OP_GETTABLE:
		L_OP_GETTABLE : {
			TValue* rb = RB(i);
			TValue* rc = RKC(i);
			if (ttistable(rb)) {
				Table* h = hvalue(rb);
				const TValue* res = luaH_fastget(h, rc);
				if (!ttisnil(res) || fasttm(L, h->metatable, TM_INDEX) == nullptr) {
					setobj2s(L, ra, res);
					vmnext;
				}
			}
			Protect(luaV_gettable(L, rb, rc, ra));
			vmnext;
		}
		case OP_SETGLOBAL:
		L_OP_SETGLOBAL : {
			TValue* rb = KBx(i);
			if (FastSet(L, cl->env, rb, ra))
				vmnext;
			TValue g;
			sethvalue(L, &g, cl->env);
			Protect(luaV_settable(L, &g, rb, ra));
			vmnext;
		}
		case OP_SETUPVAL:
		L_OP_SETUPVAL : {
			UpVal* uv = cl->upvals[GETARG_B(i)];
			setobj(L, uv->v, ra);
			luaC_barrier(L, uv, ra);
			vmnext;
		}
		case OP_SETTABLE:
		L_OP_SETTABLE : {
			TValue* rb = RKB(i);
			TValue* rc = RKC(i);
			if (ttistable(ra) && FastSet(L, hvalue(ra), rb, rc))
				vmnext;
			Protect(luaV_settable(L, ra, rb, rc));
			vmnext;
		}
		case OP_NEWTABLE:
		L_OP_NEWTABLE : {
			const int b = GETARG_B(i);
			const int c = GETARG_C(i);
			sethvalue(L, ra, luaH_new(L, luaO_fb2int(b), luaO_fb2int(c)));
			Protect(luaC_checkGC(L));
			vmnext;
		}
		case OP_SELF:
		L_OP_SELF : {
			StkId rb = RB(i);
			TValue* rc = RKC(i);
			setobjs2s(L, ra + 1, rb);
			if (ttistable(rb)) {
				Table* h = hvalue(rb);
				const TValue* res = luaH_fastget(h, rc);
				if (!ttisnil(res) || fasttm(L, h->metatable, TM_INDEX) == nullptr) {
					setobj2s(L, ra, res);
					vmnext;
				}
			}
			Protect(luaV_gettable(L, rb, rc, ra));
			vmnext;
		}
		case OP_ADD:
		L_OP_ADD:
			arith_op(luai_numadd, TM_ADD);
			vmnext;
		case OP_SUB:
		L_OP_SUB:
			arith_op(luai_numsub, TM_SUB);
			vmnext;
		case OP_MUL:
		L_OP_MUL:
			arith_op(luai_nummul, TM_MUL);
			vmnext;
		case OP_DIV:
		L_OP_DIV:
			arith_op(luai_numdiv, TM_DIV);
			vmnext;
		case OP_MOD:
		L_OP_MOD:
			arith_op(luai_nummod, TM_MOD);
			vmnext;
		case OP_POW:
		L_OP_POW:
			arith_op(luai_numpow, TM_POW);
			vmnext;
		case OP_UNM:
		L_OP_UNM : {
			TValue* rb = RB(i);
			if (ttisnumber(rb)) {
				setnvalue(ra, luai_numunm(nvalue(rb)));
			} else {
				Protect(Arith(L, ra, rb, rb, TM_UNM));
			}
			vmnext;
		}
		case OP_NOT:
		L_OP_NOT : {
			const int res = l_isfalse(RB(i));
			setbvalue(ra, res);
			vmnext;
		}
		case OP_LEN:
		L_OP_LEN : {
			const TValue* rb = RB(i);
			switch (ttype(rb)) {
			case LUA_TTABLE:
				setnvalue(ra, cast_num(luaH_getn(hvalue(rb))));
				break;
			case LUA_TSTRING:
				setnvalue(ra, cast_num(tsvalue(rb)->len));
				break;
			default:
				Protect(if (!CallBinTM(L, rb, luaO_nilobject, ra, TM_LEN)) luaG_typeerror(L, rb, "get length of"));
			}
			vmnext;
		}
		case OP_CONCAT:
		L_OP_CONCAT : {
			const int b = GETARG_B(i);
			const int c = GETARG_C(i);
			Protect(luaV_concat(L, c - b + 1, c); luaC_checkGC(L));
			setobjs2s(L, RA(i), base + b);
			vmnext;
		}
		case OP_JMP:
		L_OP_JMP:
			dojump(L, pc, GETARG_sBx(i));
			vmnext;
		case OP_EQ:
		L_OP_EQ : {
			TValue* rb = RKB(i);
			TValue* rc = RKC(i);
			if (ttype(rb) != ttype(rc)) {
				if (GETARG_A(i) == 0)
					dojump(L, pc, GETARG_sBx(*pc));
			} else if (ttisnumber(rb)) {
				if (luai_numeq(nvalue(rb), nvalue(rc)) == (GETARG_A(i) != 0))
					dojump(L, pc, GETARG_sBx(*pc));
			} else {
				Protect(if (luaV_equalval(L, rb, rc) == GETARG_A(i)) dojump(L, pc, GETARG_sBx(*pc)));
			}
			pc++;
			vmnext;
		}
		case OP_LT:
		L_OP_LT : {
			TValue* rb = RKB(i);
			TValue* rc = RKC(i);
			if (ttisnumber(rb) && ttisnumber(rc)) {
				if (luai_numlt(nvalue(rb), nvalue(rc)) == (GETARG_A(i) != 0))
					dojump(L, pc, GETARG_sBx(*pc));
			} else {
				Protect(if (luaV_lessthan(L, rb, rc) == GETARG_A(i)) dojump(L, pc, GETARG_sBx(*pc)));
			}
			pc++;
			vmnext;
		}
		case OP_LE:
		L_OP_LE : {
			TValue* rb = RKB(i);
			TValue* rc = RKC(i);
			if (ttisnumber(rb) && ttisnumber(rc)) {
				if (luai_numle(nvalue(rb), nvalue(rc)) == (GETARG_A(i) != 0))
					dojump(L, pc, GETARG_sBx(*pc));
			} else {
				Protect(if (LessEqual(L, rb, rc) == GETARG_A(i)) dojump(L, pc, GETARG_sBx(*pc)));
			}
			pc++;
			vmnext;
		}
		case OP_TEST:
		L_OP_TEST:
			if (l_isfalse(ra) != GETARG_C(i))
				dojump(L, pc, GETARG_sBx(*pc));
			pc++;
			vmnext;
		case OP_TESTSET:
		L_OP_TESTSET : {
			TValue* rb = RB(i);
			if (l_isfalse(rb) != GETARG_C(i)) {
				setobjs2s(L, ra, rb);
				dojump(L, pc, GETARG_sBx(*pc));
			}
			pc++;
			vmnext;
		}
		case OP_CALL:
		L_OP_CALL : {
			const int b = GETARG_B(i);
			const int nresults = GETARG_C(i) - 1;
			if (b != 0)
				L->top = ra + b; // else the previous instruction set top
			L->savedpc = pc;
			if (EnterLuaFrame(L, ra, nresults)) {
				nexeccalls++;
				goto reentry;
			}
			switch (luaD_precall(L, ra, nresults)) {
			case PCRLUA:
				nexeccalls++;
				goto reentry;
			case PCRC:
				if (nresults >= 0)
					L->top = L->ci->top;
				base = L->base;
				vmnext;
			default:
				return; // yield
			}
		}
		case OP_TAILCALL:
		L_OP_TAILCALL : {
			const int b = GETARG_B(i);
			if (b != 0)
				L->top = ra + b;
			L->savedpc = pc;
			TARNEL_ASSERT(GETARG_C(i) - 1 == LUA_MULTRET);
			switch (luaD_precall(L, ra, LUA_MULTRET)) {
			case PCRLUA: {
				// move the new frame down over the caller's
				CallInfo* ci = L->ci - 1;
				StkId func = ci->func;
				StkId pfunc = (ci + 1)->func;
				if (L->openupval)
					luaF_close(L, ci->base);
				L->base = ci->base = ci->func + ((ci + 1)->base - pfunc);
				int aux;
				for (aux = 0; pfunc + aux < L->top; aux++)
					setobjs2s(L, func + aux, pfunc + aux);
				ci->top = L->top = func + aux;
				ci->savedpc = L->savedpc;
				ci->tailcalls++;
				L->ci--;
				goto reentry;
			}
			case PCRC:
				base = L->base;
				vmnext;
			default:
				return;
			}
		}
		case OP_RETURN:
		L_OP_RETURN : {
			int b = GETARG_B(i);
			if (b != 0)
				L->top = ra + b - 1;
			if (needsclose(L, base))
				luaF_close(L, base);
			L->savedpc = pc;
			b = (L->hookmask & LUA_MASKRET) ? luaD_poscall(L, ra) : luaD_poscallnohook(L, ra);
			if (--nexeccalls == 0)
				return;
			if (b)
				L->top = L->ci->top;
			TARNEL_ASSERT(GET_OPCODE(*((L->ci)->savedpc - 1)) == OP_CALL);
			goto reentry;
		}
		case OP_FORLOOP:
		L_OP_FORLOOP : {
			const lua_Number step = nvalue(ra + 2);
			const lua_Number idx = luai_numadd(nvalue(ra), step);
			const lua_Number limit = nvalue(ra + 1);
			if (luai_numlt(0, step) ? luai_numle(idx, limit) : luai_numle(limit, idx)) {
				dojump(L, pc, GETARG_sBx(i));
				setnvalue(ra, idx);
				setnvalue(ra + 3, idx);
			}
			vmnext;
		}
		case OP_FORPREP:
		L_OP_FORPREP : {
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
			vmnext;
		}
		case OP_TFORLOOP:
		L_OP_TFORLOOP : {
			StkId cb = ra + 3;
			setobjs2s(L, cb + 2, ra + 2);
			setobjs2s(L, cb + 1, ra + 1);
			setobjs2s(L, cb, ra);
			L->top = cb + 3;
			Protect(luaD_call(L, cb, GETARG_C(i)));
			L->top = L->ci->top;
			cb = RA(i) + 3;
			if (!ttisnil(cb)) {
				setobjs2s(L, cb - 1, cb);
				dojump(L, pc, GETARG_sBx(*pc));
			}
			pc++;
			vmnext;
		}
		case OP_SETLIST:
		L_OP_SETLIST : {
			int n = GETARG_B(i);
			int c = GETARG_C(i);
			if (n == 0) {
				n = cast_int(L->top - ra) - 1;
				L->top = L->ci->top;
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
		case OP_CLOSE:
		L_OP_CLOSE:
			luaF_close(L, ra);
			vmnext;
		case OP_CLOSURE:
		L_OP_CLOSURE : {
			Proto* p = cl->p->p[GETARG_Bx(i)];
			const int nup = p->nups;
			Closure* ncl = luaF_newLclosure(L, nup, cl->env);
			ncl->l.p = p;
			for (int j = 0; j < nup; j++, pc++) {
				if (GET_OPCODE(*pc) == OP_GETUPVAL)
					ncl->l.upvals[j] = cl->upvals[GETARG_B(*pc)];
				else
					ncl->l.upvals[j] = luaF_findupval(L, base + GETARG_B(*pc));
			}
			setclvalue(L, ra, ncl);
			Protect(luaC_checkGC(L));
			vmnext;
		}
		case OP_VARARG:
		L_OP_VARARG : {
			int b = GETARG_B(i) - 1;
			CallInfo* ci = L->ci;
			const int n = cast_int(ci->base - ci->func) - cl->p->numparams - 1;
			if (b == LUA_MULTRET) {
				Protect(luaD_checkstack(L, n));
				ra = RA(i); // the stack may have moved
				b = n;
				L->top = ra + n;
			}
			for (int j = 0; j < b; j++) {
				if (j < n) {
					setobj2s(L, ra + j, ci->base - n + j);
				} else {
					setnilvalue(ra + j);
				}
			}
			vmnext;
		}
		}
	}
}
