/*
 * Sleeps take the place of drawing, both during the start-up wait and after passes that drew
 * nothing.
 */
#include "Game/AppGraphics.h"

#include "System/Platform/Watchdog.h"

#include <thread>

void HeadlessAppGraphics::WaitWithSplash(const std::string& /*imageFile*/, const std::string& /*versionText*/,
                                         const std::function<bool()>& done)
{
	using namespace std::chrono_literals;
	// Starting at the current time makes the first unfinished pass clear the timer at once.
	auto nextClear = std::chrono::steady_clock::now();
	while (!done()) {
		const auto now = std::chrono::steady_clock::now();
		if (now >= nextClear) {
			Watchdog::ClearTimer(WDT_MAIN);
			nextClear = now + 100ms;
		}
		std::this_thread::sleep_for(1ms);
	}
}

void HeadlessAppGraphics::SwapBuffers(bool drawn)
{
	// An idle sleep of zero switches the pause off.
	if (!drawn && idleSleep.count() > 0)
		std::this_thread::sleep_for(idleSleep);
}
