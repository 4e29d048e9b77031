/*
 * Carries an unrecoverable error from where it is noticed to the end of the process.
 * CatchFatalErrors turns exceptions into calls of ErrorMessageBox, which goes on to
 * ExitTarnelProcess unless errors are to be rethrown. There the result of the postKill hook
 * decides between handing the error over, running the kill hook under a guard thread, and ending
 * at once. The ending branches meet in ExitTarnelProcessAux. The hooks, the delay and the flags
 * are file-scope atomics, so they can be replaced while other threads read them.
 */
#include "System/Platform/ErrorHandler.h"

#include "System/Exceptions.h"
#include "System/Log/ILog.h"
#include "System/Log/LogSinkHandler.h"
#include "System/Misc/TarnelTime.h"
#include "System/Platform/Misc.h"
#include "System/Threading/Threading.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <new>
#include <stdexcept>
#include <system_error>

#include <unistd.h>

namespace {
constexpr std::int64_t DefaultGraceDelayNs = 5'000'000'000;

const ErrorHandler::SApplicationHooks defaultHooks;
std::atomic<decltype(defaultHooks.postKill)> postKillHook{defaultHooks.postKill};
std::atomic<decltype(defaultHooks.kill)> killHook{defaultHooks.kill};
std::atomic<decltype(defaultHooks.requestQuit)> requestQuitHook{defaultHooks.requestQuit};
std::atomic<std::int64_t> graceDelayNs{DefaultGraceDelayNs};
std::atomic<bool> rethrowFatalErrors{false};

// Constant-initialised: the replay recorder installs its hook during static
// initialisation, perhaps before this file's dynamic initialisers ran.
constexpr ErrorHandler::SForcedEndHooks defaultForcedEndHooks{};
constinit std::atomic<decltype(defaultForcedEndHooks.saveUnfinished)> saveUnfinishedHook{
    defaultForcedEndHooks.saveUnfinished};
std::atomic<bool> exitWatched{false};
// Goes from false to true once, in the exit handler that WatchNormalExit registers, and is not set
// back.
std::atomic<bool> exiting{false};

/// Copies at most size-1 characters and always terminates.
template <std::size_t N> void CopyCut(char (&dst)[N], const char* src)
{
	std::snprintf(dst, N, "%s", src != nullptr ? src : "");
}

void SleepGraceDelay()
{
	const std::int64_t ns = graceDelayNs.load();
	// nanosleep rejects a nanosecond part of a full second or more, hence the split: 1'500'000'000
	// becomes 1 s and 500'000'000 ns.
	timespec remaining{static_cast<std::time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
	// A signal cuts nanosleep short; sleep on for what is left.
	while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
	}
}
} // namespace

namespace ErrorHandler {
void InstallApplicationHooks(const SApplicationHooks& hooks)
{
	// Nulls are replaced on storing, so code that loads a hook can call it without a test.
	postKillHook.store(hooks.postKill != nullptr ? hooks.postKill : defaultHooks.postKill);
	killHook.store(hooks.kill != nullptr ? hooks.kill : defaultHooks.kill);
	requestQuitHook.store(hooks.requestQuit != nullptr ? hooks.requestQuit : defaultHooks.requestQuit);
}

SApplicationHooks ApplicationHooks()
{
	// The three loads are separate, so a call that overlaps an installation may return a mix of
	// old and new hooks.
	return {postKillHook.load(), killHook.load(), requestQuitHook.load()};
}

void SetRethrowFatalErrors(bool rethrow)
{
	rethrowFatalErrors.store(rethrow);
}

void SetShutdownGraceDelay(tarnel_time delay)
{
	graceDelayNs.store(delay.ToNanoSecsi());
}

tarnel_time GetShutdownGraceDelay()
{
	return tarnel_time::FromNanoSecs(graceDelayNs.load());
}

void InstallForcedEndHooks(const SForcedEndHooks& hooks)
{
	saveUnfinishedHook.store(hooks.saveUnfinished != nullptr ? hooks.saveUnfinished
	                                                         : defaultForcedEndHooks.saveUnfinished);
}

SForcedEndHooks ForcedEndHooks()
{
	return {saveUnfinishedHook.load()};
}

void WatchNormalExit()
{
	// Registered once, late (when the crash handler is installed): the handler then
	// runs before the destructors of everything the program set up until then.
	if (!exitWatched.exchange(true))
		std::atexit([] { exiting.store(true); });
}

bool IsExiting()
{
	return exiting.load();
}
} // namespace ErrorHandler

void ForceProcessEnd(int status)
{
	// The exit test must come first: it keeps the hook from running once normal exit has begun. A
	// failed save is logged but does not stop the end.
	if (!ErrorHandler::IsExiting() && !saveUnfinishedHook.load()())
		LOG_L(L_ERROR, "[%s] not everything could be saved before the forced end", __func__);
	LOG_L(L_NOTICE, "[%s] ending the process with status %d", __func__, status);
	log_frontend_cleanup();
	// _exit does not flush stdio buffers, so output still held in open streams would be lost
	// without this.
	std::fflush(nullptr);
	_exit(status);
}

void ExitTarnelProcessAux(bool waitFirst)
{
	if (waitFirst)
		SleepGraceDelay();

	LogSinkHandler::GetInstance().SetForwarding(false);
	// ForceProcessEnd does not return, so only the main thread gets past this test to std::exit.
	if (!Threading::IsMainThread())
		ForceProcessEnd(TarnelFatalExitStatus);
	// The main thread ran the shutdown, which finished the replays unless it was cut short.
	if (!ErrorHandler::IsExiting())
		(void)saveUnfinishedHook.load()();
	// The system passes on only the low eight bits of the status, so a parent process waiting for
	// this one sees -1003 as 21.
	std::exit(TarnelFatalExitStatus);
}

void ExitTarnelProcess(const char* message, const char* caption, unsigned int flags)
{
	const bool onMainThread = Threading::IsMainThread();
	LOG_L(L_FATAL, "[%s] errorMsg=\"%s\" msgCaption=\"%s\" mainThread=%d", __func__, message, caption,
	      onMainThread ? 1 : 0);

	// The record holds its own copies of the texts, cut to its buffers, so it does not depend on
	// the caller's strings.
	Threading::Error record{};
	record.flags = flags;
	CopyCut(record.caption, caption);
	CopyCut(record.message, message);

	switch (postKillHook.load()(std::move(record))) {
	case -1: {
		// The guard must start before the kill hook, which may hang. It sleeps the grace delay and
		// then, not being the main thread, forces the end. If the hook returns sooner, the call
		// below ends the process without waiting.
		Threading::CreateNewThread("fatalguard", [] { ExitTarnelProcessAux(true); }).detach();
		killHook.load()(false);
		ExitTarnelProcessAux(false);
	}
	case 1:
		// The main loop sees the quit flag and takes over.
		return;
	default:
		// The default postKill hook returns 0 and so ends up here, without the kill hook being
		// run.
		ExitTarnelProcessAux(false);
	}
}

void ErrorMessageBox(const char* message, const char* caption, unsigned int flags)
{
	if (rethrowFatalErrors.load()) {
		// Inside a handler of CatchFatalErrors this rethrows the original exception with its own
		// type. It leaves that function, since handlers of the same try block do not catch what
		// one of them throws.
		if (const std::exception_ptr handled = std::current_exception(); handled != nullptr)
			std::rethrow_exception(handled);
		throw std::runtime_error(message != nullptr ? message : "");
	}
	if (Threading::IsMainThread()) {
		// A message box left open must not count as a hang of the main thread.
		(void)postKillHook.load()(Threading::Error{});
		Platform::MsgBox(message, caption, flags);
	}
	// A worker comes straight here without showing a box.
	ExitTarnelProcess(message, caption, flags);
}

// Returns normally when the body finishes, but also when a worker's error was handed to the main
// loop, so a return does not prove that the body ran to its end.
void CatchFatalErrors(const std::function<void()>& body)
{
	// The order matters: the project's types derive from std::runtime_error.
	try {
		body();
	} catch (const content_error& e) {
		ErrorMessageBox(e.what(), "Tarnel: caught content_error: ", 5);
	} catch (const opengl_error& e) {
		ErrorMessageBox(e.what(), "Tarnel: caught opengl_error: ", 9);
	} catch (const user_error& e) {
		ErrorMessageBox(e.what(), "Tarnel: caught user_error: ", 5);
	} catch (const unsupported_error& e) {
		ErrorMessageBox(e.what(), "Tarnel: caught unsupported_error: ", 9);
	} catch (const network_error& e) {
		ErrorMessageBox(e.what(), "Tarnel: caught network_error: ", 5);
	} catch (const std::logic_error& e) {
		ErrorMessageBox(e.what(), "Tarnel: caught std::logic_error", 9);
	} catch (const std::bad_alloc& e) {
		ErrorMessageBox(e.what(), "Tarnel: caught std::bad_alloc", 9);
	} catch (const std::system_error& e) {
		// std::system_error derives from std::runtime_error, so its handler has to stand before
		// that one to be reached.
		ErrorMessageBox(e.what(), "Tarnel: caught std::system_error", 9);
	} catch (const std::runtime_error& e) {
		ErrorMessageBox(e.what(), "Tarnel: caught std::runtime_error", 9);
	} catch (const std::exception& e) {
		ErrorMessageBox(e.what(), "Tarnel: caught std::exception", 9);
	} catch (const char* text) {
		ErrorMessageBox(text, "Tarnel: caught legacy exception", 9);
	}
}

namespace Quenor {
void InitConsole() {}
} // namespace Quenor
