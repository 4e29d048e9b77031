// The map-drawing input: the bytes it sends, what it does with what comes back,
// its gestures and label prompt, the peeper's announcements and the AIs' reads.
#include "InMapDrawTestWorld.h"

#include "Game/GameControllerTextInput.h"
#include "Game/InMapDraw.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Net/Protocol/BaseNetProtocol.h"
#include "Net/Protocol/NetProtocol.h"
#include "Net/Transport/LocalConnection.h"
#include "System/Config/ConfigHandler.h"
#include "System/Log/LogCapture.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

namespace {
using PacketPtr = std::shared_ptr<const netcode::RawPacket>;
using Bytes = std::vector<uint8_t>;

PacketPtr Raw(const Bytes& bytes)
{
	return std::make_shared<netcode::RawPacket>(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// Copies the packet's range from data to data + length, so two messages compare by content and
// length, and the bytes stay usable after the packet is released.
Bytes BytesOf(const PacketPtr& p)
{
	return Bytes(p->data, p->data + p->length);
}

// Joins one CInMapDraw to a client network object and a local connection that stands for the
// server: what the drawer sends is read back with Sent(), and what a client would receive goes
// straight to GotNetMsg. Ground, minimap and mouse buttons come from hooks. The world is a member,
// so the marker store and the players exist before SetUp and are still there during TearDown.
class InMapDrawTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		ConfigHandler::Instantiate(dir.Write("settings.cfg", ""), false);
		gu->myPlayerNum = 0;
		gu->myAllyTeam = 0;
		gu->spectating = false;
		gu->gameTime = 100.0f;
		clientNet = new CNetProtocol();
		clientNet->InitLocalClient();
		server = std::make_unique<netcode::CLocalConnection>();
		inMapDrawer = new CInMapDraw();
		drawer = inMapDrawer;
		// Reads ground through the fixture at call time, so a test can swap the function after the
		// drawer is built.
		drawer->hooks.groundPos = [this](int x, int y) { return ground(x, y); };
		// Screen x from 1000 up stands for the minimap, shifted back by 1000: a press at (1010,
		// 20) means world x 10, z 20. Below that it gives nullopt, and the ground hook decides the
		// position.
		drawer->hooks.miniMapPos = [](int x, int y) -> std::optional<float3> {
			if (x >= 1000)
				return float3(float(x - 1000), 0.0f, float(y));
			return std::nullopt;
		};
		drawer->hooks.buttonHeld = [this](int b) { return std::find(held.begin(), held.end(), b) != held.end(); };
	}
	// The text input and gu are globals that outlast the fixture. A label prompt left open by a
	// double press would carry over into the next test if it were not closed here.
	void TearDown() override
	{
		delete inMapDrawer;
		inMapDrawer = nullptr;
		server.reset();
		delete clientNet;
		clientNet = nullptr;
		gameTextInput.isWriting = false;
		gameTextInput.skipNextChar = false;
		gameTextInput.promptText.clear();
		gu->myPlayerNum = 0;
		gu->spectating = false;
		gu->gameTime = 0.0f;
		ConfigHandler::Deallocate();
	}
	// Empties the server's queue until GetData gives null, so a second call returns just what was
	// sent since the first. Tests call it between steps to tie packets to one gesture.
	std::vector<Bytes> Sent()
	{
		std::vector<Bytes> sent;
		while (PacketPtr p = server->GetData())
			sent.push_back(BytesOf(p));
		return sent;
	}

	CTempDir dir;
	CInMapDrawTestWorld world;
	std::unique_ptr<netcode::CLocalConnection> server;
	// Not owned: the same object as inMapDrawer, which TearDown deletes.
	CInMapDraw* drawer = nullptr;
	// Screen x and y become world x and z unchanged, so expected positions can be read off the
	// cursor arguments.
	std::function<float3(int, int)> ground = [](int x, int y) { return float3(float(x), 0.0f, float(y)); };
	std::vector<int> held;
	CLogCapture capture;
};
} // namespace

// The second byte is the size of the whole message. A point takes 4 leading bytes, 8 for x and z,
// the Lua flag and the label's zero, so 14 plus the label: 16 (0x10) for "hi". A line takes 4 + 16
// + 1 = 21 (0x15). Coordinates are 32 bits, low byte first, so 258 becomes 2, 1, 0, 0.
TEST_F(InMapDrawTest, MessagesHaveTheirFixedBytes)
{
	CBaseNetProtocol& proto = CBaseNetProtocol::Get();
	const struct {
		PacketPtr packet;
		Bytes bytes;
		const char* why;
	} cases[] = {
	    {proto.SendMapDrawPoint(3, 1000.7f, 2000.2f, "hi", false),
	     {0x20, 0x10, 0x03, 0x00, 0xE8, 0x03, 0, 0, 0xD0, 0x07, 0, 0, 0x00, 0x68, 0x69, 0x00},
	     "a point: truncated coordinates, the label and its zero"},
	    {proto.SendMapDrawPoint(3, 1.0f, 2.0f, "", true), {0x20, 14, 3, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1, 0}, "no label"},
	    {proto.SendMapErase(4, 5.0f, 6.0f), {0x20, 0x0C, 4, 1, 5, 0, 0, 0, 6, 0, 0, 0}, "an erase"},
	    {proto.SendMapDrawLine(2, 1.0f, 2.0f, 3.0f, 258.0f, true),
	     {0x20, 0x15, 2, 2, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 2, 1, 0, 0, 1},
	     "a line"},
	    {proto.SendMapErase(1, -40.0f, 6.0f), {0x20, 0x0C, 1, 1, 0, 0, 0, 0, 6, 0, 0, 0}, "negative x packs as 0"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(BytesOf(c.packet), c.bytes);
	}
}

TEST_F(InMapDrawTest, SendersCutLongLabelsAndBringPositionsOntoTheMapWithoutThrowing)
{
	// 240 ASCII bytes then a two-byte character: 241 would split it.
	const std::string longLabel = std::string(240, 'a') + "\xC3\xA9" + std::string(20, 'b');
	// One size byte can hold 255, and a point needs 14 bytes besides its label, so 241 label bytes
	// would just fit. Here byte 241 is the first half of the two-byte character, so the label ends
	// at 240 and the size is 254.
	drawer->SendPoint({1.0f, 0.0f, 1.0f}, longLabel, true);
	// Converting NaN or an out-of-range float to an integer is undefined in C++, so positions must
	// be clamped before they are packed: NaN and negative values arrive as 0, values past the map
	// as 1023.
	drawer->SendPoint({std::numeric_limits<float>::quiet_NaN(), 0.0f, 1e30f}, "", false);
	drawer->SendLine({std::numeric_limits<float>::infinity(), 0.0f, -1.0f}, {5.0f, 0.0f, 5.0f}, false);
	drawer->SendErase({-std::numeric_limits<float>::infinity(), 0.0f, 1.0f});
	const std::vector<Bytes> sent = Sent();
	ASSERT_EQ(sent.size(), 4u);
	EXPECT_EQ(sent[0][1], 14 + 240) << "cut before the split character";
	EXPECT_EQ(sent[0].size(), 14u + 240u);
	// Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would be
	// shifted into the sign bit.
	const auto u32 = [](const Bytes& b, int at) {
		return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
	};
	EXPECT_EQ(u32(sent[1], 4), 0u) << "NaN";
	EXPECT_EQ(u32(sent[1], 8), 1023u) << "past the map: its edge";
	EXPECT_EQ(u32(sent[2], 4), 1023u);
	EXPECT_EQ(u32(sent[2], 8), 0u);
	EXPECT_EQ(u32(sent[3], 4), 0u);

	// A spectator sends only while spectators may draw.
	gu->spectating = true;
	drawer->SetSpecMapDrawingAllowed(false);
	// The queue was emptied above, so a packet from any of these three senders would show up in
	// the check.
	drawer->SendPoint({1.0f, 0.0f, 1.0f}, "x", false);
	drawer->SendLine({1.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 1.0f}, false);
	drawer->SendErase({1.0f, 0.0f, 1.0f});
	EXPECT_TRUE(Sent().empty());
	EXPECT_NE(capture.AllText().find("[SetSpecMapDrawingAllowed] spectator map-drawing is disabled"),
	          std::string::npos);
}

// The rows share one store and run in order, so the expected counts are running totals: a point,
// then a line, six messages that change nothing, and an erase that takes both.
TEST_F(InMapDrawTest, ReceivedMessagesAreAppliedOrRefusedWithOneWarning)
{
	CBaseNetProtocol& proto = CBaseNetProtocol::Get();
	const std::string warning = "[InMapDraw::GotNetMsg] exception \"";
	// An accepted message returns its player number, a refused one -1. The player is checked
	// before the rest is read: the row for player 255 ends after its kind byte and still fails on
	// the number. An unknown kind (3) is no failure: it returns player 2, logs no warning and
	// stores nothing.
	const struct {
		Bytes bytes;
		int result;
		const char* failure;
		uint64_t points, lines;
	} cases[] = {
	    {BytesOf(proto.SendMapDrawPoint(1, 100.0f, 100.0f, "hi", false)), 1, nullptr, 1, 0},
	    {BytesOf(proto.SendMapDrawLine(1, 100.0f, 100.0f, 200.0f, 200.0f, false)), 1, nullptr, 1, 1},
	    {{0x20, 12, 9, 1, 0, 0, 0, 0, 0, 0, 0, 0}, -1, "Invalid player number", 1, 1},
	    {{0x20, 255, 255, 1}, -1, "Invalid player number", 1, 1},
	    {{0x20, 16, 1, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 'a', 'b', 'c'}, -1, "Unpack failure (string)", 1, 1},
	    {{0x20, 8, 1, 2, 1, 0, 0, 0}, -1, "Unpack failure (type)", 1, 1},
	    {{0x20, 3, 1}, -1, "Unpack failure (type)", 1, 1},
	    {{0x20, 12, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0}, 2, nullptr, 1, 1},
	    {BytesOf(proto.SendMapErase(0, 150.0f, 150.0f)), 0, nullptr, 0, 0},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.bytes.size());
		// Without this, a warning from an earlier row would satisfy or spoil the check of the
		// next.
		capture.Clear();
		EXPECT_EQ(drawer->GotNetMsg(Raw(c.bytes)), c.result);
		EXPECT_EQ(inMapDrawerModel->numPoints, c.points);
		EXPECT_EQ(inMapDrawerModel->numLines, c.lines);
		const std::string text = capture.AllText();
		if (c.failure != nullptr) {
			EXPECT_NE(text.find(warning + c.failure + "\" unpacking packet"), std::string::npos) << text;
		} else {
			EXPECT_EQ(text.find(warning), std::string::npos) << text;
		}
	}
}

// A dropped Lua mark is not a refused message: GotNetMsg still returns the sender, 1, and just the
// counters show that nothing was stored. The flag in the message decides, not the player, since
// the same player's ordinary line is kept while Lua drawing is off.
TEST_F(InMapDrawTest, LuaMarksAreDroppedWhileLuaDrawingIsOff)
{
	CBaseNetProtocol& proto = CBaseNetProtocol::Get();
	drawer->SetLuaMapDrawingAllowed(false);
	EXPECT_NE(capture.AllText().find("[SetLuaMapDrawingAllowed] Lua map-drawing is disabled"), std::string::npos);
	EXPECT_EQ(drawer->GotNetMsg(proto.SendMapDrawLine(1, 1.0f, 1.0f, 2.0f, 2.0f, true)), 1);
	EXPECT_EQ(drawer->GotNetMsg(proto.SendMapDrawPoint(1, 1.0f, 1.0f, "lua", true)), 1);
	EXPECT_EQ(inMapDrawerModel->numLines + inMapDrawerModel->numPoints, 0u);
	EXPECT_EQ(drawer->GotNetMsg(proto.SendMapDrawLine(1, 1.0f, 1.0f, 2.0f, 2.0f, false)), 1);
	drawer->SetLuaMapDrawingAllowed(true);
	EXPECT_EQ(drawer->GotNetMsg(proto.SendMapDrawLine(1, 1.0f, 1.0f, 2.0f, 2.0f, true)), 1);
	EXPECT_EQ(inMapDrawerModel->numLines, 2u);
}

TEST_F(InMapDrawTest, DoublePressesOpenTheLabelPromptAndStrokesAreThrottled)
{
	const struct {
		float first, second;
		bool prompt;
		const char* why;
	} presses[] = {
	    {100.0f, 100.29f, true, "0.29 s apart"},
	    {100.0f, 100.3f, false, "0.3 s apart"},
	};
	for (const auto& c : presses) {
		SCOPED_TRACE(c.why);
		// The first row leaves the prompt open and a recent press time. With both reset, the first
		// press at 100 s is 100 s after the last one and cannot count as a double.
		drawer->awaitingLabel = false;
		drawer->lastLeftPressTime = 0.0f;
		gu->gameTime = c.first;
		drawer->MousePress(10, 20, 1);
		EXPECT_FALSE(drawer->awaitingLabel);
		// 0.29 s is inside the limit. In floats 100.3 - 100 is about 0.300003, so the second row
		// lies just past it. Both rows move the press time and the stroke's start to the second
		// press, whether or not the prompt opens.
		gu->gameTime = c.second;
		drawer->MousePress(11, 21, 1);
		EXPECT_EQ(drawer->awaitingLabel, c.prompt);
		EXPECT_FLOAT_EQ(drawer->lastLeftPressTime, c.second);
		EXPECT_EQ(drawer->lastStrokePos, float3(11.0f, 0.0f, 21.0f));
	}
	EXPECT_TRUE(Sent().empty()) << "left presses send nothing";

	// Early in the game the initial press time counts as a press.
	drawer->awaitingLabel = false;
	// 0.2 s after a stored time of 0 is within the 0.3 s limit, so a single press opens the
	// prompt. Opening it also ends drawing mode and turns on text input.
	drawer->lastLeftPressTime = 0.0f;
	gu->gameTime = 0.2f;
	drawer->drawingActive = true;
	drawer->MousePress(5, 5, 1);
	EXPECT_TRUE(drawer->awaitingLabel);
	EXPECT_FALSE(drawer->drawingActive);
	EXPECT_EQ(drawer->labelPos, float3(5.0f, 0.0f, 5.0f));
	EXPECT_TRUE(gameTextInput.isWriting);
	EXPECT_TRUE(gameTextInput.skipNextChar);
	EXPECT_EQ(gameTextInput.promptText, "Label: ");

	// Strokes: at most one segment per 0.05 s, the newer point first.
	held = {1};
	drawer->lastStrokeTime = 0.0f;
	drawer->lastStrokePos = {5.0f, 0.0f, 5.0f};
	// Ten seconds after the last stroke time of 0, this move sends (50, 60) to (5, 5) and becomes
	// the new starting point.
	gu->gameTime = 10.0f;
	drawer->MouseMove(50, 60, 0, 0, 1);
	gu->gameTime = 10.04f;
	drawer->MouseMove(70, 80, 0, 0, 1);
	EXPECT_EQ(drawer->lastStrokePos, float3(50.0f, 0.0f, 60.0f)) << "too soon: unchanged";
	// The interval runs from the last segment sent, at 10.0 s, not from the skipped move: 0.06 s
	// has passed, so this one goes out. It starts at (50, 60), so the skipped point leaves no gap
	// in the stroke.
	gu->gameTime = 10.06f;
	drawer->MouseMove(90, 100, 0, 0, 1);
	const std::vector<Bytes> sent = Sent();
	ASSERT_EQ(sent.size(), 2u);
	EXPECT_EQ(sent[0], BytesOf(CBaseNetProtocol::Get().SendMapDrawLine(0, 50.0f, 60.0f, 5.0f, 5.0f, false)));
	EXPECT_EQ(sent[1], BytesOf(CBaseNetProtocol::Get().SendMapDrawLine(0, 90.0f, 100.0f, 50.0f, 60.0f, false)));

	// No ground under the cursor: nothing, and the stroke keeps its point.
	ground = [](int, int) { return float3(-1.0f, 0.0f, -1.0f); };
	// Far past the 0.05 s limit, so the missing ground alone stops the move.
	gu->gameTime = 20.0f;
	drawer->MouseMove(1, 1, 0, 0, 1);
	drawer->MousePress(1, 1, 2);
	EXPECT_TRUE(Sent().empty());
	EXPECT_EQ(drawer->lastStrokePos, float3(90.0f, 0.0f, 100.0f));
}

// Button 2 places an unlabelled point and button 3 erases. The setting is changed while the drawer
// exists, and the next press already follows it.
TEST_F(InMapDrawTest, TheMinimapDrawsOnlyWhereTheSettingAllows)
{
	CBaseNetProtocol& proto = CBaseNetProtocol::Get();
	drawer->MousePress(1010, 20, 3);
	EXPECT_TRUE(Sent().empty()) << "a right press over the minimap needs MiniMapCanDraw";
	drawer->MousePress(1010, 20, 2);
	std::vector<Bytes> sent = Sent();
	ASSERT_EQ(sent.size(), 1u) << "a middle press still marks";
	EXPECT_EQ(sent[0], BytesOf(proto.SendMapDrawPoint(0, 10.0f, 20.0f, "", false)));
	configHandler->Set("MiniMapCanDraw", true, true);
	drawer->MousePress(1010, 20, 3);
	sent = Sent();
	ASSERT_EQ(sent.size(), 1u);
	EXPECT_EQ(sent[0], BytesOf(proto.SendMapErase(0, 10.0f, 20.0f)));
}

// Player 1 shares the viewer's ally team and player 2 does not. Both points must be stored, since
// announcing a mark must not keep it from the store; just the visible one is logged and pinged,
// and the line gives no ping.
TEST_F(InMapDrawTest, ThePeeperAnnouncesVisiblePointsAndNeverTakesThemOver)
{
	std::vector<std::pair<float3, float>> pings;
	drawer->hooks.miniMapPing = [&](const float3& pos, const float3& color, float alpha) {
		EXPECT_EQ(color, float3(1.0f, 1.0f, 1.0f));
		pings.emplace_back(pos, alpha);
	};
	EXPECT_EQ(drawer->GotNetMsg(CBaseNetProtocol::Get().SendMapDrawPoint(1, 100.0f, 100.0f, "look", false)), 1);
	EXPECT_EQ(drawer->GotNetMsg(CBaseNetProtocol::Get().SendMapDrawPoint(2, 100.0f, 100.0f, "hidden", false)), 2);
	EXPECT_EQ(drawer->GotNetMsg(CBaseNetProtocol::Get().SendMapDrawLine(1, 1.0f, 1.0f, 2.0f, 2.0f, false)), 1);
	EXPECT_EQ(inMapDrawerModel->numPoints, 2u);
	const std::string text = capture.AllText();
	EXPECT_NE(text.find("player1 added point: look"), std::string::npos) << text;
	EXPECT_EQ(text.find("hidden"), std::string::npos) << "an enemy's point is not announced";
	ASSERT_EQ(pings.size(), 1u);
	// The west half of the map is at height 10 and marks are stored 2 above it, so the ping is at
	// 12 although the message carries no height.
	EXPECT_FLOAT_EQ(pings[0].first.y, 12.0f);
	EXPECT_EQ(pings[0].second, 1.0f);
}

// Selection goes by team and not by what the viewer may see: team 2 is no ally of player 0, yet
// its marks are returned once it is listed.
TEST_F(InMapDrawTest, AIsReadMarksOfTheTeamsTheyList)
{
	const SMapDrawViewer me = CInMapDrawTestWorld::Viewer(0);
	CInMapDrawModel& model = world.Model();
	ASSERT_TRUE(model.AddPoint({10.0f, 0.0f, 10.0f}, "a", 0, me));
	ASSERT_TRUE(model.AddPoint({900.0f, 0.0f, 10.0f}, "b", 2, me));
	ASSERT_TRUE(model.AddPoint({10.0f, 0.0f, 900.0f}, "c", 1, me));
	ASSERT_TRUE(model.AddLine({10.0f, 0.0f, 10.0f}, {20.0f, 0.0f, 20.0f}, 2, me));
	std::array<int, 255> teams{};
	// The list ends at its first -1, so filling the array makes it empty at first and keeps it
	// terminated when entries are added from the front.
	teams.fill(-1);
	std::vector<PointMarker> points;
	std::vector<LineMarker> lines;

	drawer->GetPoints(points, 10, teams.data());
	EXPECT_TRUE(points.empty()) << "-1 first: no team";
	teams[0] = 2;
	teams[1] = 0;
	drawer->GetPoints(points, 0, teams.data());
	EXPECT_TRUE(points.empty());
	// Teams 2 and 0 are listed, so "c" of team 1 stays out. Results follow the store and not the
	// list: "a" comes first although team 2 does.
	drawer->GetPoints(points, 10, teams.data());
	ASSERT_EQ(points.size(), 2u);
	EXPECT_STREQ(points[0].label, "a");
	EXPECT_STREQ(points[1].label, "b");
	// Team colours in the test world are 10 * team + channel, so team 2 has 20, 21, 22.
	EXPECT_EQ(points[1].color[0], 20);
	EXPECT_EQ(points[1].color[2], 22);
	// The limit cuts the result to one. The vector held two before, so a call replaces its
	// contents and does not append.
	drawer->GetPoints(points, 1, teams.data());
	EXPECT_EQ(points.size(), 1u);
	drawer->GetLines(lines, 10, teams.data());
	ASSERT_EQ(lines.size(), 1u);
	EXPECT_FLOAT_EQ(lines[0].pos2.x, 20.0f);
	EXPECT_EQ(lines[0].color[1], 21);
}

TEST_F(InMapDrawTest, EveryClientStoresTheSameMarksAndSeesWhatItsAllianceAllows)
{
	CBaseNetProtocol& proto = CBaseNetProtocol::Get();
	// The relayed stream every client gets: two ally teams, a spectator, Lua's marks and erases.
	const std::vector<PacketPtr> stream = {
	    proto.SendMapDrawPoint(0, 100.0f, 100.0f, "mine", false),
	    proto.SendMapDrawLine(1, 120.0f, 100.0f, 300.0f, 300.0f, false),
	    proto.SendMapDrawPoint(2, 600.0f, 600.0f, "theirs", false),
	    proto.SendMapDrawPoint(2, 650.0f, 600.0f, "lua", true),
	    proto.SendMapDrawPoint(CInMapDrawTestWorld::Spectator, 800.0f, 100.0f, "spec", false),
	    proto.SendMapDrawPoint(CInMapDrawTestWorld::Spectator, 130.0f, 100.0f, "spec near", false),
	    proto.SendMapErase(0, 110.0f, 100.0f), // takes the player marks near, leaves the spectator's
	    proto.SendMapDrawLine(0, 900.0f, 900.0f, 950.0f, 950.0f, true),
	};
	// Plays the stream as one client would see it. Returns the stored marks as text and one digit
	// per mark in the same order, 1 where that viewer may see it.
	const auto play = [&](int viewer) {
		const SMapDrawViewer v = CInMapDrawTestWorld::Viewer(viewer);
		gu->myPlayerNum = v.playerNum;
		gu->myAllyTeam = v.allyTeam;
		gu->spectating = v.spectating;
		// The store is shared by the runs; without this a later viewer would also find the marks
		// of the earlier one.
		inMapDrawerModel->EraseAll();
		for (const PacketPtr& p : stream)
			EXPECT_GE(drawer->GotNetMsg(p), 0);
		std::string marks, seen;
		for (const CInMapDrawModel::DrawQuad& q : inMapDrawerModel->quads) {
			for (const CInMapDrawModel::MapPoint& m : q.points) {
				marks += m.label + "@" + std::to_string(int(m.pos.x)) + " ";
				seen += m.IsVisibleToPlayer(false, v) ? '1' : '0';
			}
			for (const CInMapDrawModel::MapLine& m : q.lines) {
				marks += "line@" + std::to_string(int(m.pos1.x)) + " ";
				seen += m.IsVisibleToPlayer(false, v) ? '1' : '0';
			}
		}
		return std::pair{marks, seen};
	};
	const auto [marksOfAlly, seenByAlly] = play(0);
	const auto [marksOfEnemy, seenByEnemy] = play(2);
	const auto [marksOfSpec, seenBySpec] = play(CInMapDrawTestWorld::Spectator);
	// Marks come quad by quad, points before lines within a quad, so z 100 precedes z 600 and z
	// 900 whatever the order of arrival. "mine" and the line from x 120 are gone through the
	// erase.
	EXPECT_EQ(marksOfAlly, "spec near@130 spec@800 theirs@600 lua@650 line@900 ");
	EXPECT_EQ(marksOfEnemy, marksOfAlly);
	EXPECT_EQ(marksOfSpec, marksOfAlly);
	// The digits match the five marks above: player 0 sees just the ally's line, player 2 the two
	// points of its own team, and the spectator all five.
	EXPECT_EQ(seenByAlly, "00001");
	EXPECT_EQ(seenByEnemy, "00110");
	EXPECT_EQ(seenBySpec, "11111");
	// A replay hands the same stream over again: the same store.
	EXPECT_EQ(play(2).first, marksOfAlly);
}
