/*
 * Checks how diagnostic switches are read from environment variables and how a timed schedule
 * replaces them. Start sets up the variables, resets the switches and empties the captured log,
 * after which a test reads the mask, the cell name and the log lines. Time reaches the switches
 * only as an argument of FramePresentedAt, so hours of schedule run without waiting. The switches
 * are static state shared by the whole process, and the fixture therefore clears the variables and
 * resets again when each test ends.
 */
#include "Rendering/GL/DiagSwitches.h"

#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace {
using Clock = std::chrono::steady_clock;

// A new switch variable has to be added here too, or a value from the calling shell or an earlier
// test would leak into the masks expected below.
const char* const switchVariables[] = {"TARNEL_DIAG_CELLS",     "TARNEL_BATCH_NARROW", "TARNEL_BATCH_NORMALISE",
                                       "TARNEL_NO_BATCH_FLUSH", "TARNEL_NO_PRESENT",   "TARNEL_FRAME_FINISH",
                                       "TARNEL_FRAME_THROTTLE", "TARNEL_LIST_FLUSH"};

/// Clears the switch variables, sets the given ones and starts the switches over; clears again when done.
class DiagSwitchesTest : public testing::Test {
protected:
	~DiagSwitchesTest() override
	{
		// The variables go first because Reset reads them again; in the other order the old mask
		// would outlive the test.
		ClearEnvironment();
		DiagSwitches::Reset();
	}

	static void ClearEnvironment()
	{
		for (const char* name : switchVariables)
			unsetenv(name);
	}

	void Start(const char* cells, const char* extraVariable = nullptr)
	{
		ClearEnvironment();
		if (cells != nullptr)
			setenv("TARNEL_DIAG_CELLS", cells, 1);
		// The value is empty on purpose: a switch counts as set when its variable exists, whatever
		// it holds.
		if (extraVariable != nullptr)
			setenv(extraVariable, "", 1);
		DiagSwitches::Reset();
		// Cleared after Reset, so that the tests compare only what is logged from the first frame
		// on.
		log.Clear();
	}

	CLogCapture log;
	const Clock::time_point t0 = Clock::time_point(std::chrono::hours(1));
};
} // namespace

TEST_F(DiagSwitchesTest, ScheduleCyclesThroughItsCells)
{
	Start("10:-/nopresent/finish,throttle");
	EXPECT_EQ(DiagSwitches::currentMask, 0u);
	EXPECT_STREQ(DiagSwitches::CellName(), "-");

	DiagSwitches::FramePresentedAt(2.0, t0);
	// The schedule is announced at the first presented frame and not at Reset. In the last mask,
	// finish is bit 4 and throttle bit 5, so 0x10 + 0x20 = 0x30.
	const std::vector<std::string> expected = {"[diag] schedule: 10.0s a cell, 3 cells", "[diag]   cell - mask 0x00",
	                                           "[diag]   cell nopresent mask 0x08",
	                                           "[diag]   cell finish,throttle mask 0x30"};
	EXPECT_EQ(log.Texts(), expected);

	DiagSwitches::batches = 20;
	DiagSwitches::FramePresentedAt(-1.0, t0 + std::chrono::seconds(10));
	// The frame that ends a cell still counts in it: 2 frames over 10 s give 0.20 fps, and 20
	// batches over 2 frames give 10. A negative GPU time means no measurement, so the mean is 2.00
	// with n=1.
	EXPECT_EQ(log.Texts().back(), "[diag] cycle=0 cell=- fps=0.20 frames=2 over 10.00s gpu=2.00ms n=1 batches/f=10 "
	                              "luaverts/f=0 fbobinds/f=0.0");
	EXPECT_EQ(DiagSwitches::currentMask, 0x08u);
	EXPECT_EQ(DiagSwitches::batches, 0u);
	EXPECT_STREQ(DiagSwitches::CellName(), "nopresent");

	DiagSwitches::FramePresentedAt(-1.0, t0 + std::chrono::seconds(20));
	EXPECT_EQ(DiagSwitches::currentMask, 0x30u);
	EXPECT_NE(log.Texts().back().find("gpu=-1.00ms n=0"), std::string::npos) << "no frame of the cell had a GPU time";
	DiagSwitches::FramePresentedAt(-1.0, t0 + std::chrono::seconds(30));
	EXPECT_EQ(DiagSwitches::currentMask, 0u);
	// The line logged here reports the cell that has just ended, which ran from 30 s to 40 s as
	// the first of the second cycle.
	DiagSwitches::FramePresentedAt(-1.0, t0 + std::chrono::seconds(40));
	EXPECT_NE(log.Texts().back().find("[diag] cycle=1 cell=- "), std::string::npos) << "after 30 s the cycle is 1";
}

TEST_F(DiagSwitchesTest, BadSchedulesAreLoggedOnceAtTheFirstFrame)
{
	struct Case {
		const char* value;
		std::string error;
	};
	const Case cases[] = {
	    {"10:narrow//finish", "empty cell in 10:narrow//finish"},
	    {"10:narrow/", "empty cell in 10:narrow/"},
	    {"10:", "empty cell in 10:"},
	    {"nopresent", "expected <seconds>:<cell>[/<cell>...], got nopresent"},
	    {"0:-", "cell length must be positive, got 0:-"},
	    {"x:-", "cell length must be positive, got x:-"},
	    {"10:Finish", "unknown switch \"Finish\" in cell \"Finish\""},
	    {"10:finish,", "unknown switch \"\" in cell \"finish,\""},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.value);
		// The extra variable proves that a rejected schedule leaves the plain environment switches
		// in force.
		Start(c.value, "TARNEL_FRAME_FINISH");
		EXPECT_EQ(DiagSwitches::currentMask, 1u << DiagSwitches::Finish) << "the environment switches apply";
		DiagSwitches::FramePresentedAt(1.0, t0);
		// An hour exceeds every cell length in the table, so a schedule that was still running, or
		// an error repeated per frame, would add a line here.
		DiagSwitches::FramePresentedAt(1.0, t0 + std::chrono::hours(1));
		EXPECT_EQ(log.Texts(), std::vector<std::string>{"Error: [diag] TARNEL_DIAG_CELLS ignored: " + c.error});
	}
}

TEST_F(DiagSwitchesTest, EnvironmentSetsEachBitWhateverItsValue)
{
	const std::pair<const char*, unsigned> cases[] = {{"TARNEL_BATCH_NARROW", 0},   {"TARNEL_BATCH_NORMALISE", 1},
	                                                  {"TARNEL_NO_BATCH_FLUSH", 2}, {"TARNEL_NO_PRESENT", 3},
	                                                  {"TARNEL_FRAME_FINISH", 4},   {"TARNEL_FRAME_THROTTLE", 5},
	                                                  {"TARNEL_LIST_FLUSH", 6}};
	for (const auto& [name, bit] : cases) {
		SCOPED_TRACE(name);
		Start(nullptr, name);
		EXPECT_EQ(DiagSwitches::currentMask, 1u << bit);
		// Without a schedule there is no cell, and the name is a null pointer instead of "-".
		EXPECT_EQ(DiagSwitches::CellName(), nullptr);
	}
}

TEST_F(DiagSwitchesTest, ScheduleOverridesTheEnvironmentWithAWarning)
{
	Start("5:finish", "TARNEL_NO_PRESENT");
	// The masks are not merged: NoPresent from the environment is dropped while the schedule runs,
	// and the warning shows the lost mask, 1 << 3 = 0x08.
	EXPECT_EQ(DiagSwitches::currentMask, 1u << DiagSwitches::Finish);
	EXPECT_FALSE(DiagSwitches::IsOn(DiagSwitches::NoPresent));
	DiagSwitches::FramePresentedAt(1.0, t0);
	EXPECT_EQ(log.Texts().back(), "Warning: [diag] environment mask 0x08 overridden by the schedule");
}
