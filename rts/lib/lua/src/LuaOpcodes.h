// Instruction format and opcodes of the virtual machine: 6-bit opcode,
// 8-bit A, 9-bit B and C (or 18-bit Bx / signed sBx). Constant tables only.
#pragma once

#include "lib/lua/src/LuaConf.h"

enum OpMode { iABC, iABx, iAsBx };

constexpr int SIZE_C = 9;
constexpr int SIZE_B = 9;
constexpr int SIZE_Bx = SIZE_C + SIZE_B;
constexpr int SIZE_A = 8;
constexpr int SIZE_OP = 6;
constexpr int POS_OP = 0;
constexpr int POS_A = POS_OP + SIZE_OP;
constexpr int POS_C = POS_A + SIZE_A;
constexpr int POS_B = POS_C + SIZE_C;
constexpr int POS_Bx = POS_C;

constexpr int MAXARG_Bx = (1 << SIZE_Bx) - 1;
constexpr int MAXARG_sBx = MAXARG_Bx >> 1;
constexpr int MAXARG_A = (1 << SIZE_A) - 1;
constexpr int MAXARG_B = (1 << SIZE_B) - 1;
constexpr int MAXARG_C = (1 << SIZE_C) - 1;

#define MASK1(n, p) ((~((~(Instruction)0) << (n))) << (p))
#define MASK0(n, p) (~MASK1(n, p))

#define GET_OPCODE(i) luaP_plainop(static_cast<int>(((i) >> POS_OP) & MASK1(SIZE_OP, 0)))
#define GET_CODEDOP(i) (cast(int, ((i) >> POS_OP) & MASK1(SIZE_OP, 0)))
#define SET_OPCODE(i, o)                                                                                               \
	((i) = (((i)&MASK0(SIZE_OP, POS_OP)) | ((cast(Instruction, o) << POS_OP) & MASK1(SIZE_OP, POS_OP))))
#define GETARG_A(i) (cast(int, ((i) >> POS_A) & MASK1(SIZE_A, 0)))
#define SETARG_A(i, u) ((i) = (((i)&MASK0(SIZE_A, POS_A)) | ((cast(Instruction, u) << POS_A) & MASK1(SIZE_A, POS_A))))
#define GETARG_B(i) (cast(int, ((i) >> POS_B) & MASK1(SIZE_B, 0)))
#define SETARG_B(i, b) ((i) = (((i)&MASK0(SIZE_B, POS_B)) | ((cast(Instruction, b) << POS_B) & MASK1(SIZE_B, POS_B))))
#define GETARG_C(i) (cast(int, ((i) >> POS_C) & MASK1(SIZE_C, 0)))
#define SETARG_C(i, b) ((i) = (((i)&MASK0(SIZE_C, POS_C)) | ((cast(Instruction, b) << POS_C) & MASK1(SIZE_C, POS_C))))
#define GETARG_Bx(i) (cast(int, ((i) >> POS_Bx) & MASK1(SIZE_Bx, 0)))
#define SETARG_Bx(i, b)                                                                                                \
	((i) = (((i)&MASK0(SIZE_Bx, POS_Bx)) | ((cast(Instruction, b) << POS_Bx) & MASK1(SIZE_Bx, POS_Bx))))
#define GETARG_sBx(i) (GETARG_Bx(i) - MAXARG_sBx)
#define SETARG_sBx(i, b) SETARG_Bx((i), cast(unsigned int, (b) + MAXARG_sBx))

#define CREATE_ABC(o, a, b, c)                                                                                         \
	((cast(Instruction, o) << POS_OP) | (cast(Instruction, a) << POS_A) | (cast(Instruction, b) << POS_B) |            \
	 (cast(Instruction, c) << POS_C))
#define CREATE_ABx(o, a, bc)                                                                                           \
	((cast(Instruction, o) << POS_OP) | (cast(Instruction, a) << POS_A) | (cast(Instruction, bc) << POS_Bx))

constexpr int BITRK = 1 << (SIZE_B - 1);
#define ISK(x) ((x)&BITRK)
#define INDEXK(r) (cast(int, r) & ~BITRK)
constexpr int MAXINDEXRK = BITRK - 1;
#define RKASK(x) ((x) | BITRK)

constexpr int NO_REG = MAXARG_A;

enum OpCode {
	OP_MOVE,
	OP_LOADK,
	OP_LOADBOOL,
	OP_LOADNIL,
	OP_GETUPVAL,
	OP_GETGLOBAL,
	OP_GETTABLE,
	OP_SETGLOBAL,
	OP_SETUPVAL,
	OP_SETTABLE,
	OP_NEWTABLE,
	OP_SELF,
	OP_ADD,
	OP_SUB,
	OP_MUL,
	OP_DIV,
	OP_MOD,
	OP_POW,
	OP_UNM,
	OP_NOT,
	OP_LEN,
	OP_CONCAT,
	OP_JMP,
	OP_EQ,
	OP_LT,
	OP_LE,
	OP_TEST,
	OP_TESTSET,
	OP_CALL,
	OP_TAILCALL,
	OP_RETURN,
	OP_FORLOOP,
	OP_FORPREP,
	OP_TFORLOOP,
	OP_SETLIST,
	OP_CLOSE,
	OP_CLOSURE,
	OP_VARARG
};

constexpr int NUM_OPCODES = cast(int, OP_VARARG) + 1;

// A function's code, once made or loaded, has its arithmetic and comparisons of a register
// with a number constant rewritten to these forms, whose handlers need not ask where the
// operands are nor whether the constant is a number. Only the interpreter loop tells them
// apart: GET_OPCODE answers the plain opcode, the verifier refuses them in code it is given,
// and code leaves the machine plain (luaP_plaincode), so dumps and saves are as they were.
constexpr int OP_ADDNUM = NUM_OPCODES;     // ADD, SUB, MUL, DIV in this order
constexpr int OP_EQNUM = OP_ADDNUM + 4;    // EQ, LT, LE in this order
constexpr int NUM_CODEDOPS = OP_EQNUM + 3; // every value the interpreter loop dispatches
static_assert(OP_SUB == OP_ADD + 1 && OP_MUL == OP_ADD + 2 && OP_DIV == OP_ADD + 3 && OP_LT == OP_EQ + 1 &&
              OP_LE == OP_EQ + 2);

constexpr OpCode luaP_plainop(int coded)
{
	// values past the forms stay what they are, which the verifier refuses
	return (coded < NUM_OPCODES || coded >= NUM_CODEDOPS) ? static_cast<OpCode>(coded)
	       : (coded < OP_EQNUM)                           ? static_cast<OpCode>(OP_ADD + (coded - OP_ADDNUM))
	                                                      : static_cast<OpCode>(OP_EQ + (coded - OP_EQNUM));
}

enum OpArgMask { OpArgN, OpArgU, OpArgR, OpArgK };

extern const lu_byte luaP_opmodes[NUM_OPCODES];
extern const char* const luaP_opnames[NUM_OPCODES + 1];

struct Proto;
/// Rewrites p's code (verified, plain) to the number-constant forms where they apply.
void luaP_numberforms(Proto* p);
/// The instruction as it was made: what dumps and saves write.
inline Instruction luaP_plaincode(Instruction i)
{
	const int coded = GET_CODEDOP(i);
	return (coded < NUM_OPCODES) ? i : ((i & MASK0(SIZE_OP, POS_OP)) | static_cast<Instruction>(luaP_plainop(coded)));
}

#define getOpMode(m) (cast(OpMode, luaP_opmodes[m] & 3))
#define getBMode(m) (cast(OpArgMask, (luaP_opmodes[m] >> 4) & 3))
#define getCMode(m) (cast(OpArgMask, (luaP_opmodes[m] >> 2) & 3))
#define testAMode(m) (luaP_opmodes[m] & (1 << 6))
#define testTMode(m) (luaP_opmodes[m] & (1 << 7))

/// Positional constructor items stored per SETLIST.
constexpr int LFIELDS_PER_FLUSH = 50;
