#include "Game/AppShutdown.h"

#include "Records/Setup/GlobalUnsynced.h"
#include "System/Log/ILog.h"
#include "System/Platform/ErrorHandler.h"
#include "System/Platform/Watchdog.h"
#include "System/Threading/Threading.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace {
std::mutex shutdownMutex;
std::function<void(bool)> appShutdown;
std::atomic<int> killCount{0};
// Failing threads may report at the same moment; their texts must not mix.
std::mutex threadErrorMutex;
} // namespace

namespace TarnelAppShutdown {

bool HasError(const Threading::Error& error)
{
	return error.caption[0] != '\0' || error.message[0] != '\0' || error.flags != 0;
}

int PostKill(Threading::Error&& error)
{
	if (!HasError(error))
		return Watchdog::DeregisterCurrentThread() ? 1 : 0;
	if (Threading::IsMainThread())
		return -1;

	{
		std::scoped_lock lock(threadErrorMutex);
		Threading::Error* record = Threading::GetThreadErrorM();
		if (HasError(*record)) {
			// The first failure is the one the user needs; later ones often follow from it.
			error.caption[sizeof(error.caption) - 1] = '\0';
			error.message[sizeof(error.message) - 1] = '\0';
			LOG_L(L_ERROR, "[%s] a further thread error while one is pending: %s%s", "PostKill", error.caption,
			      error.message);
		} else {
			std::memcpy(record->caption, error.caption, sizeof(record->caption));
			std::memcpy(record->message, error.message, sizeof(record->message));
			record->flags = error.flags;
		}
		error = Threading::Error{};
	}

	// The record is complete before the flag becomes visible to the main loop.
	gu->globalQuit.store(true);
	return 1;
}

Threading::Error TakeError()
{
	std::scoped_lock lock(threadErrorMutex);
	Threading::Error* record = Threading::GetThreadErrorM();
	const Threading::Error taken = *record;
	*record = Threading::Error{};
	return taken;
}

void SetShutdown(std::function<void(bool fromRun)> shutdown)
{
	std::scoped_lock lock(shutdownMutex);
	appShutdown = std::move(shutdown);
	killCount.store(0);
}

void InstallHooks()
{
	ErrorHandler::InstallApplicationHooks({&PostKill, &Kill, [] { gu->globalQuit.store(true); }});
}

void Kill(bool fromRun)
{
	// A second fatal error during the shutdown must not start it again.
	if (killCount.fetch_add(1) != 0)
		return;

	std::function<void(bool)> shutdown;
	{
		std::scoped_lock lock(shutdownMutex);
		shutdown = appShutdown;
	}
	if (shutdown)
		shutdown(fromRun);
}

} // namespace TarnelAppShutdown
