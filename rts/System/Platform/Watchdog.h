// Hang detection for the main, game-load, audio and file-system threads: each
// registers in a numbered slot and clears its timer regularly; a detector
// thread checks once a second and logs a warning with stack traces for a timer
// left uncleared longer than HangTimeout. It only reports, never stops a thread.
// Process-wide state; any thread may call these. Unsynced.
#pragma once

#include "System/Threading/Threading.h"

#include <string>

struct tarnel_time;

enum WatchdogThreadnum : unsigned int {
	WDT_MAIN = 0,
	WDT_LOAD = 1,
	WDT_AUDIO = 2,
	WDT_VFSI = 3,
	WDT_LAST = 4,
};

namespace Watchdog {
/// Starts the detector with the HangTimeout setting.
void Install();
/// Starts the detector unless a debugger is attached or the timeout (whole seconds as
/// the setting's text) is below 1. Runs once per process, before any RegisterThread.
void Install(const std::string& hangTimeoutText);
/// The same with the timeout and the time between two checks (1 s in the engine)
/// given directly, so that tests can shorten both; a timeout of 0 or less disables.
void Install(tarnel_time hangTimeout, tarnel_time checkInterval);
/// Stops and joins the detector and forgets every registration.
void Uninstall();

/// Registers the calling thread under `num`; `primary` slots are reset by ClearTimers(.., true).
void RegisterThread(WatchdogThreadnum num, bool primary = false);
bool DeregisterThread(WatchdogThreadnum num);
/// Deregisters the number of the calling thread's role; false when it has none.
bool DeregisterCurrentThread();

/// Resets the timer to now, or disarms it (a long wait that is not a hang).
void ClearTimer(WatchdogThreadnum num, bool disarm = false);
void ClearTimer(const char* name, bool disarm = false);
/// The number whose thread is `threadId`; the calling thread when null.
void ClearTimer(const Threading::NativeThreadId* threadId, bool disarm = false);
void ClearTimers(bool disarm = false, bool onlyPrimary = false);

bool HasThread(WatchdogThreadnum num);
} // namespace Watchdog
