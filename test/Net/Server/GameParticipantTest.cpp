/*
 * Takes a GameParticipant through its life: Connected binds a link, Kill says goodbye and drops
 * it, and CheckForExpiredConnection ends a goodbye that was left to linger. Scripted connections
 * record what was sent and whether they were closed, and one test runs a real UDPConnection over
 * an in-memory network to see the goodbye arrive. Time moves only when a test advances the manual
 * clock, so limits can be hit to the millisecond. The last test covers the free functions that
 * look up the players and AIs of a team.
 */
#include "ServerTestSupport.h"

#include "Net/Server/GameParticipant.h"
#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>

using servertest::CScriptedConnection;

namespace {
// The text starts behind three header bytes and is read up to its closing zero, so only a quit
// message may be passed in.
std::string QuitReason(const servertest::PacketPtr& packet)
{
	return reinterpret_cast<const char*>(packet->data + 3);
}
} // namespace

TEST(GameParticipant, AGoodbyeWithFlushLingersOneSecondThenCloses)
{
	CBaseNetProtocol::Get();
	nettest::CManualClock clock;
	GameParticipant p(clock);
	auto conn = std::make_shared<CScriptedConnection>();
	p.Connected(conn, false);
	ASSERT_EQ(p.state, GameParticipant::STATE_CONNECTED);
	ASSERT_NE(p.linkData.at(GameParticipant::PlayerSource).link, nullptr);

	CLogCapture log;
	p.Kill("bye", true);
	EXPECT_EQ(p.state, GameParticipant::STATE_LEAVING);
	// Neither a second Kill nor ordinary data may follow the goodbye. The size check below would
	// see 2 or 3 packets instead of 1.
	p.Kill("again", true);
	p.SendData(CBaseNetProtocol::Get().SendNewFrame());
	const auto sent = conn->Take();
	ASSERT_EQ(sent.size(), 1u) << "one goodbye, and nothing while leaving";
	EXPECT_EQ(QuitReason(sent[0]), "bye");
	EXPECT_EQ(p.linkData.at(GameParticipant::PlayerSource).link, nullptr) << "its queue goes at once";
	EXPECT_FALSE(conn->closed) << "the goodbye must still get out";

	// 999 ms is still too early and the next one makes exactly 1000, so the limit itself counts as
	// expired.
	clock.AdvanceMs(999);
	p.CheckForExpiredConnection();
	EXPECT_EQ(p.state, GameParticipant::STATE_LEAVING);
	clock.AdvanceMs(1);
	p.CheckForExpiredConnection();
	EXPECT_EQ(p.state, GameParticipant::STATE_DISCONNECTED);
	EXPECT_TRUE(conn->closed);
	EXPECT_FALSE(p.HasLink());
	EXPECT_NE(log.AllText().find("CheckForExpiredConnection: client disconnected after delay"), std::string::npos);
}

TEST(GameParticipant, KillWithoutLingeringOrWithoutLink)
{
	CBaseNetProtocol::Get();
	nettest::CManualClock clock;

	GameParticipant never(clock);
	// Left over on purpose, to show that Kill clears the sync answers even where no connection was
	// ever bound.
	never.syncResponses[3] = 7;
	never.Kill("gone", false);
	EXPECT_EQ(never.state, GameParticipant::STATE_DISCONNECTED) << "a slot nobody used is simply over";
	EXPECT_TRUE(never.syncResponses.empty());

	GameParticipant bound(clock);
	auto conn = std::make_shared<CScriptedConnection>();
	bound.Connected(conn, false);
	bound.Kill("Terminating connection", false);
	EXPECT_EQ(bound.state, GameParticipant::STATE_DISCONNECTED);
	EXPECT_TRUE(conn->closed);
	ASSERT_EQ(conn->outbox.size(), 1u);
	EXPECT_EQ(QuitReason(conn->outbox[0]), "Terminating connection");
}

TEST(GameParticipant, AGoodbyeWithoutLingeringStillReachesTheClient)
{
	CBaseNetProtocol::Get();
	nettest::CManualClock clock;
	nettest::CMemoryNetwork network(clock, 3);
	const nettest::Endpoint serverEnd = nettest::MakeEndpoint("127.0.0.1", 8452);
	const nettest::Endpoint clientEnd = nettest::MakeEndpoint("10.0.0.2", 5000);
	const auto serverSocket = network.Bind(serverEnd);
	auto link = std::make_shared<netcode::UDPConnection>(serverSocket, clientEnd, clock);
	link->Unmute();
	netcode::UDPConnection client(network.Bind(clientEnd), serverEnd, clock, false);
	client.Unmute();

	GameParticipant p(clock);
	p.Connected(link, false);
	p.Kill("User timeout", false);
	EXPECT_FALSE(p.HasLink());
	// Nothing updates the server's end after Kill, and this test still holds the link, so its
	// destruction cannot have sent anything. The goodbye must have left within Kill itself.
	clock.AdvanceMs(10);
	client.Update();
	const servertest::PacketPtr quit = client.GetData();
	ASSERT_NE(quit, nullptr) << "a small last message is not kept back for company";
	EXPECT_EQ(QuitReason(quit), "User timeout");
}

TEST(GameParticipant, ANewConnectionClosesTheOldOneAndKeepsTheBudget)
{
	nettest::CManualClock clock;
	GameParticipant p(clock);
	auto first = std::make_shared<CScriptedConnection>();
	auto second = std::make_shared<CScriptedConnection>();
	p.Connected(first, false);
	// These two values part ways on a reconnect: the used bandwidth of 700 is kept, so
	// reconnecting refunds nothing, while the confirmed frame goes from 90 back to 0.
	p.linkData.at(GameParticipant::PlayerSource).bandwidthUsage = 700;
	p.lastConfirmedFrame = 90;
	p.Connected(second, true);
	EXPECT_TRUE(first->closed);
	EXPECT_EQ(p.link, second);
	EXPECT_TRUE(p.local);
	EXPECT_EQ(p.lastConfirmedFrame, 0);
	EXPECT_EQ(p.linkData.at(GameParticipant::PlayerSource).bandwidthUsage, 700);
}

TEST(GameParticipant, TeamQueriesCountPlayersAndListAIs)
{
	nettest::CManualClock clock;
	std::vector<GameParticipant> participants;
	for (const auto& [team, spectator] : {std::pair{3, false}, {3, true}, {3, false}, {1, false}}) {
		participants.emplace_back(clock);
		participants.back().team = team;
		participants.back().spectator = spectator;
	}
	EXPECT_EQ(countNumPlayersInTeam(participants, 3), 2) << "the spectator's team number does not count";
	EXPECT_EQ(countNumPlayersInTeam(participants, 0), 0);

	// The index is the AI's id, and the flag tells whether the slot is in use.
	std::vector<std::pair<bool, GameSkirmishAI>> ais(255);
	const auto add = [&](int id, int team, int host, bool inUse) {
		ais[id].first = inUse;
		ais[id].second.team = team;
		ais[id].second.hostPlayer = host;
	};
	// Added out of order to show that ids come back ascending: 4 and 9 for team 3. Slot 5 is not
	// in use and slot 6 belongs to team 1. Asking for host 2 as well leaves only 9.
	add(9, 3, 2, true);
	add(4, 3, 1, true);
	add(5, 3, 2, false);
	add(6, 1, 2, true);
	EXPECT_EQ(getSkirmishAIIds(ais, 3), (std::vector<uint8_t>{4, 9}));
	EXPECT_EQ(getSkirmishAIIds(ais, 3, 2), (std::vector<uint8_t>{9}));
	EXPECT_TRUE(getSkirmishAIIds(ais, 7).empty());
}
