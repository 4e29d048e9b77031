/*
 * Turns a compiled Lua function into text, one row per instruction, and then does the same for the
 * functions nested in it. ListFunction writes a header, then builds each row from the operand
 * column and a tail that resolves constants, names and jump targets. The helpers read the Proto
 * and return strings. The instruction index is passed by reference to Comment, which may advance
 * it past a data word.
 */
#include "LuaLister.h"

#include "lib/lua/src/LuaOpcodes.h"
#include "lib/lua/src/LuaState.h"

#include <cctype>
#include <cstdio>
#include <string>

namespace {
const char* Plural(int n)
{
	return (n == 1) ? "" : "s";
}

// Results are cut at 511 characters. Arguments travel through C varargs, so strings must be passed
// as char pointers, not std::string.
std::string Format(const char* fmt, auto... args)
{
	char buf[512];
	snprintf(buf, sizeof(buf), fmt, args...);
	return buf;
}

// Walks the stored length instead of stopping at a zero byte, so embedded zeros are listed too.
// Unprintable bytes without a short escape become three decimal digits: byte 0 gives \000, byte 27
// gives \027.
std::string QuoteString(const TString* ts)
{
	std::string out = "\"";
	const char* s = getstr(ts);
	for (size_t i = 0; i < ts->tsv.len; i++) {
		const unsigned char c = static_cast<unsigned char>(s[i]);
		switch (c) {
		case '"':
			out += "\\\"";
			break;
		case '\\':
			out += "\\\\";
			break;
		case '\a':
			out += "\\a";
			break;
		case '\b':
			out += "\\b";
			break;
		case '\f':
			out += "\\f";
			break;
		case '\n':
			out += "\\n";
			break;
		case '\r':
			out += "\\r";
			break;
		case '\t':
			out += "\\t";
			break;
		case '\v':
			out += "\\v";
			break;
		default:
			out += isprint(c) ? std::string(1, static_cast<char>(c)) : Format("\\%03u", c);
		}
	}
	return out + "\"";
}

std::string Constant(const Proto* f, int i)
{
	const TValue* o = &f->k[i];
	switch (ttype(o)) {
	case LUA_TNIL:
		return "nil";
	case LUA_TBOOLEAN:
		return bvalue(o) ? "true" : "false";
	case LUA_TNUMBER:
		return Format("%.14g", static_cast<double>(nvalue(o)));
	case LUA_TSTRING:
		return QuoteString(rawtsvalue(o));
	default:
		return "?";
	}
}

std::string RK(const Proto* f, int x)
{
	return ISK(x) ? Constant(f, INDEXK(x)) : "-";
}

// Constants print as negative numbers to keep them apart from registers: constant index 0 becomes
// -1, index 4 becomes -5. B and C are left out when the opcode's mode marks them unused.
std::string Operands(OpCode o, Instruction i)
{
	const int a = GETARG_A(i);
	switch (getOpMode(o)) {
	case iABC: {
		std::string s = Format("%d", a);
		const int b = GETARG_B(i);
		const int c = GETARG_C(i);
		if (getBMode(o) != OpArgN)
			s += Format(" %d", ISK(b) ? (-1 - INDEXK(b)) : b);
		if (getCMode(o) != OpArgN)
			s += Format(" %d", ISK(c) ? (-1 - INDEXK(c)) : c);
		return s;
	}
	case iABx:
		return Format("%d %d", a, (getBMode(o) == OpArgK) ? -1 - GETARG_Bx(i) : GETARG_Bx(i));
	case iAsBx:
		return (o == OP_JMP) ? Format("%d", GETARG_sBx(i)) : Format("%d %d", a, GETARG_sBx(i));
	}
	return "";
}

std::string Comment(const Proto* f, int& pc)
{
	const Instruction i = f->code[pc];
	const OpCode o = GET_OPCODE(i);
	const int b = GETARG_B(i);
	const int c = GETARG_C(i);
	switch (o) {
	case OP_LOADK:
		return "\t; " + Constant(f, GETARG_Bx(i));
	case OP_GETUPVAL:
	case OP_SETUPVAL:
		return Format("\t; %s", (f->sizeupvalues > 0) ? getstr(f->upvalues[b]) : "-");
	case OP_GETGLOBAL:
	case OP_SETGLOBAL:
		return Format("\t; %s", getstr(rawtsvalue(&f->k[GETARG_Bx(i)])));
	case OP_GETTABLE:
	case OP_SELF:
		return ISK(c) ? "\t; " + Constant(f, INDEXK(c)) : "";
	case OP_SETTABLE:
	case OP_ADD:
	case OP_SUB:
	case OP_MUL:
	case OP_DIV:
	case OP_POW:
	case OP_EQ:
	case OP_LT:
	case OP_LE:
		return (ISK(b) || ISK(c)) ? "\t; " + RK(f, b) + " " + RK(f, c) : "";
	case OP_JMP:
	case OP_FORLOOP:
	case OP_FORPREP:
		// Jumps count from the following instruction and rows are numbered from one, hence the 2:
		// at pc 4 an offset of 3 reaches index 8, shown as 9.
		return Format("\t; to %d", GETARG_sBx(i) + pc + 2);
	case OP_CLOSURE:
		return Format("\t; %p", static_cast<const void*>(f->p[GETARG_Bx(i)]));
	case OP_SETLIST:
		// A zero C means the batch number fills the next code word. Stepping pc over it keeps
		// ListFunction from decoding that number as an instruction.
		if (c == 0)
			return Format("\t; %d", static_cast<int>(f->code[++pc]));
		return Format("\t; %d", c);
	default:
		return "";
	}
}

std::string Header(const Proto* f)
{
	const char* s = (f->source != nullptr) ? getstr(f->source) : "=?";
	// A leading @ or = only marks the kind of chunk name and is dropped; an escape byte is how a
	// precompiled chunk begins.
	if (*s == '@' || *s == '=')
		s++;
	else if (*s == '\033')
		s = "(bstring)";
	else
		s = "(string)";
	std::string out = Format("\n%s <%s:%d,%d> (%d instruction%s, %d bytes at %p)\n",
	                         (f->linedefined == 0) ? "main" : "function", s, f->linedefined, f->lastlinedefined,
	                         f->sizecode, Plural(f->sizecode), f->sizecode * 4, static_cast<const void*>(f));
	out += Format("%d%s param%s, %d slot%s, %d upvalue%s, ", f->numparams, f->is_vararg ? "+" : "",
	              Plural(f->numparams), f->maxstacksize, Plural(f->maxstacksize), f->nups, Plural(f->nups));
	out += Format("%d local%s, %d constant%s, %d function%s\n", f->sizelocvars, Plural(f->sizelocvars), f->sizek,
	              Plural(f->sizek), f->sizep, Plural(f->sizep));
	return out;
}
} // namespace

std::string ListFunction(const Proto* f)
{
	std::string out = Header(f);
	for (int pc = 0; pc < f->sizecode; pc++) {
		const Instruction i = f->code[pc];
		const OpCode o = GET_OPCODE(i);
		// Without line information the line becomes 0, which prints as [-].
		const int line = (f->lineinfo != nullptr) ? f->lineinfo[pc] : 0;
		out += Format("\t%d\t", pc + 1);
		out += (line > 0) ? Format("[%d]\t", line) : std::string("[-]\t");
		out += Format("%-9s\t", luaP_opnames[o]);
		out += Operands(o, i);
		out += Comment(f, pc);
		out += "\n";
	}
	for (int n = 0; n < f->sizep; n++)
		out += ListFunction(f->p[n]);
	return out;
}
