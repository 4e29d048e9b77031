// How many of the server's messages one update takes (the frame budget, the
// queued-frame estimate, the time limit, the load report) and the frame and
// game-control messages: key frames, new frames with their sync responses,
// pause, speeds, seed, game id, quit and the ids a client only counts.
#include "NetClientTestUtil.h"

#include "Game/NetCommands.h"
#include "Net/Transport/UnpackPacket.h"
#include "Sim/Path/IPathManager.h"
#include "System/GlobalRNG.h"
#include "System/Sound/ISound.h"
#include "System/Sync/SyncChecker.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {
// The tests set the game object's timers, budget and estimates directly, so the outcome hangs on a
// chosen elapsed time and not on real waiting.
class NetPacingTest : public CNetClientTest {
protected:
	/// Moves the queued-frame refresh's last time back so that the next call refreshes.
	void Refresh()
	{
		// 600 milliseconds is past the half second within which a refresh counts nothing anew.
		game->lastQueuedFramesUpdateTime = tarnel_time::GetTime() - tarnel_time::FromMilliSecs(600);
		game->UpdateNumQueuedSimFrames();
	}
	void QueueFrames(int n)
	{
		// Deliver leaves the messages waiting in the client's queue. A frame is run only by a
		// later ClientReadNet, and some tests take the messages out again with GetData.
		for (int i = 0; i < n; ++i)
			Deliver({Proto().SendNewFrame()});
	}
	/// The sync responses the client sent: frame and checksum.
	std::vector<std::pair<int32_t, uint32_t>> SyncResponses()
	{
		// Sent hands out what was sent since it was last asked and forgets it, so a second call in
		// the same test sees only newer messages.
		std::vector<std::pair<int32_t, uint32_t>> responses;
		for (const PacketPtr& p : Sent()) {
			// The first byte is the message id. The frame number begins at byte 2 and takes four
			// bytes, which puts the checksum at byte 6.
			if (p->data[0] == NETMSG_SYNCRESPONSE)
				responses.emplace_back(NetCommands::Field<int32_t>(*p, 2), NetCommands::Field<uint32_t>(*p, 6));
		}
		return responses;
	}
};

// Keeps each pitch it is given in order, so a test can tell how often a speed change reached the
// sound system as well as its value.
class CRecordingSound : public ISound {
public:
	bool HasSoundItem(const std::string&) const override { return false; }
	int GetSoundId(const std::string&) override { return 0; }
	void PitchAdjust(float pitch) override { pitches.push_back(pitch); }
	std::vector<float> pitches;
};

// Gives a fixed local checksum of 0x1234 to compare against and counts the requests to remove the
// cache files, touching no disk.
class CChecksumPathManager : public IPathManager {
public:
	int GetPathFinderType() const override { return 0; }
	std::uint32_t GetPathCheckSum() const override { return 0x1234; }
	void RemoveCacheFiles() override { ++removed; }
	int removed = 0;
};
} // namespace

TEST_F(NetPacingTest, AnEmptyQueueTakesOneFramesTimeToEarnBack)
{
	// A refresh on an empty queue puts the budget one second's worth of game time in debt: -1000
	// at speed 1, and -2000 at speed 2 below.
	Refresh();
	EXPECT_FLOAT_EQ(game->msgProcTimeLeft, -1000.0f);
	EXPECT_FLOAT_EQ(game->consumeSpeedMult, 28.0f) << "30 frames a second, less the two of the smoothing";

	// 1000 / 28 = 35.7 milliseconds of top-up.
	const float before = game->msgProcTimeLeft;
	// Each elapsed millisecond adds consumeSpeedMult to the budget. 34 ms give 34 * 28 = 952, so
	// -1000 rises only to about -48. The 1.7 ms left before the turning point absorb the time the
	// test itself takes.
	game->lastReadNetTime = tarnel_time::GetTime() - tarnel_time::FromMilliSecs(34);
	game->UpdateNetMessageProcessingTimeLeft();
	EXPECT_LE(game->msgProcTimeLeft, 0.0f);
	// The debt is put back so that the second measurement starts from -1000 again and does not add
	// to the first: 37 * 28 = 1036, which ends at about 36.
	game->msgProcTimeLeft = before;
	game->lastReadNetTime = tarnel_time::GetTime() - tarnel_time::FromMilliSecs(37);
	game->UpdateNetMessageProcessingTimeLeft();
	EXPECT_GT(game->msgProcTimeLeft, 0.0f);

	gs->speedFactor = 2.0f;
	Refresh();
	EXPECT_FLOAT_EQ(game->msgProcTimeLeft, -2000.0f);
}

TEST_F(NetPacingTest, TheEstimateRisesSlowlyAndFallsAtOnce)
{
	// The figures fit a rise by a tenth of the gap, cut to a whole number: 0 + 2.0 gives 2, 2 +
	// 1.8 gives 3, 3 + 1.7 gives 4. One burst of frames therefore speeds the client up only
	// gradually.
	QueueFrames(20);
	std::vector<int> estimates;
	for (int i = 0; i < 3; ++i) {
		Refresh();
		estimates.push_back(game->lastNumQueuedSimFrames);
	}
	EXPECT_EQ(estimates, (std::vector<int>{2, 3, 4}));
	// 30 frames a second plus the estimate of 4, less the 2 of the smoothing.
	EXPECT_FLOAT_EQ(game->consumeSpeedMult, 32.0f);

	// Takes messages out without running them: 20 - 15 leaves 5 waiting.
	for (int i = 0; i < 15; ++i)
		clientNet->GetData(0);
	Refresh();
	EXPECT_EQ(game->lastNumQueuedSimFrames, 4) << "5 waiting is not below 4";
	// Three more leave 2, which is below the estimate of 4, so the estimate takes the lower count
	// without smoothing.
	for (int i = 0; i < 3; ++i)
		clientNet->GetData(0);
	Refresh();
	EXPECT_EQ(game->lastNumQueuedSimFrames, 2) << "falls at once";

	// Within half a second nothing is counted again.
	QueueFrames(20);
	// Called directly and not through Refresh, so the last update time is still recent and the 22
	// frames now waiting go unnoticed.
	game->UpdateNumQueuedSimFrames();
	EXPECT_EQ(game->lastNumQueuedSimFrames, 2);
}

TEST_F(NetPacingTest, WithoutSmoothingHalfTheQueueIsAdded)
{
	globalConfig.useNetMessageSmoothingBuffer = false;
	QueueFrames(7);
	Refresh();
	EXPECT_FLOAT_EQ(game->consumeSpeedMult, 32.0f);
}

TEST_F(NetPacingTest, TheTimeLimitKeepsBetweenItsFloorAndTheMinimumDrawRate)
{
	const struct {
		float sim, draw;
		int minDrawFPS;
		float limit;
	} cases[] = {
	    {0.0f, 0.0f, 2, 5.0f},       // no measurements yet: the floor
	    {10.0f, 30.0f, 2, 170.0f},   // 0.85 / 0.15 of the draw time
	    {10.0f, 300.0f, 2, 500.0f},  // never past 1000 / MinDrawFPS
	    {10.0f, 300.0f, 0, 1000.0f}, // a MinDrawFPS below 1 counts as 1
	    {10.0f, 300.0f, -5, 1000.0f},
	};
	// With a draw share of 0.15, the limit is the draw time times 0.85 / 0.15. A draw time of 30
	// gives 170; 300 would give 1700 and is cut to 1000 / 2 = 500, or to 1000 when the rate counts
	// as 1.
	for (const auto& c : cases) {
		gu->avgSimFrameTime = c.sim;
		gu->avgDrawFrameTime = c.draw;
		globalConfig.minDrawFPS = c.minDrawFPS;
		globalConfig.minSimDrawBalance = 0.15f;
		EXPECT_NEAR(game->GetNetMessageProcessingTimeLimit(), c.limit, 0.01f)
		    << c.sim << " " << c.draw << " " << c.minDrawFPS;
	}
	// gu is a global, so the last case's average is not left in it.
	gu->avgSimFrameTime = 0.001f;
}

TEST_F(NetPacingTest, PingsAndProgressAreAnsweredAheadOfTheQueuedFrames)
{
	// The frames go in first, so the progress and ping messages arrive behind all 50 of them.
	QueueFrames(50);
	Deliver({Proto().SendCurrentFrameProgress(77), Proto().SendPing(0, 9, 1500.0f)});
	EXPECT_EQ(game->GetNumQueuedSimFrameMessages(10), 10u) << "counting stops at the limit";
	// ClientReadNet has not run yet, so both were answered while every frame was still waiting.
	// Otherwise a client that lags behind would report a ping inflated by its own backlog.
	EXPECT_EQ(probe->calls, (std::vector<std::string>{"GameProgress 77", "Pong 9"}));

	probe->calls.clear();
	Deliver({Proto().SendPing(0, 10, std::numeric_limits<float>::quiet_NaN())});
	// A debt of 1000 with both times set to now leaves this call nothing to refresh and almost
	// nothing to top up, so the budget stays below 0 and only the ping can be handled.
	game->msgProcTimeLeft = -1000.0f;
	game->lastQueuedFramesUpdateTime = game->lastReadNetTime = tarnel_time::GetTime();
	game->ClientReadNet();
	EXPECT_TRUE(probe->calls.empty()) << "a send time that is no number is not paid out";
	EXPECT_TRUE(Logged("[Game::ClientReadNet][NETMSG_PING] invalid send time"));
	EXPECT_EQ(gs->frameNum, 0) << "no budget: no frame";
	// The limit of 1000 is above the queue's length, so this is the full count. The refused ping
	// has not cost a frame its place.
	EXPECT_EQ(game->GetNumQueuedSimFrameMessages(1000), 50u);
}

TEST_F(NetPacingTest, EachCallRunsTheFramesItsBudgetAllows)
{
	QueueFrames(5);
	// While skipping, the budget does not decide: three calls advance exactly three frames,
	// whatever msgProcTimeLeft holds.
	game->skipping = true;
	for (int i = 1; i <= 3; ++i) {
		game->ClientReadNet();
		EXPECT_EQ(gs->frameNum, i) << "skipping: one frame per call";
	}
	game->skipping = false;
	// Two of the five frames remain. The first takes the budget from 1500 to 500, still above 0,
	// so the second runs as well and leaves -500. Setting the read time to now keeps a top-up from
	// blurring the sum.
	game->msgProcTimeLeft = 1500.0f;
	game->lastReadNetTime = tarnel_time::GetTime();
	game->ClientReadNet();
	EXPECT_EQ(gs->frameNum, 5) << "1500 buys two frames, the second leaving the budget below 0";
}

TEST_F(NetPacingTest, TheLoadReportAddsTheDrawLoadNearTheTop)
{
	const struct {
		float sim, draw, fps;
		float usage;
	} cases[] = {
	    {0.9f, 0.2f, 60.0f, 0.9066667f}, // past the top: everything
	    {0.5f, 0.2f, 60.0f, 0.5f},       // below 0.65: the simulation alone
	    {1.0f, 0.9f, 0.5f, 1.0f},        // capped
	};
	// The draw load is scaled by the minimum draw rate over the actual one: 0.2 * 2 / 60 = 0.0067,
	// which added to 0.9 gives the first result. In the last case the simulation alone already
	// fills the range, so the draw load must not push the report past 1.
	for (const auto& c : cases)
		EXPECT_NEAR(NetCommands::ClientProcUsage(c.sim, c.draw, c.fps, 2), c.usage, 1e-5f) << c.sim;

	// Empties the record of sent messages so that the checks below see only load reports.
	Sent();
	game->SendClientProcUsage();
	EXPECT_TRUE(Sent().empty()) << "a second after the game object was made";
	// Just over a second back makes a report due. The first call sends it and starts the interval
	// again, so the second call right after it adds nothing.
	game->lastProcUsageUpdateTime = tarnel_time::GetTime() - tarnel_time::FromMilliSecs(1001);
	game->SendClientProcUsage();
	game->SendClientProcUsage();
	const std::vector<PacketPtr> sent = Sent();
	ASSERT_EQ(sent.size(), 1u);
	EXPECT_EQ(sent[0]->data[0], NETMSG_CPU_USAGE);
	EXPECT_EQ(NetCommands::Field<float>(*sent[0], 1), 0.0f) << "before the start";
}

// A key frame both advances the simulation and tells the server where this client is, so it may be
// echoed only if the client really reached that frame.
TEST_F(NetPacingTest, KeyFramesAreEchoedWhenTheyFollowTheFrameCounter)
{
	const struct {
		bool gameOver;
		int32_t key;
		int frameAfter;
		bool echoed;
		const char* logged;
	} cases[] = {
	    {false, 101, 101, true, nullptr},
	    {false, 105, 100, false, "[Game::ClientReadNet] keyframe difference: -4 (client: 100, server: 105)"},
	    {true, 999, 101, false, nullptr},
	};
	for (const auto& c : cases) {
		// Each case starts again from frame 100, so 101 is the one key that follows. For 105 the
		// difference is taken from the expected frame: 101 - 105 = -4.
		gs->frameNum = 100;
		// Once the game is over the number is no longer compared: 999 still runs one frame, but is
		// not echoed. This case stands last because the loop does not undo the end of the game.
		if (c.gameOver)
			game->GameEnd({}, false);
		// Drops what earlier cases sent, or an old echo could be taken for this one's.
		Sent();
		Run({Proto().SendKeyFrame(c.key)});
		EXPECT_EQ(gs->frameNum, c.frameAfter) << c.key;
		bool echoed = false;
		int responses = 0;
		for (const PacketPtr& p : Sent()) {
			echoed = echoed || (p->data[0] == NETMSG_KEYFRAME && NetCommands::Field<int32_t>(*p, 1) == c.key);
			responses += (p->data[0] == NETMSG_SYNCRESPONSE) ? 1 : 0;
		}
		EXPECT_EQ(echoed, c.echoed) << c.key;
		// One sync response for each frame run: 1, 0 and 1 over the three cases.
		EXPECT_EQ(responses, c.frameAfter - 100) << c.key;
		if (c.logged != nullptr) {
			EXPECT_TRUE(Logged(c.logged)) << capture.AllText();
		}
	}
	// Two of the three key frames count, at 5 bytes each: the id and a four-byte number.
	EXPECT_EQ(Traffic(-1, NETMSG_KEYFRAME), 2 * 5) << "a dropped key frame is not counted";
}

TEST_F(NetPacingTest, TheChecksumRestartsAfterEveryMultipleOf4096)
{
	// One frame short of the multiple, so the first new frame lands on 4096 and the second is the
	// first after the restart.
	gs->frameNum = 4095;
	CSyncChecker::g_checksum = 0x1234;
	Sent();
	Run({Proto().SendNewFrame()});
	// Fed in between the two frames, so it belongs to frame 4097. The response for 4096 has
	// already gone out with the old running value.
	CSyncChecker::Sync(7u);
	const uint32_t afterOneValue = CSyncChecker::g_checksum;
	Run({Proto().SendNewFrame()});
	const auto responses = SyncResponses();
	ASSERT_EQ(responses.size(), 2u);
	EXPECT_EQ(responses[0], std::make_pair(4096, 0x1234u)) << "frames 1 to 4096";
	EXPECT_EQ(responses[1], std::make_pair(4097, afterOneValue)) << "frame 4097 alone, from the start value";
	// The value last reported stays available here after the response is sent.
	EXPECT_EQ(CSyncChecker::g_prevChecksum, afterOneValue);
}

TEST_F(NetPacingTest, APauseIsNotPaidOutAsBudget)
{
	// Ten seconds without a read would be worth a great deal: at 28 a millisecond they come to
	// 280000, or 280 frames to run in one burst.
	game->lastReadNetTime = tarnel_time::GetTime() - tarnel_time::FromSecs(10);
	Run({Proto().SendPause(1, 1)});
	EXPECT_TRUE(gs->paused);
	EXPECT_TRUE(Logged("player1 paused the game"));
	EXPECT_EQ(probe->calls, (std::vector<std::string>{"GamePaused 1 1"}));
	// The bound is loose on purpose: it tells a time of about now from one ten seconds back
	// without depending on the machine's speed.
	EXPECT_LT((tarnel_time::GetTime() - game->lastReadNetTime).ToMilliSecsf(), 1000.0f);
	EXPECT_EQ(Traffic(1, NETMSG_PAUSE), 3);

	// An unpause from a player number that does not exist must leave the pause standing.
	Run({Proto().SendPause(200, 0)});
	EXPECT_TRUE(gs->paused);
	EXPECT_TRUE(Logged("[Game::ClientReadNet][NETMSG_PAUSE] invalid player-number 200"));
}

TEST_F(NetPacingTest, SpeedsFromPlayersAndTheServer)
{
	CRecordingSound sound;
	// The recorder is a local object, so it must be taken out of the global instance again before
	// the test returns.
	ISound::SetInstance(&sound);
	const float nan = std::numeric_limits<float>::quiet_NaN();
	// Valid and invalid speeds are mixed in one run to show that a refused one neither stops the
	// reading nor undoes an accepted value. 255 stands for the server and is the one number
	// accepted without a matching player.
	Run({Proto().SendUserSpeed(255, 2.0f), Proto().SendUserSpeed(1, 1.5f), Proto().SendUserSpeed(9, 3.0f),
	     Proto().SendUserSpeed(1, nan), Proto().SendUserSpeed(1, -1.0f), Proto().SendInternalSpeed(1.25f),
	     Proto().SendInternalSpeed(std::numeric_limits<float>::infinity()), Proto().SendInternalSpeed(0.0f)});
	ISound::SetInstance(nullptr);
	EXPECT_TRUE(Logged("Speed set to 2.0 [server]"));
	EXPECT_TRUE(Logged("Speed set to 1.5 [player1]"));
	EXPECT_TRUE(Logged("[Game::ClientReadNet][NETMSG_USER_SPEED] invalid player-number 9"));
	EXPECT_TRUE(Logged("[Game::ClientReadNet][NETMSG_USER_SPEED] invalid speed"));
	EXPECT_TRUE(Logged("[Game::ClientReadNet][NETMSG_INTERNAL_SPEED] invalid speed"));
	// User speeds set only the wanted factor, where the later 1.5 replaces the server's 2.0. The
	// actual factor and the sound pitch follow the internal speed.
	EXPECT_EQ(gs->wantedSpeedFactor, 1.5f);
	EXPECT_EQ(gs->speedFactor, 1.25f);
	EXPECT_EQ(sound.pitches, (std::vector<float>{1.25f}));
	EXPECT_EQ(Traffic(255, NETMSG_USER_SPEED), 6);
	EXPECT_EQ(Traffic(1, NETMSG_USER_SPEED), 6) << "only the accepted one";
	// Only the first of the three internal speeds is counted: one id byte and a four-byte float.
	EXPECT_EQ(Traffic(-1, NETMSG_INTERNAL_SPEED), 5);
}

TEST_F(NetPacingTest, StartSeedGameIdAndDumps)
{
	std::array<uint8_t, 16> id{};
	// Multiples of 17 give the bytes 00, 11, 22 up to ff, so a swapped or dropped byte shows at
	// once in the logged hexadecimal text.
	for (int i = 0; i < 16; ++i)
		id[i] = uint8_t(i * 17);
	// A start message with time left on it only begins the countdown. The later one with 0 is what
	// sets playing.
	Run({Proto().SendStartPlaying(3), Proto().SendRandSeed(4242), Proto().SendGameID(id), Proto().SendGameStateDump(7),
	     Proto().SendGameStateDump(7)});
	EXPECT_FALSE(game->playing);
	EXPECT_EQ(gsRNG.GetInitSeed(), 4242u);
	EXPECT_EQ(std::memcmp(game->gameID, id.data(), 16), 0);
	EXPECT_TRUE(Logged("GameID: 00112233445566778899aabbccddeeff"));
	EXPECT_EQ(view->Calls(), (std::vector<std::string>{"StartCountdown"}));
	EXPECT_EQ(LoggedCount("Collecting current game state information."), 2u);
	EXPECT_EQ(Traffic(-1, NETMSG_GAMESTATE_DUMP), 0);

	Run({Proto().SendNewFrame(), Proto().SendGameStateDump(8), Proto().SendStartPlaying(0)});
	EXPECT_EQ(LoggedCount("Collecting current game state information."), 3u);
	EXPECT_TRUE(game->playing);
	// Both start messages count, at 5 bytes each, while the state dumps above add nothing.
	EXPECT_EQ(Traffic(-1, NETMSG_STARTPLAYING), 10);
}

TEST_F(NetPacingTest, AQuitEndsTheGameWithItsReasonEscaped)
{
	// The reason comes from outside. Written raw, its line feed could start a log line of its own
	// and its escape byte could control a terminal.
	const PacketPtr quit = Proto().SendQuit("bye\nforged line\x1b[31m");
	Run({quit});
	EXPECT_TRUE(game->IsGameOver());
	EXPECT_TRUE(Logged("bye\\x0aforged line\\x1b[31m"));
	EXPECT_FALSE(Logged("bye\nforged"));
	EXPECT_EQ(Traffic(-1, NETMSG_QUIT), int(quit->length));

	// The size field of 5 matches the bytes, but the text is not closed by a zero byte. Reading it
	// must end in a logged exception and not run past the message.
	Dispatch(Raw({NETMSG_QUIT, 5, 0, 'x', 'y'}));
	EXPECT_TRUE(Logged("[Game::ClientReadNet][NETMSG_QUIT] exception"));
}

TEST_F(NetPacingTest, IdsAClientOnlyCountsIgnoresOrRejects)
{
	const struct {
		std::vector<uint8_t> bytes;
		// 0 marks a message that must not be counted at all, so no row may use player 0 as a real
		// sender.
		int sender;
		const char* logged;
	} cases[] = {
	    {{NETMSG_SETPLAYERNUM, 1}, -1, nullptr},
	    {{NETMSG_CPU_USAGE, 0, 0, 0, 0}, -1, "[Game::ClientReadNet][NETMSG_CPU_USAGE] clients should not get this"},
	    {{NETMSG_GAMEOVER, 4, 2, 1}, 2, nullptr},
	    {{NETMSG_MAPDRAW_OLD, 1, 2},
	     0,
	     "Invalid network opcode NETMSG_MAPDRAW_OLD(31). Are you watching an old replay?"},
	    {std::vector<uint8_t>(82, 0), 0, nullptr},
	    {{NETMSG_RESERVED, 1, 2, 3}, 0, nullptr},
	    {{NETMSG_GAMEDATA, 5, 0, 0, 0}, -1, "Unknown net msg received, packet code is 52."},
	    {{200, 1, 2}, -1, "Unknown net msg received, packet code is 200."},
	};
	for (const auto& c : cases) {
		std::vector<uint8_t> bytes = c.bytes;
		// The 82-byte row is given as zeros and gets its id here, which spares the table a long
		// list of bytes.
		if (bytes.size() == 82)
			bytes[0] = NETMSG_TEAMSTAT;
		const int before = TotalTraffic();
		// The link frames what it delivers: ids without a length rule come only straight to the table.
		Dispatch(Raw(bytes));
		// Comparing the total as well as the sender's own entry shows bytes booked under a wrong
		// sender.
		const int counted = TotalTraffic() - before;
		EXPECT_EQ(counted, c.sender == 0 ? 0 : int(bytes.size())) << int(bytes[0]);
		if (c.sender != 0) {
			EXPECT_EQ(Traffic(c.sender, bytes[0]), int(bytes.size())) << int(bytes[0]);
		}
		if (c.logged != nullptr) {
			EXPECT_TRUE(Logged(c.logged)) << int(bytes[0]);
		}
	}
}

TEST_F(NetPacingTest, ConnectionAttemptsAreCountedWithoutTheirPassword)
{
	Run({Proto().SendAttemptConnect("Eve", "hunter2-secret", "1", "linux", 0)});
	// The message is still booked as traffic, so only its content is kept out of the log.
	EXPECT_GT(Traffic(-1, NETMSG_ATTEMPTCONNECT), 0);
	EXPECT_FALSE(Logged("hunter2-secret"));
}

TEST_F(NetPacingTest, AReplayHostsChecksumGoesIntoACopyOfTheSharedResponse)
{
	const PacketPtr shared = Proto().SendSyncResponse(1, 77, 0xabcdef);
	// The message may still be waiting to go to others, so writing the local checksum into it
	// would change what they receive. The original keeps 0xabcdef.
	const PacketPtr rewritten = NetCommands::WithLocalSyncChecksum(shared);
	ASSERT_NE(rewritten, shared) << "the server's queues hold the same message";
	EXPECT_EQ(NetCommands::Field<uint32_t>(*shared, 6), 0xabcdefu);
	EXPECT_EQ(NetCommands::Field<uint32_t>(*rewritten, 6), 0u) << "no checksum of frame 77 here";
	EXPECT_EQ(NetCommands::Field<int32_t>(*rewritten, 2), 77);
	const PacketPtr frame = Proto().SendNewFrame();
	// A message of another kind needs no rewriting and comes back as the same pointer, without a
	// copy.
	EXPECT_EQ(NetCommands::WithLocalSyncChecksum(frame), frame);
}

TEST_F(NetPacingTest, PathChecksumsOfOtherPlayersAreCompared)
{
	CChecksumPathManager paths;
	IPathManager* saved = pathManager;
	// The global points to a local object from here on, so it must be restored before the test
	// returns.
	pathManager = &paths;
	playerHandler.Player(2)->spectator = true;
	// A checksum of 0, a matching one, a different one and one from a player who does not exist.
	// The matching one logs no warning.
	Run({Proto().SendPathCheckSum(2, 0), Proto().SendPathCheckSum(1, 0x1234), Proto().SendPathCheckSum(1, 0x99),
	     Proto().SendPathCheckSum(7, 1)});
	pathManager = saved;
	EXPECT_TRUE(
	    Logged("[DESYNC WARNING] path-checksum for spectator 2 (player2) is 0; non-writable PathEstimator-cache?"));
	EXPECT_TRUE(Logged("[DESYNC WARNING] path-checksum 00000099 for player 1 (player1) does not match local checksum "
	                   "00001234; stale PathEstimator-cache?"));
	EXPECT_TRUE(Logged("[Game::ClientReadNet][NETMSG_PATH_CHECKSUM] invalid player-number 7"));
	// Over all four messages the cache files are removed once.
	EXPECT_EQ(paths.removed, 1);
	EXPECT_EQ(TotalTraffic(), 0);
}
