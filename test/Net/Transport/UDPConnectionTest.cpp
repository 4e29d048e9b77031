/*
 * Drives a UDPConnection through an in-memory socket and a hand-moved clock, so resends, timeouts
 * and reconnections run without real waiting. Outgoing messages go through SendData and Flush, are
 * cut into numbered chunks, and are parsed back from the socket. Incoming datagrams are either fed
 * straight to ProcessRawPacket or injected into the socket and fetched by Update. What a peer
 * reports in ack and nak decides which chunks are sent again, and chunks that arrive are turned
 * back into messages in number order.
 */
#include "MemoryNetwork.h"

#include "Net/Transport/UDPConnection.h"
#include "Net/Protocol/BaseNetProtocol.h"
#include "Net/Transport/LocalConnection.h"
#include "Net/Transport/NetExceptions.h"
#include "System/Config/GlobalConfig.h"
#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

using netcode::Packet;
using netcode::UDPConnection;
using nettest::CManualClock;
using nettest::CMemorySocket;
using nettest::MakeEndpoint;

namespace {
using nettest::ChunkList;

// One sent datagram after parsing. A negative nak is the length of a run of missing chunks right
// after ack; a positive one is the number of offsets, which count from ack + 1.
struct SSent {
	int32_t ack = 0;
	int8_t nak = 0;
	std::vector<uint8_t> offsets;
	ChunkList chunks;
};

std::vector<uint8_t> Datagram(int32_t ack, int8_t nak, std::vector<uint8_t> offsets, const ChunkList& chunks,
                              bool goodChecksum = true)
{
	return nettest::MakeDatagram(ack, nak, std::move(offsets), chunks, goodChecksum);
}

std::vector<uint8_t> PacketBytes(const CBaseNetProtocol::PacketType& p)
{
	return {p->data, p->data + p->length};
}

/// A valid message of exactly `size` bytes (at least 7).
CBaseNetProtocol::PacketType Message(size_t size, uint8_t fill = 0x5a)
{
	// The message has seven bytes besides the fill. The subtraction is unsigned, so a smaller size
	// would wrap to a huge vector length.
	return CBaseNetProtocol::Get().SendLuaMsg(1, 100, 0, std::vector<uint8_t>(size - 7, fill));
}

// The configuration is global and some tests change it, so it is saved before and put back after
// each test. Connections made here share one socket, so a test that makes several has to drain it
// between them.
class UDPConnectionTest : public testing::Test {
protected:
	void SetUp() override
	{
		savedConfig = globalConfig;
		CBaseNetProtocol::Get();
	}
	void TearDown() override { globalConfig = savedConfig; }

	/// A connection with a socket of its own to `peer`.
	std::unique_ptr<UDPConnection> Make(bool unmuted = true)
	{
		// The last argument says whether the socket is shared with other connections; here it is
		// not.
		auto conn = std::make_unique<UDPConnection>(socket, peer, clock, false);
		if (unmuted)
			conn->Unmute();
		return conn;
	}

	/// A connection with its chunk 0 in flight: until the peer acknowledges it, the
	/// peer's datagrams may say that it has received nothing (ack -1).
	std::unique_ptr<UDPConnection> MakeReceiver()
	{
		auto conn = Make();
		// Without this chunk in flight, a second datagram with ack -1 would be discarded as a
		// superfluous reconnection attempt.
		conn->SendData(Message(8));
		conn->Flush(true);
		socket->TakeSent();
		return conn;
	}

	void Feed(UDPConnection& conn, const std::vector<uint8_t>& wire)
	{
		// Goes past the socket, and so past the check of the sender's address.
		const Packet packet(wire.data(), wire.size());
		conn.ProcessRawPacket(packet);
	}

	// Empties the socket and, on the way, checks that each datagram went to the peer with a
	// correct checksum. After a reconnection to another address the first check would fail.
	std::vector<SSent> TakeSent()
	{
		std::vector<SSent> all;
		for (const nettest::SDatagram& d : socket->TakeSent()) {
			EXPECT_EQ(d.peer, peer);
			const Packet packet(d.bytes.data(), d.bytes.size());
			EXPECT_EQ(packet.checksum, packet.GetChecksum());
			SSent s{packet.ackNumber, packet.nakCode, packet.nakOffsets, {}};
			for (const auto& c : packet.chunks)
				s.chunks.emplace_back(c.number, std::vector<uint8_t>(c.data, c.data + c.size));
			all.push_back(std::move(s));
		}
		return all;
	}

	/// Every chunk sent, in order.
	ChunkList TakeSentChunks()
	{
		ChunkList chunks;
		for (const SSent& s : TakeSent())
			chunks.insert(chunks.end(), s.chunks.begin(), s.chunks.end());
		return chunks;
	}

	std::vector<std::vector<uint8_t>> TakeMessages(UDPConnection& conn)
	{
		std::vector<std::vector<uint8_t>> messages;
		// GetData removes what it returns and gives null once the queue is empty.
		while (const auto m = conn.GetData())
			messages.push_back(PacketBytes(m));
		return messages;
	}

	GlobalConfig savedConfig;
	CManualClock clock;
	const nettest::Endpoint local = MakeEndpoint("10.0.0.1", 5000);
	const nettest::Endpoint peer = MakeEndpoint("10.0.0.2", 8452);
	// Uses local, which therefore has to be declared before it.
	std::shared_ptr<CMemorySocket> socket = std::make_shared<CMemorySocket>(nullptr, local);
};

bool Contains(const std::string& text, const std::string& part)
{
	return text.find(part) != std::string::npos;
}
} // namespace

TEST_F(UDPConnectionTest, MessagesAreCutInto254ByteChunksAndReassembledWhole)
{
	struct Case {
		size_t size;
		std::vector<size_t> chunkSizes;
	};
	// 254 bytes still fit one chunk, one more byte opens a second, and 1000 is three times 254
	// plus 238.
	const Case cases[] = {{254, {254}}, {255, {254, 1}}, {1000, {254, 254, 254, 238}}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.size);
		auto sender = Make();
		const auto message = Message(c.size);
		sender->SendData(message);
		sender->Flush(true);
		const ChunkList chunks = TakeSentChunks();
		ASSERT_EQ(chunks.size(), c.chunkSizes.size());

		auto receiver = MakeReceiver();
		for (size_t i = 0; i < chunks.size(); ++i) {
			EXPECT_EQ(chunks[i].first, int32_t(i)) << "consecutive numbers from 0";
			EXPECT_EQ(chunks[i].second.size(), c.chunkSizes[i]);
			EXPECT_FALSE(receiver->HasIncomingData()) << "nothing before the last chunk";
			Feed(*receiver, Datagram(-1, 0, {}, {chunks[i]}));
		}
		EXPECT_EQ(TakeMessages(*receiver), std::vector<std::vector<uint8_t>>{PacketBytes(message)});
		// A connection says goodbye when it is destroyed. Ending both here and draining the socket
		// keeps those datagrams out of the next case.
		sender.reset();
		receiver.reset();
		socket->TakeSent();
	}
}

TEST_F(UDPConnectionTest, SmallMessagesWaitToShareOneChunk)
{
	auto sender = Make();
	sender->SendData(Message(10, 1));
	sender->SendData(Message(10, 2));
	sender->Flush(false);
	clock.AdvanceMs(30);
	sender->Flush(false);
	EXPECT_TRUE(TakeSentChunks().empty()) << "within 33 ms of the last chunk nothing is cut";

	// 40 ms have now passed, more than the 33 ms that an unforced Flush waits.
	clock.AdvanceMs(10);
	sender->Flush(false);
	const ChunkList chunks = TakeSentChunks();
	ASSERT_EQ(chunks.size(), 1u);
	std::vector<uint8_t> both = PacketBytes(Message(10, 1));
	const std::vector<uint8_t> second = PacketBytes(Message(10, 2));
	both.insert(both.end(), second.begin(), second.end());
	EXPECT_EQ(chunks[0].second, both);
}

TEST_F(UDPConnectionTest, GapsAreReportedAsRunsOrFullLists)
{
	const std::vector<uint8_t> frame = {NETMSG_NEWFRAME};
	auto receiver = MakeReceiver();
	for (int32_t n : {0, 1, 2, 3, 5, 7})
		Feed(*receiver, Datagram(-1, 0, {}, {{n, frame}}));
	// Chunks 0 to 3 are delivered; 5 and 7 are held back until the gaps before them close.
	EXPECT_EQ(TakeMessages(*receiver).size(), 4u);

	receiver->Flush(true);
	std::vector<SSent> sent = TakeSent();
	ASSERT_EQ(sent.size(), 1u);
	EXPECT_EQ(sent[0].ack, 3);
	EXPECT_EQ(sent[0].nak, -1) << "missing 4 and 6: the run of one at the head until a full list is due";

	clock.AdvanceMs(201);
	receiver->Flush(true);
	sent = TakeSent();
	ASSERT_EQ(sent.size(), 1u);
	EXPECT_EQ(sent[0].nak, 2);
	// Offsets count from the first chunk after ack 3, so 0 is chunk 4 and 2 is chunk 6.
	EXPECT_EQ(sent[0].offsets, (std::vector<uint8_t>{0, 2}));

	receiver->Flush(true);
	EXPECT_EQ(TakeSent().at(0).nak, -1) << "the full list goes out once per interval";
}

TEST_F(UDPConnectionTest, LongRunsAtTheHeadAreReportedInEveryDatagram)
{
	const std::vector<uint8_t> frame = {NETMSG_NEWFRAME};
	auto receiver = MakeReceiver();
	// Chunks 1 to 12 are missing. The clock stands still in the loop, so the second datagram shows
	// that a run does not wait for an interval.
	Feed(*receiver, Datagram(-1, 0, {}, {{0, frame}, {13, frame}}));
	for (int i = 0; i < 2; ++i) {
		receiver->Flush(true);
		EXPECT_EQ(TakeSent().at(0).nak, -12);
	}
}

TEST_F(UDPConnectionTest, AFullListHoldsAtMost127Offsets)
{
	const std::vector<uint8_t> frame = {NETMSG_NEWFRAME};
	auto receiver = MakeReceiver();
	// Missing: 1..7 (a run of seven at the head) and 9..201, 200 in all.
	Feed(*receiver, Datagram(-1, 0, {}, {{0, frame}, {8, frame}, {202, frame}}));
	receiver->Flush(true);
	EXPECT_EQ(TakeSent().at(0).nak, -7);

	clock.AdvanceMs(201);
	receiver->Flush(true);
	const SSent full = TakeSent().at(0);
	EXPECT_EQ(full.nak, 127);
	ASSERT_EQ(full.offsets.size(), 127u);
	// With ack 0 an offset is the chunk number minus one. Entries 0 to 6 name chunks 1 to 7, then
	// the list skips chunk 8, so entry 126 is offset 127, which is chunk 128. The rest has to wait
	// for a later report.
	EXPECT_EQ(full.offsets[6], 6);
	EXPECT_EQ(full.offsets[7], 8) << "chunk 9 follows the one that arrived";
	EXPECT_EQ(full.offsets[126], 127);
}

TEST_F(UDPConnectionTest, NamedChunksAreResentAndTheOnesBetweenAreNot)
{
	auto sender = Make();
	for (int i = 0; i < 6; ++i)
		sender->SendData(Message(254, uint8_t(i)));
	sender->Flush(true);
	ASSERT_EQ(TakeSentChunks().size(), 6u);

	// The peer has 0, lacks 1 and 4: offsets 0 and 3 after ack 0.
	Feed(*sender, Datagram(0, 2, {0, 3}, {}));
	sender->Flush(true);
	ChunkList resent = TakeSentChunks();
	// Ack 0 makes offset 0 chunk 1 and offset 3 chunk 4. Chunk 5 lies beyond the last one named
	// and is not resent yet either.
	ASSERT_EQ(resent.size(), 2u);
	EXPECT_EQ(resent[0].first, 1);
	EXPECT_EQ(resent[1].first, 4);

	// The negative form: the two chunks after 3 are missing, so 4 goes out once more and 5 for the
	// first time again.
	Feed(*sender, Datagram(3, -2, {}, {}));
	sender->Flush(true);
	resent = TakeSentChunks();
	ASSERT_EQ(resent.size(), 2u);
	EXPECT_EQ(resent[0].first, 4);
	EXPECT_EQ(resent[1].first, 5);
}

TEST_F(UDPConnectionTest, UnacknowledgedChunksAreResentAfterTheIntervalOfTheLossFactor)
{
	struct Case {
		int lossFactor;
		int firstResendMs;
	};
	// Without a loss factor the newest chunk in flight is asked for again after 400 ms;
	// with one, every datagram due (200 >> factor ms of silence) carries the resends.
	for (const Case c : {Case{0, 401}, Case{1, 101}, Case{2, 51}}) {
		SCOPED_TRACE(c.lossFactor);
		globalConfig.networkLossFactor = c.lossFactor;
		auto sender = Make();
		sender->SendData(Message(20));
		sender->Flush(true);
		ASSERT_EQ(TakeSentChunks().size(), 1u);

		int resentAt = -1;
		// Steps of one millisecond find the exact moment, which is one past the interval because
		// the silence must exceed it: 200 >> 1 is 100, so 101. Datagrams without chunks, such as
		// keep-alives, do not end the search.
		for (int ms = 1; ms <= 500 && resentAt < 0; ++ms) {
			clock.AdvanceMs(1);
			sender->Update();
			if (!TakeSentChunks().empty())
				resentAt = ms;
		}
		EXPECT_EQ(resentAt, c.firstResendMs);
		sender.reset();
		socket->TakeSent();
	}
}

TEST_F(UDPConnectionTest, KeepAlivesFollowSilence)
{
	auto conn = Make();
	clock.AdvanceMs(200);
	conn->Update();
	EXPECT_TRUE(TakeSent().empty());
	clock.AdvanceMs(1);
	conn->Update();
	const std::vector<SSent> sent = TakeSent();
	ASSERT_EQ(sent.size(), 1u);
	// Ack -1 tells the peer that nothing has been received yet.
	EXPECT_EQ(sent[0].ack, -1);
	EXPECT_TRUE(sent[0].chunks.empty());
}

TEST_F(UDPConnectionTest, MutedConnectionReceivesButSendsNothing)
{
	auto conn = Make(false);
	conn->SendData(Message(30));
	conn->Flush(true);
	clock.AdvanceMs(5000);
	conn->Update();
	Feed(*conn, Datagram(-1, 0, {}, {{0, PacketBytes(Message(8))}}));
	// Closing twice must be harmless, and a muted connection may not even send a goodbye.
	conn->Close(true);
	conn->Close(true);
	EXPECT_TRUE(socket->sent.empty());
	EXPECT_TRUE(socket->closed);
	EXPECT_EQ(conn->GetPacketQueueSize(), 1u);
}

TEST_F(UDPConnectionTest, AnInvalidOutgoingMessageIsDroppedAlone)
{
	auto sender = Make();
	const auto before = Message(9, 1);
	const auto after = Message(8, 2);
	sender->SendData(before);
	// The size field says 99 while the message has 3 bytes. The temporary vector ends with this
	// statement, so the test relies on RawPacket copying the bytes.
	sender->SendData(std::make_shared<netcode::RawPacket>(std::vector<uint8_t>{NETMSG_LUAMSG, 99, 0}.data(), 3));
	sender->SendData(after);
	CLogCapture capture;
	sender->Flush(true);
	EXPECT_EQ(capture.Texts(), std::vector<std::string>{
	                               "Error: [UDPConnection::Flush] discarding outgoing invalid packet: ID 50, LEN 3"});

	std::vector<uint8_t> expected = PacketBytes(before);
	const std::vector<uint8_t> second = PacketBytes(after);
	expected.insert(expected.end(), second.begin(), second.end());
	const ChunkList chunks = TakeSentChunks();
	ASSERT_EQ(chunks.size(), 1u);
	EXPECT_EQ(chunks[0].second, expected);
}

TEST_F(UDPConnectionTest, DamagedDatagramOnlyKeepsTheLinkAlive)
{
	auto conn = Make();
	clock.AdvanceMs(29000);
	CLogCapture capture;
	const std::vector<uint8_t> damaged = Datagram(-1, 0, {}, {{0, PacketBytes(Message(8))}}, false);
	Feed(*conn, damaged);
	EXPECT_TRUE(Contains(capture.AllText(), "discarding incoming corrupted packet: CRC"));
	EXPECT_FALSE(conn->HasIncomingData());
	EXPECT_TRUE(Contains(conn->Statistics(), "\t0 incoming chunks processed\n"));

	// The clock is at 31 s, past the initial limit of 30 s, but only 2 s after the damaged
	// datagram.
	clock.AdvanceMs(2000);
	EXPECT_FALSE(conn->CheckTimeout(0, true)) << "the receive timer was reset at 29 s";
}

TEST_F(UDPConnectionTest, DuplicateChunksAreCountedAndDeliveredOnce)
{
	auto conn = MakeReceiver();
	const std::vector<uint8_t> frame = {NETMSG_NEWFRAME};
	Feed(*conn, Datagram(-1, 0, {}, {{0, frame}}));
	Feed(*conn, Datagram(-1, 0, {}, {{0, frame}}));
	EXPECT_EQ(TakeMessages(*conn).size(), 1u);
	EXPECT_TRUE(Contains(conn->Statistics(), "\t1 incoming chunks dropped, 0 outgoing chunks resent\n"));
}

TEST_F(UDPConnectionTest, ChunksFarAheadOrEmptyAreNotKept)
{
	auto conn = MakeReceiver();
	const std::vector<uint8_t> frame = {NETMSG_NEWFRAME};
	// Chunk 0 is good, chunk 1 is empty and 257 is too far ahead. One of the two refused chunks
	// shows up in the count of dropped ones.
	Feed(*conn, Datagram(-1, 0, {}, {{1, {}}, {0, frame}, {257, frame}}));
	conn->Flush(true);
	EXPECT_EQ(TakeSent().at(0).nak, 0) << "chunk 257 is not kept, so nothing counts as missing";
	EXPECT_TRUE(Contains(conn->Statistics(), "\t1 incoming chunks dropped"));

	// The empty chunk 1 did not take the number: the real one still gets through.
	Feed(*conn, Datagram(-1, 0, {}, {{1, frame}, {256, frame}}));
	EXPECT_EQ(TakeMessages(*conn).size(), 2u);
	conn->Flush(true);
	// 254 chunks are missing here, more than one report can name.
	EXPECT_EQ(TakeSent().at(0).nak, -127) << "256 is kept (255 ahead of 1): 2 to 255 are missing, a run capped at 127";
}

TEST_F(UDPConnectionTest, ASuperfluousReconnectionAttemptIsIgnored)
{
	// Not MakeReceiver: with no chunk of its own in flight, the connection takes a later ack of -1
	// for a peer that starts over, and drops chunk 1 with that datagram.
	auto conn = Make();
	const std::vector<uint8_t> frame = {NETMSG_NEWFRAME};
	Feed(*conn, Datagram(-1, 0, {}, {{0, frame}}));
	CLogCapture capture;
	Feed(*conn, Datagram(-1, 0, {}, {{1, frame}}));
	EXPECT_EQ(capture.Texts(),
	          std::vector<std::string>{"Warning: \t[ProcessRawPacket] discarding superfluous reconnection attempt"});
	EXPECT_EQ(TakeMessages(*conn).size(), 1u);
}

TEST_F(UDPConnectionTest, StreamBytesThatStartNoMessageAreSkipped)
{
	auto conn = Make();
	CLogCapture capture;
	// After an invalid start the parser moves on by one byte and tries again. So 255 is skipped, a
	// frame is delivered, NETMSG_PLAYERNAME fails on its size byte 0, that 0 then fails as an id
	// of its own, and the last byte is a frame again.
	Feed(*conn, Datagram(-1, 0, {}, {{0, {255, NETMSG_NEWFRAME, NETMSG_PLAYERNAME, 0, NETMSG_NEWFRAME}}}));
	EXPECT_EQ(TakeMessages(*conn), (std::vector<std::vector<uint8_t>>{{NETMSG_NEWFRAME}, {NETMSG_NEWFRAME}}));
	const std::vector<std::string> lines = capture.Texts();
	ASSERT_EQ(lines.size(), 3u) << "the unknown id, the size field below the header, then its size byte 0";
	EXPECT_EQ(lines[0], "Error: \t[ProcessRawPacket] discarding incoming invalid packet: ID 255, LEN -2");
	EXPECT_EQ(lines[1], "Error: \t[ProcessRawPacket] discarding incoming invalid packet: ID 6, LEN -1");
}

TEST_F(UDPConnectionTest, QueueAccessPastTheEndChangesNothing)
{
	auto conn = Make();
	Feed(*conn, Datagram(-1, 0, {}, {{0, PacketBytes(CBaseNetProtocol::Get().SendPing(1, 2, 3.0f))}}));
	// The counter follows the queue: it rises when a ping arrives and falls when that ping is
	// deleted.
	EXPECT_EQ(conn->numPings, 1u);
	EXPECT_EQ(conn->Peek(1), nullptr);
	conn->DeleteBufferPacketAt(1);
	EXPECT_EQ(conn->GetPacketQueueSize(), 1u);
	conn->DeleteBufferPacketAt(0);
	EXPECT_EQ(conn->numPings, 0u);
}

TEST_F(UDPConnectionTest, TimeoutsFollowTheSettingsOnTheInjectedClock)
{
	auto conn = Make();
	clock.AdvanceMs(30000);
	EXPECT_FALSE(conn->CheckTimeout(0, false));
	clock.AdvanceMs(1);
	EXPECT_TRUE(conn->CheckTimeout(0, false)) << "before any datagram: InitialNetworkTimeout";

	Feed(*conn, Datagram(-1, 0, {}, {}));
	clock.AdvanceMs(31000);
	EXPECT_FALSE(conn->CheckTimeout(0, false)) << "after the first datagram: NetworkTimeout";
	EXPECT_TRUE(conn->CheckTimeout(0, true)) << "initial always uses InitialNetworkTimeout";
	// A positive first argument is a limit in seconds that replaces the setting, and 0 means to
	// use the setting. The silence is exactly 31 s here, so 30 is exceeded and 31 is not.
	EXPECT_TRUE(conn->CheckTimeout(30, false));
	EXPECT_FALSE(conn->CheckTimeout(31, false)) << "the silence must exceed the limit";
	clock.AdvanceMs(90000);
	EXPECT_TRUE(conn->CheckTimeout(0, false));

	// A setting of 0 switches that timeout off, however long the silence.
	globalConfig.networkTimeout = 0;
	globalConfig.initialNetworkTimeout = 0;
	EXPECT_FALSE(conn->CheckTimeout(0, false));
	EXPECT_FALSE(conn->CheckTimeout(0, true));
}

TEST_F(UDPConnectionTest, ReconnectionIsDueOncePerSecondOfSilenceAfterTheTimeout)
{
	auto conn = Make();
	int due = 0;
	// Covers 20 s in steps of 100 ms. The threshold starts at 15 s and each call that returns true
	// raises it by one, so the fifth hit leaves it at 20, which a silence of exactly 20 s does not
	// exceed.
	for (int i = 0; i < 200; ++i) {
		clock.AdvanceMs(100);
		due += conn->NeedsReconnect() ? 1 : 0;
	}
	EXPECT_EQ(due, 5) << "after 15, 16, 17, 18 and 19 seconds";
	EXPECT_EQ(conn->GetReconnectSecs(), 20);

	Feed(*conn, Datagram(-1, 0, {}, {}));
	EXPECT_FALSE(conn->NeedsReconnect());
	EXPECT_EQ(conn->GetReconnectSecs(), 15) << "a datagram resets the threshold";
	clock.AdvanceMs(15001);
	EXPECT_TRUE(conn->NeedsReconnect());

	globalConfig.reconnectTimeout = 0;
	EXPECT_FALSE(conn->CanReconnect());
	EXPECT_FALSE(conn->NeedsReconnect());
}

TEST_F(UDPConnectionTest, OwnSocketTakesDatagramsFromThePeerOnly)
{
	auto conn = Make();
	socket->Inject(MakeEndpoint("10.0.0.2", 8453), Datagram(-1, 0, {}, {{0, {NETMSG_NEWFRAME}}}));
	// Shorter than the 6-byte header, so it is dropped before it is counted.
	socket->Inject(peer, std::vector<uint8_t>(5, 0));
	socket->Inject(peer, {});
	conn->Update();
	EXPECT_FALSE(conn->HasIncomingData()) << "another port is another sender";
	EXPECT_TRUE(Contains(conn->Statistics(), "recv'd in 0 packets"));

	socket->Inject(peer, Datagram(-1, 0, {}, {}));
	conn->Update();
	EXPECT_TRUE(Contains(conn->Statistics(), "\t6 bytes recv'd in 1 packets (6.000 bytes/packet)\n"));
}

TEST_F(UDPConnectionTest, FreshStatisticsAndAddress)
{
	const auto conn = std::make_unique<UDPConnection>(socket, MakeEndpoint("127.0.0.1", 8452), clock);
	// With no packets yet, the averages and overheads must print as zero and not as the result of
	// a division by zero.
	EXPECT_EQ(conn->Statistics(), "[UDPConnection::Statistics]\n"
	                              "\t0 bytes sent   in 0 packets (0.000 bytes/packet)\n"
	                              "\t0 bytes recv'd in 0 packets (0.000 bytes/packet)\n"
	                              "\t{0.000x, 0.000x} relative protocol overhead {up, down}\n"
	                              "\t0 incoming chunks dropped, 0 outgoing chunks resent\n"
	                              "\t0 incoming chunks processed\n");
	EXPECT_EQ(conn->GetFullAddress(), "[127.0.0.1]:8452");
}

TEST_F(UDPConnectionTest, ReconnectionTakesTheOtherAddressAndKeepsTheStream)
{
	auto conn = Make();
	conn->SendData(Message(12));
	conn->Flush(true);
	TakeSent();

	const nettest::Endpoint moved = MakeEndpoint("10.0.0.3", 9000);
	auto other = std::make_shared<CMemorySocket>(nullptr, local);
	// Stays muted, so whatever is found in the other socket was sent by conn.
	UDPConnection fresh(other, moved, clock);
	conn->ReconnectTo(fresh);
	EXPECT_EQ(conn->GetEndpoint(), moved);
	conn->SendData(Message(12));
	conn->Flush(true);
	ASSERT_EQ(other->sent.size(), 1u);
	const Packet packet(other->sent[0].bytes.data(), other->sent[0].bytes.size());
	EXPECT_EQ(packet.chunks.at(0).number, 1) << "chunk numbers go on";

	// The cast picks the constructor that takes a CConnection; it adopts the address but starts
	// with statistics of its own.
	const UDPConnection copy(static_cast<netcode::CConnection&>(*conn));
	EXPECT_EQ(copy.GetEndpoint(), moved);
	EXPECT_TRUE(Contains(copy.Statistics(), "0 bytes sent"));

	netcode::CLocalConnection localConn;
	// Only a UDP connection has an address to take over, so another kind is refused with an
	// exception.
	EXPECT_THROW(conn->ReconnectTo(localConn), std::bad_cast);
	EXPECT_THROW(UDPConnection{localConn}, std::bad_cast);
}

TEST_F(UDPConnectionTest, AChallengeSendsTheHelloAgainWithItsCookieUntilThePeerAnswers)
{
	const std::vector<uint8_t> cookie = {1, 2, 3, 4, 5, 6, 7, 8};
	const std::vector<uint8_t> challenge = Datagram(-1, 0, {}, {{netcode::JoinCookieChunk, cookie}});
	auto conn = Make();
	conn->SendData(Message(30));
	conn->Flush(true);
	TakeSent();

	// Goes through the socket and not through Feed, so that Update both reads the challenge and
	// answers it.
	socket->Inject(peer, challenge);
	conn->Update();
	std::vector<SSent> sent = TakeSent();
	ASSERT_EQ(sent.size(), 1u) << "at once, not after the resend interval";
	EXPECT_EQ(sent[0].ack, -1);
	// The cookie comes first and the unacknowledged chunk 0 follows in the same datagram.
	EXPECT_EQ(sent[0].chunks, (ChunkList{{netcode::JoinCookieChunk, cookie}, {0, PacketBytes(Message(30))}}));
	EXPECT_TRUE(TakeMessages(*conn).empty()) << "the challenge holds no message";

	// A reconnection attempt from the same socket brings the cookie along.
	UDPConnection attempt(static_cast<netcode::CConnection&>(*conn));
	attempt.Unmute();
	attempt.SendData(Message(20));
	attempt.Flush(true);
	sent = TakeSent();
	ASSERT_EQ(sent.size(), 1u);
	EXPECT_EQ(sent[0].chunks.at(0), (std::pair<int32_t, std::vector<uint8_t>>{netcode::JoinCookieChunk, cookie}));

	// Once the peer's stream starts, the cookie stays home, even beside a resent hello.
	Feed(*conn, Datagram(-1, 0, {}, {{0, PacketBytes(Message(8))}}));
	conn->SendData(Message(9));
	// Ack -1 left chunk 0 unacknowledged, and one second is longer than the 400 ms resend
	// interval.
	clock.AdvanceMs(1000);
	conn->Flush(true);
	for (const SSent& s : TakeSent()) {
		for (const auto& [number, bytes] : s.chunks)
			EXPECT_NE(number, netcode::JoinCookieChunk);
	}
}

TEST_F(UDPConnectionTest, AConnectionOnASharedSocketIgnoresChallenges)
{
	// The last argument marks the socket as shared, as it is for a connection on the listener's
	// side.
	UDPConnection serverSide(socket, peer, clock, true);
	serverSide.Unmute();
	serverSide.SendData(Message(30));
	serverSide.Flush(true);
	TakeSent();
	Feed(serverSide, Datagram(-1, 0, {}, {{netcode::JoinCookieChunk, std::vector<uint8_t>(8, 9)}}));
	serverSide.Flush(true);
	for (const SSent& s : TakeSent())
		EXPECT_TRUE(s.chunks.empty()) << "no resend, no cookie: only the acknowledgement";
}

TEST_F(UDPConnectionTest, AHostThatDoesNotResolveFailsAtOnceNamingIt)
{
	// The resolver refuses a label longer than 63 characters itself: no query leaves the machine.
	const std::string host = std::string(70, 'x') + ".invalid";
	try {
		UDPConnection conn(0, host, 8452);
		ADD_FAILURE() << "no exception";
	} catch (const netcode::network_error& e) {
		EXPECT_TRUE(Contains(e.what(), "could not resolve host \"" + host + "\"")) << e.what();
	}
}

TEST_F(UDPConnectionTest, MessagesHandedOverTogetherGoOutAsIfSentOneByOne)
{
	// Sizes below and above the chunk limit of 254 are mixed, 518 bytes in all, so the messages
	// cannot fit into two chunks.
	const std::vector<CBaseNetProtocol::PacketType> messages = {Message(10, 1), Message(300, 2), Message(8, 3),
	                                                            Message(200, 4)};
	std::vector<std::vector<uint8_t>> wires[2];
	for (const bool together : {false, true}) {
		SCOPED_TRACE(together);
		auto sender = Make();
		if (together) {
			const std::vector<std::shared_ptr<const netcode::RawPacket>> batch(messages.begin(), messages.end());
			sender->SendPackets(batch);
		} else {
			for (const auto& m : messages)
				sender->SendData(m);
		}
		sender->Flush(true);
		for (const nettest::SDatagram& d : socket->TakeSent())
			wires[together].push_back(d.bytes);
		// its goodbye is no part of what the messages sent
		sender.reset();
		socket->TakeSent();
	}
	// Rules out that the two runs are equal just because neither sent anything.
	EXPECT_FALSE(wires[0].empty());
	EXPECT_EQ(wires[1], wires[0]);
}
