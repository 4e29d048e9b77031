/*
 * Checks the state a server builds from its setup and what it keeps or sends of it: the listener,
 * the setup text, AI ids, the game id, the random seed and the frame of a loaded game. Most tests
 * start a server from a generated script and inspect it directly or through a joined client.
 * Setups the script reader would reject are put together by HandMadeSetup instead. The last two
 * tests cover the ends of a server's life, a constructor that throws and a destructor that
 * notifies its clients.
 */
#include "ServerTestSupport.h"

#include "Net/Transport/NetExceptions.h"
#include "System/CRC.h"
#include "System/Log/LogCapture.h"
#include "System/TdfParser.h"
#include "System/TdfTestUtil.h"

#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>
#include <gtest/gtest.h>

using servertest::CServerWorld;
using servertest::SPlayer;
using servertest::SystemTexts;

namespace {
const std::string TwoPasswordPlayers =
    servertest::Script({{"Ann", 0, false, "annpw"}, {"Bob", 1, false, "bobpw"}}, {0, 1}, "MyPasswd=hostpw;");

/// A setup made by hand, for tables the script reader would not take.
std::shared_ptr<CGameSetup> HandMadeSetup(int numTeams, const std::vector<std::pair<int, int>>& aiHostsAndTeams)
{
	auto setup = std::make_shared<CGameSetup>();
	// The text describes only Ann; the extra teams and the AIs exist in the tables alone.
	setup->setupText = servertest::Script({{"Ann"}}, {0});
	setup->mapName = "Flat";
	setup->playerStartingData.resize(1);
	setup->playerStartingData[0].name = "Ann";
	setup->playerStartingData[0].team = 0;
	setup->teamStartingData.resize(numTeams);
	for (const auto& [host, team] : aiHostsAndTeams) {
		SkirmishAIData ai;
		ai.hostPlayer = host;
		ai.team = team;
		// Numbered by position in the list, including entries the server will skip, so a name
		// tells which entry ended up under an id.
		ai.name = "Bot" + std::to_string(setup->skirmishAIStartingData.size());
		setup->skirmishAIStartingData.push_back(ai);
	}
	return setup;
}

// Expects exactly one id message and copies the 16 bytes after its id byte. Otherwise it records a
// failure and returns zeros, since a fatal assertion can't be used in a function that returns a
// value.
std::array<uint8_t, 16> GameIDSent(const std::vector<servertest::PacketPtr>& packets)
{
	const auto ids = servertest::WithId(packets, NETMSG_GAMEID);
	std::array<uint8_t, 16> id{};
	if (ids.size() == 1)
		std::memcpy(id.data(), ids[0]->data + 1, 16);
	else
		ADD_FAILURE() << ids.size() << " game ids";
	return id;
}
} // namespace

TEST(GameServerState, ALocalOnlyGameHasNoListenerAndLetsAnyoneWatch)
{
	CServerWorld world;
	world.Set("AllowSpectatorJoin", false);
	CGameServer& local = world.Start(servertest::Script({{"Ann"}}, {0}, "OnlyLocal=1;"));
	EXPECT_EQ(local.GetListenerPort(), -1);
	const auto [conn, num] = world.Join("Zed");
	ASSERT_EQ(num, 1) << "spectators may join a local game whatever the setting says";
	EXPECT_EQ(local.GetParticipants()[1].name, "~Zed");
	EXPECT_TRUE(local.GetParticipants()[1].spectator);

	// The same setting on a networked game is the counterpart: there is a listening port, and the
	// stranger is turned away with -1.
	CServerWorld networked;
	networked.Set("AllowSpectatorJoin", false);
	EXPECT_EQ(networked.Start(servertest::Script({{"Ann"}}, {0})).GetListenerPort(), 8452);
	EXPECT_EQ(networked.Join("Zed").second, -1);
}

TEST(GameServerState, TheSetupTextLosesOnlyPasswords)
{
	CTestBaseContent content;
	struct Case {
		std::string script;
		std::string expected;
		const char* why;
	};
	const Case cases[] = {
	    {"[GAME]{MyPasswd=hostpw;MapName=Flat;[PLAYER0]{Name=Ann;Password=annpw;Team=0;}[player1]{name=Bob;"
	     "PASSWORD=bobpw;}[TEAM0]{TeamLeader=0;}[MODOPTIONS]{password=kept;}}",
	     "[game]\n"
	     "game\\mapname=Flat\n"
	     "game\\[modoptions]\ngame\\modoptions\\password=kept\n"
	     "game\\[player0]\ngame\\player0\\name=Ann\ngame\\player0\\team=0\n"
	     "game\\[player1]\ngame\\player1\\name=Bob\n"
	     "game\\[team0]\ngame\\team0\\teamleader=0\n",
	     "player passwords and the host's own go; other sections keep theirs"},
	    {"[OTHER]{Password=x;}", "[game]\n[other]\nother\\password=x\n", "an empty GAME section is added when missing"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		GameData data(c.script);
		CGameServer::StripGameSetupText(data);
		// Parsing the result again and comparing sorted trees makes the check independent of the
		// order and layout of the written text. Section and key names come out in lower case,
		// while values keep theirs.
		const TdfParser parsed(data.GetSetupText().c_str(), data.GetSetupText().size());
		EXPECT_EQ(SortedTdfTree(parsed), c.expected);
	}
}

TEST(GameServerState, ScriptAIsTakeTheLowestIdsUntilNoneIsLeft)
{
	CServerWorld world;
	// One more AI than there are ids: 0 to 254 can be given out, and 255 is the answer for none
	// left. All are hosted by player 0 on team 1, which has no player, so the AIs alone must make
	// that team active. The 255 accepted ones plus the player's own queue make the 256 expected
	// below.
	std::vector<std::pair<int, int>> ais(256, {0, 1});
	CLogCapture log;
	CGameServer& server = world.Start(HandMadeSetup(2, ais));
	for (int id = 0; id < 255; ++id) {
		ASSERT_TRUE(server.GetSkirmishAI(id).first) << id;
		EXPECT_EQ(server.GetSkirmishAI(id).second.name, "Bot" + std::to_string(id));
	}
	EXPECT_EQ(server.ReserveSkirmishAIId(), 255) << "all ids are in use";
	EXPECT_TRUE(server.GetTeams()[1].active);
	EXPECT_EQ(server.GetTeams()[1].leader, 0) << "the host leads a team without leader";
	EXPECT_EQ(server.GetParticipants()[0].linkData.size(), 256u) << "a queue per AI besides the player's own";

	// The complaint about the 256th AI arose while the server was being set up, before anyone was
	// connected, so Ann can only see it because it is passed on to her when she joins.
	const auto [conn, num] = world.Join("Ann");
	ASSERT_EQ(num, 0);
	EXPECT_TRUE(servertest::Contains(SystemTexts(conn->outbox), "Too many AIs (256) specified in game-setup script"));
}

TEST(GameServerState, ScriptAIsWithoutHostOrTeamAreSkipped)
{
	CServerWorld world;
	CLogCapture log;
	// There is one participant and two teams, so host 5, team 9 and team -1 are all out of range.
	// Skipped entries use up no id: the fourth one, Bot3, gets id 0 and the next free id is 1.
	CGameServer& server = world.Start(HandMadeSetup(2, {{5, 1}, {0, 9}, {0, -1}, {0, 1}}));
	EXPECT_TRUE(server.GetSkirmishAI(0).first);
	EXPECT_EQ(server.GetSkirmishAI(0).second.name, "Bot3");
	EXPECT_FALSE(server.GetSkirmishAI(1).first);
	EXPECT_EQ(server.ReserveSkirmishAIId(), 1);
	const std::string text = log.AllText();
	for (const char* skipped : {"\"Bot0\": host 5 or team 1", "\"Bot1\": host 0 or team 9", "\"Bot2\": host 0 or team -1"})
		EXPECT_NE(text.find(skipped), std::string::npos) << skipped;
}

TEST(GameServerState, ReservedAIIdsCountUpAndRunOut)
{
	CServerWorld world;
	CGameServer& server = world.Start(servertest::Script({{"Ann"}}, {0}));
	for (int expected = 0; expected < 255; ++expected)
		ASSERT_EQ(server.ReserveSkirmishAIId(), expected);
	EXPECT_EQ(server.ReserveSkirmishAIId(), 255);
}

TEST(GameServerState, ALoadedGameContinuesAtItsFrame)
{
	CServerWorld world;
	CGameServer& server = world.Start(TwoPasswordPlayers);
	// A negative frame leaves the game unstarted. A real one starts it and also counts as
	// confirmed by every participant; otherwise they would all appear 900 frames behind.
	server.PostLoad(-1);
	EXPECT_FALSE(server.HasGameStarted());
	server.PostLoad(900);
	EXPECT_TRUE(server.HasGameStarted());
	EXPECT_EQ(server.GetServerFrame(), 900);
	for (const GameParticipant& p : server.GetParticipants())
		EXPECT_EQ(p.lastConfirmedFrame, 900);
}

TEST(GameServerState, TheGameIdAndTheRandomSeed)
{
	struct Case {
		std::string gameKeys;
		// Empty when the server is to generate the value itself. The id is then checked through
		// its embedded checksum, and the seed only for being sent exactly once.
		std::optional<std::array<uint8_t, 16>> expectedID;
		std::optional<uint32_t> expectedSeed;
		const char* why;
	};
	const Case cases[] = {
	    {"GameID=1 2 3 4 5 6 7 8 9 a b c d e f 10;FixedRNGSeed=1234;",
	     std::array<uint8_t, 16>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, 1234u,
	     "sixteen values replace the id; a fixed seed is sent as it is"},
	    {"GameID=0102030405060708090a0b0c0d0e0f10;", std::nullopt, std::nullopt,
	     "32 digits without separators are one value, not sixteen: the id is generated"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		CServerWorld world;
		CGameServer& server = world.Start(servertest::Script({{"Ann", 0, false, "annpw"}}, {0}, c.gameKeys));
		const auto [conn, num] = world.Join("Ann", "annpw");
		ASSERT_EQ(num, 0);
		const auto received = conn->Take();
		const std::array<uint8_t, 16> id = GameIDSent(received);
		EXPECT_EQ(id, server.GetGameID());
		if (c.expectedID) {
			EXPECT_EQ(id, *c.expectedID);
		} else {
			// Bytes 8-11: the checksum of the text the clients get, never of one with passwords.
			const std::string& stripped = server.GetGameData().GetSetupText();
			uint32_t crc;
			// Copied rather than read through a cast pointer, because the id is a plain byte array
			// with no alignment guarantee for a uint32_t.
			std::memcpy(&crc, id.data() + 8, 4);
			EXPECT_EQ(crc, CRC::CalcDigest(stripped.data(), stripped.size()));
			EXPECT_EQ(stripped.find("annpw"), std::string::npos);
		}
		const auto seeds = servertest::WithId(received, NETMSG_RANDSEED);
		ASSERT_EQ(seeds.size(), 1u);
		if (c.expectedSeed) {
			EXPECT_EQ(servertest::FieldAt<uint32_t>(seeds[0], 1), *c.expectedSeed);
		}
	}
}

TEST(GameServerState, AListenerThatCannotBindStopsTheServerBeforeItRuns)
{
	CServerWorld world;
	asio::io_context io;
	// Port 0 lets the system pick a free port, and the open socket keeps it occupied. Giving that
	// port to the server below makes its bind fail without relying on a fixed number.
	asio::ip::udp::socket taken(io, asio::ip::udp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
	auto setup = std::make_shared<CGameSetup>();
	ASSERT_TRUE(setup->Init(servertest::Script({{"Ann"}}, {0})));
	auto clientSetup = std::make_shared<ClientSetup>();
	clientSetup->hostIP = "127.0.0.1";
	clientSetup->hostPort = taken.local_endpoint().port();
	auto gameData = std::make_shared<GameData>(setup->setupText);
	CLogCapture log;
	// The constructor itself throws, so no server object comes into being and its destructor
	// doesn't run.
	EXPECT_THROW(CGameServer(clientSetup, gameData, setup), network_error);
}

TEST(GameServerState, DestructionSaysGoodbyeToEveryClient)
{
	CServerWorld world;
	world.Start(TwoPasswordPlayers);
	const auto [conn, num] = world.Join("Bob", "bobpw");
	ASSERT_EQ(num, 1);
	conn->Take();
	// Destroys the server while the test still holds the connection, so the farewell can be read
	// from its outbox. No round can run any more, which means the message has to be sent by the
	// destructor itself.
	world.server.reset();
	const auto quits = servertest::WithId(conn->outbox, NETMSG_QUIT);
	ASSERT_EQ(quits.size(), 1u);
	EXPECT_STREQ(reinterpret_cast<const char*>(quits[0]->data + 3), "Server shutdown");
}
