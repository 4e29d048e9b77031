/*
 * Exercises the two in-process connections: a pair of CLocalConnection objects, where what one
 * sends lands in the other's queue, and CLoopbackConnection, which queues its messages for itself.
 * Pairing rests on two slots shared by the whole process, so the tests hold connections as locals
 * and both slots are free again when the next test starts. A ping raises numPings at the receiving
 * end and lowers it when it leaves the queue, while dataRecv does not grow until GetData takes a
 * message.
 */
#include "Net/Transport/LocalConnection.h"
#include "Net/Protocol/BaseNetProtocol.h"
#include "Net/Transport/LoopbackConnection.h"
#include "Net/Transport/NetExceptions.h"
#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

using netcode::CLocalConnection;

namespace {
// Builds a message from literal bytes instead of through CBaseNetProtocol, so a test can give it
// an unknown id or a size field that does not match.
std::shared_ptr<const netcode::RawPacket> Raw(const std::vector<uint8_t>& bytes)
{
	return std::make_shared<netcode::RawPacket>(bytes.data(), uint32_t(bytes.size()));
}
} // namespace

TEST(LocalConnection, DeliversValidMessagesAndLogsInvalidOnes)
{
	CLocalConnection client;
	CLocalConnection server;
	ASSERT_NE(client.GetInstance(), server.GetInstance());

	CLogCapture capture;
	// The size field claims 10 bytes but 4 are there, so this is refused; LEN in the log is the
	// bytes handed over, not the claim.
	client.SendData(Raw({NETMSG_PLAYERNAME, 10, 0, 'a'}));
	client.SendData(Raw({255, 1, 2}));
	// The little-endian size field says 4 and the message has 5 bytes, which is enough; all 5
	// count in dataSent.
	client.SendData(Raw({NETMSG_QUIT, 4, 0, 0, 99}));
	EXPECT_EQ(capture.Texts(),
	          (std::vector<std::string>{"Error: [LocalConn::SendData] discarding invalid packet: ID 6, LEN 4",
	                                    "Error: [LocalConn::SendData] discarding invalid packet: ID 255, LEN 3"}));
	EXPECT_EQ(client.dataSent, 5u) << "only accepted messages count";

	ASSERT_EQ(server.GetPacketQueueSize(), 1u);
	EXPECT_EQ(server.GetData()->length, 5u) << "a message longer than its size field is delivered whole";
	EXPECT_EQ(server.dataRecv, 5u);
	EXPECT_EQ(server.GetData(), nullptr);
}

TEST(LocalConnection, MessagesSentBeforeThePeerExistsAreDropped)
{
	std::optional<CLocalConnection> client(std::in_place);
	std::shared_ptr<const netcode::RawPacket> early = CBaseNetProtocol::Get().SendKeyFrame(1);
	const std::weak_ptr<const netcode::RawPacket> earlyHeld = early;
	// Moving hands over the only strong reference, so the weak pointer tells whether the
	// connection kept the message.
	client->SendData(std::move(early));
	EXPECT_TRUE(earlyHeld.expired()) << "nothing keeps a message that has no peer to reach";
	CLocalConnection server;
	EXPECT_FALSE(server.HasIncomingData());

	// The peer is looked up when sending, so a client made first still reaches a server made
	// later.
	client->SendData(CBaseNetProtocol::Get().SendKeyFrame(2));
	EXPECT_TRUE(server.HasIncomingData());
}

TEST(LocalConnection, PeekDeleteAndPingCounts)
{
	CLocalConnection client;
	CLocalConnection server;
	auto& proto = CBaseNetProtocol::Get();
	const auto first = proto.SendKeyFrame(1);
	server.SendData(first);
	server.SendData(proto.SendPing(0, 1, 2.0f));
	server.SendData(proto.SendPing(0, 2, 3.0f));
	EXPECT_EQ(client.numPings, 2u);

	EXPECT_EQ(client.Peek(0), first);
	EXPECT_EQ(client.Peek(3), nullptr);
	// The queue is keyframe, ping, ping: deleting place 1 takes the first ping, then place 0 the
	// keyframe, and place 5 is past the end and changes nothing.
	client.DeleteBufferPacketAt(1);
	EXPECT_EQ(client.numPings, 1u);
	client.DeleteBufferPacketAt(0);
	EXPECT_EQ(client.numPings, 1u) << "deleting another message leaves the count";
	client.DeleteBufferPacketAt(5);
	EXPECT_EQ(client.GetPacketQueueSize(), 1u);
	EXPECT_NE(client.GetData(), nullptr);
	EXPECT_EQ(client.numPings, 0u);
}

// The scan shows the waiting messages in place from the place asked for and stops where
// the visitor says, for both queue kinds (and the fallback over Peek).
TEST(LocalConnection, ScanIncomingWalksFromAPlaceUntilTheVisitorStops)
{
	CLocalConnection client;
	CLocalConnection server;
	netcode::CLoopbackConnection loop;
	auto& proto = CBaseNetProtocol::Get();
	for (int i = 1; i <= 5; ++i) {
		server.SendData(proto.SendKeyFrame(i));
		loop.SendData(proto.SendKeyFrame(i));
	}
	const auto frameOf = [](const netcode::RawPacket& p) { return int(p.data[1]); };
	for (netcode::CConnection* c : {static_cast<netcode::CConnection*>(&client), static_cast<netcode::CConnection*>(&loop)}) {
		std::vector<int> seen;
		const auto allButThree = [&](const netcode::RawPacket& p) {
			seen.push_back(frameOf(p));
			return frameOf(p) != 3;
		};
		// The result is the place of the refused message: frame 3 waits at place 2, and the
		// visitor has already seen it.
		EXPECT_EQ(c->ScanIncoming(0, allButThree), 2u) << "stops at the message the visitor refused";
		EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
		seen.clear();
		EXPECT_EQ(c->ScanIncoming(3, allButThree), 5u) << "ran through: the number waiting";
		EXPECT_EQ(seen, (std::vector<int>{4, 5}));
		EXPECT_EQ(c->ScanIncoming(9, allButThree), 9u) << "a place past the end";
		EXPECT_EQ(c->GetPacketQueueSize(), 5u) << "nothing is taken";
		// The qualified name bypasses the virtual override and runs the base version; from place 1
		// it shows frames 2 and 3 and stops at place 2.
		EXPECT_EQ(c->CConnection::ScanIncoming(1, allButThree), 2u) << "the fallback over Peek agrees";
	}
}

TEST(LocalConnection, CloseWithFlushEmptiesTheIncomingQueue)
{
	CLocalConnection client;
	CLocalConnection server;
	server.SendData(CBaseNetProtocol::Get().SendNewFrame());
	client.Close(false);
	EXPECT_TRUE(client.HasIncomingData());
	client.Close(true);
	EXPECT_FALSE(client.HasIncomingData());
	// The flushed message was queued but never taken with GetData, so it does not count as
	// received.
	EXPECT_EQ(client.Statistics(), "[LocalConnection::Statistics]\n\t0 bytes sent  \n\t0 bytes recv'd\n");
}

TEST(LocalConnection, AThirdInstanceIsRefusedAndFreedSlotsAreReused)
{
	std::optional<CLocalConnection> a(std::in_place);
	CLocalConnection b;
	try {
		CLocalConnection third;
		ADD_FAILURE() << "no exception";
	} catch (const netcode::network_error& e) {
		EXPECT_STREQ(e.what(), "Opening a third local connection is not allowed");
	}

	// The free slot is taken, not the live count (which would collide with b).
	const unsigned freed = a->GetInstance();
	a.reset();
	CLocalConnection c;
	EXPECT_EQ(c.GetInstance(), freed);
	c.SendData(CBaseNetProtocol::Get().SendNewFrame());
	EXPECT_TRUE(b.HasIncomingData());
}

TEST(LoopbackConnection, ReturnsWhatItSentInOrder)
{
	netcode::CLoopbackConnection loop;
	auto& proto = CBaseNetProtocol::Get();
	loop.SendData(proto.SendKeyFrame(1));
	loop.SendData(proto.SendPing(0, 1, 0.0f));
	EXPECT_EQ(loop.numPings, 1u);
	EXPECT_EQ(loop.GetData()->data[0], NETMSG_KEYFRAME);
	EXPECT_EQ(loop.GetData()->data[0], NETMSG_PING);
	EXPECT_EQ(loop.numPings, 0u);
	EXPECT_EQ(loop.GetData(), nullptr);
}

// Messages handed over together reach the peer exactly as the same messages sent one by
// one: the same queue, the same ping count, the same bytes counted, invalid ones dropped.
TEST(LocalConnection, MessagesHandedOverTogetherArriveAsIfSentOneByOne)
{
	auto& proto = CBaseNetProtocol::Get();
	const std::vector<std::shared_ptr<const netcode::RawPacket>> valid = {
	    proto.SendKeyFrame(1), proto.SendPing(0, 1, 2.0f), proto.SendPlayerInfo(3, 0.5f, 20)};
	std::vector<std::shared_ptr<const netcode::RawPacket>> withInvalid = valid;
	// The bad message goes second, so a batch that stopped at it would lose the ping and the
	// player info.
	withInvalid.insert(withInvalid.begin() + 1, Raw({255, 1, 2}));

	const std::vector<std::shared_ptr<const netcode::RawPacket>>* batches[] = {&valid, &withInvalid};
	for (const auto* batch : batches) {
		std::vector<std::vector<uint8_t>> received[2];
		uint32_t pings[2] = {};
		uint32_t sent[2] = {};
		for (const bool together : {false, true}) {
			// A new pair per pass starts the counters at zero; the old pair must be gone first, as
			// a third instance would throw.
			CLocalConnection client;
			CLocalConnection server;
			CLogCapture capture;
			if (together)
				client.SendPackets(*batch);
			else {
				for (const auto& p : *batch)
					client.SendData(p);
			}
			// Read before the loop below, since taking the ping brings the count back to 0.
			pings[together] = server.numPings;
			sent[together] = client.dataSent;
			while (const auto p = server.GetData())
				received[together].emplace_back(p->data, p->data + p->length);
		}
		EXPECT_EQ(received[1], received[0]);
		EXPECT_EQ(received[1].size(), valid.size());
		EXPECT_EQ(pings[1], pings[0]);
		EXPECT_EQ(pings[1], 1u);
		EXPECT_EQ(sent[1], sent[0]);
	}

	netcode::CLoopbackConnection loop;
	// One message already waits, so the batch must append: 1 + 3 = 4, with this keyframe still in
	// front.
	loop.SendData(proto.SendKeyFrame(0));
	loop.SendPackets(valid);
	EXPECT_EQ(loop.numPings, 1u);
	EXPECT_EQ(loop.GetPacketQueueSize(), 4u);
	EXPECT_EQ(loop.GetData()->data[0], NETMSG_KEYFRAME);
	for (const auto& p : valid)
		EXPECT_EQ(loop.GetData(), p) << "the same shared messages, in order";
}
