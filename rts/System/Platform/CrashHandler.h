// Turns fatal signals and allocation failures into a report in the log (the
// signal, the version, a symbolised stack trace) followed by the fatal-error
// exit, handles interrupt (SIGINT, SIGTERM) and continue signals, and logs stack traces on
// request. Process-wide; Install and Remove belong to the main thread, the
// trace functions may be called from any thread. Unsynced.
#pragma once

#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

namespace Threading {
struct ThreadControls;
}

namespace CrashHandler {
/// One printed line of a frame.
struct StackEntry {
	std::string fileline;
	std::string funcname;
	std::string abbrev;
	std::string path;
	bool inLine = false;
};

/// One unwound frame, innermost first.
struct StackFrame {
	int level = 0;
	void* ip = nullptr;
	/// ip is an instruction of its own (the faulting one, or the signal return
	/// the kernel pushed), not a return address past a call.
	bool exactAddress = false;
	/// Load address of the module holding ip; 0xffffffff when unknown.
	std::uint64_t mod = 0xffffffff;
	std::string procName;
	std::string symbol;
	/// File of the module holding ip; empty when unknown.
	std::string path;
	std::vector<StackEntry> entries;
};

/// Installs the handlers, unless core dumps are enabled (then it says so and installs nothing).
void Install();
/// Restores the default actions and clears the allocation-failure handler.
void Remove();
/// Gives the calling thread an alternate signal stack of its own (once), on which the
/// report of a stack overflow on that thread runs; released when the thread ends.
void SetupThreadAltStack();

void HandleSignal(int signal, siginfo_t* info, void* context);
/// The first interrupting signal (SIGINT or SIGTERM) the handler caught in this process, else 0.
int CaughtInterrupt();
void NewHandler();

/// Logs the calling thread's trace when `thread` is the caller or the main thread.
void Stacktrace(pthread_t thread, const std::string& threadName, int logLevel);
/// Logs the calling thread's trace at Error without a name and flushes the log.
void OutputStacktrace();
/// Logs the trace of another thread; where it cannot be taken, says so under the thread's name.
void SuspendedStacktrace(Threading::ThreadControls* controls, const std::string& threadName);
/// Logs the trace of the thread that took a signal, at Error. `context` is the
/// handler's third argument; it names the faulting instruction (may be null).
void HaltedStacktrace(const char* signalName, const void* context = nullptr);
void PrepareStacktrace(int logLevel);
/// Flushes the log after a series of traces.
void CleanupStacktrace(int logLevel);

/// Ends the process with status 1003 after `seconds` unless it ended before: a
/// forced end (ForceProcessEnd), which saves the replays, flushes the log and runs no destructors.
void ForcedExit(int seconds);

/// Attaches function, file and line texts (addr2line) to frames; frames of unknown modules get their symbol text.
void TranslateStackTrace(std::vector<StackFrame>& frames);
/// The calling thread's frames, innermost first, without this function's own frame.
std::vector<StackFrame> UnwindCurrentThread();
} // namespace CrashHandler
