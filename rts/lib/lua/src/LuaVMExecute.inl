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

void luaV_execute(lua_State* L, int nexeccalls)
{
	LClosure* cl;
	StkId base;
	TValue* k;
	const Instruction* pc;
reentry: // a new Lua function
	TARNEL_ASSERT(isLua(L->ci));
	pc = L->savedpc;
	cl = &clvalue(L->ci->func)->l;
	base = L->base;
	k = cl->p->k;
	for (;;) {
		const Instruction i = *pc++;
		if ((L->hookmask & (LUA_MASKLINE | LUA_MASKCOUNT)) && (--L->hookcount == 0 || (L->hookmask & LUA_MASKLINE))) {
			TraceExec(L, pc);
			if (L->status == LUA_YIELD) { // a hook yielded
				L->savedpc = pc - 1;
				return;
			}
			base = L->base;
		}
		StkId ra = RA(i);
		switch (GET_OPCODE(i)) {
		case OP_MOVE:
			setobjs2s(L, ra, RB(i));
			continue;
		case OP_LOADK:
			setobj2s(L, ra, KBx(i));
			continue;
		case OP_LOADBOOL:
			setbvalue(ra, GETARG_B(i));
			if (GETARG_C(i))
				pc++;
			continue;
		case OP_LOADNIL: {
			TValue* rb = RB(i);
			do {
				setnilvalue(rb--);
			} while (rb >= ra);
			continue;
		}
		case OP_GETUPVAL:
			setobj2s(L, ra, cl->upvals[GETARG_B(i)]->v);
			continue;
		case OP_GETGLOBAL: {
			TValue g;
			TValue* rb = KBx(i);
			sethvalue(L, &g, cl->env);
			Protect(luaV_gettable(L, &g, rb, ra));
			continue;
		}
		case OP_GETTABLE:
			Protect(luaV_gettable(L, RB(i), RKC(i), ra));
			continue;
		case OP_SETGLOBAL: {
			TValue g;
			sethvalue(L, &g, cl->env);
			Protect(luaV_settable(L, &g, KBx(i), ra));
			continue;
		}
		case OP_SETUPVAL: {
			UpVal* uv = cl->upvals[GETARG_B(i)];
			setobj(L, uv->v, ra);
			luaC_barrier(L, uv, ra);
			continue;
		}
		case OP_SETTABLE:
			Protect(luaV_settable(L, ra, RKB(i), RKC(i)));
			continue;
		case OP_NEWTABLE: {
			const int b = GETARG_B(i);
			const int c = GETARG_C(i);
			sethvalue(L, ra, luaH_new(L, luaO_fb2int(b), luaO_fb2int(c)));
			Protect(luaC_checkGC(L));
			continue;
		}
		case OP_SELF: {
			StkId rb = RB(i);
			setobjs2s(L, ra + 1, rb);
			Protect(luaV_gettable(L, rb, RKC(i), ra));
			continue;
		}
		case OP_ADD:
			arith_op(luai_numadd, TM_ADD);
			continue;
		case OP_SUB:
			arith_op(luai_numsub, TM_SUB);
			continue;
		case OP_MUL:
			arith_op(luai_nummul, TM_MUL);
			continue;
		case OP_DIV:
			arith_op(luai_numdiv, TM_DIV);
			continue;
		case OP_MOD:
			arith_op(luai_nummod, TM_MOD);
			continue;
		case OP_POW:
			arith_op(luai_numpow, TM_POW);
			continue;
		case OP_UNM: {
			TValue* rb = RB(i);
			if (ttisnumber(rb)) {
				setnvalue(ra, luai_numunm(nvalue(rb)));
			} else {
				Protect(Arith(L, ra, rb, rb, TM_UNM));
			}
			continue;
		}
		case OP_NOT: {
			const int res = l_isfalse(RB(i));
			setbvalue(ra, res);
			continue;
		}
		case OP_LEN: {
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
			continue;
		}
		case OP_CONCAT: {
			const int b = GETARG_B(i);
			const int c = GETARG_C(i);
			Protect(luaV_concat(L, c - b + 1, c); luaC_checkGC(L));
			setobjs2s(L, RA(i), base + b);
			continue;
		}
		case OP_JMP:
			dojump(L, pc, GETARG_sBx(i));
			continue;
		case OP_EQ: {
			TValue* rb = RKB(i);
			TValue* rc = RKC(i);
			Protect(if (equalobj(L, rb, rc) == GETARG_A(i)) dojump(L, pc, GETARG_sBx(*pc)));
			pc++;
			continue;
		}
		case OP_LT:
			Protect(if (luaV_lessthan(L, RKB(i), RKC(i)) == GETARG_A(i)) dojump(L, pc, GETARG_sBx(*pc)));
			pc++;
			continue;
		case OP_LE:
			Protect(if (LessEqual(L, RKB(i), RKC(i)) == GETARG_A(i)) dojump(L, pc, GETARG_sBx(*pc)));
			pc++;
			continue;
		case OP_TEST:
			if (l_isfalse(ra) != GETARG_C(i))
				dojump(L, pc, GETARG_sBx(*pc));
			pc++;
			continue;
		case OP_TESTSET: {
			TValue* rb = RB(i);
			if (l_isfalse(rb) != GETARG_C(i)) {
				setobjs2s(L, ra, rb);
				dojump(L, pc, GETARG_sBx(*pc));
			}
			pc++;
			continue;
		}
		case OP_CALL: {
			const int b = GETARG_B(i);
			const int nresults = GETARG_C(i) - 1;
			if (b != 0)
				L->top = ra + b; // else the previous instruction set top
			L->savedpc = pc;
			switch (luaD_precall(L, ra, nresults)) {
			case PCRLUA:
				nexeccalls++;
				goto reentry;
			case PCRC:
				if (nresults >= 0)
					L->top = L->ci->top;
				base = L->base;
				continue;
			default:
				return; // yield
			}
		}
		case OP_TAILCALL: {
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
				continue;
			default:
				return;
			}
		}
		case OP_RETURN: {
			int b = GETARG_B(i);
			if (b != 0)
				L->top = ra + b - 1;
			if (L->openupval)
				luaF_close(L, base);
			L->savedpc = pc;
			b = luaD_poscall(L, ra);
			if (--nexeccalls == 0)
				return;
			if (b)
				L->top = L->ci->top;
			TARNEL_ASSERT(isLua(L->ci));
			TARNEL_ASSERT(GET_OPCODE(*((L->ci)->savedpc - 1)) == OP_CALL);
			goto reentry;
		}
		case OP_FORLOOP: {
			const lua_Number step = nvalue(ra + 2);
			const lua_Number idx = luai_numadd(nvalue(ra), step);
			const lua_Number limit = nvalue(ra + 1);
			if (luai_numlt(0, step) ? luai_numle(idx, limit) : luai_numle(limit, idx)) {
				dojump(L, pc, GETARG_sBx(i));
				setnvalue(ra, idx);
				setnvalue(ra + 3, idx);
			}
			continue;
		}
		case OP_FORPREP: {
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
			continue;
		}
		case OP_TFORLOOP: {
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
			continue;
		}
		case OP_SETLIST: {
			int n = GETARG_B(i);
			int c = GETARG_C(i);
			if (n == 0) {
				n = cast_int(L->top - ra) - 1;
				L->top = L->ci->top;
			}
			if (c == 0)
				c = cast_int(*pc++);
			if (!ttistable(ra))
				continue;
			Table* h = hvalue(ra);
			int last = ((c - 1) * LFIELDS_PER_FLUSH) + n;
			if (last > h->sizearray)
				luaH_resizearray(L, h, last);
			for (; n > 0; n--) {
				TValue* val = ra + n;
				setobj2t(L, luaH_setnum(L, h, last--), val);
				luaC_barriert(L, h, val);
			}
			continue;
		}
		case OP_CLOSE:
			luaF_close(L, ra);
			continue;
		case OP_CLOSURE: {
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
			continue;
		}
		case OP_VARARG: {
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
			continue;
		}
		}
	}
}
