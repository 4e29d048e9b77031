// Whole games in one process: a server and two clients that behave as the game
// does (they load, get ready, echo key frames, answer every frame's sync check
// and give orders now and then), the host in-process and the other over real
// loopback UDP with the client link, or over the in-memory network with loss;
// and a game on the server's own thread while the host reads its state.
#include "PlayingClient.h"
#include "ServerTestSupport.h"

#include "Records/Setup/ClientSetup.h"
#include "Net/Protocol/NetProtocol.h"
#include "Net/Transport/LocalConnection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

using servertest::FieldAt;
using servertest::PacketPtr;

namespace {
// The loop in PlayAndCompare runs ten frames past this, yet each stream is expected to hold frames
// 0 to 300, so both clients' records end at the same frame and can be compared whole.
constexpr int GameFrames = 300;
using servertest::CPlayingClient;
using servertest::Over;

/// Ann hosts in-process (player 0), Bob plays remotely (player 1); both choose start positions.
std::string GameScript()
{
	return servertest::Script({{"Ann"}, {"Bob", 1}}, {0, 1}, "StartPosType=2;GameStartDelay=4;");
}

/// Runs the game to its 300th frame in 5-millisecond rounds and checks what both clients saw.
void PlayAndCompare(servertest::CServerWorld& world, CPlayingClient& ann, CPlayingClient& bob,
                    const std::function<void()>& moreRounds)
{
	CGameServer& server = *world.server;
	// The server goes first and the clients pump after it, so an answer given in one round is read
	// by the server in the next one at the earliest.
	auto round = [&] {
		world.Rounds(1);
		moreRounds();
		ann.Pump();
		bob.Pump();
	};
	// At 5 ms a round this allows two seconds for both joins and stops as soon as both clients
	// have a player number; until then the number is negative.
	for (int i = 0; i < 400 && (ann.player < 0 || bob.player < 0); ++i)
		round();
	ASSERT_EQ(ann.player, 0);
	ASSERT_EQ(bob.player, 1);
	ann.DeclareReady(10.0f);
	bob.DeclareReady(90.0f);
	// The bound of 20000 rounds is 100 seconds of game clock, while 310 frames at 30 a second need
	// little more than 10. A game that stalls therefore ends the loop and fails the checks below
	// instead of hanging.
	for (int i = 0; i < 20000 && (ann.frame < GameFrames + 10 || bob.frame < GameFrames + 10); ++i)
		round();
	// The last echoes on their way back.
	for (int i = 0; i < 200; ++i)
		round();

	for (const CPlayingClient* c : {&ann, &bob}) {
		SCOPED_TRACE(c->name);
		// GameStartDelay=4 in the script gives the first signal, a countdown of 4000 ms; the 0
		// after it is the start itself.
		EXPECT_EQ(c->startSignals, (std::vector<uint32_t>{4000, 0}));
		ASSERT_GE(c->stream.size(), 2u);
		EXPECT_EQ(c->stream[0][0], NETMSG_KEYFRAME) << "frame 0 is a key frame";
		EXPECT_EQ(c->stream[1][0], NETMSG_CURRENT_FRAMEPROGRESS);
		int frames = 0;
		int commands = 0;
		// Only the first byte of the progress message's frame number is compared. The next number
		// with the same low byte would be 406, past the last recorded frame, so exactly one match
		// is expected.
		int progress150 = 0;
		for (const auto& m : c->stream) {
			if (m[0] == NETMSG_KEYFRAME || m[0] == NETMSG_NEWFRAME) {
				const bool key = m[0] == NETMSG_KEYFRAME;
				// Frames are counted from 0, so key frames must stand at 0, 16, 32 and so on up to
				// 288, with a plain new frame at the others.
				EXPECT_EQ(key, frames % 16 == 0) << "frame " << frames;
				++frames;
			}
			commands += (m[0] == NETMSG_COMMAND) ? 1 : 0;
			progress150 += (m[0] == NETMSG_CURRENT_FRAMEPROGRESS && m[1] == 150) ? 1 : 0;
		}
		EXPECT_EQ(frames, GameFrames + 1);
		EXPECT_GT(commands, 8) << "both players' orders are relayed";
		EXPECT_EQ(progress150, 1);
	}
	EXPECT_EQ(ann.stream, bob.stream) << "one ordered stream for everyone";

	// Participants are read under the server's lock. A confirmed frame must lie between the last
	// compared frame and the server's own, since no client can confirm a frame that was not made
	// yet.
	const auto lock = server.Lock();
	for (const GameParticipant& p : server.GetParticipants()) {
		EXPECT_GE(p.lastConfirmedFrame, GameFrames) << p.name;
		EXPECT_LE(p.lastConfirmedFrame, server.GetServerFrame()) << p.name;
	}
}
} // namespace

TEST(GameServerLockstep, TwoClientsOverTheClientLinkAndLoopbackUDP)
{
	servertest::CServerWorld world;
	// This has to be set before Start, which creates the server; the port the listener got is
	// known only afterwards and goes into Bob's setup.
	world.loopbackListener = true;
	CGameServer& server = world.Start(GameScript());
	ASSERT_GT(server.GetListenerPort(), 0);

	CNetProtocol hostLink;
	// The host's end of the in-process connection is opened before the server adds its own end for
	// Ann.
	hostLink.InitLocalClient();
	server.AddLocalClient("Ann", servertest::Version, servertest::Platform);
	ClientSetup bobSetup;
	bobSetup.myPlayerName = "Bob";
	bobSetup.hostIP = "127.0.0.1";
	bobSetup.hostPort = server.GetListenerPort();
	CNetProtocol bobLink;
	bobLink.InitClient(bobSetup, servertest::Version, servertest::Platform);

	CPlayingClient ann("Ann", Over(hostLink), 40);
	CPlayingClient bob("Bob", Over(bobLink), 25);
	PlayAndCompare(world, ann, bob, [&] {
		// The loopback datagrams need a moment; the server's listener waits for them.
		server.RunRound(1);
	});
}

TEST(GameServerLockstep, TheSameOverANetworkLosingAFifthOfAllDatagrams)
{
	servertest::CServerWorld world;
	// The loss applies from before the first datagram, so the join, the frames and the echoes all
	// depend on resending. Ann's in-process link does not use this network.
	world.network.faults.loss = 0.2;
	CGameServer& server = world.Start(GameScript());

	CNetProtocol hostLink;
	hostLink.InitLocalClient();
	server.AddLocalClient("Ann", servertest::Version, servertest::Platform);
	auto bobEnd = world.Client("10.0.0.2", 5000);
	bobEnd->Attempt("Bob", "");

	CPlayingClient ann("Ann", Over(hostLink), 40);
	CPlayingClient bob("Bob", Over(*bobEnd), 25);
	// No extra round is passed here: the in-memory network follows the world's clock and needs no
	// real time to deliver.
	PlayAndCompare(world, ann, bob, [] {});
	EXPECT_GT(world.network.datagramsSent, 0u);
}

TEST(GameServerLockstep, SlowMachinesSlowTheGameAndADesyncedClientIsNamedOnce)
{
	servertest::CServerWorld world;
	CGameServer& server = world.Start(servertest::Script({{"Ann"}, {"Bob", 1}}, {0, 1}, "GameStartDelay=0;"));
	CNetProtocol hostLink;
	hostLink.InitLocalClient();
	server.AddLocalClient("Ann", servertest::Version, servertest::Platform);
	auto bobEnd = world.Client("10.0.0.2", 5000);
	bobEnd->Attempt("Bob", "");

	CPlayingClient ann("Ann", Over(hostLink), 1000);
	CPlayingClient bob("Bob", Over(*bobEnd), 1000);
	// Bob's checks differ from frame 500 on and the loop goes to 560, so many wrong answers follow
	// the first. One text per client shows that the server does not report him again for each of
	// them.
	bob.desyncFrom = 500;
	ann.load = bob.load = 0.95f;
	for (int i = 0; i < 20000 && (ann.frame < 560 || bob.frame < 560); ++i) {
		world.Rounds(1);
		ann.Pump();
		bob.Pump();
		// Both machines cope again once the game was slowed twice.
		if (bob.internalSpeeds.size() >= 2)
			ann.load = bob.load = 0.3f;
	}
	ASSERT_GE(bob.frame, 560);

	for (const CPlayingClient* c : {&ann, &bob}) {
		SCOPED_TRACE(c->name);
		ASSERT_GE(c->internalSpeeds.size(), 3u);
		// Halfway from 1 to 1 / 0.95 x 0.6, then again from there.
		EXPECT_NEAR(c->internalSpeeds[0], 0.8158f, 1e-4f);
		// 0.6 / 0.95 is 0.6316. From 1 the halfway point is (1 + 0.6316) / 2 = 0.8158; from there
		// the target is 0.8158 x 0.6316 = 0.5152, and halfway to it is 0.6655.
		EXPECT_NEAR(c->internalSpeeds[1], 0.6655f, 1e-4f);
		EXPECT_GT(c->internalSpeeds[2], c->internalSpeeds[1]) << "and faster again";
		std::vector<std::string> syncErrors;
		std::copy_if(c->texts.begin(), c->texts.end(), std::back_inserter(syncErrors),
		             [](const std::string& t) { return t.starts_with("Sync error"); });
		// This has to stop the test on a mismatch, because the next check reads the first element.
		ASSERT_EQ(syncErrors.size(), 1u);
		EXPECT_TRUE(syncErrors[0].starts_with("Sync error for Bob in frame 500 (got ")) << syncErrors[0];
	}
	const auto lock = server.Lock();
	EXPECT_TRUE(server.GetParticipants()[1].desynced);
	EXPECT_FALSE(server.GetParticipants()[0].desynced);
}

TEST(GameServerLockstep, TheGoodbyeIsResentUntilEveryClientHasTheLastFrames)
{
	const struct {
		bool bobAnswers;
		const char* why;
	} cases[] = {
	    {true, "a client missing the last frames gets them and the goodbye"},
	    {false, "a client that stopped answering is given up after seconds"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		servertest::CServerWorld world;
		world.network.faults.loss = 0.2;
		world.network.latencyMs = 50;
		CGameServer& server = world.Start(servertest::Script({{"Ann"}, {"Bob", 1}}, {0, 1}, "GameStartDelay=0;"));
		CNetProtocol hostLink;
		hostLink.InitLocalClient();
		server.AddLocalClient("Ann", servertest::Version, servertest::Platform);
		auto bobEnd = world.Client("10.0.0.2", 5000);
		bobEnd->Attempt("Bob", "");
		CPlayingClient ann("Ann", Over(hostLink), 1000, 100000);
		CPlayingClient bob("Bob", Over(*bobEnd), 1000, 100000);
		// A silent Bob is not pumped, so he takes nothing in and echoes nothing, while Ann goes on
		// as before.
		const auto round = [&](int stepMs) {
			world.Rounds(1, stepMs);
			ann.Pump();
			if (!bobEnd->silent)
				bob.Pump();
		};
		for (int i = 0; i < 20000 && bob.frame < 200; ++i)
			round(5);
		ASSERT_GE(bob.frame, 200);

		// The host's game ends while a burst of Bob's datagrams is lost.
		world.network.faults.loss = 1.0;
		bobEnd->silent = !c.bobAnswers;
		// These 40 rounds last 200 ms, about six frames at 30 a second. Bob cannot have received
		// them all, which leaves something to resend after the goodbye.
		for (int i = 0; i < 40; ++i)
			round(5);
		world.network.faults.loss = 0.2;
		// Taken after the outage and before the goodbye. Only delivery rounds follow, so this
		// stays the last frame Bob has to reach.
		const int lastFrame = server.GetServerFrame();
		ASSERT_LT(bob.frame, lastFrame);

		server.SayGoodbye();
		const tarnel_time start = world.clock.Now();
		bool done = false;
		// Delivery rounds do not go through the world's Rounds, so the clock is moved by hand;
		// without that no resend or timeout would come due. The bound is 50 seconds of that clock.
		for (int i = 0; i < 10000 && !done; ++i) {
			world.clock.AdvanceMs(5);
			if (c.bobAnswers)
				bob.Pump();
			done = server.RunDeliveryRound(0);
			ann.Pump();
		}
		ASSERT_TRUE(done);
		const float seconds = (world.clock.Now() - start).ToSecsf();
		if (c.bobAnswers) {
			EXPECT_EQ(bob.frame, lastFrame);
			EXPECT_EQ(bob.quits, std::vector<std::string>{"Server shutdown"});
			EXPECT_LT(seconds, 10.0f);
		} else {
			EXPECT_GE(seconds, 2.5f) << "it had been silent a moment before";
			EXPECT_LT(seconds, 5.0f) << "not the whole bound";
		}
		// Ann's in-process link loses nothing, so a goodbye sent anew in each delivery round would
		// show up here as several entries.
		EXPECT_EQ(ann.quits, std::vector<std::string>{"Server shutdown"}) << "the goodbye goes out once";
	}
}

TEST(GameServerThread, TheServerThreadPacesTheGameWhileTheHostReadsItsState)
{
	servertest::CServerWorld world;
	auto setup = std::make_shared<CGameSetup>();
	ASSERT_TRUE(setup->Init(servertest::Script({{"Ann"}}, {0}, "GameStartDelay=0;")));
	auto clientSetup = std::make_shared<ClientSetup>();
	// Just the listener's socket is replaced. The test runs no rounds itself: the frames come from
	// the server's own thread, in real time.
	SServerSeams seams;
	seams.listenerSocket = world.network.Bind(servertest::CServerWorld::ServerEndpoint());
	CNetProtocol hostLink;
	hostLink.InitLocalClient();
	CGameServer server(clientSetup, std::make_shared<GameData>(setup->setupText), setup, seams);
	server.AddLocalClient("Ann", servertest::Version, servertest::Platform);

	CPlayingClient ann("Ann", Over(hostLink), 10);
	// A real-time limit, as the frames are paced by a real thread; if the game never starts, the
	// test fails after 30 seconds.
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
	int confirmed = -1;
	while (confirmed < 20 && std::chrono::steady_clock::now() < deadline) {
		ann.Pump();
		// What the host's game does from its own thread meanwhile.
		server.SetGamePausable(ann.frame % 2 == 0);
		{
			// The lock covers only the read and is released before the sleep; held across it, it
			// would keep the server's thread waiting.
			const auto lock = server.Lock();
			confirmed = server.GetParticipants()[0].lastConfirmedFrame;
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(2));
	}
	EXPECT_GE(confirmed, 20);
	EXPECT_TRUE(server.HasGameStarted());
	const auto orders = std::count_if(ann.stream.begin(), ann.stream.end(),
	                                  [](const std::vector<uint8_t>& m) { return m[0] == NETMSG_COMMAND; });
	EXPECT_GE(orders, 1) << "the order of frame 10 came back";
	server.SetReloading(true);
}

TEST(GameServerThread, TheHostsMessageEndsTheServersWait)
{
	servertest::CServerWorld world;
	world.loopbackListener = true;
	CGameServer& server = world.Start(servertest::Script({{"Ann"}}, {0}));
	netcode::CLocalConnection hostEnd;
	server.AddLocalClient("Ann", servertest::Version, servertest::Platform);
	// A first round without waiting takes in what the join left behind. Otherwise the timed round
	// below could find something to read and return early.
	server.RunRound(0);

	using Clock = std::chrono::steady_clock;
	auto start = Clock::now();
	server.RunRound(150);
	// The limit is 10 ms under the requested 150 to allow for the coarseness of timers.
	EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(140)) << "with nothing to read the round waits";

	// The message is sent from a second thread because this one is blocked in RunRound by then;
	// the 50 ms let the wait begin first.
	std::thread host([&hostEnd] {
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
		hostEnd.SendData(CBaseNetProtocol::Get().SendPlayerName(0, "Ann"));
	});
	start = Clock::now();
	server.RunRound(5000);
	const auto waited = Clock::now() - start;
	// Joined before the check, so the thread has ended before the connection it refers to is
	// destroyed.
	host.join();
	EXPECT_LT(waited, std::chrono::milliseconds(2000)) << "the host's message ended the wait";
}
