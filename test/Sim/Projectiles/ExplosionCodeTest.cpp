// The explosion code language: member texts compiled against member records and
// run over a plain object, checked value by value and, for one text, byte by
// byte; the warnings and content errors of bad texts.
#include "Sim/Projectiles/ExpGenSpawnable.h"
#include "Sim/Projectiles/ExplosionGenerator.h"
#include "System/Exceptions.h"
#include "System/GlobalRNG.h"
#include "System/Log/ILog.h"
#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {
using CEG = CCustomExplosionGenerator;
using Info = SExpGenSpawnableMemberInfo;

/// What programs write into: one member of every kind, and a float far in.
struct Target {
	// The members that programs write start at -1, so a written 0 can be told from an element that
	// was left alone.
	float f = -1.0f;
	float g = -1.0f;
	float3 v = float3(-1.0f, -1.0f, -1.0f);
	std::int32_t i = -1;
	std::int16_t s = -1;
	std::int8_t b = -1;
	void* p = nullptr;
	char pad[32] = {};
	float far = -1.0f;
};

// `size` is the bytes of one element and `length` the number of elements, so a float3 is 4 and 3,
// not 12 and 1. The parse function matters for pointer members only.
Info Member(std::size_t offset, std::size_t size, std::size_t length, std::uint32_t type, Info::ParseFunc parse = nullptr)
{
	Info info;
	info.offset = offset;
	info.size = size;
	info.length = length;
	info.type = type;
	info.parseFunc = parse;
	return info;
}

// The offsets count from the start of Target, the address RunCode hands to the program.
const Info F = Member(offsetof(Target, f), 4, 1, Info::TYPE_FLOAT);
const Info G = Member(offsetof(Target, g), 4, 1, Info::TYPE_FLOAT);
const Info V = Member(offsetof(Target, v), 4, 3, Info::TYPE_FLOAT);
const Info I = Member(offsetof(Target, i), 4, 1, Info::TYPE_INT);
const Info S = Member(offsetof(Target, s), 2, 1, Info::TYPE_INT);
const Info B = Member(offsetof(Target, b), 1, 1, Info::TYPE_INT);

/// The program of the members' texts, in order, ended.
std::string Compile(const std::vector<std::pair<std::string, Info>>& members)
{
	// All members go into one string, each call appending behind the last, which is what lets a
	// later member read values saved by an earlier one.
	std::string code;
	for (auto [text, info] : members)
		CEG::ParseExplosionCode(nullptr, text, info, code);
	// Execution gets a bare pointer without a length, so this op is what stops it;
	// ParseExplosionCode does not add it.
	code += static_cast<char>(CEG::OpEnd);
	return code;
}

Target RunCode(const std::string& code, int spawnIndex = 0, float damage = 0.0f, const float3& dir = float3())
{
	// A fresh object for each run, so nothing written by an earlier program can pass for a result.
	Target t;
	CEG::ExecuteExplosionCode(code.data(), damage, reinterpret_cast<char*>(&t), spawnIndex, dir);
	return t;
}

float RunFloat(const std::string& text, int spawnIndex = 0, float damage = 0.0f)
{
	return RunCode(Compile({{text, F}}), spawnIndex, damage).f;
}
} // namespace

TEST(ExplosionCodeTest, ExpressionsComputeTheirValueFromLeftToRight)
{
	struct Case {
		const char* text;
		float damage;
		float expected;
	};
	// Terms add to a running value that starts at 0: with damage 10, "1 d2 3" is 1 + 2 * 10 + 3 =
	// 24. "7 k3" rounds down to a multiple of 3, giving 6, and "7 k0" gives 0 instead of dividing
	// by zero. In "2 y1 3 q1" the 2 goes to slot 1 and the value restarts at 0, then 3 is raised
	// to the saved 2, giving 9. A sign or point standing alone counts as 0, so "- 5" is 5, not -5.
	for (const Case& c : std::vector<Case>{{"", 0.0f, 0.0f},
	                                       {"3 m2", 0.0f, 1.0f},
	                                       {"-3 m2", 0.0f, 1.0f},
	                                       {"7 k3", 0.0f, 6.0f},
	                                       {"7 k0", 0.0f, 0.0f},
	                                       {"d0.5", 40.0f, 20.0f},
	                                       {"1 d2 3", 10.0f, 24.0f},
	                                       {"3 p2", 0.0f, 9.0f},
	                                       {"2 y1 3 q1", 0.0f, 9.0f},
	                                       {"1.5707964 s2", 0.0f, 2.0f},
	                                       {"1e1", 0.0f, 10.0f},
	                                       {"5;x", 0.0f, 5.0f},
	                                       {"+5", 0.0f, 5.0f},
	                                       {"- 5", 0.0f, 5.0f},
	                                       {". 4", 0.0f, 4.0f}})
		EXPECT_FLOAT_EQ(RunFloat(c.text, 0, c.damage), c.expected) << c.text;

	for (int index = 0; index < 4; ++index)
		EXPECT_EQ(RunFloat("i2", index), 2.0f * static_cast<float>(index));

	// Compiled once and run 200 times: the draw happens at each run, not at compile time. The
	// upper end is excluded, as 10 + 5 * u stays below 15 for u below 1.
	const std::string ranged = Compile({{"10 r5", F}});
	guRNG.SetSeed(5, true);
	for (int k = 0; k < 200; ++k) {
		const float r = RunCode(ranged).f;
		EXPECT_GE(r, 10.0f);
		EXPECT_LT(r, 15.0f);
	}
}

TEST(ExplosionCodeTest, SavedValuesAreSharedWithLaterMembersAndARandomIsDrawnOncePerOp)
{
	guRNG.SetSeed(17, true);
	// A copy in the same state, whose first number u is the one the program will draw.
	CGlobalUnsyncedRNG reference = guRNG;
	const float u = reference.NextFloat();
	// r1 makes u, y0 saves it and clears the value, a0 adds it back and x0 multiplies by it,
	// giving u * u. If reading the slot drew again, the factors would differ.
	const Target squared = RunCode(Compile({{"r1 y0 a0 x0", F}}));
	EXPECT_EQ(squared.f, u * u);
	// Both generators give the same next number only if the program advanced its own by exactly
	// one draw.
	EXPECT_EQ(guRNG.NextInt(), reference.NextInt()) << "one draw";

	const Target later = RunCode(Compile({{"5 y3", F}, {"a3", G}}));
	EXPECT_EQ(later.f, 0.0f) << "saving clears the running value";
	EXPECT_EQ(later.g, 5.0f);
	// The same members in reverse order: `g` reads slot 3 before it is written and gets 0, so the
	// slots start at 0 in each run.
	EXPECT_EQ(RunCode(Compile({{"a3", G}, {"5 y3", F}})).g, 0.0f) << "a member compiled earlier sees nothing";
	// Slot 99 becomes slot 15, the last one, so the write stays inside the slots and a15 finds the
	// 5 there.
	EXPECT_EQ(RunCode(Compile({{"5 y99", F}, {"a15", G}})).g, 5.0f) << "indices are clamped into 0 to 15";
}

TEST(ExplosionCodeTest, IntegersTruncateSaturateAndKeepTheirLowBytesOneByteFlagsAreZeroOrOne)
{
	struct Case {
		const char* text;
		Info info;
		std::int64_t expected;
	};
	// The value is first cut to a 32-bit integer, with out-of-range values held at the limits and
	// not-a-number giving 0. Two bytes keep the low part: 70000 - 65536 = 4464. One byte is a
	// flag: 300 becomes 1 rather than its low byte 44, and 0.5 is already cut to 0 before the test
	// for zero.
	for (const Case& c : std::vector<Case>{{"2.9", I, 2},
	                                       {"-2.9", I, -2},
	                                       {"-nan", I, 0},
	                                       {"1e30", I, INT32_MAX},
	                                       {"-1e30", I, INT32_MIN},
	                                       {"-inf", I, INT32_MIN},
	                                       {"70000", S, 4464},
	                                       {"300", B, 1},
	                                       {"-1", B, 1},
	                                       {"0.5", B, 0}}) {
		const Target t = RunCode(Compile({{c.text, c.info}}));
		// The program writes just one of the three members, so the result is read from the one
		// whose size the record names.
		const std::int64_t got = (c.info.size == 4) ? t.i : (c.info.size == 2) ? t.s : t.b;
		EXPECT_EQ(got, c.expected) << c.text;
	}
}

TEST(ExplosionCodeTest, ListsDirectionsAndPointersFillTheirElements)
{
	const Target listed = RunCode(Compile({{"1, 2", V}}));
	EXPECT_EQ(listed.v, float3(1.0f, 2.0f, -1.0f)) << "a missing component leaves its element";
	// The fourth component has no element to go to and is dropped, without touching the member
	// behind the vector.
	EXPECT_EQ(RunCode(Compile({{"1,2,3,4", V}})).v, float3(1.0f, 2.0f, 3.0f));
	// The direction is passed when the program runs, not when it is compiled, so one program can
	// serve explosions in different directions.
	EXPECT_EQ(RunCode(Compile({{"dir", V}}), 0, 0.0f, float3(0.5f, -1.0f, 2.0f)).v, float3(0.5f, -1.0f, 2.0f));
	EXPECT_EQ(RunCode(Compile({{"dir;anything", V}}), 0, 0.0f, float3(1.0f, 2.0f, 3.0f)).v, float3(1.0f, 2.0f, 3.0f));

	// Static, so that the lambda can reach them without a capture.
	static std::string parsed;
	static int marker = 0;
	const Info ptr = Member(offsetof(Target, p), sizeof(void*), 1, Info::TYPE_PTR, [](const std::string& text) -> void* {
		parsed = text;
		return &marker;
	});
	const std::string code = Compile({{"smoke;ignored", ptr}});
	EXPECT_EQ(parsed, "smoke") << "parsed once, at compile time, up to the ';'";
	// Emptied after compiling, so a second parse during the run would leave text here.
	parsed.clear();
	// The address itself is stored in the program, so what the parse function returns has to
	// outlive every run of that code.
	EXPECT_EQ(RunCode(code).p, &marker);
	EXPECT_TRUE(parsed.empty());
}

TEST(ExplosionCodeTest, TheCompiledBytesOfAFloatMember)
{
	std::string code;
	Info far = Member(0x40, 4, 1, Info::TYPE_FLOAT);
	// Called directly and not through Compile, so no end op follows the bytes compared below.
	CEG::ParseExplosionCode(nullptr, "10 r5", far, code);
	std::string expected;
	const float ten = 10.0f;
	const float five = 5.0f;
	// Each number follows its op byte as the four raw bytes of the float, in the machine's order
	// and without padding. The program ends with the member's offset 0x40, low byte first.
	expected += '\x04';
	expected.append(reinterpret_cast<const char*>(&ten), 4);
	expected += '\x05';
	expected.append(reinterpret_cast<const char*>(&five), 4);
	// The length is given because the last byte is zero; without it the string would stop one byte
	// short.
	expected += std::string("\x02\x04\x40\x00", 4);
	EXPECT_EQ(code, expected);

	// Op values the table does not hold are passed over byte by byte.
	const std::string odd = std::string("\x03\x13\xff", 3) + Compile({{"6", F}});
	EXPECT_EQ(RunCode(odd).f, 6.0f);
}

TEST(ExplosionCodeTest, BadTextsWarnOrAreContentErrors)
{
	// Has to exist before the first text is compiled, since the warnings are logged during
	// parsing.
	CLogCapture log;
	// The ';' gives a warning and ends the text, so the x behind it is neither run nor warned
	// about. A tab or a z is only passed over, so the next text still makes 1 + 2 = 3. The index
	// in a message counts from 1: the ';' is the second character.
	EXPECT_EQ(RunFloat("5;x"), 5.0f);
	EXPECT_EQ(RunFloat("1\t2 z"), 3.0f);
	EXPECT_EQ(log.Texts(), (std::vector<std::string>{
	                           "Warning: [CCEG::ParseExplosionCode] unknown op-code \";\" in \"5;x\" at index 2",
	                           "Warning: [CCEG::ParseExplosionCode] unknown op-code \"\t\" in \"1\t2 z\" at index 2",
	                           "Warning: [CCEG::ParseExplosionCode] unknown op-code \"z\" in \"1\t2 z\" at index 5",
	                       }));
	for (const SCapturedRecord& r : log.Records())
		EXPECT_EQ(r.level, LOG_LEVEL_WARNING);

	struct Case {
		const char* text;
		Info info;
		const char* message;
	};
	const Info wideFloat = Member(0, 8, 1, Info::TYPE_FLOAT);
	const Info wideInt = Member(0, 8, 1, Info::TYPE_INT);
	// "dir" fails on a member of one element and as a later part of a list, even on a vector. The
	// sizes of 8 are refused while compiling, so no program with such a store can reach a run.
	for (const Case& c : std::vector<Case>{
	         {"dir", F, "[CCEG::ParseExplosionCode] incorrect use of \"dir\" (dir)"},
	         {"dir", I, "[CCEG::ParseExplosionCode] incorrect use of \"dir\" (dir)"},
	         {"1,dir", V, "[CCEG::ParseExplosionCode] incorrect use of \"dir\" (dir)"},
	         {"1", wideFloat, "[CCEG::ParseExplosionCode] incompatible float size \"8\" (1)"},
	         {"2", wideInt, "[CCEG::ParseExplosionCode] incompatible integer size \"8\" (2)"}}) {
		std::string code;
		Info info = c.info;
		try {
			CEG::ParseExplosionCode(nullptr, c.text, info, code);
			// Reached only when nothing was thrown; an exception of another type passes the
			// handler below and fails the test as well.
			ADD_FAILURE() << c.text << " compiled";
		} catch (const content_error& e) {
			EXPECT_STREQ(e.what(), c.message);
		}
	}
}
