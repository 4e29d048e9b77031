// Runs the helper program in each of its modes as a child process and checks
// how it ended and what it logged.
#include "TestProcess.h"

#include "System/ExitCode.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {
// How a helper run ended: `status` counts when `exited` is set, `signal` when a signal killed it.
// The defaults stand for a child that did neither.
struct ChildResult {
	bool exited = false;
	int status = -1;
	int signal = 0;
	std::string output;
};

/// Runs the helper with the arguments, its standard output and error read through one pipe.
ChildResult RunHelper(std::vector<std::string> args, const char* argv0 = "fatal_exit_helper",
                      std::vector<std::string> env = {})
{
	// The helper reads its mode from argv[1], so a name must come first. The program to run is set
	// separately, which lets a test give the process another name.
	args.insert(args.begin(), argv0);
	SProcessOptions options;
	options.program = FATAL_EXIT_HELPER;
	options.env = std::move(env);
	options.stderrTo = SProcessOptions::EStderr::Merge;
	// A broken exit can hang (a sanitizer report deadlocked with the exit's own
	// checks once): fail then rather than wait for ever.
	options.timeoutSeconds = 120;
	const SProcessResult r = RunProgram(args, options);
	// Neither an exit nor a signal is taken as a failed start. The failure is only recorded here;
	// the caller's own check of `exited` then stops the test.
	if (!r.exited && r.signal == 0)
		ADD_FAILURE() << "cannot start " << FATAL_EXIT_HELPER;
	return {r.exited, r.exitCode, r.signal, r.output};
}

/// -1003 as a parent sees it: the low eight bits.
constexpr int FatalStatus = -1003 & 0xff;
// 1003 is 3 * 256 + 235, so a forced end shows as 235, while -1003 + 1024 gives 21 for a fatal
// one. The two ends can therefore be told apart by status alone.
constexpr int ForcedExitStatus = 1003 & 0xff;

// Searching from npos finds nothing and gives npos again. Tests rely on this to check order: each
// search starts at the previous hit, so one missing piece makes the later ones in the chain fail
// too.
size_t Find(const std::string& text, const std::string& what, size_t from = 0)
{
	return text.find(what, from);
}

/// The version the helper printed in its "running Tarnel ..." line.
std::string VersionOf(const std::string& output)
{
	const std::string start = "running Tarnel ";
	const size_t at = output.find(start);
	if (at == std::string::npos)
		return "(no version line)";
	// Takes the text between the prefix and the line's end. Without a newline the length is huge
	// and substr cuts it to the rest of the output.
	return output.substr(at + start.size(), output.find('\n', at) - at - start.size());
}
} // namespace

TEST(ErrorMessageBox, MainThreadFatalRunsShutdownAndExitsWithFatalStatus)
{
	const ChildResult r = RunHelper({"main-fatal"});
	ASSERT_TRUE(r.exited) << r.output;
	// The helper returns 0 if ErrorMessageBox comes back, so this status also shows that the call
	// ended the process.
	EXPECT_EQ(r.status, FatalStatus) << r.output;
	EXPECT_NE(Find(r.output, "[ExitTarnelProcess] errorMsg=\"content broke\" msgCaption=\"Tarnel: caught "
	                         "content_error: \" mainThread=1"),
	          std::string::npos)
	    << r.output;
	// The helper prints the flag its shutdown function was given; 0 means the shutdown was not
	// started from the run itself.
	EXPECT_NE(Find(r.output, "shutdown ran fromRun=0"), std::string::npos) << r.output;
}

TEST(ErrorMessageBox, WorkerThreadHandsTheErrorToTheMainThreadCutTo511Characters)
{
	const ChildResult r = RunHelper({"worker-fatal"});
	ASSERT_TRUE(r.exited) << r.output;
	EXPECT_EQ(r.status, FatalStatus) << r.output;
	// The worker's own log line carries the 600 characters uncut. Only the copy posted for the
	// main thread is limited, to 511, and the main thread logs that copy behind the prefix the
	// helper adds.
	const std::string whole(600, 'w');
	const size_t workerLine = Find(r.output, "errorMsg=\"" + whole + "\" msgCaption=\"worker caption\" mainThread=0");
	EXPECT_NE(workerLine, std::string::npos) << r.output;
	EXPECT_NE(Find(r.output, "worker returned"), std::string::npos) << r.output;
	EXPECT_NE(Find(r.output, "posted message length 511"), std::string::npos) << r.output;
	const size_t mainLine = Find(r.output, "errorMsg=\"[thread::error::run] " + std::string(511, 'w') +
	                                           "\" msgCaption=\"worker caption\" "
	                                           "mainThread=1");
	EXPECT_NE(mainLine, std::string::npos) << r.output;
	// The worker must have logged its error before the main thread reports the posted one.
	EXPECT_LT(workerLine, mainLine);
}

TEST(ErrorMessageBox, HungShutdownIsEndedByTheGuard)
{
	// The helper sets a grace delay of 100 ms and its shutdown function blocks for ever, so the
	// process can only end through the guard.
	const ChildResult r = RunHelper({"hung-shutdown"});
	ASSERT_TRUE(r.exited) << r.output;
	EXPECT_EQ(r.status, FatalStatus) << r.output;
	EXPECT_NE(Find(r.output, "shutdown hangs"), std::string::npos) << r.output;
}

TEST(CrashHandler, SegmentationFaultLogsSymbolisedReportAndExitsWithFatalStatus)
{
	struct Case {
		const char* mode;
		const char* frameFunction;
		const char* why;
	};
	const Case cases[] = {
	    {"segv", "WriteToProtectedPage", "a write to a page without access rights"},
	    {"stack-overflow", "RecurseWithoutEnd", "the report runs on the alternate stack"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		const ChildResult r = RunHelper({c.mode});
		ASSERT_TRUE(r.exited) << r.output;
		EXPECT_EQ(r.status, FatalStatus) << r.output;
		// The four searches are chained, so they also prove the order: signal line, stack trace
		// header, the faulting function's frame, then the fatal message.
		const size_t signalLine = Find(r.output, "Segmentation fault in Tarnel ");
		const size_t header = Find(r.output, "Halted Stacktrace for Tarnel ", signalLine);
		const size_t frame = Find(r.output, c.frameFunction, header);
		const size_t fatal = Find(r.output, "errorMsg=\"Tarnel has crashed:\nSegmentation fault.\n\n", frame);
		EXPECT_NE(signalLine, std::string::npos) << r.output;
		EXPECT_NE(header, std::string::npos) << r.output;
		EXPECT_NE(frame, std::string::npos) << r.output;
		EXPECT_NE(fatal, std::string::npos) << r.output;
		EXPECT_NE(Find(r.output, "infolog.txt.\n\n\" msgCaption=\"Tarnel crashed\" mainThread=1"), std::string::npos)
		    << r.output;
		// The replays are saved before the shutdown, which may fault again.
		const size_t saved = Find(r.output, "saved before the end", frame);
		EXPECT_NE(saved, std::string::npos) << r.output;
		// The save hook flushes its line at once, so its place in the output shows when it ran.
		EXPECT_LT(saved, fatal) << r.output;
	}
}

TEST(CrashHandler, AFaultInsideALoadedLibraryNamesTheLibrary)
{
	const ChildResult r = RunHelper({"plugin-segv"});
	ASSERT_TRUE(r.exited) << r.output;
	EXPECT_EQ(r.status, FatalStatus) << r.output;
	// Only the file name is looked for, so the report may give the library with or without its
	// directory.
	const std::string library = std::filesystem::path(TARNEL_TEST_MODULE).filename().string();
	const size_t named = Find(r.output, "[HandleSignal] the fault lies in the library \"");
	// Must stop the test on a miss, because the next search starts at this position.
	ASSERT_NE(named, std::string::npos) << r.output;
	EXPECT_NE(r.output.find(library, named), std::string::npos) << r.output;
	const size_t message =
	    Find(r.output, "errorMsg=\"Tarnel has crashed:\nSegmentation fault.\n\nIt happened in the library ");
	EXPECT_NE(message, std::string::npos) << r.output;
	EXPECT_NE(Find(r.output, "infolog.txt.\n\n\" msgCaption=\"Tarnel crashed\"", message), std::string::npos)
	    << "the message still ends with the log's path";

	// a fault in the engine's own code names no library
	const ChildResult own = RunHelper({"segv"});
	EXPECT_EQ(own.output.find("the fault lies in the library"), std::string::npos) << own.output;
}

TEST(CrashHandler, WorkerFaultIsHandedToTheMainThreadWhichEndsTheProcess)
{
	const ChildResult r = RunHelper({"worker-segv"});
	ASSERT_TRUE(r.exited) << "signal " << r.signal << "\n" << r.output;
	EXPECT_EQ(r.status, FatalStatus) << r.output;
	// The worker logs the crash first, with mainThread=0. The main loop of the helper then sees
	// the quit flag and reports the posted error with its own prefix, this time with mainThread=1.
	const size_t worker = Find(r.output, "msgCaption=\"Tarnel crashed\" mainThread=0");
	const size_t main = Find(r.output, "errorMsg=\"[thread::error::run] Tarnel has crashed:", worker);
	EXPECT_NE(worker, std::string::npos) << r.output;
	EXPECT_NE(main, std::string::npos) << r.output;
	EXPECT_NE(Find(r.output, "msgCaption=\"Tarnel crashed\" mainThread=1", main), std::string::npos) << r.output;
}

TEST(CrashHandler, StackOverflowOnAStartedThreadStillGivesTheWholeReport)
{
	// The address sanitizer gives every thread an alternate stack of its own unless told not
	// to: without it the engine's own stack is the only one, as in a build without sanitizers.
	const char* sanitizer = std::getenv("ASAN_OPTIONS");
	// The caller's options are kept and this setting goes last, so it overrides an earlier one of
	// the same name. With the variable unset the text is "ASAN_OPTIONS=:use_sigaltstack=0".
	const std::string options =
	    std::string("ASAN_OPTIONS=") + (sanitizer != nullptr ? sanitizer : "") + ":use_sigaltstack=0";
	const ChildResult r = RunHelper({"worker-stack-overflow"}, "fatal_exit_helper", {options});
	ASSERT_TRUE(r.exited) << "signal " << r.signal << "\n" << r.output;
	EXPECT_EQ(r.status, FatalStatus) << r.output;
	const size_t signalLine = Find(r.output, "Segmentation fault in Tarnel ");
	const size_t header = Find(r.output, "Halted Stacktrace for Tarnel ", signalLine);
	const size_t frame = Find(r.output, "RecurseWithoutEnd", header);
	const size_t message = Find(r.output, "errorMsg=\"Tarnel has crashed:\nSegmentation fault.\n\n", frame);
	EXPECT_NE(signalLine, std::string::npos) << r.output;
	EXPECT_NE(header, std::string::npos) << r.output;
	EXPECT_NE(frame, std::string::npos) << r.output;
	EXPECT_NE(message, std::string::npos) << r.output;
	// Here the overflowing thread's own report is checked through to its end, hence mainThread=0.
	// A report cut short by a second overflow would lack this closing part.
	EXPECT_NE(Find(r.output, "infolog.txt.\n\n\" msgCaption=\"Tarnel crashed\" mainThread=0", message),
	          std::string::npos)
	    << r.output;
}

TEST(CrashHandler, CoreDumpsEnabledInstallsNothingAndSaysSo)
{
	// The helper sets a core limit of 1 << 20 bytes before installing the handler; the other crash
	// modes set it to 0, which is what lets the handler be installed.
	const ChildResult r = RunHelper({"core-dumps"});
	ASSERT_TRUE(r.exited) << r.output;
	EXPECT_EQ(r.status, 0) << r.output;
	EXPECT_NE(Find(r.output, "Core dumps enabled, not installing signal handler"), std::string::npos) << r.output;
	EXPECT_NE(Find(r.output, "see /proc/sys/kernel/core_pattern where it gets written"), std::string::npos) << r.output;
}

TEST(CrashHandler, BrokenPipeDoesNotEndTheProcess)
{
	const ChildResult r = RunHelper({"broken-pipe"});
	ASSERT_TRUE(r.exited) << "signal " << r.signal << "\n" << r.output;
	// By default SIGPIPE kills a process that writes to a pipe without a reader. Status 0 and a
	// write result of -1 show that the signal was survived and the error reached the caller.
	EXPECT_EQ(r.status, 0) << r.output;
	EXPECT_NE(Find(r.output, "write after the reader closed: -1"), std::string::npos) << r.output;
	EXPECT_EQ(Find(r.output, "Tarnel has crashed"), std::string::npos) << r.output;
}

TEST(CrashHandler, InterruptLogsAndForcesExitWhenTheApplicationDoesNotQuit)
{
	const ChildResult r = RunHelper({"interrupt"});
	ASSERT_TRUE(r.exited) << r.output;
	// The grace delay is 0 and the main thread blocks after raising the signal, so the end must be
	// the forced one, 235, and not the fatal status 21.
	EXPECT_EQ(r.status, ForcedExitStatus) << r.output;
	EXPECT_NE(Find(r.output, "[HandleSignal] caught SIGINT, aborting"), std::string::npos) << r.output;
}

// A stop by signal before the game over is told by the exit status; after it, it is a
// plain close.
TEST(CrashHandler, InterruptBeforeTheGameOverIsToldByTheExitStatus)
{
	// The helper treats "over" as after the game over and other words as before it. With SIGINT
	// being 2 and SIGTERM 15, the expected statuses while playing are 130 and 143.
	const struct {
		const char* signal;
		const char* when;
		int status;
	} cases[] = {
	    {"INT", "playing", 128 + SIGINT},
	    {"TERM", "playing", 128 + SIGTERM},
	    {"INT", "over", 0},
	    {"TERM", "over", 0},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(std::string(c.signal) + " " + c.when);
		const ChildResult r = RunHelper({"interrupt-and-quit", c.signal, c.when});
		ASSERT_TRUE(r.exited) << "signal " << r.signal << "\n" << r.output;
		EXPECT_EQ(r.status, c.status) << r.output;
	}
	// A failure stored by the run wins over the stop.
	EXPECT_EQ(tarnel::StatusOfRun(1005, SIGTERM, false), 1005);
	// With neither a stored failure nor a caught signal, the run counts as a success even before
	// the game over.
	EXPECT_EQ(tarnel::StatusOfRun(0, 0, false), 0);
}

// Run under AddressSanitizer: the exit function's destructors once freed what the
// stuck main thread was reading.
TEST(CrashHandler, InterruptDuringAHangEndsWithoutDestroyingWhatTheMainThreadUses)
{
	for (const char* signal : {"INT", "TERM"}) {
		SCOPED_TRACE(signal);
		// The helper's main thread keeps summing a global vector after the signal. Running static
		// destructors at the forced end would free that vector while it is being read.
		const ChildResult r = RunHelper({"interrupt-during-hang", signal});
		ASSERT_TRUE(r.exited) << "signal " << r.signal << "\n" << r.output;
		EXPECT_EQ(r.status, ForcedExitStatus) << r.output;
		EXPECT_NE(Find(r.output, std::string("[HandleSignal] caught SIG") + signal + ", aborting"), std::string::npos)
		    << r.output;
		const size_t saved = Find(r.output, "saved before the end");
		EXPECT_NE(saved, std::string::npos) << r.output;
		// Searched from the save line on, so the forced end must be logged after the replays were
		// saved.
		EXPECT_NE(Find(r.output, "[ForceProcessEnd] ending the process with status 1003", saved), std::string::npos)
		    << "the log is written out after the save\n"
		    << r.output;
		// Has meaning in a build with the address sanitizer, whose reports carry this name; in
		// other builds it holds anyway.
		EXPECT_EQ(Find(r.output, "AddressSanitizer"), std::string::npos) << r.output;
	}
}

TEST(CrashHandler, FaultDuringTheNormalExitIsReportedWithoutTheDestroyedShutdown)
{
	const ChildResult r = RunHelper({"fault-during-exit"});
	ASSERT_TRUE(r.exited) << "signal " << r.signal << "\n" << r.output;
	EXPECT_EQ(r.status, FatalStatus) << r.output;
	// The version is compared with the one printed before the exit began, so the report must still
	// be able to name it while static objects are being destroyed.
	EXPECT_NE(Find(r.output, "Segmentation fault in Tarnel " + VersionOf(r.output)), std::string::npos) << r.output;
	// The helper does set a shutdown function that prints this, so its absence shows the function
	// was not called.
	EXPECT_EQ(Find(r.output, "shutdown ran"), std::string::npos) << "the exit has begun: no second shutdown\n"
	                                                             << r.output;
	EXPECT_EQ(Find(r.output, "AddressSanitizer"), std::string::npos) << r.output;
}

TEST(Watchdog, HungMainThreadIsReportedRepeatedlyAndKeepsRunning)
{
	const ChildResult r = RunHelper({"watchdog-hang"});
	ASSERT_TRUE(r.exited) << r.output;
	EXPECT_EQ(r.status, 0) << r.output;
	const size_t first = Find(r.output, "[Watchdog] Hang detection triggered for Tarnel ");
	ASSERT_NE(first, std::string::npos) << r.output;
	EXPECT_NE(Find(r.output, "Hang detection triggered", first + 1), std::string::npos) << r.output;
	// Only the main thread is registered and it stops clearing its timer, so the first flag alone
	// is set.
	EXPECT_NE(Find(r.output, "(in threads: {main,load,audio,vfsi}={1,0,0,0})"), std::string::npos) << r.output;
	EXPECT_NE(Find(r.output, "Suspended-thread Stacktrace (main) for Tarnel "), std::string::npos) << r.output;
	// The detector cannot walk the main thread's stack; its own frames must not appear under that name.
	EXPECT_NE(Find(r.output, "no trace available for thread [main]"), std::string::npos) << r.output;
	EXPECT_EQ(Find(r.output, "HangDetectorLoop"), std::string::npos) << r.output;
	// The helper waits until the count has passed 1 before printing, which shows the main thread
	// goes on after a repeated report.
	EXPECT_NE(Find(r.output, "still running after 2 reports"), std::string::npos) << r.output;
}

TEST(Watchdog, StoppingDoesNotWaitOutTheIntervalAndAReinstalledDetectorWatches)
{
	// The first detector has a check interval of 600 s and is stopped straight away; the helper
	// prints 1 if that took under 60 s. The second is given 30 s to report a main thread that no
	// longer clears its timer.
	const ChildResult r = RunHelper({"watchdog-reinstall"});
	ASSERT_TRUE(r.exited) << r.output;
	EXPECT_EQ(r.status, 0) << r.output;
	EXPECT_NE(Find(r.output, "stopped before its interval ended: 1"), std::string::npos) << r.output;
	EXPECT_NE(Find(r.output, "reported after reinstalling: 1"), std::string::npos) << r.output;
}

TEST(Watchdog, DebuggerParentDisablesTheDetector)
{
	// Two processes are involved: the helper, started under a name containing gdb, runs itself
	// again in the install mode. The inner one sees that name on its parent, and its exit status
	// is passed on by the outer one.
	const ChildResult r = RunHelper({"as-debugger", "watchdog-install"}, "gdb-stand-in");
	ASSERT_TRUE(r.exited) << r.output;
	EXPECT_EQ(r.status, 0) << r.output;
	EXPECT_NE(Find(r.output, "[WatchDog::Install] disabled (gdb detected)"), std::string::npos) << r.output;
	// The inner run uses the default timeout text "60", which would install a detector if no
	// debugger were seen.
	EXPECT_EQ(Find(r.output, "installed"), std::string::npos) << r.output;
}

TEST(Watchdog, TimeoutTextBelowOneDisablesTheDetector)
{
	struct Case {
		const char* timeout;
		const char* expected;
		// Whether a detector is expected to run. The helper clears the timer of an unregistered
		// thread right after installing, and only a running watchdog complains about that with
		// "Invalid thread".
		bool running;
	};
	const Case cases[] = {
	    {"0", "[WatchDog::Install] disabled", false},
	    {"-1", "[WatchDog::Install] disabled", false},
	    {"2", "[WatchDog::Install] installed (hang-timeout: 2s)", true},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.timeout);
		const ChildResult r = RunHelper({"watchdog-install", c.timeout});
		ASSERT_TRUE(r.exited) << r.output;
		EXPECT_EQ(r.status, 0) << r.output;
		EXPECT_NE(Find(r.output, c.expected), std::string::npos) << r.output;
		// A disabled watchdog ignores timers, even of numbers nobody registered.
		EXPECT_EQ(Find(r.output, "Invalid thread") != std::string::npos, c.running) << r.output;
	}
}

TEST(Watchdog, ClearedTimerOfARegisteredThreadIsNotReportedAsHung)
{
	const ChildResult r = RunHelper({"watchdog-clear"});
	ASSERT_TRUE(r.exited) << r.output;
	EXPECT_EQ(r.status, 0) << r.output;
	// One line is printed for each way of clearing. The main thread waits in a join without
	// touching its timer, so if a way failed to disarm it, its flag would be set as well. The
	// expected {0,0,1,0} leaves only the audio thread, which hangs on purpose.
	for (const char* way : {"by name", "by number", "by thread", "primary only"}) {
		SCOPED_TRACE(way);
		EXPECT_NE(Find(r.output, std::string("cleared ") + way + ": (in threads: {main,load,audio,vfsi}={0,0,1,0})"),
		          std::string::npos)
		    << r.output;
	}
}
