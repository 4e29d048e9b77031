// The factory command AI: counts on the build buttons, removal clicks, orders
// added at the front with and without repeat, the orders for new units, the
// build-option tooltips and the refusals of build options without a unit.
#include "Sim/Units/CommandAI/FactoryCAI.h"

#include "Sim/Units/UnitTestUtil.h"
#include "Sim/Units/UnitTypes/Factory.h"
#include "System/Exceptions.h"

namespace {
/// A yard that builds scouts, tanks and a type whose limit is zero.
constexpr const char* FactoryTestDefs = R"(UnitDefs = {
	yard = {name = 'Yard', builder = true, workerTime = 10, buildDistance = 100, canMove = true, footprintX = 2,
		footprintZ = 2, yardMap = 'oooo', buildOptions = {'scout', 'tank', 'capped'}, objectName = 'm.q3o',
		buildCostMetal = 20},
	scout = {name = 'Scout', humanName = 'Scout', description = 'Looks around', movementClass = 'tank2', speed = 40,
		canMove = true, health = 300, buildCostMetal = 20, buildCostEnergy = 5.5, buildTime = 100, objectName = 'm.q3o'},
	tank = {name = 'Tank', movementClass = 'tank2', speed = 30, canMove = true, objectName = 'm.q3o', buildCostMetal = 50},
	capped = {name = 'Capped', humanName = 'Capped', description = 'Never built', maxThisUnit = 0, health = 250.4,
		buildCostMetal = 75, buildTime = 300, objectName = 'm.q3o'},
})";

// Each test starts with one finished yard on flat ground and its command AI, cast to the factory
// type. Tests give orders through ai and read back three separate things: the count on a button,
// the build queue and the orders kept for new units. StartBuildingFront stands in for the factory
// beginning construction, so the state of a running build is set by hand.
class FactoryCAITest : public CUnitWorldTest {
protected:
	void SetUp() override
	{
		SetUpWorld(MakeMapSpec(MapSquares, MapSquares, [](int, int) { return uint16_t(0); }, GroundHeight,
		                       GroundHeight + 1.0f),
		           FactoryTestDefs);
		// A paused game still counts clicks but offers no order to the yard, so curBuildDef would
		// stay null and StartBuildingFront would have nothing to read.
		gs->paused = false;
		yard = static_cast<CFactory*>(Spawn("yard", 300.0f, 300.0f));
		ASSERT_NE(yard, nullptr);
		ai = dynamic_cast<CFactoryCAI*>(yard->commandAI);
		// A fatal failure in SetUp keeps the test body from running, so the tests use yard and ai
		// without checking them again.
		ASSERT_NE(ai, nullptr);
	}

	// A build order carries the negated id of its unit definition: a type with id 3 is ordered by
	// command -3. Build options are thereby told apart from the ordinary commands.
	int BuildID(const char* name) const { return -Def(name)->id; }
	Command Build(const char* name, uint8_t opts = 0) const { return Command(BuildID(name), opts); }
	/// The button text of the build option: its first parameter, or nothing.
	std::string Button(const char* name) const
	{
		for (const SCommandDescription* cd : ai->possibleCommands) {
			if (cd->id == BuildID(name))
				return cd->params.empty() ? std::string() : cd->params[0];
		}
		// A distinct word separates an absent button from one that is present with no count, which
		// gives an empty string.
		return "missing";
	}
	// Lists the command ids from front to back, so that a comparison checks order and length at
	// once. Stops and waits appear beside the negative build ids.
	std::vector<int> BuildQueue() const
	{
		std::vector<int> ids;
		for (const Command& c : ai->commandQue)
			ids.push_back(c.GetID());
		return ids;
	}
	std::vector<int> NewUnitOrders() const
	{
		std::vector<int> ids;
		for (const Command& c : ai->newUnitCommands)
			ids.push_back(c.GetID());
		return ids;
	}
	/// The factory builds the front order: a nanoframe of its type under construction.
	CUnit* StartBuildingFront()
	{
		// The type comes from curBuildDef, which is set when the AI offers its front order to the
		// yard. An order must have been offered before this helper is called, because the pointer
		// is dereferenced on the next line.
		const UnitDef* def = yard->curBuildDef;
		CUnit* buildee = Spawn(def->name, 340.0f, 300.0f, 0, 0, true);
		yard->curBuild = buildee;
		// The yard keeps a plain pointer to the frame, so it is registered to hear of the frame's
		// death.
		yard->AddDeathDependence(buildee, DependenceType::BuildTarget);
		// The offer is used up once construction has begun. Leaving it null also lets later checks
		// see whether a new order has been offered.
		yard->curBuildDef = nullptr;
		return buildee;
	}

	CFactory* yard = nullptr;
	CFactoryCAI* ai = nullptr;
};
} // namespace

TEST_F(FactoryCAITest, ClicksCountOntoTheButtonByTheirModifiers)
{
	// The two modifiers multiply. Separately they add 25 tanks below and together 100 scouts here,
	// so their factors are 5 and 20.
	ai->GiveCommand(Build("scout", SHIFT_KEY | CONTROL_KEY));
	// The queue holds one entry for each unit wanted, not one entry with a count; the totals are
	// kept beside it in buildOptions and in the button's parameter.
	EXPECT_EQ(ai->commandQue.size(), 100u);
	EXPECT_EQ(ai->buildOptions[BuildID("scout")], 100);
	EXPECT_EQ(Button("scout"), "100");
	ai->GiveCommand(Build("scout"));
	EXPECT_EQ(Button("scout"), "101");
	ai->GiveCommand(Build("tank", SHIFT_KEY));
	ai->GiveCommand(Build("tank", CONTROL_KEY));
	EXPECT_EQ(Button("tank"), "25");
	// The tanks came later and sit behind 101 scouts, so the offer made on the first click still
	// stands.
	EXPECT_EQ(yard->curBuildDef, Def("scout")) << "the front order was offered at once";
	EXPECT_EQ(yard->finishedBuildCommand.GetID(), BuildID("scout"));
}

TEST_F(FactoryCAITest, ARemovalClickTurnsTheLastEntriesIntoStopsAndNeverCountsBelowZero)
{
	// The queue becomes tank, scout, scout, scout, tank. The leading tank keeps the removed scouts
	// away from the front, where their stops would be consumed before they could be inspected.
	ai->GiveCommand(Build("tank"));
	for (int i = 0; i < 3; ++i)
		ai->GiveCommand(Build("scout"));
	ai->GiveCommand(Build("tank"));
	ASSERT_EQ(Button("scout"), "3");
	// SHIFT asks for more removals than the three scouts queued. The count ends at zero, not at a
	// negative number, and neither tank is touched.
	ai->GiveCommand(Build("scout", RIGHT_MOUSE_KEY | SHIFT_KEY));
	EXPECT_EQ(ai->buildOptions[BuildID("scout")], 0);
	EXPECT_EQ(Button("scout"), "") << "no count, no parameter";
	// Removed entries are replaced in place, so the queue keeps its length of five and the tanks
	// keep their positions until the stops reach the front.
	EXPECT_EQ(BuildQueue(), (std::vector<int>{BuildID("tank"), CMD_STOP, CMD_STOP, CMD_STOP, BuildID("tank")}));

	// from the front with ALT; a stop that reaches the front stops the build and kills it
	CUnit* buildee = StartBuildingFront();
	// With ALT the search starts at the front and hits the tank under construction, not the one at
	// the back. Its entry turns into a stop followed by the three older ones; all four go and the
	// last tank remains, hence a count of 2 - 1 = 1.
	ai->GiveCommand(Build("tank", RIGHT_MOUSE_KEY | ALT_KEY));
	EXPECT_EQ(Button("tank"), "1");
	EXPECT_TRUE(buildee->isDead) << "the unfinished unit of the removed order";
	EXPECT_EQ(yard->curBuild, nullptr);
	EXPECT_EQ(BuildQueue(), (std::vector<int>{BuildID("tank")})) << "the run of stops went in one slow update";
}

TEST_F(FactoryCAITest, OrdersAddedAtTheFrontDependOnRepeat)
{
	ai->GiveCommand(Build("tank"));
	CUnit* tank = StartBuildingFront();

	// repeat on: behind the front, once, and the build goes on
	ai->repeatOrders = true;
	ai->GiveCommand(Build("scout", ALT_KEY));
	EXPECT_EQ(BuildQueue(), (std::vector<int>{BuildID("tank"), BuildID("scout")}));
	// The internal flag sets this entry apart from a normal click. When it finishes below it
	// leaves the queue, although repeat is still on.
	EXPECT_EQ(ai->commandQue[1].GetOpts(), ALT_KEY | INTERNAL_ORDER);
	EXPECT_EQ(yard->curBuild, tank);

	// a finished repeated order goes to the back with its count; the one added with ALT is built once
	ai->FactoryFinishBuild(ai->commandQue.front());
	EXPECT_EQ(BuildQueue(), (std::vector<int>{BuildID("scout"), BuildID("tank")}));
	EXPECT_EQ(Button("tank"), "1");
	ai->FactoryFinishBuild(ai->commandQue.front());
	EXPECT_EQ(BuildQueue(), (std::vector<int>{BuildID("tank")}));
	EXPECT_EQ(Button("scout"), "");

	// repeat off: at the very front, and a build of another type stops at once
	ai->repeatOrders = false;
	// Clears the build left from the first half. The slow update then offers the tank at the front
	// again, which sets the curBuildDef that StartBuildingFront needs.
	yard->StopBuild();
	ai->SlowUpdate();
	tank = StartBuildingFront();
	ai->GiveCommand(Build("scout", ALT_KEY));
	// The tank order is displaced but not lost: its frame dies, while its entry waits in second
	// place to be started afresh.
	EXPECT_EQ(BuildQueue(), (std::vector<int>{BuildID("scout"), BuildID("tank")}));
	EXPECT_EQ(ai->commandQue.front().GetOpts(), ALT_KEY);
	EXPECT_TRUE(tank->isDead);
	EXPECT_EQ(yard->curBuildDef, Def("scout")) << "the new front is offered";
}

TEST_F(FactoryCAITest, OtherOrdersGoToTheNewUnitsWithoutLeadingWaits)
{
	ai->GiveCommand(Build("tank"));
	CUnit* tank = StartBuildingFront();
	const float3 there(600.0f, 10.0f, 600.0f);

	// SHIFT sends the wait to the orders for new units; without it, a wait acts on the yard, as at
	// the end of this test.
	ai->GiveCommand(Command(CMD_WAIT, SHIFT_KEY));
	EXPECT_TRUE(ai->newUnitCommands.empty()) << "a wait never leads the new-unit orders";
	ai->GiveCommand(Command(CMD_MOVE, 0, there));
	ai->GiveCommand(Command(CMD_WAIT, SHIFT_KEY));
	EXPECT_EQ(NewUnitOrders(), (std::vector<int>{CMD_MOVE, CMD_WAIT}));
	ai->GiveCommand(Command(CMD_WAIT, SHIFT_KEY));
	EXPECT_EQ(NewUnitOrders(), (std::vector<int>{CMD_MOVE})) << "a second SHIFT+WAIT takes the first away";
	// The list goes from move to move, patrol. The next move has the same target and so removes
	// the first one, which leaves the patrol alone.
	ai->GiveCommand(Command(CMD_PATROL, SHIFT_KEY, float3(700.0f, 10.0f, 600.0f)));
	ai->GiveCommand(Command(CMD_MOVE, SHIFT_KEY, there));
	EXPECT_EQ(NewUnitOrders(), (std::vector<int>{CMD_PATROL})) << "the same move again cancels its twin";

	ai->GiveCommand(Command(CMD_STOP, SHIFT_KEY));
	EXPECT_EQ(NewUnitOrders(), (std::vector<int>{CMD_PATROL})) << "SHIFT+STOP adds nothing";
	ai->GiveCommand(Command(CMD_STOP));
	EXPECT_TRUE(ai->newUnitCommands.empty()) << "STOP empties the new-unit orders";
	EXPECT_EQ(BuildQueue(), (std::vector<int>{BuildID("tank")})) << "and leaves the build queue";
	EXPECT_EQ(yard->curBuild, tank);

	// WAIT without SHIFT applies to the factory itself: in front of the build, and again away
	ai->GiveCommand(Command(CMD_WAIT));
	EXPECT_EQ(BuildQueue(), (std::vector<int>{CMD_WAIT, BuildID("tank")}));
	// The wait now holds the front, so the finished order is named by finishedBuildCommand, the
	// copy kept when it was offered. Passing the front entry would hand over the wait instead.
	ai->FactoryFinishBuild(yard->finishedBuildCommand);
	EXPECT_EQ(BuildQueue(), (std::vector<int>{CMD_WAIT})) << "the finished order leaves from behind the wait";
	// A second plain wait cancels the first, just as SHIFT+WAIT does in the new-unit list.
	ai->GiveCommand(Command(CMD_WAIT));
	EXPECT_TRUE(ai->commandQue.empty());
}

TEST_F(FactoryCAITest, BuildOptionsCarryTheirTooltipsAndAnUnknownOptionIsAContentError)
{
	std::vector<int> ids;
	const SCommandDescription* scout = nullptr;
	const SCommandDescription* capped = nullptr;
	for (const SCommandDescription* cd : ai->possibleCommands) {
		ids.push_back(cd->id);
		// Keeps an earlier match when the current entry differs. If no button matches, the pointer
		// stays null and the assertion below stops the test before it is dereferenced.
		scout = (cd->id == BuildID("scout")) ? cd : scout;
		capped = (cd->id == BuildID("capped")) ? cd : capped;
	}
	// Guards the iterator arithmetic below, since ids.end() - 7 needs at least seven entries. Only
	// the tail is compared: four movement orders, then the build options in the order the yard
	// lists them.
	ASSERT_GE(ids.size(), 7u);
	EXPECT_EQ(std::vector<int>(ids.end() - 7, ids.end()),
	          (std::vector<int>{CMD_MOVE, CMD_PATROL, CMD_FIGHT, CMD_GUARD, BuildID("scout"), BuildID("tank"),
	                            BuildID("capped")}));
	ASSERT_TRUE(scout && capped);
	// Costs and health are shown as whole numbers: energy 5.5 becomes 6, and the capped type's
	// health 250.4 becomes 250. The title uses humanName, while action and name use the lower-case
	// key.
	EXPECT_EQ(scout->tooltip, "Build: Scout - Looks around\nHealth 300\nMetal cost 20\nEnergy cost 6\nBuild time 100");
	EXPECT_EQ(scout->action, "buildunit_scout");
	EXPECT_EQ(scout->name, "scout");
	EXPECT_FALSE(scout->disabled);
	EXPECT_TRUE(capped->disabled);
	// The literals are split because a hex escape takes in every hex digit after it: the D of
	// DISABLED and the C of Capped would otherwise become part of the byte before them. Starting
	// with a std::string makes the + operators valid.
	EXPECT_EQ(capped->tooltip, std::string("\xff\xff\x22\x22") + "DISABLED: " + "\xff\xff\xff\xff" +
	                               "Capped - Never built\nHealth 250\nMetal cost 75\nEnergy cost 0\nBuild time 300");

	// an order of the capped type is dropped by the factory and counted down
	ai->GiveCommand(Build("capped"));
	EXPECT_TRUE(ai->commandQue.empty());
	EXPECT_EQ(ai->buildOptions[BuildID("capped")], 0);

	// The bad option goes into a local copy, so the definition shared by all yards stays
	// unchanged. Key 4 follows the three options the yard already has.
	UnitDef broken = *yard->unitDef;
	broken.buildOptions[4] = "nothere";
	const UnitDef* saved = yard->unitDef;
	yard->unitDef = &broken;
	try {
		CFactoryCAI other(yard);
		// Reached when the constructor does not throw. The failure is non-fatal, so the test still
		// goes on to restore the yard's definition.
		ADD_FAILURE() << "no error";
	} catch (const content_error& e) {
		EXPECT_STREQ(e.what(), "MOD ERROR: loading nothere for yard");
	}
	// The copy ends with this function, while the yard lives on until the world is torn down, so
	// the pointer must go back first.
	yard->unitDef = saved;
}

TEST_F(FactoryCAITest, ABuildOptionWithoutAUnitDefinitionIsRefusedNotOffered)
{
	SCommandDescription cd;
	// No definition has the id 9999, so the negative number looks like a build order but leads to
	// no unit type.
	cd.id = -9999;
	cd.name = "ghost";
	ai->InsertCommandDescription(unsigned(ai->possibleCommands.size()), std::move(cd));
	// Inserting a description with a negative id also enters it among the build options. This is
	// asked with count, because operator[] would create the missing key and hide its absence.
	ASSERT_EQ(ai->buildOptions.count(-9999), 1u);
	ai->GiveCommand(Command(-9999, 0));
	EXPECT_TRUE(ai->commandQue.empty()) << "refused at the first offer";
	EXPECT_EQ(ai->buildOptions[-9999], 0);
	EXPECT_EQ(yard->curBuildDef, nullptr);
}

TEST_F(FactoryCAITest, WhilePausedOrUnfinishedClicksAreCountedButNothingIsOffered)
{
	gs->paused = true;
	ai->GiveCommand(Build("scout"));
	EXPECT_EQ(Button("scout"), "1");
	EXPECT_EQ(yard->curBuildDef, nullptr);
	// The pause is lifted but the yard counts as unfinished, so each of the two conditions is
	// shown to hold back the offer. The queued scout survives both and is offered by the slow
	// update, with no further click.
	gs->paused = false;
	yard->beingBuilt = true;
	ai->SlowUpdate();
	EXPECT_EQ(yard->curBuildDef, nullptr);
	yard->beingBuilt = false;
	ai->SlowUpdate();
	EXPECT_EQ(yard->curBuildDef, Def("scout"));
}
