/*
 * Checks whom the game server lets in, under which player number, and what the joiner and the
 * players already there are told. Two routes lead in: scripted connections are bound directly and
 * record what the server sends in an outbox, while simulated clients send datagrams over a test
 * network and have to get through the challenge first. Apart from the parsing of first messages,
 * the cases run in a CServerWorld started from a small script. Time is moved by Rounds or by the
 * clock, so waits of a minute cost nothing. Messages are picked by id and read at fixed byte
 * offsets, so a change of layout shows up here too.
 */
#include "ServerTestSupport.h"

#include "Net/Protocol/ChatMessage.h"
#include "Net/Transport/NetExceptions.h"
#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>

using servertest::CScriptedConnection;
using servertest::CServerWorld;
using servertest::Contains;
using servertest::Ids;
using servertest::PacketPtr;
using servertest::SystemTexts;
using servertest::WithId;

namespace {
// Wraps the bytes as they are, with no check of their form, so that cases can pass in messages
// that are cut short or altered.
PacketPtr PacketOf(std::vector<uint8_t> bytes)
{
	return std::make_shared<netcode::RawPacket>(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// Packs a valid attempt and copies its bytes out, so that a case can change or shorten them. The
// password, version, platform and loss factor are fixed here, and the end of the first test reads
// the same values back.
std::vector<uint8_t> AttemptBytes(const std::string& name, bool reconnect = false)
{
	const PacketPtr p = CBaseNetProtocol::Get().SendAttemptConnect(name, "pw", "v1", "pl", 2, reconnect);
	return {p->data, p->data + p->length};
}

// The text starts at byte 3 and is read up to its terminating zero, so the packet must be a quit
// that carries one.
std::string QuitText(const PacketPtr& packet)
{
	return reinterpret_cast<const char*>(packet->data + 3);
}

/// Ann (team 0) and Bob (team 1, password "bobpw"), and whatever more the case adds.
std::string TwoPlayers(const std::string& gameKeys = "", const std::string& bobExtra = "")
{
	// Player numbers follow the list: Ann is 0 and Bob is 1, so the first stranger to join gets 2.
	// Many cases rely on these numbers. gameKeys goes to the game's settings, bobExtra to Bob's
	// own entry, such as "IsFromDemo=1;".
	return servertest::Script({{"Ann"}, {"Bob", 1, false, "bobpw", bobExtra}}, {0, 1}, gameKeys);
}
} // namespace

// Calls the parser directly, with no server running: every malformed packet has to throw with its
// exact text, and an intact one has to give back each field.
TEST(GameServerJoin, FirstMessagesAreCheckedBeforeAnythingElse)
{
	CBaseNetProtocol::Get();
	std::vector<uint8_t> wrongVersion = AttemptBytes("Ann");
	// The version is stored low byte first, in bytes 3 and 4. Both are rewritten because adding 1
	// may carry into the high byte: 0x00ff becomes 0x0100, which changes the two of them.
	wrongVersion[3] = static_cast<uint8_t>(NETWORK_VERSION + 1);
	wrongVersion[4] = static_cast<uint8_t>((NETWORK_VERSION + 1) >> 8);
	std::vector<uint8_t> noLossFactor = AttemptBytes("Ann");
	// Everything before the last byte stays intact, so the parser has to notice the shortage at
	// the very end and not fall back on a default.
	noLossFactor.pop_back();
	// Well formed, but of another kind: what gets it refused is its id, not its shape.
	const PacketPtr chat(ChatMessage(1, 254, "hi").Pack());

	struct Case {
		PacketPtr packet;
		std::string failure;
		const char* why;
	};
	// The texts also show which check comes first. The version needs bytes 3 and 4, so the packet
	// of four bytes ends in the middle of it and fails in unpacking, before there is a version to
	// compare.
	const Case cases[] = {
	    {PacketOf({0x41, 0x00}), "Packet too short (data:  0x41 0x0)", "every byte in hexadecimal, no leading zeros"},
	    {chat, "Invalid message ID", "the first message must be a connection attempt"},
	    {PacketOf({0x41, 0x05, 0x00, 0x01}), "Unpack failure (type)", "no room for the network version"},
	    {PacketOf(wrongVersion),
	     "Wrong network version: received " + std::to_string(NETWORK_VERSION + 1) + ", required " +
	         std::to_string(NETWORK_VERSION),
	     "another engine generation"},
	    {PacketOf(noLossFactor), "Unpack failure (type)", "the last byte missing"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		try {
			// Has to throw, since reaching the next line fails the case. An exception of another
			// type is not caught below and fails the whole test.
			CGameServer::ReadConnectAttempt(c.packet);
			ADD_FAILURE() << "accepted";
		} catch (const netcode::UnpackPacketException& e) {
			EXPECT_EQ(e.what(), c.failure);
		}
	}

	// The counterpart to the failures: an unaltered attempt passes the same parser. The reconnect
	// flag is set to true here, so a parser that left it at false would be noticed.
	const CGameServer::SConnectAttempt read = CGameServer::ReadConnectAttempt(PacketOf(AttemptBytes("Ann", true)));
	EXPECT_EQ(read.name, "Ann");
	EXPECT_EQ(read.passwd, "pw");
	EXPECT_EQ(read.version, "v1");
	EXPECT_EQ(read.platform, "pl");
	EXPECT_TRUE(read.reconnect);
	EXPECT_EQ(read.netloss, 2);
}

// The limit belongs to the address and not to the port or to the kind of failure, so the attempts
// below vary both.
TEST(GameServerJoin, AnAddressGetsFiveAnswersToFailedAttempts)
{
	CServerWorld world;
	world.Start(TwoPlayers());
	std::vector<std::shared_ptr<servertest::CNetClient>> clients;
	// Makes one attempt from a new client and returns how many refusals it got back, 0 or 1 in the
	// cases below. The clients are kept in the list, whose size also gives each a port of its own.
	const auto attempt = [&](const char* address, bool malformed) {
		// The first client gets port 4000, the next 4001 and so on. A limit counted per port would
		// never be reached this way.
		clients.push_back(world.Client(address, static_cast<unsigned short>(4000 + clients.size())));
		// Long enough for an answer: a challenge is never larger than the datagram it answers.
		if (malformed)
			clients.back()->Send(PacketPtr(ChatMessage(1, 254, "hello, is this a server?").Pack()));
		else
			clients.back()->Attempt("Bob", "guess");
		// The challenge and the hello that returns its cookie take their round trip first.
		world.Rounds(6);
		// Both messages that can carry a refusal are added up, so the count does not depend on
		// which of them the server picks for a given failure.
		const auto received = clients.back()->Receive();
		return WithId(received, NETMSG_REJECT_CONNECT).size() + WithId(received, NETMSG_QUIT).size();
	};

	// Wrong passwords count with malformed attempts: guessing gets no more answers than anything else.
	for (int i = 0; i < 5; ++i)
		EXPECT_EQ(attempt("10.0.0.5", i % 2 == 0), 1u) << "attempt " << i + 1;
	// Attempts 1, 3 and 5 were malformed, 2 and 4 had a wrong password. They share one count of
	// five, so from here on neither kind gets an answer.
	EXPECT_EQ(attempt("10.0.0.5", true), 0u) << "the sixth bad attempt of the address is not answered";
	EXPECT_EQ(attempt("10.0.0.5", false), 0u);
	EXPECT_EQ(attempt("10.0.0.6", true), 1u) << "another address still is";
}

// Runs one rejection per row. Ann is connected as the witness who hears the announcement, then the
// row's preparation brings the server into the state that makes the attempt fail.
TEST(GameServerJoin, EachRejectionIsAnnouncedAndSentUnlessMuted)
{
	struct Case {
		std::string script;
		bool allowSpectatorJoin;
		// A plain function pointer, so the lambdas in the table must not capture anything; all
		// they need comes in through the world.
		void (*prepare)(CServerWorld& world);
		std::string name;
		std::string password;
		std::string version;
		std::string address;
		bool reconnect;
		std::string reason;
		// Whether the connection is left unmuted, so that the quit can reach the client.
		bool told;
		const char* why;
		/// What the client reads when it is not the announced reason.
		const char* toldInstead = nullptr;
	};
	const auto nothing = [](CServerWorld&) {};
	const Case cases[] = {
	    {TwoPlayers(), true, nothing, "Bob", "bobpw", "104.0-tesu", "[10.0.0.2]:1", false,
	     "client version '104.0-tesu' mismatch, reference is '104.0-test' set by 'Ann'", true,
	     "another version: the players hear why, the client both versions",
	     "your version 104.0-tesu, the host's 104.0-test"},
	    {TwoPlayers(), false, nothing, "Zed", "", servertest::Version, "[10.0.0.2]:1", false,
	     "User name not authorized to connect", true, "a stranger where spectators may not join"},
	    {TwoPlayers(), true, nothing, "Bob", "bobpw!", servertest::Version, "[10.0.0.2]:1", false, "Incorrect password",
	     true, "the slot's password must match exactly"},
	    {TwoPlayers(), true, [](CServerWorld& w) { w.server->PostLoad(10); }, "Bob", "bobpw", servertest::Version,
	     "[10.0.0.2]:1", false, "Game has already started", true, "a known player after the start, no reconnection"},
	    {TwoPlayers(), true, nothing, "Bob", "bobpw", servertest::Version, "[10.0.0.2]:1", true, "User is not ingame",
	     false, "a reconnection to a slot nobody holds"},
	    {TwoPlayers(), true, [](CServerWorld& w) { w.Join("Bob", "bobpw", "[10.0.0.3]:1"); }, "Bob", "bobpw",
	     servertest::Version, "[10.0.0.2]:1", false, "User can not reconnect", true, "the slot's client is alive"},
	    {TwoPlayers(), true,
	     [](CServerWorld& w) {
		     // Bob's slot is held by a connection that is silent but able to reconnect. Its
		     // address equals that of the later attempt, which is what tells this row from a move
		     // to a new address.
		     auto conn = std::make_shared<CScriptedConnection>("[10.0.0.2]:1");
		     conn->canReconnect = true;
		     conn->timedOut = true;
		     w.server->BindConnection(conn, "Bob", "bobpw", servertest::Version, servertest::Platform, false, false, 0);
	     },
	     "Bob", "bobpw", servertest::Version, "[10.0.0.2]:1", true, "User is already ingame", false,
	     "a reconnection from the address of the silent connection"},
	    {TwoPlayers("", "IsFromDemo=1;"), true, nothing, "Bob", "bobpw", servertest::Version, "[10.0.0.2]:1", false,
	     "User name duplicated in the demo", true, "a name the replay uses"},
	    {TwoPlayers(), true,
	     [](CServerWorld& w) {
		     // Fills the list up to the limit. The current size serves as the name, so the names
		     // differ: with Ann and Bob listed, the first added user is u2.
		     while (w.server->GetParticipants().size() < CGameServer::MaxPlayers)
			     w.server->AddAdditionalUser("u" + std::to_string(w.server->GetParticipants().size()), "", false, true, 0,
			                                 -1);
	     },
	     "Zed", "", servertest::Version, "[10.0.0.2]:1", false, "Server is full", true, "every player number in use"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		CServerWorld world;
		world.Set("AllowSpectatorJoin", c.allowSpectatorJoin);
		world.Start(c.script);
		// Ann has to come first: the version check compares with the version she brought, and the
		// first row expects her name as the one who set it.
		const auto [host, hostNum] = world.Join("Ann");
		ASSERT_EQ(hostNum, 0);
		c.prepare(world);
		// Drops what Ann received during the set-up, so that the announcement found below comes
		// from the rejection itself.
		host->Take();

		auto conn = std::make_shared<CScriptedConnection>(c.address);
		EXPECT_EQ(world.server->BindConnection(conn, c.name, c.password, c.version, servertest::Platform, false,
		                                       c.reconnect, 0),
		          -1);
		EXPECT_TRUE(Contains(SystemTexts(host->outbox), " -> " + c.reason));
		// The scripted connection records the quit even when it is muted. The muted flag therefore
		// shows whether the client is told, while the quit's text can be checked in every row.
		EXPECT_EQ(conn->muted, !c.told);
		const auto quits = WithId(conn->outbox, NETMSG_QUIT);
		ASSERT_EQ(quits.size(), 1u);
		EXPECT_EQ(QuitText(quits[0]), "Connection rejected: " + (c.toldInstead ? c.toldInstead : c.reason));
	}
}

// A name missing from the script gets the next free number as a spectator. Both sides are checked:
// what the stranger itself receives and what Ann hears.
TEST(GameServerJoin, StrangersWatchUnderATildeAndEveryoneHearsOfThem)
{
	CServerWorld world;
	CGameServer& server = world.Start(TwoPlayers());
	const auto [host, hostNum] = world.Join("Ann");
	host->Take();
	const auto [conn, num] = world.Join("Zed", "anything");
	// Ann and Bob take up 0 and 1 although Bob never connected: a listed slot keeps its number.
	ASSERT_EQ(num, 2);
	EXPECT_EQ(server.GetParticipants()[2].name, "~Zed");
	EXPECT_TRUE(server.GetParticipants()[2].spectator);
	EXPECT_TRUE(server.CheckPlayerPassword(2, "anything")) << "the password it came with is now the slot's";
	EXPECT_FALSE(server.CheckPlayerPassword(2, "other"));

	ASSERT_FALSE(conn->outbox.empty());
	EXPECT_EQ(conn->outbox[0]->data[0], NETMSG_CREATE_NEWPLAYER) << "its own slot comes first";
	const auto announced = WithId(host->outbox, NETMSG_CREATE_NEWPLAYER);
	ASSERT_EQ(announced.size(), 1u);
	// In this message byte 3 is the player number, byte 4 the spectator flag, and the name starts
	// at byte 6.
	EXPECT_EQ(announced[0]->data[3], 2);
	EXPECT_TRUE(announced[0]->data[4]) << "as a spectator";
	EXPECT_STREQ(reinterpret_cast<const char*>(announced[0]->data + 6), "~Zed");
}

// The check answers whether a password stands in the way, not whether the slot exists: a number
// with no slot passes as well. Callers that need the slot have to test for it themselves.
TEST(GameServerJoin, PasswordsGuardOnlyRemoteSlotsThatHaveOne)
{
	CServerWorld world;
	CGameServer& server = world.Start(servertest::Script({{"Ann", 0, false, "annpw"}, {"Bob", 1}}, {0, 1}));
	EXPECT_TRUE(server.CheckPlayerPassword(1, "whatever")) << "a slot without a password takes any";
	EXPECT_TRUE(server.CheckPlayerPassword(7, "x")) << "no such slot";
	EXPECT_FALSE(server.CheckPlayerPassword(0, ""));
	EXPECT_FALSE(server.CheckPlayerPassword(0, "annpw ")) << "same length, same bytes";

	// No password is passed in, although Ann's slot has one and an empty password has just been
	// refused for it.
	server.AddLocalClient("Ann", servertest::Version, servertest::Platform);
	EXPECT_EQ(server.GetLocalClientPlayer(), 0) << "the hosting client is never asked";
	EXPECT_TRUE(server.GetParticipants()[0].local);
}

// With spectators shut out, a host name missing from the script is rejected like any other, and
// the number of the local client has to stay at -1.
TEST(GameServerJoin, ARejectedHostLeavesNoHostingClient)
{
	CServerWorld world;
	world.Set("AllowSpectatorJoin", false);
	CGameServer& server = world.Start(TwoPlayers());
	server.AddLocalClient("Nobody", servertest::Version, servertest::Platform);
	EXPECT_EQ(server.GetLocalClientPlayer(), -1);
	server.Message("to the host", false);
	// Bob joins after the message was issued, so finding it in his outbox would mean that it had
	// been kept for later clients.
	const auto [conn, num] = world.Join("Bob", "bobpw");
	EXPECT_FALSE(Contains(SystemTexts(conn->outbox), "to the host"));
}

// Joins a listed player and then a stranger to a running game and checks the order of what they
// receive: first the messages about their own place, then all that was broadcast before they came.
TEST(GameServerJoin, ALateJoinerGetsItsSlotThenTheHistory)
{
	CServerWorld world;
	CGameServer& server = world.Start(TwoPlayers("GameStartDelay=0;"));
	// A connection that could reconnect keeps players' slots open after the start.
	auto ann = std::make_shared<CScriptedConnection>();
	// Must be set before the connection is bound and the game starts, or Bob's slot would not stay
	// open for his late join.
	ann->canReconnect = true;
	ASSERT_EQ(server.BindConnection(ann, "Ann", "", servertest::Version, servertest::Platform, false, false, 0), 0);
	ann->Push(CBaseNetProtocol::Get().SendPlayerName(0, "Ann"));
	world.Rounds(1);
	// Bob's slot holds the start back for 30 seconds, then the game goes without him.
	world.Rounds(1, 31000);
	ASSERT_TRUE(server.HasGameStarted());
	world.Rounds(200);
	const int frame = server.GetServerFrame();
	// Past frame 16 there are at least two key frames, so the count below cannot be met by the one
	// of frame 0 alone.
	ASSERT_GT(frame, 16);

	const auto [bob, bobNum] = world.Join("Bob", "bobpw");
	ASSERT_EQ(bobNum, 1);
	const std::vector<int> ids = Ids(bob->outbox);
	// Guards the fixed positions read below; without it a short outbox would be read past its end.
	ASSERT_GT(ids.size(), 6u);
	EXPECT_EQ(std::vector<int>(ids.begin(), ids.begin() + 4),
	          (std::vector<int>{NETMSG_GAMEDATA, NETMSG_SETPLAYERNUM, NETMSG_TEAM, NETMSG_CURRENT_FRAMEPROGRESS}));
	// The frame told to Bob is the server's at the moment of his join, so it is compared with the
	// value read just before it.
	EXPECT_EQ(servertest::FieldAt<int32_t>(bob->outbox[3], 1), frame);
	EXPECT_EQ(bob->outbox[2]->data[2], TEAMMSG_JOIN_TEAM);
	EXPECT_EQ(ids[4], NETMSG_GAMEID) << "then the whole history from the first broadcast on";
	EXPECT_EQ(SystemTexts(bob->outbox).back(), " -> Connection established (given id 1)");
	const auto keyFrames = WithId(bob->outbox, NETMSG_KEYFRAME);
	ASSERT_FALSE(keyFrames.empty());
	EXPECT_EQ(servertest::FieldAt<int32_t>(keyFrames.front(), 1), 0);
	// Key frames fall on every 16th frame, starting at 0. At frame 40, for example, they are 0, 16
	// and 32: 40 / 16 + 1 = 3. A gap or a repeat in the history would change the count.
	EXPECT_EQ(keyFrames.size(), size_t(frame / 16 + 1));

	// Zed has no slot in the script, so the message that creates it precedes the rest. Bob got
	// none, as his slot was already part of the game data.
	const auto [zed, zedNum] = world.Join("Zed");
	ASSERT_EQ(zedNum, 2);
	const std::vector<int> zedIds = Ids(zed->outbox);
	ASSERT_GT(zedIds.size(), 4u);
	EXPECT_EQ(std::vector<int>(zedIds.begin(), zedIds.begin() + 4),
	          (std::vector<int>{NETMSG_CREATE_NEWPLAYER, NETMSG_GAMEDATA, NETMSG_SETPLAYERNUM,
	                            NETMSG_CURRENT_FRAMEPROGRESS}))
	    << "a spectator joins no team";
}

// The same silent link is met by two kinds of attempt. With the reconnect flag it is kept and
// moved to the new address; without the flag it is dropped and the new connection takes its place.
TEST(GameServerJoin, ASilentClientIsTakenOverOrReconnectedFromANewAddress)
{
	CServerWorld world;
	CGameServer& server = world.Start(TwoPlayers());
	world.Join("Ann");
	auto first = std::make_shared<CScriptedConnection>("[10.0.0.2]:1");
	first->canReconnect = true;
	ASSERT_EQ(server.BindConnection(first, "Bob", "bobpw", servertest::Version, servertest::Platform, false, false, 0), 1);
	// Marks the link as silent. While it still counts as alive, an attempt for its slot is refused
	// or made to wait, as other cases show.
	first->timedOut = true;

	auto moved = std::make_shared<CScriptedConnection>("[10.0.0.9]:7");
	ASSERT_EQ(server.BindConnection(moved, "Bob", "bobpw", servertest::Version, servertest::Platform, false, true, 0), 1);
	EXPECT_EQ(first->reconnects, 1) << "the old link takes over the new address";
	// The link that came with the attempt only brings the address: the slot goes on using the old
	// one.
	EXPECT_EQ(server.GetParticipants()[1].link, first);
	EXPECT_TRUE(Contains(SystemTexts(first->outbox), " -> Connection reestablished (id 1)"));

	auto fresh = std::make_shared<CScriptedConnection>("[10.0.0.9]:8");
	ASSERT_EQ(server.BindConnection(fresh, "Bob", "bobpw", servertest::Version, servertest::Platform, false, false, 0), 1);
	EXPECT_EQ(server.GetParticipants()[1].link, fresh) << "a plain attempt ends the silent link instead";
	// The remaining owner is this test's own pointer, so the server keeps no reference in a slot
	// or a list.
	EXPECT_EQ(first.use_count(), 1) << "the server let go of it";
	EXPECT_TRUE(WithId(first->outbox, NETMSG_QUIT).empty()) << "a silent client is not told";
	EXPECT_TRUE(Contains(SystemTexts(fresh->outbox), "Player Bob left the game:  terminating existing connection"));
	const auto left = WithId(fresh->outbox, NETMSG_PLAYERLEFT);
	ASSERT_EQ(left.size(), 1u);
	EXPECT_EQ(left[0]->data[2], 0);
}

// Nothing is expected of the first client's answer. The proof lies with the second one: it asks
// for the same slot from another address, and gets it only if the server still runs and the slot
// was left free.
TEST(GameServerJoin, ATooLongVersionFailsOneAttemptAndTheServerGoesOn)
{
	CServerWorld world;
	world.Start(TwoPlayers());
	world.Join("Ann");
	auto client = world.Client("10.0.0.7", 4000);
	client->Attempt("Bob", "bobpw", std::string(65000, 'v'));
	world.Rounds(40);
	auto second = world.Client("10.0.0.8", 4000);
	second->Attempt("Bob", "bobpw");
	world.Rounds(6);
	EXPECT_FALSE(WithId(second->Receive(), NETMSG_SETPLAYERNUM).empty());
}

// Every password, right or wrong, contains the same marker, so one search covers the slots, the
// host, the failed attempt and the stranger.
TEST(GameServerJoin, NamesInTheLogAreEscapedAndPasswordsNeverThere)
{
	// Lives longer than the world in the inner block, so lines logged while the server shuts down
	// are searched as well.
	CLogCapture log;
	{
		CServerWorld world;
		world.Set("ServerLogInfoMessages", true);
		world.Start(servertest::Script({{"Ann", 0, false, "s3cr3t-ann"}, {"Bob", 1, false, "s3cr3t-bob"}}, {0, 1},
		                               "MyPasswd=s3cr3t-host;"));
		world.Join("Ann", "s3cr3t-ann");
		world.Join("Bob", "wrong-s3cr3t");
		world.Join("Eve\n\x1b[2J", "s3cr3t-eve");
	}
	const std::string text = log.AllText();
	// Also shows that the attempts were logged at all; with an empty log the two searches for
	// absent text would prove nothing.
	EXPECT_NE(text.find("Connection attempt from Eve\\x0a\\x1b[2J"), std::string::npos);
	EXPECT_EQ(text.find("s3cr3t"), std::string::npos);
	EXPECT_EQ(text.find('\x1b'), std::string::npos);
}

// The names cover line feed, escape, tab, bell and delete, then U+009B, a control character that
// takes two bytes in UTF-8, and U+202E, which reverses the direction of text. A check of single
// bytes below 0x20 would miss the last three.
TEST(GameServerJoin, NamesWithControlCharactersAreRefusedWithAReason)
{
	const char* const names[] = {"~Mall\nory", "Eve\x1b[2J",    "tab\there",     "bell\x07",
	                             "del\x7f",    "c1\xc2\x9b[2J", "bidi\u202eevil"};
	CServerWorld world;
	world.Start(TwoPlayers());
	const auto [host, hostNum] = world.Join("Ann");
	for (const char* name : names) {
		// PrintToString escapes the control characters, so a failure report does not send them raw
		// to the terminal.
		SCOPED_TRACE(testing::PrintToString(std::string(name)));
		host->Take();
		auto conn = std::make_shared<CScriptedConnection>();
		EXPECT_EQ(
		    world.server->BindConnection(conn, name, "", servertest::Version, servertest::Platform, false, false, 0),
		    -1);
		const auto quits = WithId(conn->outbox, NETMSG_QUIT);
		ASSERT_EQ(quits.size(), 1u);
		EXPECT_EQ(QuitText(quits[0]), "Connection rejected: User name contains control characters");
		EXPECT_TRUE(WithId(host->outbox, NETMSG_CREATE_NEWPLAYER).empty());
	}
	EXPECT_EQ(world.server->GetParticipants().size(), 2u);
	// The letter is encoded as c3 a9, so a byte above 0x7f is no reason for refusal by itself.
	// Getting number 2 also shows that none of the refused names used up a slot.
	EXPECT_EQ(world.Join("Z\u00e9d").second, 2) << "letters beyond ASCII are no control characters";
}

// Fills the server up, lets three strangers leave in different ways and checks which numbers come
// free. What counts is whether the stranger had got into the game, not how it left.
TEST(GameServerJoin, AStrangerGoneBeforeItIsInTheGameGivesItsSlotBack)
{
	CServerWorld world;
	CGameServer& server = world.Start(TwoPlayers());
	const auto [host, hostNum] = world.Join("Ann");
	// Leaves exactly three numbers free, for Lou, Zed and Qin in this order, so Qin gets the last
	// one.
	while (server.GetParticipants().size() < CGameServer::MaxPlayers - 3)
		server.AddAdditionalUser("u" + std::to_string(server.GetParticipants().size()), "", false, true, 0, -1);
	const auto [loaded, loadedNum] = world.Join("Lou");
	const auto [silent, silentNum] = world.Join("Zed");
	const auto [quitter, quitterNum] = world.Join("Qin");
	ASSERT_EQ(quitterNum, CGameServer::MaxPlayers - 1) << "the last free number";
	EXPECT_EQ(world.Join("Yan").second, -1) << "Server is full";
	// Sending its name brings Lou into the game. The round that follows must run before the
	// time-out is set, or Lou would leave while still loading, like the other two.
	loaded->Push(CBaseNetProtocol::Get().SendPlayerName(uint8_t(loadedNum), "~Lou"));
	world.Rounds(1);

	loaded->timedOut = true;
	silent->timedOut = true;
	quitter->Push(CBaseNetProtocol::Get().SendQuit("bye"));
	world.Rounds(1);
	EXPECT_TRUE(server.GetParticipants()[silentNum].vacant);
	EXPECT_TRUE(server.GetParticipants()[quitterNum].vacant);
	EXPECT_EQ(server.GetParticipants()[loadedNum].name, "~Lou") << "one that was in the game keeps its slot";
	EXPECT_FALSE(server.GetParticipants()[loadedNum].vacant);

	host->Take();
	const auto [late, lateNum] = world.Join("Yan", "pw");
	// Of the two vacant numbers the lower one goes first: Zed held MaxPlayers - 2 and Qin
	// MaxPlayers - 1. Lou's number, lower still, is not handed out.
	ASSERT_EQ(lateNum, silentNum) << "the silent stranger's number is taken again";
	const GameParticipant& yan = server.GetParticipants()[lateNum];
	EXPECT_EQ(yan.name, "~Yan");
	EXPECT_TRUE(server.CheckPlayerPassword(lateNum, "pw"));
	EXPECT_EQ(yan.state, GameParticipant::STATE_CONNECTED);
	const auto announced = WithId(host->outbox, NETMSG_CREATE_NEWPLAYER);
	ASSERT_EQ(announced.size(), 1u);
	EXPECT_EQ(announced[0]->data[3], lateNum) << "everyone hears the number has a new holder";
	EXPECT_EQ(world.Join("Wes").second, quitterNum) << "and the one that quit";
	// Yan and Wes have filled both vacant numbers. Had the server still tied the name Zed to its
	// former slot, this attempt might find a place.
	EXPECT_EQ(world.Join("Zed").second, -1) << "the old names went with the slots: the server is full again";
}

// Strangers draw on a budget per address: three join in a row and the fourth is refused. Bob comes
// from the address that has just used up its budget, to show that his place in the script exempts
// him.
TEST(GameServerJoin, JoinsPerAddressAreLimitedButWaitingListedPlayersGetIn)
{
	CServerWorld world;
	CGameServer& server = world.Start(TwoPlayers());
	world.Join("Ann");
	std::vector<std::shared_ptr<servertest::CNetClient>> clients;
	// Sums up the outcome of one attempt as a word or as the refusal's own text, so that a failed
	// comparison shows what the client was told. A player number received counts as joined, before
	// refusals are looked at.
	const auto attempt = [&](const char* address, const std::string& name, const std::string& password) {
		clients.push_back(world.Client(address, static_cast<unsigned short>(5000 + clients.size())));
		clients.back()->Attempt(name, password);
		world.Rounds(6);
		const auto received = clients.back()->Receive();
		if (!WithId(received, NETMSG_SETPLAYERNUM).empty())
			return std::string("joined");
		const auto rejects = WithId(received, NETMSG_REJECT_CONNECT);
		return rejects.empty() ? std::string("nothing")
		                       : std::string(reinterpret_cast<const char*>(rejects[0]->data + 3));
	};
	const std::string limited =
	    "Connection attempt rejected from 10.0.0.5: too many connection attempts from this address, try again in a few "
	    "seconds";
	for (int i = 0; i < 3; ++i)
		EXPECT_EQ(attempt("10.0.0.5", "s" + std::to_string(i), ""), "joined") << "attempt " << i + 1;
	EXPECT_EQ(attempt("10.0.0.5", "s3", ""), limited);
	EXPECT_EQ(attempt("10.0.0.6", "t0", ""), "joined") << "other addresses have budgets of their own";
	EXPECT_EQ(attempt("10.0.0.5", "Bob", "bobpw"), "joined") << "a listed player never waits for the budget";
	EXPECT_EQ(server.GetParticipants()[1].name, "Bob");

	world.clock.AdvanceMs(5000);
	EXPECT_EQ(attempt("10.0.0.5", "s4", ""), "joined") << "a budget refills";
	// The five seconds bring back room for one stranger, not for the full three: s4 gets in and s5
	// is refused again.
	EXPECT_EQ(attempt("10.0.0.5", "s5", ""), limited);
}

// Counts strangers who are connected but not yet in the game. 32 may be in that state at once; the
// place comes free when one of them finishes, while listed players are not counted.
TEST(GameServerJoin, OnlyAFewStrangersLoadAtOnce)
{
	CServerWorld world;
	CGameServer& server = world.Start(TwoPlayers());
	world.Join("Ann");
	std::vector<std::pair<std::shared_ptr<CScriptedConnection>, int>> loading;
	for (int i = 0; i < 32; ++i) {
		loading.push_back(world.Join("s" + std::to_string(i)));
		ASSERT_GE(loading.back().second, 0) << i;
	}
	const auto [refused, refusedNum] = world.Join("s32");
	EXPECT_EQ(refusedNum, -1);
	const auto quits = WithId(refused->outbox, NETMSG_QUIT);
	ASSERT_EQ(quits.size(), 1u);
	EXPECT_EQ(QuitText(quits[0]), "Connection rejected: Too many spectators are joining, try again in a few seconds");
	EXPECT_EQ(world.Join("Bob", "bobpw").second, 1) << "listed players are no strangers";

	const auto& [first, firstNum] = loading.front();
	// Sending the name ends the loading of s0. It stays on the server, so the next join succeeds
	// because of the state change and not because somebody left.
	first->Push(CBaseNetProtocol::Get().SendPlayerName(uint8_t(firstNum), "~s0"));
	world.Rounds(1);
	EXPECT_EQ(server.GetParticipants()[firstNum].state, GameParticipant::STATE_IN_GAME);
	EXPECT_GE(world.Join("s33").second, 0) << "one finished loading: another may come";
}

// Sends one hello that nobody follows up, and adds up everything that goes back to its address. It
// is the sum that must not exceed the hello, so repeated challenges would count as well.
TEST(GameServerJoin, AnUnansweredJoinCostsTheServerNoMoreBytesThanItSent)
{
	CServerWorld world;
	CGameServer& server = world.Start(TwoPlayers());
	world.Join("Ann");
	// From an address whose owner never sent it: the answers go to someone who did not ask.
	const auto victim = world.network.Bind(nettest::MakeEndpoint("192.0.2.44", 9000));
	const auto attempt =
	    CBaseNetProtocol::Get().SendAttemptConnect("Zed", "", servertest::Version, servertest::Platform, 0);
	// The datagram is built by hand because a simulated client would answer the challenge; this
	// sender has to stay quiet after its first message.
	const std::vector<uint8_t> hello =
	    nettest::MakeDatagram(-1, 0, {}, {{0, std::vector<uint8_t>(attempt->data, attempt->data + attempt->length)}});
	std::error_code error;
	victim->SendTo(hello.data(), hello.size(), servertest::CServerWorld::ServerEndpoint(), error);

	// 100 rounds of 300 ms make 30 seconds, time enough for repeated answers to show up in the
	// sum.
	world.Rounds(100, 300);
	size_t answered = 0;
	for (const nettest::SDatagram& d : victim->inbox)
		answered += d.bytes.size();
	EXPECT_GT(answered, 0u) << "a real client needs its challenge";
	EXPECT_LE(answered, hello.size()) << "30 seconds later";
	EXPECT_EQ(server.GetParticipants().size(), 2u) << "no slot for an address that never answered";
}

// Covers three effects of a wrong version: the client gets an answer to each try, the players hear
// of it at most once a minute, and the game stops waiting for that player if the refused client
// knew the password.
TEST(GameServerJoin, AClientOfAnotherVersionIsToldWhyAndNotWaitedFor)
{
	CServerWorld world;
	CGameServer& server = world.Start(servertest::Script({{"Ann"}, {"Bob", 1}}, {0, 1}, "GameStartDelay=0;"));
	const auto joined = world.Join("Ann");
	ASSERT_EQ(joined.second, 0);
	// Copied into a variable of its own because the lambda below uses it, and before C++20 a
	// lambda cannot capture a structured binding.
	const std::shared_ptr<CScriptedConnection> host = joined.first;
	unsigned short port = 4000;
	const auto attempt = [&] {
		auto bob = world.Client("10.0.0.2", port++);
		bob->Attempt("Bob", "", "104.0-tesu");
		world.Rounds(6);
		return WithId(bob->Receive(), NETMSG_QUIT);
	};
	// Counts the announcements since the last call. Take empties Ann's outbox, so each call sees
	// only what is new, and a call left out would add its attempt to the next count.
	const auto refusals = [&] {
		size_t n = 0;
		for (const std::string& text : SystemTexts(host->Take()))
			n += (text.find("client version '104.0-tesu' mismatch") != std::string::npos) ? 1 : 0;
		return n;
	};

	// A client whose answer was lost comes back: each try is answered, the players hear of it once a minute.
	for (int i = 0; i < 3; ++i) {
		SCOPED_TRACE("attempt " + std::to_string(i + 1));
		const auto quits = attempt();
		ASSERT_EQ(quits.size(), 1u);
		EXPECT_EQ(QuitText(quits[0]), "Connection rejected: your version 104.0-tesu, the host's 104.0-test");
		EXPECT_EQ(refusals(), i == 0 ? 1u : 0u);
	}
	world.Rounds(1, 60000);
	ASSERT_EQ(attempt().size(), 1u);
	EXPECT_EQ(refusals(), 1u) << "a minute later it is news again";
	EXPECT_EQ(server.GetParticipants()[1].state, GameParticipant::STATE_NOT_CONNECTED);

	// Both rows fail on the version; just the password differs. With the right one the server can
	// tell that Bob himself cannot come, with a guess it has to go on waiting for him.
	const struct {
		const char* password;
		bool starts;
		const char* why;
	} starts[] = {
	    {"bobpw", true, "the refused player's slot does not hold the start back"},
	    {"guess", false, "someone else's refusal under the name does not free the slot"},
	};
	for (const auto& c : starts) {
		SCOPED_TRACE(c.why);
		CServerWorld waiting;
		CGameServer& other = waiting.Start(TwoPlayers("GameStartDelay=0;"));
		const auto [ann, annNum] = waiting.Join("Ann");
		auto bob = waiting.Client("10.0.0.2", 4000);
		bob->Attempt("Bob", c.password, "104.0-tesu");
		waiting.Rounds(6);
		// Ann enters the game only after the refusal. With no start delay, Bob's slot is then the
		// one thing left that can hold the start back, so a single round decides.
		ann->Push(CBaseNetProtocol::Get().SendPlayerName(static_cast<uint8_t>(annNum), "Ann"));
		waiting.Rounds(1);
		EXPECT_EQ(other.HasGameStarted(), c.starts);
	}
}

// The old link has to be silent for 5 seconds before a new client may take its slot. After 6000 ms
// the rejoin is decided at once; after 300 ms it is held first, and the password is checked when
// the hold ends.
TEST(GameServerJoin, ACrashedPlayerRejoinsOnceItsOldLinkIsSilentAFewSeconds)
{
	const std::string held =
	    "Bob is still connected: the rejoin waits until the old connection has been silent for 5 seconds";
	const struct {
		int silentMs;
		const char* password;
		/// Whether the new client is told it waits, and how long it stays before the server looks again.
		bool waits;
		int waitMs;
		/// The text the new client reads in its quit; empty when it took the slot.
		std::string refusal;
		const char* why;
	} cases[] = {
	    {6000, "bobpw", false, 0, "", "silent for seconds: the player comes back long before the reconnection timeout"},
	    {300, "bobpw", true, 5000, "", "a rejoin 0.3 s after the crash waits for the old link to fall silent"},
	    {6000, "guess", false, 0, "Connection rejected: Incorrect password", "the slot still wants its password"},
	    {300, "guess", true, 5000, "Connection rejected: Incorrect password", "and asks for it when the wait is over"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		CServerWorld world;
		CGameServer& server = world.Start(TwoPlayers());
		const auto [ann, annNum] = world.Join("Ann");
		auto crashed = world.Client("10.0.0.2", 4000);
		crashed->Attempt("Bob", "bobpw");
		world.Rounds(6);
		ASSERT_FALSE(WithId(crashed->Receive(), NETMSG_SETPLAYERNUM).empty());
		// The client stops answering without a quit, as in a crash, so the server can learn of it
		// only from the silence.
		crashed->silent = true;
		world.Rounds(1, c.silentMs);

		// The same address with a new port: a restarted program, not the old link coming back.
		auto again = world.Client("10.0.0.2", 4001);
		again->Attempt("Bob", c.password);
		world.Rounds(6);
		std::vector<PacketPtr> received = again->Receive();
		// The notice is expected exactly in the rows that wait. With a wrong password it comes
		// too, so during the wait the client learns nothing about its guess.
		EXPECT_EQ(Contains(SystemTexts(received), held), c.waits);
		EXPECT_EQ(Contains(SystemTexts(ann->outbox), " -> " + held), c.waits) << "the players hear why, too";
		if (c.waits) {
			EXPECT_TRUE(WithId(received, NETMSG_QUIT).empty());
			EXPECT_TRUE(WithId(received, NETMSG_SETPLAYERNUM).empty());
			// 50 rounds of 100 ms: together with the 300 ms before, the old link has been silent
			// for more than the 5 seconds by then.
			world.Rounds(c.waitMs / 100, 100);
			received = again->Receive();
		}
		const auto quits = WithId(received, NETMSG_QUIT);
		if (c.refusal.empty()) {
			EXPECT_TRUE(quits.empty());
			EXPECT_FALSE(WithId(received, NETMSG_SETPLAYERNUM).empty());
			// Connected and not yet in the game: the player who comes back has to load again like
			// any joiner.
			EXPECT_EQ(server.GetParticipants()[1].state, GameParticipant::STATE_CONNECTED);
		} else {
			ASSERT_EQ(quits.size(), 1u);
			EXPECT_EQ(QuitText(quits[0]), c.refusal);
		}
	}
}

// A rejoin can be waiting when the game ends, or begin to wait after it. Either way it gets the
// result and a quit that names the winners, and no player number.
TEST(GameServerJoin, ARejoinHeldWhenTheGameEndsIsToldOfTheEnd)
{
	const struct {
		std::vector<uint8_t> winners;
		/// Whether the rejoin comes after the game over rather than before it.
		bool late;
		std::string told;
		const char* why;
	} cases[] = {
	    {{0}, false, "Game has ended while the rejoin waited (winning ally teams: 0)", "held, then the game ends"},
	    {{}, false, "Game has ended while the rejoin waited (winning ally teams: none)", "a draw"},
	    {{1}, true, "Game has ended while the rejoin waited (winning ally teams: 1)", "held after the game over"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		CServerWorld world;
		world.Start(TwoPlayers());
		const auto [ann, annNum] = world.Join("Ann");
		auto crashed = world.Client("10.0.0.2", 4000);
		crashed->Attempt("Bob", "bobpw");
		world.Rounds(6);
		crashed->silent = true;
		// Far below the 5 seconds of silence a rejoin needs, so the new client is sure to be held
		// and not let in.
		world.Rounds(1, 300);
		// Copies for the lambda below, which cannot capture structured bindings before C++20.
		const auto player = ann;
		const auto playerNum = static_cast<uint8_t>(annNum);
		const auto gameOver = [&] {
			player->Push(CBaseNetProtocol::Get().SendGameOver(playerNum, c.winners));
			world.Rounds(2);
		};
		if (c.late)
			gameOver();
		auto again = world.Client("10.0.0.2", 4001);
		again->Attempt("Bob", "bobpw");
		world.Rounds(6);
		if (!c.late)
			gameOver();
		// the game over a second client sends, and the end of the hold, change nothing
		ann->Push(CBaseNetProtocol::Get().SendGameOver(static_cast<uint8_t>(annNum), c.winners));
		// Six seconds, longer than the hold could last. Should the end of the hold or the repeated
		// game over send anything more, the counts of one below would fail.
		world.Rounds(60, 100);
		const std::vector<PacketPtr> received = again->Receive();
		const auto overs = WithId(received, NETMSG_GAMEOVER);
		const auto quits = WithId(received, NETMSG_QUIT);
		ASSERT_EQ(overs.size(), 1u);
		ASSERT_EQ(quits.size(), 1u);
		EXPECT_EQ(QuitText(quits[0]), c.told);
		// The searches compare pointers, and both packets were picked out of the same list, so
		// each is found at its own position.
		EXPECT_LT(std::find(received.begin(), received.end(), overs[0]),
		          std::find(received.begin(), received.end(), quits[0]))
		    << "the game over comes first: the quit means the end, not a refusal";
		EXPECT_TRUE(WithId(received, NETMSG_SETPLAYERNUM).empty()) << "nobody joins a game that ended";
	}
}

// The other end of the hold: if the old link does not fall silent, the waiting client is refused
// once the network timeout has passed. The second half checks how many clients may wait at the
// same time.
TEST(GameServerJoin, AHeldRejoinIsRefusedWhenTheOldLinkStaysAliveForTheNetworkTimeout)
{
	CServerWorld world;
	// Shorter than the nine seconds waited below, so the refusal falls within them.
	globalConfig.networkTimeout = 8;
	CGameServer& server = world.Start(TwoPlayers());
	world.Join("Ann");
	// a link that never reports silence: the slot's client is not gone
	auto old = std::make_shared<CScriptedConnection>("[10.0.0.3]:1");
	old->canReconnect = true;
	ASSERT_EQ(server.BindConnection(old, "Bob", "bobpw", servertest::Version, servertest::Platform, false, false, 0), 1);
	auto again = world.Client("10.0.0.2", 4001);
	again->Attempt("Bob", "bobpw");
	world.Rounds(6);
	EXPECT_TRUE(WithId(again->Receive(), NETMSG_QUIT).empty()) << "it waits first";
	// 90 rounds of 100 ms are 9 seconds, one more than the timeout.
	world.Rounds(90, 100);
	const auto quits = WithId(again->Receive(), NETMSG_QUIT);
	ASSERT_EQ(quits.size(), 1u);
	EXPECT_EQ(QuitText(quits[0]), "Connection rejected: User can not reconnect");
	EXPECT_EQ(server.GetParticipants()[1].link, old) << "the live link keeps its slot";

	// strangers trying a live player's name hold a connection each: a few wait, the rest are refused
	std::vector<std::shared_ptr<servertest::CNetClient>> tries;
	// One more than the 16 that may wait. Each try has an address of its own, which keeps the
	// limits per address out of the count.
	for (int i = 0; i < 17; ++i) {
		const std::string address = "10.0.1." + std::to_string(i + 1);
		tries.push_back(world.Client(address.c_str(), 4000));
		tries.back()->Attempt("Bob", "bobpw");
		world.Rounds(2);
	}
	// The whole series has to end within the eight seconds of the timeout; otherwise the earliest
	// tries would have been refused for waiting too long, and the zeros expected of the first 16
	// would fail.
	world.Rounds(6);
	for (size_t i = 0; i < tries.size(); ++i)
		EXPECT_EQ(WithId(tries[i]->Receive(), NETMSG_QUIT).size(), (i < 16) ? 0u : 1u) << "attempt " << i + 1;
}
