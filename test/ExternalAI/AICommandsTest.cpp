// The command entry points of the AI callback table on a small unit world:
// unit-order records turned into engine orders and back into topics, slot 1's
// raw orders, resource shares, cheats, and the topics that are no command. What
// leaves is read from the client's connection to a local server.
#include "ExternalAI/AICommands.h"
#include "ExternalAI/Interface/AISCommands.h"
#include "ExternalAI/SkirmishAICallback.h"
#include "Game/Setup/GlobalUnsynced.h"
#include "Net/Protocol/NetProtocol.h"
#include "Net/Transport/LocalConnection.h"
#include "Net/Transport/RawPacket.h"
#include "Sim/Units/CommandAI/Command.h"
#include "Sim/Units/UnitTestUtil.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {
constexpr int CommandsAIId = 4;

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
		delete clientNet;
		clientNet = nullptr;
		server.reset();
		skirmishAiCallback_Release(CommandsAIId);
		CUnitWorldTest::TearDown();
	}
	/// The bytes of every message sent since the last look.
	std::vector<std::vector<unsigned char>> Sent()
	{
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
	std::vector<float> params;
	for (unsigned i = 0; i < c.GetNumParams(); ++i)
		params.push_back(c.GetParam(i));
	return params;
}
} // namespace

TEST(AIUnitOrders, RecordsBecomeEngineOrdersAndMapBackToTheirTopics)
{
	float pos[3] = {1.0f, 2.0f, 3.0f};
	const SUnitCommandHeader header = {5, 0, 0x1FF, 900};
	SBuildUnitCommand buildFacing = {header, 3, nullptr, 2};
	SBuildUnitCommand buildBare = {header, 3, nullptr, -1};
	SBuildUnitCommand buildAt = {header, 3, pos, 1};
	SIntUnitCommand attack = {header, 9};
	SAreaUnitCommand attackArea = {header, pos, 50.0f};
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
		EXPECT_EQ(extractAICommandTopic(&cmd, 32000), c.backTopic);
		EXPECT_EQ(toInternalUnitCommandTopic(c.topic, c.data), c.commandId);
	}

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
	struct Case {
		int resourceId;
		int result;
		bool executed;
	} const cases[] = {{0, -2, true}, {1, -3, true}, {7, -4, false}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.resourceId);
		SSendResourcesCommand cmd = {c.resourceId, 10.0f, 1, !c.executed};
		EXPECT_EQ(Handle(COMMAND_SEND_RESOURCES, &cmd), c.result);
		EXPECT_EQ(cmd.executed, c.executed);
		EXPECT_EQ(Sent().size(), c.executed ? 1u : 0u);
	}
}

TEST_F(AICommandsTest, CheatsThatWouldChangeTheGameAreRefused)
{
	SSetMyIncomeMultiplierCheatCommand income = {3.0f};
	EXPECT_EQ(Handle(COMMAND_CHEATS_SET_MY_INCOME_MULTIPLIER, &income), -1);
	float pos[3] = {100.0f, 10.0f, 100.0f};
	SGiveMeNewUnitCheatCommand unit = {1, pos, 99};
	EXPECT_EQ(Handle(COMMAND_CHEATS_GIVE_ME_NEW_UNIT, &unit), -1);
	EXPECT_EQ(unit.ret_newUnitId, -1);
	EXPECT_TRUE(Sent().empty());
}

TEST_F(AICommandsTest, TopicsThatAreNoCommandAnswerMinusOneAndSendNothing)
{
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

	SSkirmishAIRawCommand raw = {10, 55, 100, 9, 3, 8, 0, pos};
	ASSERT_EQ(skirmishAiCallback_Engine_executeCommand(CommandsAIId, own->id, 0, &raw), 0);
	EXPECT_EQ(Sent(), byTopic) << "the raw order's own AI command id, page and tag are not read";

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
