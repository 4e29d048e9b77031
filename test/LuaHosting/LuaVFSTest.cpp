// The common part of the VFS table: mode constants, packing, zlib and hashes.
#include "LuaHosting/LuaVFS.h"

#include "LuaHosting/LuaLibs.h"
#include "Lua/LuaHostTestUtil.h"

#include <gtest/gtest.h>

namespace {
// Base of the tests below. The state L is a member, so each test starts with its own Lua state and
// VFS table.
class LuaVFSTest : public testing::Test {
protected:
	// PushCommon fills the table on top of the stack, so the table must be pushed first;
	// lua_setglobal then pops it. The helper bytes turns a binary string into decimal byte values,
	// which makes packed data comparable as text.
	LuaVFSTest()
	{
		LuaLibs::OpenSynced(L);
		lua_newtable(L);
		EXPECT_TRUE(LuaVFS::PushCommon(L));
		lua_setglobal(L, "VFS");
		EvalLua(L, "function bytes(s) return table.concat({s:byte(1, -1)}, ' ') end");
	}

	// Several Lua results come back in one string, separated by tabs.
	void Check(std::initializer_list<std::pair<const char*, const char*>> cases)
	{
		for (const auto& [code, expected] : cases)
			EXPECT_EQ(EvalLua(L, code), expected) << code;
	}

	CEngineLuaState L;
};
} // namespace

TEST_F(LuaVFSTest, ModeConstants)
{
	// The combined modes are the single letters strung together, and their order matters:
	// RAW_FIRST puts r before Mmeb, ZIP_FIRST puts it after.
	Check({{"return VFS.RAW, VFS.GAME, VFS.MAP, VFS.BASE, VFS.MENU", "r\tM\tm\tb\te"},
	       {"return VFS.ZIP, VFS.RAW_FIRST, VFS.ZIP_FIRST, VFS.MOD, VFS.RAW_ONLY, VFS.ZIP_ONLY",
	        "Mmeb\trMmeb\tMmebr\tM\tr\tMmeb"}});
}

TEST_F(LuaVFSTest, PackingTakesArgumentsOrOneTable)
{
	// As arguments, 'x' and the 4 after it each still fill a slot with 0; in a table the list ends
	// before 'x'. The number 258 packs as 2 1 0 0, low byte first.
	Check({
	    {"return bytes(VFS.PackU8(1, 2, 'x', 4))", "1 2 0 0"},
	    {"return bytes(VFS.PackU8({1, 2, 'x', 4}))", "1 2"},
	    {"return bytes(VFS.PackU8({'3', 2.9}))", "3 2"},
	    {"return select('#', VFS.PackU16()), select('#', VFS.PackU16({}))", "0\t0"},
	    {"return bytes(VFS.PackS16(-2)), bytes(VFS.PackU32(258))", "254 255\t2 1 0 0"},
	    {"return VFS.UnpackF32(VFS.PackF32(1.5)), VFS.UnpackS16(VFS.PackS16(-300))", "1.5\t-300"},
	});
}

TEST_F(LuaVFSTest, UnpackingHonoursOffsetAndCount)
{
	// Offsets count bytes from 1, so 3 finds 'c' (99), while 0 and 4 give no value. A count of 5
	// over five bytes yields two whole U16 values and drops the odd byte; -1 takes all that fit.
	Check({
	    {"return VFS.UnpackU8('abc', 3), select('#', VFS.UnpackU8('abc', 4)), select('#', VFS.UnpackU8('abc', 0))",
	     "99\t0\t0"},
	    {"local t = VFS.UnpackU16('\\1\\0\\2\\0\\3', 1, 5); return #t, t[1], t[2]", "2\t1\t2"},
	    {"return #VFS.UnpackU16('\\1\\0\\2\\0\\3\\0', 1, -1), #VFS.UnpackU16('\\1\\0\\2\\0', 1, 0)", "3\t0"},
	    {"return select('#', VFS.UnpackU32('abc')), select('#', VFS.UnpackU8({})), VFS.UnpackU8(7)", "0\t0\t55"},
	});
}

TEST_F(LuaVFSTest, ZlibRoundTripAndFailures)
{
	Check({
	    {"return VFS.ZlibDecompress(VFS.ZlibCompress('hello hello hello'))", "hello hello hello"},
	    {"return #VFS.ZlibCompress('') > 0", "true"},
	});
	EXPECT_NE(EvalLua(L, "return VFS.ZlibDecompress('not zlib')").find("Error while decompressing"), std::string::npos);
	EXPECT_NE(EvalLua(L, "return VFS.ZlibDecompress(VFS.ZlibCompress(''))").find("Error while decompressing"),
	          std::string::npos)
	    << "an empty result counts as a failure";
}

TEST_F(LuaVFSTest, HashesInTheirTextForms)
{
	Check({
	    {"return VFS.CalculateHash('', 0)", "1B2M2Y8AsgTpgAmY7PhCfg=="},
	    {"local h = VFS.CalculateHash('abc', 1); return #h, h:sub(1, 16)", "128\tddaf35a193617aba"},
	});
	EXPECT_NE(EvalLua(L, "return VFS.CalculateHash('abc', 2)").find("[VFS::CalculateHash] unsupported hash type"),
	          std::string::npos);
}
