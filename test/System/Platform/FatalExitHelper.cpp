// A child process for the fatal-exit tests: each mode runs one way the engine
// ends (or survives) and prints what it saw; the test checks the exit status
// and the output. Logs go to standard output through the console sink.
#include "Game/AppShutdown.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "System/ExitCode.h"
#include "System/GameVersion/TarnelVersion.h"
#include "System/Log/ConsoleSink.h"
#include "System/Log/ILog.h"
#include "System/Log/LogSinkHandler.h"
#include "System/Misc/TarnelTime.h"
#include "System/Platform/CrashHandler.h"
#include "System/Platform/ErrorHandler.h"
#include "System/Platform/SharedLib.h"
#include "System/Platform/Watchdog.h"
#include "System/Threading/Threading.h"

#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

#if defined(__SANITIZE_THREAD__)
// The crash report runs inside the signal handler by design (it logs, unwinds
// and symbolises there); only this program's crash modes show that.
extern "C" const char* __tsan_default_options()
{
	return "report_signal_unsafe=0";
}
#endif

namespace {
void SetCoreLimit(rlim_t limit)
{
	rlimit r{};
	getrlimit(RLIMIT_CORE, &r);
	r.rlim_cur = limit;
	setrlimit(RLIMIT_CORE, &r);
}

[[noreturn]] void BlockForever()
{
	std::mutex m;
	std::condition_variable never;
	std::unique_lock lock(m);
	for (;;)
		never.wait(lock);
}

int MainThreadFatal()
{
	TarnelAppShutdown::SetShutdown([](bool fromRun) { std::printf("shutdown ran fromRun=%d\n", fromRun ? 1 : 0); });
	ErrorMessageBox("content broke", "Tarnel: caught content_error: ", 5);
	return 0;
}

int WorkerThreadFatal()
{
	TarnelAppShutdown::SetShutdown([](bool) { std::printf("shutdown ran\n"); });
	std::thread worker([] {
		ErrorMessageBox(std::string(600, 'w').c_str(), "worker caption", 9);
		std::printf("worker returned\n");
	});
	worker.join();

	// What the main loop does once it sees the quit flag.
	if (!gu->globalQuit.load())
		return 2;
	const Threading::Error* posted = Threading::GetThreadErrorC();
	std::printf("posted message length %zu\n", std::strlen(posted->message));
	const std::string message = std::string("[thread::error::run] ") + posted->message;
	ErrorMessageBox(message.c_str(), posted->caption, posted->flags);
	return 0;
}

int HungShutdown()
{
	ErrorHandler::SetShutdownGraceDelay(tarnel_time::FromMilliSecs(100));
	TarnelAppShutdown::SetShutdown([](bool) {
		std::printf("shutdown hangs\n");
		std::fflush(stdout);
		BlockForever();
	});
	ErrorMessageBox("shutdown will hang", "Tarnel: Fatal Error", 5);
	return 0;
}

#if defined(__x86_64__)
// The faulting write is the function's first instruction in every build (no
// frame set-up, no sanitizer check before it), as in a call through a null
// object: the report must name this function, not the one before it in memory.
#if defined(__clang__)
// clang's check of indirect calls would start it with a jump over a type signature.
[[gnu::naked, gnu::noinline, clang::no_sanitize("function")]] void WriteToProtectedPage(volatile int*)
#else
[[gnu::naked, gnu::noinline]] void WriteToProtectedPage(volatile int*)
#endif
{
	asm("movl $1, (%rdi)\n\tret");
}
#else
[[gnu::noinline]] void WriteToProtectedPage(volatile int* target)
{
	*target = 1;
}
#endif

/// Stands in for the replay recorder: says when the forced end lets it save.
void SayWhenSaving()
{
	ErrorHandler::InstallForcedEndHooks({[] {
		std::printf("saved before the end\n");
		std::fflush(stdout);
		return true;
	}});
}

int SegmentationFault()
{
	SetCoreLimit(0);
	SayWhenSaving();
	CrashHandler::Install();
	// A page without access rights: a real fault that no sanitizer check intercepts first.
	void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
	WriteToProtectedPage(static_cast<volatile int*>(page));
	return 0;
}

int PluginSegmentationFault()
{
	SetCoreLimit(0);
	CrashHandler::Install();
	SharedLib* module = SharedLib::Instantiate(TARNEL_TEST_MODULE);
	if (module == nullptr)
		return 3;
	auto write = reinterpret_cast<void (*)(volatile int*)>(module->FindAddress("tarnel_test_module_write"));
	if (write == nullptr)
		return 4;
	void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
	write(static_cast<volatile int*>(page));
	return 0;
}

// Never reached; keeps the recursion from being provably endless to the compiler.
volatile int recursionStop = -1;

int WorkerSegmentationFault()
{
	SetCoreLimit(0);
	CrashHandler::Install();
	std::thread([] {
		void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
		WriteToProtectedPage(static_cast<volatile int*>(page));
	}).detach();
	// The main loop: runs until the quit flag, then reports the posted error.
	while (!gu->globalQuit.load())
		std::this_thread::yield();
	const Threading::Error* posted = Threading::GetThreadErrorC();
	const std::string message = std::string("[thread::error::run] ") + posted->message;
	ErrorMessageBox(message.c_str(), posted->caption, posted->flags);
	return 0;
}

[[gnu::noinline]] int RecurseWithoutEnd(int depth)
{
	if (depth == recursionStop)
		return 0;
	volatile char frame[1024];
	frame[0] = static_cast<char>(depth);
	return RecurseWithoutEnd(depth + 1) + frame[0];
}

int StackOverflow()
{
	SetCoreLimit(0);
	SayWhenSaving();
	CrashHandler::Install();
	return RecurseWithoutEnd(0);
}

/// A stack overflow on a thread the engine started: its report runs on that thread's own alternate stack.
int WorkerStackOverflow()
{
	SetCoreLimit(0);
	CrashHandler::Install();
	Threading::CreateNewThread("overflow", [] { RecurseWithoutEnd(0); }).detach();
	while (!gu->globalQuit.load())
		std::this_thread::yield();
	const Threading::Error* posted = Threading::GetThreadErrorC();
	const std::string message = std::string("[thread::error::run] ") + posted->message;
	ErrorMessageBox(message.c_str(), posted->caption, posted->flags);
	return 0;
}

int CoreDumpsEnabled()
{
	SetCoreLimit(1 << 20);
	CrashHandler::Install();
	std::signal(SIGPIPE, SIG_DFL);
	return 0;
}

int BrokenPipe()
{
	SetCoreLimit(0);
	CrashHandler::Install();
	int fds[2];
	if (pipe(fds) != 0)
		return 2;
	close(fds[0]);
	const ssize_t written = write(fds[1], "x", 1);
	std::printf("write after the reader closed: %zd\n", written);
	return 0;
}

int Interrupt()
{
	SetCoreLimit(0);
	// The process ends at once instead of after the grace delay.
	ErrorHandler::SetShutdownGraceDelay(tarnel_time::FromMilliSecs(0));
	CrashHandler::Install();
	raise(SIGINT);
	// An application that does not react to its quit flag.
	BlockForever();
}

// What a script stuck in a loop holds on to: storage that the exit function's
// static destructors free.
std::vector<int> stillInUse(4096, 1);

/// The application gets the interrupt (SIGINT, or SIGTERM with "TERM") while its
/// main thread is stuck; the forced end must leave the main thread's objects alone.
int InterruptDuringHang(int signal)
{
	SetCoreLimit(0);
	ErrorHandler::SetShutdownGraceDelay(tarnel_time::FromMilliSecs(0));
	SayWhenSaving();
	CrashHandler::Install();
	raise(signal);
	volatile long sum = 0;
	for (;;) {
		for (const int v : stillInUse)
			sum = sum + v;
	}
}

/// The application gets the interrupt, quits as its main loop does, and returns what the
/// program returns after such a stop, before or after its game over.
int InterruptAndQuit(int signal, bool afterGameOver)
{
	SetCoreLimit(0);
	// Long enough that the forced end never comes first.
	ErrorHandler::SetShutdownGraceDelay(tarnel_time::FromSecs(60));
	CrashHandler::Install();
	raise(signal);
	for (int waited = 0; !gu->globalQuit.load() && waited < 10000; ++waited)
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	CrashHandler::Remove();
	return tarnel::StatusOfRun(tarnel::exitCode.load(), CrashHandler::CaughtInterrupt(), afterGameOver);
}

/// Faults in a static destructor during the normal exit, after the version text
/// was first used: the report must use nothing the exit has destroyed.
int FaultDuringExit()
{
	SetCoreLimit(0);
	struct SFaultsWhenDestroyed {
		~SFaultsWhenDestroyed()
		{
			void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
			WriteToProtectedPage(static_cast<volatile int*>(page));
		}
	};
	static SFaultsWhenDestroyed faults;
	std::printf("running Tarnel %s\n", TarnelVersion::GetFull().c_str());
	TarnelAppShutdown::SetShutdown([](bool) { std::printf("shutdown ran\n"); });
	CrashHandler::Install();
	// Not a return: the console sink of main must stay to show the report.
	std::exit(0);
}

/// Counts the watchdog's hang reports and keeps the line naming the hung threads of the last one.
class CHangReports : public ILogSink {
public:
	CHangReports() { LogSinkHandler::GetInstance().AddSink(this); }
	~CHangReports() override { LogSinkHandler::GetInstance().RemoveSink(this); }

	void RecordLogMessage(int, const std::string&, const std::string& text) override
	{
		const size_t at = text.find("(in threads: ");
		if (at == std::string::npos)
			return;
		std::scoped_lock lock(mutex);
		++count;
		lastThreads = text.substr(at);
		seen.notify_all();
	}

	int Count()
	{
		std::scoped_lock lock(mutex);
		return count;
	}

	/// Waits for the report after the `already`-th one and returns its hung-threads line.
	std::string WaitPast(int already)
	{
		std::unique_lock lock(mutex);
		seen.wait(lock, [&] { return count > already; });
		return lastThreads;
	}

	/// Whether a report after the `already`-th one came within `limit`.
	bool WaitPastFor(int already, std::chrono::seconds limit)
	{
		std::unique_lock lock(mutex);
		return seen.wait_for(lock, limit, [&] { return count > already; });
	}

private:
	std::mutex mutex;
	std::condition_variable seen;
	int count = 0;
	std::string lastThreads;
};

// Short enough to keep the tests quick; long enough that the main thread never
// stalls this long between two adjacent calls.
constexpr tarnel_time TestHangTimeout = tarnel_time::FromMilliSecs(250);
constexpr tarnel_time TestCheckInterval = tarnel_time::FromMilliSecs(10);

int WatchdogHang()
{
	CHangReports reports;
	Watchdog::Install(TestHangTimeout, TestCheckInterval);
	Watchdog::RegisterThread(WDT_MAIN, true);
	// The main thread stops clearing its timer here.
	reports.WaitPast(1);
	std::printf("still running after %d reports\n", reports.Count());
	std::fflush(stdout);
	// The detector stops before the exit handlers free what its reports read.
	Watchdog::Uninstall();
	return 0;
}

/// For each way of clearing, disarms the main thread's timer and lets a second,
/// armed thread hang: the report that follows must name that thread alone.
int WatchdogClearTimer()
{
	CHangReports reports;
	Watchdog::Install(TestHangTimeout, TestCheckInterval);
	const Threading::NativeThreadId self = Threading::GetCurrentThreadId();
	const std::pair<const char*, std::function<void()>> ways[] = {
	    {"by name", [] { Watchdog::ClearTimer("main", true); }},
	    {"by number", [] { Watchdog::ClearTimer(WDT_MAIN, true); }},
	    {"by thread", [&self] { Watchdog::ClearTimer(&self, true); }},
	    {"primary only", [] { Watchdog::ClearTimers(true, true); }},
	};
	for (const auto& [way, disarmMain] : ways) {
		Watchdog::RegisterThread(WDT_MAIN, true);
		disarmMain();
		const int before = reports.Count();
		std::string hung;
		Threading::CreateNewThread("audio", [&] {
			Threading::SetAudioThread();
			Watchdog::RegisterThread(WDT_AUDIO, false);
			hung = reports.WaitPast(before);
			Watchdog::DeregisterCurrentThread();
		}).join();
		Watchdog::DeregisterThread(WDT_MAIN);
		std::printf("cleared %s: %s\n", way, hung.c_str());
	}
	std::fflush(stdout);
	Watchdog::Uninstall();
	return 0;
}

std::string installTimeoutText = "60";

/// Stops a detector in the middle of a long check interval, then installs it again:
/// the stop must not wait the interval out, and the new detector must watch.
int WatchdogReinstall()
{
	CHangReports reports;
	Watchdog::Install(TestHangTimeout, tarnel_time::FromSecs(600));
	const auto stopStart = std::chrono::steady_clock::now();
	Watchdog::Uninstall();
	const auto stopTook = std::chrono::steady_clock::now() - stopStart;
	std::printf("stopped before its interval ended: %d\n", stopTook < std::chrono::seconds(60) ? 1 : 0);

	Watchdog::Install(TestHangTimeout, TestCheckInterval);
	Watchdog::RegisterThread(WDT_MAIN, true);
	// The main thread stops clearing its timer here.
	std::printf("reported after reinstalling: %d\n", reports.WaitPastFor(0, std::chrono::seconds(30)) ? 1 : 0);
	std::fflush(stdout);
	Watchdog::Uninstall();
	return 0;
}

int WatchdogInstallOnly()
{
	Watchdog::Install(installTimeoutText);
	// A disabled watchdog ignores timers, even of numbers nobody registered.
	Watchdog::ClearTimer(WDT_AUDIO);
	Watchdog::ClearTimers();
	std::printf("detector running: %d\n", Watchdog::HasThread(WDT_MAIN) ? 1 : 0);
	Watchdog::Uninstall();
	return 0;
}

/// Runs this program again in `mode` as its child, so that the child's parent looks like a debugger.
int AsDebuggerParent(const char* mode)
{
	char self[] = "/proc/self/exe";
	std::string child = "tarnel-child";
	std::string childMode = mode;
	char* argv[] = {child.data(), childMode.data(), nullptr};
	pid_t pid = 0;
	if (posix_spawn(&pid, self, nullptr, nullptr, argv, environ) != 0)
		return 2;
	int status = 0;
	waitpid(pid, &status, 0);
	return WIFEXITED(status) ? WEXITSTATUS(status) : 3;
}
} // namespace

int main(int argc, char** argv)
{
	if (argc < 2)
		return 2;
	const ConsoleSinkRegistrator console;
	Threading::SetMainThread();
	TarnelAppShutdown::InstallHooks();
	const std::string mode = argv[1];
	if (mode == "as-debugger" && argc > 2)
		return AsDebuggerParent(argv[2]);
	if (mode == "watchdog-install" && argc > 2)
		installTimeoutText = argv[2];
	if (mode == "interrupt-during-hang")
		return InterruptDuringHang(argc > 2 && std::string(argv[2]) == "TERM" ? SIGTERM : SIGINT);
	if (mode == "interrupt-and-quit" && argc > 3)
		return InterruptAndQuit(std::string(argv[2]) == "TERM" ? SIGTERM : SIGINT, std::string(argv[3]) == "over");

	const std::map<std::string, std::function<int()>> modes = {
	    {"main-fatal", MainThreadFatal},
	    {"worker-fatal", WorkerThreadFatal},
	    {"hung-shutdown", HungShutdown},
	    {"segv", SegmentationFault},
	    {"worker-segv", WorkerSegmentationFault},
	    {"plugin-segv", PluginSegmentationFault},
	    {"stack-overflow", StackOverflow},
	    {"worker-stack-overflow", WorkerStackOverflow},
	    {"core-dumps", CoreDumpsEnabled},
	    {"broken-pipe", BrokenPipe},
	    {"interrupt", Interrupt},
	    {"fault-during-exit", FaultDuringExit},
	    {"watchdog-hang", WatchdogHang},
	    {"watchdog-clear", WatchdogClearTimer},
	    {"watchdog-install", WatchdogInstallOnly},
	    {"watchdog-reinstall", WatchdogReinstall},
	};
	const auto it = modes.find(mode);
	return it != modes.end() ? it->second() : 2;
}
