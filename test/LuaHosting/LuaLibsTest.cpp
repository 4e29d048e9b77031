/*
 * Checks which library functions a synced and an unsynced Lua state receive, and which paths and
 * modes the file functions accept. Most tests build a CEngineLuaState, open one of the two library
 * sets on it, run short chunks through Eval and compare the text that comes back. A state may
 * write only once its context names a write folder, which the tests set before opening the
 * libraries. Files land in a data directory owned by the fixture, so some tests also look at the
 * disk.
 */
#include "LuaHosting/LuaLibs.h"

#include "LuaHosting/LuaIO.h"
#include "Lua/LuaHostTestUtil.h"
#include "System/FileSystem/FileSystem.h"
#include "System/FileSystem/ScopedDataDirs.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

namespace {
class LuaLibsTest : public testing::Test {
protected:
	std::string Eval(lua_State* L, const std::string& code) { return EvalLua(L, code); }

	/// io.open's failure triple as "nil\t<errno>"; "file" when it opened.
	std::string OpenResult(lua_State* L, const std::string& path, const std::string& mode)
	{
		// The path is pasted unescaped between single quotes, so Lua reads its backslashes as
		// escapes. The case written "\\\\server" in C++ is \\server in the chunk and \server when
		// io.open gets it.
		return Eval(L, "local f, msg, code = io.open('" + path + "', '" + mode +
		                   "'); if f then f:close(); return 'file' end; return tostring(f) .. '\\t' .. code");
	}

	// Built anew with the fixture for each test, so the checks that a file or folder does not
	// exist start from a directory without one.
	CScopedDataDirs dataDirs{1};
};

std::string Errno(int code)
{
	return "nil\t" + std::to_string(code);
}
} // namespace

TEST_F(LuaLibsTest, SyncedStatesGetNoFileProcessOrDebugLibraries)
{
	CEngineLuaState L(true);
	LuaLibs::OpenSynced(L);
	// type() turns an absent library into the text nil, and Eval joins several results with tabs,
	// so one string covers six lookups.
	EXPECT_EQ(
	    Eval(L, "return type(io), type(os), type(debug), type(math.floor), type(string.find), type(table.insert)"),
	    "nil\tnil\tnil\tfunction\tfunction\tfunction");
}

TEST_F(LuaLibsTest, UnsyncedStatesLoseProcessFunctionsAndKeepTheRestrictedOnes)
{
	CEngineLuaState L;
	LuaLibs::OpenUnsynced(L);
	// The functions are indexed directly, so io and os must themselves be tables: indexing nil
	// would raise an error instead of giving five nils.
	EXPECT_EQ(Eval(L, "return io.popen, os.exit, os.execute, os.tmpname, os.getenv"), "nil\tnil\tnil\tnil\tnil");
	EXPECT_EQ(Eval(L, "return type(io.open), type(os.remove), type(os.rename), type(debug.traceback)"),
	          "function\tfunction\tfunction\tfunction");
}

TEST_F(LuaLibsTest, OpenRefusesUnsafePathsAndUnknownModes)
{
	CEngineLuaState L;
	// The "rb+" case in this folder needs it: updating counts as writing, so without a write
	// folder it would end in EPERM and never reach ENOENT.
	L.context.writeFolder = "LuaTest/Config/";
	LuaLibs::OpenUnsynced(L);
	// The error number tells which check stopped the call: EINVAL the mode, EPERM the path, ENOENT
	// a file looked for after both passed.
	const struct {
		const char* path;
		const char* mode;
		std::string expected;
		const char* why;
	} cases[] = {
	    {"/etc/hostname", "r", Errno(EPERM), "absolute path"},
	    {"\\\\server\\\\share", "r", Errno(EPERM), "leading backslash"},
	    {"C:x.txt", "r", Errno(EPERM), "drive letter"},
	    {"a/../b.txt", "r", Errno(EPERM), "parent directory"},
	    {"sub/tarnelsettings.cfg", "r", Errno(EPERM), "settings file in a sub-directory"},
	    {"my.tarnelrc", "r", Errno(EPERM), "settings file"},
	    {"missing.txt", "rx", Errno(EINVAL), "unknown mode letter, checked before the path"},
	    {"/etc/hostname", "e", Errno(EINVAL), "unknown mode letter before the path check"},
	    {"LuaTest/Config/missing.txt", "rb+", Errno(ENOENT), "read, binary and update pass the mode check"},
	    {"missing.txt", "rb+", Errno(EPERM), "updating needs a writable path"},
	    {"tarnelsettings-1.0.cfg", "r", Errno(EPERM), "a versioned settings file"},
	    {"LuaTest/Config/TarnelSettings.CFG", "w", Errno(EPERM), "a settings name in any case and folder"},
	    {"lib.so", "WB", Errno(EPERM), "writing needs a safe write path: no libraries"},
	    {"tool.EXE", "a", Errno(EPERM), "appending needs a safe write path too"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(OpenResult(L, c.path, c.mode), c.expected);
	}
}

TEST_F(LuaLibsTest, WritingAFileOfTheWriteFolderIsAllowed)
{
	CEngineLuaState L;
	L.context.writeFolder = "LuaTest/Config/";
	LuaLibs::OpenUnsynced(L);
	EXPECT_EQ(OpenResult(L, "LuaTest/Config/notes.txt", "w"), "file");
	EXPECT_TRUE(std::filesystem::is_regular_file(dataDirs.Dir(0) + "LuaTest/Config/notes.txt"))
	    << "the folder was made in the writable data directory";
	// The folder "old" does not exist yet, so the rename has to create it.
	EXPECT_EQ(Eval(L, "return os.rename('LuaTest/Config/notes.txt', 'LuaTest/Config/old/renamed.txt')"), "true");
	EXPECT_EQ(Eval(L, "return os.remove('LuaTest/Config/old/renamed.txt')"), "true");
	EXPECT_FALSE(std::filesystem::exists(dataDirs.Dir(0) + "LuaTest/Config/old/renamed.txt"));
}

TEST_F(LuaLibsTest, AStateNoHandleOwnsWritesNothing)
{
	CEngineLuaState L;
	LuaLibs::OpenUnsynced(L);
	EXPECT_EQ(OpenResult(L, "LuaTest/Config/notes.txt", "w"), Errno(EPERM));
	EXPECT_EQ(OpenResult(L, "notes.txt", "a"), Errno(EPERM));
	// Not even the parent folder may appear, so the refusal must come before any directory is
	// made.
	EXPECT_FALSE(std::filesystem::exists(dataDirs.Dir(0) + "LuaTest"));
}

TEST_F(LuaLibsTest, RemoveAndRenameRefuseExecutablesAndUnsafePaths)
{
	CEngineLuaState L;
	LuaLibs::OpenUnsynced(L);
	const std::string refused = "nil\t" + std::to_string(EPERM);
	const auto result = [&](const std::string& call) {
		// Both values go through tostring because Lua's .. raises an error on nil, and one of them
		// is nil on a refusal.
		return Eval(L, "local ok, msg, code = " + call + "; return tostring(ok) .. '\\t' .. tostring(code)");
	};
	EXPECT_EQ(result("os.remove('game.EXE')"), refused) << "extensions compare lower-cased";
	EXPECT_EQ(result("os.remove('/tmp/x.txt')"), refused);
	EXPECT_EQ(result("os.remove('tarnelsettings.cfg')"), refused);
	EXPECT_EQ(result("os.rename('a.txt', 'b.dll')"), refused);
	EXPECT_EQ(result("os.rename('../a.txt', 'b.txt')"), refused);
}

TEST_F(LuaLibsTest, SystemHookRaisesInsteadOfRunningACommand)
{
	CEngineLuaState L;
	lua_pushcfunction(L, [](lua_State* S) { return LuaIO::system(S, "touch /tmp/should-not-exist"); });
	// The hook raises a Lua error, so it is called through lua_pcall; outside a protected call Lua
	// would panic and end the process. The message is left on top of the stack.
	EXPECT_EQ(lua_pcall(L, 0, 0, 0), LUA_ERRRUN);
	EXPECT_STREQ(lua_tostring(L, -1), "the system() call is not available");
}

TEST(LuaIOPaths, SimplePathsAreRelativeAndHarmless)
{
	// A colon is refused only as the second character, where a drive letter puts it: "a:b" fails
	// and "ab:c" passes. Two dots in a row are refused even inside a name, as in "a..b".
	const struct {
		const char* path;
		bool simple;
	} cases[] = {{"", true},        {"a", true},    {"/", false},           {"\\", false},
	             {"c:", false},     {"c", true},    {"dir/file.lua", true}, {"a..b", false},
	             {"x/../y", false}, {"a:b", false}, {"ab:c", true}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.path);
		EXPECT_EQ(LuaIO::IsSimplePath(c.path), c.simple);
	}
}
