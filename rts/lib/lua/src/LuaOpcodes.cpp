// Opcode names and operand modes, and the number-constant forms of code.
#include "lib/lua/src/LuaOpcodes.h"

#include "lib/lua/src/LuaObject.h"

// Both tables are indexed by an opcode's value, so their entries must keep the order of enum
// OpCode. Mode packs a row into one byte, and the header's getters take the bits out again.
// luaP_numberforms works on a function's finished code instead and swaps opcodes in place. The
// values it writes lie past the last plain opcode, so a table lookup needs the one GET_OPCODE
// answers.
const char* const luaP_opnames[NUM_OPCODES + 1] = {
    "MOVE",     "LOADK",    "LOADBOOL", "LOADNIL", "GETUPVAL", "GETGLOBAL", "GETTABLE", "SETGLOBAL",
    "SETUPVAL", "SETTABLE", "NEWTABLE", "SELF",    "ADD",      "SUB",       "MUL",      "DIV",
    "MOD",      "POW",      "UNM",      "NOT",     "LEN",      "CONCAT",    "JMP",      "EQ",
    "LT",       "LE",       "TEST",     "TESTSET", "CALL",     "TAILCALL",  "RETURN",   "FORLOOP",
    "FORPREP",  "TFORLOOP", "SETLIST",  "CLOSE",   "CLOSURE",  "VARARG",    nullptr};

namespace {
constexpr lu_byte Mode(int t, int a, OpArgMask b, OpArgMask c, OpMode m)
{
	// The two flags take bits 7 and 6, then B, C and the format take two bits each. EQ gives 128 +
	// 48 + 12 + 0 = 188.
	return static_cast<lu_byte>((t << 7) | (a << 6) | (b << 4) | (c << 2) | m);
}
} // namespace

const lu_byte luaP_opmodes[NUM_OPCODES] = {
    Mode(0, 1, OpArgR, OpArgN, iABC),  // MOVE
    Mode(0, 1, OpArgK, OpArgN, iABx),  // LOADK
    Mode(0, 1, OpArgU, OpArgU, iABC),  // LOADBOOL
    Mode(0, 1, OpArgR, OpArgN, iABC),  // LOADNIL
    Mode(0, 1, OpArgU, OpArgN, iABC),  // GETUPVAL
    Mode(0, 1, OpArgK, OpArgN, iABx),  // GETGLOBAL
    Mode(0, 1, OpArgR, OpArgK, iABC),  // GETTABLE
    Mode(0, 0, OpArgK, OpArgN, iABx),  // SETGLOBAL
    Mode(0, 0, OpArgU, OpArgN, iABC),  // SETUPVAL
    Mode(0, 0, OpArgK, OpArgK, iABC),  // SETTABLE
    Mode(0, 1, OpArgU, OpArgU, iABC),  // NEWTABLE
    Mode(0, 1, OpArgR, OpArgK, iABC),  // SELF
    Mode(0, 1, OpArgK, OpArgK, iABC),  // ADD
    Mode(0, 1, OpArgK, OpArgK, iABC),  // SUB
    Mode(0, 1, OpArgK, OpArgK, iABC),  // MUL
    Mode(0, 1, OpArgK, OpArgK, iABC),  // DIV
    Mode(0, 1, OpArgK, OpArgK, iABC),  // MOD
    Mode(0, 1, OpArgK, OpArgK, iABC),  // POW
    Mode(0, 1, OpArgR, OpArgN, iABC),  // UNM
    Mode(0, 1, OpArgR, OpArgN, iABC),  // NOT
    Mode(0, 1, OpArgR, OpArgN, iABC),  // LEN
    Mode(0, 1, OpArgR, OpArgR, iABC),  // CONCAT
    Mode(0, 0, OpArgR, OpArgN, iAsBx), // JMP
    Mode(1, 0, OpArgK, OpArgK, iABC),  // EQ
    Mode(1, 0, OpArgK, OpArgK, iABC),  // LT
    Mode(1, 0, OpArgK, OpArgK, iABC),  // LE
    Mode(1, 1, OpArgR, OpArgU, iABC),  // TEST
    Mode(1, 1, OpArgR, OpArgU, iABC),  // TESTSET
    Mode(0, 1, OpArgU, OpArgU, iABC),  // CALL
    Mode(0, 1, OpArgU, OpArgU, iABC),  // TAILCALL
    Mode(0, 0, OpArgU, OpArgN, iABC),  // RETURN
    Mode(0, 1, OpArgR, OpArgN, iAsBx), // FORLOOP
    Mode(0, 1, OpArgR, OpArgN, iAsBx), // FORPREP
    Mode(1, 0, OpArgN, OpArgU, iABC),  // TFORLOOP
    Mode(0, 0, OpArgU, OpArgU, iABC),  // SETLIST
    Mode(0, 0, OpArgN, OpArgN, iABC),  // CLOSE
    Mode(0, 1, OpArgU, OpArgN, iABx),  // CLOSURE
    Mode(0, 1, OpArgU, OpArgN, iABC),  // VARARG
};

void luaP_numberforms(Proto* p)
{
	for (int pc = 0; pc < p->sizecode; ++pc) {
		Instruction& i = p->code[pc];
		// The opcode is read as stored, so an instruction already rewritten matches neither range
		// below and a second run changes nothing.
		const int op = GET_CODEDOP(i);
		int form;
		// The range ends at DIV, which leaves MOD and POW plain. SUB, for example, is 13 and
		// becomes 38 + 1 = 39.
		if (op >= OP_ADD && op <= OP_DIV)
			form = OP_ADDNUM + (op - OP_ADD);
		else if (op >= OP_EQ && op <= OP_LE)
			form = OP_EQNUM + (op - OP_EQ);
		else
			continue;
		// Only a register on the left and a number constant on the right qualify, so 2 - x stays
		// plain. C must be known as a constant before it indexes k: 259 has the 256 bit set and
		// means k[3]. The operand bits stay as they were, which lets luaP_plaincode restore the
		// instruction from its opcode alone.
		if (!ISK(GETARG_B(i)) && ISK(GETARG_C(i)) && ttisnumber(&p->k[INDEXK(GETARG_C(i))]))
			i = (i & MASK0(SIZE_OP, POS_OP)) | static_cast<Instruction>(form);
	}
}
