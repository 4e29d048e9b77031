/*
 * Declares engine-wide settings and copies their configured values into the global record. The
 * CONFIG statements register names, defaults and limits during static initialisation; Init runs
 * later, once the configuration handler exists, and fetches each value by name. Init also
 * reconciles the incoming link limits with one another after reading them. Code that uses the
 * record then reads plain fields and needs no look-up by string.
 */
#include "System/Config/GlobalConfig.h"

#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigVariable.h"
#include "System/TarnelAssert.h"

// Setters may be chained in any order, since each just fills its own field of the record. With
// these limits the record's Clamp turns "5" into "2" and "-1" into "0".
CONFIG(int, NetworkLossFactor).defaultValue(0).minimumValue(0).maximumValue(2);
CONFIG(int, InitialNetworkTimeout)
    .defaultValue(30)
    .minimumValue(10)
    .description("Time to wait for the initial connection to the game server.");
CONFIG(int, NetworkTimeout)
    .defaultValue(120)
    .minimumValue(0)
    .description("Number of seconds before connection to game server is considered lost.");
// The default of 15 lies below the defaults of both other timeouts, 30 and 120, as the description
// requires. Nothing here enforces that relation for configured values, so keep it in mind when
// changing any of the three defaults.
CONFIG(int, ReconnectTimeout)
    .defaultValue(15)
    .minimumValue(0)
    .description("On client defines time to wait before reconnection is initiated with the server. On server defines "
                 "time to wait before reconnection from unknown address can be accepted. Reconnect is required only "
                 "when client's address changed during the game. Value needs to be smaller than the value of "
                 "'InitialNetworkTimeout' and 'NetworkTimeout' to trigger. Value '0' disables the feature on server "
                 "or client side.");
CONFIG(int, MaximumTransmissionUnit).defaultValue(1400).minimumValue(400);
CONFIG(int, LinkOutgoingBandwidth).defaultValue(65536).minimumValue(0);
// For the sustained and peak limits, Init treats 0 as "not set" and may replace it. The defaults
// already agree with each other, 2048 being below 32768, so Init leaves them as they are.
CONFIG(int, LinkIncomingSustainedBandwidth).defaultValue(2048).minimumValue(0);
CONFIG(int, LinkIncomingPeakBandwidth).defaultValue(32768).minimumValue(0);
CONFIG(int, LinkIncomingMaxPacketRate).defaultValue(64).minimumValue(0);
CONFIG(int, LinkIncomingMaxWaitingPackets).defaultValue(512).minimumValue(0);
// The one setting declared here that content may write; the others leave contentWritable unset.
CONFIG(int, TeamHighlight).contentWritable(true).defaultValue(1).minimumValue(0).maximumValue(2);
CONFIG(bool, UseNetMessageSmoothingBuffer)
    .defaultValue(true)
    .description("Buffer network packets for a few frames in an attempt to reduce lag from packet time variance. "
                 "Introduces a fixed lag.");
CONFIG(bool, LuaWritableConfigFile)
    .defaultValue(true)
    .readOnly(true)
    .description("Whether the settings Lua code writes reach the settings file; off, they last until the program "
                 "ends.");
CONFIG(bool, VFSCacheArchiveFiles).defaultValue(true);
CONFIG(bool, DumpGameStateOnDesync)
    .defaultValue(true)
    .description("Enable writing clientgamestate and servergamestate dumps when a desync is detected");
// A fraction despite the word "percent" in its text: 0.15 means 15%. No limits are declared, so
// Clamp merely normalises the text.
CONFIG(float, MinSimDrawBalance)
    .defaultValue(0.15f)
    .description("Percent of the time for simulation is minimum spend for drawing. E.g. if set to 0.15 then 15% of "
                 "the total cpu time is exclusively reserved for drawing.");
CONFIG(int, MinDrawFPS)
    .defaultValue(2)
    .description("Defines how many frames per second should minimally be rendered. To reach this number we will "
                 "delay simframes.");
CONFIG(float, SelectThroughGround)
    .defaultValue(200.0f)
    .minimumValue(0.0f)
    .description("How far beyond the ground to allow selecting objects.");

// Holds the initialisers from the class until Init runs, and these are not all the declared
// defaults: the peak bandwidth starts at 32, not 32768, and minDrawFPS at 0, not 2. Code that runs
// before Init sees those values.
GlobalConfig globalConfig;

namespace {
// Given to both bandwidth limits when the packet rate is the only limit configured.
constexpr int UnlimitedIncomingBandwidth = 1048576;
}

void GlobalConfig::Init()
{
	TARNEL_ASSERT(configHandler != nullptr);
	const ConfigHandler& cfg = *configHandler;

	// Names are matched as strings at run time, so the compiler does not notice when one differs
	// from its CONFIG statement. Rename both together, and keep the type argument equal to the
	// declared type.
	networkLossFactor = cfg.Get<int>("NetworkLossFactor");
	initialNetworkTimeout = cfg.Get<int>("InitialNetworkTimeout");
	networkTimeout = cfg.Get<int>("NetworkTimeout");
	reconnectTimeout = cfg.Get<int>("ReconnectTimeout");
	mtu = cfg.Get<int>("MaximumTransmissionUnit");
	linkOutgoingBandwidth = cfg.Get<int>("LinkOutgoingBandwidth");
	linkIncomingSustainedBandwidth = cfg.Get<int>("LinkIncomingSustainedBandwidth");
	linkIncomingPeakBandwidth = cfg.Get<int>("LinkIncomingPeakBandwidth");
	linkIncomingMaxPacketRate = cfg.Get<int>("LinkIncomingMaxPacketRate");
	linkIncomingMaxWaitingPackets = cfg.Get<int>("LinkIncomingMaxWaitingPackets");

	// A peak below the sustained rate, or one limit missing, would make the
	// server's rate limiter refuse what the other limit allows.
	if (linkIncomingSustainedBandwidth > 0 && linkIncomingSustainedBandwidth > linkIncomingPeakBandwidth) {
		// The larger sustained value wins: 40000 with a peak of 32768 raises the peak to 40000. A
		// peak of 0 is covered here too, so 2048 and 0 become 2048 and 2048.
		linkIncomingPeakBandwidth = linkIncomingSustainedBandwidth;
	} else if (linkIncomingSustainedBandwidth <= 0 && linkIncomingPeakBandwidth > 0) {
		// Only the peak is set, so it serves as the sustained rate as well: 0 and 32768 become
		// 32768 and 32768.
		linkIncomingSustainedBandwidth = linkIncomingPeakBandwidth;
	} else if (linkIncomingSustainedBandwidth <= 0 && linkIncomingPeakBandwidth <= 0 && linkIncomingMaxPacketRate > 0) {
		// Only the packet rate is limited, as with 0, 0 and 64, so both bandwidths get the large
		// value and the packet rate remains the effective limit. When all three are 0, no branch
		// applies and they stay 0.
		linkIncomingSustainedBandwidth = UnlimitedIncomingBandwidth;
		linkIncomingPeakBandwidth = UnlimitedIncomingBandwidth;
	}

	// These fields are copied as configured, with no adjustment between them. They are snapshots:
	// a later change in the handler does not show here until Init runs again or the field is
	// written directly.
	useNetMessageSmoothingBuffer = cfg.Get<bool>("UseNetMessageSmoothingBuffer");
	luaWritableConfigFile = cfg.Get<bool>("LuaWritableConfigFile");
	vfsCacheArchiveFiles = cfg.Get<bool>("VFSCacheArchiveFiles");
	dumpGameStateOnDesync = cfg.Get<bool>("DumpGameStateOnDesync");
	minSimDrawBalance = cfg.Get<float>("MinSimDrawBalance");
	minDrawFPS = cfg.Get<int>("MinDrawFPS");
	teamHighlight = cfg.Get<int>("TeamHighlight");
	selectThroughGround = cfg.Get<float>("SelectThroughGround");
}
