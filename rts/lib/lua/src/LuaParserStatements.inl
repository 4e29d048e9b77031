// Statement rules of the parser; included into LuaParser.cpp's anonymous
// namespace, where the expression rules and helpers live.

bool BlockFollow(int token)
{
	switch (token) {
	case TK_ELSE:
	case TK_ELSEIF:
	case TK_END:
	case TK_UNTIL:
	case TK_EOS:
		return true;
	default:
		return false;
	}
}

void Block(LexState* ls)
{
	FuncState* fs = ls->fs;
	BlockCnt bl;
	EnterBlock(fs, &bl, 0);
	Chunk(ls);
	LeaveBlock(fs);
}

/// An earlier indexed target that uses local `v` as table or key must read a copy, taken before the assignment.
void CheckConflict(LexState* ls, LHS_assign* lh, const expdesc* v)
{
	FuncState* fs = ls->fs;
	const int extra = fs->freereg;
	bool conflict = false;
	for (; lh; lh = lh->prev) {
		if (lh->v.k == VINDEXED) {
			if (lh->v.u.s.info == v->u.s.info) {
				conflict = true;
				lh->v.u.s.info = extra;
			}
			if (lh->v.u.s.aux == v->u.s.info) {
				conflict = true;
				lh->v.u.s.aux = extra;
			}
		}
	}
	if (conflict) {
		luaK_codeABC(fs, OP_MOVE, fs->freereg, v->u.s.info, 0);
		luaK_reserveregs(fs, 1);
	}
}

void Assignment(LexState* ls, LHS_assign* lh, int nvars)
{
	expdesc e;
	CheckCondition(ls, VLOCAL <= lh->v.k && lh->v.k <= VINDEXED, "syntax error");
	if (TestNext(ls, ',')) {
		LHS_assign nv;
		nv.prev = lh;
		PrimaryExp(ls, &nv.v);
		if (nv.v.k == VLOCAL)
			CheckConflict(ls, lh, &nv.v);
		CheckLimit(ls->fs, nvars, LUAI_MAXCCALLS - ls->L->nCcalls, "variables in assignment");
		Assignment(ls, &nv, nvars + 1);
	} else {
		CheckNext(ls, '=');
		const int nexps = ExpList1(ls, &e);
		if (nexps != nvars) {
			AdjustAssign(ls, nvars, nexps, &e);
			if (nexps > nvars)
				ls->fs->freereg -= nexps - nvars; // drop the extra values
		} else {
			luaK_setoneret(ls->fs, &e);
			luaK_storevar(ls->fs, &lh->v, &e);
			return;
		}
	}
	InitExp(&e, VNONRELOC, ls->fs->freereg - 1); // the value for this target is in the next register down
	luaK_storevar(ls->fs, &lh->v, &e);
}

int Cond(LexState* ls)
{
	expdesc v;
	Expr(ls, &v);
	if (v.k == VNIL)
		v.k = VFALSE;
	luaK_goiftrue(ls->fs, &v);
	return v.f;
}

void BreakStat(LexState* ls)
{
	FuncState* fs = ls->fs;
	BlockCnt* bl = fs->bl;
	int upval = 0;
	while (bl && !bl->isbreakable) {
		upval |= bl->upval;
		bl = bl->previous;
	}
	if (!bl)
		luaX_syntaxerror(ls, "no loop to break");
	if (upval)
		luaK_codeABC(fs, OP_CLOSE, bl->nactvar, 0, 0);
	luaK_concat(fs, &bl->breaklist, luaK_jump(fs));
}

void WhileStat(LexState* ls, int line)
{
	FuncState* fs = ls->fs;
	BlockCnt bl;
	luaX_next(ls);
	const int whileinit = luaK_getlabel(fs);
	const int condexit = Cond(ls);
	EnterBlock(fs, &bl, 1);
	CheckNext(ls, TK_DO);
	Block(ls);
	luaK_patchlist(fs, luaK_jump(fs), whileinit);
	CheckMatch(ls, TK_END, TK_WHILE, line);
	LeaveBlock(fs);
	luaK_patchtohere(fs, condexit);
}

void RepeatStat(LexState* ls, int line)
{
	FuncState* fs = ls->fs;
	const int repeatInit = luaK_getlabel(fs);
	BlockCnt bl1;
	BlockCnt bl2;
	EnterBlock(fs, &bl1, 1);
	EnterBlock(fs, &bl2, 0);
	luaX_next(ls);
	Chunk(ls);
	CheckMatch(ls, TK_UNTIL, TK_REPEAT, line);
	const int condexit = Cond(ls); // the condition sees the body's locals
	if (!bl2.upval) {
		LeaveBlock(fs);
		luaK_patchlist(ls->fs, condexit, repeatInit);
	} else {
		// captured locals must be closed on every way out of the body
		BreakStat(ls);
		luaK_patchtohere(ls->fs, condexit);
		LeaveBlock(fs);
		luaK_patchlist(ls->fs, luaK_jump(fs), repeatInit);
	}
	LeaveBlock(fs);
}

void Exp1(LexState* ls)
{
	expdesc e;
	Expr(ls, &e);
	luaK_exp2nextreg(ls->fs, &e);
}

void ForBody(LexState* ls, int base, int line, int nvars, bool isnum)
{
	BlockCnt bl;
	FuncState* fs = ls->fs;
	AdjustLocalVars(ls, 3); // the hidden control variables
	CheckNext(ls, TK_DO);
	const int prep = isnum ? luaK_codeAsBx(fs, OP_FORPREP, base, NO_JUMP) : luaK_jump(fs);
	EnterBlock(fs, &bl, 0);
	AdjustLocalVars(ls, nvars);
	luaK_reserveregs(fs, nvars);
	Block(ls);
	LeaveBlock(fs);
	luaK_patchtohere(fs, prep);
	const int endfor =
	    isnum ? luaK_codeAsBx(fs, OP_FORLOOP, base, NO_JUMP) : luaK_codeABC(fs, OP_TFORLOOP, base, 0, nvars);
	luaK_fixline(fs, line);
	luaK_patchlist(fs, (isnum ? endfor : luaK_jump(fs)), prep + 1);
}

void ForNum(LexState* ls, TString* varname, int line)
{
	FuncState* fs = ls->fs;
	const int base = fs->freereg;
	NewLocalVarLiteral(ls, "(for index)", 0);
	NewLocalVarLiteral(ls, "(for limit)", 1);
	NewLocalVarLiteral(ls, "(for step)", 2);
	NewLocalVar(ls, varname, 3);
	CheckNext(ls, '=');
	Exp1(ls);
	CheckNext(ls, ',');
	Exp1(ls);
	if (TestNext(ls, ',')) {
		Exp1(ls);
	} else {
		luaK_codeABx(fs, OP_LOADK, fs->freereg, static_cast<unsigned int>(luaK_numberK(fs, 1)));
		luaK_reserveregs(fs, 1);
	}
	ForBody(ls, base, line, 1, true);
}

void ForList(LexState* ls, TString* indexname)
{
	FuncState* fs = ls->fs;
	expdesc e;
	int nvars = 0;
	const int base = fs->freereg;
	NewLocalVarLiteral(ls, "(for generator)", nvars++);
	NewLocalVarLiteral(ls, "(for state)", nvars++);
	NewLocalVarLiteral(ls, "(for control)", nvars++);
	NewLocalVar(ls, indexname, nvars++);
	while (TestNext(ls, ','))
		NewLocalVar(ls, StrCheckName(ls), nvars++);
	CheckNext(ls, TK_IN);
	const int line = ls->linenumber;
	AdjustAssign(ls, 3, ExpList1(ls, &e), &e);
	luaK_checkstack(fs, 3); // room for the call of the generator
	ForBody(ls, base, line, nvars - 3, false);
}

void ForStat(LexState* ls, int line)
{
	FuncState* fs = ls->fs;
	BlockCnt bl;
	EnterBlock(fs, &bl, 1);
	luaX_next(ls);
	TString* varname = StrCheckName(ls);
	switch (ls->t.token) {
	case '=':
		ForNum(ls, varname, line);
		break;
	case ',':
	case TK_IN:
		ForList(ls, varname);
		break;
	default:
		luaX_syntaxerror(ls, "'=' or 'in' expected");
	}
	CheckMatch(ls, TK_END, TK_FOR, line);
	LeaveBlock(fs);
}

int TestThenBlock(LexState* ls)
{
	luaX_next(ls);
	const int condexit = Cond(ls);
	CheckNext(ls, TK_THEN);
	Block(ls);
	return condexit;
}

void IfStat(LexState* ls, int line)
{
	FuncState* fs = ls->fs;
	int escapelist = NO_JUMP;
	int flist = TestThenBlock(ls);
	while (ls->t.token == TK_ELSEIF) {
		luaK_concat(fs, &escapelist, luaK_jump(fs));
		luaK_patchtohere(fs, flist);
		flist = TestThenBlock(ls);
	}
	if (ls->t.token == TK_ELSE) {
		luaK_concat(fs, &escapelist, luaK_jump(fs));
		luaK_patchtohere(fs, flist);
		luaX_next(ls);
		Block(ls);
	} else {
		luaK_concat(fs, &escapelist, flist);
	}
	luaK_patchtohere(fs, escapelist);
	CheckMatch(ls, TK_END, TK_IF, line);
}

void LocalFunc(LexState* ls)
{
	expdesc v;
	expdesc b;
	FuncState* fs = ls->fs;
	NewLocalVar(ls, StrCheckName(ls), 0);
	InitExp(&v, VLOCAL, fs->freereg);
	luaK_reserveregs(fs, 1);
	AdjustLocalVars(ls, 1); // active before the body, so the function can call itself
	Body(ls, &b, false, ls->linenumber);
	luaK_storevar(fs, &v, &b);
	GetLocVar(fs, fs->nactvar - 1).startpc = fs->pc; // debug information sees it only once assigned
}

void LocalStat(LexState* ls)
{
	int nvars = 0;
	int nexps;
	expdesc e;
	do {
		NewLocalVar(ls, StrCheckName(ls), nvars++);
	} while (TestNext(ls, ','));
	if (TestNext(ls, '=')) {
		nexps = ExpList1(ls, &e);
	} else {
		e.k = VVOID;
		nexps = 0;
	}
	AdjustAssign(ls, nvars, nexps, &e);
	AdjustLocalVars(ls, nvars);
}

bool FuncName(LexState* ls, expdesc* v)
{
	bool needself = false;
	SingleVar(ls, v);
	while (ls->t.token == '.')
		Field(ls, v);
	if (ls->t.token == ':') {
		needself = true;
		Field(ls, v);
	}
	return needself;
}

void FuncStat(LexState* ls, int line)
{
	expdesc v;
	expdesc b;
	luaX_next(ls);
	const bool needself = FuncName(ls, &v);
	Body(ls, &b, needself, line);
	luaK_storevar(ls->fs, &v, &b);
	luaK_fixline(ls->fs, line);
}

void ExprStat(LexState* ls)
{
	FuncState* fs = ls->fs;
	LHS_assign v;
	PrimaryExp(ls, &v.v);
	if (v.v.k == VCALL) {
		SETARG_C(getcode(fs, &v.v), 1); // a call statement keeps no results
	} else {
		v.prev = nullptr;
		Assignment(ls, &v, 1);
	}
}

void RetStat(LexState* ls)
{
	FuncState* fs = ls->fs;
	expdesc e;
	int first;
	int nret;
	luaX_next(ls);
	if (BlockFollow(ls->t.token) || ls->t.token == ';') {
		first = nret = 0;
	} else {
		nret = ExpList1(ls, &e);
		if (HasMultRet(e.k)) {
			luaK_setmultret(fs, &e);
			if (e.k == VCALL && nret == 1)
				SET_OPCODE(getcode(fs, &e), OP_TAILCALL);
			first = fs->nactvar;
			nret = LUA_MULTRET;
		} else if (nret == 1) {
			first = luaK_exp2anyreg(fs, &e);
		} else {
			luaK_exp2nextreg(fs, &e);
			first = fs->nactvar;
		}
	}
	luaK_ret(fs, first, nret);
}

/// Parses one statement; true when it must be the last of its block.
bool Statement(LexState* ls)
{
	const int line = ls->linenumber;
	switch (ls->t.token) {
	case TK_IF:
		IfStat(ls, line);
		return false;
	case TK_WHILE:
		WhileStat(ls, line);
		return false;
	case TK_DO:
		luaX_next(ls);
		Block(ls);
		CheckMatch(ls, TK_END, TK_DO, line);
		return false;
	case TK_FOR:
		ForStat(ls, line);
		return false;
	case TK_REPEAT:
		RepeatStat(ls, line);
		return false;
	case TK_FUNCTION:
		FuncStat(ls, line);
		return false;
	case TK_LOCAL:
		luaX_next(ls);
		if (TestNext(ls, TK_FUNCTION))
			LocalFunc(ls);
		else
			LocalStat(ls);
		return false;
	case TK_RETURN:
		RetStat(ls);
		return true;
	case TK_BREAK:
		luaX_next(ls);
		BreakStat(ls);
		return true;
	default:
		ExprStat(ls);
		return false;
	}
}

void Chunk(LexState* ls)
{
	bool islast = false;
	EnterLevel(ls);
	while (!islast && !BlockFollow(ls->t.token)) {
		islast = Statement(ls);
		TestNext(ls, ';');
		ls->fs->freereg = ls->fs->nactvar; // free registers
	}
	LeaveLevel(ls);
}
