/*
 * Checks what GlobalConfig::Init takes from the settings: declared defaults, values limited to
 * their declared ranges, and incoming bandwidth limits adjusted to each other. Most tests go
 * through InitFrom, which sets up the shared ConfigHandler on a temporary file, fills a record and
 * removes the handler again. The returned record is compared after both the handler and the file
 * are gone.
 */
#include "System/Config/GlobalConfig.h"

#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigVariable.h"

#include "TestTempDir.h"

#include <gtest/gtest.h>

namespace {
/// Reads a fresh record from a settings file holding the given text.
GlobalConfig InitFrom(const std::string& settings)
{
	CTempDir dir;
	WriteFileText(dir.Path("tarnelsettings.cfg"), settings);
	// The file must be written before this call, which points the handler at it.
	ConfigHandler::Instantiate(dir.Path("tarnelsettings.cfg"), false);
	GlobalConfig config;
	config.Init();
	// Releases the shared handler so that the next call, often in the same loop, starts from its
	// own file.
	ConfigHandler::Deallocate();
	return config;
}
} // namespace

TEST(GlobalConfig, DefaultsReadFromTheDeclarations)
{
	// The file is empty, so these values come from the declarations alone.
	const GlobalConfig config = InitFrom("");
	EXPECT_EQ(config.initialNetworkTimeout, 30);
	EXPECT_EQ(config.networkTimeout, 120);
	EXPECT_EQ(config.mtu, 1400);
	EXPECT_EQ(config.linkIncomingSustainedBandwidth, 2048);
	EXPECT_EQ(config.linkIncomingPeakBandwidth, 32768);
	EXPECT_TRUE(config.luaWritableConfigFile);
	EXPECT_TRUE(config.dumpGameStateOnDesync);
	EXPECT_EQ(config.minSimDrawBalance, 0.15f);
	EXPECT_EQ(config.minDrawFPS, 2);
	EXPECT_EQ(config.selectThroughGround, 200.0f);
}

TEST(GlobalConfig, IncomingBandwidthLimitsAreMadeConsistent)
{
	// The third and fourth rows differ only in the packet rate. Left at its default, it turns two
	// zero limits into 1048576 (1024 * 1024); set to 0, it leaves them at 0.
	const struct {
		const char* settings;
		int sustained;
		int peak;
		const char* why;
	} cases[] = {
	    {"LinkIncomingSustainedBandwidth = 5000\nLinkIncomingPeakBandwidth = 100\n", 5000, 5000,
	     "a peak below the sustained rate is raised to it"},
	    {"LinkIncomingSustainedBandwidth = 0\nLinkIncomingPeakBandwidth = 3000\n", 3000, 3000,
	     "a missing sustained rate takes the peak"},
	    {"LinkIncomingSustainedBandwidth = 0\nLinkIncomingPeakBandwidth = 0\n", 1048576, 1048576,
	     "no limits with a packet rate become a large limit"},
	    {"LinkIncomingSustainedBandwidth = 0\nLinkIncomingPeakBandwidth = 0\nLinkIncomingMaxPacketRate = 0\n", 0, 0,
	     "no limits and no packet rate stay off"},
	    {"LinkIncomingSustainedBandwidth = 100\nLinkIncomingPeakBandwidth = 5000\n", 100, 5000,
	     "consistent limits are kept"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		const GlobalConfig config = InitFrom(c.settings);
		EXPECT_EQ(config.linkIncomingSustainedBandwidth, c.sustained);
		EXPECT_EQ(config.linkIncomingPeakBandwidth, c.peak);
	}
}

TEST(GlobalConfig, ValuesAreClampedToTheDeclaredLimits)
{
	// Each value lies outside its range and ends at the nearest limit: 7 drops to 2, while 3 rises
	// to 10 and 100 to 400.
	const GlobalConfig config = InitFrom("TeamHighlight = 7\nInitialNetworkTimeout = 3\nMaximumTransmissionUnit = 100\n"
	                                     "NetworkTimeout = -5\nSelectThroughGround = -1\n");
	EXPECT_EQ(config.teamHighlight, 2);
	EXPECT_EQ(config.initialNetworkTimeout, 10);
	EXPECT_EQ(config.mtu, 400);
	EXPECT_EQ(config.networkTimeout, 0);
	EXPECT_EQ(config.selectThroughGround, 0.0f);
}

TEST(GlobalConfig, RecordHoldsItsOwnValuesBeforeInit)
{
	const GlobalConfig config;
	// Without Init the members keep their own initial values, here 2 and 32, which differ from the
	// declared defaults of 2048 and 32768.
	EXPECT_EQ(config.linkIncomingSustainedBandwidth, 2);
	EXPECT_EQ(config.linkIncomingPeakBandwidth, 32);
	EXPECT_FALSE(config.luaWritableConfigFile);
	EXPECT_EQ(config.minDrawFPS, 0);
}
