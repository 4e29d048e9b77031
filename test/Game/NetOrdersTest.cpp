// The messages that become unit orders, selections and AI transfers, and the
// skirmish-AI table kept in step by the AI messages: unit ids and counts from
// a message are checked before anything is ordered or allocated.
#include "NetClientTestUtil.h"

#include "ExternalAI/EngineOutHandler.h"
#include "Net/Protocol/AICommandsPacker.h"
#include "Records/Command.h"
#include "Sim/Units/CommandAI/CommandAI.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitDefHandler.h"

#include <cmath>
#include <limits>

namespace {
/// Records the AIs this process is asked to start and stop.
class CRecordingEngineOut : public CEngineOutHandler {
public:
	// Only notes the request and does not call the base class, so no AI is started in the test.
	// The suffix " reload" keeps a first start and a restart apart in the text.
	void CreateSkirmishAI(size_t id, bool reload) override
	{
		calls.push_back("create " + std::to_string(id) + (reload ? " reload" : ""));
	}
	void DestroySkirmishAI(size_t id) override { calls.push_back("destroy " + std::to_string(id)); }
	// Builds one string per call, so a test can compare a whole order at once. Units 4 and 7
	// selected give a text ending in "to 4 7", and an empty selection leaves it ending in "to".
	void PlayerCommandGiven(const std::vector<int>& selected, const Command& c, int playerId, int playerTeam) override
	{
		std::string call = "player " + std::to_string(playerId) + " team " + std::to_string(playerTeam) + " order " +
		                   std::to_string(c.GetID()) + " to";
		for (const int id : selected)
			call += " " + std::to_string(id);
		calls.push_back(call);
	}
	std::vector<std::string> calls;
};

// Puts the recorder in the place of the AI interface on top of the client world, so one message
// can be followed to the units (through the probe) and to the AIs (through `engineOut`).
class NetOrdersTest : public CNetClientTest {
protected:
	void SetUp() override
	{
		CNetClientTest::SetUp();
		CEngineOutHandler::Create(&engineOut);
	}
	void TearDown() override
	{
		// Undone in the reverse order of SetUp: the recorder went in last, over a finished world,
		// and is taken out before that world goes.
		CEngineOutHandler::Destroy();
		CNetClientTest::TearDown();
	}

	// The position becomes three parameters (x, 10, 300), which is why the AI order messages below
	// state a count of 3.
	static Command Move(float x)
	{
		Command c(CMD_MOVE, SHIFT_KEY);
		c.PushPos(float3(x, 10.0f, 300.0f));
		return c;
	}
	/// The orders the unit was given.
	size_t Queued(const CUnit* unit) const
	{
		// Reads the probe's count of UnitCommand events, not the unit's own queue. A unit that was
		// never told anything has no entry and counts as 0. Orders given at spawning count too, so
		// tests clear the map after Spawn.
		const auto it = probe->orders.find(unit->id);
		return (it != probe->orders.end()) ? size_t(it->second) : 0u;
	}

	CRecordingEngineOut engineOut;
};
} // namespace

TEST_F(NetOrdersTest, ASelectionKeepsTheIdsOfUnitsThePlayerControls)
{
	CUnit* own = Spawn("tank", 100, 100, 0);
	CUnit* other = Spawn("tank", 140, 100, 1);
	probe->orders.clear(); // the orders units get as they are made
	// Of the five ids only the first may stay: the second real unit belongs to team 1, which
	// player 0 does not play, and the rest stand for ids that must be dropped without refusing the
	// whole message.
	Run({Proto().SendSelect(0, {int16_t(own->id), -1, int16_t(other->id), 31999, 4464})});
	EXPECT_EQ(*netSelections.NetSelection(0), (std::vector<int>{own->id}));

	const float pos[3] = {300.0f, 10.0f, 300.0f};
	// The message names no units: it goes to the selection stored for player 0 above, so what that
	// step filtered out cannot be ordered here.
	Run({Proto().SendCommand(0, CMD_MOVE, 1000, SHIFT_KEY, 3, pos),
	     Proto().SendCommand(0, CMD_MOVE, 1000, SHIFT_KEY, 3, pos)});
	EXPECT_EQ(Queued(own), 2u);
	EXPECT_EQ(Queued(other), 0u);
	// Each message is 29 bytes: 17 up to and including the parameter count, then 3 floats of 4
	// bytes. The raw message further down is those first 17 bytes alone, with a count that
	// promises far more than follows.
	EXPECT_EQ(Traffic(0, NETMSG_COMMAND), 2 * 29);
	const std::string told = "player 0 team 0 order " + std::to_string(CMD_MOVE) + " to " + std::to_string(own->id);
	EXPECT_EQ(engineOut.calls, (std::vector<std::string>{told, told})) << "the team's AIs learn each order";

	// A parameter count the message cannot hold is refused before anything is read.
	Run({Raw({NETMSG_COMMAND, 17, 0, 0, CMD_MOVE, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff})});
	EXPECT_TRUE(Logged("[Game::ClientReadNet][NETMSG_COMMAND] exception \"Unpack failure (vector)\""));
	// Traffic is counted only for messages that were handled to the end, so the refused one leaves
	// the sum as it was.
	EXPECT_EQ(Traffic(0, NETMSG_COMMAND), 2 * 29);
	EXPECT_EQ(Queued(own), 2u);
	EXPECT_EQ(engineOut.calls.size(), 2u) << "nor are the AIs told of a refused order";
}

TEST_F(NetOrdersTest, AnAIOrderNeedsAUnitIdInRangeAndOfItsTeam)
{
	CUnit* unit = Spawn("tank", 100, 100, 1);
	probe->orders.clear();
	const Command c = Move(200.0f);
	// Three orders from player 1: an impossible unit id, a real unit named under team 2 although
	// it is in team 1, and the same unit under its right team. The last also carries the id 77,
	// where the others pass -1 for none.
	Run({Proto().SendAICommand(1, 0, 1, -2, c.GetID(), -1, 100, c.GetOpts(), 3, c.GetParams()),
	     Proto().SendAICommand(1, 0, 2, int16_t(unit->id), c.GetID(), -1, 100, c.GetOpts(), 3, c.GetParams()),
	     Proto().SendAICommand(1, 0, 1, int16_t(unit->id), c.GetID(), 77, 100, c.GetOpts(), 3, c.GetParams())});
	EXPECT_TRUE(Logged("[Game::ClientReadNet][NETMSG_AICOMMAND*] exception \"Invalid unit ID\""));
	EXPECT_EQ(Queued(unit), 1u) << "the order for another team does not reach it";
	// The order for the wrong team is ignored rather than refused, so its 33 bytes are still
	// counted. The one with an id travels as a message type of its own and is 4 bytes longer.
	EXPECT_EQ(Traffic(1, NETMSG_AICOMMAND), 33) << "counted under its own id";
	EXPECT_EQ(Traffic(1, NETMSG_AICOMMAND_ID), 37);
}

// Two commands meet three units. Pairwise, unit 0 gets command 0, unit 1 gets command 1 and unit 2
// finds no partner, hence 1, 1, 0. Otherwise each unit gets both commands.
TEST_F(NetOrdersTest, BatchesGoPairwiseOrToEveryUnit)
{
	const struct {
		bool pairwise;
		std::vector<size_t> queued;
	} cases[] = {
	    {true, {1, 1, 0}},
	    {false, {2, 2, 2}},
	};
	for (const auto& c : cases) {
		std::vector<CUnit*> units;
		std::vector<int16_t> ids;
		for (int i = 0; i < 3; ++i) {
			// The units of the first case are still standing at z 100 when the second case runs,
			// so that one spawns its own at z 300.
			units.push_back(Spawn("tank", 100.0f + 40.0f * i, c.pairwise ? 100.0f : 300.0f, 0));
			ids.push_back(int16_t(units.back()->id));
		}
		// Different parameter counts: each command carries its own.
		Command shortMove(CMD_MOVE, SHIFT_KEY);
		// Four parameters against the three of Move: a reader that took one count for the whole
		// batch would lose its place in the second command.
		shortMove.PushParam(100.0f);
		shortMove.PushParam(10.0f);
		shortMove.PushParam(100.0f);
		shortMove.PushParam(5.0f);
		probe->orders.clear();
		Run({netcode::PackAICommands(0, 255, c.pairwise, ids, {Move(200.0f), shortMove})});
		std::vector<size_t> queued;
		for (const CUnit* u : units)
			queued.push_back(Queued(u));
		EXPECT_EQ(queued, c.queued) << c.pairwise;
	}
}

TEST_F(NetOrdersTest, BatchesFromAnAIOrWithTooManyOrdersAreRefused)
{
	CUnit* unit = Spawn("tank", 100, 100, 0);
	probe->orders.clear();
	// Batches in the test above are sent with 255 as AI instance id and are accepted; 7 names an
	// AI that nobody announced.
	Run({netcode::PackAICommands(0, 7, false, {int16_t(unit->id)}, {Move(200.0f)})});
	EXPECT_TRUE(Logged("[Game::ClientReadNet][NETMSG_AICOMMANDS] exception \"Invalid AI instance ID\""));

	// 17 units and a zero-byte command (id, options and no parameters in common) 65535 times.
	std::vector<uint8_t> bytes = {NETMSG_AICOMMANDS, 0, 0, 0, 255, 0, CMD_MOVE, 0, 0, 0, 0, 0, 0, 17, 0};
	// The same unit 17 times, each id as two bytes with the low one first. Repeats do not matter
	// here, as the limit is on units times commands.
	for (int i = 0; i < 17; ++i) {
		bytes.push_back(uint8_t(unit->id));
		bytes.push_back(uint8_t(unit->id >> 8));
	}
	// A command count of 0xffff. With nothing left to read per command the message's length cannot
	// bound the count: 51 bytes ask for 17 * 65535 = 1114095 orders.
	bytes.push_back(0xff);
	bytes.push_back(0xff);
	// The size is known only once everything is appended. At 51 it fits the low byte, so the high
	// byte stays 0.
	bytes[1] = uint8_t(bytes.size());
	Run({Raw(bytes)});
	EXPECT_TRUE(Logged("[Game::ClientReadNet][NETMSG_AICOMMANDS] exception \"Too many orders\""));
	EXPECT_EQ(Queued(unit), 0u);
	EXPECT_EQ(Traffic(0, NETMSG_AICOMMANDS), 0);
}

// A share is not undone when it fails: what was handed over before the bad id stays handed over,
// and what follows it is never reached.
TEST_F(NetOrdersTest, AnAIShareStopsAtItsFirstInvalidUnit)
{
	CUnit* first = Spawn("tank", 100, 100, 1);
	CUnit* second = Spawn("tank", 140, 100, 1);
	CUnit* built = Spawn("tank", 180, 100, 1, 0, true);
	CUnit* last = Spawn("tank", 220, 100, 1);
	teamHandler.Team(1)->res = {30.0f, 40.0f};
	// Asks for 500 metal where team 1 holds 30, and for 10 of its 40 energy. The resources arrive
	// although the unit list fails, so they are moved before the units. The unfinished unit is
	// passed over without an error; id 2000 is what ends the handling.
	Run({Proto().SendAIShare(1, 0, 1, 2, 500.0f, 10.0f,
	                         {int16_t(first->id), int16_t(second->id), int16_t(built->id), 2000, int16_t(last->id)})});
	EXPECT_EQ(first->team, 2);
	EXPECT_EQ(second->team, 2);
	EXPECT_EQ(built->team, 1) << "a unit being built stays";
	EXPECT_EQ(last->team, 1) << "after the failure";
	EXPECT_FLOAT_EQ(teamHandler.Team(2)->res.metal, 30.0f) << "no more than the team holds";
	EXPECT_FLOAT_EQ(teamHandler.Team(2)->res.energy, 10.0f);
	EXPECT_TRUE(Logged("[Game::ClientReadNet][NETMSG_AISHARE] exception \"Invalid unit ID\""));
	EXPECT_EQ(TotalTraffic(), 0);

	Run({Proto().SendAIShare(1, 0, 1, 9, 1.0f, 1.0f, {})});
	EXPECT_TRUE(Logged("[Game::ClientReadNet][NETMSG_AISHARE] exception \"Invalid team number\""));
}

TEST_F(NetOrdersTest, AnAICheatActsOnlyForTheAIItsSenderHostsAndWithValuesEveryClientCanApply)
{
	// Registers AI 3 on team 2 with player 1 as its host. The cheats below are checked against
	// this entry.
	Run({Proto().SendAICreated(1, 3, 2, "Bot")});
	ASSERT_NE(skirmishAIHandler.GetSkirmishAI(3), nullptr);
	CTeam& team = *teamHandler.Team(2);
	team.res = {100.0f, 50.0f};
	const int tank = unitDefHandler->GetUnitDefByName("tank")->id;
	// Collects afresh on each call, so the same lambda shows the created unit and, at the end,
	// that no refused cheat added another.
	const auto teamUnits = [] {
		std::vector<const CUnit*> units;
		for (const CUnit* u : unitHandler->GetActiveUnits())
			if (u->team == 2)
				units.push_back(u);
		return units;
	};
	// The AI id is fixed at 3 and the position at (300, 10, 320); the cases vary sender, team,
	// kind, amount and definition.
	const auto cheat = [](uint8_t player, uint8_t aiTeam, uint8_t kind, float amount, int def = 0) {
		return Proto().SendAICheat(player, 3, aiTeam, kind, amount, def, 300.0f, 10.0f, 320.0f);
	};

	Run({cheat(1, 2, AICHEAT_GIVE_METAL, 400.0f), cheat(1, 2, AICHEAT_GIVE_ENERGY, -20.0f),
	     cheat(1, 2, AICHEAT_INCOME_MULTIPLIER, 2.5f), cheat(1, 2, AICHEAT_CREATE_UNIT, 0.0f, tank)});
	EXPECT_FLOAT_EQ(team.res.metal, 500.0f);
	EXPECT_FLOAT_EQ(team.res.energy, 30.0f) << "a negative amount takes away";
	EXPECT_FLOAT_EQ(team.incomeMultiplier, 2.5f);
	const auto made = teamUnits();
	ASSERT_EQ(made.size(), 1u);
	EXPECT_EQ(made[0]->unitDef->id, tank);
	EXPECT_FALSE(made[0]->beingBuilt);
	EXPECT_FLOAT_EQ(made[0]->pos.x, 300.0f);
	EXPECT_FLOAT_EQ(made[0]->pos.z, 320.0f);
	EXPECT_EQ(Traffic(1, NETMSG_AICHEAT), 4 * AICheatLength);

	// A negative factor is finite and so not refused, but it is raised to 0.
	Run({cheat(1, 2, AICHEAT_INCOME_MULTIPLIER, -3.0f)});
	EXPECT_FLOAT_EQ(team.incomeMultiplier, 0.0f);

	const PacketPtr whole = cheat(1, 2, AICHEAT_GIVE_METAL, 1.0f);
	// Cuts the last 4 bytes off a valid cheat. The first byte still names the message, which is
	// all that Dispatch needs to find the handler.
	const PacketPtr truncated = Raw({whole->data, whole->data + AICheatLength - 4});
	// Each entry breaks one condition. Player 2 plays team 2 but does not host AI 3, so playing
	// the team is not enough; team 1 is not the team of AI 3; infinity and NaN are refused because
	// adding or multiplying with them would spoil the team's values for good.
	struct Refusal {
		PacketPtr packet;
		const char* log;
	} const refusals[] = {
	    {cheat(2, 2, AICHEAT_GIVE_METAL, 1.0f), "Invalid AI instance ID"},
	    {cheat(1, 1, AICHEAT_GIVE_METAL, 1.0f), "Invalid team number"},
	    {cheat(1, 2, AICHEAT_CREATE_UNIT, 0.0f, 0), "Invalid unit definition"},
	    {cheat(1, 2, AICHEAT_CREATE_UNIT, 0.0f, 9999), "Invalid unit definition"},
	    {cheat(1, 2, AICHEAT_GIVE_METAL, std::numeric_limits<float>::infinity()), "Invalid cheat value"},
	    {cheat(1, 2, AICHEAT_INCOME_MULTIPLIER, std::nanf("")), "Invalid cheat value"},
	    {cheat(1, 2, 9, 1.0f), "Invalid cheat"},
	};
	for (const Refusal& r : refusals) {
		SCOPED_TRACE(r.log);
		Run({r.packet});
		EXPECT_TRUE(Logged(std::string("[Game::ClientReadNet][NETMSG_AICHEAT] exception \"") + r.log + "\""));
	}
	// framing drops it first; the handler does not read past a short one either
	Dispatch(truncated);
	EXPECT_TRUE(Logged("[Game::ClientReadNet][NETMSG_AICHEAT] exception \"Invalid length\""));
	EXPECT_FLOAT_EQ(team.res.metal, 500.0f);
	EXPECT_FLOAT_EQ(team.incomeMultiplier, 0.0f);
	EXPECT_EQ(teamUnits().size(), 1u);
}

TEST_F(NetOrdersTest, AnnouncedAIsJoinTheTableAndLeadTeamsWithoutALeader)
{
	// Two good announcements for team 2, then three that must add nothing: one in the local
	// player's name without a request, one with the id 255 that batches use, and one for a team
	// that does not exist.
	Run({Proto().SendAICreated(1, 3, 2, "Bot\nOne"), Proto().SendAICreated(2, 4, 2, "Second"),
	     Proto().SendAICreated(0, 5, 1, "Unasked"), Proto().SendAICreated(1, 255, 2, "x"),
	     Proto().SendAICreated(1, 6, 9, "y")});
	const SkirmishAIData* ai = skirmishAIHandler.GetSkirmishAI(3);
	ASSERT_NE(ai, nullptr);
	EXPECT_EQ(ai->name, "Bot\nOne");
	// The announcement carries no short name, so a remote AI gets the placeholder. A local one
	// takes it from the waiting request, as AI 5 does below.
	EXPECT_EQ(ai->shortName, "n/a");
	EXPECT_EQ(ai->hostPlayer, 1);
	EXPECT_EQ(ai->status, SKIRMAISTATE_CONSTRUCTED);
	EXPECT_EQ(teamHandler.Team(2)->leader, 1) << "the first host leads; the second finds a leader";
	EXPECT_TRUE(skirmishAIHandler.IsActiveSkirmishAI(4));
	EXPECT_FALSE(skirmishAIHandler.IsActiveSkirmishAI(5)) << "the local player asked for none";
	EXPECT_TRUE(Logged("[Game::ClientReadNet][NETMSG_AI_CREATED] exception \"Invalid AI instance ID\""));
	EXPECT_TRUE(Logged("[Game::ClientReadNet][NETMSG_AI_CREATED] exception \"Invalid team number\""));
	// AIs hosted elsewhere only enter the table; this process starts none of them.
	EXPECT_TRUE(engineOut.calls.empty());

	SkirmishAIData mine;
	mine.team = 1;
	mine.name = "Mine";
	mine.shortName = "Engine";
	// Leaves a request waiting for team 1. The AI starts only when the server's announcement for
	// player 0 brings its id, and the request is then used up.
	skirmishAIHandler.CreateLocalSkirmishAI(mine);
	Run({Proto().SendAICreated(0, 5, 1, "Mine")});
	ASSERT_NE(skirmishAIHandler.GetSkirmishAI(5), nullptr);
	EXPECT_EQ(skirmishAIHandler.GetSkirmishAI(5)->shortName, "Engine");
	EXPECT_EQ(skirmishAIHandler.GetLocalSkirmishAIInCreation(1), nullptr);
	EXPECT_TRUE(Logged("[Game::ClientReadNet] local skirmish AI being created for team 1 ..."));
	EXPECT_EQ(engineOut.calls, (std::vector<std::string>{"create 5"}));
	EXPECT_EQ(TotalTraffic(), 0);
}

TEST_F(NetOrdersTest, StateChangesStopRestartAndRemoveAIs)
{
	// With its player inactive, team 2 is left with AI 3 alone, which lets the removal below take
	// its last controller.
	playerHandler.Player(2)->active = false;
	Run({Proto().SendAICreated(1, 3, 2, "Remote"), Proto().SendAICreated(1, 4, 1, "Helper")});
	SkirmishAIData mine;
	mine.team = 1;
	mine.name = "Mine";
	skirmishAIHandler.CreateLocalSkirmishAI(mine);
	Run({Proto().SendAICreated(0, 5, 1, "Mine")});
	// Drops the "create 5" of the set-up, so that only the calls of the state changes are
	// compared.
	engineOut.calls.clear();
	teamHandler.Team(1)->leader = 1;

	// All in one run, so order matters: AI 5 is marked as reloading before it is reported dead,
	// which turns the stop into a restart. The AI 99 and player 40 do not exist, and their
	// messages must leave the table alone.
	Run({Proto().SendAIStateChanged(0, 5, SKIRMAISTATE_RELOADING), Proto().SendAIStateChanged(0, 5, SKIRMAISTATE_DEAD),
	     Proto().SendAIStateChanged(1, 4, SKIRMAISTATE_ALIVE), Proto().SendAIStateChanged(1, 3, SKIRMAISTATE_DEAD),
	     Proto().SendAIStateChanged(1, 4, SKIRMAISTATE_DEAD), Proto().SendAIStateChanged(1, 99, SKIRMAISTATE_DEAD),
	     Proto().SendAIStateChanged(40, 4, SKIRMAISTATE_DEAD)});
	EXPECT_EQ(engineOut.calls, (std::vector<std::string>{"destroy 5", "create 5"})) << "a reload";
	EXPECT_TRUE(skirmishAIHandler.IsActiveSkirmishAI(5));
	EXPECT_TRUE(
	    Logged("[Game::ClientReadNet] remote skirmish AI \"n/a\" (ID: 4, Short-Name: \"n/a\", Version: \"n/a\") "
	           "took over control of team 1"));
	EXPECT_FALSE(skirmishAIHandler.IsActiveSkirmishAI(3));
	EXPECT_EQ(teamHandler.Team(2)->leader, -1) << "its last controller left";
	EXPECT_TRUE(Logged("[Game::ClientReadNet] remote skirmish AI \"Remote\" (ID: 3) being removed from team 2"));
	EXPECT_FALSE(skirmishAIHandler.IsActiveSkirmishAI(4));
	// Player 1 and AI 5 remain on team 1 after AI 4 is gone, so the leader stays, unlike on team
	// 2.
	EXPECT_EQ(teamHandler.Team(1)->leader, 1) << "a player and another AI still play it";
	EXPECT_TRUE(Logged("[Game::ClientReadNet][NETMSG_AI_STATE_CHANGED] invalid player-number 40"));
}
