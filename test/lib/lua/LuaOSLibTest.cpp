// The os library under the host's hooks: removing, renaming and running
// commands reach only the hooks, with the arguments Lua gave; os.clock counts
// from the application's start; os.time and os.tmpname on the real system.
#include "LuaTestUtil.h"
#include "TestTempDir.h"

#include "System/Misc/TarnelTime.h"
#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lualib.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {
// Shared between a test and its hooks: the test sets result and errorNumber before it runs a
// script, and each hook appends one line to calls.
struct SOSHookLog {
	std::vector<std::string> calls;
	int result = 0;
	int errorNumber = 0;
};
// The hooks are plain function pointers without a context argument, so they find the log here. It
// is set only from SetUp to TearDown; a hook run outside that span would dereference null.
SOSHookLog* osHookLog = nullptr;

int Answer()
{
	// Set on each call, even to 0, so that a failure message reflects the case at hand and not an
	// errno left by earlier work. The hooks log first and answer last, since growing the log may
	// itself change errno.
	errno = osHookLog->errorNumber;
	return osHookLog->result;
}

int TestRemove(lua_State*, const char* path)
{
	osHookLog->calls.push_back(std::string("remove ") + path);
	return Answer();
}

int TestRename(lua_State*, const char* from, const char* to)
{
	osHookLog->calls.push_back(std::string("rename ") + from + " " + to);
	return Answer();
}

int TestSystem(lua_State*, const char* command)
{
	// A null command is spelled out, because adding a null char pointer to a std::string is
	// undefined.
	osHookLog->calls.push_back(std::string("system ") + ((command != nullptr) ? command : "<null>"));
	return Answer();
}

/// Sets TZ for one test and restores the previous zone afterwards.
class CScopedTimeZone {
public:
	explicit CScopedTimeZone(const char* zone)
	{
		// Copied into a string at once: the pointer from getenv may stop being valid when setenv
		// replaces the variable.
		if (const char* old = getenv("TZ"); old != nullptr)
			previous = old;
		setenv("TZ", zone, 1);
		tzset();
	}
	~CScopedTimeZone()
	{
		// An empty optional means TZ was not set at all, which differs from an empty TZ, so it is
		// unset again.
		if (previous)
			setenv("TZ", previous->c_str(), 1);
		else
			unsetenv("TZ");
		tzset();
	}
	CScopedTimeZone(const CScopedTimeZone&) = delete;
	CScopedTimeZone& operator=(const CScopedTimeZone&) = delete;

private:
	std::optional<std::string> previous;
};

class LuaOSLib : public ::testing::Test {
protected:
	void SetUp() override
	{
		osHookLog = &log;
		for (lua_CFunction open : {luaopen_base, luaopen_os}) {
			lua_pushcfunction(L, open);
			lua_call(L, 0, 0);
		}
	}

	void TearDown() override { osHookLog = nullptr; }

	std::string Eval(const std::string& code) { return EvalLua(L, code); }

	SOSHookLog log;
	CTestLuaState L;
};

TEST_F(LuaOSLib, RemoveAndRenameReachOnlyTheHooks)
{
	lua_set_remove(L, TestRemove);
	lua_set_rename(L, TestRename);
	struct {
		int result;
		int errorNumber;
		const char* code;
		const char* expected;
		const char* why;
	} const cases[] = {
	    {0, 0, "return os.remove('a b')", "true", "zero is success"},
	    {-1, EACCES, "return os.remove('gone')", "nil\tgone: Permission denied\t13", "errno names the failure"},
	    {0, 0, "return os.rename('x', 'y')", "true", "rename success"},
	    {1, ENOENT, "return os.rename('old', 'new')", "nil\told: No such file or directory\t2",
	     "any non-zero result fails, named by the old name"},
	};
	// The log is not cleared between rows, so the check after the loop sees all four calls in
	// order.
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		log.result = c.result;
		log.errorNumber = c.errorNumber;
		EXPECT_EQ(Eval(c.code), c.expected);
	}
	const std::vector<std::string> expected = {"remove a b", "remove gone", "rename x y", "rename old new"};
	EXPECT_EQ(log.calls, expected);
}

TEST_F(LuaOSLib, WithoutHooksFilesAreNotTouched)
{
	// A real file is used, so that a fallback to the system's own remove or rename would show in
	// the checks below.
	const CTempDir dir;
	const std::string name = dir.Write("stays.txt", "stays");
	EXPECT_EQ(Eval("return os.remove('" + name + "')"), "nil\tos.remove() is not available\t0");
	EXPECT_EQ(Eval("return os.rename('" + name + "', '" + name + ".moved')"), "nil\tos.rename() is not available\t0");
	EXPECT_TRUE(std::filesystem::exists(name));
	EXPECT_FALSE(std::filesystem::exists(name + ".moved"));
}

TEST_F(LuaOSLib, ExecuteGivesTheCommandOrNullToTheSystemHook)
{
	EXPECT_EQ(Eval("return os.execute('touch x'), os.execute()"), "-1\t-1");
	lua_set_system(L, TestSystem);
	log.result = 7;
	EXPECT_EQ(Eval("return os.execute('run this; and that'), os.execute()"), "7\t7");
	const std::vector<std::string> expected = {"system run this; and that", "system <null>"};
	EXPECT_EQ(log.calls, expected);
}

TEST_F(LuaOSLib, ClockCountsFromTheApplicationStart)
{
	const std::int64_t savedStart = tarnel_time::xs;
	tarnel_time::xs = tarnel_clock::GetTicks() - 5'000'000'000; // started five seconds ago
	const std::string clock = Eval("local c = os.clock() return c >= 5, c < 3600");
	// Restored before the check, so that the shifted start does not reach later tests.
	tarnel_time::xs = savedStart;
	EXPECT_EQ(clock, "true\ttrue");
}

TEST_F(LuaOSLib, TimeOfFixedDatesInSinglePrecision)
{
	// Table fields are read as local time, so the expected seconds hold only in a fixed zone.
	const CScopedTimeZone utc("UTC");
	// Between 2^30 and 2^31 floats are 128 apart: 1577836800 is 12326850 * 128, and 30 seconds
	// more is under half a step, so it rounds back. 129600 is one day of 86400 plus twelve hours
	// of 43200.
	struct {
		const char* code;
		const char* expected;
		const char* why;
	} const cases[] = {
	    {"return os.time({year = 2020, month = 1, day = 1, hour = 0})", "1577836800", "exact multiple of 128"},
	    {"return os.time({year = 2020, month = 1, day = 1, hour = 0, sec = 30})", "1577836800",
	     "rounded to the float grid"},
	    {"return os.time({year = 2000, month = 1, day = 1, hour = 0})", "946684800", "below 2^30 the grid is 64"},
	    {"return os.time({year = 1970, month = 1, day = 2})", "129600", "hour defaults to 12"},
	    {"return os.time({year = 2020, month = 13, day = 1, hour = 0})", "1609459200", "months normalise"},
	    {"return os.date('%Y-%m-%d %H:%M:%S', 1577836800)", "2020-01-01 00:00:00", "local date in UTC"},
	    {"return os.time({year = 1e30, month = 1, day = 1}) > 6e16", "true",
	     "a year past the int range is clamped to the largest int"},
	    {"return os.time({year = 1e30, month = 1e30, day = 1e30, hour = -1e30})", "nil",
	     "every field clamped without overflow; the date itself is past the calendar"},
	    {"return os.date('*t', -1e30)", "nil", "a time past time_t is clamped, then unrepresentable"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(Eval(c.code), c.expected);
	}
}

TEST_F(LuaOSLib, TmpNameCreatesAnEmptyFileFromThePattern)
{
	// Both names are taken before either file is removed, so the first still occupies its name
	// when the second is chosen.
	const std::string a = Eval("return os.tmpname()");
	const std::string b = Eval("return os.tmpname()");
	for (const std::string& name : {a, b}) {
		SCOPED_TRACE(name);
		// Nine characters of "/tmp/lua_" plus six that vary.
		EXPECT_EQ(name.size(), 15u);
		EXPECT_EQ(name.rfind("/tmp/lua_", 0), 0u);
		EXPECT_TRUE(std::filesystem::is_regular_file(name));
		EXPECT_EQ(std::filesystem::file_size(name), 0u);
		std::filesystem::remove(name);
	}
	EXPECT_NE(a, b);
}
} // namespace
