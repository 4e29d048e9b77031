// The hierarchical path overlay over a real manager on an open grid world:
// which estimator's graph a frame shows, the edge costs without directional
// pathing, infinite edges, goal circle colours, the held strips and the heat
// texture.
#include "Rendering/Path/HAPFSPathDrawer.h"

#include "Map/ReadMap.h"
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/Path/HAPFS/PathingState.h"
#include "Sim/Path/HierarchicalManagerFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {
std::string Bytes(const SColor& c)
{
	return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," + std::to_string(c.a);
}

class HAPFSPathDrawerTest : public CHierarchicalManagerTest {
protected:
	void TearDown() override
	{
		IPathDrawer::FreeInstance(pathDrawer);
		CHierarchicalManagerTest::TearDown();
	}
	void Start()
	{
		StartManager(OpenWorld(), {"{name = 'tank'}"});
		drawer = dynamic_cast<HAPFSPathDrawer*>(IPathDrawer::GetInstance());
		ASSERT_NE(drawer, nullptr);
		md = &moveDefHandler.moveDefs[0];
	}
	HAPFSPathDrawer* drawer = nullptr;
	const MoveDef* md = nullptr;
};
} // namespace

TEST_F(HAPFSPathDrawerTest, MediumAndLowGraphsTakeTurnsEvery150Frames)
{
	Start();
	const HAPFS::PathingState& med = *manager->GetMedResPS();
	const HAPFS::PathingState& low = *manager->GetLowResPS();
	const struct {
		int frame;
		bool medShown, lowShown;
	} cases[] = {{0, true, false},   {149, true, false}, {150, false, true},
	             {299, false, true}, {300, true, false}, {455, false, true}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.frame);
		const HAPFSPathDrawer::SGraph m = drawer->EstimatorGraph(med, *md, c.frame);
		const HAPFSPathDrawer::SGraph l = drawer->EstimatorGraph(low, *md, c.frame);
		EXPECT_EQ(m.shown, c.medShown);
		EXPECT_EQ(l.shown, c.lowShown);
		const HAPFSPathDrawer::SGraph& g = c.medShown ? m : l;
		EXPECT_FLOAT_EQ(g.blue, c.medShown ? 0.0f : 0.75f);
		ASSERT_FALSE(g.blockLabels.empty());
		EXPECT_EQ(g.blockLabels.size(), size_t(c.medShown ? med.numBlocks : low.numBlocks))
		    << "every block, seen or not";
		EXPECT_EQ(g.blockLabels[3].text, "B(3)");
		EXPECT_FLOAT_EQ(g.blockLabels[0].colour.z, g.blue);
	}
}

TEST_F(HAPFSPathDrawerTest, WithoutDirectionalPathingTheWestwardEdgesAreTheNeighboursEastward)
{
	Start();
	HAPFS::PathingState& med = *manager->GetMedResPS();
	MoveDef plain = *md;
	plain.allowDirectionalPathing = false;
	// make the two halves of one edge differ, so that the reading is seen
	const int2 block(2, 1);
	const size_t own = (size_t(plain.pathType) * med.numBlocks + size_t(block.y * med.blockGrid.x + block.x)) * 8 + 4;
	med.vertexCosts[own] = 123.0f;
	const HAPFSPathDrawer::SEdgeCost west = HAPFSPathDrawer::EdgeCost(med, plain, block, 4);
	const HAPFSPathDrawer::SEdgeCost east = HAPFSPathDrawer::EdgeCost(med, plain, int2(1, 1), 0);
	EXPECT_EQ(west.index, east.index);
	EXPECT_EQ(west.cost, east.cost);
	EXPECT_NE(west.cost, 123.0f);
	const struct {
		int dir;
		int2 from;
		int fromDir;
	} mirrored[] = {{5, {1, 0}, 1}, {6, {2, 0}, 2}, {7, {3, 0}, 3}};
	for (const auto& m : mirrored)
		EXPECT_EQ(HAPFSPathDrawer::EdgeCost(med, plain, block, m.dir).index,
		          HAPFSPathDrawer::EdgeCost(med, plain, m.from, m.fromDir).index)
		    << m.dir;

	plain.allowDirectionalPathing = true;
	EXPECT_EQ(HAPFSPathDrawer::EdgeCost(med, plain, block, 4).cost, 123.0f) << "its own cost";
}

TEST_F(HAPFSPathDrawerTest, AnInfiniteEdgeDrawsNoLineAndIsLabelledByItsCostIndex)
{
	Start();
	HAPFS::PathingState& med = *manager->GetMedResPS();
	MoveDef directional = *md;
	directional.allowDirectionalPathing = true;
	const size_t index = (size_t(directional.pathType) * med.numBlocks + 0) * 8 + 0;
	const HAPFSPathDrawer::SGraph before = drawer->EstimatorGraph(med, directional, 0);
	med.vertexCosts[index] = std::numeric_limits<float>::infinity();

	SOverlayView view;
	const float3 mid = (before.blockLabels[0].pos + before.blockLabels[1].pos) * 0.5f;
	view.cameraPos = mid;
	drawer->SetView(view);
	const HAPFSPathDrawer::SGraph g = drawer->EstimatorGraph(med, directional, 0);
	EXPECT_EQ(g.lines.size() + 2, before.lines.size()) << "one edge fewer";
	bool found = false;
	for (const HAPFSPathDrawer::SLabel& l : g.edgeLabels) {
		if (l.text != "v(" + std::to_string(index) + ")")
			continue;
		found = true;
		EXPECT_EQ(l.colour.y, 0.0f);
		EXPECT_EQ(l.pos, mid);
	}
	EXPECT_TRUE(found);
	for (const HAPFSPathDrawer::SLabel& l : g.edgeLabels)
		EXPECT_LT(view.cameraPos.SqDistance(l.pos), 1000000.0f);
}

TEST_F(HAPFSPathDrawerTest, HeldPathsAreOneStripEachWithGoalCirclesBySyncedness)
{
	Start();
	CSolidObject* unit = MakeOwner(SquarePos(10, 10));
	ASSERT_NE(manager->RequestPath(unit, unit->moveDef, unit->pos, SquarePos(100, 100), 16, true, false), 0u);
	ASSERT_NE(manager->RequestPath(nullptr, unit->moveDef, unit->pos, SquarePos(40, 90), 16, false, true), 0u);
	manager->Update();
	const std::vector<HAPFSPathDrawer::SGoalCircle> circles = drawer->GoalCircles();
	ASSERT_EQ(circles.size(), 2u);
	int yellow = 0, cyan = 0;
	for (const auto& c : circles) {
		yellow += Bytes(c.colour) == "255,255,0,255";
		cyan += Bytes(c.colour) == "0,255,255,255";
		EXPECT_GE(c.radius, std::sqrt(128.0f)) << "the definition's radius is never below that";
	}
	EXPECT_EQ(yellow, 1);
	EXPECT_EQ(cyan, 1);

	const std::vector<std::vector<VA_TYPE_C>> strips = drawer->HeldPathStrips();
	ASSERT_EQ(strips.size(), 2u);
	for (const auto& strip : strips) {
		ASSERT_FALSE(strip.empty());
		// low, medium and maximum resolution follow each other: blue, then green, then red
		int stage = 0;
		for (const VA_TYPE_C& v : strip) {
			const int s = v.color.b == 255 ? 0 : (v.color.g == 255 ? 1 : 2);
			EXPECT_GE(s, stage);
			stage = s;
		}
	}
}

TEST_F(HAPFSPathDrawerTest, ColdHeatGivesTheFloorAndOtherModesWriteNothing)
{
	Start();
	const int rowBytes = mapDims.pwr2mapx / 2 * 4;
	std::vector<std::uint8_t> texels(size_t(rowBytes), 7);
	drawer->UpdateExtraTexture(3, 0, 1, 0, texels.data());
	drawer->UpdateExtraTexture(8, 0, 1, 0, texels.data());
	EXPECT_EQ(texels, std::vector<std::uint8_t>(texels.size(), 7));
	drawer->UpdateExtraTexture(5, 0, 1, 0, texels.data());
	for (int tx = 0; tx < mapDims.hmapx; ++tx)
		ASSERT_EQ(std::vector<int>(&texels[size_t(tx) * 4], &texels[size_t(tx) * 4] + 4),
		          (std::vector<int>{32, 32, 32, 255}));
	drawer->UpdateExtraTexture(4, 0, 1, 0, texels.data());
	EXPECT_EQ(std::vector<int>(texels.begin(), texels.begin() + 4), (std::vector<int>{0, 0, 100, 255}))
	    << "no selection";
}
