// Chat, system and forwarded log lines, Lua messages, map drawings and client
// data: what is logged (escaped), what is refused and what is counted.
#include "NetClientTestUtil.h"

#include "Game/InMapDraw.h"
#include "Game/InMapDrawModel.h"
#include "Records/Setup/ClientSetup.h"
#include "Net/Protocol/ChatMessage.h"
#include "Rendering/LineDrawer.h"
#include "System/Log/Level.h"
#include "System/ZlibUtil.h"

#include <string>
#include <vector>

namespace {
// Adds only the packing of client data to the common fixture, for the tests that need a payload
// which really inflates.
class NetTextTest : public CNetClientTest {
protected:
	/// Client data whose text is the given one, compressed as clients send it.
	static PacketPtr ClientDataOf(uint8_t player, const std::string& text)
	{
		return Proto().SendClientData(player,
		                              zlib::deflate(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
	}
};
} // namespace

TEST_F(NetTextTest, ForwardedLogLinesGoToTheNetSectionAtALevelTheLogKeeps)
{
	// The levels show three outcomes: debug is dropped, a warning keeps its level, and info is
	// raised to a notice so that it still reaches the log.
	Run({Proto().SendLogMsg(1, LOG_LEVEL_DEBUG, "quiet"), Proto().SendLogMsg(1, LOG_LEVEL_WARNING, "loud\nfake line"),
	     Proto().SendLogMsg(1, LOG_LEVEL_INFO, "a load step"), Proto().SendLogMsg(66, LOG_LEVEL_ERROR, "nobody")});
	EXPECT_FALSE(Logged("quiet"));
	// A section's lines below a notice never reach the log; the dumps' own section keeps
	// them off a player's console, warnings and worse excepted.
	struct SCase {
		const char* text;
		int level;
	};
	const SCase cases[] = {
	    {"[Game::ClientReadNet][LOGMSG] sender=\"player1\" string=\"loud\\x0afake line\"", LOG_LEVEL_WARNING},
	    {"[Game::ClientReadNet][LOGMSG] sender=\"player1\" string=\"a load step\"", LOG_LEVEL_NOTICE},
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.text);
		bool found = false;
		// Level, section and text must match in the same record. Searching for the text alone
		// would accept a line logged at the wrong level.
		for (const SCapturedRecord& r : capture.Records())
			found = found || (r.level == c.level && r.section == "Net" && r.text.find(c.text) != std::string::npos);
		EXPECT_TRUE(found) << capture.AllText();
	}
	EXPECT_TRUE(Logged("[Game::ClientReadNet][NETMSG_LOGMSG] exception \"invalid player number\""));
	EXPECT_EQ(TotalTraffic(), 0);
}

TEST_F(NetTextTest, LuaMessagesMustSayTheirOwnSize)
{
	const PacketPtr good = Proto().SendLuaMsg(1, 2000, 0, {1, 2, 3});
	Run({good});
	EXPECT_EQ(Traffic(1, NETMSG_LUAMSG), int(good->length));

	std::vector<uint8_t> bytes(good->data, good->data + good->length);
	// Byte 1 is the low byte of the size field, so the message now claims one byte more than it
	// has.
	++bytes[1];
	// A size the link would wait on never arrives through it; a replay could hand it over.
	Dispatch(Raw(bytes));
	EXPECT_TRUE(Logged("[Game::ClientReadNet][NETMSG_LUAMSG] exception \"invalid packet-size\""));
	Run({Proto().SendLuaMsg(55, 100, 0, {})});
	EXPECT_TRUE(Logged("[Game::ClientReadNet][NETMSG_LUAMSG] exception \"invalid player number\""));
	// Neither refused message has changed the sender's count.
	EXPECT_EQ(Traffic(1, NETMSG_LUAMSG), int(good->length));
}

TEST_F(NetTextTest, ClientDataIsLoggedOnlyWhenAskedAndOnlyWhenItInflates)
{
	const struct {
		bool logClientData;
		PacketPtr packet;
		const char* logged;
		bool counted;
	} cases[] = {
	    {false, ClientDataOf(1, "Engine: x"), nullptr, false},
	    {true, ClientDataOf(1, "Engine: x\nGPU: \x1b[1my"),
	     "[Game::ClientReadNet] Client Data for player 1 (player1): \nEngine: x\\x0aGPU: \\x1b[1my", true},
	    {true, Proto().SendClientData(1, {1, 2, 3, 4}), "Corrupt Client Data received from player 1", false},
	    // inflates past a megabyte
	    {true, ClientDataOf(1, std::string((1 << 20) + 1, 'a')), "Corrupt Client Data received from player 1", false},
	    {true, Proto().SendClientData(9, {1}), "Invalid player number (9) in NETMSG_CLIENTDATA", false},
	};
	for (const auto& c : cases) {
		// The setting is written for each case, as the one before may have left it the other way.
		configHandler->Set("LogClientData", c.logClientData ? 1 : 0, true);
		const int before = TotalTraffic();
		Run({c.packet});
		// Only data that was inflated and logged is counted. The largest text is 1048577 bytes,
		// one more than a megabyte, and is reported like broken data, so a small packet cannot
		// make the client unpack without bound.
		EXPECT_EQ(TotalTraffic() - before, c.counted ? int(c.packet->length) : 0) << c.packet->length;
		if (c.logged != nullptr) {
			EXPECT_TRUE(Logged(c.logged)) << capture.AllText();
		} else {
			// Works only while this case stands first: the captured log keeps growing, and the
			// later cases write lines with these words.
			EXPECT_FALSE(Logged("Client Data"));
		}
	}
}

TEST_F(NetTextTest, DrawingsChatAndSystemMessagesCountUnderTheirSenders)
{
	const PacketPtr point = Proto().SendMapDrawPoint(2, 100.0f, 200.0f, "look\nhere", false);
	const PacketPtr line = Proto().SendMapDrawLine(1, 0.0f, 0.0f, 50.0f, 50.0f, true);
	const PacketPtr erase = Proto().SendMapErase(1, 100.0f, 200.0f);
	// The size of 12 is right and only the kind, 7, is unknown, so this differs from the next
	// message, which cannot be read at all.
	const std::vector<uint8_t> unknownKind = {NETMSG_MAPDRAW, 12, 1, 7, 0, 0, 0, 0, 0, 0, 0, 0};
	// An erasure needs a position, but only two bytes follow the kind. The size field agrees with
	// the length, so the lack shows only while unpacking.
	const std::vector<uint8_t> cutShort = {NETMSG_MAPDRAW, 6, 1, MAPDRAW_ERASE, 0, 0};
	const PacketPtr chat = ChatMessage(1, ChatMessage::TO_EVERYONE, "gg\x1b[2J").Pack();
	const PacketPtr system = Proto().SendSystemMessage(255, "Server says\nhi");
	// The erasure is held back for a second run, so that the point can first be seen in the model.
	Run({point, line, Raw(unknownKind), Raw(cutShort), chat, system});
	ASSERT_EQ(inMapDrawerModel->numPoints, 1u);
	const CInMapDrawModel::DrawQuad* quad = inMapDrawerModel->GetDrawQuad(0, 0);
	ASSERT_EQ(quad->points.size(), 1u);
	// The label is kept raw, like a player's name.
	EXPECT_EQ(quad->points[0].label, "look\nhere");
	EXPECT_EQ(inMapDrawerModel->numLines, 1u);
	EXPECT_TRUE(Logged("[InMapDraw::GotNetMsg] exception \"Unpack failure (type)\" unpacking packet"));
	EXPECT_TRUE(Logged("<player1> gg\\x1b[2J"));
	EXPECT_TRUE(Logged("Server says\\x0ahi"));

	Run({erase});
	EXPECT_EQ(inMapDrawerModel->numPoints, 0u);
	EXPECT_EQ(inMapDrawerModel->numLines, 1u) << "far from the erasure";

	EXPECT_EQ(Traffic(2, NETMSG_MAPDRAW), int(point->length));
	// A kind of a newer peer is read and skipped; the unreadable one is not counted.
	EXPECT_EQ(Traffic(1, NETMSG_MAPDRAW), int(line->length + erase->length + unknownKind.size()));
	EXPECT_EQ(Traffic(1, NETMSG_CHAT), int(chat->length));
	// Sent with 255, the server's number, but booked under -1.
	EXPECT_EQ(Traffic(-1, NETMSG_SYSTEMMSG), int(system->length));
	const auto& senderOne = game->playerTraffic.find(1)->second;
	EXPECT_EQ(senderOne.total, int(line->length + erase->length + unknownKind.size() + chat->length));
	// Everything except the cut-off drawing, which shows that its 6 bytes were not booked under
	// some other sender.
	EXPECT_EQ(TotalTraffic(),
	          int(point->length + line->length + erase->length + unknownKind.size() + chat->length + system->length));
}

TEST_F(NetTextTest, AProgramThatDrawsNoWorldDropsTheCollectedLinesEachUpdate)
{
	constexpr float White[4] = {1.0f, 1.0f, 1.0f, 1.0f};
	// One start and one segment make a single solid strip, which gives the checks below an exact
	// count.
	const auto collectLine = [&] {
		lineDrawer.StartPath(float3(0.0f, 0.0f, 0.0f), White);
		lineDrawer.DrawLine(float3(1.0f, 0.0f, 1.0f), White);
	};
	collectLine();
	game->Update();
	EXPECT_EQ(lineDrawer.solidStrips.size(), 1u) << "a drawing view draws them in its world pass";
	view->draws = false;
	collectLine();
	game->Update();
	// With no world pass to use them up, the strips would otherwise pile up from one update to the
	// next.
	EXPECT_TRUE(lineDrawer.solidStrips.empty());
	// The line drawer outlives the test, so its lines are cleared along with resetting the view.
	view->draws = true;
	lineDrawer.Clear();
}
