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

namespace {
constexpr std::int64_t DefaultGraceDelayNs = 5'000'000'000;

const ErrorHandler::SApplicationHooks defaultHooks;
std::atomic<decltype(defaultHooks.postKill)> postKillHook{defaultHooks.postKill};
std::atomic<decltype(defaultHooks.kill)> killHook{defaultHooks.kill};
std::atomic<decltype(defaultHooks.requestQuit)> requestQuitHook{defaultHooks.requestQuit};
std::atomic<std::int64_t> graceDelayNs{DefaultGraceDelayNs};
std::atomic<bool> rethrowFatalErrors{false};

/// Copies at most size-1 characters and always terminates.
template <std::size_t N> void CopyCut(char (&dst)[N], const char* src)
{
	std::snprintf(dst, N, "%s", src != nullptr ? src : "");
}

void SleepGraceDelay()
{
	const std::int64_t ns = graceDelayNs.load();
	timespec remaining{static_cast<std::time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
	// A signal cuts nanosleep short; sleep on for what is left.
	while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
	}
}
} // namespace

namespace ErrorHandler {
void InstallApplicationHooks(const SApplicationHooks& hooks)
{
	postKillHook.store(hooks.postKill != nullptr ? hooks.postKill : defaultHooks.postKill);
	killHook.store(hooks.kill != nullptr ? hooks.kill : defaultHooks.kill);
	requestQuitHook.store(hooks.requestQuit != nullptr ? hooks.requestQuit : defaultHooks.requestQuit);
}

SApplicationHooks ApplicationHooks()
{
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
} // namespace ErrorHandler

void ExitTarnelProcessAux(bool waitFirst)
{
	if (waitFirst)
		SleepGraceDelay();

	LogSinkHandler::GetInstance().SetForwarding(false);
	std::exit(TarnelFatalExitStatus);
}

void ExitTarnelProcess(const char* message, const char* caption, unsigned int flags)
{
	const bool onMainThread = Threading::IsMainThread();
	LOG_L(L_FATAL, "[%s] errorMsg=\"%s\" msgCaption=\"%s\" mainThread=%d", __func__, message, caption,
	      onMainThread ? 1 : 0);

	Threading::Error record{};
	record.flags = flags;
	CopyCut(record.caption, caption);
	CopyCut(record.message, message);

	switch (postKillHook.load()(std::move(record))) {
	case -1: {
		Threading::CreateNewThread("fatalguard", [] { ExitTarnelProcessAux(true); }).detach();
		killHook.load()(false);
		ExitTarnelProcessAux(false);
	}
	case 1:
		// The main loop sees the quit flag and takes over.
		return;
	default:
		ExitTarnelProcessAux(false);
	}
}

void ErrorMessageBox(const char* message, const char* caption, unsigned int flags)
{
	if (rethrowFatalErrors.load()) {
		if (const std::exception_ptr handled = std::current_exception(); handled != nullptr)
			std::rethrow_exception(handled);
		throw std::runtime_error(message != nullptr ? message : "");
	}
	if (Threading::IsMainThread()) {
		// A message box left open must not count as a hang of the main thread.
		(void)postKillHook.load()(Threading::Error{});
		Platform::MsgBox(message, caption, flags);
	}
	ExitTarnelProcess(message, caption, flags);
}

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
