// Walking, symbolising and logging stack traces for the crash handler. The
// symbolizer runs as a child process with its arguments as a vector: no shell.
#include "System/GameVersion/TarnelVersion.h"
#include "System/Log/ILog.h"
#include "System/Platform/CrashHandler.h"
#include "System/Platform/Watchdog.h"
#include "System/Threading/Threading.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

extern char** environ;

LOG_REGISTER_SECTION_GLOBAL("CrashHandler")

namespace CrashHandler {
namespace {
	constexpr int MaxFrames = 100;
	constexpr const char* TraceSection = "CrashHandler";

	std::string ExecutablePath()
	{
		char buf[1025] = {};
		const ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
		return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
	}

	/// The address whose function and line describe the frame. A return address
	/// points past its call, which may be the first byte of the next function;
	/// one byte back lands on the call. A faulting instruction is its own address.
	std::uint64_t LookupAddress(const StackFrame& frame)
	{
		const std::uint64_t ip = reinterpret_cast<std::uint64_t>(frame.ip);
		return frame.exactAddress || ip == 0 ? ip : ip - 1;
	}

	void FindModule(StackFrame& frame)
	{
		Dl_info info{};
		const void* lookup = reinterpret_cast<const void*>(LookupAddress(frame));
		if (dladdr(lookup, &info) == 0 || info.dli_fname == nullptr) {
			frame.mod = 0xffffffff;
			return;
		}
		frame.mod = reinterpret_cast<std::uint64_t>(info.dli_fbase);
		frame.path = info.dli_fname;
		// The main program is listed under the name it was started with.
		if (frame.path.empty() || frame.path[0] != '/')
			frame.path = ExecutablePath();
		if (frame.procName.empty())
			frame.procName = info.dli_sname != nullptr ? info.dli_sname : "UNW_ENOINFO";
	}

	/// Runs addr2line on one module; returns its output lines, empty when it cannot be started.
	std::vector<std::string> RunAddr2Line(const std::string& module, const std::vector<std::string>& offsets)
	{
		std::vector<std::string> args = {"addr2line", "-f", "-C", "-e", module};
		args.insert(args.end(), offsets.begin(), offsets.end());
		std::vector<char*> argv;
		for (std::string& a : args)
			argv.push_back(a.data());
		argv.push_back(nullptr);

		int fds[2];
		if (pipe(fds) != 0)
			return {};
		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init(&actions);
		posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
		posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
		posix_spawn_file_actions_addclose(&actions, fds[0]);
		pid_t pid = 0;
		const int err = posix_spawnp(&pid, "addr2line", &actions, nullptr, argv.data(), environ);
		posix_spawn_file_actions_destroy(&actions);
		close(fds[1]);

		std::vector<std::string> lines;
		if (err != 0) {
			LOG_SL(TraceSection, L_WARNING, " %s not found!", "addr2line");
			close(fds[0]);
			return lines;
		}
		FILE* out = fdopen(fds[0], "r");
		char line[2048];
		while (out != nullptr && std::fgets(line, sizeof(line), out) != nullptr) {
			std::string text(line);
			while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
				text.pop_back();
			lines.push_back(std::move(text));
		}
		if (out != nullptr)
			std::fclose(out);
		int status = 0;
		waitpid(pid, &status, 0);
		return lines;
	}

	char HexDigit(unsigned v)
	{
		return "0123456789abcdef"[v & 15];
	}

	std::string Hex(std::uint64_t v)
	{
		std::string s;
		do {
			s.insert(s.begin(), HexDigit(static_cast<unsigned>(v)));
			v >>= 4;
		} while (v != 0);
		return "0x" + s;
	}

	/// The instruction the signal interrupted, as the kernel saved it; 0 when unknown.
	std::uint64_t InterruptedInstruction(const void* context)
	{
		if (context == nullptr)
			return 0;
		const mcontext_t& machine = static_cast<const ucontext_t*>(context)->uc_mcontext;
#if defined(__x86_64__)
		return static_cast<std::uint64_t>(machine.gregs[REG_RIP]);
#elif defined(__aarch64__)
		return machine.pc;
#else
		(void)machine;
		return 0;
#endif
	}

	/// Marks the frame just past the signal frame, where the unwinder reports
	/// the interrupted instruction, and the signal frame itself, whose address
	/// is the start of the signal return: neither follows a call.
	void MarkInterruptedFrame(std::vector<StackFrame>& frames, const void* context)
	{
		const std::uint64_t pc = InterruptedInstruction(context);
		if (pc == 0)
			return;
		for (size_t i = 0; i < frames.size(); ++i) {
			if (reinterpret_cast<std::uint64_t>(frames[i].ip) != pc)
				continue;
			frames[i].exactAddress = true;
			if (i > 0)
				frames[i - 1].exactAddress = true;
			return;
		}
	}

	void LogFrames(const std::vector<StackFrame>& frames, int level)
	{
		for (const StackFrame& frame : frames) {
			for (const StackEntry& entry : frame.entries)
				log_frontend_record(level, TraceSection, "[%02u]   %s", static_cast<unsigned>(frame.level),
				                    entry.abbrev.c_str());
		}
	}
} // namespace

[[gnu::noinline]] std::vector<StackFrame> UnwindCurrentThread()
{
	void* addresses[MaxFrames + 8];
	const int count = backtrace(addresses, MaxFrames + 8);
	// Entries before the return address into our caller belong to this function
	// (and to a sanitizer's interceptor of backtrace); they are never listed.
	int first = 0;
	while (first < count && addresses[first] != __builtin_return_address(0))
		++first;
	if (first == count)
		first = std::min(1, count);

	std::vector<StackFrame> frames;
	frames.reserve(MaxFrames);
	const int taken = std::min(count - first, MaxFrames);
	char** symbols = backtrace_symbols(addresses + first, taken);
	for (int i = 0; i < taken; ++i) {
		StackFrame frame;
		frame.level = i;
		frame.ip = addresses[first + i];
		if (symbols != nullptr)
			frame.symbol = symbols[i];
		frames.push_back(std::move(frame));
	}
	std::free(symbols);
	return frames;
}

void TranslateStackTrace(std::vector<StackFrame>& frames)
{
	std::map<std::pair<std::uint64_t, std::string>, std::vector<StackFrame*>> modules;
	for (StackFrame& frame : frames) {
		FindModule(frame);
		if (frame.path.empty()) {
			frame.entries.push_back({"", "", frame.symbol, "", true});
			continue;
		}
		modules[{frame.mod, frame.path}].push_back(&frame);
	}
	for (auto& [module, moduleFrames] : modules) {
		std::vector<std::string> offsets;
		for (const StackFrame* frame : moduleFrames)
			offsets.push_back(Hex(LookupAddress(*frame) - module.first));
		const std::vector<std::string> lines = RunAddr2Line(module.second, offsets);
		// Two lines per address: the function, then file and line.
		for (size_t i = 0; i < moduleFrames.size() && 2 * i + 1 < lines.size(); ++i) {
			const std::string text = lines[2 * i] + " at " + lines[2 * i + 1];
			moduleFrames[i]->entries.push_back({lines[2 * i + 1], lines[2 * i], text, module.second, true});
		}
	}
}

namespace {
	void LogTraceOfCallingThread(const char* name, int level)
	{
		Watchdog::ClearTimer(static_cast<const Threading::NativeThreadId*>(nullptr), false);
		if (level < L_INFO)
			return;
		if (name != nullptr)
			log_frontend_record(level, TraceSection, "Stacktrace (%s) for Tarnel %s:", name,
			                    TarnelVersion::GetFull().c_str());
		else
			log_frontend_record(level, TraceSection, "Stacktrace for Tarnel %s:", TarnelVersion::GetFull().c_str());

		std::vector<StackFrame> frames = UnwindCurrentThread();
		if (frames.empty()) {
			log_frontend_record(level, TraceSection, "  Unable to create stacktrace");
			return;
		}
		TranslateStackTrace(frames);
		LogFrames(frames, level);
	}
} // namespace

void Stacktrace(pthread_t thread, const std::string& threadName, int logLevel)
{
	if (pthread_equal(thread, pthread_self()) != 0 || Threading::IsMainThread()) {
		LogTraceOfCallingThread(threadName.c_str(), logLevel);
		log_frontend_cleanup();
		return;
	}
	if (logLevel < L_INFO)
		return;
	log_frontend_record(logLevel, TraceSection, "Stacktrace (%s):", threadName.c_str());
	log_frontend_record(logLevel, TraceSection, "  No Stacktraces for non-MainThread.");
}

void OutputStacktrace()
{
	LogTraceOfCallingThread(nullptr, L_ERROR);
	log_frontend_cleanup();
}

void HaltedStacktrace(const char* signalName, const void* context)
{
	LOG_SL(TraceSection, L_ERROR, "Halted Stacktrace for Tarnel %s (%s) using libunwind:", TarnelVersion::GetFull().c_str(),
	       signalName);
	std::vector<StackFrame> frames = UnwindCurrentThread();
	if (frames.empty()) {
		LOG_SL(TraceSection, L_ERROR, "  Unable to create stacktrace");
		return;
	}
	MarkInterruptedFrame(frames, context);
	TranslateStackTrace(frames);
	LogFrames(frames, L_ERROR);
}

void SuspendedStacktrace(Threading::ThreadControls* controls, const std::string& threadName)
{
	Watchdog::ClearTimer(static_cast<const Threading::NativeThreadId*>(nullptr), false);
	LOG_SL(TraceSection, L_WARNING, "Suspended-thread Stacktrace (%s) for Tarnel %s:", threadName.c_str(),
	       TarnelVersion::GetFull().c_str());
	// Only the calling thread's own stack can be walked here; printing the
	// caller's frames under another thread's name would mislead.
	const bool isCaller = controls != nullptr && pthread_equal(controls->nativeHandle, pthread_self()) != 0;
	if (!isCaller) {
		LOG_SL(TraceSection, L_WARNING, "  Unable to create suspended stacktrace (no trace available for thread [%s])",
		       threadName.c_str());
		return;
	}
	LogTraceOfCallingThread(threadName.c_str(), L_WARNING);
}

void PrepareStacktrace(int) {}

void CleanupStacktrace(int)
{
	log_frontend_cleanup();
}

} // namespace CrashHandler
