// Constant folding in single precision and the code shapes the generator must produce.
#include "LuaTestUtil.h"

#include "lib/lua/src/LuaObject.h"
#include "lib/lua/src/LuaOpcodes.h"
#include "streflop/streflop_libm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {
int CountOp(const Proto* p, OpCode op)
{
	int n = 0;
	for (int i = 0; i < p->sizecode; i++)
		n += (GET_OPCODE(p->code[i]) == op) ? 1 : 0;
	return n;
}

const Proto* Compile(lua_State* L, const std::string& source)
{
	if (LoadBytes(L, source, "=src") != 0) {
		ADD_FAILURE() << TopText(L);
		return nullptr;
	}
	return TopProto(L);
}
} // namespace

TEST(LuaCode, FoldsLiteralArithmeticInSinglePrecision)
{
	struct SCase {
		const char* expr;
		float value;
	};
	const SCase cases[] = {
	    {"2^10", 1024.0f},
	    {"-5%3", 1.0f},
	    {"5%-3", -1.0f},
	    {"1e38*10", std::numeric_limits<float>::infinity()},
	    {"-2^2", -4.0f},
	    {"2^3^2", 512.0f},
	    {"0.1+0.2", 0.1f + 0.2f},
	    {"16777216+1", 16777216.0f},
	    {"7/2", 3.5f},
	    {"2^0.5", streflop_libm::__ieee754_powf(2.0f, 0.5f)},
	    {"5.5%2", 1.5f},
	};
	CTestLuaState L;
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.expr);
		const Proto* p = Compile(L, std::string("return ") + c.expr);
		ASSERT_NE(p, nullptr);
		ASSERT_EQ(p->sizek, 1);
		EXPECT_EQ(nvalue(&p->k[0]), c.value);
		EXPECT_EQ(GET_OPCODE(p->code[0]), OP_LOADK);
		lua_pop(L, 1);
	}
}

TEST(LuaCode, LeavesDivisionByZeroAndNaNToRunTime)
{
	struct SCase {
		const char* expr;
		OpCode op;
	};
	const SCase cases[] = {
	    {"10/0", OP_DIV}, {"1%0", OP_MOD}, {"0/0", OP_DIV}, {"0*1e39", OP_MUL}, // zero times infinity is NaN
	};
	CTestLuaState L;
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.expr);
		const Proto* p = Compile(L, std::string("return ") + c.expr);
		ASSERT_NE(p, nullptr);
		EXPECT_EQ(CountOp(p, c.op), 1);
		lua_pop(L, 1);
	}
}

TEST(LuaCode, NumbersRoundingToOneFloatShareAConstant)
{
	CTestLuaState L;
	const Proto* p = Compile(L, "local a, b, c, d = 0.1, 0.10000000001, 0, -0");
	ASSERT_NE(p, nullptr);
	EXPECT_EQ(p->sizek, 2);
}

TEST(LuaCode, ConcatenationChainIsOneInstruction)
{
	CTestLuaState L;
	const Proto* p = Compile(L, "local a, b, c, d; return a .. b .. c .. d");
	ASSERT_NE(p, nullptr);
	EXPECT_EQ(CountOp(p, OP_CONCAT), 1);
}

TEST(LuaCode, LiteralOperandsBeyond256ConstantsGoThroughRegisters)
{
	std::string source = "local x = {";
	for (int i = 0; i < 256; i++)
		source += "'s" + std::to_string(i) + "',";
	source += "}\nlocal y = x + 1000\n";
	CTestLuaState L;
	const Proto* p = Compile(L, source);
	ASSERT_NE(p, nullptr);
	const Instruction add = p->code[p->sizecode - 2];
	ASSERT_EQ(GET_OPCODE(add), OP_ADD);
	EXPECT_FALSE(ISK(GETARG_C(add)));
	EXPECT_EQ(GET_OPCODE(p->code[p->sizecode - 3]), OP_LOADK);
}

TEST(LuaCode, ConstructorsStoreItemsInBatchesOfFifty)
{
	struct SCase {
		int items;
		int setlists;
		int extraWords;
	};
	const SCase cases[] = {
	    {600, 12, 0}, {25551, 512, 1}, // batch 512 no longer fits in C
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.items);
		std::string source = "local t = {";
		for (int i = 0; i < c.items; i++)
			source += "1,";
		source += "}";
		CTestLuaState L;
		const Proto* p = Compile(L, source);
		ASSERT_NE(p, nullptr);
		int setlists = 0;
		int extraWords = 0;
		for (int i = 0; i < p->sizecode; i++) {
			if (GET_OPCODE(p->code[i]) != OP_SETLIST)
				continue;
			setlists++;
			if (GETARG_C(p->code[i]) == 0) {
				extraWords++;
				EXPECT_EQ(p->code[i + 1], 512u);
				i++;
			}
		}
		EXPECT_EQ(setlists, c.setlists);
		EXPECT_EQ(extraWords, c.extraWords);
	}
}

TEST(LuaCode, TooManyRegistersIsAnError)
{
	std::string source = "local t = {} t.x = f(";
	for (int i = 0; i < 260; i++)
		source += "1,";
	source += "1)";
	CTestLuaState L;
	EXPECT_EQ(CompileError(L, source), "src:1: function or expression too complex near '1'");
}
