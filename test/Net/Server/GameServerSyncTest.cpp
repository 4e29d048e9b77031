/*
 * Checks how the server compares the checksums that players send for each frame, and how it
 * reports those that differ or are missing. CSyncGame starts a five-player game and drives it:
 * PlayTo advances the server and, for every new frame, asks the test's function what each player
 * answers. The tests then read the system messages, the desync marks and the process-wide exit
 * code. Messages pile up until they are read, so each look covers the stretch since the one
 * before.
 */
#include "ServerTestSupport.h"

#include "Net/Transport/LocalConnection.h"
#include "System/ExitCode.h"
#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using servertest::CScriptedConnection;
using servertest::FieldAt;
using servertest::PacketPtr;
using servertest::SystemTexts;
using servertest::WithId;

namespace {
/// A player's answer for a frame; none: the frame is skipped.
using Answers = std::function<std::optional<uint32_t>(int player, int frame)>;

/// Ann, Bob, Cid and Dan play, Sam watches; with `host` Ann hosts in-process.
/// Everyone answers every frame as the test says, about one frame per round.
class CSyncGame {
public:
	explicit CSyncGame(bool host)
	{
		// The exit code is global and a desync sets it, so it is cleared here and in the
		// destructor to keep one game from influencing the next.
		tarnel::exitCode = 0;
		server = &world.Start(servertest::Script({{"Ann"}, {"Bob", 1}, {"Cid", 2}, {"Dan", 3}, {"Sam", 0, true}},
		                                         {0, 1, 2, 3}, "GameStartDelay=0;"));
		CBaseNetProtocol& proto = CBaseNetProtocol::Get();
		for (int i = 0; i < int(names.size()); ++i) {
			if (i == 0 && host) {
				hostEnd = std::make_unique<netcode::CLocalConnection>();
				server->AddLocalClient("Ann", servertest::Version, servertest::Platform);
				send.emplace_back([this](PacketPtr p) { hostEnd->SendData(std::move(p)); });
				// Keeps the indices equal to the player numbers. The hosting player has no
				// scripted end, so Texts(0) must not be called in a hosted game.
				ends.push_back(nullptr);
			} else {
				auto conn = world.Join(names[i]).first;
				ends.push_back(conn);
				send.emplace_back([conn](PacketPtr p) { conn->Push(std::move(p)); });
			}
			send[i](proto.SendPlayerName(uint8_t(i), names[i]));
		}
		world.Rounds(1);
		EXPECT_TRUE(server->HasGameStarted());
		// Drops the start-up messages of Cid and Sam, the two whose texts the tests read.
		Texts();
		Texts(4);
	}
	~CSyncGame() { tarnel::exitCode = 0; }

	/// Runs until the server made `frame`, everyone answering each new frame.
	void PlayTo(int frame, const Answers& answers)
	{
		CBaseNetProtocol& proto = CBaseNetProtocol::Get();
		while (server->GetServerFrame() < frame) {
			// 34 ms is slightly more than the 33.3 ms of one frame at 30 a second, so a round
			// makes about one frame. The loop below still answers each frame if a round makes two.
			// `answered` outlives the call, so a later PlayTo continues where this one ended.
			world.Rounds(1, 34);
			for (; answered < server->GetServerFrame(); ++answered) {
				for (int i = 0; i < int(names.size()); ++i) {
					if (const auto checksum = answers(i, answered + 1))
						send[i](proto.SendSyncResponse(uint8_t(i), answered + 1, *checksum));
				}
			}
		}
	}

	/// The system messages a scripted participant (Cid unless said) received since the last look.
	std::vector<std::string> Texts(int player = 2) { return SystemTexts(ends[player]->Take()); }

	bool Desynced(int player)
	{
		// The lock keeps the server's state still while the mark is read.
		const auto lock = server->Lock();
		return server->GetParticipants()[player].desynced;
	}

	// In script order, so a position here is the player number.
	const std::vector<std::string> names = {"Ann", "Bob", "Cid", "Dan", "Sam"};
	servertest::CServerWorld world;
	CGameServer* server = nullptr;
	std::unique_ptr<netcode::CLocalConnection> hostEnd;
	std::vector<std::shared_ptr<CScriptedConnection>> ends;
	std::vector<std::function<void(PacketPtr)>> send;
	int answered = -1;
};
} // namespace

// In the tie the answers 5, 7, 7, 5, 9 are counted in player order: 7 reaches two votes at Cid,
// before Dan brings 5 to two, so 7 is correct. In the third row the groups come out by checksum,
// Cid's 1 before Bob's 2. With a host, Ann's 1 stands although three players sent 2.
TEST(GameServerSync, TheCorrectChecksumIsTheHostsOrTheMajoritys)
{
	struct Case {
		bool host;
		/// A lasting desync: the marks stay.
		std::vector<uint32_t> fromFrame10;
		std::vector<std::string> announced;
		std::vector<bool> desynced;
		const char* why;
	};
	const Case cases[] = {
	    {false,
	     {0xa, 0xb, 0xb, 0xb, 0xb},
	     {"Sync error for Ann in frame 10 (got a, correct is b)"},
	     {true, false, false, false, false},
	     "the majority"},
	    {false,
	     {0x5, 0x7, 0x7, 0x5, 0x9},
	     {"Sync error for Ann, Dan in frame 10 (got 5, correct is 7)",
	      "Sync error for Sam in frame 10 (got 9, correct is 7)"},
	     {true, false, false, true, true},
	     "a tie goes to the value that reached the count first; a spectator is named apart"},
	    {false,
	     {0x3, 0x2, 0x1, 0x3, 0x3},
	     {"Sync error for Cid in frame 10 (got 1, correct is 3)", "Sync error for Bob in frame 10 (got 2, correct is 3)"},
	     {false, true, true, false, false},
	     "groups in ascending order of their checksum"},
	    {true,
	     {0x1, 0x2, 0x2, 0x2, 0x1},
	     {"Sync error for Bob, Cid, Dan in frame 10 (got 2, correct is 1)"},
	     {false, true, true, true, false},
	     "the hosting client outvotes everyone"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		CSyncGame game(c.host);
		game.PlayTo(20, [&](int player, int frame) -> std::optional<uint32_t> {
			return (frame >= 10) ? c.fromFrame10[player] : 0u;
		});
		EXPECT_EQ(game.Texts(), c.announced);
		for (size_t i = 0; i < c.desynced.size(); ++i)
			EXPECT_EQ(game.Desynced(int(i)), c.desynced[i]) << game.names[i];
		EXPECT_EQ(tarnel::exitCode, -1001);
		if (c.desynced[4]) {
			const std::vector<std::string> sam = game.Texts(4);
			// Sam sees the line naming him twice, once in the broadcast and once in a message of
			// his own.
			EXPECT_EQ(std::count(sam.begin(), sam.end(), c.announced.back()), 2) << "also told privately";
		}
	}
}

TEST(GameServerSync, ReportsAreSpacedAndTheDumpIsAskedForOnce)
{
	CLogCapture log;
	CSyncGame game(false);
	globalConfig.dumpGameStateOnDesync = true;
	// Bob differs from 10, 210, 411 and 500 on for a while; Sam alone from 220 to 240.
	const auto answers = [](int player, int frame) -> std::optional<uint32_t> {
		// Both ends are included. 210 comes 200 frames after the report for 10 and stays silent,
		// 411 comes 401 after it and is reported, and 500 follows that one by only 89.
		const auto during = [frame](int from, int to) { return frame >= from && frame <= to; };
		const bool bobOff = during(10, 20) || during(210, 240) || during(411, 420) || frame == 500;
		if ((player == 1 && bobOff) || (player == 4 && during(220, 240)))
			return 0xbad;
		return 0x600d;
	};
	game.PlayTo(200, answers);
	EXPECT_EQ(game.Texts(), (std::vector<std::string>{"Sync error for Bob in frame 10 (got bad, correct is 600d)"}));
	game.PlayTo(230, answers);
	EXPECT_EQ(game.Texts(), std::vector<std::string>{}) << "too soon after the last report";
	// The marks follow the answers even while reports are held back.
	EXPECT_TRUE(game.Desynced(1));
	EXPECT_TRUE(game.Desynced(4));
	game.PlayTo(420, answers);
	EXPECT_EQ(game.Texts(), (std::vector<std::string>{"Sync error for Bob in frame 411 (got bad, correct is 600d)"}));
	EXPECT_FALSE(game.Desynced(4)) << "right answers clear the mark";
	game.PlayTo(520, answers);
	EXPECT_EQ(game.Texts(), std::vector<std::string>{});

	// Two desyncs were reported, but only the first asked for a dump, and it names frame 10.
	const std::vector<PacketPtr> dumps = WithId(game.ends[0]->Take(), NETMSG_GAMESTATE_DUMP);
	ASSERT_EQ(dumps.size(), 1u);
	EXPECT_EQ(FieldAt<uint32_t>(dumps[0], 1), 10u);
	EXPECT_TRUE(log.AllText().find("Desync detected. Requesting all clients to collect game state information.") != std::string::npos);
	EXPECT_EQ(tarnel::exitCode, -1001);
}

TEST(GameServerSync, AMissingAnswerIsNamedOnceTheFrameIsSettled)
{
	CSyncGame game(false);
	// Bob skips 20, 300 and 450; Dan stalls after 100 and never confirms a later frame.
	const auto answers = [](int player, int frame) -> std::optional<uint32_t> {
		// The checkpoints fit a wait of about 300 frames: the gap at 20 is still open at 310 and
		// named by 330, and the one at 450 is named by 760. The gap at 300 lies 280 frames after
		// 20 and is passed over, while 450 lies 430 after it. Dan, who stopped answering
		// altogether, is not named.
		if (player == 1 && (frame == 20 || frame == 300 || frame == 450))
			return std::nullopt;
		if (player == 3 && frame > 100)
			return std::nullopt;
		return 0x600d;
	};
	game.PlayTo(310, answers);
	EXPECT_EQ(game.Texts(), std::vector<std::string>{}) << "still waiting";
	game.PlayTo(330, answers);
	EXPECT_EQ(game.Texts(), (std::vector<std::string>{"Error: Player Bob did not send sync checksum for frame 20"}));
	game.PlayTo(760, answers);
	EXPECT_EQ(game.Texts(), (std::vector<std::string>{"Error: Player Bob did not send sync checksum for frame 450"}))
	    << "300 is within 400 frames of the last report";
	EXPECT_EQ(tarnel::exitCode, 0) << "a missing answer is no desync";
}
