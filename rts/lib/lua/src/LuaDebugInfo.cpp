// The debug API (stack levels, activation records, locals, hooks) and the
// naming of values in run-time error messages.
#include "lib/lua/src/LuaDebug.h"

#include "lib/lua/src/LuaDo.h"
#include "lib/lua/src/LuaFunc.h"
#include "lib/lua/src/LuaGC.h"
#include "lib/lua/src/LuaOpcodes.h"
#include "lib/lua/src/LuaString.h"
#include "lib/lua/src/LuaTM.h"
#include "lib/lua/src/LuaTable.h"
#include "lib/lua/src/LuaVM.h"

#include <cstring>

namespace {
// Describes active calls and names the values in error messages. lua_getstack stores a level as an
// index into the CallInfo array, and lua_getinfo, lua_getlocal and lua_setlocal turn that index
// back into a frame, so it holds only while that call is active. Names come from GetObjName, which
// looks for an active local first and then asks luaG_symbexec which instruction last wrote the
// register. luaG_typeerror uses the same path before it raises the error.
int CurrentPC(lua_State* L, CallInfo* ci)
{
	if (!isLua(ci))
		return -1;
	if (ci == L->ci)
		ci->savedpc = L->savedpc;
	return pcRel(ci->savedpc, ci_func(ci)->l.p);
}

Proto* GetLuaProto(CallInfo* ci)
{
	return isLua(ci) ? ci_func(ci)->l.p : nullptr;
}

const char* FindLocal(lua_State* L, CallInfo* ci, int n)
{
	Proto* fp = GetLuaProto(ci);
	const char* name = (fp != nullptr) ? luaF_getlocalname(fp, n, CurrentPC(L, ci)) : nullptr;
	if (name != nullptr)
		return name;
	// A slot without a name still counts when it lies inside the frame, which ends at the stack
	// top for the running call and at the next call's function for the others. Slots are numbered
	// from 1, so n == 1 is base.
	const StkId limit = (ci == L->ci) ? L->top : (ci + 1)->func;
	if (limit - ci->base >= n && n > 0)
		return "(*temporary)";
	return nullptr;
}

void FuncInfo(lua_Debug* ar, Closure* cl)
{
	if (cl->c.isC) {
		ar->source = "=[C]";
		ar->linedefined = -1;
		ar->lastlinedefined = -1;
		ar->what = "C";
	} else {
		ar->source = getstr(cl->l.p->source);
		ar->linedefined = cl->l.p->linedefined;
		ar->lastlinedefined = cl->l.p->lastlinedefined;
		ar->what = (ar->linedefined == 0) ? "main" : "Lua";
	}
	luaO_chunkid(ar->short_src, ar->source, LUA_IDSIZE);
}

void InfoTailCall(lua_Debug* ar)
{
	ar->name = ar->namewhat = "";
	ar->what = "tail";
	ar->lastlinedefined = ar->linedefined = ar->currentline = -1;
	ar->source = "=(tail call)";
	luaO_chunkid(ar->short_src, ar->source, LUA_IDSIZE);
	ar->nups = 0;
}

void CollectValidLines(lua_State* L, Closure* f)
{
	if (f == nullptr || f->c.isC) {
		setnilvalue(L->top);
	} else {
		Table* t = luaH_new(L, 0, 0);
		const int* lineinfo = f->l.p->lineinfo;
		for (int i = 0; i < f->l.p->sizelineinfo; i++)
			setbvalue(luaH_setnum(L, t, lineinfo[i]), 1);
		sethvalue(L, L->top, t);
	}
	incr_top(L);
}

const char* KName(Proto* p, int c)
{
	if (ISK(c) && ttisstring(&p->k[INDEXK(c)]))
		return svalue(&p->k[INDEXK(c)]);
	return "?";
}

const char* GetObjName(lua_State* L, CallInfo* ci, int stackpos, const char** name)
{
	if (!isLua(ci))
		return nullptr;
	Proto* p = ci_func(ci)->l.p;
	const int pc = CurrentPC(L, ci);
	*name = luaF_getlocalname(p, stackpos + 1, pc);
	if (*name != nullptr)
		return "local";
	// No active local owns the slot, so the name is taken from the instruction that last wrote it
	// before pc.
	const Instruction i = luaG_symbexec(p, pc, stackpos);
	switch (GET_OPCODE(i)) {
	case OP_GETGLOBAL:
		*name = svalue(&p->k[GETARG_Bx(i)]);
		return "global";
	case OP_MOVE: {
		const int a = GETARG_A(i);
		const int b = GETARG_B(i);
		// A MOVE passes the question on to its source register. Only a lower source is followed,
		// so the register number drops with each step and the recursion ends.
		if (b < a)
			return GetObjName(L, ci, b, name);
		break;
	}
	case OP_GETTABLE:
		*name = KName(p, GETARG_C(i));
		return "field";
	case OP_GETUPVAL: {
		const int u = GETARG_B(i);
		*name = (p->upvalues != nullptr && u < p->sizeupvalues) ? getstr(p->upvalues[u]) : "?";
		return "upvalue";
	}
	case OP_SELF:
		*name = KName(p, GETARG_C(i));
		return "method";
	default:
		break;
	}
	return nullptr;
}

const char* GetFuncName(lua_State* L, CallInfo* ci, const char** name)
{
	if ((isLua(ci) && ci->tailcalls > 0) || !isLua(ci - 1))
		return nullptr; // the caller is gone or is not Lua code
	ci--;
	const Instruction i = ci_func(ci)->l.p->code[CurrentPC(L, ci)];
	// For these three opcodes register A holds the function being called, so naming that register
	// names the callee.
	if (GET_OPCODE(i) == OP_CALL || GET_OPCODE(i) == OP_TAILCALL || GET_OPCODE(i) == OP_TFORLOOP)
		return GetObjName(L, ci, GETARG_A(i), name);
	return nullptr;
}

int AuxGetInfo(lua_State* L, const char* what, lua_Debug* ar, Closure* f, CallInfo* ci)
{
	int status = 1;
	if (f == nullptr) {
		InfoTailCall(ar);
		return status;
	}
	for (; *what; what++) {
		switch (*what) {
		case 'S':
			FuncInfo(ar, f);
			break;
		case 'l':
			ar->currentline = (ci != nullptr) ? luaG_currentline(L, ci) : -1;
			break;
		case 'u':
			ar->nups = f->c.nupvalues;
			break;
		case 'n':
			ar->namewhat = (ci != nullptr) ? GetFuncName(L, ci, &ar->name) : nullptr;
			if (ar->namewhat == nullptr) {
				ar->namewhat = "";
				ar->name = nullptr;
			}
			break;
		// lua_getinfo pushes these two results itself; they are listed here so that they do not
		// count as unknown options.
		case 'L':
		case 'f':
			break;
		default:
			status = 0;
		}
	}
	return status;
}

bool IsInStack(CallInfo* ci, const TValue* o)
{
	for (StkId p = ci->base; p < ci->top; p++)
		if (o == p)
			return true;
	return false;
}
} // namespace

int lua_getstack(lua_State* L, int level, lua_Debug* ar)
{
	int status;
	LuaMutexLock(L);
	CallInfo* ci;
	// If the top frame has replaced 2 calls, asking for level 1 gives 1 - 1 - 2 = -2, a lost call,
	// while level 3 gives 0 and lands on the frame below.
	for (ci = L->ci; level > 0 && ci > L->base_ci; ci--) {
		level--;
		if (f_isLua(ci))
			level -= ci->tailcalls; // the replaced calls count as levels
	}
	if (level == 0 && ci > L->base_ci) {
		status = 1;
		ar->i_ci = cast_int(ci - L->base_ci);
	} else if (level < 0) { // the level fell on a lost tail call
		status = 1;
		// Index 0 is base_ci, which is not reported as a level, so it can mark a lost tail call
		// for lua_getinfo.
		ar->i_ci = 0;
	} else {
		status = 0;
	}
	LuaMutexUnlock(L);
	return status;
}

int lua_getinfo(lua_State* L, const char* what, lua_Debug* ar)
{
	LuaMutexLock(L);
	Closure* f = nullptr;
	CallInfo* ci = nullptr;
	// With '>' the function is popped from the stack and no frame belongs to it, so a requested
	// currentline is -1 and namewhat is empty.
	if (*what == '>') {
		StkId func = L->top - 1;
		what++;
		f = clvalue(func);
		L->top--;
	} else if (ar->i_ci != 0) {
		ci = L->base_ci + ar->i_ci;
		f = clvalue(ci->func);
	}
	const int status = AuxGetInfo(L, what, ar, f, ci);
	if (strchr(what, 'f')) {
		if (f == nullptr) {
			setnilvalue(L->top);
		} else {
			setclvalue(L, L->top, f);
		}
		incr_top(L);
	}
	// When both are asked for, the lines table ends up above the function, and FillInfoTable takes
	// them off in that order.
	if (strchr(what, 'L'))
		CollectValidLines(L, f);
	LuaMutexUnlock(L);
	return status;
}

const char* lua_getlocal(lua_State* L, const lua_Debug* ar, int n)
{
	CallInfo* ci = L->base_ci + ar->i_ci;
	LuaMutexLock(L);
	const char* name = FindLocal(L, ci, n);
	if (name != nullptr) {
		setobj2s(L, L->top, ci->base + (n - 1));
		incr_top(L);
	}
	LuaMutexUnlock(L);
	return name;
}

const char* lua_setlocal(lua_State* L, const lua_Debug* ar, int n)
{
	CallInfo* ci = L->base_ci + ar->i_ci;
	LuaMutexLock(L);
	const char* name = FindLocal(L, ci, n);
	// The value is popped even when no local matches, so the stack ends one shorter either way.
	L->top--;
	if (name != nullptr)
		setobjs2s(L, ci->base + (n - 1), L->top);
	LuaMutexUnlock(L);
	return name;
}

int lua_sethook(lua_State* L, lua_Hook func, int mask, int count)
{
	if (func == nullptr || mask == 0) {
		mask = 0;
		func = nullptr;
	}
	L->hook = func;
	L->basehookcount = count;
	L->hookcount = L->basehookcount;
	L->hookmask = cast_byte(mask);
	return 1;
}

lua_Hook lua_gethook(lua_State* L)
{
	return L->hook;
}

int lua_gethookmask(lua_State* L)
{
	return L->hookmask;
}

int lua_gethookcount(lua_State* L)
{
	return L->basehookcount;
}

void luaG_typeerror(lua_State* L, const TValue* o, const char* op)
{
	const char* name = nullptr;
	const char* t = luaT_typenames[ttype(o)];
	// The frame test comes first because o - L->base is a register number only for a value in this
	// frame, not for a constant or an upvalue stored elsewhere.
	const char* kind = IsInStack(L->ci, o) ? GetObjName(L, L->ci, cast_int(o - L->base), &name) : nullptr;
	if (kind != nullptr)
		luaG_runerror(L, "attempt to %s %s " LUA_QS " (a %s value)", op, kind, name, t);
	luaG_runerror(L, "attempt to %s a %s value", op, t);
}

void luaG_concaterror(lua_State* L, StkId p1, StkId p2)
{
	// Strings and numbers can be concatenated, so when p1 is one of them p2 is to blame: 1 .. nil
	// reports the nil.
	if (ttisstring(p1) || ttisnumber(p1))
		p1 = p2;
	luaG_typeerror(L, p1, "concatenate");
}

void luaG_aritherror(lua_State* L, const TValue* p1, const TValue* p2)
{
	TValue temp;
	// A string that reads as a number converts, so for "10" + {} the table is blamed.
	if (luaV_tonumber(p1, &temp) == nullptr)
		p2 = p1; // the first operand is the culprit
	luaG_typeerror(L, p2, "perform arithmetic on");
}

void luaG_ordererror(lua_State* L, const TValue* p1, const TValue* p2)
{
	const char* t1 = luaT_typenames[ttype(p1)];
	const char* t2 = luaT_typenames[ttype(p2)];
	if (strcmp(t1, t2) == 0) // full and light userdata share their name
		luaG_runerror(L, "attempt to compare two %s values", t1);
	luaG_runerror(L, "attempt to compare %s with %s", t1, t2);
}
