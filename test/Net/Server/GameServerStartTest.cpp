/*
 * Checks when the server starts the game and where it places the teams. Most tests bring players
 * in through Loaded, or through a plain Join for someone still loading, then advance the clock in
 * rounds and watch for start signals and start positions. A countdown shows up as one signal
 * carrying its length in milliseconds, followed by a signal of 0 at the actual start. Reading a
 * connection empties it, so each check sees only what came since the last one.
 */
#include "ServerTestSupport.h"

#include <gtest/gtest.h>

using servertest::CScriptedConnection;
using servertest::FieldAt;
using servertest::PacketPtr;
using servertest::WithId;

namespace {
std::vector<uint32_t> StartSignals(const std::vector<PacketPtr>& packets)
{
	std::vector<uint32_t> signals;
	for (const PacketPtr& p : WithId(packets, NETMSG_STARTPLAYING))
		signals.push_back(FieldAt<uint32_t>(p, 1));
	return signals;
}

struct SStartPos {
	int player;
	int team;
	// The tests expect 1 for a ready player and for a team without players, 2 for one not ready
	// when the host forced the start, and 3 for one not ready in an unforced start.
	int ready;
	bool operator==(const SStartPos&) const = default;
};

std::vector<SStartPos> StartPositions(const std::vector<PacketPtr>& packets)
{
	std::vector<SStartPos> positions;
	for (const PacketPtr& p : WithId(packets, NETMSG_STARTPOS))
		positions.push_back({p->data[1], p->data[2], p->data[3]});
	return positions;
}

/// Joins and finishes loading.
std::shared_ptr<CScriptedConnection> Loaded(servertest::CServerWorld& world, const std::string& name, bool host = false)
{
	auto conn = std::make_shared<CScriptedConnection>();
	// Binds directly so that the host flag can be set. The name message pushed below is what ends
	// loading, and it takes effect only once a round has run.
	const int num = world.server->BindConnection(conn, name, "", servertest::Version, servertest::Platform, host, false, 0);
	EXPECT_GE(num, 0);
	conn->Push(CBaseNetProtocol::Get().SendPlayerName(static_cast<uint8_t>(num), name));
	return conn;
}
} // namespace

TEST(GameServerStart, ACountdownOnceReadyThatNothingWithdraws)
{
	servertest::CServerWorld world;
	CGameServer& server = world.Start(servertest::Script({{"Ann"}, {"Bob", 1}, {"Sam", 0, true}}, {0, 1},
	                                                      "StartPosType=2;GameStartDelay=4;"));
	auto ann = Loaded(world, "Ann");
	auto bob = Loaded(world, "Bob");
	Loaded(world, "Sam");
	world.Rounds(10);
	EXPECT_TRUE(StartSignals(ann->Take()).empty()) << "nobody has chosen a start position yet";

	CBaseNetProtocol& proto = CBaseNetProtocol::Get();
	ann->Push(proto.SendStartPos(0, 0, 1, 10.0f, 0.0f, 10.0f));
	bob->Push(proto.SendStartPos(1, 1, 1, 90.0f, 0.0f, 90.0f));
	world.Rounds(1);
	EXPECT_EQ(StartSignals(ann->Take()), std::vector<uint32_t>{4000});

	// Bob takes his readiness back during the countdown. The clock then stops 10 ms short of the
	// 4000, and the next 20 ms carry it past the end; his withdrawal shows only in the 3 of his
	// start position.
	bob->Push(proto.SendStartPos(1, 1, 0, 90.0f, 0.0f, 90.0f));
	world.Rounds(1, 3990);
	EXPECT_FALSE(server.HasGameStarted());
	ann->Take();
	world.Rounds(1, 20);
	EXPECT_TRUE(server.HasGameStarted()) << "the countdown, once announced, runs out";
	const std::vector<PacketPtr> start = ann->Take();
	EXPECT_EQ(StartSignals(start), std::vector<uint32_t>{0});
	EXPECT_EQ(StartPositions(start), (std::vector<SStartPos>{{0, 0, 1}, {1, 1, 3}}));
}

TEST(GameServerStart, ASlotNobodyTakesHoldsTheStartBackHalfAMinute)
{
	servertest::CServerWorld world;
	CGameServer& server = world.Start(servertest::Script({{"Ann"}, {"Bob", 1}}, {0, 1}, "GameStartDelay=0;"));
	auto ann = Loaded(world, "Ann");
	// Bob never joins. At 29000 ms the server still waits for him; 1001 ms more make 30001, just
	// past the half minute.
	world.Rounds(1, 29000);
	EXPECT_FALSE(server.HasGameStarted());
	world.Rounds(1, 1001);
	EXPECT_TRUE(server.HasGameStarted());
	EXPECT_EQ(StartPositions(ann->Take()), (std::vector<SStartPos>{{0, 0, 1}, {1, 1, 3}}))
	    << "the absent player's team is placed as not ready";

	servertest::CServerWorld alone;
	CGameServer& lonely = alone.Start(servertest::Script({{"Ann"}}, {0}, "GameStartDelay=0;"));
	// Twice the usual wait changes nothing while no player has joined at all; only the forced
	// check below starts this game.
	alone.Rounds(1, 60000);
	EXPECT_FALSE(lonely.HasGameStarted()) << "with nobody judged nobody is ready";
	lonely.CheckForGameStart(true);
	EXPECT_TRUE(lonely.HasGameStarted());
}

TEST(GameServerStart, AForcedStartPlacesEveryTeam)
{
	servertest::CServerWorld world;
	CGameServer& server = world.Start(servertest::Script({{"Ann"}, {"Bob", 1}}, {0, 1, 1}, "StartPosType=2;"));
	auto ann = Loaded(world, "Ann", true);
	Loaded(world, "Bob");
	ann->Push(CBaseNetProtocol::Get().SendStartPos(0, 0, 1, 10.0f, 0.0f, 10.0f));
	world.Rounds(1);
	ann->Take();

	ann->Push(CBaseNetProtocol::Get().SendStartPlaying(0));
	world.Rounds(1);
	// The script sets no GameStartDelay here, so 4000 is the default countdown.
	EXPECT_EQ(StartSignals(ann->Take()), std::vector<uint32_t>{4000}) << "the host forced the countdown";
	world.Rounds(1, 4001);
	ASSERT_TRUE(server.HasGameStarted());
	const std::vector<PacketPtr> start = ann->Take();
	EXPECT_EQ(StartPositions(start), (std::vector<SStartPos>{{0, 0, 1}, {1, 1, 2}, {255, 2, 1}}))
	    << "Bob was not ready when it was forced; team 2 has nobody";
	// Ann's chosen x coordinate survives the forced start. It follows the id, player, team and
	// ready bytes, hence offset 4.
	EXPECT_EQ(FieldAt<float>(WithId(start, NETMSG_STARTPOS)[0], 4), 10.0f);
}

TEST(GameServerStart, StrangersStillLoadingDoNotHoldTheStartBack)
{
	servertest::CServerWorld world;
	CGameServer& server = world.Start(servertest::Script({{"Ann"}, {"Bob", 1}}, {0, 1}, "GameStartDelay=0;"));
	// Join alone sends no player name, so Zed stays in the loading state. Sam is left the same way
	// below, but is listed in the script, and that alone makes the server wait.
	const auto [stranger, strangerNum] = world.Join("Zed");
	ASSERT_GE(strangerNum, 0);
	Loaded(world, "Ann");
	Loaded(world, "Bob");
	world.Rounds(2);
	EXPECT_TRUE(server.HasGameStarted()) << "the stranger joins the running game once it has loaded";

	servertest::CServerWorld listedWorld;
	CGameServer& listed =
	    listedWorld.Start(servertest::Script({{"Ann"}, {"Bob", 1}, {"Sam", 0, true}}, {0, 1}, "GameStartDelay=0;"));
	listedWorld.Join("Sam");
	Loaded(listedWorld, "Ann");
	Loaded(listedWorld, "Bob");
	listedWorld.Rounds(2);
	EXPECT_FALSE(listed.HasGameStarted()) << "a listed spectator still loading is waited for";
}

TEST(GameServerStart, WhenNobodyMayJoinLaterNobodyIsLetIn)
{
	struct Case {
		bool allowSpectatorJoin;
		bool answeredAfterStart;
	};
	for (const Case& c : {Case{false, false}, Case{true, true}}) {
		SCOPED_TRACE(c.allowSpectatorJoin);
		servertest::CServerWorld world;
		world.Set("AllowSpectatorJoin", c.allowSpectatorJoin);
		CGameServer& server = world.Start(servertest::Script({{"Ann"}}, {0}, "GameStartDelay=0;"));
		Loaded(world, "Ann");
		world.Rounds(1);
		ASSERT_TRUE(server.HasGameStarted());

		auto late = world.Client("10.0.0.4", 4000);
		late->Attempt("Zed", "");
		world.Rounds(20);
		// With joining disallowed the attempt gets no reply whatsoever, not even a refusal, so an
		// empty receive queue is the expected result.
		EXPECT_EQ(!late->Receive().empty(), c.answeredAfterStart);
	}
}
