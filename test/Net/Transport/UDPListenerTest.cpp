/*
 * Drives a UDPListener over an in-memory socket and checks how datagrams from unknown senders lead
 * to connections. A first hello is answered with a challenge and leaves no connection behind; the
 * hello has to come again with the cookie from that challenge before a connection waits to be
 * accepted. After that the listener passes datagrams from that address to the connection, which
 * sends through the same socket. Dropped senders are counted per address and logged when the
 * listener is destroyed. The last two tests bind real sockets instead.
 */
#include "MemoryNetwork.h"

#include "Net/Transport/UDPListener.h"
#include "Net/Protocol/BaseNetProtocol.h"
#include "Net/Transport/NetExceptions.h"
#include "Net/Transport/UDPConnection.h"
#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using netcode::Packet;
using netcode::UDPConnection;
using netcode::UDPListener;
using nettest::CManualClock;
using nettest::CMemorySocket;
using nettest::MakeEndpoint;

namespace {
std::vector<uint8_t> ListenerDatagram(int32_t ack, int8_t nak, const nettest::ChunkList& chunks,
                                      bool goodChecksum = true)
{
	return nettest::MakeDatagram(ack, nak, {}, chunks, goodChecksum);
}

/// A client's first message; the challenge may be no larger than the datagram that brings it.
nettest::ChunkList FirstChunk()
{
	const auto attempt = CBaseNetProtocol::Get().SendAttemptConnect("Ann", "", "1.0", "Linux 64-bit", 0);
	return {{0, std::vector<uint8_t>(attempt->data, attempt->data + attempt->length)}};
}

/// A first datagram as a client sends it before the challenge.
std::vector<uint8_t> Hello(const nettest::ChunkList& chunks = FirstChunk())
{
	return ListenerDatagram(-1, 0, chunks);
}

std::string Joined(const std::vector<std::string>& lines)
{
	std::string all;
	for (const std::string& l : lines)
		all += l + "\n";
	return all;
}

class UDPListenerTest : public testing::Test {
protected:
	void SetUp() override { CBaseNetProtocol::Get(); }

	/// The hello that `from` sends once the listener's challenge has come: it asks for one first.
	std::vector<uint8_t> CookiedHello(const nettest::Endpoint& from, const nettest::ChunkList& chunks = FirstChunk(),
	                                  bool goodChecksum = true)
	{
		// Plays the first half of the handshake, then cuts the answers off the socket again so
		// that a test sees just its own traffic. Update also handles whatever else is waiting in
		// the inbox, so call this before injecting other datagrams.
		const auto sentBefore = socket->sent.size();
		socket->Inject(from, Hello(chunks));
		listener->Update(0);
		const std::vector<nettest::SDatagram> answers(socket->sent.begin() + ptrdiff_t(sentBefore), socket->sent.end());
		socket->sent.resize(sentBefore);
		const std::vector<uint8_t> cookie = nettest::ChallengeCookie(answers, from);
		EXPECT_EQ(cookie.size(), netcode::JoinCookieBytes);
		return nettest::CookiedHello(cookie, chunks, goodChecksum);
	}

	CManualClock clock;
	std::shared_ptr<CMemorySocket> socket = std::make_shared<CMemorySocket>(nullptr, MakeEndpoint("10.0.0.2", 8452));
	// Optional, so that a test can destroy it to get the drop counts logged, or build a new one in
	// place. It is declared after the socket and the clock it uses and so goes before them.
	std::optional<UDPListener> listener{std::in_place, socket, clock};
	const nettest::Endpoint client = MakeEndpoint("10.0.0.1", 40000);
};
} // namespace

TEST_F(UDPListenerTest, AHelloWithItsCookieOpensAWaitingConnectionWithItsMessagesQueued)
{
	socket->Inject(client, CookiedHello(client));
	listener->Update(0);
	ASSERT_TRUE(listener->HasWaitingConnection());
	const std::shared_ptr<UDPConnection> conn = listener->PeekWaitingConnection().lock();
	ASSERT_NE(conn, nullptr);
	EXPECT_EQ(conn->GetEndpoint(), client);
	// The cookie chunk is not a message; just the connection attempt is queued.
	EXPECT_EQ(conn->GetPacketQueueSize(), 1u);

	const std::shared_ptr<UDPConnection> accepted = listener->AcceptConnection();
	EXPECT_EQ(accepted, conn);
	EXPECT_FALSE(listener->HasWaitingConnection());

	// Datagrams from the client now reach the accepted connection, which answers through the shared socket.
	accepted->Unmute();
	socket->Inject(client, ListenerDatagram(-1, 0, {{1, {NETMSG_NEWFRAME}}}));
	// Only queues the message. Until the Flush below nothing is in flight, so the datagram with
	// ack -1 counts as a reconnection attempt.
	accepted->SendData(CBaseNetProtocol::Get().SendNewFrame());
	listener->Update(0);
	EXPECT_EQ(accepted->GetPacketQueueSize(), 1u) << "superfluous: the server has not sent chunk 0 yet";
	accepted->Flush(true);
	ASSERT_FALSE(socket->sent.empty());
	EXPECT_EQ(socket->sent.back().peer, client);
}

TEST_F(UDPListenerTest, AHelloIsAnsweredWithAChallengeNoLargerThanItselfAndNothingIsKept)
{
	const nettest::ChunkList chunks = FirstChunk();
	for (int i = 0; i < 100; ++i)
		socket->Inject(client, Hello(chunks));
	// This hello has 12 bytes: 6 of header, 5 of chunk header and one of message.
	socket->Inject(MakeEndpoint("10.0.0.7", 1), Hello({{0, {NETMSG_NEWFRAME}}}));
	listener->Update(0);
	EXPECT_FALSE(listener->HasWaitingConnection());

	const std::vector<nettest::SDatagram> sent = socket->TakeSent();
	ASSERT_EQ(sent.size(), 100u) << "one answer per hello; a 12-byte hello is smaller than any answer";
	for (const nettest::SDatagram& d : sent) {
		EXPECT_EQ(d.peer, client);
		EXPECT_LE(d.bytes.size(), Hello(chunks).size());
		const Packet answer(d.bytes.data(), d.bytes.size());
		EXPECT_TRUE(netcode::IsJoinChallenge(answer));
		EXPECT_EQ(answer.checksum, answer.GetChecksum());
	}
	EXPECT_EQ(nettest::ChallengeCookie(sent, client), nettest::ChallengeCookie({sent.front()}, client))
	    << "the same sender in the same window: the same cookie";
}

TEST_F(UDPListenerTest, ACookieIsGoodForItsSenderAndTwoWindowsOnly)
{
	const nettest::Endpoint otherPort = MakeEndpoint("10.0.0.1", 40001);
	struct Case {
		nettest::Endpoint sender;
		int64_t laterMs;
		// Index of the cookie byte to damage, or -1 for none.
		int flipByte;
		bool opens;
		const char* why;
	};
	const Case cases[] = {
	    {client, 0, -1, true, "at once"},
	    {client, 15000, -1, true, "in the next window"},
	    {client, 25000, -1, false, "two windows later"},
	    {otherPort, 0, -1, false, "from another port"},
	    {client, 0, 3, false, "one byte changed"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		// A new listener for each case, so that a connection opened by the case before cannot take
		// the datagram.
		listener.emplace(socket, clock);
		std::vector<uint8_t> hello = CookiedHello(client);
		// The cookie chunk is the first in the datagram, so its bytes start right after the two
		// headers. The checksum no longer fits either, but a bad checksum alone does not keep a
		// connection from opening, so it is the cookie that decides.
		if (c.flipByte >= 0)
			hello[Packet::HeaderSize + Packet::ChunkHeaderSize + size_t(c.flipByte)] ^= 1;
		clock.AdvanceMs(c.laterMs);
		socket->Inject(c.sender, hello);
		listener->Update(0);
		EXPECT_EQ(listener->HasWaitingConnection(), c.opens);
		const std::vector<nettest::SDatagram> sent = socket->TakeSent();
		// A challenge is sent exactly when no connection opens.
		EXPECT_EQ(nettest::ChallengeCookie(sent, c.sender).empty(), c.opens) << "a refused cookie gets a fresh one";
	}
}

TEST_F(UDPListenerTest, UnknownSendersAreDroppedCountedOrIgnored)
{
	CLogCapture capture;
	socket->Inject(client, ListenerDatagram(-1, 0, {}));                       // a hello without chunks: silent
	socket->Inject(client, ListenerDatagram(-1, 0, {{3, {NETMSG_NEWFRAME}}})); // chunk 0 not first: silent
	socket->Inject(client, std::vector<uint8_t>(5, 0));                        // too short: silent
	// A peer that acknowledges something or reports gaps is in the middle of a stream, so it is
	// counted and not challenged. The three ports below add up under one address.
	socket->Inject(MakeEndpoint("192.0.2.7", 1), ListenerDatagram(4, 0, {}));
	socket->Inject(MakeEndpoint("192.0.2.7", 2), ListenerDatagram(-1, 2, {}));
	socket->Inject(MakeEndpoint("192.0.2.7", 3), ListenerDatagram(0, 0, {{0, {NETMSG_NEWFRAME}}}));
	socket->Inject(MakeEndpoint("::1", 5), ListenerDatagram(9, 0, {}));
	listener->Update(0);
	EXPECT_FALSE(listener->HasWaitingConnection());
	EXPECT_TRUE(capture.Texts().empty());
	EXPECT_TRUE(socket->sent.empty()) << "nothing to challenge";

	// The destructor writes the counts, so the listener has to end while the capture is still
	// active.
	listener.reset();
	EXPECT_EQ(capture.Texts(), (std::vector<std::string>{"[~UDPListener] dropped 3 packets from unknown IP 192.0.2.7",
	                                                     "[~UDPListener] dropped 1 packets from unknown IP ::1"}))
	    << "one line per address, in the order of the address texts";
}

TEST_F(UDPListenerTest, NoNewPeersAfterTheGameStartedButKnownOnesAreServed)
{
	socket->Inject(client, CookiedHello(client));
	listener->Update(0);
	const auto conn = listener->AcceptConnection();
	listener->SetAcceptNewPeers(false);

	CLogCapture capture;
	socket->Inject(MakeEndpoint("10.0.0.9", 1), Hello());
	conn->SendData(CBaseNetProtocol::Get().SendNewFrame());
	conn->Unmute();
	// Puts chunk 0 in flight before the client's datagram is read; otherwise its ack of -1 would
	// get it discarded and the queue would stay at one.
	conn->Flush(true);
	socket->Inject(client, ListenerDatagram(-1, 0, {{1, {NETMSG_KEYFRAME, 0, 0, 0, 0}}}));
	listener->Update(0);
	EXPECT_FALSE(listener->HasWaitingConnection());
	EXPECT_EQ(conn->GetPacketQueueSize(), 2u);

	listener.reset();
	EXPECT_EQ(Joined(capture.Texts()), "[~UDPListener] dropped 1 packets from unknown IP 10.0.0.9\n");
}

TEST_F(UDPListenerTest, ASecondHelloWhileWaitingIsASuperfluousReconnection)
{
	const std::vector<uint8_t> hello = CookiedHello(client);
	socket->Inject(client, hello);
	// The first copy opens the connection and the second is passed to it within the same Update.
	socket->Inject(client, hello);
	CLogCapture capture;
	listener->Update(0);
	EXPECT_EQ(capture.Texts(),
	          std::vector<std::string>{"Warning: \t[ProcessRawPacket] discarding superfluous reconnection attempt"});
	EXPECT_EQ(listener->PeekWaitingConnection().lock()->GetPacketQueueSize(), 1u);
}

TEST_F(UDPListenerTest, ADamagedHelloStillOpensAConnectionThatKeepsNothing)
{
	// The cookie is intact and just the checksum is wrong, so the listener opens the connection,
	// which then discards the datagram.
	socket->Inject(client, CookiedHello(client, FirstChunk(), false));
	CLogCapture capture;
	listener->Update(0);
	ASSERT_TRUE(listener->HasWaitingConnection());
	EXPECT_EQ(listener->PeekWaitingConnection().lock()->GetPacketQueueSize(), 0u);
	EXPECT_NE(capture.AllText().find("discarding incoming corrupted packet"), std::string::npos);
}

TEST_F(UDPListenerTest, ADroppedWaitingConnectionIsForgottenAtTheNextUpdate)
{
	const std::vector<uint8_t> hello = CookiedHello(client);
	socket->Inject(client, hello);
	listener->Update(0);
	// Nobody else holds the connection, so it ends here, while the listener's entry for the
	// address stays until an Update meets it. The clock does not move, so the same cookie remains
	// good for the later hellos.
	listener->DropWaitingConnection();

	CLogCapture capture;
	socket->Inject(client, hello);
	listener->Update(0);
	EXPECT_FALSE(listener->HasWaitingConnection()) << "the expired entry swallows the datagram uncounted";

	socket->Inject(client, hello);
	listener->Update(0);
	EXPECT_TRUE(listener->HasWaitingConnection()) << "the entry was removed; a later hello opens a new connection";
	listener.reset();
	EXPECT_TRUE(capture.Texts().empty());
}

TEST_F(UDPListenerTest, ReconnectedConnectionsAreFiledUnderTheirNewAddress)
{
	socket->Inject(client, CookiedHello(client));
	listener->Update(0);
	const auto original = listener->AcceptConnection();

	const auto moved = MakeEndpoint("10.0.0.5", 41000);
	socket->Inject(moved, CookiedHello(moved));
	listener->Update(0);
	const auto fresh = listener->AcceptConnection();
	original->ReconnectTo(*fresh);
	// Files the original under the address it took over; until then that address belongs to the
	// fresh connection.
	listener->UpdateConnections();

	socket->Inject(moved, ListenerDatagram(-1, 0, {{1, {NETMSG_NEWFRAME}}}));
	original->Unmute();
	original->SendData(CBaseNetProtocol::Get().SendNewFrame());
	// Puts chunk 0 in flight before Update reads the datagram above, so that its ack of -1 is
	// accepted.
	original->Flush(true);
	listener->Update(0);
	EXPECT_EQ(original->GetPacketQueueSize(), 2u) << "chunk 1 from the new address continues the old stream";
}

TEST_F(UDPListenerTest, TheReceiveLoopStopsWhenItsTimeBudgetIsSpent)
{
	for (int i = 0; i < 100; ++i)
		socket->Inject(MakeEndpoint("192.0.2.1", uint16_t(1000 + i)), ListenerDatagram(5, 0, {}));
	// Each look at the clock now costs a millisecond, so the loop runs out of time with most of
	// the inbox unread. With the step back at zero below, one Update drains the rest.
	clock.stepPerRead = tarnel_time::FromMilliSecs(1);
	listener->Update(0);
	const size_t left = socket->inbox.size();
	EXPECT_GT(left, 80u) << "about ten datagrams fit in ten milliseconds";
	clock.stepPerRead = tarnel_time();
	listener->Update(0);
	EXPECT_TRUE(socket->inbox.empty());
}

TEST_F(UDPListenerTest, TheCountOfDroppedDatagramsPerAddressIsBounded)
{
	for (int i = 0; i < 1100; ++i) {
		// Counts are kept by address, so each datagram needs one of its own; i = 1099 gives
		// 198.51.4.75.
		const std::string address = "198.51." + std::to_string(i / 256) + "." + std::to_string(i % 256);
		socket->Inject(MakeEndpoint(address.c_str(), 9), ListenerDatagram(5, 0, {}));
	}
	listener->Update(0);
	CLogCapture capture;
	listener.reset();
	const std::vector<std::string> lines = capture.Texts();
	// 1024 addresses get a line each, and the remaining 76 of the 1100 share the last one.
	ASSERT_EQ(lines.size(), 1025u);
	EXPECT_EQ(lines.back(), "[~UDPListener] dropped 76 packets from further unknown IPs");
}

TEST(UDPListenerBinding, PortsOutOfRangeAreRefused)
{
	// Cut down to 16 bits these would become the valid ports 4464 and 65535, so the range has to
	// be checked on the int.
	for (const int port : {70000, -1}) {
		SCOPED_TRACE(port);
		const std::string reason = "Port is out of range [0, 65535]: " + std::to_string(port);
		CLogCapture capture;
		try {
			UDPListener listener(port, "127.0.0.1");
			ADD_FAILURE() << "no exception";
		} catch (const netcode::network_error& e) {
			EXPECT_EQ(e.what(), reason);
		}
		EXPECT_EQ(capture.Texts(),
		          std::vector<std::string>{
		              "Error: [UDPListener::TryBindSocket] binding UDP socket to IP 127.0.0.1 failed: " + reason});
	}
}

TEST(UDPListenerBinding, BindsToTheWildcardOrWarnsAboutLoopback)
{
	{
		CLogCapture capture;
		// Port 0 lets the system choose a free port, which the local endpoint then reports.
		UDPListener any(0, "");
		const std::string all = capture.AllText();
		// :: where the system has IPv6 sockets, else 0.0.0.0.
		const bool v6 = all.find("binding UDP socket to IPv6-address :: () on port 0") != std::string::npos;
		const bool v4 = all.find("binding UDP socket to IPv4-address 0.0.0.0 () on port 0") != std::string::npos;
		EXPECT_TRUE(v6 || v4) << all;
		EXPECT_NE(any.GetLocalEndpoint().port(), 0);
	}
	CLogCapture capture;
	UDPListener loop(0, "127.0.0.1");
	const std::string all = capture.AllText();
	EXPECT_NE(all.find("Warning: [UDPListener::TryBindSocket] opening socket on loopback address, other users will "
	                   "not be able to connect!"),
	          std::string::npos);
	// The parentheses hold the address as it was requested, which is why they are empty for the
	// wildcard above.
	EXPECT_NE(all.find("binding UDP socket to IPv4-address 127.0.0.1 (127.0.0.1) on port 0"), std::string::npos);
	EXPECT_NE(
	    all.find("[UDPListener] successfully bound socket on port " + std::to_string(loop.GetLocalEndpoint().port())),
	    std::string::npos);
}
