#include "System/Platform/ErrorHandler.h"

#include "Game/AppShutdown.h"
#include "System/Log/ILog.h"
#include "System/Log/LogSinkHandler.h"
#include "System/Platform/Misc.h"
#include "System/Platform/Threading.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>

namespace {
constexpr std::time_t GuardDelaySecs = 5;

/// Copies at most size-1 characters and always terminates.
template <std::size_t N> void CopyCut(char (&dst)[N], const char* src)
{
	std::snprintf(dst, N, "%s", src != nullptr ? src : "");
}

void SleepGuardDelay()
{
	timespec remaining{GuardDelaySecs, 0};
	// A signal cuts nanosleep short; sleep on for what is left.
	while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
	}
}
} // namespace

void ExitTarnelProcessAux(bool waitFirst)
{
	if (waitFirst)
		SleepGuardDelay();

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

	switch (TarnelAppShutdown::PostKill(std::move(record))) {
	case -1: {
		std::thread(ExitTarnelProcessAux, true).detach();
		TarnelAppShutdown::Kill(false);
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
	if (Threading::IsMainThread()) {
		// A message box left open must not count as a hang of the main thread.
		(void)TarnelAppShutdown::PostKill(Threading::Error{});
		Platform::MsgBox(message, caption, flags);
	}
	ExitTarnelProcess(message, caption, flags);
}

namespace Quenor {
void InitConsole() {}
} // namespace Quenor
