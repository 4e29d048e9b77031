// The hierarchical path overlay over a real manager on an open grid world:
// which estimator's graph a frame shows, the edge costs without directional
// pathing, infinite edges, goal circle colours, the held strips and the heat
// texture, and the building sites shown while a building is being placed.
#include "Rendering/Path/HAPFSPathDrawer.h"

#include "LuaHosting/LuaParser.h"
#include "Map/ReadMap.h"
#include "Rendering/Path/ArmedBuild.h"
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/Path/HAPFS/PathFinder.h"
#include "Sim/Path/HAPFS/PathFinderDef.h"
#include "Sim/Path/HAPFS/PathingState.h"
#include "Sim/Path/HierarchicalManagerFixture.h"
#include "Sim/Sight/LosHandler.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/UnitDefHandler.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <set>
#include <utility>

namespace {
// Checks the drawer through the plain data it returns: graphs, circles, strips, segments and texel
// bytes, with no GL recorder needed. A test first starts a manager and takes the drawer made over
// it, then arranges its case by writing into the state the drawer reads, such as edge costs, sight
// maps or the view, and asks again. The building site tests start a world of their own in place of
// the plain one. Colours are compared as text, which keeps all four channels in one comparison.
std::string Bytes(const SColor& c)
{
	return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," + std::to_string(c.a);
}

class HAPFSPathDrawerTest : public CHierarchicalManagerTest {
protected:
	void TearDown() override
	{
		// The drawer reads the manager, so it is freed while the base class still has the world
		// standing. The drawer member only borrows it.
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
	// The frame divided by 150 decides: an even quotient shows the medium graph, an odd one the
	// low graph. Frame 299 gives 1 and frame 455 gives 3, both low; 300 gives 2, medium again.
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
	// A copy, so that switching the flag leaves the shared definition table alone.
	MoveDef plain = *md;
	plain.allowDirectionalPathing = false;
	// make the two halves of one edge differ, so that the reading is seen
	const int2 block(2, 1);
	// Costs lie by path type, then block, then 8 directions. For path type 0 on a grid 8 blocks
	// wide, block (2, 1) is number 10 and its direction 4 is slot 10 * 8 + 4 = 84.
	const size_t own = (size_t(plain.pathType) * med.numBlocks + size_t(block.y * med.blockGrid.x + block.x)) * 8 + 4;
	med.vertexCosts[own] = 123.0f;
	const HAPFSPathDrawer::SEdgeCost west = HAPFSPathDrawer::EdgeCost(med, plain, block, 4);
	const HAPFSPathDrawer::SEdgeCost east = HAPFSPathDrawer::EdgeCost(med, plain, int2(1, 1), 0);
	EXPECT_EQ(west.index, east.index);
	EXPECT_EQ(west.cost, east.cost);
	EXPECT_NE(west.cost, 123.0f);
	// Direction d from 4 to 7 is the opposite of d - 4, so the same edge is stored at the
	// neighbour it leads to. From block (2, 1), direction 5 steps by (-1, -1) to (1, 0), whose
	// direction 1 leads back. The block lies off the grid's rim so that all these neighbours
	// exist.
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
	// Direction 0 leads from block 0 to block 1, so the edge's label belongs halfway between their
	// labels. The camera is put on that very point because edge labels are given only near it.
	const float3 mid = (before.blockLabels[0].pos + before.blockLabels[1].pos) * 0.5f;
	view.cameraPos = mid;
	drawer->SetView(view);
	const HAPFSPathDrawer::SGraph g = drawer->EstimatorGraph(med, directional, 0);
	// An edge is two vertices in the line list.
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
	// The squared distance is compared, so the limit is 1000 units.
	for (const HAPFSPathDrawer::SLabel& l : g.edgeLabels)
		EXPECT_LT(view.cameraPos.SqDistance(l.pos), 1000000.0f);
}

TEST_F(HAPFSPathDrawerTest, HeldPathsAreOneStripEachWithGoalCirclesBySyncedness)
{
	Start();
	CSolidObject* unit = MakeOwner(SquarePos(10, 10));
	ASSERT_NE(manager->RequestPath(unit, unit->moveDef, unit->pos, SquarePos(100, 100), 16, true, false), 0u);
	ASSERT_NE(manager->RequestPath(nullptr, unit->moveDef, unit->pos, SquarePos(40, 90), 16, false, true), 0u);
	// Lets queued requests be searched, so that both paths have points to show below.
	manager->Update();
	const std::vector<HAPFSPathDrawer::SGoalCircle> circles = drawer->GoalCircles();
	ASSERT_EQ(circles.size(), 2u);
	int yellow = 0, cyan = 0;
	for (const auto& c : circles) {
		yellow += Bytes(c.colour) == "255,255,0,255";
		cyan += Bytes(c.colour) == "0,255,255,255";
		// 128 is 8 * 8 * 2, the squared diagonal of one map square.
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
			// Ranks the colours 0, 1, 2 along the path. Blue, blue, green, red gives 0, 0, 1, 2
			// and passes; a blue after a green falls from 1 to 0 and fails. A stage may be
			// missing.
			const int s = v.color.b == 255 ? 0 : (v.color.g == 255 ? 1 : 2);
			EXPECT_GE(s, stage);
			stage = s;
		}
	}
}

TEST_F(HAPFSPathDrawerTest, ColdHeatGivesTheFloorAndOtherModesWriteNothing)
{
	Start();
	// A texture row is half the map width rounded up to a power of two, at 4 bytes a texel, so it
	// can be wider than the map.
	const int rowBytes = mapDims.pwr2mapx / 2 * 4;
	// Filled with 7, a value the fills checked here do not give, so that untouched bytes can be
	// told from written ones.
	std::vector<std::uint8_t> texels(size_t(rowBytes), 7);
	drawer->UpdateExtraTexture(3, 0, 1, 0, texels.data());
	drawer->UpdateExtraTexture(8, 0, 1, 0, texels.data());
	EXPECT_EQ(texels, std::vector<std::uint8_t>(texels.size(), 7));
	drawer->UpdateExtraTexture(5, 0, 1, 0, texels.data());
	// Stops at the map's own width; texels in the padding are not checked.
	for (int tx = 0; tx < mapDims.hmapx; ++tx)
		ASSERT_EQ(std::vector<int>(&texels[size_t(tx) * 4], &texels[size_t(tx) * 4] + 4),
		          (std::vector<int>{32, 32, 32, 255}));
	drawer->UpdateExtraTexture(4, 0, 1, 0, texels.data());
	EXPECT_EQ(std::vector<int>(texels.begin(), texels.begin() + 4), (std::vector<int>{0, 0, 100, 255}))
	    << "no selection";
}

TEST_F(HAPFSPathDrawerTest, TheSquareSearchIsShownWhereItsNodesLie)
{
	Start();
	HAPFS::CPathFinder* finder = manager->GetMaxResPF();
	ASSERT_NE(finder, nullptr);
	// even squares: the search's own parity class is the one the cost view samples
	const int2 from(10, 12), to(70, 40);
	const float3 start = SquarePos(from.x, from.y);
	HAPFS::CCircularSearchConstraint def(start, SquarePos(to.x, to.y), 0.0f, 8.0f, 64 * 64);
	HAPFS::IPath::Path path;
	ASSERT_EQ(finder->GetPath(*md, def, nullptr, start, path, 20000), HAPFS::IPath::Found);
	ASSERT_GT(finder->GetNumBufferedNodes(), 20u);

	std::set<std::pair<int, int>> searched;
	for (unsigned i = 0; i < finder->GetNumBufferedNodes(); ++i) {
		const auto& sq = finder->GetBufferedNode(i).nodePos;
		searched.insert({int(sq.x), int(sq.y)});
	}
	// each searched square but the start points back to the one it was reached from
	int linked = 0;
	const std::vector<float3> segments = drawer->VisitedSegments(*finder);
	for (std::size_t i = 0; i + 1 < segments.size(); i += 2) {
		// World position to square by whole division: x = 84 gives 84 / 8 = 10. Points come in
		// pairs, a square followed by the one it was reached from.
		const std::pair<int, int> p{int(segments[i].x) / SQUARE_SIZE, int(segments[i].z) / SQUARE_SIZE};
		const std::pair<int, int> q{int(segments[i + 1].x) / SQUARE_SIZE, int(segments[i + 1].z) / SQUARE_SIZE};
		// The start was reached from nowhere, so its segment proves nothing.
		if (p == std::pair<int, int>{from.x, from.y})
			continue;
		SCOPED_TRACE(std::to_string(p.first) + "," + std::to_string(p.second));
		EXPECT_NE(p, q);
		EXPECT_TRUE(searched.count(q) == 1) << "reached from a square the search never opened";
		linked += 1;
	}
	EXPECT_GT(linked, 20);

	// the cost view shows an unreached square at the top of its scale, a reached one by its cost
	const int rowTexels = mapDims.pwr2mapx / 2;
	std::vector<std::uint8_t> texels(std::size_t(rowTexels) * std::size_t(mapDims.hmapy) * 4, 0);
	drawer->UpdateExtraTexture(7, 0, mapDims.hmapy, 0, texels.data());
	const HAPFS::PathNodeStateBuffer& states = finder->GetNodeStateBuffer();
	int belowTop = 0;
	for (int ty = 0; ty < mapDims.hmapy; ++ty) {
		for (int tx = 0; tx < mapDims.hmapx; ++tx) {
			// Rows are rowTexels apart, not hmapx, and byte 2 of a texel is red. With rows of 64
			// texels, texel (5, 6) has its red at (6 * 64 + 5) * 4 + 2 = 1558; it samples square
			// (10, 12), the start.
			const std::uint8_t red = texels[(std::size_t(ty) * std::size_t(rowTexels) + std::size_t(tx)) * 4 + 2];
			const bool reached = searched.count({tx * 2, ty * 2}) == 1;
			const float cost = states.GCost(finder->NodeIndexOf(int2(tx * 2, ty * 2)));
			SCOPED_TRACE("square " + std::to_string(tx * 2) + "," + std::to_string(ty * 2));
			if (!reached)
				ASSERT_EQ(red, 255);
			else if (cost < 0.99f * states.maxCosts.y) {
				// Costs within one percent of the maximum are left out, as they may round up to
				// the top. On a linear scale 0.99 * 255 is 252.45, clear of 255.
				ASSERT_LT(red, 255);
				belowTop += 1;
			}
		}
	}
	EXPECT_GT(belowTop, 20);
	EXPECT_EQ(texels[(std::size_t(from.y / 2) * std::size_t(rowTexels) + std::size_t(from.x / 2)) * 4 + 2], 0)
	    << "the start costs nothing";
}

namespace {
class HAPFSBuildSiteTest : public HAPFSPathDrawerTest {
protected:
	void AddWorldServices(SSimWorldSpec& world) override
	{
		HAPFSPathDrawerTest::AddWorldServices(world);
		// The tests look through ally team 1, so two must exist before the sight maps are made for
		// them.
		teamHandler.allyTeams.resize(2);
		world.services |= SimServices({ESimService::Sight});
	}
	void TearDown() override
	{
		// The drawer and the world go first, as they may still refer to the unit definitions and
		// teams cleared after them.
		HAPFSPathDrawerTest::TearDown();
		gUnitDefHandler.Kill();
		teamHandler.ResetState();
	}
	/// An open world with a structure on squares [40, 48) x [40, 48) and one building definition.
	void StartWithStructure()
	{
		SGridWorldSpec spec = OpenWorld();
		spec.terrain.assign(64, std::string(64, '.'));
		spec.blocking.assign(64, std::string(64, '.'));
		for (int z = 40; z < 48; ++z)
			spec.blocking[size_t(z)].replace(40, 8, 8, 'S');
		StartManager(spec, {"{name = 'tank'}"});
		drawer = dynamic_cast<HAPFSPathDrawer*>(IPathDrawer::GetInstance());
		ASSERT_NE(drawer, nullptr);
		defId = gUnitDefHandler.PushNewUnitDef("hut", LuaTable());
		ASSERT_GT(defId, 0);
	}
	static void SeeEverything(int allyTeam)
	{
		// A cell that is not zero counts as in sight; the test hides the map again by writing
		// zeros.
		for (uint16_t& c : losHandler->los.losMaps[size_t(allyTeam)].losmap)
			c = 1;
	}
	/// Texel (tx, ty) of a mode-4 fill of the first rows.
	std::vector<int> Texel(int tx, int ty) const
	{
		// The buffer holds just the rows up to ty, which are all the fill is asked for. Each call
		// fills anew, so it sees the view and armed building set last.
		const int rowTexels = mapDims.pwr2mapx / 2;
		std::vector<std::uint8_t> texels(size_t(rowTexels) * 4 * size_t(ty + 1), 7);
		drawer->UpdateExtraTexture(4, 0, ty + 1, 0, texels.data());
		const std::uint8_t* t = &texels[(size_t(ty) * size_t(rowTexels) + size_t(tx)) * 4];
		return {t[0], t[1], t[2], t[3]};
	}

	int defId = 0;
};
} // namespace

TEST_F(HAPFSBuildSiteTest, APlacedBuildingShowsWhereItFitsAsTheLocalAllyTeamSees)
{
	StartWithStructure();
	// texel (5, 5) is centred on open ground, texel (22, 22) on the structure
	const struct {
		const char* why;
		bool seen;
		// 0 stands for the hut's own command, the negated definition id, which is known only once
		// the world has started. The other values are passed on as they are.
		int commandId;
		int tx, ty;
		std::vector<int> bytes;
	} cases[] = {
	    {"open and seen", true, 0, 5, 5, {0, 210, 0, 255}},
	    {"on the structure", true, 0, 22, 22, {0, 0, 210, 255}},
	    {"not in sight", false, 0, 5, 5, {138, 138, 138, 255}},
	    {"no such building", true, -999, 5, 5, {0, 0, 210, 255}},
	    {"a command id that cannot be negated", true, INT_MIN, 5, 5, {0, 0, 210, 255}},
	    {"a positive command id", true, 5, 5, 5, {0, 0, 210, 255}},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		// Sight is cleared in every case, so that no case inherits what an earlier one revealed.
		for (uint16_t& l : losHandler->los.losMaps[1].losmap)
			l = 0;
		if (c.seen)
			SeeEverything(1);
		SOverlayView view;
		view.allyTeam = 1;
		// Spectating without the full view does not lift the sight rule: the unseen case still
		// expects grey.
		view.spectating = true;
		drawer->SetView(view);
		SArmedBuild armed;
		armed.armed = true;
		armed.commandId = (c.commandId == 0) ? -defId : c.commandId;
		drawer->SetArmedBuild(armed);
		EXPECT_EQ(Texel(c.tx, c.ty), c.bytes);
	}

	drawer->SetArmedBuild(SArmedBuild{});
	EXPECT_EQ(Texel(5, 5), (std::vector<int>{0, 0, 100, 255})) << "nothing armed, nothing selected";
}
