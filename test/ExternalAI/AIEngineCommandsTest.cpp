// The commands of the AI callback table's slot 0 that are no unit orders, on a
// small unit world: map marks, start positions, pauses and units given away
// leave as network messages; paths go to the path manager; Lua calls, command
// text and the drawers go to the program's host, here one that records.
#include "ExternalAI/AICommands.h"
#include "ExternalAI/AIHost.h"
#include "ExternalAI/Interface/AISCommands.h"
#include "ExternalAI/SkirmishAICallback.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Net/Protocol/BaseNetProtocol.h"
#include "Net/Protocol/NetProtocol.h"
#include "Net/Transport/LocalConnection.h"
#include "Net/Transport/RawPacket.h"
#include "Sim/Path/IPathManager.h"
#include "Sim/Units/UnitTestUtil.h"
#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The records' layouts are the plug-ins' as much as the engine's.
static_assert(sizeof(SSendUnitsCommand) == 24 && offsetof(SSendUnitsCommand, ret_sentUnits) == 16);
// A one-byte flag, padding up to 8, then an 8-byte pointer: sizes like this hold only where
// pointers take 8 bytes, so a 32-bit build stops at these checks.
static_assert(sizeof(SSendStartPosCommand) == 16 && offsetof(SSendStartPosCommand, pos_posF3) == 8);
static_assert(sizeof(SInitPathCommand) == 32 && offsetof(SInitPathCommand, ret_pathId) == 24);
static_assert(sizeof(SGetNextWaypointPathCommand) == 16);
static_assert(sizeof(SAddNotificationDrawerCommand) == 24 && offsetof(SAddNotificationDrawerCommand, alpha) == 16);
// Two one-byte flags lie at 28 and 29, two bytes of padding follow and facing starts at 32; the 36
// bytes used round up to 40 for the pointer's alignment.
static_assert(sizeof(SDrawUnitDrawerCommand) == 40 && offsetof(SDrawUnitDrawerCommand, drawBorder) == 29 &&
              offsetof(SDrawUnitDrawerCommand, facing) == 32);
static_assert(sizeof(SDrawLineAndIconPathDrawerCommand) == 32 &&
              offsetof(SDrawLineAndIconPathDrawerCommand, alpha) == 24);
static_assert(sizeof(SCreateLineFigureDrawerCommand) == 40 &&
              offsetof(SCreateLineFigureDrawerCommand, ret_newFigureGroupId) == 32);
static_assert(sizeof(SSetColorFigureDrawerCommand) == 24);
static_assert(sizeof(STraceRayCommand) == 32 && offsetof(STraceRayCommand, ret_hitUnitId) == 24);
static_assert(sizeof(SPauseCommand) == 16);
static_assert(sizeof(SSetColorLineGraphDrawerDebugCommand) == 16);
static_assert(sizeof(SAddOverlayTextureDrawerDebugCommand) == 24);
// After the id and the padded pointer come four 4-byte values from 16 on, so h at 28 ends the
// record without padding at its tail. Swapping two of the four would keep the size, which is why
// the offset is checked too.
static_assert(sizeof(SUpdateOverlayTextureDrawerDebugCommand) == 32 &&
              offsetof(SUpdateOverlayTextureDrawerDebugCommand, h) == 28);

namespace {
constexpr int EngineCommandsAIId = 9;

// Stands in for the program's host: each override appends what it got to a vector, and the tests
// compare those vectors whole, so the order of calls counts. The few return values are the ones
// the callback hands back to the AI or acts on.
class CRecordingAIHost : public IAIHost {
public:
	struct LuaCall {
		bool ui;
		int team;
		std::string input;
	};
	struct DrawnUnit {
		int unitDefId, team, facing, timeoutFrame;
	};

	bool ProcessCommandText(const std::string& text) override
	{
		texts.push_back(text);
		// The result tells the caller whether the text was a command; the callback logs its notice
		// only on true.
		return text.starts_with("/");
	}
	void AddNotification(const float3& pos, const float3& color, float alpha) override
	{
		(void)pos;
		// The separate alpha is folded in, and the line drawer's colours go to the same vector, so
		// one comparison shows both colour scales side by side.
		colors.push_back({color.x, color.y, color.z, alpha});
	}
	std::optional<std::string> CallLua(bool ui, int team, const char* data, int size) override
	{
		// Copied by size, not up to the first NUL: "msg\0x" with size 5 is kept as five
		// characters, where a plain C string would end after three.
		luaCalls.push_back({ui, team, std::string(data, static_cast<size_t>(size))});
		return luaReply;
	}
	void AddTempDrawUnit(int unitDefId, int team, int facing, int timeoutFrame, const float3&, float, bool,
	                     bool) override
	{
		drawn.push_back({unitDefId, team, facing, timeoutFrame});
	}
	void LineDrawerSetLast(const float3&, const AIColor& color, bool restart) override
	{
		// Start and break both arrive through this one call and differ only in the flag.
		lineDrawer.push_back(restart ? "start" : "break");
		colors.push_back(color);
	}
	void LineDrawerDrawLine(const float3&, const AIColor& color) override
	{
		lineDrawer.push_back("line");
		colors.push_back(color);
	}
	void LineDrawerAddIcon(int commandId, const float3* pos) override
	{
		// A null position means "where the last line ended", so the two kinds of icon are recorded
		// under different words.
		lineDrawer.push_back((pos != nullptr ? "icon " : "icon at last ") + std::to_string(commandId));
	}
	void LineDrawerRestart() override { lineDrawer.push_back("restart"); }
	int DebugDraw(int team, const SAIDebugDrawRecord& record) override
	{
		debugTeams.push_back(team);
		debugRecords.push_back(record);
		// Mode 6 adds an overlay texture, whose new id is the return value; 41 is a value no test
		// passes in beforehand, so finding it in the AI's record proves the way back. Other modes
		// echo the handle they came with.
		return (record.mode == 6) ? 41 : record.texHandle;
	}

	std::vector<std::string> texts;
	std::vector<AIColor> colors;
	std::vector<LuaCall> luaCalls;
	// Unset stands for a host without a Lua handle, which is not the same as an empty reply.
	std::optional<std::string> luaReply;
	std::vector<DrawnUnit> drawn;
	std::vector<std::string> lineDrawer;
	std::vector<int> debugTeams;
	std::vector<SAIDebugDrawRecord> debugRecords;
};

// Path manager without a search: it notes the requests and deletions and answers each request with
// the same id and the same waypoints, both of which a test may change between calls.
class CFakePathManager : public IPathManager {
public:
	struct Request {
		const MoveDef* moveDef;
		float3 start, goal;
		bool synced, immediate;
	};
	unsigned int RequestPath(CSolidObject*, const MoveDef* moveDef, float3 start, float3 goal, float, bool synced,
	                         bool immediate) override
	{
		requests.push_back({moveDef, start, goal, synced, immediate});
		return pathId;
	}
	void GetPathWayPoints(unsigned int, std::vector<float3>& points, std::vector<int>&) const override
	{
		// Replaces the caller's list as a whole, so nothing it held before can add to a measured
		// length.
		points = waypoints;
	}
	void DeletePath(unsigned int id, bool) override { deleted.push_back(id); }
	float3 NextWayPoint(const CSolidObject*, unsigned int id, unsigned int, float3, float, bool) override
	{
		// The path's id comes back as x, which shows that the id the AI passed got here: path 12
		// gives (12, 6, 7).
		return {static_cast<float>(id), 6.0f, 7.0f};
	}

	// Must not be 0, since a path id of 0 is what the AI gets when no path was made.
	unsigned int pathId = 12;
	std::vector<float3> waypoints;
	std::vector<Request> requests;
	std::vector<unsigned int> deleted;
};

// Binds one AI to team 0 and puts both of its ways out under watch: messages sent through the
// global clientNet arrive at `server`, and calls to the program arrive at `host`. The globals set
// here point at objects of one test, so TearDown has to put them back.
class AIEngineCommandsTest : public CUnitWorldTest {
protected:
	void SetUp() override
	{
		CUnitWorldTest::SetUp();
		ASSERT_TRUE(skirmishAiCallback_BindSlot(EngineCommandsAIId, 0));
		clientNet = new CNetProtocol();
		clientNet->InitLocalClient();
		// The other end of the local connection clientNet has just opened; without it there would
		// be nowhere to read the sent messages from.
		server = std::make_unique<netcode::CLocalConnection>();
		aiHost = &host;
	}
	void TearDown() override
	{
		// `host` dies with the fixture and the path test's manager dies with that test's body, so
		// both globals go back to the null objects, which live on.
		aiHost = &nullAIHost;
		pathManager = &nullPathManager;
		delete clientNet;
		clientNet = nullptr;
		server.reset();
		skirmishAiCallback_Release(EngineCommandsAIId);
		CUnitWorldTest::TearDown();
	}
	// Takes everything out of the queue, so a second call returns only what was sent since. Tests
	// use this to split the messages by command; an assertion on Sent() also empties it for the
	// next step.
	std::vector<std::vector<unsigned char>> Sent()
	{
		std::vector<std::vector<unsigned char>> sent;
		// The bytes are copied because the packet is let go at the end of each round; a null
		// packet means that the queue is empty and ends the loop.
		while (auto p = server->GetData())
			sent.emplace_back(p->data, p->data + p->length);
		return sent;
	}
	// Returns the callback's own result: 0 for a command that was handled, even if it had no
	// effect, and -1 for a record that was refused. The data is untyped, so nothing but the
	// caller's care makes the record fit the topic.
	static int Handle(int topic, void* data)
	{
		return skirmishAiCallback_Engine_handleCommand(EngineCommandsAIId, -1, -1, topic, data);
	}

	std::unique_ptr<netcode::CLocalConnection> server;
	CRecordingAIHost host;
};

constexpr float NotFinite = std::numeric_limits<float>::infinity();
} // namespace

TEST_F(AIEngineCommandsTest, MapMarksStartPositionsAndPausesLeaveAsMessages)
{
	float pos[3] = {100.7f, 5.0f, 200.2f};
	float to[3] = {300.0f, 5.0f, 400.0f};
	// Only z is not finite, so a check that stopped at x or y would let this position through.
	float bad[3] = {100.0f, 5.0f, NotFinite};
	// Longer than the 255 a one-byte message length can state, so it has to be cut before it is
	// packed.
	const std::string longLabel(300, 'l');
	SAddPointDrawCommand point = {pos, "here"};
	SAddPointDrawCommand longPoint = {pos, longLabel.c_str()};
	SAddPointDrawCommand nullLabel = {pos, nullptr};
	SAddLineDrawCommand line = {pos, to};
	SRemovePointDrawCommand erase = {pos};
	SSendStartPosCommand start = {true, pos};
	SPauseCommand pause = {true, nullptr};
	struct Case {
		int topic;
		void* data;
		int message;
		int mapDrawKind; // -1: no map draw
		const char* why;
	} const cases[] = {
	    {COMMAND_DRAWER_POINT_ADD, &point, NETMSG_MAPDRAW, MAPDRAW_POINT, "a labelled point"},
	    {COMMAND_DRAWER_POINT_ADD, &longPoint, NETMSG_MAPDRAW, MAPDRAW_POINT, "a label too long is cut, not refused"},
	    {COMMAND_DRAWER_POINT_ADD, &nullLabel, NETMSG_MAPDRAW, MAPDRAW_POINT, "no label"},
	    {COMMAND_DRAWER_LINE_ADD, &line, NETMSG_MAPDRAW, MAPDRAW_LINE, "a line"},
	    {COMMAND_DRAWER_POINT_REMOVE, &erase, NETMSG_MAPDRAW, MAPDRAW_ERASE, "an erase"},
	    {COMMAND_SEND_START_POS, &start, NETMSG_STARTPOS, -1, "a start position"},
	    {COMMAND_PAUSE, &pause, NETMSG_PAUSE, -1, "a pause without a reason"},
	};
	// Each command must leave exactly one message; as Sent() drains the queue, a stray second one
	// fails its own case and not the next.
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(Handle(c.topic, c.data), 0);
		const auto sent = Sent();
		ASSERT_EQ(sent.size(), 1u);
		EXPECT_EQ(sent[0][0], c.message);
		// In a map draw, byte 1 is the length of the whole message and byte 3 the kind of mark.
		// Were the 300-letter label packed uncut, the message would be longer than 255, the byte
		// could not hold its size and the comparison would fail.
		if (c.mapDrawKind >= 0) {
			EXPECT_EQ(sent[0][3], c.mapDrawKind);
			EXPECT_EQ(sent[0][1], sent[0].size()) << "the one-byte length holds the whole message";
		}
	}

	SAddPointDrawCommand badPoint = {bad, "x"};
	SAddLineDrawCommand badLine = {pos, bad};
	SRemovePointDrawCommand badErase = {bad};
	SSendStartPosCommand badStart = {true, bad};
	SSendStartPosCommand noPos = {true, nullptr};
	// Four positions with an infinite z, one of them the far end of a line whose near end is good,
	// and one null position. The loop does not drain the queue, so the single check after it
	// covers all five.
	for (const auto& [topic, data] : std::vector<std::pair<int, void*>>{{COMMAND_DRAWER_POINT_ADD, &badPoint},
	                                                                    {COMMAND_DRAWER_LINE_ADD, &badLine},
	                                                                    {COMMAND_DRAWER_POINT_REMOVE, &badErase},
	                                                                    {COMMAND_SEND_START_POS, &badStart},
	                                                                    {COMMAND_SEND_START_POS, &noPos}}) {
		SCOPED_TRACE(topic);
		EXPECT_EQ(Handle(topic, data), -1) << "every client would apply a position that is not finite";
	}
	EXPECT_TRUE(Sent().empty());
}

TEST_F(AIEngineCommandsTest, PauseNoticeNamesTheTeamAndTheReason)
{
	// Has to exist before the commands run, as it can only hold what is logged while it lives.
	CLogCapture capture;
	SPauseCommand withReason = {true, "thinking"};
	SPauseCommand unpause = {false, nullptr};
	Handle(COMMAND_PAUSE, &withReason);
	Handle(COMMAND_PAUSE, &unpause);
	std::vector<std::string> notices;
	for (const SCapturedRecord& r : capture.Records())
		notices.push_back(r.text);
	// A null reason is written as UNSPECIFIED, so the AI may leave it out.
	EXPECT_EQ(notices,
	          (std::vector<std::string>{"Skirmish AI controlling team 0 paused the game, reason: thinking",
	                                    "Skirmish AI controlling team 0 paused the game, reason: UNSPECIFIED"}));
	const auto sent = Sent();
	ASSERT_EQ(sent.size(), 2u);
	// The last byte of the pause message carries the flag: 1 to pause, 0 to go on.
	EXPECT_EQ(sent[0].back(), 1);
	EXPECT_EQ(sent[1].back(), 0);
}

TEST_F(AIEngineCommandsTest, GivenUnitsAreTheAIsOwnThatExistStoppedFirst)
{
	const CUnit* own1 = Spawn("tank", 200.0f, 200.0f, 0);
	const CUnit* own2 = Spawn("tank", 240.0f, 200.0f, 0);
	const CUnit* foreign = Spawn("tank", 260.0f, 200.0f, 2);
	// Two of the five ids may be given: the second unit is team 2's, 31999 names no unit and -4 is
	// out of range. The good ids stand first and last, so a bad one must be skipped and not end
	// the loop.
	const int ids[] = {own1->id, foreign->id, 31999, -4, own2->id};
	// The count starts at -7, which no outcome can produce, so a field that was never written
	// would show.
	SSendUnitsCommand give = {ids, 5, 2, -7};
	EXPECT_EQ(Handle(COMMAND_SEND_UNITS, &give), 0);
	EXPECT_EQ(give.ret_sentUnits, 2);
	const auto sent = Sent();
	// The stops have to go ahead of the share, while the units are still the AI's to order. One
	// stop leaves per unit, but one share for both.
	ASSERT_EQ(sent.size(), 3u) << "two stop orders, then the share";
	EXPECT_EQ(sent[0][0], NETMSG_AICOMMAND);
	EXPECT_EQ(sent[1][0], NETMSG_AICOMMAND);
	EXPECT_EQ(sent[2][0], NETMSG_AISHARE);

	struct Case {
		std::vector<int> ids;
		int count;
		int toTeam;
		// Having nothing to give is still a handled command and yields 0; only the malformed count
		// yields -1. The count written back is 0 either way.
		int result;
		const char* why;
	} const refused[] = {
	    {{foreign->id, 31999}, 2, 2, 0, "no unit of the AI's own"},
	    {{own1->id}, 1, 0, 0, "its own team"},
	    {{own1->id}, 1, 40, 0, "a team that does not exist"},
	    {{own1->id}, -1, 2, -1, "a negative count"},
	};
	for (const Case& c : refused) {
		SCOPED_TRACE(c.why);
		SSendUnitsCommand cmd = {c.ids.data(), c.count, c.toTeam, -7};
		EXPECT_EQ(Handle(COMMAND_SEND_UNITS, &cmd), c.result);
		EXPECT_EQ(cmd.ret_sentUnits, 0);
		EXPECT_TRUE(Sent().empty());
	}
	// Comes last because nothing in this test lifts the block again. The ids are those that gave
	// away two units above, so the 0 is due to the block alone.
	skirmishAiCallback_BlockOrders(EngineCommandsAIId);
	SSendUnitsCommand blocked = {ids, 5, 2, -7};
	Handle(COMMAND_SEND_UNITS, &blocked);
	EXPECT_EQ(blocked.ret_sentUnits, 0) << "an AI on its way out gives nothing away";
	EXPECT_TRUE(Sent().empty());
}

TEST_F(AIEngineCommandsTest, LuaRepliesFillAtMostTheOutputsRoomAndEndInNul)
{
	struct Case {
		int topic;
		std::optional<std::string> reply;
		std::string expected;
		const char* why;
	} const cases[] = {
	    {COMMAND_CALL_LUA_RULES, std::string(20000, 'r'), std::string(SKIRMISH_AI_LUA_OUTPUT_MAX, 'r'), "cut at 10239"},
	    {COMMAND_CALL_LUA_UI, std::string("ab\0cd", 5), "ab", "a NUL in the reply ends it"},
	    {COMMAND_CALL_LUA_RULES, std::nullopt, "", "no handle: an empty answer"},
	    {COMMAND_CALL_LUA_UI, std::string("ok"), "ok", "a short reply"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		host.luaReply = c.reply;
		host.luaCalls.clear();
		// One byte more than the longest reply: a cut reply fills 10239 characters and its NUL
		// takes the last place. The '#' filling makes a missing NUL visible, since the text read
		// back would then run on.
		std::vector<char> out(SKIRMISH_AI_LUA_OUTPUT_MAX + 1, '#');
		// One record type serves both Lua topics here, so the records of the two must keep the
		// same layout.
		SCallLuaRulesCommand call = {"msg\0x", 5, out.data()};
		EXPECT_EQ(Handle(c.topic, &call), 0);
		// Read as the plug-in would, up to the first NUL; that is why the reply "ab\0cd" is
		// expected as "ab".
		EXPECT_EQ(std::string(out.data()), c.expected);
		ASSERT_EQ(host.luaCalls.size(), 1u);
		EXPECT_EQ(host.luaCalls[0].ui, c.topic == COMMAND_CALL_LUA_UI);
		EXPECT_EQ(host.luaCalls[0].team, 0);
		EXPECT_EQ(host.luaCalls[0].input, std::string("msg\0x", 5)) << "the input goes by its size";
	}

	host.luaReply = std::string(20000, 'r');
	SCallLuaRulesCommand noBuffer = {"m", 1, nullptr};
	// Without an output buffer the call is still made and its reply, long as it is, is dropped.
	EXPECT_EQ(Handle(COMMAND_CALL_LUA_RULES, &noBuffer), 0);
	SCallLuaRulesCommand negative = {"m", -1, nullptr};
	SCallLuaRulesCommand noInput = {nullptr, 3, nullptr};
	// Forgets the call just made without a buffer, so the check below shows that both bad inputs
	// were refused before the host was asked.
	host.luaCalls.clear();
	EXPECT_EQ(Handle(COMMAND_CALL_LUA_RULES, &negative), -1);
	EXPECT_EQ(Handle(COMMAND_CALL_LUA_UI, &noInput), -1);
	EXPECT_TRUE(host.luaCalls.empty());

	// the program's null host has no Lua handles
	aiHost = &nullAIHost;
	// With no Lua handle the answer is an empty string, so the buffer's first byte must turn from
	// '#' to NUL.
	std::vector<char> out(8, '#');
	SCallLuaRulesCommand call = {"m", 1, out.data()};
	EXPECT_EQ(Handle(COMMAND_CALL_LUA_RULES, &call), 0);
	EXPECT_EQ(out[0], '\0');
}

TEST_F(AIEngineCommandsTest, ColoursAreDividedBy256ForNotificationsAndGraphsAnd255ForTheLineDrawer)
{
	float pos[3] = {1.0f, 2.0f, 3.0f};
	short white[3] = {255, 255, 255};
	SAddNotificationDrawerCommand note = {pos, white, 255};
	SStartPathDrawerCommand start = {pos, white, 255};
	SDrawLinePathDrawerCommand line = {pos, white, 255};
	SDrawLineAndIconPathDrawerCommand lineIcon = {70, pos, white, 255};
	SBreakPathDrawerCommand brk = {pos, white, 255};
	EXPECT_EQ(Handle(COMMAND_DRAWER_ADD_NOTIFICATION, &note), 0);
	EXPECT_EQ(Handle(COMMAND_DRAWER_PATH_START, &start), 0);
	EXPECT_EQ(Handle(COMMAND_DRAWER_PATH_DRAW_LINE, &line), 0);
	EXPECT_EQ(Handle(COMMAND_DRAWER_PATH_DRAW_LINE_AND_ICON, &lineIcon), 0);
	EXPECT_EQ(Handle(COMMAND_DRAWER_PATH_BREAK, &brk), 0);
	// 255 / 256 is 0.99609375, which a float holds exactly, so the colours can be compared without
	// a tolerance. The same 255 divided by 255 gives 1.
	const AIColor by256 = {0.99609375f, 0.99609375f, 0.99609375f, 0.99609375f};
	const AIColor by255 = {1.0f, 1.0f, 1.0f, 1.0f};
	// Five commands with a colour, in the order they were handled: the notification first, then
	// start, line, line with icon, and break.
	EXPECT_EQ(host.colors, (std::vector<AIColor>{by256, by255, by255, by255, by255}));

	SDrawIconAtLastPosPathDrawerCommand iconAtLast = {71};
	SRestartPathDrawerCommand sameColor = {true};
	SRestartPathDrawerCommand newColor = {false};
	EXPECT_EQ(Handle(COMMAND_DRAWER_PATH_DRAW_ICON_AT_LAST_POS, &iconAtLast), 0);
	EXPECT_EQ(Handle(COMMAND_DRAWER_PATH_RESTART, &sameColor), 0);
	EXPECT_EQ(Handle(COMMAND_DRAWER_PATH_RESTART, &newColor), 0);
	EXPECT_EQ(Handle(COMMAND_DRAWER_PATH_FINISH, nullptr), 0) << "finishing a path reads no record";
	// A line with an icon reaches the drawer as two calls, the icon before its line. Both restarts
	// look alike, as the host's call takes no colour flag, and finishing a path adds no entry.
	EXPECT_EQ(host.lineDrawer, (std::vector<std::string>{"start", "line", "icon 70", "line", "break", "icon at last 71",
	                                                     "restart", "restart"}));

	SSetColorLineGraphDrawerDebugCommand graphColor = {3, white};
	EXPECT_EQ(Handle(COMMAND_DEBUG_DRAWER_GRAPH_LINE_SET_COLOR, &graphColor), 0);
	ASSERT_EQ(host.debugRecords.size(), 1u);
	EXPECT_EQ(host.debugRecords[0].color, float3(0.99609375f, 0.99609375f, 0.99609375f));

	// A null colour or a null position is refused, since both are read through their pointers.
	SAddNotificationDrawerCommand noColor = {pos, nullptr, 255};
	SStartPathDrawerCommand noPos = {nullptr, white, 255};
	EXPECT_EQ(Handle(COMMAND_DRAWER_ADD_NOTIFICATION, &noColor), -1);
	EXPECT_EQ(Handle(COMMAND_DRAWER_PATH_START, &noPos), -1);
}

TEST_F(AIEngineCommandsTest, DebugDrawerRecordsCarryOnlyTheirTopicsFields)
{
	const float texture[4] = {0.1f, 0.2f, 0.3f, 0.4f};
	// The id field starts at -1, which must neither reach the drawer nor be left standing: the
	// drawer gets 0 and the record gets the new id.
	SAddOverlayTextureDrawerDebugCommand add = {-1, texture, 2, 2};
	EXPECT_EQ(Handle(COMMAND_DEBUG_DRAWER_OVERLAYTEXTURE_ADD, &add), 0);
	EXPECT_EQ(add.ret_overlayTextureId, 41) << "the drawer's new texture id";
	// Four different numbers, so that any two fields mixed up on the way would show.
	SUpdateOverlayTextureDrawerDebugCommand update = {41, texture, 1, 2, 3, 4};
	EXPECT_EQ(Handle(COMMAND_DEBUG_DRAWER_OVERLAYTEXTURE_UPDATE, &update), 0);
	SAddPointLineGraphDrawerDebugCommand point = {5, 1.5f, 2.5f};
	EXPECT_EQ(Handle(COMMAND_DEBUG_DRAWER_GRAPH_LINE_ADD_POINT, &point), 0);
	SSetLabelOverlayTextureDrawerDebugCommand label = {41, "heat"};
	EXPECT_EQ(Handle(COMMAND_DEBUG_DRAWER_OVERLAYTEXTURE_SET_LABEL, &label), 0);

	ASSERT_EQ(host.debugRecords.size(), 4u);
	EXPECT_EQ(host.debugTeams, (std::vector<int>{0, 0, 0, 0}));
	const SAIDebugDrawRecord& a = host.debugRecords[0];
	EXPECT_EQ(a.mode, 6);
	// The same pointer, not a copy: the pixels stay the AI's, and a host that needs them later has
	// to copy them during the call.
	EXPECT_EQ(a.texData, texture);
	EXPECT_EQ(a.w, 2.0f);
	EXPECT_EQ(a.h, 2.0f);
	EXPECT_EQ(a.texHandle, 0) << "an out field goes in as zero";
	const SAIDebugDrawRecord& u = host.debugRecords[1];
	EXPECT_EQ(u.mode, 7);
	EXPECT_EQ(u.texHandle, 41);
	EXPECT_EQ(std::vector<float>({u.x, u.y, u.w, u.h}), std::vector<float>({1.0f, 2.0f, 3.0f, 4.0f}));
	const SAIDebugDrawRecord& p = host.debugRecords[2];
	EXPECT_EQ(p.mode, 0);
	EXPECT_EQ(p.lineId, 5);
	// A point has no size, so w and h stay 0 and, below, the texture fields stay empty: each
	// record starts clear and takes over nothing from the texture commands before it.
	EXPECT_EQ(std::vector<float>({p.x, p.y, p.w, p.h}), std::vector<float>({1.5f, 2.5f, 0.0f, 0.0f}));
	EXPECT_EQ(p.texHandle, 0);
	EXPECT_EQ(p.texData, nullptr);
	EXPECT_TRUE(p.label.empty());
	EXPECT_EQ(host.debugRecords[3].mode, 11);
	EXPECT_EQ(host.debugRecords[3].label, "heat");

	// A null label is refused before the drawer is called, so the count stays at four.
	SSetLabelLineGraphDrawerDebugCommand noLabel = {5, nullptr};
	EXPECT_EQ(Handle(COMMAND_DEBUG_DRAWER_GRAPH_LINE_SET_LABEL, &noLabel), -1);
	EXPECT_EQ(host.debugRecords.size(), 4u);
}

TEST_F(AIEngineCommandsTest, DrawnUnitsNeedARealDefinitionAndEndAfterTheirLifetime)
{
	gs->frameNum = 100;
	float pos[3] = {1.0f, 2.0f, 3.0f};
	// Definition ids run from 1 up to and including the count, so the count itself is the last
	// good id, and 0 and count + 1 are the nearest bad ones.
	const int lastDef = static_cast<int>(unitDefHandler->NumUnitDefs());
	for (const int id : {0, -1, lastDef + 1}) {
		SCOPED_TRACE(id);
		SDrawUnitDrawerCommand cmd = {id, pos, 0.0f, 30, 1, false, false, 2};
		EXPECT_EQ(Handle(COMMAND_DRAWER_DRAW_UNIT, &cmd), -1);
	}
	EXPECT_TRUE(host.drawn.empty());
	SDrawUnitDrawerCommand cmd = {lastDef, pos, 0.0f, 30, 1, true, true, 2};
	EXPECT_EQ(Handle(COMMAND_DRAWER_DRAW_UNIT, &cmd), 0);
	ASSERT_EQ(host.drawn.size(), 1u);
	EXPECT_EQ(host.drawn[0].unitDefId, lastDef);
	EXPECT_EQ(host.drawn[0].team, 1);
	EXPECT_EQ(host.drawn[0].facing, 2);
	// The host gets the frame of the end, not a lifetime: frame 100 plus 30 frames.
	EXPECT_EQ(host.drawn[0].timeoutFrame, 130);
}

TEST_F(AIEngineCommandsTest, CommandTextRunsOnlyWhenItIsACommandAndLeavesANotice)
{
	CLogCapture capture;
	SSendTextMessageCommand chat = {"hello", 0};
	SSendTextMessageCommand command = {"/give tank", 0};
	SSendTextMessageCommand none = {nullptr, 0};
	EXPECT_EQ(Handle(COMMAND_SEND_TEXT_MESSAGE, &chat), 0);
	EXPECT_EQ(Handle(COMMAND_SEND_TEXT_MESSAGE, &command), 0);
	EXPECT_EQ(Handle(COMMAND_SEND_TEXT_MESSAGE, &none), 0);
	// Both texts are offered to the host, which decides what is a command; a null text never gets
	// that far, yet counts as handled.
	EXPECT_EQ(host.texts, (std::vector<std::string>{"hello", "/give tank"}));
	ASSERT_EQ(capture.Records().size(), 1u);
	EXPECT_NE(capture.Records()[0].text.find("(team 0)>: /give tank"), std::string::npos) << capture.Records()[0].text;
	EXPECT_TRUE(Sent().empty());
}

TEST_F(AIEngineCommandsTest, PathsAreSearchedAtOnceOnThisHostAndMeasuredAlongTheirWaypoints)
{
	float start[3] = {0.0f, 0.0f, 0.0f};
	// 30 across and 40 down make a straight distance of exactly 50.
	float goal[3] = {30.0f, 0.0f, 40.0f};

	// Without a real path manager the command still counts as handled; -1 in the record is how the
	// AI learns that there is no length.
	SGetApproximateLengthPathCommand noManager = {start, goal, 0, 8.0f, 0.0f};
	EXPECT_EQ(Handle(COMMAND_PATH_GET_APPROXIMATE_LENGTH, &noManager), 0);
	EXPECT_EQ(noManager.ret_approximatePathLength, -1.0f) << "the null path manager";

	CFakePathManager paths;
	pathManager = &paths;
	SInitPathCommand init = {start, goal, 0, 8.0f, -1};
	EXPECT_EQ(Handle(COMMAND_PATH_INIT, &init), 0);
	EXPECT_EQ(init.ret_pathId, 12);
	ASSERT_EQ(paths.requests.size(), 1u);
	EXPECT_EQ(paths.requests[0].moveDef, moveDefHandler.GetMoveDefByPathType(0));
	// The request is unsynced, as it is made on one host alone, and immediate, as the AI reads the
	// answer as soon as the call returns.
	EXPECT_FALSE(paths.requests[0].synced);
	EXPECT_TRUE(paths.requests[0].immediate);

	float next[3] = {};
	SGetNextWaypointPathCommand waypoint = {12, next};
	EXPECT_EQ(Handle(COMMAND_PATH_GET_NEXT_WAYPOINT, &waypoint), 0);
	EXPECT_EQ(std::vector<float>(next, next + 3), std::vector<float>({12.0f, 6.0f, 7.0f}));
	// Path 0 is answered without the manager, which would have returned (0, 6, 7).
	SGetNextWaypointPathCommand noPath = {0, next};
	EXPECT_EQ(Handle(COMMAND_PATH_GET_NEXT_WAYPOINT, &noPath), 0);
	EXPECT_EQ(std::vector<float>(next, next + 3), std::vector<float>({-1.0f, -1.0f, -1.0f}));
	SFreePathCommand free = {12};
	EXPECT_EQ(Handle(COMMAND_PATH_FREE, &free), 0);
	EXPECT_EQ(paths.deleted, std::vector<unsigned>{12});

	struct Case {
		std::vector<float3> waypoints;
		float length;
		const char* why;
	} const cases[] = {
	    {{}, 50.0f, "no waypoints: the straight distance"},
	    {{{0.0f, 0.0f, 10.0f}, {0.0f, 0.0f, 20.0f}, {30.0f, 0.0f, 60.0f}}, 70.0f, "from the start along each leg"},
	};
	// The second case adds 10, 10 and a last leg of 30 by 40, which is 50, to make 70. The sum
	// ends at the last waypoint: going on to the goal, 20 back, would make 90. With no waypoints
	// the 50 from start to goal stands in.
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		paths.waypoints = c.waypoints;
		paths.deleted.clear();
		SGetApproximateLengthPathCommand length = {start, goal, 0, 8.0f, 0.0f};
		EXPECT_EQ(Handle(COMMAND_PATH_GET_APPROXIMATE_LENGTH, &length), 0);
		EXPECT_FLOAT_EQ(length.ret_approximatePathLength, c.length);
		// The path was requested only to be measured and the AI never learns its id, so nobody
		// else could free it.
		EXPECT_EQ(paths.deleted, std::vector<unsigned>{12}) << "the measured path is freed";
	}

	paths.requests.clear();
	float badGoal[3] = {1.0f, std::nanf(""), 1.0f};
	// The count is one past the last path type, the smallest index that is too large.
	SInitPathCommand noMoveDef = {start, goal, static_cast<int>(moveDefHandler.GetNumMoveDefs()), 8.0f, -1};
	SInitPathCommand negative = {start, goal, -1, 8.0f, -1};
	SInitPathCommand notFinite = {start, badGoal, 0, 8.0f, -1};
	// All three count as handled and overwrite the -1 with 0, the id for "no path".
	for (SInitPathCommand* cmd : {&noMoveDef, &negative, &notFinite}) {
		EXPECT_EQ(Handle(COMMAND_PATH_INIT, cmd), 0);
		EXPECT_EQ(cmd->ret_pathId, 0);
	}
	SGetApproximateLengthPathCommand noLength = {start, goal, -1, 8.0f, 0.0f};
	Handle(COMMAND_PATH_GET_APPROXIMATE_LENGTH, &noLength);
	EXPECT_EQ(noLength.ret_approximatePathLength, -1.0f);
	// The checks come before the request: not one of the four bad commands reached the path
	// manager.
	EXPECT_TRUE(paths.requests.empty());
}

TEST_F(AIEngineCommandsTest, TraceRaysReportOnlyUnitsTheAISeesUnlessItCheats)
{
	const CUnit* source = Spawn("tank", 200.0f, 200.0f, 0);
	CUnit* enemy = Spawn("tank", 300.0f, 200.0f, 2);
	// Starts 10 ahead of the source's centre and at its middle height, level with the enemy 90
	// further on, which is why a hit must lie nearer than 100.
	float from[3] = {210.0f, source->midPos.y, 200.0f};
	float dir[3] = {1.0f, 0.0f, 0.0f};

	// Builds a new record for each ray, with -9 as a mark for "not written". `dir` is captured by
	// reference, so turning it later turns the next ray.
	auto trace = [&](int srcUnitId) {
		STraceRayCommand ray = {from, dir, 500.0f, srcUnitId, -9, 0};
		EXPECT_EQ(Handle(COMMAND_TRACE_RAY, &ray), 0);
		return ray;
	};
	// Clears what ally team 0 sees of the enemy; the ray itself still meets the unit, so only the
	// sight check can hide it.
	enemy->StoreLosStatus(0, 0);
	STraceRayCommand hidden = trace(source->id);
	EXPECT_EQ(hidden.ret_hitUnitId, -9) << "an unseen unit leaves the record as it was";
	EXPECT_EQ(hidden.rayLen, 500.0f);

	enemy->StoreLosStatus(0, CUnit::LOS_INLOS);
	STraceRayCommand seen = trace(source->id);
	EXPECT_EQ(seen.ret_hitUnitId, enemy->id);
	EXPECT_LT(seen.rayLen, 100.0f) << "the distance to the hit";
	EXPECT_EQ(trace(31999).ret_hitUnitId, -9) << "no source unit: nothing traced";

	ASSERT_TRUE(skirmishAiCallback_Cheats_setEnabled(EngineCommandsAIId, true));
	enemy->StoreLosStatus(0, 0);
	EXPECT_EQ(trace(source->id).ret_hitUnitId, enemy->id) << "the cheating view sees every unit";
	// Turns the ray back over the source's own place at x 200; that it still counts as a miss
	// shows that the source does not stop its own ray.
	dir[0] = -1.0f;
	STraceRayCommand miss = trace(source->id);
	EXPECT_EQ(miss.ret_hitUnitId, -1) << "the cheating view writes a miss";
	EXPECT_EQ(miss.rayLen, 500.0f);
}
