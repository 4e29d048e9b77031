#include "System/Platform/CrashHandler.h"

#include "System/GameVersion/TarnelVersion.h"
#include "System/Log/ILog.h"
#include "System/Log/LogSinkHandler.h"
#include "System/LogOutput.h"
#include "System/Misc/TarnelTime.h"
#include "System/Platform/ErrorHandler.h"
#include "System/Platform/SharedLib.h"
#include "System/Platform/Watchdog.h"
#include "System/Threading/Threading.h"

#include <execinfo.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>

namespace CrashHandler {
namespace {
	constexpr const char* Section = "CrashHandler";
	// SIGTERM is the polite stop of service managers and `kill`: it ends the game
	// as SIGINT does, so that the replay and the log are complete.
	constexpr int HandledSignals[] = {SIGSEGV, SIGILL, SIGPIPE, SIGIO,  SIGFPE,
	                                  SIGABRT, SIGINT, SIGCONT, SIGBUS, SIGTERM};
	constexpr int ForcedExitStatus = 1003;
	constexpr unsigned ReportTimeLimitSecs = 30;
	// Big enough for the report itself, which runs on this stack after an overflow.
	constexpr size_t AltStackBytes = 1 << 20;

	int reentrances = 0;
	struct sigaction sigAction;

	// Interrupt and continue are only noted by the handler; the relay thread acts on them.
	sem_t relaySem;
	std::atomic<bool> relayStarted{false};
	/// The interrupting signal (SIGINT or SIGTERM) not yet relayed, else 0.
	std::atomic<int> pendingInterrupt{0};
	/// The first interrupting signal ever caught: it decides the exit status (tarnel::StatusOfRun).
	std::atomic<int> caughtInterrupt{0};
	std::atomic<bool> pendingContinue{false};

	struct sigaction* GetSigAction(void (*handler)(int, siginfo_t*, void*))
	{
		std::memset(&sigAction, 0, sizeof(sigAction));
		sigemptyset(&sigAction.sa_mask);
		if (handler == nullptr) {
			sigAction.sa_handler = SIG_DFL;
			return &sigAction;
		}
		sigAction.sa_sigaction = handler;
		sigAction.sa_flags = SA_SIGINFO | SA_ONSTACK;
		return &sigAction;
	}

	const char* SignalName(int signal)
	{
		switch (signal) {
		case SIGSEGV:
			return "SIGSEGV";
		case SIGILL:
			return "SIGILL";
		case SIGPIPE:
			return "SIGPIPE";
		case SIGIO:
			return "SIGIO";
		case SIGFPE:
			return "SIGFPE";
		case SIGABRT:
			return "SIGABRT";
		case SIGBUS:
			return "SIGBUS";
		default:
			return "";
		}
	}

	void RelayLoop()
	{
		for (;;) {
			while (sem_wait(&relaySem) != 0 && errno == EINTR) {
			}
			if (const int signal = pendingInterrupt.exchange(0); signal != 0) {
				LOG_SL(Section, L_NOTICE, "[%s] caught %s, aborting", "HandleSignal",
				       signal == SIGTERM ? "SIGTERM" : "SIGINT");
				ForcedExit(static_cast<int>(ErrorHandler::GetShutdownGraceDelay().ToSecsi()));
			}
			if (pendingContinue.exchange(false)) {
				Watchdog::ClearTimers(false, false);
				LOG_SL(Section, L_NOTICE, "[%s] caught SIGCONT, resuming", "HandleSignal");
			}
		}
	}

	void StartRelay()
	{
		if (relayStarted.exchange(true))
			return;
		sem_init(&relaySem, 0, 0);
		Threading::CreateNewThread("signals", RelayLoop).detach();
	}

	void SetupAltStack()
	{
		// One alternate stack for the installing (main) thread, kept for the whole run.
		static char* altStack = static_cast<char*>(std::malloc(AltStackBytes));
		stack_t ss{};
		ss.ss_sp = altStack;
		ss.ss_size = AltStackBytes;
		ss.ss_flags = 0;
		sigaltstack(&ss, nullptr);
	}

	/// A started thread's alternate stack, mapped when the thread starts and
	/// unmapped when it ends. Mapped rather than allocated: a sanitizer runtime that
	/// tears down the thread's alternate stack before this does unmaps what it finds.
	class CThreadAltStack {
	public:
		CThreadAltStack()
		{
			void* p = mmap(nullptr, AltStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
			if (p == MAP_FAILED)
				return;
			stack_t ss{};
			ss.ss_sp = p;
			ss.ss_size = AltStackBytes;
			if (sigaltstack(&ss, nullptr) != 0) {
				munmap(p, AltStackBytes);
				return;
			}
			memory = p;
		}
		~CThreadAltStack()
		{
			if (memory == nullptr)
				return;
			// Only while the stack is still this one: whoever replaced it frees it.
			stack_t current{};
			if (sigaltstack(nullptr, &current) != 0 || current.ss_sp != memory || (current.ss_flags & SS_DISABLE) != 0)
				return;
			stack_t off{};
			off.ss_flags = SS_DISABLE;
			if (sigaltstack(&off, nullptr) == 0)
				munmap(memory, AltStackBytes);
		}
		CThreadAltStack(const CThreadAltStack&) = delete;
		CThreadAltStack& operator=(const CThreadAltStack&) = delete;

	private:
		void* memory = nullptr;
	};

	void SleepSecs(int seconds)
	{
		timespec remaining{seconds, 0};
		while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
		}
	}

	std::string LogFilePath()
	{
		if (logOutput.IsInitialized())
			return logOutput.GetFilePath();
		// Before the log file is opened its name is known and it will be made in the working directory.
		char cwd[1024] = {};
		if (getcwd(cwd, sizeof(cwd) - 1) == nullptr)
			return "infolog.txt";
		return std::string(cwd) + "/infolog.txt";
	}

	/// The run-time library (an AI's or an interface's) whose code faulted or called into
	/// the faulting code; "" when the fault lies in the engine or the system's libraries alone.
	std::string FaultingPlugin(const void* context)
	{
		if (context != nullptr) {
			const mcontext_t& machine = static_cast<const ucontext_t*>(context)->uc_mcontext;
#if defined(__x86_64__)
			const void* pc = reinterpret_cast<const void*>(machine.gregs[REG_RIP]);
#elif defined(__aarch64__)
			const void* pc = reinterpret_cast<const void*>(machine.pc);
#else
			const void* pc = nullptr;
			(void)machine;
#endif
			if (std::string lib = SharedLib::OpenLibraryHolding(pc); !lib.empty())
				return lib;
		}
		void* addresses[64];
		const int count = backtrace(addresses, 64);
		for (int i = 0; i < count; ++i) {
			if (std::string lib = SharedLib::OpenLibraryHolding(addresses[i]); !lib.empty())
				return lib;
		}
		return {};
	}

	void BuildCrashMessage(char* buf, size_t size, int signal, const std::string& plugin)
	{
		const char* description = strsignal(signal);
		size_t used = 0;
		auto append = [&](const char* fmt, const char* text) {
			if (used + 1 >= size)
				return;
			const int n = std::snprintf(buf + used, size - used, fmt, text);
			used = std::min(size - 1, used + static_cast<size_t>(std::max(n, 0)));
		};
		append("%s", "Tarnel has crashed:\n");
		append("%s.\n\n", description);
		if (!plugin.empty())
			append("It happened in the library %s.\n\n", plugin.c_str());
		append("%s.\n\n", "A stacktrace has been written to:\n");
		append("%s.\n\n", LogFilePath().c_str());
	}
} // namespace

namespace {
	void HandleFatalSignal(int signal, const void* context)
	{
		++reentrances;
		// A fault inside the report ends the process by the default action at once.
		if (reentrances > 1)
			sigaction(signal, GetSigAction(nullptr), nullptr);
		// The report cannot be made from async-signal-safe calls alone; should it
		// deadlock on a lock the faulting code held, the alarm's default action ends the process.
		alarm(ReportTimeLimitSecs);

		LogSinkHandler::GetInstance().SetForwarding(false);
		LOG_SL(Section, L_ERROR, "%s in Tarnel %s", strsignal(signal), TarnelVersion::GetFull().c_str());
		const std::string plugin = FaultingPlugin(context);
		if (!plugin.empty())
			LOG_SL(Section, L_ERROR, "[%s] the fault lies in the library \"%s\"", "HandleSignal", plugin.c_str());
		HaltedStacktrace(SignalName(signal), context);
		log_frontend_cleanup();

		// During the normal exit the application's shutdown and its objects may be
		// gone already: the report is all that is safe.
		if (signal != SIGIO && ErrorHandler::IsExiting())
			_exit(TarnelFatalExitStatus);

		if (signal == SIGIO) {
			LogSinkHandler::GetInstance().SetForwarding(true);
			if (reentrances > 1)
				sigaction(SIGIO, GetSigAction(&HandleSignal), nullptr);
			alarm(0);
			return;
		}

		// Saved before the shutdown, which runs on a damaged process and may fault again.
		if (!ErrorHandler::ForcedEndHooks().saveUnfinished())
			LOG_SL(Section, L_ERROR, "[%s] not everything could be saved after the crash", "HandleSignal");
		char message[8192];
		BuildCrashMessage(message, sizeof(message), signal, plugin);
		Remove();
		ErrorMessageBox(message, "Tarnel crashed", 9);
		// A worker handed the error to the main loop. Returning would run the
		// faulting instruction again, so this thread waits for the main thread to
		// end the process, and ends it itself after the guard delay.
		ExitTarnelProcessAux(true);
	}
} // namespace

void Install()
{
	rlimit limits{};
	if (getrlimit(RLIMIT_CORE, &limits) == 0 && limits.rlim_cur != 0) {
		LOG_SL(Section, L_NOTICE, "Core dumps enabled, not installing signal handler");
		LOG_SL(Section, L_NOTICE, "see /proc/sys/kernel/core_pattern where it gets written");
		return;
	}
	ErrorHandler::WatchNormalExit();
	StartRelay();
	SetupAltStack();
	for (const int signal : HandledSignals) {
		// A peer closing a socket or a closed output pipe must not end the engine.
		if (signal == SIGPIPE) {
			std::signal(SIGPIPE, SIG_IGN);
			continue;
		}
		sigaction(signal, GetSigAction(&HandleSignal), nullptr);
	}
	std::set_new_handler(&NewHandler);
}

void SetupThreadAltStack()
{
	static thread_local CThreadAltStack altStack;
}

void Remove()
{
	for (const int signal : HandledSignals) {
		// Shutdown still writes to sockets and pipes whose peers may be gone.
		if (signal == SIGPIPE)
			continue;
		sigaction(signal, GetSigAction(nullptr), nullptr);
	}
	std::set_new_handler(nullptr);
}

void HandleSignal(int signal, siginfo_t*, void* context)
{
	if (signal == SIGINT || signal == SIGTERM) {
		// Only async-signal-safe work here: the quit flag, lock-free atomics and a semaphore post.
		int none = 0;
		caughtInterrupt.compare_exchange_strong(none, signal);
		ErrorHandler::ApplicationHooks().requestQuit();
		pendingInterrupt.store(signal);
		sem_post(&relaySem);
		return;
	}
	if (signal == SIGCONT) {
		pendingContinue.store(true);
		sem_post(&relaySem);
		return;
	}
	HandleFatalSignal(signal, context);
}

int CaughtInterrupt()
{
	return caughtInterrupt.load();
}

void NewHandler()
{
	// A second failure during the report throws the standard allocation error.
	std::set_new_handler(nullptr);
	LOG_SL(Section, L_ERROR, "Failed to allocate memory");
	OutputStacktrace();
	ErrorMessageBox("Failed to allocate memory", "Tarnel: Fatal Error", 9);
}

void ForcedExit(int seconds)
{
	Threading::CreateNewThread("forcedexit", [seconds] {
		if (seconds > 0)
			SleepSecs(seconds);
		// The main thread may still be running (stuck in a script, say): the exit
		// function's destructors would free what it uses.
		ForceProcessEnd(ForcedExitStatus);
	}).detach();
}

} // namespace CrashHandler
