// The io library under the host's hooks: named files open only through the
// fopen hook (with the name and mode Lua asked for), its failures reach Lua
// with the error text and number, and no hook ever runs a command.
#include "LuaTestUtil.h"
#include "TestTempDir.h"

#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lualib.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {
// Shared between the fixture and the hooks. The hooks are plain C functions that get no user
// pointer, so the directory they open in and what they record travel through this record and the
// global pointer to it.
struct SHookLog {
	std::filesystem::path dir;
	std::vector<std::pair<std::string, std::string>> opens;
	int popenCalls = 0;
};
// Set in SetUp and cleared in TearDown. TestOpen and TestPopen dereference it without a check, so
// they may run only between the two.
SHookLog* hookLog = nullptr;

/// Opens names inside the test's directory; names starting with "missing" fail with ENOENT.
FILE* TestOpen(lua_State*, const char* name, const char* mode)
{
	// Recorded before the name is judged, so that a refused open is logged as well.
	hookLog->opens.emplace_back(name, mode);
	if (std::string(name).rfind("missing", 0) == 0) {
		// The message Lua sees is built from errno after the null result: ENOENT becomes "No such
		// file or directory" and the 2 in the expected values.
		errno = ENOENT;
		return nullptr;
	}
	return fopen((hookLog->dir / name).c_str(), mode);
}

FILE* TestPopen(lua_State*, const char*, const char*)
{
	hookLog->popenCalls++;
	return nullptr;
}

int TestPclose(lua_State*, FILE*)
{
	return 0;
}

class LuaIOLib : public ::testing::Test {
protected:
	CTempDir tempDir;

	void SetUp() override
	{
		log.dir = tempDir.Path();
		hookLog = &log;
		for (lua_CFunction open : {luaopen_base, luaopen_io}) {
			lua_pushcfunction(L, open);
			lua_call(L, 0, 0);
		}
		lua_set_fopen(L, TestOpen);
	}

	void TearDown() override { hookLog = nullptr; }

	std::string Eval(const std::string& code) { return EvalLua(L, code); }

	std::string ReadDiskFile(const std::string& name) const
	{
		// Binary mode keeps line ends as written; a file that cannot be opened reads as an empty
		// string.
		std::ifstream in(log.dir / name, std::ios::binary);
		std::stringstream ss;
		ss << in.rdbuf();
		return ss.str();
	}

	SHookLog log;
	CTestLuaState L;
};

TEST_F(LuaIOLib, OpenPassesNameAndModeToTheHook)
{
	EXPECT_EQ(Eval("local f = io.open('a.txt', 'w') f:write('hello ', 100) return f:close()"), "true");
	EXPECT_EQ(ReadDiskFile("a.txt"), "hello 100");
	// With no mode given the hook must still see one, which is the "r" in the second logged pair.
	EXPECT_EQ(Eval("local f = io.open('a.txt') local s = f:read('*a') f:close() return s"), "hello 100");
	const std::vector<std::pair<std::string, std::string>> expected = {{"a.txt", "w"}, {"a.txt", "r"}};
	EXPECT_EQ(log.opens, expected);
}

TEST_F(LuaIOLib, FailedOpenGivesNameErrorTextAndNumber)
{
	struct {
		bool withHook;
		const char* code;
		const char* expected;
		const char* why;
	} const cases[] = {
	    {true, "return io.open('missing.txt')", "nil\tmissing.txt: No such file or directory\t2",
	     "the hook's errno is reported"},
	    {false, "return io.open('a.txt', 'w')", "nil\ta.txt: Input/output error\t5", "no hook means EIO"},
	    {true, "return pcall(io.lines, 'missing.txt')",
	     "false\tbad argument #1 to '?' (missing.txt: No such file or directory)", "lines raises"},
	    {false, "return pcall(io.input, 'a.txt')", "false\tbad argument #1 to '?' (a.txt: Input/output error)",
	     "input raises"},
	    {true, "return pcall(io.output, 'missing.txt')",
	     "false\tbad argument #1 to '?' (missing.txt: No such file or directory)", "output raises"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		// Each case sets the hook anew, since the one before may have left it null.
		lua_set_fopen(L, c.withHook ? TestOpen : nullptr);
		EXPECT_EQ(Eval(c.code), c.expected);
	}
	// One hookless case asked for a.txt in write mode; no file may come of it.
	EXPECT_FALSE(std::filesystem::exists(log.dir / "a.txt"));
}

TEST_F(LuaIOLib, DefaultFilesByNameUseReadAndWriteModes)
{
	EXPECT_EQ(Eval("io.output('o.txt') io.write('x', 1/3, '\\n') io.close() io.output(io.stdout)"), "");
	// Numbers are single precision here: 1/3 is stored as 0.333333343..., which shows in the
	// digits after the seventh.
	EXPECT_EQ(ReadDiskFile("o.txt"), "x0.33333334326744\n");
	EXPECT_EQ(Eval("io.input('o.txt') local s = io.read() io.input(io.stdin) return s"), "x0.33333334326744");
	const std::vector<std::pair<std::string, std::string>> expected = {{"o.txt", "w"}, {"o.txt", "r"}};
	EXPECT_EQ(log.opens, expected);
}

TEST_F(LuaIOLib, LinesOfANameClosesTheFileAtTheEnd)
{
	std::ofstream(log.dir / "l.txt") << "one\ntwo\n";
	EXPECT_EQ(Eval("local n = '' for l in io.lines('l.txt') do n = n .. l .. ';' end return n"), "one;two;");
	// The file has two lines, so the third call meets the end and closes it, and the fourth
	// raises.
	EXPECT_EQ(Eval("local it = io.lines('l.txt') it() it() it() return pcall(it)"), "false\tfile is already closed");
}

TEST_F(LuaIOLib, CollectedFileIsClosedAndFlushed)
{
	// Full buffering holds "kept" in memory, so it reaches the disk only if the collector closes
	// the handle.
	EXPECT_EQ(Eval("do local f = io.open('gc.txt', 'w') f:setvbuf('full') f:write('kept') end collectgarbage()"), "");
	EXPECT_EQ(ReadDiskFile("gc.txt"), "kept");
}

TEST_F(LuaIOLib, ToStringShowsTheStreamOrClosed)
{
	const std::string open = Eval("local f = io.open('t.txt', 'w') local s = tostring(f) f:close() return s");
	EXPECT_EQ(open.rfind("file (0x", 0), 0u) << open;
	EXPECT_EQ(Eval("local f = io.open('t.txt') f:close() return tostring(f), io.type(f)"),
	          "file (closed)\tclosed file");
}

TEST_F(LuaIOLib, PopenNeverRunsACommandEvenWithHooksSet)
{
	// Both hooks are set so that the refusal cannot come from a missing one.
	lua_set_popen(L, TestPopen, TestPclose);
	EXPECT_EQ(Eval("return pcall(io.popen, 'touch ran.txt')"), "false\t'popen' not supported");
	EXPECT_EQ(Eval("return pcall(io.popen)"), "false\tbad argument #1 to '?' (string expected, got no value)");
	EXPECT_EQ(log.popenCalls, 0);
	EXPECT_TRUE(log.opens.empty());
}
} // namespace
