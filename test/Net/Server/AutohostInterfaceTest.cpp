// The autohost link against a test socket on 127.0.0.1 that plays the autohost:
// the bytes of every datagram, lines coming back through a server, and a link
// whose autohost is gone.
#include "ServerTestSupport.h"

#include "Net/Protocol/ChatMessage.h"
#include "Net/Server/AutohostInterface.h"
#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>

#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

using servertest::PacketPtr;
using servertest::WithId;
using Bytes = std::vector<uint8_t>;

namespace {
/// The autohost: a UDP socket on 127.0.0.1 with a port of its own.
class CTestAutohost {
public:
	// Port 0 lets the system pick a free port, so tests never depend on a fixed number; Port()
	// reads the chosen one back.
	CTestAutohost() : socket(io, asio::ip::udp::endpoint(asio::ip::make_address("127.0.0.1"), 0))
	{
		// Without this a receive with nothing waiting would block for good. Now it fails at once
		// with an error, which Receive takes as "poll again" and Drain as "no more".
		socket.non_blocking(true);
	}

	int Port() const { return socket.local_endpoint().port(); }

	/// The next datagram within two seconds; none when nothing came.
	std::optional<Bytes> Receive()
	{
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
		// Larger than any UDP payload, so a datagram is never cut short and the byte comparisons
		// see all of it.
		Bytes buffer(70000);
		while (std::chrono::steady_clock::now() < deadline) {
			std::error_code ec;
			// Each receive writes the origin into sender, which is where SendLine replies. At
			// least one datagram must therefore have been received before a line can be sent.
			const size_t n = socket.receive_from(asio::buffer(buffer), sender, 0, ec);
			if (!ec) {
				buffer.resize(n);
				return buffer;
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
		return std::nullopt;
	}
	/// Whatever arrived within a short while, in order.
	std::vector<Bytes> Drain()
	{
		std::vector<Bytes> all;
		// Gives datagrams still under way time to arrive, since the loop below stops at the first
		// moment the socket is empty.
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
		Bytes buffer(70000);
		std::error_code ec;
		while (true) {
			const size_t n = socket.receive_from(asio::buffer(buffer), sender, 0, ec);
			if (ec)
				return all;
			all.emplace_back(buffer.begin(), buffer.begin() + long(n));
		}
	}
	/// A line to whoever sent the last datagram.
	void SendLine(const std::string& line) { socket.send_to(asio::buffer(line), sender); }

	asio::io_context io;
	asio::ip::udp::socket socket;
	asio::ip::udp::endpoint sender;
};

// The id byte followed by the bare characters, with neither a length nor a closing zero.
Bytes Text(uint8_t id, const std::string& text)
{
	Bytes bytes = {id};
	bytes.insert(bytes.end(), text.begin(), text.end());
	return bytes;
}

/// A port on 127.0.0.1 where nothing listens.
int DeadPort()
{
	// The socket closes when this returns, which frees a port that was in use a moment ago. A
	// datagram sent there is then refused by the system instead of vanishing.
	CTestAutohost gone;
	return gone.Port();
}

// Counts log records, not occurrences: a record holding the text twice still counts once.
size_t CountLines(const CLogCapture& log, const std::string& part)
{
	size_t count = 0;
	for (const auto& record : log.Records())
		count += (record.text.find(part) != std::string::npos) ? 1 : 0;
	return count;
}
} // namespace

TEST(AutohostInterface, EveryEventLeavesAsItsDatagram)
{
	CTestAutohost autohost;
	AutohostInterface link("127.0.0.1", autohost.Port());
	ASSERT_TRUE(link.IsInitialized());

	std::array<uint8_t, 16> gameID{};
	for (size_t i = 0; i < gameID.size(); ++i)
		gameID[i] = uint8_t(0xa0 + i);
	// The four bytes after the id hold the length of the whole message, lowest byte first: 1 for
	// the id, 4 for the length, 16 for the game id and 6 for "a.qdf!" make 27.
	Bytes startPlaying = {2, 27, 0, 0, 0};
	startPlaying.insert(startPlaying.end(), gameID.begin(), gameID.end());
	const std::string demo = "a.qdf!";
	startPlaying.insert(startPlaying.end(), demo.begin(), demo.end());
	Bytes withoutReplay(startPlaying.begin(), startPlaying.end() - long(demo.size()));
	// Without the name the length is 27 - 6 = 21. It still fits the lowest byte, so the other
	// three stay zero.
	withoutReplay[1] = 21;
	// SendLuaMsg is expected to put its own id 20 in front of these bytes, while Send passes the
	// bytes of stat as they are.
	const uint8_t lua[] = {50, 7, 0, 1, 2, 3, 4};
	const uint8_t stat[] = {60, 1, 2, 3};

	struct Case {
		std::function<void()> send;
		Bytes expect;
		const char* why;
	};
	// The closures hold references to the link, the game id and the name, and run only in the loop
	// below. In the game over message the second byte is the total size: 3 fixed bytes plus two
	// winners make 5.
	const Case cases[] = {
	    {[&] { link.SendStart(); }, {0}, "start"},
	    {[&] { link.SendQuit(); }, {1}, "quit"},
	    {[&] { link.SendStartPlaying(gameID, demo); }, startPlaying, "start playing: 21 bytes plus the name"},
	    {[&] { link.SendStartPlaying(gameID, ""); }, withoutReplay, "no replay"},
	    {[&] { link.SendGameOver(1, {0, 2}); }, {3, 5, 1, 0, 2}, "game over"},
	    {[&] { link.Message("Game has ended"); }, Text(4, "Game has ended"), "server text"},
	    {[&] { link.SendPlayerJoined(3, "Bob"); }, {10, 3, 'B', 'o', 'b'}, "joined"},
	    {[&] { link.SendPlayerLeft(3, 2); }, {11, 3, 2}, "left"},
	    {[&] { link.SendPlayerReady(4, 1); }, {12, 4, 1}, "ready"},
	    {[&] { link.SendPlayerChat(2, 254, "gg"); }, {13, 2, 254, 'g', 'g'}, "chat"},
	    {[&] { link.SendPlayerDefeated(6); }, {14, 6}, "defeated"},
	    {[&] { link.SendLuaMsg(lua, sizeof(lua)); }, {20, 50, 7, 0, 1, 2, 3, 4}, "a Lua message behind its id"},
	    {[&] { link.Send(stat, sizeof(stat)); }, {60, 1, 2, 3}, "team statistics unchanged"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		c.send();
		// One receive per send also proves the order, because a stray extra datagram would turn up
		// as the answer to the next case.
		EXPECT_EQ(autohost.Receive(), c.expect);
	}

	CLogCapture log;
	// With the id in front this makes 65536 bytes, more than a UDP datagram can carry.
	const Bytes huge(65535, 9);
	link.SendLuaMsg(huge.data(), huge.size());
	// 253 winners and 3 fixed bytes make 256, one more than the size byte can hold, so no such
	// message may leave.
	link.SendGameOver(2, std::vector<uint8_t>(253, 1));
	link.SendPlayerDefeated(7);
	// Only the small message sent last arrives, so neither of the two before it left anything on
	// the wire.
	EXPECT_EQ(autohost.Drain(), std::vector<Bytes>{Bytes({14, 7})}) << "the link outlives what it cannot send";
	EXPECT_EQ(CountLines(log, "above the UDP limit"), 1u);
}

TEST(AutohostInterface, ALinkWhoseAutohostIsGoneClosesWithOneErrorLine)
{
	// A connected UDP socket learns of a refused datagram only on its next operation. Whichever
	// call comes first in the loop, the receive or the send, is the one that meets the error.
	for (const bool receiving : {false, true}) {
		SCOPED_TRACE(receiving ? "noticed by a receive" : "noticed by a send");
		CLogCapture log;
		AutohostInterface link("127.0.0.1", DeadPort());
		ASSERT_TRUE(link.IsInitialized()) << "UDP binds and connects to anything";
		link.SendStart();
		// The refusal needs a moment to come back before the loop runs.
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
		// Going on well past the failure shows that a closed link keeps quiet instead of logging
		// on each call.
		for (int i = 0; i < 5; ++i) {
			if (receiving)
				EXPECT_EQ(link.GetChatMessage(), "");
			link.SendQuit();
		}
		const char* failure = receiving ? "Failed to receive; the autohost may not be reachable"
		                                : "Failed to send buffer; the autohost may not be reachable";
		EXPECT_EQ(CountLines(log, failure), 1u) << log.AllText();
		// Matches the part both messages share, so a second report from the other direction would
		// be caught too.
		EXPECT_EQ(CountLines(log, "the autohost may not be reachable"), 1u) << "closed for good";
	}
}

TEST(AutohostInterface, AddressesThatCannotBeUsed)
{
	struct Case {
		const char* ip;
		const char* error;
	};
	const Case cases[] = {
	    {"300.1.1.1", "Failed to parse address 300.1.1.1: "},
	    {"", "Failed to parse address : "},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.ip);
		CLogCapture log;
		AutohostInterface link(c.ip, 8000);
		EXPECT_FALSE(link.IsInitialized());
		EXPECT_EQ(CountLines(log, std::string("Failed to open socket: ") + c.error), 1u) << log.AllText();
		// A link that failed to open must still bear the calls the server makes on it.
		link.SendStart();
		EXPECT_EQ(link.GetChatMessage(), "");
	}
	asio::io_context io;
	asio::ip::udp::socket socket(io);
	// The mismatch comes back as a returned text, to be told apart from the parse errors above,
	// which reach the log.
	EXPECT_EQ(AutohostInterface::TryBindSocket(socket, "::1", 8000, "127.0.0.1", 0),
	          "Local IP 127.0.0.1 and remote IP ::1 are IP v4/v6 mixed");
}

namespace {
/// A server whose autohost is the test; Bob and Sam on scripted connections.
class CAutohostedServer {
public:
	explicit CAutohostedServer(const std::string& ip, int port)
	{
		// Both settings are in place before Start makes the server. Joining follows the order of
		// the script, which makes Bob player 0 and Sam player 1.
		world.Set("AutohostIP", ip);
		world.Set("AutohostPort", port);
		server = &world.Start(servertest::Script({{"Bob"}, {"Sam", 0, true}}, {0}));
		bob = world.Join("Bob").first;
		sam = world.Join("Sam").first;
	}

	servertest::CServerWorld world;
	// Points into world, which owns the server, and dangles once world.server is reset.
	CGameServer* server = nullptr;
	std::shared_ptr<servertest::CScriptedConnection> bob;
	std::shared_ptr<servertest::CScriptedConnection> sam;
};

// Writes each chat as "sender>destination:text", so a line from the server to everyone reads
// "255>254:hello all".
std::vector<std::string> Chats(const std::vector<PacketPtr>& packets)
{
	std::vector<std::string> lines;
	for (const PacketPtr& p : WithId(packets, NETMSG_CHAT)) {
		const ChatMessage msg(p);
		lines.push_back(std::to_string(msg.fromPlayer) + ">" + std::to_string(msg.destination) + ":" + msg.msg);
	}
	return lines;
}
} // namespace

TEST(AutohostInterface, TheServerReportsToItsAutohostAndTakesItsLines)
{
	CTestAutohost autohost;
	CAutohostedServer host("127.0.0.1", autohost.Port());
	EXPECT_EQ(autohost.Receive(), Bytes{0});
	const std::string connecting = "Connecting to autohost on port " + std::to_string(autohost.Port());
	EXPECT_EQ(autohost.Receive(), Text(4, connecting));
	// Discards what the two joins caused, so that the later Drain holds only events of the lines
	// sent below.
	autohost.Drain();

	struct Case {
		std::string line;
		std::vector<std::string> chat;
		bool bobKicked;
	};
	// A leading slash makes a line a command. A doubled one is chat with one slash removed, and a
	// lone one does nothing. The explicit length 10 keeps the zero byte and the text behind it in
	// the string; the server is expected to stop at the zero.
	const Case cases[] = {
	    {"hello all", {"255>254:hello all"}, false},
	    {"//hello", {"255>254:/hello"}, false},
	    {"/", {}, false},
	    {std::string("up to\0here", 10), {"255>254:up to"}, false},
	    {"/kick bob", {}, true},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.line);
		host.sam->Take();
		autohost.SendLine(c.line);
		// The line must be waiting in the server's socket before the single round that reads it.
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
		host.world.Rounds(1);
		EXPECT_EQ(Chats(host.sam->Take()), c.chat);
		const std::vector<PacketPtr> toBob = host.bob->Take();
		EXPECT_EQ(WithId(toBob, NETMSG_QUIT).size(), c.bobKicked ? 1u : 0u);
	}
	const std::vector<Bytes> events = autohost.Drain();
	// The event 11 carries the player and the reason: 0 is Bob, and 2 is the kick.
	EXPECT_NE(std::find(events.begin(), events.end(), Bytes({11, 0, 2})), events.end()) << "Bob left, kicked";
	for (const Bytes& e : events)
		EXPECT_NE(e[0], 13) << "the server's own chat is not reported back";
	EXPECT_FALSE(host.server->IsQuitRequested());

	// Destroys the server, so host.server must not be used after this. The events were drained
	// just before, so the first one found now was sent on the way out.
	host.world.server.reset();
	const std::vector<Bytes> last = autohost.Drain();
	ASSERT_FALSE(last.empty());
	EXPECT_EQ(last.front(), Bytes{1}) << "quit when the server loop ends";
}

TEST(AutohostInterface, WithoutAUsableAutohostAddress)
{
	struct Case {
		const char* ip;
		int port;
		bool quits;
		const char* logged;
	};
	// Port 0 means no autohost is wanted. A host name is logged and the server runs on without the
	// link, while a dotted address that cannot be parsed makes the server ask to quit.
	const Case cases[] = {
	    {"127.0.0.1", 0, false, nullptr},
	    {"localhost", 8000, false, "Autohost IP address not in x.y.z.w format!"},
	    {"300.1.1.1", 8000, true, "Failed to open socket: Failed to parse address 300.1.1.1"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.ip);
		// Made before the server, because the messages are logged while it starts.
		CLogCapture log;
		CAutohostedServer host(c.ip, c.port);
		EXPECT_EQ(host.server->IsQuitRequested(), c.quits);
		if (c.logged != nullptr)
			EXPECT_EQ(CountLines(log, c.logged), 1u) << log.AllText();
	}
}
