// Control groups: the group keys with their modifiers and the camera focus of
// a second press, the sub-command words, special groups handed out and
// recycled, one change event per group and frame, clearing a group whose
// members are gone, and a loaded game keeping the living members; every
// team's groups through a saved package and back, and a damaged numbering
// made whole again after loading.
#include "Interface/Groups/GroupHandler.h"

#include "ExternalAI/RecordingEngineOutHandler.h"
#include "Game/SelectionTestUtil.h"
#include "LuaHosting/EventClient.h"
#include "LuaHosting/EventHandler.h"
#include "Records/Command.h"
#include "Sim/Units/CommandAI/CommandAI.h"
#include "Sim/Units/Unit.h"
#include "System/Exceptions.h"
#include "System/Log/LogCapture.h"
#include "System/creg/Serializer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

/// A package root that holds what the game's save holds of the groups.
struct SGroupSaveRoot {
	// The group handlers are globals, so this root points at none of them; its serializer puts
	// them into the package. The one integer member is never read by the tests.
	CR_DECLARE_STRUCT(SGroupSaveRoot)
	int unused = 0;
	// Registered below as the class's serializer, so the same call writes the handlers when a
	// package is saved and fills them when it is loaded.
	void Serialize(creg::ISerializer* s) { SerializeGroupHandlers(s); }
};
CR_BIND(SGroupSaveRoot)
CR_REG_METADATA(SGroupSaveRoot, (CR_MEMBER(unused), CR_SERIALIZER(Serialize)))

namespace {
class GroupHandlerTest : public CSelectionWorldTest {
protected:
	// Team 0's handler. Units of another team have to go through their own entry of
	// uiGroupHandlers.
	CGroupHandler& Own() { return uiGroupHandlers[0]; }
	/// Puts the units into the local team's group num.
	void Fill(int num, std::initializer_list<CUnit*> units)
	{
		// A failed ASSERT returns from Fill only, not from the test that called it.
		for (CUnit* u : units)
			ASSERT_TRUE(SetUnitGroup(u, Own().Group(num), false, false));
	}
};

// Records the numbers of changed groups in the order the events arrive. It is registered for
// exactly its own lifetime, so a test that creates it late does not see what was reported before.
class CGroupChangeProbe : public CEventClient {
public:
	CGroupChangeProbe() : CEventClient("GroupProbe", 1, false)
	{
		eventHandler.AddClient(this);
		eventHandler.InsertEvent(this, "GroupChanged");
	}
	~CGroupChangeProbe() override { eventHandler.RemoveClient(this); }
	bool GroupChanged(int groupID) override
	{
		changed.push_back(groupID);
		return false;
	}
	std::vector<int> changed;
};
} // namespace

TEST_F(GroupHandlerTest, GroupKeySelectsAndASecondPressFocusesTheCamera)
{
	CUnit* a = Spawn("tank", 100, 100);
	CUnit* b = Spawn("tank", 300, 100);
	Fill(3, {a, b});
	EXPECT_TRUE(Own().GroupCommand(3));
	EXPECT_EQ(Selected(), Sorted({a->id, b->id}));
	EXPECT_EQ(selectedUnitsHandler.selectedGroup, 3);
	EXPECT_TRUE(focused.empty());

	// The same call again, now with group 3 already selected, is what moves the camera. The x it
	// moves to is (100 + 300) / 2 = 200.
	EXPECT_TRUE(Own().GroupCommand(3));
	ASSERT_EQ(focused.size(), 1u);
	EXPECT_EQ(focused[0].transition, 0.5f);
	EXPECT_EQ(focused[0].pos.x, 200.0f) << "the members' mean position";

	EXPECT_FALSE(Own().GroupCommand(4)) << "an empty group";
}

TEST_F(GroupHandlerTest, ModifiersSetAddToggleAndExtend)
{
	CUnit* a = Spawn("tank", 100, 100);
	CUnit* b = Spawn("tank", 200, 100);
	CUnit* c = Spawn("tank", 300, 100);
	Fill(2, {a, b});

	// Ctrl with nothing selected empties the group and leaves the selection alone
	KeyInput::SetKeyModState(KeyInput::CtrlMask, true);
	// The result is false although the group did change: with nothing selected there is nothing to
	// select afterwards either. Unit b leaves the group here and stays out of it for the rest of
	// the test.
	EXPECT_FALSE(Own().GroupCommand(2));
	EXPECT_TRUE(Own().Group(2)->units.empty());
	EXPECT_EQ(GetUnitGroup(a), nullptr);

	// Ctrl+Shift adds the selection to the group and selects the group
	Fill(2, {a});
	selectedUnitsHandler.AddUnit(c);
	// Ctrl is still down from the step above. The modifier state lasts from call to call, so the
	// steps of this test depend on their order.
	KeyInput::SetKeyModState(KeyInput::ShiftMask, true);
	EXPECT_TRUE(Own().GroupCommand(2));
	EXPECT_EQ(Own().Group(2)->units, (std::set<int>{a->id, c->id}));
	EXPECT_EQ(Selected(), Sorted({a->id, c->id}));
	// Only Ctrl goes up; Shift stays down for the next step.
	KeyInput::SetKeyModState(KeyInput::CtrlMask, false);

	// Shift adds the group to the selection, also for an empty group
	selectedUnitsHandler.ClearSelected();
	selectedUnitsHandler.AddUnit(b);
	EXPECT_TRUE(Own().GroupCommand(2));
	EXPECT_EQ(Selected(), Sorted({a->id, b->id, c->id}));
	// An empty group counts as handled with Shift, while a plain press on an empty group returns
	// false.
	EXPECT_TRUE(Own().GroupCommand(7));
	KeyInput::SetKeyModState(KeyInput::ShiftMask, false);

	// Alt toggles the members
	selectedUnitsHandler.ClearSelected();
	selectedUnitsHandler.AddUnit(a);
	KeyInput::SetKeyModState(KeyInput::AltMask, true);
	// The group holds a and c and only a is selected, so the toggle drops a and adds c.
	EXPECT_TRUE(Own().GroupCommand(2));
	EXPECT_EQ(Selected(), std::vector<int>({c->id}));
}

TEST_F(GroupHandlerTest, SubCommandWords)
{
	CUnit* a = Spawn("tank", 100, 100);
	CUnit* b = Spawn("tank", 300, 100);
	Fill(1, {a, b});
	struct Case {
		std::string word;
		std::vector<std::string> args;
		bool result;
		bool error;
		float transition; ///< of the camera move; 0 for none
		const char* why;
	};
	const Case cases[] = {
	    {"focus", {"2.5abc"}, true, false, 2.5f, "the number's leading part"},
	    {"focus", {}, true, false, 0.5f, "the default smoothness"},
	    {"focus", {"abc"}, false, true, 0.0f, "no number"},
	    {"focus", {"-1"}, false, true, 0.0f, "negative"},
	    {"focus", {"inf"}, false, true, 0.0f, "not finite"},
	    {"Select", {}, false, true, 0.0f, "words are case-sensitive"},
	    {"select", {}, true, false, 0.0f, "selects without moving the camera"},
	    {"selectclear", {}, true, false, 0.0f, "deselects the members"},
	};
	// The rows share one selection and run in order: the select row fills it, and selectclear
	// comes last so that the check after the loop finds it empty.
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		focused.clear();
		// Starts as the opposite of the expected value, so a call that leaves the flag untouched
		// fails the check.
		bool error = !c.error;
		EXPECT_EQ(Own().GroupCommand(1, c.word, c.args, error), c.result);
		EXPECT_EQ(error, c.error);
		ASSERT_EQ(focused.size(), c.transition > 0.0f ? 1u : 0u);
		if (c.transition > 0.0f) {
			EXPECT_EQ(focused[0].transition, c.transition);
		}
	}
	EXPECT_TRUE(Selected().empty()) << "after selectclear";

	bool error = true;
	// False without an error: the word is known, but the selection is empty after selectclear. The
	// flag was preset to true to show that the call writes it.
	EXPECT_FALSE(Own().GroupCommand(5, "add", {}, error)) << "nothing selected: the group stays empty";
	EXPECT_FALSE(error);
	selectedUnitsHandler.AddUnit(a);
	// Setting group 5 takes a out of group 1, which keeps b alone.
	EXPECT_TRUE(Own().GroupCommand(5, "set", {}, error));
	EXPECT_EQ(Own().GroupOf(a->id), 5) << "a unit is in one group at a time";
	EXPECT_EQ(Own().Group(1)->units, std::set<int>{b->id});
}

TEST_F(GroupHandlerTest, SpecialGroupsAreRecycledAndHotKeyGroupsKept)
{
	CLogCapture capture;
	// Numbers 0 to 9 belong to the hot-key groups, so the first special group is 10.
	EXPECT_EQ(Own().CreateNewGroup()->id, 10);
	Own().RemoveGroup(Own().Group(10));
	EXPECT_EQ(Own().CreateNewGroup()->id, 10) << "the released number comes back";
	// The free list is empty again by now, so a fresh number is used.
	EXPECT_EQ(Own().CreateNewGroup()->id, 11);

	// A hot-key group is refused with a log message, which the capture at the top of the test has
	// to be in place to catch.
	Own().RemoveGroup(Own().Group(5));
	EXPECT_NE(capture.AllText().find("[GroupHandler::RemoveGroup] trying to remove hot-key group 5"), std::string::npos)
	    << capture.AllText();

	// empty special groups of the local team go at the next frame, once
	CGroupChangeProbe probe;
	// The first Update releases 10 and 11, as neither has members. The second finds nothing left
	// to do; otherwise a number would appear twice in one of the lists.
	Own().Update();
	Own().Update();
	EXPECT_EQ(Own().freeGroups, std::vector<int>({10, 11}));
	EXPECT_EQ(probe.changed, std::vector<int>({10, 11}));
}

TEST_F(GroupHandlerTest, SeveralChangesInAFrameGiveOneEvent)
{
	CGroupChangeProbe probe;
	CUnit* a = Spawn("tank", 100, 100);
	CUnit* b = Spawn("tank", 300, 100);
	CUnit* enemy = Spawn("tank", 500, 100, 1);
	Fill(4, {a, b});
	// With the two additions this is the third change to group 4. Changes are only collected here;
	// Update reports them as a single event and forgets them, so the second Update stays silent.
	SetUnitGroup(a, nullptr, false, false);
	EXPECT_FALSE(SetUnitGroup(enemy, Own().Group(4), false, false)) << "a group takes only its team's units";
	Own().Update();
	EXPECT_EQ(probe.changed, std::vector<int>({4}));
	Own().Update();
	EXPECT_EQ(probe.changed.size(), 1u);
}

TEST_F(GroupHandlerTest, ClearingAndLoadingSkipUnitsThatAreGone)
{
	CUnit* a = Spawn("tank", 100, 100);
	CUnit* b = Spawn("tank", 300, 100);
	Fill(6, {a, b});
	// a member whose unit is gone (as a loaded game may hold)
	Own().Group(6)->units.insert(unitHandler->MaxUnits() + 5);
	// The extra number lies above the unit limit, so no unit can answer to it. It was put into the
	// set directly and has no entry in unitGroups; clearing has to cope with both.
	Own().Group(6)->ClearUnits();
	EXPECT_TRUE(Own().Group(6)->units.empty());
	EXPECT_TRUE(Own().unitGroups.empty());

	Fill(6, {a});
	Own().Group(6)->units.insert(unitHandler->MaxUnits() + 5);
	// Clearing group 6 left b without a group. Writing it straight into the set gives a member
	// that unitGroups does not know, as after a load.
	Own().Group(7)->units.insert(b->id);
	Own().unitGroups.clear();
	// PostLoad builds unitGroups anew from the groups' member sets and drops the number that has
	// no unit, so the sets are the source and the map is derived from them.
	Own().PostLoad();
	EXPECT_EQ(Own().Group(6)->units, std::set<int>{a->id});
	EXPECT_EQ(Own().unitGroups, (std::map<int, int>{{a->id, 6}, {b->id, 7}}));
}

TEST_F(GroupHandlerTest, SelectionOrdersOnGroups)
{
	CUnit* hauler = Spawn("hauler", 100, 100);
	CUnit* rider = Spawn("tank", 100, 120);
	CUnit* loose = Spawn("tank", 200, 120);
	// Set by hand, without a load order, and taken back before the orders below.
	rider->transporter = hauler;
	Fill(8, {rider});
	selectedUnitsHandler.SelectGroup(8);
	EXPECT_EQ(Selected(), std::vector<int>({rider->id})) << "a rider is selected as a group member";
	rider->transporter = nullptr;

	// GROUPADD without a grouped unit does nothing
	selectedUnitsHandler.ClearSelected();
	selectedUnitsHandler.AddUnit(loose);
	// Lowered by hand so that the check below sees only what GiveCommand does.
	selectedUnitsHandler.possibleCommandsChanged = false;
	selectedUnitsHandler.GiveCommand(Command(CMD_GROUPADD, 0), true);
	EXPECT_FALSE(selectedUnitsHandler.possibleCommandsChanged);
	EXPECT_EQ(GetUnitGroup(loose), nullptr);

	selectedUnitsHandler.AddUnit(rider);
	// Now the selection mixes rider, who is in group 8, with loose, who is in none: the order puts
	// loose into rider's group and selects that group.
	selectedUnitsHandler.GiveCommand(Command(CMD_GROUPADD, 0), true);
	EXPECT_EQ(Own().GroupOf(loose->id), 8);
	EXPECT_EQ(selectedUnitsHandler.selectedGroup, 8);
	selectedUnitsHandler.GiveCommand(Command(CMD_GROUPCLEAR, 0), true);
	EXPECT_TRUE(Own().Group(8)->units.empty());
	EXPECT_TRUE(sink.packets.empty()) << "group orders stay local";
}

// The simulation asks the unit, which asks its team's handler: an AI hears no idle unit
// that the player keeps in a group, the event clients hear every one.
TEST_F(GroupHandlerTest, TheUnitKnowsItsGroupAndAUnitInOneIsNotIdleToTheAIs)
{
	CUnit* a = Spawn("tank", 100, 100);
	CUnit* theirs = Spawn("tank", 700, 100, 1);
	ASSERT_NE(a->commandAI, nullptr);
	CRecordingEngineOutHandler ais;
	// The handler gets a pointer to this local recorder, so Destroy has to run before the test
	// returns.
	CEngineOutHandler::Create(&ais);
	const auto idleToAIs = [&] {
		std::vector<int> ids;
		for (const CRecordingEngineOutHandler::Event& e : ais.events) {
			if (e.type == CRecordingEngineOutHandler::EventType::UnitIdle)
				ids.push_back(e.unitID);
		}
		return ids;
	};
	// Queues one order and finishes it. The emptied queue is the moment at which the unit becomes
	// idle, so a run of this gives at most one idle event.
	const auto finishAnOrder = [&] {
		a->commandAI->commandQue.push_back(Command(7000));
		a->commandAI->FinishCommand();
		ASSERT_TRUE(a->commandAI->commandQue.empty());
	};

	EXPECT_EQ(a->GetGroup(), nullptr);
	ASSERT_TRUE(a->SetGroup(Own().Group(4), false, false));
	EXPECT_EQ(a->GetGroup(), Own().Group(4));
	EXPECT_EQ(Own().GroupOf(a->id), 4);
	EXPECT_EQ(theirs->GetGroup(), nullptr) << "another team's handler";
	finishAnOrder();
	EXPECT_TRUE(idleToAIs().empty()) << "in a group";

	ASSERT_TRUE(a->SetGroup(nullptr));
	EXPECT_EQ(a->GetGroup(), nullptr);
	EXPECT_TRUE(Own().Group(4)->units.empty());
	finishAnOrder();
	// The recorder is not emptied in between, so exactly one entry also shows that the grouped run
	// added none.
	EXPECT_EQ(idleToAIs(), std::vector<int>{a->id}) << "out of the group: one";
	CEngineOutHandler::Destroy();
}

TEST_F(GroupHandlerTest, EveryTeamsGroupsComeBackFromASavedPackage)
{
	CUnit* a = Spawn("tank", 100, 100);
	CUnit* b = Spawn("tank", 300, 100);
	CUnit* c = Spawn("tank", 500, 100);
	CUnit* theirs = Spawn("tank", 700, 100, 1);
	Fill(6, {a, b});
	// Takes number 10. The group made and released two lines on takes 11, which leaves 11 on the
	// free list and 12 as the next unused number.
	CGroup* special = Own().CreateNewGroup();
	ASSERT_TRUE(SetUnitGroup(c, special, false, false));
	Own().RemoveGroup(Own().CreateNewGroup()); // 11, released
	ASSERT_TRUE(SetUnitGroup(theirs, uiGroupHandlers[1].Group(2), false, false));
	// a member whose unit is gone by the time the save is read
	Own().Group(6)->units.insert(unitHandler->MaxUnits() + 5);

	SGroupSaveRoot root;
	std::stringstream stream;
	creg::COutputStreamSerializer().SavePackage(&stream, &root, &SGroupSaveRoot::creg_class);

	// Replaces the handlers with empty ones, so what is found below can only come from the stream.
	// The team count has to equal the saved one, as the end of this test shows.
	InitGroupHandlers(3);
	void* loaded = nullptr;
	creg::Class* loadedClass = nullptr;
	creg::CInputStreamSerializer().LoadPackage(&stream, loaded, loadedClass);
	ASSERT_EQ(loadedClass, &SGroupSaveRoot::creg_class);
	// Loading creates a new root that the caller has to delete. The groups are in the global
	// handlers and outlast it.
	loadedClass->DeleteInstance(loaded);

	EXPECT_EQ(Own().Group(6)->units, (std::set<int>{a->id, b->id})) << "the living members";
	EXPECT_EQ(Own().Group(10)->units, std::set<int>{c->id});
	EXPECT_EQ(Own().freeGroups, std::vector<int>{11});
	EXPECT_EQ(Own().firstUnusedGroup, 12);
	EXPECT_EQ(Own().unitGroups, (std::map<int, int>{{a->id, 6}, {b->id, 6}, {c->id, 10}}));
	EXPECT_EQ(uiGroupHandlers[1].GroupOf(theirs->id), 2);
	EXPECT_EQ(a->GetGroup(), Own().Group(6)) << "the unit answers the loaded handler";
	EXPECT_EQ(theirs->GetGroup(), uiGroupHandlers[1].Group(2));
	EXPECT_EQ(uiGroupHandlers[1].team, 1);
	// The third team never had a unit, so it comes back with its hot-key groups alone.
	EXPECT_EQ(uiGroupHandlers[2].groups.size(), 10u);

	// a save of three teams does not fit a game of two
	stream.clear();
	stream.str("");
	creg::COutputStreamSerializer().SavePackage(&stream, &root, &SGroupSaveRoot::creg_class);
	// The package above was written while three handlers existed; only now are there two.
	InitGroupHandlers(2);
	try {
		creg::CInputStreamSerializer().LoadPackage(&stream, loaded, loadedClass);
		ADD_FAILURE() << "loaded three teams' groups into two";
	} catch (const content_error& e) {
		EXPECT_NE(std::string(e.what()).find("3 teams"), std::string::npos) << e.what();
	}
}

TEST_F(GroupHandlerTest, LoadingMakesADamagedNumberingWhole)
{
	CUnit* a = Spawn("tank", 100, 100);
	CGroupHandler& h = Own();
	// Fewer groups than there are hot keys. The lines below add a number that differs from its
	// index, a team that is not this handler's, and a next unused number far past the end.
	h.groups.resize(3);
	h.groups[1].id = 7;
	h.groups[2].ghIndex = 2;
	h.groups[2].units = {a->id};
	h.firstUnusedGroup = 40;
	// None of these may stay free: 3 is a hot-key group, 10 does not exist yet and -1 is no index.
	h.freeGroups = {3, 10, -1};
	// The duplicate 1 is to be kept once, while 50 and -2 name no group.
	h.changedGroups = {1, 1, 50, -2};
	h.PostLoad();
	ASSERT_EQ(h.groups.size(), 10u) << "the hot-key groups always exist";
	for (size_t i = 0; i < h.groups.size(); ++i) {
		EXPECT_EQ(h.groups[i].id, int(i));
		EXPECT_EQ(h.groups[i].ghIndex, 0);
	}
	EXPECT_EQ(h.firstUnusedGroup, 10) << "the next special group is appended at its own index";
	EXPECT_TRUE(h.freeGroups.empty()) << "only special groups that exist may be free";
	EXPECT_EQ(h.changedGroups, std::vector<int>{1});
	EXPECT_EQ(h.GroupOf(a->id), 2);
	// Number and index have to agree for the next special group, which a leftover 40 would have
	// broken.
	EXPECT_EQ(h.CreateNewGroup()->id, 10);
}

TEST_F(GroupHandlerTest, AFinishedUnitTakesItsFactorysGroupWhenTheSettingSaysSo)
{
	InitGroupHandlers(3);
	CUnit* plant = Spawn("plant", 200, 200);
	CUnit* loose = Spawn("plant", 400, 400);
	Fill(4, {plant});
	struct Case {
		bool setting;
		const CUnit* factory;
		int group;
		const char* why;
	};
	// A group of -1 is GroupOf's answer for a unit in no group.
	for (const Case& c : {Case{false, plant, -1, "the setting is off"}, Case{true, plant, 4, "the factory's group"},
	                      Case{true, loose, -1, "a factory without a group gives none"}}) {
		SCOPED_TRACE(c.why);
		selectedUnitsHandler.autoAddBuiltUnitsToFactoryGroup = c.setting;
		CUnit* built = Spawn("tank", 300, 300);
		// Raised directly in place of a real production run; the group handler has to pick it up
		// as an event.
		eventHandler.UnitFromFactory(built, c.factory, false);
		EXPECT_EQ(Own().GroupOf(built->id), c.group);
	}
	// The setting lives in a global object, so it is switched off again for the tests that follow.
	selectedUnitsHandler.autoAddBuiltUnitsToFactoryGroup = false;
}
