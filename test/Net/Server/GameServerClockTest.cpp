/*
 * Checks how the server turns elapsed time into simulation frames: rate, numbering, pauses,
 * stalls, the limits set by the host's own simulation, and how long a round may wait. Most tests
 * advance the world's clock through Rounds and count the frame messages a scripted client
 * received; the others read the server's frame number. The fixture starts a one-player game with
 * no delay, while the host tests connect the player in-process, because there the host's answers
 * steer the server. Thirty frames a second at speed 1 underlies the expected numbers.
 */
#include "ServerTestSupport.h"

#include "Records/Setup/GlobalUnsynced.h"
#include "Net/Transport/LocalConnection.h"

#include <gtest/gtest.h>

using servertest::CScriptedConnection;
using servertest::FieldAt;
using servertest::Ids;
using servertest::PacketPtr;
using servertest::WithId;

namespace {
/// The frame messages among the packets: the number of each key frame, -1 for a plain frame.
std::vector<int> Frames(const std::vector<PacketPtr>& packets)
{
	std::vector<int> frames;
	for (const PacketPtr& p : packets) {
		if (p->data[0] == NETMSG_KEYFRAME)
			frames.push_back(FieldAt<int32_t>(p, 1));
		else if (p->data[0] == NETMSG_NEWFRAME)
			frames.push_back(-1);
	}
	return frames;
}

/// Ann alone, started at once: frame 0 has gone out when a test begins.
class GameServerClock : public testing::Test {
protected:
	// The name message tells the server that Ann has finished loading. With no start delay, the
	// one round that reads it starts the game and makes frame 0.
	void SetUp() override
	{
		server = &world.Start(servertest::Script({{"Ann"}}, {0}, "GameStartDelay=0;"));
		ann = world.Join("Ann").first;
		ann->Push(CBaseNetProtocol::Get().SendPlayerName(0, "Ann"));
		world.Rounds(1);
		ASSERT_TRUE(server->HasGameStarted());
		ASSERT_EQ(server->GetServerFrame(), 0);
	}

	/// Frames made during `seconds` of 5-millisecond rounds.
	size_t FramesIn(int seconds)
	{
		// Drops earlier packets so only new frames are counted; 200 rounds of 5 ms make one
		// second.
		ann->Take();
		world.Rounds(seconds * 200);
		return Frames(ann->Take()).size();
	}

	servertest::CServerWorld world;
	CGameServer* server = nullptr;
	std::shared_ptr<CScriptedConnection> ann;
};
} // namespace

TEST_F(GameServerClock, FramesAreNumberedWithKeyFramesAndProgress)
{
	const std::vector<PacketPtr> start = ann->Take();
	const std::vector<int> ids = Ids(start);
	ASSERT_GE(ids.size(), 3u);
	// Packets from joining come first, so only the last three are compared.
	EXPECT_EQ(std::vector<int>(ids.end() - 3, ids.end()),
	          (std::vector<int>{NETMSG_STARTPLAYING, NETMSG_KEYFRAME, NETMSG_CURRENT_FRAMEPROGRESS}));
	EXPECT_EQ(FieldAt<uint32_t>(start[start.size() - 3], 1), 0u) << "the start signal";
	EXPECT_EQ(FieldAt<int32_t>(start.back(), 1), 0);

	// 1200 rounds of 5 ms are 6 seconds, or about 180 frames. Checking 160 of them leaves slack
	// and still covers ten key frames and the progress message at frame 150.
	world.Rounds(1200);
	const std::vector<PacketPtr> later = ann->Take();
	const std::vector<int> frames = Frames(later);
	ASSERT_GE(frames.size(), 160u);
	for (size_t i = 0; i < 160; ++i) {
		const int frame = int(i) + 1;
		EXPECT_EQ(frames[i], (frame % 16 == 0) ? frame : -1) << frame;
	}
	const auto progress = WithId(later, NETMSG_CURRENT_FRAMEPROGRESS);
	ASSERT_FALSE(progress.empty());
	EXPECT_EQ(FieldAt<int32_t>(progress[0], 1), 150);
}

TEST_F(GameServerClock, TheSpeedScalesTheFrameRate)
{
	struct Case {
		float speed;
		size_t framesIn10s;
	};
	// The order matters: the game already runs at 1, so the first case announces nothing, while 2
	// and 0.5 are real changes. At 0.5 the 10 seconds give 10 * 30 * 0.5 = 150 frames, give or
	// take one for where the count begins.
	for (const Case& c : {Case{1.0f, 300}, Case{2.0f, 600}, Case{0.5f, 150}}) {
		SCOPED_TRACE(c.speed);
		ann->Take();
		server->InternalSpeedChange(c.speed);
		const auto announced = WithId(ann->Take(), NETMSG_INTERNAL_SPEED);
		ASSERT_EQ(announced.size(), (c.speed == 1.0f) ? 0u : 1u) << "a change is announced";
		EXPECT_NEAR(double(FramesIn(10)), double(c.framesIn10s), 1.0);
	}
}

TEST_F(GameServerClock, APauseMakesNoFramesAndNoBurstAfter)
{
	// The message is only queued here; the first round inside FramesIn reads it before any frame
	// falls due.
	ann->Push(CBaseNetProtocol::Get().SendPause(0, 1));
	EXPECT_EQ(FramesIn(2), 0u);
	ann->Push(CBaseNetProtocol::Get().SendPause(0, 0));
	world.Rounds(1);
	// Two paused seconds are worth 60 frames, so a burst would be plain to see.
	EXPECT_LE(Frames(ann->Take()).size(), 1u) << "the paused time is not made up";
	EXPECT_NEAR(double(FramesIn(1)), 30.0, 1.0);
}

TEST_F(GameServerClock, AStallCatchesUpAtMostAFifthOfASecond)
{
	world.Rounds(100);
	ann->Take();
	// One round that takes 3 seconds would owe 90 frames. Only 0.2 seconds of it count, which
	// makes 0.2 * 30 = 6.
	world.Rounds(1, 3000);
	EXPECT_EQ(Frames(ann->Take()).size(), 6u);
}

TEST(GameServerClockHost, TheHostsOwnSimulationLimitsTheFrames)
{
	servertest::CServerWorld world;
	CGameServer& server = world.Start(servertest::Script({{"Ann"}}, {0}, "GameStartDelay=0;"));
	netcode::CLocalConnection hostEnd;
	server.AddLocalClient("Ann", servertest::Version, servertest::Platform);
	hostEnd.SendData(CBaseNetProtocol::Get().SendPlayerName(0, "Ann"));
	world.Rounds(1);
	ASSERT_TRUE(server.HasGameStarted());

	// Three seconds would allow 90 frames, but the host has confirmed none, so the server stops 30
	// ahead of it.
	world.Rounds(600);
	EXPECT_EQ(server.GetServerFrame(), 30) << "a host 30 frames behind gets no more";

	// A global shared with the other tests, so it is put back before the check.
	const float savedRate = gu->simFPS;
	gu->simFPS = 60.0f;
	// Confirming frame 15 leaves the host 30 - 15 = 15 frames behind. At speed 10 the 200 ms round
	// alone would owe 0.2 * 30 * 10 = 60 frames, so the 30 that come are due to the host's limit
	// and not to the clock.
	hostEnd.SendData(CBaseNetProtocol::Get().SendKeyFrame(15));
	server.InternalSpeedChange(10.0f);
	world.Rounds(1, 200);
	gu->simFPS = savedRate;
	EXPECT_EQ(server.GetServerFrame(), 30 + 30) << "15 behind at 60 frames a second: half of 60 in one step";
}

TEST(GameServerClockHost, InLockStepTheNextFrameWaitsForTheHostsAnswerNotItsKeyFrameEcho)
{
	// The host echoes a key frame before it runs the frame, and the orders its AIs give
	// while running it come after the echo: a frame made on the echo would overtake them.
	servertest::CServerWorld world;
	world.Set("ServerLockStep", 1);
	CGameServer& server = world.Start(servertest::Script({{"Ann"}}, {0}, "GameStartDelay=0;"));
	netcode::CLocalConnection hostEnd;
	server.AddLocalClient("Ann", servertest::Version, servertest::Platform);
	hostEnd.SendData(CBaseNetProtocol::Get().SendPlayerName(0, "Ann"));
	world.Rounds(1);
	ASSERT_TRUE(server.HasGameStarted());

	// Running to 17 takes in the key frames 0 and 16 and plain frames after each.
	for (int frame = 0; frame <= 17; ++frame) {
		SCOPED_TRACE(frame);
		ASSERT_EQ(server.GetServerFrame(), frame);
		if (frame % 16 == 0)
			hostEnd.SendData(CBaseNetProtocol::Get().SendKeyFrame(frame));
		// 120 ms is several frame times, so a frame is long due and only the missing answer holds
		// it back.
		world.Rounds(3, 40);
		EXPECT_EQ(server.GetServerFrame(), frame) << "no frame before the host's answer";
		hostEnd.SendData(CBaseNetProtocol::Get().SendSyncResponse(0, frame, 0));
		world.Rounds(1, 40);
		EXPECT_EQ(server.GetServerFrame(), frame + 1) << "one frame on each answer";
	}
}

TEST(GameServerClockHost, NobodyLeftShutsTheServerDown)
{
	servertest::CServerWorld world;
	CGameServer& server = world.Start(servertest::Script({{"Ann"}}, {0}));
	// 29 seconds are within the grace time; the next round passes 30 seconds with nobody
	// connected.
	world.Rounds(1, 29000);
	EXPECT_FALSE(server.IsQuitRequested()) << "clients get time to connect";
	world.Rounds(1, 1001);
	EXPECT_TRUE(server.IsQuitRequested());
}

TEST_F(GameServerClock, RoundsWaitUntilTheNextFrameIsDue)
{
	// Each round waits as long as the server asks: every wait ends on a frame,
	// none is lost or doubled, and a second of them makes thirty.
	ann->Take();
	int64_t waitedMs = 0;
	for (int round = 0; round < 30; ++round) {
		// A frame lasts 33.3 ms, so a wait may reach 34 after rounding up. Advancing by exactly
		// this wait and running a round without further waiting must yield one frame each time.
		const int wait = server->NextWaitMs();
		ASSERT_GT(wait, 20) << "round " << round;
		ASSERT_LE(wait, 34) << "round " << round;
		world.clock.AdvanceMs(wait);
		waitedMs += wait;
		server->RunRound(0);
	}
	EXPECT_EQ(Frames(ann->Take()).size(), 30u);
	EXPECT_NEAR(double(waitedMs), 1000.0, 40.0);

	// Paused, nothing is due soon: the rounds come at the longest wait.
	ann->Push(CBaseNetProtocol::Get().SendPause(0, 1));
	world.Rounds(1);
	EXPECT_EQ(server->NextWaitMs(), 100);
}

TEST(GameServerClockLobby, AnIdleLobbyWaitsLongUnlessLinksAreBusy)
{
	servertest::CServerWorld world;
	CGameServer& server = world.Start(servertest::Script({{"Ann"}, {"Bob", 1}}, {0, 1}));
	world.Join("Ann");
	world.Rounds(1);
	EXPECT_EQ(server.NextWaitMs(), 100) << "nobody ready, nothing to send";
	// Together with the 5 ms round before it, 1955 ms of the two seconds are gone, which leaves
	// about 45 and explains the bounds of 40 and 50.
	world.Rounds(1, 1950);
	EXPECT_LE(server.NextWaitMs(), 50) << "the two-second housekeeping is due";
	EXPECT_GE(server.NextWaitMs(), 40);

	// Datagrams came: links answer and acknowledge in the next rounds, which come at the sleep time.
	const auto client = world.Client("10.0.0.2", 6000);
	client->Attempt("Bob", "");
	world.Rounds(1);
	EXPECT_LE(server.NextWaitMs(), 5);
}
