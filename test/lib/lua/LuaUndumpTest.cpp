// Binary chunks: header, round trip, the privileged-only load path and every
// refusal of a malformed chunk.
#include "LuaLister.h"
#include "LuaTestUtil.h"

#include "lib/lua/src/LuaObject.h"
#include "lib/lua/src/LuaOpcodes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {
/// Writes function blocks field by field, for building chunks by hand.
class CChunkWriter {
public:
	// The length is given because the header contains zero bytes, at which a plain C string would
	// end. The bytes equal those HeaderRecordsSinglePrecisionNumbers expects of a real dump.
	CChunkWriter() { bytes = std::string("\x1bLua\x51\x00\x01\x04\x08\x04\x04\x00", 12); }

	CChunkWriter& Int(int v) { return Raw(&v, sizeof(v)); }
	CChunkWriter& Number(lua_Number v) { return Raw(&v, sizeof(v)); }
	CChunkWriter& Byte(int v)
	{
		bytes += static_cast<char>(v);
		return *this;
	}
	CChunkWriter& String(const std::string& s)
	{
		// The stored size includes the terminating zero: "3" is written as size 2 and two bytes.
		// Size 0 stands for an absent string, so an empty one has size 1.
		const size_t size = s.size() + 1;
		Raw(&size, sizeof(size));
		bytes.append(s.c_str(), size);
		return *this;
	}
	CChunkWriter& NoString()
	{
		const size_t size = 0;
		return Raw(&size, sizeof(size));
	}
	/// Source, lines, counts and flags of a function block.
	CChunkWriter& Head(bool withSource = true, int maxStack = 2)
	{
		if (withSource)
			String("=t");
		else
			NoString();
		return Int(0).Int(0).Byte(0).Byte(0).Byte(VARARG_ISVARARG).Byte(maxStack);
	}
	// The writer just appends, so a block must be built in the order it is read: Head, Code, the
	// constants with their count, then the tail.
	CChunkWriter& Code(std::initializer_list<Instruction> code)
	{
		Int(static_cast<int>(code.size()));
		for (Instruction i : code)
			Raw(&i, sizeof(i));
		return *this;
	}
	/// Empty nested functions, line information, locals and upvalue names.
	CChunkWriter& EmptyTail() { return Int(0).Int(0).Int(0).Int(0); }

	std::string bytes;

private:
	CChunkWriter& Raw(const void* p, size_t n)
	{
		bytes.append(static_cast<const char*>(p), n);
		return *this;
	}
};

// Operand B is the number of returned values plus one, so this returns nothing.
const Instruction Return01 = CREATE_ABC(OP_RETURN, 0, 1, 0);

std::string LoadError(lua_State* L, const std::string& bytes)
{
	// The name "=bin" makes messages begin with "bin:", which the callers compare in full.
	const int status = LoadBytes(L, bytes, "=bin", true);
	std::string msg = (status == 0) ? std::string() : TopText(L);
	if (status != 0) {
		EXPECT_EQ(status, LUA_ERRSYNTAX) << msg;
	}
	lua_pop(L, 1);
	return msg;
}

// Listings of two copies of a function can differ in the addresses printed. "at 0x7f3a," becomes
// "at ADDR,", so they can be compared as text.
std::string Masked(const std::string& s)
{
	std::string out;
	for (size_t i = 0; i < s.size(); i++) {
		if (s.compare(i, 2, "0x") != 0) {
			out += s[i];
			continue;
		}
		out += "ADDR";
		for (i += 2; i < s.size() && isxdigit(static_cast<unsigned char>(s[i])); i++) {
		}
		// Steps back to the last digit, as the loop's own i++ would otherwise skip the character
		// after the address.
		i--;
	}
	return out;
}

const char* const Sample = "local a, b = 1, 'two'\nlocal function f(x) return x + a end\nreturn f(b), {a, b}\n";
} // namespace

TEST(LuaUndump, HeaderRecordsSinglePrecisionNumbers)
{
	CTestLuaState L;
	ASSERT_EQ(LoadBytes(L, "return 1", "=t"), 0);
	const std::string dump = DumpTop(L);
	const unsigned char expected[] = {0x1B, 0x4C, 0x75, 0x61, 0x51, 0x00, 0x01, 0x04, 0x08, 0x04, 0x04, 0x00};
	ASSERT_GE(dump.size(), sizeof(expected));
	EXPECT_EQ(memcmp(dump.data(), expected, sizeof(expected)), 0);
}

TEST(LuaUndump, RoundTripKeepsCodeDebugInformationAndSource)
{
	CTestLuaState L;
	ASSERT_EQ(LoadBytes(L, Sample, "@sample.lua"), 0);
	const std::string original = ListFunction(TopProto(L));
	const std::string dump = DumpTop(L);
	// The dump carries its own source, so the name passed here must not show up in the prototype.
	ASSERT_EQ(LoadBytes(L, dump, "=ignored", true), 0) << TopText(L);
	const Proto* p = TopProto(L);
	EXPECT_EQ(Masked(ListFunction(p)), Masked(original));
	EXPECT_STREQ(getstr(p->source), "@sample.lua");
	EXPECT_STREQ(getstr(p->p[0]->source), "@sample.lua");
	// The main function's locals are a, b and f, so index 2 is f.
	ASSERT_EQ(p->sizelocvars, 3);
	EXPECT_STREQ(getstr(p->locvars[2].varname), "f");
	EXPECT_EQ(p->sizelineinfo, p->sizecode);
	// The loaded copy is now on top; dumping it must give the same bytes as dumping the compiled
	// function.
	EXPECT_EQ(DumpTop(L), dump);
}

TEST(LuaUndump, OrdinaryLoadsRefuseBinaryChunks)
{
	CTestLuaState L;
	ASSERT_EQ(LoadBytes(L, Sample, "=t"), 0);
	const std::string dump = DumpTop(L);
	// The second input shares just its first byte with a chunk, so that byte alone must bring the
	// refusal, before a header is looked at.
	const std::string inputs[] = {dump, "\x1b not really a chunk"};
	for (const std::string& in : inputs) {
		EXPECT_EQ(LoadBytes(L, in, "=t"), LUA_ERRRUN);
		EXPECT_EQ(TopText(L), "bytecode unsupported");
		lua_pop(L, 1);
	}
}

TEST(LuaUndump, MalformedHeadersAreRefused)
{
	CTestLuaState L;
	ASSERT_EQ(LoadBytes(L, "return 1", "=t"), 0);
	const std::string dump = DumpTop(L);
	struct SCase {
		size_t offset;
		char value;
		const char* why;
	};
	const SCase cases[] = {
	    {4, 0x52, "another version"},
	    {6, 0x00, "big-endian marker"},
	    {10, 0x08, "double-precision numbers"},
	    {11, 0x01, "integral numbers"},
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.why);
		std::string bad = dump;
		// One byte is changed in a fresh copy, so each refusal has a single cause.
		bad[c.offset] = c.value;
		EXPECT_EQ(LoadError(L, bad), "bin: bad header in precompiled chunk");
	}
}

TEST(LuaUndump, ChunkCutAnywhereEndsUnexpectedly)
{
	CTestLuaState L;
	ASSERT_EQ(LoadBytes(L, Sample, "=t"), 0);
	const std::string dump = DumpTop(L);
	// Starts at 1, since no bytes at all is an empty text chunk, which compiles. Lengths below 12
	// cut the header itself and must give the same message.
	for (size_t len = 1; len < dump.size(); len++) {
		SCOPED_TRACE(len);
		EXPECT_EQ(LoadError(L, dump.substr(0, len)), "bin: unexpected end in precompiled chunk");
	}
}

TEST(LuaUndump, MalformedFunctionBlocksAreRefused)
{
	struct SCase {
		std::string bytes;
		std::string message;
		const char* why;
	};
	auto chunk = [] { return CChunkWriter(); };
	// Head allows two registers, so register 5 is out of range. Jump offsets are stored with
	// MAXARG_sBx added, so MAXARG_sBx + 5 means 5 ahead, past the two instructions.
	const SCase cases[] = {
	    {chunk().Head().Code({Return01}).Int(-1).bytes, "bad integer", "negative constant count"},
	    {chunk().Head().Code({Return01}).Int(1).Byte(9).bytes, "bad constant", "unknown constant type"},
	    {chunk().Head().Code({Return01}).Int(1).Byte(LUA_TSTRING).NoString().bytes, "bad constant",
	     "absent string constant"},
	    {chunk().Head().Code({Return01}).Int(0).Int(0).Int(0).Int(1).NoString().Int(0).Int(1).Int(0).bytes,
	     "bad constant", "absent local variable name"},
	    {chunk().Head().Code({CREATE_ABC(OP_MOVE, 0, 1, 0)}).Int(0).EmptyTail().bytes, "bad code",
	     "last instruction is not a return"},
	    {chunk().Head().Code({CREATE_ABC(OP_MOVE, 5, 0, 0), Return01}).Int(0).EmptyTail().bytes, "bad code",
	     "register beyond the stack size"},
	    {chunk().Head().Code({CREATE_ABx(OP_LOADK, 0, 3), Return01}).Int(0).EmptyTail().bytes, "bad code",
	     "constant index beyond the constants"},
	    {chunk().Head().Code({CREATE_ABx(OP_JMP, 0, MAXARG_sBx + 5), Return01}).Int(0).EmptyTail().bytes, "bad code",
	     "jump beyond the code"},
	    {chunk()
	         .Head()
	         .Code({CREATE_ABC(OP_ADDNUM, 0, 0, RKASK(0)), Return01})
	         .Int(1)
	         .Byte(LUA_TNUMBER)
	         .Number(1)
	         .EmptyTail()
	         .bytes,
	     "bad code", "the machine's own form of an addition to a number constant"},
	};
	CTestLuaState L;
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(LoadError(L, c.bytes), "bin: " + c.message + " in precompiled chunk");
	}
}

TEST(LuaUndump, ArithmeticWithNumberConstantsIsDumpedAsItWasLoaded)
{
	// registers against a number constant (which the machine runs in forms of its own),
	// constants against a register, a string constant and an operator without a form
	const Instruction jump = CREATE_ABx(OP_JMP, 0, MAXARG_sBx);
	CChunkWriter w;
	w.Head()
	    .Code({CREATE_ABC(OP_ADD, 1, 0, RKASK(0)), CREATE_ABC(OP_SUB, 1, 0, RKASK(0)),
	           CREATE_ABC(OP_MUL, 1, 0, RKASK(0)), CREATE_ABC(OP_DIV, 1, 0, RKASK(0)),
	           CREATE_ABC(OP_EQ, 1, 0, RKASK(0)), jump, CREATE_ABC(OP_LT, 0, 0, RKASK(0)), jump,
	           CREATE_ABC(OP_LE, 1, 0, RKASK(0)), jump, CREATE_ABC(OP_ADD, 1, RKASK(0), 0),
	           CREATE_ABC(OP_SUB, 1, 0, RKASK(1)), CREATE_ABC(OP_MOD, 1, 0, RKASK(0)),
	           CREATE_ABC(OP_LT, 1, RKASK(0), 0), jump, CREATE_ABC(OP_LE, 0, RKASK(0), 0), jump, Return01})
	    .Int(2)
	    .Byte(LUA_TNUMBER)
	    .Number(2)
	    .Byte(LUA_TSTRING)
	    .String("3")
	    .EmptyTail();
	CTestLuaState L;
	ASSERT_EQ(LoadBytes(L, w.bytes, "=bin", true), 0) << TopText(L);
	const Proto* p = TopProto(L);
	// code[1] is the subtraction with a number constant on the right, replaced on loading by the
	// form after OP_ADDNUM. code[10] has its constant on the left and keeps its opcode.
	EXPECT_EQ(GET_CODEDOP(p->code[1]), OP_ADDNUM + 1) << "the forms are in use";
	EXPECT_EQ(GET_CODEDOP(p->code[10]), OP_ADD);
	// The dump must turn the machine's forms back into the plain opcodes, as a load refuses those
	// forms in a chunk.
	EXPECT_EQ(DumpTop(L), w.bytes);
}

TEST(LuaUndump, NestingBeyondTwoHundredIsTooDeep)
{
	// The depth counts the enclosing functions, with one more inside them: 199 makes 200 levels
	// and loads, 201 makes 202 and is refused.
	for (int depth : {199, 201}) {
		SCOPED_TRACE(depth);
		CChunkWriter w;
		for (int i = 0; i < depth; i++)
			w.Head(i == 0).Code({Return01}).Int(0).Int(1); // no constants, one nested function
		w.Head(false).Code({Return01}).Int(0).EmptyTail();
		// Finishes the enclosing blocks from the inside out: their nested count is already
		// written, so three empty counts remain.
		for (int i = 0; i < depth; i++)
			w.Int(0).Int(0).Int(0);
		CTestLuaState L;
		EXPECT_EQ(LoadError(L, w.bytes), depth < 200 ? "" : "bin: code too deep in precompiled chunk");
	}
}

TEST(LuaUndump, AbsentMainSourceBecomesUnknown)
{
	CTestLuaState L;
	const std::string bytes = CChunkWriter().Head(false).Code({Return01}).Int(0).EmptyTail().bytes;
	ASSERT_EQ(LoadBytes(L, bytes, "\x1b", true), 0) << TopText(L);
	EXPECT_STREQ(getstr(TopProto(L)->source), "=?");
	lua_pop(L, 1);
	// Twenty bytes are the 12 of the header and the 8-byte size of the absent source, so the input
	// ends before the first line number. A name that starts with the signature byte appears in
	// messages as "binary string".
	EXPECT_EQ(LoadBytes(L, bytes.substr(0, 20), "\x1b", true), LUA_ERRSYNTAX);
	EXPECT_EQ(TopText(L), "binary string: unexpected end in precompiled chunk");
}
