// The marker store: where marks land, how they are lifted, who may erase what,
// who sees what and which call-ins are offered.
#include "InMapDrawTestWorld.h"

#include <gtest/gtest.h>

namespace {
// GoogleTest builds a new fixture for each test, so every TEST_F starts with its own world, and
// marks made by one test are not meant to reach the next.
class InMapDrawModelTest : public ::testing::Test {
protected:
	CInMapDrawTestWorld world;
	// Bound to the model that world owns, so world must stay declared above it: members are
	// initialised in declaration order.
	CInMapDrawModel& model = world.Model();
	// The local viewer, player 0. It decides which call-ins are offered, not whether a mark is
	// stored.
	const SMapDrawViewer me = CInMapDrawTestWorld::Viewer(0);

	// Compares the model's running counters with the number of marks the world reports as stored,
	// so an add or erase path that updates one but not the other shows up.
	void ExpectCountsMatch()
	{
		EXPECT_EQ(model.numPoints, CInMapDrawTestWorld::StoredPoints());
		EXPECT_EQ(model.numLines, CInMapDrawTestWorld::StoredLines());
	}
};
} // namespace

// Quads are 256 units wide here, so z = 300 falls in row 1 and x = 900 in column 3. The given
// height is replaced, not added to: y = 50 over terrain of height 10 is stored as 12.
TEST_F(InMapDrawModelTest, PointsAreClampedIntoTheMapAndLiftedAboveTheTerrainOrTheWater)
{
	const struct {
		float3 given;
		int quadX, quadZ;
		float3 stored;
		// Printed through SCOPED_TRACE, so a failure names its case.
		const char* why;
	} cases[] = {
	    {{100.0f, 50.0f, 300.0f}, 0, 1, {100.0f, 12.0f, 300.0f}, "land: terrain height + 2"},
	    {{900.0f, 0.0f, 10.0f}, 3, 0, {900.0f, 2.0f, 10.0f}, "under water: the surface + 2"},
	    {{1023.0f, 0.0f, 1023.0f}, 3, 3, {1023.0f, 2.0f, 1023.0f}, "the far corner lands in the last quad"},
	    {{-50.0f, 0.0f, 5000.0f}, 0, 3, {0.0f, 12.0f, 1023.0f}, "outside: clamped in first"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		model.EraseAll();
		ASSERT_TRUE(model.AddPoint(c.given, "x", 1, me));
		const auto& points = model.GetDrawQuad(c.quadX, c.quadZ)->points;
		// ASSERT rather than EXPECT, because points[0] is read next and a missing mark must end
		// the test instead of indexing an empty vector.
		ASSERT_EQ(points.size(), 1u);
		EXPECT_FLOAT_EQ(points[0].pos.x, c.stored.x);
		EXPECT_FLOAT_EQ(points[0].pos.y, c.stored.y);
		EXPECT_FLOAT_EQ(points[0].pos.z, c.stored.z);
		EXPECT_EQ(points[0].teamID, 1);
		EXPECT_FALSE(points[0].fromSpectator);
		ExpectCountsMatch();
	}
}

// A line belongs to one quad only, even when it crosses the whole map. Erasing at (900, 900),
// exactly on its end, therefore leaves it, while (15, 15), about 7 units from its start, removes
// it.
TEST_F(InMapDrawModelTest, LinesLiveInTheQuadOfTheirStart)
{
	ASSERT_TRUE(model.AddLine({10.0f, 0.0f, 10.0f}, {900.0f, 0.0f, 900.0f}, 0, me));
	ASSERT_EQ(model.GetDrawQuad(0, 0)->lines.size(), 1u);
	EXPECT_FLOAT_EQ(model.GetDrawQuad(0, 0)->lines[0].pos2.y, 2.0f) << "both ends lifted";
	EXPECT_TRUE(model.GetDrawQuad(3, 3)->lines.empty());
	// Erased only near its start.
	model.EraseNear({900.0f, 0.0f, 900.0f}, 0, false, me);
	EXPECT_EQ(model.numLines, 1u);
	model.EraseNear({15.0f, 0.0f, 15.0f}, 0, false, me);
	EXPECT_EQ(model.numLines, 0u);
	ExpectCountsMatch();
}

// A map 1000 squares wide is 8000 units, or 31.25 quads, so the grid has columns 0 to 30 and a
// strip 64 units wide is left over. Positions in that strip must go into column 30, otherwise the
// index would run into the next row or past the grid.
TEST(InMapDrawModel, QuadIndicesStayInsideAGridTheMapDoesNotFill)
{
	// 1000 squares: 31 quads across, and x = 7999 would compute column 31.
	CInMapDrawTestWorld world(1000, 96);
	CInMapDrawModel& model = world.Model();
	ASSERT_EQ(model.quadsX, 31);
	ASSERT_EQ(model.quadsZ, 3);
	const SMapDrawViewer me = CInMapDrawTestWorld::Viewer(0);
	ASSERT_TRUE(model.AddPoint({7999.0f, 0.0f, 10.0f}, "", 0, me));
	ASSERT_TRUE(model.AddPoint({7999.0f, 0.0f, 767.0f}, "", 0, me));
	// The start is clamped to (7999, 767) first, which puts the line in quad (30, 2) with the
	// second point.
	ASSERT_TRUE(model.AddLine({9000.0f, 0.0f, 9000.0f}, {0.0f, 0.0f, 0.0f}, 0, me));
	EXPECT_EQ(model.GetDrawQuad(30, 0)->points.size(), 1u);
	EXPECT_EQ(model.GetDrawQuad(30, 2)->points.size(), 1u);
	EXPECT_EQ(model.GetDrawQuad(30, 2)->lines.size(), 1u);
	// About 11 units from the clamped corner, so the second point and the line go. The first
	// point, at z = 10, is some 750 units away and stays.
	model.EraseNear({7990.0f, 0.0f, 760.0f}, 0, false, me);
	EXPECT_EQ(model.numPoints, 1u);
	EXPECT_EQ(model.numLines, 0u);
}

// Distance is measured in x and z only: the mark at (560, 999, 570) is about 92 from the centre
// despite its height. The centre lies in quad (1, 1) but several marks lie in column 2, so the
// erase has to look into neighbouring quads as well.
TEST_F(InMapDrawModelTest, EraseTakesMarksStrictlyInsideTheRadiusWithTheSendersSpectatorFlag)
{
	const float3 at(500.0f, 0.0f, 500.0f);
	const struct {
		float3 mark;
		int markedBy;
		int erasedBy;
		bool fromLua;
		bool erased;
		const char* why;
	} cases[] = {
	    {{599.0f, 0.0f, 500.0f}, 1, 0, false, true, "99 away"},
	    {{600.0f, 0.0f, 500.0f}, 1, 0, false, false, "exactly 100 away stays"},
	    {{560.0f, 999.0f, 570.0f}, 2, 0, false, true, "an enemy's mark; height does not count"},
	    {{500.0f, 0.0f, 500.0f}, CInMapDrawTestWorld::Spectator, 0, false, false, "a player leaves spectator marks"},
	    {{500.0f, 0.0f, 500.0f}, 1, CInMapDrawTestWorld::Spectator, false, false, "a spectator leaves player marks"},
	    {{500.0f, 0.0f, 500.0f},
	     CInMapDrawTestWorld::Spectator,
	     CInMapDrawTestWorld::Spectator,
	     false,
	     true,
	     "a spectator erases spectator marks"},
	    {{500.0f, 0.0f, 500.0f}, CInMapDrawTestWorld::Spectator, 0, true, true, "Lua erases anything near"},
	    {{500.0f, 0.0f, 500.0f}, 1, 7, false, false, "an unknown eraser changes nothing"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		// Cases that erase nothing leave their marks behind, and the counts below expect at most
		// one point and one line.
		model.EraseAll();
		ASSERT_TRUE(model.AddPoint(c.mark, "", c.markedBy, me));
		// The line ends exactly at the erase centre, so the case at distance 100 also shows that
		// only the start is measured.
		ASSERT_TRUE(model.AddLine(c.mark, at, c.markedBy, me));
		model.EraseNear(at, c.erasedBy, c.fromLua, me);
		EXPECT_EQ(model.numPoints, c.erased ? 0u : 1u);
		EXPECT_EQ(model.numLines, c.erased ? 0u : 1u);
		ExpectCountsMatch();
	}
}

// Quad (1, 1) holds 450, 460, 470. Erasing slot 0 moves 470 into it; a loop that then went on to
// slot 1 would erase 460 and leave 470 behind. The same slot has to be tested again after each
// swap.
TEST_F(InMapDrawModelTest, TheMarkSwappedIntoAnErasedSlotIsTestedToo)
{
	// Near, far, near, near: each erase moves the last mark into the hole.
	for (float x : {450.0f, 2.0f, 460.0f, 470.0f})
		ASSERT_TRUE(model.AddPoint({x, 0.0f, 300.0f}, std::to_string(int(x)), 0, me));
	ASSERT_EQ(model.GetDrawQuad(1, 1)->points.size() + model.GetDrawQuad(0, 1)->points.size(), 4u);
	model.EraseNear({455.0f, 0.0f, 300.0f}, 0, false, me);
	EXPECT_EQ(model.numPoints, 1u);
	ASSERT_EQ(model.GetDrawQuad(0, 1)->points.size(), 1u);
	EXPECT_EQ(model.GetDrawQuad(0, 1)->points[0].label, "2");

	// All in one quad: the swapped-in marks are near as well.
	model.EraseAll();
	for (float x : {300.0f, 310.0f, 320.0f, 330.0f})
		ASSERT_TRUE(model.AddPoint({x, 0.0f, 300.0f}, "", 0, me));
	// All four marks are within 15 units. Skipping swapped-in marks would leave two of them: 330
	// in slot 0 and 320 in slot 1.
	model.EraseNear({315.0f, 0.0f, 300.0f}, 0, false, me);
	EXPECT_EQ(model.numPoints, 0u);
	ExpectCountsMatch();
}

// Player p marks x = 100 * (p + 1), which gives quads 0, 0, 1, 1, 1 along the first row. Walking
// the quads in storage order thus yields the marks in player order, and character p of each string
// tells whether player p's mark is seen.
TEST_F(InMapDrawModelTest, VisibilityFollowsMutualAllianceSpectatorsAndShowAll)
{
	for (int p = 0; p < CInMapDrawTestWorld::PlayerCount; ++p)
		ASSERT_TRUE(model.AddPoint({100.0f * (p + 1), 0.0f, 100.0f}, "", p, me));
	const auto& points = model.GetDrawQuad(0, 0)->points;
	ASSERT_EQ(points.size(), 2u);
	const auto visibleTo = [&](const SMapDrawViewer& viewer, bool showAll) {
		std::string seen;
		for (const CInMapDrawModel::DrawQuad& q : model.quads)
			for (const CInMapDrawModel::MapPoint& m : q.points)
				seen += m.IsVisibleToPlayer(showAll, viewer) ? '1' : '0';
		return seen;
	};
	// Storage order: quads row-major; players 0 and 1 share quad (0, 0).
	EXPECT_EQ(visibleTo(CInMapDrawTestWorld::Viewer(0), false), "11000")
	    << "ally team 2's one-way listing is no alliance";
	EXPECT_EQ(visibleTo(CInMapDrawTestWorld::Viewer(3), false), "00010");
	EXPECT_EQ(visibleTo(CInMapDrawTestWorld::Viewer(0), true), "11111");
	EXPECT_EQ(visibleTo(CInMapDrawTestWorld::Viewer(CInMapDrawTestWorld::Spectator), false), "11111");

	// AllowedMsg follows the same rules for a sender: a player hears allies but neither enemies
	// nor spectators, while a spectator hears players too.
	const SMapDrawViewer viewer = CInMapDrawTestWorld::Viewer(0);
	EXPECT_TRUE(model.AllowedMsg(playerHandler.Player(1), viewer));
	EXPECT_FALSE(model.AllowedMsg(playerHandler.Player(2), viewer));
	EXPECT_FALSE(model.AllowedMsg(playerHandler.Player(3), viewer));
	EXPECT_FALSE(model.AllowedMsg(playerHandler.Player(CInMapDrawTestWorld::Spectator), viewer));
	EXPECT_TRUE(model.AllowedMsg(playerHandler.Player(2), CInMapDrawTestWorld::Viewer(CInMapDrawTestWorld::Spectator)));
}

TEST_F(InMapDrawModelTest, CallInsAreOfferedOnlyWhatTheViewerMaySeeAndMayTakeItOver)
{
	ASSERT_TRUE(model.AddPoint({100.0f, 0.0f, 100.0f}, "hi", 1, me));
	ASSERT_TRUE(model.AddPoint({100.0f, 0.0f, 100.0f}, "enemy", 2, me));
	ASSERT_TRUE(model.AddLine({100.0f, 0.0f, 100.0f}, {200.0f, 0.0f, 200.0f}, 1, me));
	// Nothing lies near (900, 900), so both erases leave the marks alone. The Lua one is still
	// offered, which shows that the offer does not depend on a mark being hit.
	model.EraseNear({900.0f, 0.0f, 900.0f}, 2, false, me);
	model.EraseNear({900.0f, 0.0f, 900.0f}, 2, true, me);
	const auto& calls = world.probe->calls;
	ASSERT_EQ(calls.size(), 3u) << "the enemy's point and plain erase are not offered";
	EXPECT_EQ(calls[0].kind, CInMapDrawModel::MAPDRAW_POINT);
	EXPECT_EQ(calls[0].label, "hi");
	EXPECT_FALSE(calls[0].hasPos1);
	EXPECT_FLOAT_EQ(calls[0].pos0.y, 12.0f) << "the adjusted position";
	EXPECT_EQ(calls[1].kind, CInMapDrawModel::MAPDRAW_LINE);
	EXPECT_TRUE(calls[1].hasPos1);
	EXPECT_EQ(calls[1].label, "<null>");
	EXPECT_EQ(calls[2].kind, CInMapDrawModel::MAPDRAW_ERASE);
	EXPECT_EQ(calls[2].player, 2) << "a Lua erase is always offered";
	EXPECT_EQ(model.numPoints, 2u) << "the enemy's point is stored all the same";

	// From here the probe claims each call-in. The adds then return false and store nothing, and
	// the erase removes nothing although it is centred on the stored marks.
	world.probe->takeOver = true;
	EXPECT_FALSE(model.AddPoint({100.0f, 0.0f, 100.0f}, "taken", 0, me));
	EXPECT_FALSE(model.AddLine({100.0f, 0.0f, 100.0f}, {1.0f, 0.0f, 1.0f}, 0, me));
	model.EraseNear({100.0f, 0.0f, 100.0f}, 0, false, me);
	EXPECT_EQ(model.numPoints, 2u);
	EXPECT_EQ(model.numLines, 1u);
	ExpectCountsMatch();
}

// Valid player numbers are 0 to 4, so 5 is the first one past the end. Refusal comes before the
// call-in, which is why the probe records no calls.
TEST_F(InMapDrawModelTest, UnknownPlayersAreRefusedAndEraseAllKeepsShowAll)
{
	for (int player : {-1, 5, 255}) {
		EXPECT_FALSE(model.AddPoint({1.0f, 0.0f, 1.0f}, "", player, me)) << player;
		EXPECT_FALSE(model.AddLine({1.0f, 0.0f, 1.0f}, {2.0f, 0.0f, 2.0f}, player, me)) << player;
	}
	EXPECT_TRUE(world.probe->calls.empty());
	ASSERT_TRUE(model.AddPoint({1.0f, 0.0f, 1.0f}, "", 0, me));
	ASSERT_TRUE(model.AddLine({1.0f, 0.0f, 1.0f}, {2.0f, 0.0f, 2.0f}, 0, me));
	model.showAllMarks = true;
	model.EraseAll();
	EXPECT_EQ(model.numPoints, 0u);
	EXPECT_EQ(model.numLines, 0u);
	EXPECT_TRUE(model.showAllMarks);
	// EraseAll empties the quads but leaves each point list with room for at least 16 marks.
	EXPECT_GE(model.GetDrawQuad(0, 0)->points.capacity(), 16u);
	ExpectCountsMatch();
}
