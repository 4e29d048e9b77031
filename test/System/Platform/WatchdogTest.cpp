// Registration bookkeeping of the watchdog with a running detector whose
// timeout (600 s) never fires during a test. The detector is started once per
// process and kept; every test leaves the numbers it registered free again.
#include "System/Platform/Watchdog.h"

#include "System/Log/LogCapture.h"
#include "System/Threading/Threading.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

namespace {
// Gives every test its own log capture, because refusals by void functions such as RegisterThread
// and ClearTimer can only be seen in the log.
class WatchdogRegistration : public testing::Test {
protected:
	static void SetUpTestSuite()
	{
		Threading::SetMainThread();
		// A local static is initialised once per process, so running the suite again does not
		// install a second detector. The comma expression supplies the value true after the call.
		static const bool installed = (Watchdog::Install("600"), true);
		(void)installed;
	}

	bool Logged(const std::string& text) const { return capture.AllText().find(text) != std::string::npos; }

	CLogCapture capture;
};
} // namespace

TEST_F(WatchdogRegistration, LoadOnTheMainThreadSharesMainsControls)
{
	// Both slots are taken by this one thread, main first, so they stand for the same thread and
	// its controls.
	Watchdog::RegisterThread(WDT_MAIN, true);
	Watchdog::RegisterThread(WDT_LOAD, false);
	EXPECT_TRUE(Watchdog::HasThread(WDT_MAIN));
	EXPECT_TRUE(Watchdog::HasThread(WDT_LOAD));

	EXPECT_TRUE(Watchdog::DeregisterThread(WDT_LOAD));
	EXPECT_FALSE(Watchdog::HasThread(WDT_LOAD));
	EXPECT_TRUE(Watchdog::HasThread(WDT_MAIN));
	// The main slot still uses the controls, so giving up the load slot must not report them as
	// deregistered.
	EXPECT_FALSE(Logged("deregistering controls for thread [load]")) << capture.AllText();

	// This was the last slot using the controls, so now the message must appear.
	EXPECT_TRUE(Watchdog::DeregisterThread(WDT_MAIN));
	EXPECT_TRUE(Logged("[WatchDog::DeregisterThread] deregistering controls for thread [main]")) << capture.AllText();
	EXPECT_FALSE(Watchdog::HasThread(WDT_MAIN));
}

TEST_F(WatchdogRegistration, RegisteringATakenNumberIsRefused)
{
	std::thread audio([] {
		Threading::SetAudioThread();
		Watchdog::RegisterThread(WDT_AUDIO, false);
		// Meets the slot that the call before it took, and must be refused with a log line.
		Watchdog::RegisterThread(WDT_AUDIO, false);
		// Returns true only if the refused call left the first registration in place. It also
		// frees the slot for later tests.
		EXPECT_TRUE(Watchdog::DeregisterCurrentThread());
	});
	audio.join();
	EXPECT_TRUE(Logged("[Watchdog::RegisterThread] Invalid thread number 2")) << capture.AllText();
	EXPECT_FALSE(Watchdog::HasThread(WDT_AUDIO));
}

TEST_F(WatchdogRegistration, UnknownNumbersNamesAndThreadsAreReported)
{
	const Threading::NativeThreadId self = Threading::GetCurrentThreadId();
	struct Case {
		// std::function lets one table hold lambdas with and without captures.
		std::function<void()> call;
		const char* expected;
		const char* why;
	};
	// The texts contain slot numbers: 2 is audio, 3 is vfsi and 4 is WDT_LAST, one past the slots.
	// The lookup by thread id reports that same 4 when no slot matches. A change to the slot
	// numbering changes these texts too.
	const Case cases[] = {
	    {[] { Watchdog::ClearTimer("net"); }, "[Watchdog::ClearTimer(name)] Invalid thread name \"net\"",
	     "a name that is no slot"},
	    {[] { Watchdog::ClearTimer("vfsi"); }, "[Watchdog::ClearTimer(name)] Invalid thread name \"vfsi\"",
	     "a slot name nobody registered"},
	    {[] { Watchdog::ClearTimer(WDT_VFSI); }, "[Watchdog::ClearTimer(num)] Invalid thread 3", "a free number"},
	    {[&] { Watchdog::ClearTimer(&self); }, "[Watchdog::ClearTimer(id)] Invalid thread 4", "an unregistered thread"},
	    {[] { EXPECT_FALSE(Watchdog::DeregisterThread(WDT_VFSI)); },
	     "[Watchdog::DeregisterThread] invalid thread number 3", "deregistering a free number"},
	    {[] { Watchdog::RegisterThread(WDT_LAST); }, "[Watchdog::RegisterThread] Invalid thread number 4",
	     "a number past the slots"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		c.call();
		// The capture is not emptied between rows, so each row needs a text that no earlier row
		// could have logged.
		EXPECT_TRUE(Logged(c.expected)) << capture.AllText();
	}
}
