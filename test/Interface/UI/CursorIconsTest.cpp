/*
 * Checks the per-frame lists of cursor icons, texts and build icons: how commands map to cursor
 * names, how the lists are sorted and freed of repeats, and how they are handed to a painter.
 * Icons are added, then Draw groups them into batches by cursor and empties the lists. A recording
 * painter stands in for real drawing, so the tests can inspect the batches.
 */
#include "Interface/UI/CursorIcons.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {
/// Projects x, z straight to window pixels (depth from y: above 1 is behind the camera)
/// and knows the cursors of `loaded`, each a 0.1 square at its hot spot.
class CRecordingPainter : public CCursorIcons::IPainter {
public:
	CCursorIcons::SScreenPos Project(const float3& pos) const override { return {pos.x, pos.z, pos.y}; }
	bool CursorFrame(const std::string& name, const CCursorIcons::SScreenPos& at, float scale,
	                 CCursorIcons::SQuad& outQuad) const override
	{
		// An unknown name returns false and leaves outQuad alone; its icons must then yield no
		// batch.
		if (loaded.count(name) == 0)
			return false;
		outQuad = {at.x / 1000.0f, at.y / 1000.0f, 0.1f * scale, 0.1f * scale};
		return true;
	}
	void DrawCursorBatch(const CCursorIcons::SBatch& batch, float alpha) override
	{
		// Batches pile up over the calls, while texts and builds below are replaced by the latest
		// call.
		batches.push_back(batch);
		lastAlpha = alpha;
	}
	void DrawTexts(const std::vector<CCursorIcons::IconText>& t) override { texts = t; }
	void DrawBuilds(const std::vector<CCursorIcons::BuildIcon>& b) override { builds = b; }

	std::set<std::string> loaded = {"Move", "Attack", "Wait", "Load units", "Patrol", "MyCursor"};
	std::vector<CCursorIcons::SBatch> batches;
	std::vector<CCursorIcons::IconText> texts;
	std::vector<CCursorIcons::BuildIcon> builds;
	float lastAlpha = -1.0f;
};

TEST(CursorIcons, CommandsNameTheirCursors)
{
	CCursorIcons icons;
	struct Case {
		int cmdID;
		const char* cursor;
	};
	const Case cases[] = {
	    {5, "Wait"},          {7, "Wait"},         {6, "TimeWait"},  {75, "Load units"}, {76, "Load units"},
	    {81, "Unload units"}, {21, "Area attack"}, {130, "Capture"}, {40000, ""},        {-5, ""}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.cmdID);
		EXPECT_EQ(icons.GetCursorName(c.cmdID), c.cursor);
	}
	icons.SetCustomType(40000, "MyCursor");
	EXPECT_EQ(icons.GetCursorName(40000), "MyCursor");
	// Setting an empty name takes the custom cursor away again.
	icons.SetCustomType(40000, "");
	EXPECT_EQ(icons.GetCursorName(40000), "");
}

TEST(CursorIcons, SortingGroupsCommandsAndDropsRepeats)
{
	CCursorIcons icons;
	icons.AddIcon(10, {5, 0, 5});
	icons.AddIcon(20, {1, 0, 1});
	icons.AddIcon(10, {5, 0, 5});
	icons.AddIcon(10, {2, 0, 9});
	icons.AddIconText("b", {1, 0, 1});
	icons.AddIconText("a", {1, 0, 1});
	icons.AddIconText("a", {1, 0, 1});
	icons.AddBuildIcon(-3, {0, 0, 0}, 1, 0);
	icons.AddBuildIcon(-3, {0, 0, 0}, 1, 0);
	// Only the team differs from the two before, so this one is not a repeat and must be kept.
	icons.AddBuildIcon(-3, {0, 0, 0}, 2, 0);
	icons.Sort();
	// Commands come in descending order, 20 before 10, and within command 10 the position with x 2
	// comes before x 5. The four icons added shrink to three because {5, 0, 5} was added twice.
	const std::vector<CCursorIcons::Icon> expected = {{20, {1, 0, 1}}, {10, {2, 0, 9}}, {10, {5, 0, 5}}};
	EXPECT_EQ(icons.icons, expected);
	ASSERT_EQ(icons.texts.size(), 2u);
	EXPECT_EQ(icons.texts[0].text, "a");
	ASSERT_EQ(icons.buildIcons.size(), 2u);
	EXPECT_EQ(icons.buildIcons[0].team, 2) << "teams descending";
}

TEST(CursorIcons, OneBatchPerCursorChange)
{
	CCursorIcons icons;
	CRecordingPainter painter;
	icons.AddIcon(10, {100, 0, 100});
	icons.AddIcon(10, {100, 0, 100});
	icons.AddIcon(10, {300, 0, 100});
	icons.AddIcon(5, {200, 0, 200});
	icons.AddIcon(7, {250, 0, 200});
	// Has no cursor name the painter knows, so it must not show up as a batch.
	icons.AddIcon(999, {0, 0, 0});
	// Project turns the middle coordinate into depth, and 2 is above 1, so this point is behind
	// the camera.
	icons.AddIcon(15, {400, 2, 400});
	icons.Draw(painter, true, 0.5f, 2.0f);
	// In descending command order, 15 gives Patrol, 10 gives Move, and 7 and 5 both give Wait. The
	// batch changes with the cursor and not with the command, hence three batches for four
	// drawable commands.
	ASSERT_EQ(painter.batches.size(), 3u);
	EXPECT_EQ(painter.batches[0].cursor, "Patrol");
	EXPECT_EQ(painter.batches[0].quads[0].width, 0.0f) << "behind the camera: nothing visible";
	EXPECT_EQ(painter.batches[1].cursor, "Move");
	EXPECT_EQ(painter.batches[1].quads.size(), 2u) << "two icons at one point draw once";
	// The recording painter's 0.1 square times the scale of 2.
	EXPECT_FLOAT_EQ(painter.batches[1].quads[0].width, 0.2f);
	EXPECT_EQ(painter.batches[2].cursor, "Wait");
	EXPECT_EQ(painter.batches[2].quads.size(), 2u) << "5 and 7 share the cursor";
	EXPECT_EQ(painter.lastAlpha, 0.5f);
	EXPECT_TRUE(icons.icons.empty());
}

TEST(CursorIcons, QueueIconsSwitchedOffStillDrawTextsAndBuilds)
{
	CCursorIcons icons;
	CRecordingPainter painter;
	icons.SetCustomType(40000, "MyCursor");
	icons.AddIcon(10, {1, 0, 1});
	icons.AddIconText("3", {1, 0, 1});
	icons.AddBuildIcon(-3, {1, 0, 1}, 0, 1);
	icons.Draw(painter, false, 0.5f, 1.0f);
	EXPECT_TRUE(painter.batches.empty());
	EXPECT_EQ(painter.texts.size(), 1u);
	EXPECT_EQ(painter.builds.size(), 1u);
	EXPECT_TRUE(icons.texts.empty());
	EXPECT_TRUE(icons.buildIcons.empty());
	EXPECT_EQ(icons.GetCursorName(40000), "MyCursor") << "custom cursors outlive the frame";
}

TEST(CursorIcons, NothingIsAddedWhileDisabled)
{
	CCursorIcons icons;
	icons.Enable(false);
	icons.AddIcon(10, {1, 0, 1});
	icons.AddIconText("x", {1, 0, 1});
	icons.AddBuildIcon(-3, {1, 0, 1}, 0, 1);
	EXPECT_TRUE(icons.icons.empty() && icons.texts.empty() && icons.buildIcons.empty());
	icons.Enable(true);
	// Only this icon is counted: what was added while disabled was dropped, not held back until
	// enabling.
	icons.AddIcon(10, {1, 0, 1});
	EXPECT_EQ(icons.icons.size(), 1u);
}
} // namespace
