/*
 * Feeds a server with messages from scripted connections and checks which of them it relays,
 * delays, drops or refuses. Bob usually sends, a round lets the server read, and what reaches
 * Ann's outbox shows the result, while Bob's own outbox holds the warnings meant for him. The
 * fixture joins both and empties their outboxes first, so each test sees just what it caused.
 * Bandwidth limits live in the global configuration and can be changed between rounds, which is
 * how a test holds messages back and later lets them go.
 */
#include "ServerTestSupport.h"

#include <gtest/gtest.h>

using servertest::CScriptedConnection;
using servertest::Contains;
using servertest::PacketPtr;
using servertest::SystemTexts;
using servertest::WithId;

namespace {
/// A relayed message of exactly 300 bytes whose first data byte tells it apart.
PacketPtr Bulk(uint8_t player, uint8_t tag)
{
	// 293 data bytes and the 7 bytes in front of them make the 300. The tag is therefore at index
	// 7, where BulkTags reads it.
	std::vector<uint8_t> data(293, tag);
	return CBaseNetProtocol::Get().SendLuaMsg(player, 100, 0, data);
}

std::vector<int> BulkTags(const std::vector<PacketPtr>& packets)
{
	std::vector<int> tags;
	for (const PacketPtr& p : WithId(packets, NETMSG_LUAMSG))
		tags.push_back(p->data[7]);
	return tags;
}

/// Ann and Bob on scripted connections; Ann hosts an AI on team 2. Bob sends, Ann watches.
class GameServerRead : public testing::Test {
protected:
	void SetUp() override
	{
		// The join order gives Ann number 0 and Bob number 1, which the tests use directly. Team 2
		// belongs to the AI hosted by Ann, so Bob has no right to order it about.
		server = &world.Start("[GAME]{MapName=Flat;[PLAYER0]{Name=Ann;Team=0;}[PLAYER1]{Name=Bob;Team=1;}"
		                      "[AI0]{Name=Bot;ShortName=B;Team=2;Host=0;}[TEAM0]{TeamLeader=0;AllyTeam=0;}"
		                      "[TEAM1]{TeamLeader=1;AllyTeam=1;}[TEAM2]{TeamLeader=0;AllyTeam=0;}[ALLYTEAM0]{}"
		                      "[ALLYTEAM1]{}}");
		ann = world.Join("Ann").first;
		bob = world.Join("Bob").first;
		ann->Take();
		bob->Take();
	}

	// A peak of 0 turns the bandwidth limit off, a sustained rate of 0 means that used bandwidth
	// is not given back, and a waiting limit of 0 lets the queue grow in these tests.
	void Limits(int peak, int sustained, int waiting)
	{
		globalConfig.linkIncomingPeakBandwidth = peak;
		globalConfig.linkIncomingSustainedBandwidth = sustained;
		globalConfig.linkIncomingMaxWaitingPackets = waiting;
	}
	size_t Waiting(int player) const
	{
		// Counts what the server has not yet taken from the player's link. A player without a link
		// under PlayerSource makes at() throw.
		return server->GetParticipants()[player].linkData.at(GameParticipant::PlayerSource).link->GetPacketQueueSize();
	}

	servertest::CServerWorld world;
	CGameServer* server = nullptr;
	std::shared_ptr<CScriptedConnection> ann;
	std::shared_ptr<CScriptedConnection> bob;
};
} // namespace

TEST_F(GameServerRead, WithoutLimitsEverythingIsProcessedInOrder)
{
	for (uint8_t tag = 1; tag <= 10; ++tag)
		bob->Push(Bulk(1, tag));
	world.Rounds(1);
	EXPECT_EQ(BulkTags(ann->Take()), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
	EXPECT_EQ(Waiting(1), 0u);
}

TEST_F(GameServerRead, ABurstPastThePeakWaitsForTheRefill)
{
	// The charge is compared before a message is read: after three messages it is 900, still under
	// the peak, so the fourth passes and brings it to 1200. The other six stay in the link's
	// queue.
	Limits(1000, 0, 0);
	for (uint8_t tag = 1; tag <= 10; ++tag)
		bob->Push(Bulk(1, tag));
	world.Rounds(1);
	EXPECT_EQ(BulkTags(ann->Take()), (std::vector<int>{1, 2, 3, 4})) << "1200 bytes charged pass the peak of 1000";
	EXPECT_EQ(Waiting(1), 6u);
	EXPECT_EQ(SystemTexts(bob->Take()),
	          std::vector<std::string>{"Warning: Bandwidth limit was reached for Bob [packets delayed, 4 sent]"});
	EXPECT_TRUE(SystemTexts(ann->outbox).empty()) << "the warning is the sender's alone";

	world.Rounds(10, 100);
	EXPECT_TRUE(BulkTags(ann->Take()).empty()) << "without a refill nothing more passes";
	EXPECT_TRUE(bob->Take().empty()) << "and the warning is not repeated";

	// 1000 bytes a second: one more message whenever 300 bytes have drained.
	Limits(1000, 1000, 0);
	// Five rounds of 100 ms give back 500 bytes, enough for two more messages. The 30 rounds after
	// that give back up to 3000, more than the 1200 the last four cost.
	world.Rounds(5, 100);
	EXPECT_EQ(BulkTags(ann->Take()), (std::vector<int>{5, 6}));
	world.Rounds(30, 100);
	EXPECT_EQ(BulkTags(ann->Take()), (std::vector<int>{7, 8, 9, 10}));
	EXPECT_TRUE(SystemTexts(bob->Take()).empty());
}

TEST_F(GameServerRead, FrameEchoesPassDelayedMessagesOnce)
{
	Limits(1000, 0, 0);
	// The server has to be at a later frame than the echoes name, so that 100 and 150 are frames a
	// client can confirm.
	server->PostLoad(200);
	const auto [zed, zedNum] = world.Join("Zed");
	ASSERT_EQ(zedNum, 2);
	for (uint8_t tag = 1; tag <= 6; ++tag)
		zed->Push(Bulk(2, tag));
	zed->Push(CBaseNetProtocol::Get().SendKeyFrame(100));
	// Placed between the two echoes to show that the search goes on past a waiting message. Tags
	// 5, 6 and 7 remain, which are the three counted below.
	zed->Push(Bulk(2, 7));
	zed->Push(CBaseNetProtocol::Get().SendSyncResponse(2, 150, 1));
	world.Rounds(1);
	EXPECT_EQ(BulkTags(ann->Take()), (std::vector<int>{1, 2, 3, 4}));
	EXPECT_EQ(server->GetParticipants()[2].lastConfirmedFrame, 150) << "both echoes went past the waiting messages";
	EXPECT_EQ(Waiting(2), 3u) << "and left the queue";
}

TEST_F(GameServerRead, TooManyWaitingMessagesLoseTheOldest)
{
	Limits(1000, 0, 10);
	for (uint8_t tag = 1; tag <= 5; ++tag)
		bob->Push(Bulk(1, tag));
	world.Rounds(1);
	ASSERT_EQ(BulkTags(ann->Take()).size(), 4u);
	bob->Take();

	// Tag 5 already waits, so these 14 make 15. With room for 10 the oldest five go, tags 5 to 9,
	// and 10 to 19 stay.
	for (uint8_t tag = 6; tag <= 19; ++tag)
		bob->Push(Bulk(1, tag));
	world.Rounds(1);
	EXPECT_EQ(Waiting(1), 10u);
	EXPECT_EQ(SystemTexts(bob->Take()),
	          std::vector<std::string>{"Warning: Waiting packet limit was reached for Bob [5 packets dropped, 9 sent]"});
	EXPECT_TRUE(BulkTags(ann->Take()).empty());

	// Lifting the peak releases the queue in one round, which shows what was kept and that its
	// order held.
	Limits(0, 0, 10);
	world.Rounds(1);
	EXPECT_EQ(BulkTags(ann->Take()), (std::vector<int>{10, 11, 12, 13, 14, 15, 16, 17, 18, 19})) << "5 to 9 are gone";
}

TEST_F(GameServerRead, AIOrdersAreCheckedBeforeTheyWait)
{
	CBaseNetProtocol& proto = CBaseNetProtocol::Get();
	// The size field says 5 and the packet has 5 bytes, so the message is whole, but it ends
	// before the order's own fields; unpacking it is what fails.
	const std::vector<uint8_t> shortOrder = {NETMSG_AICOMMAND, 5, 0, 1, 0};
	bob->Push(std::make_shared<netcode::RawPacket>(shortOrder.data(), 5));
	bob->Push(proto.SendAICommand(1, 0, 2, 5, 10, -1, 0, 0, 0, nullptr));
	bob->Push(proto.SendAICommand(1, 255, 2, 5, 10, -1, 0, 0, 0, nullptr));
	// 255 names no team: clients would take it for "any team" the sender controls.
	bob->Push(proto.SendAICommand(1, 255, 255, 5, 10, -1, 0, 0, 0, nullptr));
	bob->Push(proto.SendAICommand(1, 255, 255, 5, 10, 7, 0, 0, 0, nullptr));
	bob->Push(proto.SendAIShare(1, 255, 255, 1, 5.0f, 5.0f, {}));
	// The one order of Bob's that is allowed: it names no AI and goes to his own team.
	bob->Push(proto.SendAICommand(1, 255, 1, 6, 10, -1, 0, 0, 0, nullptr));
	ann->Push(proto.SendAICommand(0, 0, 2, 5, 10, -1, 0, 0, 0, nullptr));
	world.Rounds(1);

	const std::vector<PacketPtr> seen = ann->Take();
	EXPECT_EQ(SystemTexts(seen), (std::vector<std::string>{
	                                 "Player Bob sent invalid AICommand: Unpack failure (type)",
	                                 "Player Bob sent invalid SkirmishAI ID 0 in AICOMMAND",
	                                 "Player Bob sent AICOMMAND to SkirmishAI team 2, but they don't host it",
	                                 "Player Bob sent invalid team ID 255 for player 1 team 1",
	                                 "Player Bob sent invalid team ID 255 for player 1 team 1",
	                                 "Player Bob sent invalid team ID 255 for player 1 team 1",
	                             }));
	const auto orders = WithId(seen, NETMSG_AICOMMAND);
	ASSERT_EQ(orders.size(), 2u) << "the AI's host, and a player for its own team";
	// Byte 3 is the sending player and byte 5 the team, so the first order is Ann's for the AI's
	// team and the second Bob's for his own.
	EXPECT_EQ(orders[0]->data[3], 0);
	EXPECT_EQ(orders[0]->data[5], 2);
	EXPECT_EQ(orders[1]->data[3], 1);
	EXPECT_EQ(orders[1]->data[5], 1);
	EXPECT_TRUE(WithId(seen, NETMSG_AICOMMAND_ID).empty());
	EXPECT_TRUE(WithId(seen, NETMSG_AISHARE).empty());
}

TEST_F(GameServerRead, ASilentClientTimesOutWithTheLimitOfItsPhase)
{
	bob->timedOut = true;
	world.Rounds(1);
	EXPECT_EQ(bob->lastTimeoutQuery, (std::pair<int, bool>{0, true})) << "before the start: the initial limit";
	EXPECT_TRUE(bob->closed);
	EXPECT_EQ(server->GetParticipants()[1].state, GameParticipant::STATE_DISCONNECTED);
	const std::vector<PacketPtr> seen = ann->Take();
	EXPECT_TRUE(Contains(SystemTexts(seen), "Player Bob left the game:  timeout"));
	const auto left = WithId(seen, NETMSG_PLAYERLEFT);
	ASSERT_EQ(left.size(), 1u);
	EXPECT_EQ(left[0]->data[1], 1);
	EXPECT_EQ(left[0]->data[2], 0);

	server->PostLoad(30);
	world.Rounds(1);
	EXPECT_EQ(ann->lastTimeoutQuery, (std::pair<int, bool>{0, true}))
	    << "after the start, while it is not in the game yet: still the first contact's limit";
	ann->Push(CBaseNetProtocol::Get().SendPlayerName(0, "Ann"));
	// The name has to be processed before a timeout query can use the limit for players in the
	// game, hence the second round.
	world.Rounds(2);
	EXPECT_EQ(ann->lastTimeoutQuery, (std::pair<int, bool>{0, false}));
}
