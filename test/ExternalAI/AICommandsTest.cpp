// The command entry points of the AI callback table on a small unit world:
// unit-order records turned into engine orders and back into topics, slot 1's
// raw orders, resource shares, cheats, and the topics that are no command. What
// leaves is read from the client's connection to a local server.
#include "ExternalAI/AICommands.h"
#include "ExternalAI/AIHost.h"
#include "ExternalAI/Interface/AISCommands.h"
#include "ExternalAI/SkirmishAICallback.h"
#include "ExternalAI/SkirmishAICallbackUnits.h"
#include "Records/Setup/GameSetup.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Net/Protocol/BaseNetProtocol.h"
#include "Net/Protocol/NetProtocol.h"
#include "Net/Transport/LocalConnection.h"
#include "Net/Transport/RawPacket.h"
#include "Records/Command.h"
#include "Sim/Units/UnitTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {
constexpr int CommandsAIId = 4;

// Each test gets a unit world, an AI slot bound to team 0, and both ends of a local connection:
// the callbacks send through the global clientNet, and the tests read the raw bytes at the server
// end. Most tests therefore check two things, the number a call answers and whether a message
// left, because an answer of 0 does not by itself mean that anything was sent.
class AICommandsTest : public CUnitWorldTest {
protected:
	void SetUp() override
	{
		CUnitWorldTest::SetUp();
		ASSERT_TRUE(skirmishAiCallback_BindSlot(CommandsAIId, 0));
		clientNet = new CNetProtocol();
		clientNet->InitLocalClient();
		server = std::make_unique<netcode::CLocalConnection>();
	}
	void TearDown() override
	{
		// clientNet is a raw global pointer that SetUp filled, so this test owns the object. It is
		// set to null as well as deleted, so nothing that runs later can reach the freed
		// connection through it.
		delete clientNet;
		clientNet = nullptr;
		server.reset();
		skirmishAiCallback_Release(CommandsAIId);
		// The cheat test fills in player data here, and a leftover player count would change what
		// the next test is allowed to do.
		gLocalGameSetup.ResetState();
		gameSetup = &gLocalGameSetup;
		// The cheat test points aiHost at a local variable of its own body, which no longer exists
		// by now, so the pointer must go back before another test uses it.
		aiHost = &nullAIHost;
		CUnitWorldTest::TearDown();
	}
	/// The bytes of every message sent since the last look.
	std::vector<std::vector<unsigned char>> Sent()
	{
		// Reading takes the messages off the connection, so a second call right after the first
		// returns an empty list. A test that has sent something must look once before it can claim
		// that later calls sent nothing.
		std::vector<std::vector<unsigned char>> sent;
		while (auto p = server->GetData())
			sent.emplace_back(p->data, p->data + p->length);
		return sent;
	}
	static int Handle(int topic, void* data, int aiCommandId = -1)
	{
		return skirmishAiCallback_Engine_handleCommand(CommandsAIId, -1, aiCommandId, topic, data);
	}

	std::unique_ptr<netcode::CLocalConnection> server;
};

std::vector<float> OrderParams(const Command& c)
{
	// The whole list is returned so that one comparison covers the values, their order and their
	// count. A surplus or missing parameter fails as surely as a wrong one.
	std::vector<float> params;
	for (unsigned i = 0; i < c.GetNumParams(); ++i)
		params.push_back(c.GetParam(i));
	return params;
}
} // namespace

// This test needs no world and no slot: the conversions work on the records alone and are given
// the unit limit, 32000, as an argument.
TEST(AIUnitOrders, RecordsBecomeEngineOrdersAndMapBackToTheirTopics)
{
	float pos[3] = {1.0f, 2.0f, 3.0f};
	// The fields are unit id, group id, options and timeout. 0x1FF has nine bits set, and the
	// expected 0xFF shows that the ninth is dropped.
	const SUnitCommandHeader header = {5, 0, 0x1FF, 900};
	// A build order has no fixed engine id: unit definition 3 becomes command id -3. A facing of
	// -1 adds no parameter, so the three builds end up with one, zero and four parameters.
	SBuildUnitCommand buildFacing = {header, 3, nullptr, 2};
	SBuildUnitCommand buildBare = {header, 3, nullptr, -1};
	SBuildUnitCommand buildAt = {header, 3, pos, 1};
	SIntUnitCommand attack = {header, 9};
	SAreaUnitCommand attackArea = {header, pos, 50.0f};
	// Units and features share one parameter, split at the unit limit. Feature 7 is sent as 32000
	// + 7 = 32007, while unit 12 stays 12, and on the way back the same limit tells them apart.
	SIntUnitCommand reclaimFeature = {header, 7};
	SIntUnitCommand reclaimUnit = {header, 12};
	SCustomUnitCommand custom = {header, 34567, nullptr, 0};
	SBoolUnitCommand cloak = {header, true};
	const int loadIds[2] = {4, 6};
	SLoadUnitsUnitCommand load = {header, loadIds, 2};
	struct Case {
		int topic;
		const void* data;
		int commandId;
		std::vector<float> params;
		int backTopic;
		const char* why;
	} const cases[] = {
	    {35, &buildFacing, -3, {2.0f}, 35, "a build without a position keeps its facing"},
	    {35, &buildBare, -3, {}, 35, "no position, no facing: no parameters"},
	    {35, &buildAt, -3, {1.0f, 2.0f, 3.0f, 1.0f}, 35, "position, then facing"},
	    {45, &attack, 20, {9.0f}, 45, "attack unit: one parameter"},
	    {46, &attackArea, 20, {1.0f, 2.0f, 3.0f, 50.0f}, 46, "attack area: the same id, four parameters"},
	    {82, &reclaimFeature, 90, {32007.0f}, 82, "features are reclaimed above the unit ids"},
	    {63, &reclaimUnit, 90, {12.0f}, 63, "a unit id below the limit is a unit"},
	    {78, &custom, 34567, {}, 78, "any other id is custom"},
	    {65, &cloak, 95, {1.0f}, 65, "bools become 1.0"},
	    {57, &load, 75, {4.0f, 6.0f}, 57, "a list of units to load"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		Command cmd;
		ASSERT_TRUE(newCommand(c.data, c.topic, 32000, &cmd));
		EXPECT_EQ(cmd.GetID(), c.commandId);
		EXPECT_EQ(OrderParams(cmd), c.params);
		EXPECT_EQ(cmd.GetOpts(), 0xFF) << "the low 8 option bits";
		EXPECT_EQ(cmd.GetTimeOut(), 900);
		EXPECT_EQ(cmd.GetAiCommandID(), -1);
		// The engine order does not carry its topic, so the topic has to be found again from the
		// id and the parameters. Id 20 gives 45 with one parameter but 46 with four.
		EXPECT_EQ(extractAICommandTopic(&cmd, 32000), c.backTopic);
		// The record is needed besides the topic, because the ids of builds and custom orders come
		// from the data: -3 from definition 3, and 34567 as it stands.
		EXPECT_EQ(toInternalUnitCommandTopic(c.topic, c.data), c.commandId);
	}

	// One order serves all the rejected cases, so a failing conversion that changed its id would
	// be noticed. The first four topics get a valid record, which leaves the topic as the only
	// reason to refuse; the others fail on a missing position, a negative count or a null record.
	Command untouched(10);
	SPositionUnitCommand noPos = {header, nullptr};
	SLoadUnitsUnitCommand negative = {header, loadIds, -1};
	for (const auto& [topic, data] : std::vector<std::pair<int, const void*>>{{48, &attack},
	                                                                          {56, &attack},
	                                                                          {79, &attack},
	                                                                          {34, &attack},
	                                                                          {42, &noPos},
	                                                                          {57, &negative},
	                                                                          {42, nullptr}}) {
		SCOPED_TRACE(topic);
		EXPECT_FALSE(newCommand(data, topic, 32000, &untouched));
		EXPECT_EQ(untouched.GetID(), 10);
	}
	EXPECT_EQ(toInternalUnitCommandTopic(48, &attack), -1);
	EXPECT_EQ(toInternalUnitCommandTopic(56, &attack), -1);

	// reclaim: 4 parameters are an area, 5 a unit or a feature by the first
	Command area(90, 0, std::vector<float>{1, 2, 3, 4});
	Command fiveUnit(90, 0, std::vector<float>{10, 2, 3, 4, 5});
	Command fiveFeature(90, 0, std::vector<float>{32001, 2, 3, 4, 5});
	EXPECT_EQ(extractAICommandTopic(&area, 32000), 64);
	EXPECT_EQ(extractAICommandTopic(&fiveUnit, 32000), 63);
	EXPECT_EQ(extractAICommandTopic(&fiveFeature, 32000), 82);
}

TEST_F(AICommandsTest, ResourceSharesAnswerByResourceAndReportWhetherSent)
{
	// Negative answers are not all failures here: -2 and -3 belong to shares that were sent, and
	// only -4 to one that was not. A caller has to look at the executed field to tell them apart.
	struct Case {
		int resourceId;
		int result;
		bool executed;
	} const cases[] = {{0, -2, true}, {1, -3, true}, {7, -4, false}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.resourceId);
		// The executed field starts as the opposite of what is expected, so the check passes only
		// if the handler writes it in both directions.
		SSendResourcesCommand cmd = {c.resourceId, 10.0f, 1, !c.executed};
		EXPECT_EQ(Handle(COMMAND_SEND_RESOURCES, &cmd), c.result);
		EXPECT_EQ(cmd.executed, c.executed);
		EXPECT_EQ(Sent().size(), c.executed ? 1u : 0u);
	}
}

/// The program's host of the game server, or not.
struct SServerHost : IAIHost {
	bool hosts = false;
	bool HostsGameServer() const override { return hosts; }
};

// The expected replies below are brace lists in exactly this field order, and all fields are ints.
// Reordering the fields would compile but compare the wrong answers.
struct SCheatReply {
	int income;
	int metal;
	int energy;
	int otherResource;
	int unit;
	int newUnitId;
};

TEST_F(AICommandsTest, CheatsAnswerTheirFailureValuesAndActOnlyInAGameOfOneHostedPlayer)
{
	SServerHost host;
	aiHost = &host;
	float pos[3] = {100.0f, 10.0f, 100.0f};
	// The records are built anew for each case. The 99 is a marker in the field the handler writes
	// back: it must become -1 with cheats off and 0 otherwise, so an untouched field shows up.
	const auto ask = [&] {
		SSetMyIncomeMultiplierCheatCommand income = {3.0f};
		SGiveMeResourceCheatCommand metal = {0, 250.0f};
		SGiveMeResourceCheatCommand energy = {1, 40.0f};
		SGiveMeResourceCheatCommand other = {5, 40.0f};
		SGiveMeNewUnitCheatCommand unit = {1, pos, 99};
		SCheatReply r{};
		r.income = Handle(COMMAND_CHEATS_SET_MY_INCOME_MULTIPLIER, &income);
		r.metal = Handle(COMMAND_CHEATS_GIVE_ME_RESOURCE, &metal);
		r.energy = Handle(COMMAND_CHEATS_GIVE_ME_RESOURCE, &energy);
		r.otherResource = Handle(COMMAND_CHEATS_GIVE_ME_RESOURCE, &other);
		r.unit = Handle(COMMAND_CHEATS_GIVE_ME_NEW_UNIT, &unit);
		r.newUnitId = unit.ret_newUnitId;
		return r;
	};
	// With passive cheats the income and resource calls still answer 0 but send nothing; only the
	// new unit is refused, with -2. In the last case five calls are made and four messages leave,
	// as resource 5 does not exist.
	struct Case {
		const char* why;
		bool cheats;
		bool hostsServer;
		int players;
		bool onlyPassive;
		SCheatReply reply;
		size_t sent;
	} const cases[] = {
	    {"cheats off: every cheat fails", false, true, 1, false, {-1, -1, -1, -1, -1, -1}, 0},
	    {"a joined client: passive only", true, false, 1, true, {0, 0, 0, -2, -2, 0}, 0},
	    {"two players: passive only", true, true, 2, true, {0, 0, 0, -2, -2, 0}, 0},
	    {"the host of a game alone: each cheat goes out", true, true, 1, false, {0, 0, 0, -2, 0, 0}, 4},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		host.hosts = c.hostsServer;
		gLocalGameSetup.playerStartingData.assign(size_t(c.players), PlayerBase());
		gameSetup = &gLocalGameSetup;
		ASSERT_TRUE(skirmishAiCallback_Cheats_setEnabled(CommandsAIId, c.cheats));
		EXPECT_EQ(skirmishAiCallback_Cheats_isOnlyPassive(CommandsAIId), c.onlyPassive);
		const SCheatReply r = ask();
		EXPECT_EQ(r.income, c.reply.income);
		EXPECT_EQ(r.metal, c.reply.metal);
		EXPECT_EQ(r.energy, c.reply.energy);
		EXPECT_EQ(r.otherResource, c.reply.otherResource);
		EXPECT_EQ(r.unit, c.reply.unit);
		EXPECT_EQ(r.newUnitId, c.reply.newUnitId);
		EXPECT_EQ(Sent().size(), c.sent);
	}

	// what goes out: kind, AI, team, values; a factor below 0 as 0
	SSetMyIncomeMultiplierCheatCommand negative = {-2.0f};
	// These calls rely on the state the last case left behind: cheats on, this program hosting,
	// one player. A new case added after that one would have to leave the same state.
	EXPECT_EQ(Handle(COMMAND_CHEATS_SET_MY_INCOME_MULTIPLIER, &negative), 0);
	SGiveMeNewUnitCheatCommand unit = {2, pos, 99};
	EXPECT_EQ(Handle(COMMAND_CHEATS_GIVE_ME_NEW_UNIT, &unit), 0);
	const auto sent = Sent();
	ASSERT_EQ(sent.size(), 2u);
	for (const auto& bytes : sent) {
		ASSERT_EQ(bytes.size(), size_t(AICheatLength));
		EXPECT_EQ(bytes[0], NETMSG_AICHEAT);
		EXPECT_EQ(bytes[4], CommandsAIId);
		EXPECT_EQ(bytes[5], 0) << "the AI's team";
	}
	// The floats sit at offsets 7 and 15, which are not multiples of four, so they are copied out
	// rather than read through a float pointer.
	const auto floatAt = [](const std::vector<unsigned char>& b, size_t at) {
		float f;
		std::memcpy(&f, b.data() + at, sizeof(f));
		return f;
	};
	EXPECT_EQ(sent[0][6], AICHEAT_INCOME_MULTIPLIER);
	EXPECT_EQ(floatAt(sent[0], 7), 0.0f);
	EXPECT_EQ(sent[1][6], AICHEAT_CREATE_UNIT);
	EXPECT_EQ(sent[1][11], 2) << "the unit definition";
	EXPECT_EQ(floatAt(sent[1], 15), 100.0f);

	// nothing a client could not apply leaves
	SGiveMeResourceCheatCommand nan = {0, std::nanf("")};
	// The answer is 0 although nothing goes out, so only the check of the connection at the end
	// shows that the value was held back.
	EXPECT_EQ(Handle(COMMAND_CHEATS_GIVE_ME_RESOURCE, &nan), 0);
	SGiveMeNewUnitCheatCommand noDef = {0, pos, 99};
	EXPECT_EQ(Handle(COMMAND_CHEATS_GIVE_ME_NEW_UNIT, &noDef), -2);
	SGiveMeNewUnitCheatCommand noPos = {1, nullptr, 99};
	EXPECT_EQ(Handle(COMMAND_CHEATS_GIVE_ME_NEW_UNIT, &noPos), -2);
	EXPECT_TRUE(Sent().empty());

}

TEST_F(AICommandsTest, TopicsThatAreNoCommandAnswerMinusOneAndSendNothing)
{
	// The record names a living unit of the AI's own team, so the -1 below comes from the topic
	// and not from the unit. The last call turns this round, with a valid topic and a bad AI id.
	const CUnit* own = Spawn("tank", 200.0f, 200.0f, 0);
	SIntUnitCommand any = {{own->id, 0, 0, 100}, 1};
	for (const int topic : {0, 10, 11, 14, 15, 48, 56, 97, -3}) {
		SCOPED_TRACE(topic);
		EXPECT_EQ(Handle(topic, &any), -1);
	}
	EXPECT_TRUE(Sent().empty());
	EXPECT_EQ(skirmishAiCallback_Engine_handleCommand(300, -1, -1, COMMAND_UNIT_STOP, &any), -1) << "a bad AI id";
}

TEST_F(AICommandsTest, UnitOrdersGoToTheUnitWithTheAIsCommandIdOrNowhereForAGroup)
{
	const CUnit* own = Spawn("tank", 200.0f, 200.0f, 0);
	const CUnit* other = Spawn("tank", 260.0f, 200.0f, 2);
	float pos[3] = {1.0f, 2.0f, 3.0f};
	SPositionUnitCommand move = {{own->id, 0, 0, 100}, pos};
	EXPECT_EQ(Handle(COMMAND_UNIT_MOVE, &move, 77), 0);
	EXPECT_EQ(Sent().size(), 1u);

	// Unit id -1 with group 3 addresses a group: that is answered with 0, yet no message leaves.
	// The unit of team 2 is refused with -5 instead.
	SPositionUnitCommand group = {{-1, 3, 0, 100}, pos};
	EXPECT_EQ(Handle(COMMAND_UNIT_MOVE, &group), 0);
	SPositionUnitCommand foreign = {{other->id, 0, 0, 100}, pos};
	EXPECT_EQ(Handle(COMMAND_UNIT_MOVE, &foreign), -5);
	EXPECT_TRUE(Sent().empty());
}

TEST_F(AICommandsTest, SlotOnesRawMoveIsTopicFortyTwoWithoutAnAICommandId)
{
	const CUnit* own = Spawn("tank", 200.0f, 200.0f, 0);
	float pos[3] = {1.0f, 2.0f, 3.0f};
	SPositionUnitCommand move = {{own->id, 0, 0, 100}, pos};
	ASSERT_EQ(Handle(COMMAND_UNIT_MOVE, &move, -1), 0);
	const auto byTopic = Sent();

	// 55, 9 and 8 are nonzero on purpose: if one of them reached the message, its bytes would
	// differ from those of the topic order.
	SSkirmishAIRawCommand raw = {10, 55, 100, 9, 3, 8, 0, pos};
	ASSERT_EQ(skirmishAiCallback_Engine_executeCommand(CommandsAIId, own->id, 0, &raw), 0);
	EXPECT_EQ(Sent(), byTopic) << "the raw order's own AI command id, page and tag are not read";

	// Here the parameter pointer is valid and only the count is too small for the order. The
	// record after the loop is the reverse, a sufficient count of 3 with a null pointer.
	struct Case {
		int id;
		unsigned numParams;
		const char* why;
	} const shortOnes[] = {
	    {75, 0, "load units without a unit"},
	    {10, 2, "a move with two coordinates"},
	    {81, 3, "an unload without the unit"},
	    {20, 0, "an attack without a target"},
	};
	for (const Case& c : shortOnes) {
		SCOPED_TRACE(c.why);
		SSkirmishAIRawCommand shortRaw = {c.id, 0, 100, 0, c.numParams, 0, 0, pos};
		EXPECT_EQ(skirmishAiCallback_Engine_executeCommand(CommandsAIId, own->id, 0, &shortRaw), -1);
	}
	SSkirmishAIRawCommand noParams = {10, 0, 100, 0, 3, 0, 0, nullptr};
	EXPECT_EQ(skirmishAiCallback_Engine_executeCommand(CommandsAIId, own->id, 0, &noParams), -1);
	EXPECT_TRUE(Sent().empty());
}
