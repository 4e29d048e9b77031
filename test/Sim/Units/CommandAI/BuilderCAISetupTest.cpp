// The builder command AI as a whole: the build-option tooltips, the menu a
// builder gets from its abilities and build list, the filter orders pass on
// their way into the queue, the command proposed under the cursor, a static
// builder that never steps aside, the saved members and what loading rebuilds.
#include "BuilderCAITestUtil.h"

#include "Map/MapDamage.h"
#include "System/creg/Class.h"
#include "System/creg/Type.h"

#include <gtest/gtest.h>

#include <limits>
#include <utility>

namespace {
// The tests read what a new unit's command AI holds in its menu and build options, or give it
// orders and look at the queue straight afterwards. GiveCommand first filters an order and then,
// if nothing is ahead of it, starts it, so the queue may already hold an extra order in front.
// Orders with shift are appended and others replace the queue, which is why some tables clear it
// between rows. Some tests also set globals such as mapDamage or the frame number, or write
// members directly to reach a state without playing up to it.
class BuilderCAISetupTest : public CBuilderCAITest {
protected:
	/// The menu entries after the mobile ones: (id, action, disabled).
	struct SEntry {
		int id;
		std::string action;
		bool disabled;
		// Comparing whole vectors also checks the order of the menu, and a missing or surplus
		// entry fails as well.
		bool operator==(const SEntry&) const = default;
	};
	static std::vector<SEntry> BuilderEntries(const CCommandAI* cai)
	{
		std::vector<SEntry> entries;
		for (const SCommandDescription* cd : cai->possibleCommands) {
			const int id = cd->id;
			// Build options have negative ids, so the first test takes all of them. Entries such
			// as move or guard are left out, and the expected lists need not name them.
			if (id < 0 || id == CMD_REPAIR || id == CMD_RECLAIM || id == CMD_RESTORE || id == CMD_RESURRECT ||
			    id == CMD_CAPTURE)
				entries.push_back({id, cd->action, cd->disabled});
		}
		return entries;
	}
	// Null means that the menu has no such entry; some tests check for just that.
	const SCommandDescription* Entry(const CCommandAI* cai, int id) const
	{
		for (const SCommandDescription* cd : cai->possibleCommands) {
			if (cd->id == id)
				return cd;
		}
		return nullptr;
	}
};
} // namespace

TEST_F(BuilderCAISetupTest, TooltipsListCostsOnFiveLinesWithTheDisabledColourPrefix)
{
	const std::string red = "\xff\xff\x22\x22";
	const std::string white = "\xff\xff\xff\xff";
	const struct {
		const char* def;
		bool disabled;
		std::string expected;
		const char* why;
	} cases[] = {
	    {"depot", false, "Build: Depot - Stores goods\nHealth 1100\nMetal cost 145\nEnergy cost 0\nBuild time 2800",
	     "the example: 145.4 rounds to 145"},
	    {"depot", true,
	     red + "DISABLED: " + white + "Depot - Stores goods\nHealth 1100\nMetal cost 145\nEnergy cost 0\nBuild time 2800",
	     "disabled: red, the word, back to white"},
	    {"capped", false, "Build: Capped - \nHealth 53\nMetal cost 10\nEnergy cost 0\nBuild time 10",
	     "no description ends the first line in a dash; 52.7 shows as 53"},
	};
	// The costs and health are rounded to the nearest whole number: cutting off would show 52.7 as
	// 52, and rounding up would show 145.4 as 146.
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(GetUnitDefBuildOptionToolTip(Def(c.def), c.disabled), c.expected);
	}
}

TEST_F(BuilderCAISetupTest, TheMenuFollowsTheAbilitiesAndTheBuildListInOrder)
{
	const CUnit* worker = Put("worker", 200.0f, 200.0f);
	// The abilities come first, in a fixed order, then the builds as the build list has them. The
	// disabled one keeps its place.
	const std::vector<SEntry> all = {{CMD_REPAIR, "repair", false},   {CMD_RECLAIM, "reclaim", false},
	                                 {CMD_RESTORE, "restore", false}, {CMD_RESURRECT, "resurrect", false},
	                                 {CMD_CAPTURE, "capture", false}, {BuildID("depot"), "buildunit_depot", false},
	                                 {BuildID("pylon"), "buildunit_pylon", false},
	                                 {BuildID("fence"), "buildunit_fence", false},
	                                 {BuildID("capped"), "buildunit_capped", true}};
	EXPECT_EQ(BuilderEntries(worker->commandAI), all) << "repair, not assist, when the def has both";
	const SCommandDescription* capped = Entry(worker->commandAI, BuildID("capped"));
	ASSERT_NE(capped, nullptr);
	// A search with rfind from position 0 can match only at the very start, so 0 means that the
	// tooltip begins with this prefix. The literal is split in two because a hex escape takes in
	// every hex digit that follows, and the D of DISABLED is one.
	EXPECT_EQ(capped->tooltip.rfind("\xff\xff\x22\x22"
	                                "DISABLED: ",
	                                0),
	          0u)
	    << "a limit of 0 disables the button";
	EXPECT_EQ(capped->name, "Capped") << "the name as the list writes it";
	const SCommandDescription* reclaim = Entry(worker->commandAI, CMD_RECLAIM);
	EXPECT_EQ(reclaim->tooltip,
	          "Reclaim: Sucks in the metal/energy content of a unit/feature\nand adds it to your storage");
	EXPECT_EQ(reclaim->type, SCommandDescription::ICON_UNIT_FEATURE_OR_AREA);
	// The capped option counts as well: its button is disabled, but it remains among the options.
	EXPECT_EQ(AI(worker)->buildOptions.size(), 4u);

	const CUnit* assistant = Put("assistant", 260.0f, 200.0f);
	const std::vector<SEntry> assists = {{CMD_REPAIR, "assist", false}, {BuildID("pylon"), "buildunit_pylon", false}};
	EXPECT_EQ(BuilderEntries(assistant->commandAI), assists) << "assist alone takes the repair id";
	EXPECT_EQ(Entry(assistant->commandAI, CMD_REPAIR)->tooltip, "Assist: Help build something");

	// without terrain damage nothing can be restored
	CDummyMapDamage noDamage;
	IMapDamage* const previous = mapDamage;
	// The menu is made when the unit is created, so the dummy need only be in place for that one
	// call. It is a local object, and the pointer is put back at once so that nothing uses it
	// later.
	mapDamage = &noDamage;
	const CUnit* flatWorker = Put("worker", 320.0f, 200.0f);
	mapDamage = previous;
	EXPECT_EQ(Entry(flatWorker->commandAI, CMD_RESTORE), nullptr);
	// The same unit still has its other abilities, so only restoring depends on terrain damage.
	EXPECT_NE(Entry(flatWorker->commandAI, CMD_RESURRECT), nullptr);
}

TEST_F(BuilderCAISetupTest, OrdersPassTheBuildersFilter)
{
	CBuilder* worker = PutBuilder("worker", 300.0f, 300.0f);
	CBuilderCAI* ai = AI(worker);
	const CUnit* other = Put("tank", 340.0f, 300.0f);

	ai->GiveCommand(Command(CMD_GUARD, 0, static_cast<float>(worker->id)));
	EXPECT_TRUE(ai->commandQue.empty()) << "guarding oneself is ignored";
	ai->GiveCommand(Command(CMD_GUARD, 0, static_cast<float>(other->id)));
	EXPECT_EQ(QueueIDs(ai), std::vector<int>{CMD_GUARD});

	// orders for what a builder cannot build are dropped; other ids go on to the base checks
	ai->GiveCommand(BuildOrder("tank", 400.0f, 400.0f, SHIFT_KEY));
	EXPECT_EQ(QueueIDs(ai), std::vector<int>{CMD_GUARD});
	CBuilderCAI* assistant = AI(Put("assistant", 260.0f, 300.0f));
	// The check makes sure that the id below is not by chance one of the assistant's options,
	// which would make it a valid build order.
	ASSERT_EQ(assistant->buildOptions.count(-5), 0u);
	assistant->GiveCommand(Command(-5, 0, float3(400.0f, GroundHeight, 400.0f)));
	EXPECT_TRUE(assistant->commandQue.empty());
	ai->GiveCommand(Command(CMD_MOVE, SHIFT_KEY, float3(400.0f, GroundHeight, 400.0f)));
	EXPECT_EQ(QueueIDs(ai), (std::vector<int>{CMD_GUARD, CMD_MOVE}));

	// a site that is no place is no order
	for (const float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
		// Only the height is bad. The pylon is an option of the worker, so the order cannot have
		// been dropped as something it is unable to build.
		Command c(BuildID("pylon"), SHIFT_KEY, float3(400.0f, bad, 400.0f));
		ai->GiveCommand(c);
	}
	EXPECT_EQ(ai->commandQue.size(), 2u);
}

TEST_F(BuilderCAISetupTest, AReclaimOrderNeedsAFeatureToReclaimAndLeavesWithIt)
{
	CBuilderCAI* ai = AI(PutBuilder("worker", 300.0f, 300.0f));
	CFeature* rock = Place("rock", 400.0f, 300.0f);
	const CFeature* statue = Place("statue", 300.0f, 400.0f);
	ASSERT_TRUE(rock != nullptr && statue != nullptr);
	// Orders name a feature by its id past the unit limit.
	const auto named = [](int featureID) { return static_cast<float>(featureID + unitHandler->MaxUnits()); };
	const struct {
		float target;
		bool queued;
		const char* why;
	} cases[] = {
	    {named(statue->id), false, "a feature that may not be reclaimed"},
	    {named(9999), false, "an id that names no feature"},
	    {named(rock->id), true, "a feature to reclaim"},
	};
	// The order of the rows matters: the refused ones come first and leave the queue empty, and
	// the last leaves the reclaim that the deletion below has to remove.
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		ai->GiveCommand(Command(CMD_RECLAIM, SHIFT_KEY, c.target));
		EXPECT_EQ(QueueIDs(ai), c.queued ? std::vector<int>{CMD_RECLAIM} : std::vector<int>());
	}
	featureHandler->DeleteFeature(rock);
	// A frame is run before the queue is read, so that the deletion has gone through.
	RunFrames(1);
	EXPECT_TRUE(ai->commandQue.empty()) << "the order goes with the feature it named";
}

TEST_F(BuilderCAISetupTest, AnOrderWithoutShiftStopsTheWorkAtOnceAWaitOrAShiftedOneDoesNot)
{
	CBuilder* worker = PutBuilder("worker", 300.0f, 300.0f);
	CBuilderCAI* ai = AI(worker);
	CUnit* frame = Put("pylon", 340.0f, 300.0f, 0, true);
	const struct {
		Command order;
		bool stops;
		const char* why;
	} cases[] = {
	    {Command(CMD_WAIT), false, "a wait"},
	    {Command(CMD_MOVE, SHIFT_KEY, float3(500.0f, GroundHeight, 500.0f)), false, "a queued move"},
	    {Command(CMD_MOVE_STATE, 0, 2.0f), false, "a state switch replaces nothing"},
	    {Command(CMD_MOVE, 0, float3(500.0f, GroundHeight, 500.0f)), true, "a new move"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		// Work and flag are set afresh for each row, because a row that stops the builder clears
		// both.
		worker->SetRepairTarget(frame);
		ai->building = true;
		ai->GiveCommand(c.order);
		EXPECT_EQ(worker->curBuild == nullptr, c.stops);
		EXPECT_EQ(ai->building, !c.stops);
		// The queue is emptied directly, not with a stop order, so that no row's order is still
		// there when the next one is given.
		ai->commandQue.clear();
	}
}

TEST_F(BuilderCAISetupTest, ABuildOnAnAlliedNanoframeOfItsTypeAssistsFirst)
{
	CBuilder* worker = PutBuilder("worker", 300.0f, 300.0f);
	CBuilderCAI* ai = AI(worker);
	const CUnit* frame = Put("pylon", 400.0f, 400.0f, 1, true);
	ASSERT_NE(frame, nullptr);
	// The order names the frame's own position, so the site is taken by a unit of the very type to
	// be built.
	const Command order = BuildOrder("pylon", frame->pos.x, frame->pos.z);
	ai->GiveCommand(order);
	ASSERT_EQ(QueueIDs(ai), (std::vector<int>{CMD_REPAIR, BuildID("pylon")}));
	const Command& repair = ai->commandQue.front();
	// One parameter names a single unit, here the frame. The id is held as a float, as all
	// parameters are.
	EXPECT_EQ(repair.GetNumParams(), 1u);
	EXPECT_EQ(repair.GetParam(0), static_cast<float>(frame->id));
	// The flag marks the repair as an order the AI made for itself, not one the player gave.
	EXPECT_NE(repair.GetOpts() & INTERNAL_ORDER, 0);

	// a nanoframe of another type is a building like any other
	ai->commandQue.clear();
	// The site is the same and only the type differs, so there is no repair in front and the build
	// itself is dropped.
	ai->GiveCommand(BuildOrder("depot", frame->pos.x, frame->pos.z));
	EXPECT_TRUE(ai->commandQue.empty());
}

TEST_F(BuilderCAISetupTest, BuildsOnPermanentlyBlockedSitesAreIgnored)
{
	CBuilder* worker = PutBuilder("worker", 300.0f, 300.0f);
	CBuilderCAI* ai = AI(worker);
	const CUnit* bunker = Put("bunker", 500.0f, 300.0f);
	const CFeature* statue = Place("statue", 500.0f, 500.0f);
	const CFeature* rubble = Place("fence_rubble", 300.0f, 500.0f);
	const CFeature* rock = Place("rock", 500.0f, 700.0f);
	ASSERT_NE(bunker, nullptr);
	ASSERT_NE(statue, nullptr);
	ASSERT_NE(rubble, nullptr);
	ASSERT_NE(rock, nullptr);
	// The two rows on the rubble share one site: the fence is refused and the pylon accepted, so
	// what is to be built decides, not the wreck alone.
	const struct {
		const char* def;
		float3 at;
		bool queued;
		const char* why;
	} cases[] = {
	    {"pylon", bunker->pos, false, "an immobile unit"},
	    {"pylon", statue->pos, false, "a feature that cannot be reclaimed"},
	    {"fence", rubble->pos, false, "the very wreck this build would turn into"},
	    {"pylon", rubble->pos, true, "another build on that wreck reclaims it first"},
	    {"pylon", rock->pos, true, "a reclaimable feature"},
	    {"pylon", float3(700.0f, GroundHeight, 300.0f), true, "open ground"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		// A refused order leaves the queue as it was, so an order left by an earlier row could be
		// mistaken for this one.
		ai->commandQue.clear();
		ai->GiveCommand(BuildOrder(c.def, c.at.x, c.at.z));
		// a queued build starts at once: a feature on the site is reclaimed in front of it
		EXPECT_EQ(!ai->commandQue.empty() && ai->commandQue.back().GetID() == BuildID(c.def), c.queued);
	}
}

TEST_F(BuilderCAISetupTest, AStaticBuilderTakesOnlyBuildsWithinItsReachAndNeverStepsAside)
{
	CBuilder* nano = PutBuilder("nano", 400.0f, 400.0f);
	CBuilderCAI* ai = AI(nano);
	ASSERT_TRUE(nano->unitDef->IsStaticBuilderUnit());
	// reach: the option's model radius (12) plus the build distance (160)
	ai->GiveCommand(BuildOrder("pylon", 560.0f, 400.0f, SHIFT_KEY));
	// The reach is 12 + 160 = 172. The order before lies 560 - 400 = 160 away and is taken; this
	// one lies 192 away and is refused.
	ai->GiveCommand(BuildOrder("pylon", 592.0f, 400.0f, SHIFT_KEY));
	ASSERT_EQ(ai->commandQue.size(), 1u);
	EXPECT_EQ(ai->commandQue.front().GetParam(0), 560.0f);
	// The id and the radius belong together: the cached radius is good only for the option whose
	// id is stored with it.
	EXPECT_EQ(ai->cachedRadiusId, BuildID("pylon"));
	EXPECT_EQ(ai->cachedRadius, 12.0f);

	const int before = ai->lastBuggerOffTime;
	// The frame number is moved on so that an accepted request would leave a time that differs
	// from the one read before.
	gs->frameNum = 500;
	// The request is centred on the builder itself, so distance cannot be the reason why it is
	// ignored.
	ai->BuggerOff(nano->pos, 50.0f);
	EXPECT_EQ(ai->lastBuggerOffTime, before);
	CBuilder* worker = PutBuilder("worker", 200.0f, 200.0f);
	AI(worker)->BuggerOff(worker->pos, 50.0f);
	EXPECT_EQ(AI(worker)->lastBuggerOffTime, 500) << "a mobile builder takes the request";
}

TEST_F(BuilderCAISetupTest, TheDefaultCommandDependsOnWhatTheCursorPoints)
{
	constexpr int Viewer = 0;
	CBuilder* worker = PutBuilder("worker", 300.0f, 300.0f);
	CBuilder* gunner = PutBuilder("gunner", 340.0f, 300.0f);
	CUnit* damaged = Put("tank", 380.0f, 300.0f, 1);
	damaged->health = 100.0f;
	const CUnit* healthy = Put("tank", 420.0f, 300.0f, 1);
	const CUnit* carrier = Put("carrier", 460.0f, 300.0f, 0);
	const CUnit* enemy = Put("tank", 500.0f, 300.0f, 2);
	const CFeature* rock = Place("rock", 300.0f, 500.0f);
	// The wreck is placed with the tank's def, which the rock lacks, and only the wreck leads to a
	// resurrect.
	CFeature* wreck = Place("tank_dead", 360.0f, 500.0f, -1, Def("tank"));
	// The enemy and the wreck each appear twice, once for either builder, so in those pairs only
	// the builder's abilities change the answer. The carrier is undamaged like the healthy tank,
	// yet loading is proposed before guarding.
	const struct {
		const CBuilder* builder;
		const CUnit* unit;
		const CFeature* feature;
		int expected;
		const char* why;
	} cases[] = {
	    {worker, damaged, nullptr, CMD_REPAIR, "an allied damaged unit"},
	    {worker, carrier, nullptr, CMD_LOAD_ONTO, "an allied transport that can carry the builder"},
	    {worker, healthy, nullptr, CMD_GUARD, "any other allied unit"},
	    {gunner, enemy, nullptr, CMD_ATTACK, "an enemy, armed"},
	    {worker, enemy, nullptr, CMD_RECLAIM, "an enemy, unarmed"},
	    {worker, nullptr, rock, CMD_RECLAIM, "a reclaimable feature"},
	    {worker, nullptr, wreck, CMD_RESURRECT, "a wreck the builder can raise"},
	    {gunner, nullptr, wreck, CMD_RECLAIM, "a wreck the builder cannot raise"},
	    {worker, nullptr, nullptr, CMD_MOVE, "empty ground"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(c.builder->commandAI->GetDefaultCmd(c.unit, c.feature, Viewer), c.expected);
	}
}

TEST_F(BuilderCAISetupTest, TheSavedMembersKeepTheirLayout)
{
	std::vector<std::pair<std::string, std::size_t>> saved;
	for (const creg::Class::Member& m : CBuilderCAI::creg_class.members) {
		// Members flagged as not saved are passed over, so a new member either carries that flag
		// or has to be added to the list below.
		if ((m.flags & creg::MemberNotSaved) == 0)
			saved.emplace_back(m.name, m.type->size);
	}
	// Names, order and sizes in bytes are all compared, so a reordered member fails here, as does
	// one whose type changes size. The 8 for the pointer holds for 64-bit builds.
	const std::vector<std::pair<std::string, std::size_t>> expected = {
	    {"ownerBuilder", 8}, {"building", 1},      {"range3D", 1},       {"build", 24},        {"buildOptions", 56},
	    {"cachedRadiusId", 4}, {"cachedRadius", 4}, {"buildRetries", 4}, {"randomCounter", 4}, {"lastPC1", 4},
	    {"lastPC2", 4},       {"lastPC3", 4}};
	EXPECT_EQ(saved, expected);
	// The base class is compared by address. Its own saved members are not in the list above.
	EXPECT_EQ(CBuilderCAI::creg_class.base, &CMobileCAI::creg_class);
	// Without this hook a real load would not do the rebuilding that the next test starts by hand.
	EXPECT_NE(CBuilderCAI::creg_class.postLoadFunc, nullptr);

	// An AI made without a unit has no owner and an empty menu, so this constructor must not reach
	// for a builder.
	const CBuilderCAI loading;
	EXPECT_EQ(loading.ownerBuilder, nullptr);
	EXPECT_TRUE(loading.range3D);
	EXPECT_EQ(loading.lastPC1, -1);
	EXPECT_EQ(loading.lastPC3, -1);
	EXPECT_TRUE(loading.possibleCommands.empty());
}

TEST_F(BuilderCAISetupTest, LoadingRebuildsTheOptionsAndTheFrontBuildUnlessItIsDamaged)
{
	CBuilder* worker = PutBuilder("worker", 300.0f, 300.0f);
	CBuilderCAI* ai = AI(worker);
	// The coordinates are odd numbers, off the build grid; on the grid, the check for snapping
	// below would prove nothing.
	ai->GiveCommand(BuildOrder("pylon", 413.0f, 421.0f));
	ASSERT_EQ(ai->commandQue.size(), 1u);
	// Both are wiped before each load, so whatever is found afterwards was put there by PostLoad.
	const auto forget = [&] {
		ai->buildOptions.clear();
		ai->build = BuildInfo();
	};
	forget();
	ai->PostLoad();
	EXPECT_EQ(ai->buildOptions.size(), 4u);
	EXPECT_EQ(ai->build.def, Def("pylon"));
	// The expected place is worked out by the game's own snapping from the ordered position and
	// facing 0, so no grid numbers are written into the test.
	BuildInfo expected(Def("pylon"), float3(413.0f, GroundHeight, 421.0f), 0);
	EXPECT_EQ(float3(ai->build.pos), CGameHelper::Pos2BuildPos(expected, true)) << "snapped";

	// what a damaged save holds in place of a build order decodes to no build
	ai->commandQue.front() = Command(BuildID("pylon"), 0, 413.0f);
	// Without a second wipe the build from the first load would still be there, and the check for
	// null would say nothing about the damaged order.
	forget();
	ai->PostLoad();
	// The options do not depend on the front order, so they come back even when it cannot be
	// decoded.
	EXPECT_EQ(ai->buildOptions.size(), 4u);
	EXPECT_EQ(ai->build.def, nullptr);
}

TEST_F(BuilderCAISetupTest, QueuedOrdersGoWithTheUnitOrFeatureTheyNameWhenItIsDeleted)
{
	// Hears the deleting object's id where the command AIs hear it.
	struct SListener : CObject {
		std::vector<int> heard;
		// The listener takes the id from the static member and leaves the pointer alone, since the
		// object is already being destroyed when this is called.
		void DependentDied(CObject*) override { heard.push_back(CSolidObject::deletingRefID); }
	};
	CBuilderCAI* ai = AI(PutBuilder("worker", 300.0f, 300.0f));
	CUnit* tank = Put("tank", 360.0f, 300.0f);
	CFeature* rock = Place("rock", 400.0f, 300.0f);
	ASSERT_TRUE(tank != nullptr && rock != nullptr);
	// Both ids are copied now because the objects are gone by the time they are compared at the
	// end.
	const int tankID = tank->id;
	// Adding the unit limit keeps features apart from units: with a limit of 1000, feature 3 would
	// be named 1003, which no unit id reaches.
	const int rockRef = rock->id + unitHandler->MaxUnits();
	SListener listener;
	// The dependence is of the command queue's type, so the listener hears of a deletion in the
	// same way as the AIs that drop their orders.
	listener.AddDeathDependence(tank, DependenceType::CommandQueue);
	listener.AddDeathDependence(rock, DependenceType::CommandQueue);

	ai->GiveCommand(Command(CMD_GUARD, SHIFT_KEY, float(tankID)));
	ai->GiveCommand(Command(CMD_RECLAIM, SHIFT_KEY, float(rockRef)));
	ai->GiveCommand(Command(CMD_MOVE, SHIFT_KEY, float3(500.0f, GroundHeight, 500.0f)));
	ASSERT_EQ(QueueIDs(ai), (std::vector<int>{CMD_GUARD, CMD_RECLAIM, CMD_MOVE}));
	// Outside a deletion the member holds -1, which names neither a unit nor a feature.
	EXPECT_EQ(CSolidObject::deletingRefID, -1);

	featureHandler->DeleteFeature(rock);
	RunFrames(1);
	EXPECT_EQ(QueueIDs(ai), (std::vector<int>{CMD_GUARD, CMD_MOVE})) << "the reclaim goes with its feature";
	tank->KillUnit(nullptr, false, true, -1);
	// Killing the unit does not yet destroy it. The order goes when the object is collected, so
	// the test does that itself and stops if it fails.
	ASSERT_TRUE(unitHandler->GarbageCollectUnit(static_cast<unsigned>(tankID)));
	EXPECT_EQ(QueueIDs(ai), (std::vector<int>{CMD_MOVE})) << "the guard goes with its unit";
	EXPECT_EQ(listener.heard, (std::vector<int>{rockRef, tankID})) << "each named by its blocking id";
	EXPECT_EQ(CSolidObject::deletingRefID, -1) << "and none once the destructors ran";
}
