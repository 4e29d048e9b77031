// The select language: sources, filters with and without "Not", the
// alternatives of IdMatches, the conclusions and their rotating start, and
// the words it refuses, each refusal leaving the selection as it was.
#include "Interface/SelectionKeyHandler.h"

#include "Game/SelectionTestUtil.h"
#include "Sim/Units/CategoryHandler.h"
#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {
class SelectionKeyHandlerTest : public CSelectionWorldTest {
protected:
	void SetUp() override
	{
		CSelectionWorldTest::SetUp();
		// The rotating start outlives a single command and is shared by the tests, so each test
		// begins from 0.
		SelectionKeys().selectNumber = 0;
		// The current hooks are copied and one is replaced, so the others, such as the one that
		// records camera moves, keep working.
		SSelectionCameraHooks camera = selectedUnitsHandler.CameraHooks();
		// straight down onto (100, 100)
		camera.mouseRay = [] { return SSelectionRay{float3(100, 1000, 100), float3(0, -1, 0), 5000.0f}; };
		selectedUnitsHandler.SetCameraHooks(camera);
	}
	static void Run(const std::string& command) { SelectionKeys().DoSelection(command); }
	/// The ids of the units, in the order given.
	static std::vector<int> Ids(const std::vector<CUnit*>& units)
	{
		std::vector<int> ids;
		for (const CUnit* u : units)
			ids.push_back(u->id);
		return ids;
	}
};
} // namespace

TEST_F(SelectionKeyHandlerTest, RefusedWordsLeaveTheSelectionAlone)
{
	CUnit* kept = Spawn("tank", 100, 100);
	// This unit is never selected by hand. If a refused command still reached its SelectAll, the
	// worker would turn up beside the kept tank.
	Spawn("worker", 200, 100);
	struct Case {
		std::string command;
		std::string warning;
	};
	// The cases fail at different places: a filter word that is not known, a source in the wrong
	// case, an empty source, and a filter part that lacks its closing plus, so that an empty word
	// is read after Builder.
	const Case cases[] = {
	    {"AllMap+_Not_Builder_Not_Commander_InPrevSel_Not_InHotkeyGroup+_SelectAll+",
	     "[DoSelection] unknown token in filter \"Commander\""},
	    {"allmap++_ClearSelection_SelectAll+", "Unknown source token allmap"},
	    {"++_SelectAll+", "Unknown source token "},
	    {"AllMap+_Builder", "[DoSelection] unknown token in filter \"\""},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.command);
		selectedUnitsHandler.ClearSelected();
		selectedUnitsHandler.AddUnit(kept);
		// A fresh capture for each case keeps an earlier warning from satisfying a later check.
		CLogCapture capture;
		Run(c.command);
		EXPECT_NE(capture.AllText().find(c.warning), std::string::npos) << capture.AllText();
		EXPECT_EQ(Selected(), std::vector<int>({kept->id}));
	}
	// an unknown conclusion comes after a ClearSelection, which stays done
	CLogCapture capture;
	// Conclusions are carried out from left to right as they are read, so the clearing has taken
	// effect by the time SelectSome is refused.
	Run("AllMap++_ClearSelection_SelectSome+");
	EXPECT_NE(capture.AllText().find("[DoSelection] unknown token in conclusion \"SelectSome\""), std::string::npos);
	EXPECT_TRUE(Selected().empty());
}

TEST_F(SelectionKeyHandlerTest, FiltersNarrowTheCandidates)
{
	CUnit* tank = Spawn("tank", 100, 100);
	CUnit* hurt = Spawn("tank", 130, 100);
	CUnit* worker = Spawn("worker", 300, 300);
	CUnit* plant = Spawn("plant", 600, 600);
	Spawn("tank", 500, 500, 1);
	// Exactly half health tests the border of RelativeHealth_50, which asks for more than 50
	// percent.
	hurt->health = hurt->maxHealth * 0.5f;
	// The same parameter holds a text on one unit and a number on another, so a RulesParamEquals
	// filter meets both kinds of value in one run.
	tank->modParams["role"].value = std::string("scout");
	worker->modParams["role"].value = 3.0f;
	ASSERT_TRUE(SetUnitGroup(worker, uiGroupHandlers[0].Group(2), false, false));

	struct Case {
		std::string filters;
		std::vector<CUnit*> selected;
		const char* why;
	};
	// Filters in a row must all hold, except that several IdMatches count as alternatives: no unit
	// is both a tank and a plant, yet naming both keeps the units of either kind.
	const Case cases[] = {
	    {"", {tank, hurt, worker, plant}, "every own unit"},
	    {"_Builder", {worker, plant}, "builders"},
	    {"_Not_Builder", {tank, hurt}, "negated"},
	    {"_Building", {plant}, "immobile with a yard map"},
	    {"_IdMatches_tank_IdMatches_plant", {tank, hurt, plant}, "IdMatches are alternatives"},
	    {"_Not_IdMatches_tank", {worker, plant}, "all but one definition"},
	    {"_RelativeHealth_50", {tank, worker, plant}, "exactly half is not above half"},
	    {"_AbsoluteHealth_abc", {tank, hurt, worker, plant}, "no number reads as 0"},
	    {"_InGroup_-1", {tank, hurt, plant}, "in no group"},
	    {"_InGroup_2", {worker}, "in group 2"},
	    {"_InHotkeyGroup", {worker}, "in any group"},
	    {"_RulesParamEquals_role_scout", {tank}, "a text value"},
	    {"_RulesParamEquals_role_3", {worker}, "a number again after a text"},
	    {"_NameContain_an", {tank, hurt, plant}, "part of the human name"},
	    {"_Category_nosuchcategory", {}, "an unknown category matches nothing"},
	};
	// The mask has all bits set, so a category registered by the failed lookup would show up as an
	// extra name afterwards.
	const std::vector<std::string> categoriesBefore = CCategoryHandler::Instance()->GetCategoryNames(~0u);
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		Run("AllMap+" + c.filters + "+_ClearSelection_SelectAll+");
		EXPECT_EQ(Selected(), Sorted(Ids(c.selected)));
	}
	EXPECT_EQ(CCategoryHandler::Instance()->GetCategoryNames(~0u), categoriesBefore)
	    << "looking a category up registers nothing";

	struct Mouse {
		std::string source;
		std::vector<CUnit*> selected;
	};
	// The ray meets the ground at (100, 100), where tank stands, and hurt is 30 away. The distance
	// must be below the radius: 30 leaves hurt out, 31 takes it in, and 0 excludes even the tank
	// at distance 0.
	for (const Mouse& m : {Mouse{"FromMouse_30", {tank}}, Mouse{"FromMouse_31", {tank, hurt}}, Mouse{"FromMouse_0", {}},
	                       Mouse{"FromMouseC_31", {tank, hurt}}}) {
		SCOPED_TRACE(m.source);
		Run(m.source + "++_ClearSelection_SelectAll+");
		EXPECT_EQ(Selected(), Sorted(Ids(m.selected)));
	}
}

TEST_F(SelectionKeyHandlerTest, ConclusionsRotateThroughTheCandidates)
{
	std::vector<CUnit*> workers;
	for (int i = 0; i < 5; ++i)
		workers.push_back(Spawn("worker", 100.0f + 50.0f * i, 100));
	// three candidates, in the team's list order
	const std::string idle3 = "AllMap+_IdMatches_worker_RelativeHealth_0+_ClearSelection_";
	// RelativeHealth_0 asks for more than 0, so these two drop out and workers 0 to 2 remain as
	// candidates.
	for (int i = 3; i < 5; ++i)
		workers[i]->health = 0.0f;

	std::vector<int> visited;
	// The start moves on before a unit is taken: from 0 it goes to 1, then 2, then past the end to
	// 0, then 1 again.
	for (int i = 0; i < 4; ++i) {
		Run(idle3 + "SelectOne+");
		ASSERT_EQ(Selected().size(), 1u);
		visited.push_back(Selected()[0]);
		ASSERT_EQ(focused.size(), size_t(i + 1)) << "the camera goes to each";
	}
	EXPECT_EQ(visited, Ids({workers[1], workers[2], workers[0], workers[1]}));

	struct Case {
		int start;
		std::string conclusion;
		std::vector<CUnit*> selected;
		int selectNumber;
		const char* why;
	};
	// Starting at 2 with a count of 5, the walk takes workers 2, 0 and 1, stops when the three are
	// used up and stores 2 + 5 = 7. The next case begins with that 7, which is past the list, so
	// it takes worker 0 and stores 1. In the last one 2 + 2147483647 would overflow an int and is
	// held at INT_MAX.
	const Case cases[] = {
	    {2, "SelectNum_5", {workers[0], workers[1], workers[2]}, 7, "wraps round from index 2"},
	    {7, "SelectNum_1", {workers[0]}, 1, "an index past the list starts again at 0"},
	    {1, "SelectNum_-1", {}, 0, "a count below 1 moves back"},
	    {0, "SelectNum_2000000000", {workers[0], workers[1], workers[2]}, 2000000000, "a huge count ends"},
	    {2, "SelectNum_2147483647", {workers[0], workers[1], workers[2]}, INT_MAX, "the start saturates"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		SelectionKeys().selectNumber = c.start;
		Run(idle3 + c.conclusion + "+");
		EXPECT_EQ(Selected(), Sorted(Ids(c.selected)));
		EXPECT_EQ(SelectionKeys().selectNumber, c.selectNumber);
	}

	for (CUnit* w : workers)
		w->health = w->maxHealth;
	// The last case left the start at INT_MAX, so it is reset before the remaining conclusions.
	SelectionKeys().selectNumber = 0;
	Run("AllMap+_Builder+_ClearSelection_SelectPart_50+");
	EXPECT_EQ(Selected().size(), 2u) << "half of five, truncated";
	// The cursor's ground point is (100, 100), exactly where the first worker stands; the others
	// follow at steps of 50 in x.
	Run("AllMap+_Builder+_ClearSelection_SelectClosestToCursor+");
	EXPECT_EQ(Selected(), std::vector<int>({workers[0]->id}));
}
