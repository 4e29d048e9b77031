/*
 * Starts real processes through Platform::ExecuteProcess, mostly touch, and judges them by the
 * files that appear in a temporary working directory. After a subprocess start the child is reaped
 * before the files are looked at, since touch may still be running when the call returns. The
 * replacing form gets a forked child when it is meant to succeed, because success would replace
 * the test program itself. Failing starts are judged by the returned text and the captured log.
 */
#include "System/Log/LogCapture.h"
#include "System/Platform/Misc.h"
#include "TestProcess.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {
class ExecuteProcessTest : public testing::Test {
protected:
	void SetUp() override
	{
		dir = tempDir.Path();
		oldCwd = fs::current_path();
		// The names given to touch are relative, so the working directory decides where the files
		// land.
		fs::current_path(dir);
	}
	void TearDown() override { fs::current_path(oldCwd); }

	/// Reaps the one child a subprocess start left behind and answers whether it exited with 0.
	static bool ChildSucceeded()
	{
		int status = 0;
		// Blocks until a child ends; with no child at all waitpid gives -1, so a start that left
		// none counts as a failure.
		if (waitpid(-1, &status, 0) <= 0)
			return false;
		return WIFEXITED(status) && WEXITSTATUS(status) == 0;
	}

	CTempDir tempDir;
	fs::path dir;
	fs::path oldCwd;
};

/// Texts that a shell would treat as commands; each must arrive as one plain argument.
const char* const ShellTexts[] = {"x; touch y", "$(touch z)", "`touch w`", "a && touch v", "b | touch u"};
// Parallel to ShellTexts: entry i is the file that text i would create if a shell ran it.
const char* const ShellVictims[] = {"y", "z", "w", "v", "u"};
} // namespace

TEST_F(ExecuteProcessTest, SubprocessGetsArgumentsLiterally)
{
	Platform::ProcessArgs args;
	args[0] = "touch";
	for (size_t i = 0; i < std::size(ShellTexts); ++i)
		args[i + 1] = ShellTexts[i];

	EXPECT_STREQ(Platform::ExecuteProcess(args, true), "");
	ASSERT_TRUE(ChildSucceeded());
	for (const char* text : ShellTexts)
		EXPECT_TRUE(fs::exists(dir / text)) << text;
	for (const char* victim : ShellVictims)
		EXPECT_FALSE(fs::exists(dir / victim)) << "a shell ran: " << victim;
}

TEST_F(ExecuteProcessTest, ReplacingFormGetsArgumentsLiterally)
{
	const SProcessResult r = RunInChild([] {
		Platform::ProcessArgs args;
		args[0] = "touch";
		args[1] = ShellTexts[0];
		Platform::ExecuteProcess(args, false);
		// Reached only if the call returns, so 99 marks a replacement that did not happen.
		return 99;
	});
	EXPECT_TRUE(r.exited && r.exitCode == 0) << "the child must have become touch";
	EXPECT_TRUE(fs::exists(dir / ShellTexts[0]));
	EXPECT_FALSE(fs::exists(dir / ShellVictims[0]));
}

TEST_F(ExecuteProcessTest, ArgumentListEndsAtFirstEmptyOrAfterThirtyTwo)
{
	Platform::ProcessArgs args;
	args[0] = "touch";
	for (size_t i = 1; i < args.size(); ++i)
		args[i] = std::string("f").append(std::to_string(i));
	ASSERT_STREQ(Platform::ExecuteProcess(args, true), "");
	ASSERT_TRUE(ChildSucceeded());
	EXPECT_TRUE(fs::exists(dir / "f1"));
	EXPECT_TRUE(fs::exists(dir / "f31")) << "all 32 entries are passed";

	Platform::ProcessArgs cut;
	cut[0] = "touch";
	cut[1] = "before";
	// Entry 2 stays empty, so the list is cut there and this one is not passed.
	cut[3] = "after";
	ASSERT_STREQ(Platform::ExecuteProcess(cut, true), "");
	ASSERT_TRUE(ChildSucceeded());
	EXPECT_TRUE(fs::exists(dir / "before"));
	EXPECT_FALSE(fs::exists(dir / "after")) << "the list ends at the first empty entry";
}

TEST_F(ExecuteProcessTest, MissingProgramReportsTheSystemText)
{
	struct Case {
		const char* program;
		bool asSubprocess;
		const char* why;
	};
	const Case cases[] = {
	    {"/nonexistent/program", false, "the replacing form returns and this process goes on"},
	    {"no-such-program-anywhere", false, "searched along PATH"},
	    {"/nonexistent/program", true, "a subprocess start reports the failure here"},
	    {"", false, "an empty program name"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		Platform::ProcessArgs args;
		args[0] = c.program;
		CLogCapture capture;
		EXPECT_STREQ(Platform::ExecuteProcess(args, c.asSubprocess), std::strerror(ENOENT));
		// With ENOENT being 2 on Linux, the line ends in "(2)" after the system text.
		const std::string line = std::string("[ExecuteProcess] error: \"") + c.program + "\" " + std::strerror(ENOENT) +
		                         " (" + std::to_string(ENOENT) + ")";
		EXPECT_EQ(capture.Texts(), std::vector<std::string>{line});
	}
}
