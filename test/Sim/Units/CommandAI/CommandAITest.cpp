/*
 * Tests how the base command AI checks, queues, runs and finishes orders and builds its menu,
 * largely by giving orders and reading the queue back. A recorder in the event handler notes order
 * events as text and can veto orders, while a recording engine handler keeps what skirmish AIs
 * would be told. Tests that need another ability swap a unit's definition for a changed copy,
 * which the fixture takes back before the world goes. Notes left from building a scene are cleared
 * before the step whose events are checked.
 */
#include "Sim/Units/CommandAI/CommandAI.h"

#include "ExternalAI/RecordingEngineOutHandler.h"
#include "ExternalAI/SkirmishAIHandler.h"
#include "Interface/SelectedUnitsHandler.h"
#include "LuaHosting/EventClient.h"
#include "Sim/Units/CommandAI/BuildInfo.h"
#include "Sim/Units/CommandAI/MobileCAI.h"
#include "Sim/Units/UnitTestUtil.h"
#include "Sim/Weapons/Weapon.h"

#include <deque>
#include <functional>

namespace {
/// An event client that answers the veto as told and notes every order event.
class CCommandRecorder : public CEventClient {
public:
	// Full read access lets the recorder see orders of units on any team; the events themselves
	// still have to be inserted by name in SetUp.
	CCommandRecorder() : CEventClient("recorder", 100, true) { SetReadAllyTeam(AllAccessTeam); }

	bool AllowCommand(const CUnit*, const Command&, int, bool, bool) override { return allow; }
	void UnitCommand(const CUnit*, const Command& c, int playerNum, bool, bool) override
	{
		// A move given by player 3 becomes "UnitCommand 10 by 3"; an order given without a player
		// number reads "by -1".
		notes.push_back("UnitCommand " + std::to_string(c.GetID()) + " by " + std::to_string(playerNum));
	}
	void UnitCmdDone(const CUnit*, const Command& c) override
	{
		notes.push_back("UnitCmdDone " + std::to_string(c.GetID()));
	}
	void UnitIdle(const CUnit*) override { notes.push_back("UnitIdle"); }

	bool allow = true;
	std::vector<std::string> notes;
};

/// Counts the slow updates that finishing orders starts.
class CCountingCAI : public CCommandAI {
public:
	explicit CCountingCAI(CUnit* owner) : CCommandAI(owner) {}
	void SlowUpdate() override
	{
		++slowUpdates;
		CCommandAI::SlowUpdate();
	}
	int slowUpdates = 0;
};

class CommandAITest : public CUnitWorldTest {
protected:
	void ShapeWorld(SSimWorldSpec& world) override
	{
		CUnitWorldTest::ShapeWorld(world);
		// The handler is put in while the world is built, in place of the usual AI events service,
		// so later CommandFinished events land in aiEvents.
		world.replacements[ESimService::AIEvents] = [this] { CEngineOutHandler::Create(&aiEvents); };
	}
	void SetUp() override
	{
		CUnitWorldTest::SetUp();
		eventHandler.AddClient(&recorder);
		for (const char* e : {"AllowCommand", "UnitCommand", "UnitCmdDone", "UnitIdle"})
			EXPECT_TRUE(eventHandler.InsertEvent(&recorder, e)) << e;
		aiEvents.events.clear();
		skirmishAIHandler.ResetState();
		gs->paused = false;
	}
	void TearDown() override
	{
		// Runs before the base teardown because it writes to units, which that call takes down.
		for (const auto& [unit, def] : originalDefs)
			unit->unitDef = def;
		eventHandler.RemoveClient(&recorder);
		skirmishAIHandler.ResetState();
		CUnitWorldTest::TearDown();
	}

	/// Gives the unit a changed copy of its own definition until the next change or the end of the test.
	void Modify(CUnit* u, const std::function<void(UnitDef&)>& change)
	{
		// The original is noted once, so a second change starts from it again and changes do not
		// add up.
		if (originalDefs.count(u) == 0)
			originalDefs[u] = u->unitDef;
		// A deque keeps its elements in place when it grows at the end, so units may go on
		// pointing at earlier copies. In a vector those pointers could dangle.
		defCopies.push_back(*originalDefs[u]);
		change(defCopies.back());
		u->unitDef = &defCopies.back();
	}

	/// A mover that can move, with the mobile command AI, whose movement orders wait at the
	/// front of the queue for the movement code (the fixture's move classes have no paths).
	CUnit* SpawnMover(const char* name, float x, float z)
	{
		CUnit* u = Spawn(name, x, z);
		if (u == nullptr)
			return nullptr;
		// Comes before the new command AI, which reads the definition when it is constructed.
		Modify(u, [](UnitDef& d) { d.canMove = true; });
		// The command AI lives in the unit's own buffer: the old one is destroyed in place before
		// the new one is built over it, and neither is deleted.
		u->commandAI->~CCommandAI();
		u->commandAI = new (u->caiMemBuffer.data()) CMobileCAI(u);
		return u;
	}

	static std::vector<int> QueueIDs(const CCommandAI* cai)
	{
		std::vector<int> ids;
		for (const Command& c : cai->commandQue)
			ids.push_back(c.GetID());
		return ids;
	}
	static std::vector<float> QueueXs(const CCommandAI* cai)
	{
		std::vector<float> xs;
		for (const Command& c : cai->commandQue)
			xs.push_back(c.GetParam(0));
		return xs;
	}
	static Command Move(float x, float z, uint8_t opts = 0) { return Command(CMD_MOVE, opts, float3(x, 0.0f, z)); }

	CCommandRecorder recorder;
	CRecordingEngineOutHandler aiEvents;
	std::deque<UnitDef> defCopies;
	std::map<CUnit*, const UnitDef*> originalDefs;
};

TEST_F(CommandAITest, BuildInfoEncodesAndDecodesBuildOrders)
{
	const int numDefs = int(unitDefHandler->GetUnitDefsVec().size());
	ASSERT_GT(numDefs, 5);
	struct Case {
		int id;
		std::vector<float> params;
		bool parsed;
		int defID; // -1: none
		int facing;
		const char* why;
	};
	const float nan = std::nanf("");
	// A build order's id is the negated definition id, so -5 names definition 5. A fourth
	// parameter is cut to a whole number, made positive and taken modulo 4: 6.9 gives 6 and then
	// 2, and 2147483648 gives 0. With five parameters it is not read as a facing.
	const Case cases[] = {
	    {-5, {100, 20, 300}, true, 5, 0, "three parameters face south"},
	    {-5, {100, 20, 300, 3}, true, 5, 3, "west"},
	    {-5, {100, 20, 300, -2}, true, 5, 2, "the absolute value"},
	    {-5, {100, 20, 300, 6.9f}, true, 5, 2, "6 modulo 4"},
	    {-5, {100, 20, 300, 1, 7}, true, 5, 0, "five parameters keep the facing at 0"},
	    {-5, {100, 20, 300, nan}, true, 5, 0, "a facing that is no number"},
	    {-numDefs, {1, 2, 3}, true, -1, 0, "beyond the table: no definition, still a build order"},
	    {INT_MIN, {1, 2, 3, -2147483648.0f}, true, -1, 0, "the smallest id and facing, negated in 64 bits"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		BuildInfo bi;
		EXPECT_EQ(bi.Parse(Command(c.id, 0, c.params)), c.parsed);
		EXPECT_EQ(bi.def, (c.defID < 0) ? nullptr : unitDefHandler->GetUnitDefByID(c.defID));
		EXPECT_EQ(bi.buildFacing, c.facing);
		EXPECT_EQ(bi.pos, float3(c.params[0], c.params[1], c.params[2]));
	}

	// A refused order can still change the BuildInfo: three parameters are read as a position
	// although the id is no build.
	BuildInfo move;
	EXPECT_FALSE(move.Parse(Command(CMD_MOVE, 0, float3(7, 8, 9))));
	EXPECT_EQ(move.pos, float3(7, 8, 9)) << "a move leaves the position it read";
	BuildInfo two;
	EXPECT_FALSE(two.Parse(Command(-5, 0, std::vector<float>{1, 2})));
	EXPECT_EQ(two.pos, float3());

	// The constructor brings the facing into 0 to 3 in the same way: -1 gives 1 and 5 gives 1.
	const BuildInfo post(Def("post"), float3(40, 10, 80), -1);
	EXPECT_EQ(post.buildFacing, 1);
	EXPECT_EQ(post.GetXSize(), Def("post")->zsize) << "east swaps the footprint";
	EXPECT_EQ(BuildInfo(Def("post"), float3(), 5).buildFacing, 1);
	EXPECT_EQ(BuildInfo("POST", float3(), 2).def, Def("post")) << "names ignore case";
	// Writes the order and reads it back: id and parameters together must carry definition,
	// position and facing without loss.
	Command order(post.CreateCommandID());
	post.AddCommandParams(order);
	BuildInfo back;
	ASSERT_TRUE(back.Parse(order));
	EXPECT_EQ(back.def, post.def);
	EXPECT_EQ(back.pos, post.pos);
	EXPECT_EQ(back.buildFacing, 1);
}

TEST_F(CommandAITest, AllowedCommandRules)
{
	CUnit* tank = Spawn("tank", 100, 100);
	const CUnit* other = Spawn("tank", 200, 100, 2);
	CUnit* frame = Spawn("tank", 300, 100, 0, 0, true);
	ASSERT_TRUE(tank != nullptr && other != nullptr && frame != nullptr);
	// Unit ids run from 0 to the limit less 1, so limit itself is the first bad id and empty the
	// last good one, with no unit in it here.
	const float limit = float(unitHandler->MaxUnits());
	const float empty = float(unitHandler->MaxUnits() - 1);

	using Change = std::function<void(UnitDef&)>;
	const Change none = [](UnitDef&) {};
	const Change mover = [](UnitDef& d) { d.canMove = true; };
	struct Case {
		Change change;
		Command cmd;
		bool allowed;
		const char* why;
	};
	// Each order is judged against the tank's definition as its case changes it. Paired cases
	// differ in a single fact: the two repairs with canAssist in whether the target is finished,
	// the two trajectory orders in the definition's type.
	const Case cases[] = {
	    {mover, Move(2000, 50), false, "a move off the map"},
	    {mover, Command(CMD_MOVE, 0, std::vector<float>{5000, 5000}), true, "two parameters have no position"},
	    {none, Move(50, 50), false, "a unit that cannot move"},
	    {none, Command(CMD_ATTACK, 0, limit), false, "a unit id at the limit"},
	    {none, Command(CMD_ATTACK, 0, empty), false, "an empty slot"},
	    {none, Command(CMD_ATTACK, 0, float(tank->id)), true, "the unit itself passes here"},
	    {none, Command(CMD_ATTACK, 0, std::nanf("")), false, "a target id that is no number"},
	    {[](UnitDef& d) { d.weapons[0].def = nullptr; }, Command(CMD_ATTACK, 0, float(other->id)), false,
	     "neither armed nor kamikaze nor factory"},
	    {[](UnitDef& d) { d.onOffable = true; }, Command(CMD_ONOFF, 0, 2.0f), false, "parity refuses 2"},
	    {[](UnitDef& d) { d.onOffable = true; }, Command(CMD_ONOFF, 0, -1.0f), true, "parity admits -1"},
	    {[](UnitDef& d) { d.onOffable = true; }, Command(CMD_ONOFF, 0, 0.5f), true, "0.5 truncates to 0"},
	    {[](UnitDef& d) { d.onOffable = true; }, Command(CMD_ONOFF), false, "a switch without its value"},
	    {[](UnitDef& d) { d.highTrajectoryType = 1; }, Command(CMD_TRAJECTORY, 0, 1.0f), false, "trajectory 1"},
	    {[](UnitDef& d) { d.highTrajectoryType = 2; }, Command(CMD_TRAJECTORY, 0, 1.0f), true, "trajectory 2"},
	    {none, Command(CMD_STOCKPILE), false, "no stockpile weapon"},
	    {[](UnitDef& d) { d.canReclaim = false; }, Command(CMD_RECLAIM, 0, std::vector<float>{50, 10, 50, 30}), true,
	     "the area form of reclaim needs no reclaimer"},
	    {[](UnitDef& d) { d.canRepair = false, d.canAssist = true; }, Command(CMD_REPAIR, 0, float(frame->id)), true,
	     "assisting a frame needs canAssist"},
	    {[](UnitDef& d) { d.canRepair = false, d.canAssist = true; }, Command(CMD_REPAIR, 0, float(other->id)), false,
	     "repairing a finished unit needs canRepair"},
	    {[](UnitDef& d) { d.canRepair = true, d.canAssist = false; }, Command(CMD_REPAIR, 0, float(frame->id)), false,
	     "and a frame needs canAssist"},
	    {none, Command(-1, 0, float3(50, 10, 50)), false, "a build order to a unit that builds nothing"},
	    {none, Command(CMD_FIRE_STATE), false, "a state without its value"},
	    {none, Command(5555, 0, 1.0f), true, "game-defined commands pass"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		// Starts from the original definition each time, so the weapon removed by one case is back
		// for the next.
		Modify(tank, c.change);
		Command cmd = c.cmd;
		EXPECT_EQ(tank->commandAI->AllowedCommand(cmd, true), c.allowed);
	}

	// The frame may be switched by its definition, so being unfinished is the one reason left to
	// refuse.
	Modify(frame, [](UnitDef& d) { d.onOffable = true; });
	Command onoff(CMD_ONOFF, 0, 1.0f);
	EXPECT_FALSE(frame->commandAI->AllowedCommand(onoff, true)) << "a unit being built cannot be switched";

	Modify(tank, [](UnitDef&) {});
	const int viewer = tank->allyteam;
	EXPECT_EQ(tank->commandAI->GetDefaultCmd(nullptr, nullptr, viewer), CMD_STOP);
	EXPECT_EQ(tank->commandAI->GetDefaultCmd(other, nullptr, viewer), CMD_ATTACK) << "an enemy under the cursor";
	EXPECT_EQ(tank->commandAI->GetDefaultCmd(frame, nullptr, viewer), CMD_STOP) << "a unit of the viewer's ally team";
	EXPECT_EQ(tank->commandAI->GetDefaultCmd(other, nullptr, other->allyteam), CMD_STOP)
	    << "the viewer decides who is friendly, not the unit";
}

// The same order, aimed at a height of 500, is given twice; in between, the tank's team gets an
// AI. The first comes out at the ground's height, the second untouched, and the second replaces
// the first, so one order is queued.
TEST_F(CommandAITest, GroundAttackIsLoweredOnlyWithoutAnAIOnTheTeam)
{
	CUnit* tank = Spawn("tank", 100, 100);
	ASSERT_NE(tank, nullptr);
	tank->commandAI->GiveCommand(Command(CMD_ATTACK, 0, float3(150, 500, 150)), true);
	ASSERT_EQ(tank->commandAI->commandQue.size(), 1u);
	EXPECT_EQ(tank->commandAI->commandQue.front().GetParam(1), GroundHeight);

	skirmishAIHandler.AddSkirmishAI("ai", "ai", tank->team, 0);
	tank->commandAI->GiveCommand(Command(CMD_ATTACK, 0, float3(150, 500, 150)), true);
	ASSERT_EQ(tank->commandAI->commandQue.size(), 1u);
	EXPECT_EQ(tank->commandAI->commandQue.front().GetParam(1), 500.0f) << "an AI's team keeps its height";
}

TEST_F(CommandAITest, VetoDropsTheOrderBeforeAnyEvent)
{
	CUnit* tank = SpawnMover("tank", 100, 100);
	ASSERT_NE(tank, nullptr);
	recorder.notes.clear();
	recorder.allow = false;
	tank->commandAI->GiveCommand(Move(300, 300), 3, true, true);
	EXPECT_TRUE(recorder.notes.empty());
	EXPECT_TRUE(tank->commandAI->commandQue.empty());

	recorder.allow = true;
	tank->commandAI->GiveCommand(Move(300, 300), 3, true, true);
	// The move is accepted but not finished, as it waits at the front, so there is no UnitCmdDone.
	EXPECT_EQ(recorder.notes, std::vector<std::string>({"UnitCommand 10 by 3"}));
	EXPECT_EQ(QueueIDs(tank->commandAI), std::vector<int>({CMD_MOVE}));
}

TEST_F(CommandAITest, ShiftOrdersCancelNearQueuedOnesAndAppendFarOnes)
{
	CUnit* tank = SpawnMover("tank", 100, 100);
	ASSERT_NE(tank, nullptr);
	CCommandAI* cai = tank->commandAI;

	cai->GiveCommand(Move(300, 300), true);
	cai->GiveCommand(Move(320, 300, SHIFT_KEY), true);
	EXPECT_EQ(QueueXs(cai), std::vector<float>({300, 320})) << "20 away is appended";
	cai->GiveCommand(Move(330, 300, SHIFT_KEY | INTERNAL_ORDER), true);
	EXPECT_EQ(QueueXs(cai), std::vector<float>({300, 320, 330})) << "an internal shift order never cancels";
	// Both 300 and 320 lie 10 from the new order, yet one order cancels just one, here the later.
	// The new order is dropped as well.
	cai->GiveCommand(Move(310, 300, SHIFT_KEY), true);
	EXPECT_EQ(QueueXs(cai), std::vector<float>({300, 330})) << "10 away takes the near one away, not the 20 away";

	recorder.notes.clear();
	// This is 5 from the front order at 300 and 35 from the one at 330. The notes show a finished
	// order 0, the STOP, and no UnitIdle, since 330 is still queued.
	cai->GiveCommand(Move(295, 300, SHIFT_KEY), true);
	EXPECT_EQ(QueueXs(cai), std::vector<float>({330}))
	    << "cancelling the front puts a STOP in front, which runs at once";
	EXPECT_EQ(recorder.notes, std::vector<std::string>({"UnitCommand 10 by -1", "UnitCmdDone 0"}));

	const CUnit* enemy = Spawn("tank", 500, 500, 2);
	cai->GiveCommand(Command(CMD_ATTACK, SHIFT_KEY, float(enemy->id)), true);
	// The AI registers for the target's death once it has an order on it.
	EXPECT_EQ(cai->GetCommandDeathDependences().size(), 1u);
	cai->GiveCommand(Command(CMD_ATTACK, SHIFT_KEY, float(enemy->id)), true);
	EXPECT_EQ(QueueIDs(cai), std::vector<int>({CMD_MOVE})) << "the same target again toggles it off";
}

TEST_F(CommandAITest, InsertAndRemoveEditTheQueue)
{
	CUnit* tank = SpawnMover("tank", 100, 100);
	ASSERT_NE(tank, nullptr);
	CCommandAI* cai = tank->commandAI;
	cai->GiveCommand(Move(100, 300), true);
	cai->GiveCommand(Move(200, 300, SHIFT_KEY), true);
	cai->GiveCommand(Move(300, 300, SHIFT_KEY), true);
	const float secondTag = float(cai->commandQue[1].GetTag());

	// The parameters are the place, then the order to insert: its id, its options and its
	// position. With ALT the place is a position in the queue, without it the tag of a queued
	// order.
	const auto insert = [&](float where, uint8_t opts, float x) {
		cai->GiveCommand(Command(CMD_INSERT, opts, std::vector<float>{where, float(CMD_MOVE), 0, x, 0, 300}), true);
	};
	insert(-1, ALT_KEY, 400);
	EXPECT_EQ(QueueXs(cai), std::vector<float>({100, 200, 300, 400})) << "position -1 is the end";
	insert(secondTag, RIGHT_MOUSE_KEY, 250);
	EXPECT_EQ(QueueXs(cai), std::vector<float>({100, 200, 250, 300, 400})) << "RIGHT inserts after the tag";
	insert(12345, 0, 999);
	EXPECT_EQ(cai->commandQue.size(), 5u) << "an unknown tag inserts nothing";
	insert(-2147483648.0f, ALT_KEY, 50);
	EXPECT_EQ(cai->commandQue.front().GetParam(0), 50.0f) << "a hugely negative position clamps to the front";

	recorder.notes.clear();
	aiEvents.events.clear();
	// Position 0 puts the new move before the one at 50, which was under way. Order 1 in the notes
	// is the INSERT itself, order 10 the interrupted move.
	insert(0, ALT_KEY, 10);
	EXPECT_EQ(QueueXs(cai), std::vector<float>({10, 50, 100, 200, 250, 300, 400}));
	EXPECT_EQ(recorder.notes, std::vector<std::string>({"UnitCommand 1 by -1", "UnitCmdDone 10"}))
	    << "the interrupted front order is reported finished";
	ASSERT_EQ(aiEvents.events.size(), 1u);
	EXPECT_EQ(aiEvents.events[0].type, CRecordingEngineOutHandler::EventType::CommandFinished);

	// Repeat mode puts finished orders back at the end of the queue, so without an exception the
	// removed moves would return. ALT makes the parameter a command id instead of a tag.
	cai->repeatOrders = true;
	cai->GiveCommand(Command(CMD_REMOVE, ALT_KEY, float(CMD_MOVE)), true);
	EXPECT_TRUE(cai->commandQue.empty()) << "REMOVE by id takes every MOVE, and repeat mode re-appends none";
	EXPECT_TRUE(cai->repeatOrders);
}

TEST_F(CommandAITest, PatrolWaitAndSelfDestructEditTheQueue)
{
	CUnit* tank = SpawnMover("tank", 100, 100);
	ASSERT_NE(tank, nullptr);
	CCommandAI* cai = tank->commandAI;
	// A patrol needs two points to go between, so the unit's own position is queued in front.
	cai->GiveCommand(Command(CMD_PATROL, 0, float3(300, 0, 300)), true);
	EXPECT_EQ(QueueIDs(cai), std::vector<int>({CMD_PATROL, CMD_PATROL})) << "a first patrol starts where the unit is";
	EXPECT_EQ(cai->commandQue.front().GetPos(0), tank->pos);

	// Given without SHIFT, yet WAIT leaves the rest of the queue in place.
	cai->GiveCommand(Command(CMD_WAIT), true);
	EXPECT_EQ(QueueIDs(cai), std::vector<int>({CMD_WAIT, CMD_PATROL, CMD_PATROL})) << "WAIT interrupts";
	cai->GiveCommand(Command(CMD_WAIT), true);
	EXPECT_EQ(QueueIDs(cai), std::vector<int>({CMD_PATROL, CMD_PATROL})) << "and a second one releases";

	cai->GiveCommand(Command(CMD_SELFD, SHIFT_KEY), true);
	EXPECT_EQ(cai->commandQue.back().GetID(), CMD_SELFD);
	cai->GiveCommand(Command(CMD_SELFD, SHIFT_KEY), true);
	EXPECT_EQ(QueueIDs(cai), std::vector<int>({CMD_PATROL, CMD_PATROL})) << "a second queued SELFD takes it back";

	// Without SHIFT nothing is queued and the countdown starts at once: a definition's countdown
	// of 5 would give 11. The patrols stay.
	cai->GiveCommand(Command(CMD_SELFD), true);
	EXPECT_EQ(tank->selfDCountdown, tank->unitDef->selfDestructCountdown * 2 + 1);
	cai->GiveCommand(Command(CMD_SELFD), true);
	EXPECT_EQ(tank->selfDCountdown, 0) << "without SHIFT it toggles the countdown";
	EXPECT_EQ(cai->commandQue.size(), 2u);
}

TEST_F(CommandAITest, DefaultMenuOfAnArmedMobileUnit)
{
	CUnit* tank = Spawn("tank", 100, 100);
	ASSERT_NE(tank, nullptr);
	Modify(tank, [](UnitDef& d) { d.canMove = true, d.canRepeat = true, d.canSelfDestruct = true; });
	// Built apart from the tank's own command AI, since the menu is made in the constructor and
	// has to see the changed definition.
	CCommandAI cai(tank);
	std::vector<std::string> actions;
	for (const SCommandDescription* cd : cai.GetPossibleCommands())
		actions.push_back(cd->action);
	EXPECT_EQ(actions, std::vector<std::string>({"stop", "attack", "wait", "timewait", "deathwait", "squadwait",
	                                             "gatherwait", "selfd", "firestate", "movestate", "repeat"}));
	const SCommandDescription* stop = cai.GetPossibleCommands()[0];
	EXPECT_EQ(stop->tooltip, "Stop: Cancel the units current actions");
	EXPECT_EQ(stop->mouseicon, "Stop");
	EXPECT_TRUE(cai.GetPossibleCommands()[4]->hidden);
	EXPECT_EQ(cai.nonQueingCommands.size(), 3u);
	EXPECT_EQ(cai.nonQueingCommands.count(CMD_MOVE_STATE), 1u);

	Modify(tank, [](UnitDef& d) {
		d.canMove = false, d.builder = false, d.onOffable = true, d.activateWhenBuilt = true, d.canCloak = true;
		d.weapons[0].def = nullptr;
	});
	CCommandAI building(tank);
	EXPECT_EQ(tank->moveState, CUnit::MOVESTATE_HOLDPOS);
	const auto& menu = building.GetPossibleCommands();
	// The last two entries are on/off and cloak. The first parameter of a state entry is its
	// current mode, then come the labels; it is 1 here because of activateWhenBuilt.
	const SCommandDescription* onoff = menu[menu.size() - 2];
	EXPECT_EQ(onoff->params, std::vector<std::string>({"1", " Off ", " On "}));
	EXPECT_EQ(menu.back()->params, std::vector<std::string>({"0", "UnCloaked", "Cloaked"}));
	EXPECT_EQ(menu[1]->action, "wait") << "no weapon: no attack entry, and no fire or move state";
}

TEST_F(CommandAITest, MenuEditsModesAndStockpileLabels)
{
	CUnit* tank = Spawn("tank", 100, 100);
	ASSERT_NE(tank, nullptr);
	Modify(tank, [](UnitDef& d) { d.canMove = true; });
	CCommandAI cai(tank);
	const auto indexOf = [&](int id) {
		const auto& m = cai.GetPossibleCommands();
		for (unsigned i = 0; i < m.size(); ++i)
			if (m[i]->id == id)
				return i;
		return unsigned(m.size());
	};
	const unsigned fire = indexOf(CMD_FIRE_STATE);
	struct ModeCase {
		float value;
		const char* text;
	};
	// The mode is cut to a whole number, so 2.7 becomes 2 and -0.5 becomes 0; 1e30 fits no int and
	// comes out as the smallest one. The three labels stay, hence four parameters.
	for (const ModeCase& m : {ModeCase{2.7f, "2"}, ModeCase{-0.5f, "0"}, ModeCase{1e30f, "-2147483648"}}) {
		cai.UpdateCommandDescription(fire, Command(CMD_FIRE_STATE, 0, m.value));
		EXPECT_EQ(cai.GetPossibleCommands()[fire]->params[0], m.text);
		EXPECT_EQ(cai.GetPossibleCommands()[fire]->params.size(), 4u);
	}

	// Without parameters there is no first entry to overwrite, so the mode has to be added.
	SCommandDescription emptied = *cai.GetPossibleCommands()[fire];
	emptied.params.clear();
	cai.UpdateCommandDescription(fire, std::move(emptied));
	cai.UpdateCommandDescription(fire, Command(CMD_FIRE_STATE, 0, 1.0f));
	EXPECT_EQ(cai.GetPossibleCommands()[fire]->params, std::vector<std::string>({"1"}))
	    << "a state entry that Lua emptied gets its mode back";

	ASSERT_FALSE(tank->weapons.empty());
	CWeapon* w = tank->weapons[0];
	cai.AddStockpileWeapon(w);
	const SCommandDescription* entry = cai.GetPossibleCommands().back();
	EXPECT_EQ(entry->name, "0/0");
	EXPECT_EQ(entry->tooltip, "0/0: Queue up ammunition for later use");
	EXPECT_EQ(entry->iconname, "bitmaps/armsilo1.bmp");
	// The label is stockpiled over stockpiled plus queued: 1 and 2 give 1/3.
	w->numStockpiled = 1;
	w->numStockpileQued = 2;
	cai.StockpileChanged(w);
	EXPECT_EQ(cai.GetPossibleCommands().back()->name, "1/3");
	EXPECT_EQ(cai.GetPossibleCommands().back()->tooltip.rfind("0/0", 0), 0u) << "the tooltip keeps its first text";

	// The size before the insert, and so the index of the added entry. Index n + 1 is past the end
	// and removes nothing; n removes the entry and its id from the non-queueing set.
	const std::size_t n = cai.GetPossibleCommands().size();
	SCommandDescription custom;
	custom.id = 7000;
	custom.queueing = false;
	cai.InsertCommandDescription(1000, std::move(custom));
	EXPECT_EQ(cai.GetPossibleCommands().back()->id, 7000) << "an index past the end appends";
	EXPECT_EQ(cai.nonQueingCommands.count(7000), 1u);
	EXPECT_FALSE(cai.RemoveCommandDescription(unsigned(n + 1)));
	EXPECT_TRUE(cai.RemoveCommandDescription(unsigned(n)));
	EXPECT_EQ(cai.nonQueingCommands.count(7000), 0u);
}

TEST_F(CommandAITest, MenuChangesFlagTheSelectionOnlyForSelectedUnits)
{
	CUnit* tank = Spawn("tank", 100, 100);
	ASSERT_TRUE(tank != nullptr && !tank->weapons.empty());
	CCommandAI* cai = tank->commandAI;
	// Without a stockpile weapon the stockpile order would be refused and change nothing.
	cai->AddStockpileWeapon(tank->weapons[0]);
	struct SEdit {
		const char* what;
		std::function<void()> edit;
	};
	// Each edit reads the menu when it runs, not when the table is made, because the edits before
	// it change the menu. The removal takes off what the insert added, so the second round starts
	// with as many entries as the first.
	const SEdit edits[] = {
	    {"insert", [&] { cai->InsertCommandDescription(1000, SCommandDescription{}); }},
	    {"update", [&] { cai->UpdateCommandDescription(0, SCommandDescription(*cai->GetPossibleCommands()[0])); }},
	    {"remove", [&] { cai->RemoveCommandDescription(unsigned(cai->GetPossibleCommands().size() - 1)); }},
	    {"state order", [&] { cai->GiveCommand(Command(CMD_FIRE_STATE, 0, 1.0f), true); }},
	    {"stockpile order", [&] { cai->GiveCommand(Command(CMD_STOCKPILE, 0), true); }},
	};
	selectedUnitsHandler.ClearSelected();
	for (const bool selected : {false, true}) {
		if (selected)
			selectedUnitsHandler.AddUnit(tank);
		for (const SEdit& e : edits) {
			SCOPED_TRACE(std::string(e.what) + (selected ? ", selected" : ", not selected"));
			// Cleared before each edit, or the flag set by one would pass for the next.
			selectedUnitsHandler.possibleCommandsChanged = false;
			e.edit();
			EXPECT_EQ(selectedUnitsHandler.possibleCommandsChanged, selected);
		}
	}
	selectedUnitsHandler.ClearSelected();
}

TEST_F(CommandAITest, StockpileOrdersCountWithTheirModifiers)
{
	CUnit* tank = Spawn("tank", 100, 100);
	ASSERT_TRUE(tank != nullptr && !tank->weapons.empty());
	CWeapon* w = tank->weapons[0];
	tank->commandAI->AddStockpileWeapon(w);
	struct Case {
		uint8_t opts;
		int before;
		int after;
	};
	// One order counts 1, times 5 with SHIFT and times 20 with CONTROL, so both give 100 and 10
	// becomes 110. The right button subtracts, and 50 less 100 stops at 0.
	const Case cases[] = {
	    {0, 10, 11},           {RIGHT_MOUSE_KEY, 10, 9},           {SHIFT_KEY, 10, 15},
	    {CONTROL_KEY, 10, 30}, {SHIFT_KEY | CONTROL_KEY, 10, 110}, {RIGHT_MOUSE_KEY | SHIFT_KEY | CONTROL_KEY, 50, 0},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(int(c.opts));
		w->numStockpileQued = c.before;
		tank->commandAI->GiveCommand(Command(CMD_STOCKPILE, c.opts), true);
		EXPECT_EQ(w->numStockpileQued, c.after);
		EXPECT_EQ(tank->commandAI->GetPossibleCommands().back()->name, "0/" + std::to_string(c.after));
		EXPECT_TRUE(tank->commandAI->commandQue.empty()) << "stockpiling acts at once";
	}
}

TEST_F(CommandAITest, AttackOnAnUnseenMobileTargetEndsAtTheFourthSlowUpdate)
{
	CUnit* tank = Spawn("tank", 100, 100);
	CUnit* scout = Spawn("scout", 400, 400, 2);
	CUnit* post = Spawn("post", 600, 600, 2);
	ASSERT_TRUE(tank != nullptr && scout != nullptr && post != nullptr);
	// Clears what the tank's ally team sees of both, so neither is in sight or on radar.
	scout->StoreLosStatus(tank->allyteam, 0);
	post->StoreLosStatus(tank->allyteam, 0);

	tank->commandAI->GiveCommand(Command(CMD_ATTACK, 0, float(scout->id)), true);
	ASSERT_EQ(tank->commandAI->inCommand, CMD_ATTACK) << "the first order starts in the same frame";
	EXPECT_EQ(tank->commandAI->orderTarget, scout);
	EXPECT_EQ(tank->curTarget.unit, scout);
	for (int update = 1; update <= 3; ++update) {
		tank->commandAI->SlowUpdate();
		EXPECT_EQ(tank->commandAI->commandQue.size(), 1u) << update;
	}
	tank->commandAI->SlowUpdate();
	EXPECT_TRUE(tank->commandAI->commandQue.empty());
	EXPECT_EQ(tank->curTarget.type, NoTarget) << "the target lock went with the order";

	tank->commandAI->GiveCommand(Command(CMD_ATTACK, 0, float(post->id)), true);
	for (int update = 1; update <= 10; ++update)
		tank->commandAI->SlowUpdate();
	EXPECT_EQ(tank->commandAI->commandQue.size(), 1u) << "an immobile target is never lost";

	// While paused the STOP still replaces the attack, but no slow update carries it out.
	gs->paused = true;
	tank->commandAI->GiveCommand(Command(CMD_STOP), true);
	tank->commandAI->SlowUpdate();
	EXPECT_EQ(QueueIDs(tank->commandAI), std::vector<int>({CMD_STOP})) << "nothing runs while paused";
}

TEST_F(CommandAITest, FinishingTwiceInAFrameStartsOneSlowUpdate)
{
	CUnit* tank = Spawn("tank", 100, 100);
	ASSERT_NE(tank, nullptr);
	CCountingCAI cai(tank);
	// These ids mean nothing to the base command AI, so running one finishes it at once. The first
	// FinishCommand takes 7000 and starts a slow update, which runs and finishes 7001 in the same
	// frame without starting another. The second call takes 7002 and starts none. In frame 6 the
	// last one goes, with a new slow update on the empty queue.
	for (int i = 0; i < 4; ++i)
		cai.commandQue.push_back(Command(7000 + i));
	gs->frameNum = 5;
	recorder.notes.clear();
	cai.FinishCommand();
	EXPECT_EQ(cai.slowUpdates, 1);
	EXPECT_EQ(cai.commandQue.size(), 2u) << "the next order, done by the fallback at once, ends without recursion";
	cai.FinishCommand();
	EXPECT_EQ(cai.slowUpdates, 1);
	gs->frameNum = 6;
	cai.FinishCommand();
	EXPECT_EQ(cai.slowUpdates, 2);
	EXPECT_TRUE(cai.commandQue.empty());
	EXPECT_EQ(recorder.notes.back(), "UnitIdle");
}

TEST_F(CommandAITest, OrdersOnADeadUnitLeaveTheQueue)
{
	CUnit* tank = SpawnMover("tank", 100, 100);
	CUnit* enemy = Spawn("scout", 400, 400, 2);
	ASSERT_TRUE(tank != nullptr && enemy != nullptr);
	CCommandAI* cai = tank->commandAI;
	// Two of the three orders name the enemy, the attack in front and the fight at the end, yet
	// one dependence covers both. When the enemy goes, both orders leave and the move between them
	// stays.
	cai->GiveCommand(Command(CMD_ATTACK, 0, float(enemy->id)), true);
	cai->GiveCommand(Move(300, 300, SHIFT_KEY), true);
	cai->GiveCommand(Command(CMD_FIGHT, SHIFT_KEY, float(enemy->id)), true);
	ASSERT_EQ(cai->GetCommandDeathDependences().size(), 1u);
	EXPECT_EQ(cai->GetCommandDeathDependences().begin()->first, enemy->GetSyncID()) << "keyed by sync id";

	recorder.notes.clear();
	FinishDying(enemy);
	ASSERT_TRUE(unitHandler->GarbageCollectUnit(enemy->id));
	EXPECT_EQ(QueueIDs(cai), std::vector<int>({CMD_MOVE}));
	EXPECT_EQ(recorder.notes.front(), "UnitCmdDone 20") << "the front order is finished with its events";
	EXPECT_TRUE(cai->GetCommandDeathDependences().empty());
	EXPECT_EQ(cai->orderTarget, nullptr);
}
} // namespace
